// Names and free texts of the master data reach the database without control
// characters or bidirectional overrides and isolates, whichever writer stores
// them: the management saves and their by-name twins, the first-run wizard,
// the back office's catalogue, a history restore, a station file (both forms)
// and the sync log. (The writers a terminal reaches are listed in
// tests/net/tst_textosrede.cpp.) A field of several lines keeps its tabs and
// line feeds. Labels print the clean name.
#include "../etiquetas/LojaEtiquetas.h"
#include "TestSupport.h"

#include "app/DadosAssistente.h"
#include "app/Relogio.h"
#include "catalogo/ArtigoGestao.h"
#include "catalogo/GrupoOpcoesArtigo.h"
#include "clientes/Cliente.h"
#include "db/DatabaseManager.h"
#include "db/TextoSemControlo.h"
#include "operadores/UtilizadorGestao.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What each row of textosHostis must come down to once its control and direction characters are
// removed.
const QString kLimpo = QString::fromUtf8("Café");
// Appended to the text of a field of several lines, and what must stay of it.
const QString kLinhas = QStringLiteral("\tA\r\nB\u0085C");
const QString kLinhasLimpas = QStringLiteral("\tA\nBC");

// The hostile texts, each hiding its characters in "Café".
void textosHostis()
{
    // The data functions of escritores and etiquetaPdf both call this, so a row added here runs
    // through every writer and also through the printed label. Each row must reduce to exactly
    // kLimpo.
    QTest::addColumn<QString>("texto");
    QTest::newRow("ESC") << QString::fromUtf8("Ca\u001Bfé");
    QTest::newRow("GS") << QString::fromUtf8("Caf\u001Dé");
    QTest::newRow("BEL") << QString::fromUtf8("\u0007Café");
    // In UTF-8 U+009B is the two bytes C2 9B, so this row needs a filter that works on decoded
    // characters and not on single bytes.
    QTest::newRow("CSI (C1)") << QString::fromUtf8("C\u009Bafé");
    // QStringLiteral takes its length from the literal, so the NUL stays inside the text. fromUtf8
    // on a plain C string would stop there and leave only "Ca" and the DEL.
    QTest::newRow("DEL e NUL") << QStringLiteral("Ca\u007Ff\u0000é");
    QTest::newRow("RLO") << QString::fromUtf8("\u202ECafé");
    QTest::newRow("LRE e PDF") << QString::fromUtf8("\u202ACa\u202Cfé");
    // All four isolate characters in one text: removing only the openers, or only the closing
    // U+2069, still fails the row.
    QTest::newRow("LRI, RLI, FSI e PDI") << QString::fromUtf8("\u2066C\u2067a\u2068f\u2069é");
}

// The moment relogioTeste returns. The function takes no arguments, so its value has to live
// outside it, and it must be set before the function is installed as the clock.
QDateTime s_agora;
QDateTime relogioTeste() { return s_agora; }

} // namespace

// Three data-driven tests: ajudanteLinhas calls the cleaning function directly, escritores goes
// through the database writers, and etiquetaPdf reads back the text of a generated PDF. The last
// two open a fresh BdTeste for each row, so no row sees what another one stored.
class TstTextosCatalogo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void ajudanteLinhas_data();
    void ajudanteLinhas();
    void escritores_data() { textosHostis(); }
    void escritores();
    void etiquetaPdf_data() { textosHostis(); }
    void etiquetaPdf();

private:
    // Stands in for the user's home directory. As a member it lives as long as the test object, so
    // the paths put in the environment stay valid through all tests, and the directory is deleted
    // with the object.
    QTemporaryDir m_casa;
};

// QtTest runs this once before the first row of any test, so the environment is already redirected
// when the first database is opened.
void TstTextosCatalogo::initTestCase()
{
    // An invalid temporary directory has an empty path, which would turn the variables below into
    // "/config" and "/data". A failure here stops the run before any test function starts.
    QVERIFY(m_casa.isValid());
    qputenv("HOME", m_casa.path().toUtf8());
    // Setting HOME alone is not enough: an XDG variable already present in the environment takes
    // precedence over the default derived from HOME.
    qputenv("XDG_CONFIG_HOME", (m_casa.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (m_casa.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (m_casa.path() + "/cache").toUtf8());
}

// A field of several lines: tab and line feed stay, every other control and
// override goes (a carriage return too, so Windows line ends become one).
void TstTextosCatalogo::ajudanteLinhas_data()
{
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<QString>("saida");
    // A carriage return is dropped, not turned into a line feed: "\r\n" leaves "\n", and the lone
    // "\r" between b and c leaves nothing, hence "bc".
    QTest::newRow("linhas do Windows") << "a\r\nb\rc" << "a\nbc";
    QTest::newRow("tabulação e quebra ficam") << "a\tb\nc" << "a\tb\nc";
    // Vertical tab and form feed go as well, although they are layout characters; of the control
    // characters only tab and line feed are kept.
    QTest::newRow("o resto sai") << QStringLiteral("a\u000B\u000C\u001B\u0085\u009B\u202E\u2066b") << "ab";
    // The left-to-right and right-to-left marks and the line separator must come through
    // untouched. This row guards against a filter widened to every invisible character.
    QTest::newRow("marcas que são texto") << QStringLiteral("\u200E\u200F\u2028")
                                          << QStringLiteral("\u200E\u200F\u2028");
}

void TstTextosCatalogo::ajudanteLinhas()
{
    QFETCH(QString, entrada);
    QFETCH(QString, saida);
    // The helper is called without a database, so a failure here points to the filter itself,
    // while one in escritores may also mean that a writer does not call it.
    QCOMPARE(textoSemControloLinhas(entrada), saida);
}

// Stores one hostile text through each writer in turn and reads it back straight after. A writer
// that refuses the save ends the row at once, because the later reads depend on it; a text stored
// wrongly is only noted in falhas, and the last line reports them together. The order matters:
// several writers share the key loja_nome, and some checks read the newest row of a table.
void TstTextosCatalogo::escritores()
{
    QFETCH(QString, texto);
    // For fields of several lines. Whatever the row, the stored result must be "Café", a tab, "A",
    // a line feed and "BC", which is kLimpo + kLinhasLimpas.
    const QString linhas = texto + kLinhas;
    BdTeste t;
    QVERIFY(t.valido());
    DatabaseManager &db = t.db();
    QString erro;
    // After each writer, the stored texts it is answerable for, read at once.
    QStringList falhas;
    // Collects instead of asserting, since a QVERIFY inside a lambda would return only from the
    // lambda. The text is percent-encoded so that an invisible leftover shows in the report: a
    // surviving ESC reads "Ca%1Bf%C3%A9".
    const auto ver = [&](const QString &escritor, const QString &sql, const QString &esperado = kLimpo) {
        const QString lido = t.valor(sql).toString();
        if (lido != esperado)
            falhas << escritor + QStringLiteral(": ") + QString::fromLatin1(lido.toUtf8().toPercentEncoding());
    };

    // The first-run wizard (first: its administrator takes the place of the
    // first user by name): the administrator, the shop, the zones and tables.
    DadosAssistente d;
    d.idioma = QStringLiteral("pt");
    d.moduloFiscal = QStringLiteral("PT");
    d.loja = {{QStringLiteral("loja_nome"), texto}};
    d.adminNome = texto;
    // The users saved directly in this test have different PINs, and the checks find their rows by
    // PIN because the name is the very thing under test.
    d.adminPin = QStringLiteral("582047");
    // One zone with one table. The two checks on zonas and mesas have no WHERE clause, so they
    // must run before the back office's catalogue adds its own zone and table.
    d.zonas = {{texto, 1}};
    PassoAssistente passo = PassoAssistente::Nenhum;
    // Written before the wizard's call, so that the call starts from a shop not marked as set up.
    QVERIFY(db.configSet(QStringLiteral("setup_concluido"), QStringLiteral("0")));
    QVERIFY2(db.aplicarAssistenteInicial(d, erro, passo), qPrintable(erro));
    ver(QStringLiteral("administrador do assistente"),
        QStringLiteral("SELECT nome FROM utilizadores WHERE pin_code = '582047'"));
    ver(QStringLiteral("loja do assistente"), QStringLiteral("SELECT valor FROM config WHERE chave = 'loja_nome'"));
    ver(QStringLiteral("zona do assistente"), QStringLiteral("SELECT nome FROM zonas"));
    // The table's name is the zone's name plus a two-character ending, which is cut off here.
    // SQLite's length counts characters, not bytes, so the é counts as one: six characters leave
    // the four of "Café".
    ver(QStringLiteral("mesa do assistente"), QStringLiteral("SELECT substr(nome, 1, length(nome) - 2) FROM mesas"));

    ArtigoGestao a;
    a.codigo = texto;
    a.designacao = texto;
    // Filled by the save with the new article's id, which both checks use to find the row.
    int artigo = 0;
    QVERIFY2(db.gestaoSalvarArtigo(a, erro, &artigo, 1), qPrintable(erro));
    ver(QStringLiteral("artigo"), QStringLiteral("SELECT designacao FROM artigos WHERE id = %1").arg(artigo));
    ver(QStringLiteral("código do artigo"), QStringLiteral("SELECT codigo FROM artigos WHERE id = %1").arg(artigo));
    // The by-name twin takes a map and answers with one: ok, erro and id take the place of the
    // return value and the output parameters of the call above.
    const QVariantMap am = db.gestaoSalvarArtigoQml({{"designacao", texto}});
    QVERIFY2(am.value("ok").toBool(), qPrintable(am.value("erro").toString()));
    ver(QStringLiteral("artigo pelo nome"),
        QStringLiteral("SELECT designacao FROM artigos WHERE id = %1").arg(am.value("id").toInt()));

    // This save hands back no id, so the check takes the family with the highest one. That works
    // only while the read directly follows the save; the comment below is checked in the same way.
    QVERIFY2(db.gestaoSalvarFamilia(0, texto, QStringLiteral("#e07b00"), QString(), erro), qPrintable(erro));
    ver(QStringLiteral("família"), QStringLiteral("SELECT nome FROM familias ORDER BY id DESC LIMIT 1"));
    QVERIFY2(db.gestaoSalvarComentario(0, texto, erro), qPrintable(erro));
    ver(QStringLiteral("comentário"), QStringLiteral("SELECT descricao FROM comentarios ORDER BY id DESC LIMIT 1"));
    GrupoOpcoesArtigo g;
    g.nome = texto;
    // The group and its option are saved in one call but cleaned as separate texts, so each has
    // its own check. Both use g.id, which the save must have filled in.
    g.itens = {OpcaoGrupo{0, texto, 0.5, false}};
    QVERIFY2(db.gestaoSalvarGrupoOpcoes(g, erro), qPrintable(erro));
    ver(QStringLiteral("grupo de opções"), QStringLiteral("SELECT nome FROM grupos_opcoes WHERE id = %1").arg(g.id));
    ver(QStringLiteral("opção"), QStringLiteral("SELECT nome FROM opcoes_grupo_itens WHERE grupo_id = %1").arg(g.id));

    UtilizadorGestao u;
    u.nome = texto;
    u.pin_code = QStringLiteral("4821");
    QVERIFY2(db.gestaoSalvarUtilizador(u, 1, erro), qPrintable(erro));
    ver(QStringLiteral("utilizador"), QStringLiteral("SELECT nome FROM utilizadores WHERE pin_code = '4821'"));
    const QVariantMap um = db.gestaoSalvarUtilizadorQml(0, texto, QString(), QStringLiteral("4822"), QString(), true,
                                                        true, false, false, QString(), QVariant(), 1);
    QVERIFY2(um.value("ok").toBool(), qPrintable(um.value("erro").toString()));
    ver(QStringLiteral("utilizador pelo nome"), QStringLiteral("SELECT nome FROM utilizadores WHERE pin_code = '4822'"));

    // Two kinds of field in one save: nome and localidade must lose every control character, while
    // obs keeps its tab and line feed.
    const QVariantMap fm = db.fornecedorGravarQml({{"nome", texto}, {"localidade", texto}, {"obs", linhas}});
    QVERIFY2(fm.value("ok").toBool(), qPrintable(fm.value("erro").toString()));
    const int fornecedor = fm.value("id").toInt();
    ver(QStringLiteral("fornecedor"), QStringLiteral("SELECT nome FROM fornecedores WHERE id = %1").arg(fornecedor));
    ver(QStringLiteral("localidade do fornecedor"),
        QStringLiteral("SELECT localidade FROM fornecedores WHERE id = %1").arg(fornecedor));
    ver(QStringLiteral("notas do fornecedor"),
        QStringLiteral("SELECT obs FROM fornecedores WHERE id = %1").arg(fornecedor), kLimpo + kLinhasLimpas);
    Cliente c;
    // The tax number is the key the check searches by, so the row is found even when its name was
    // stored wrongly.
    c.contribuinte = QStringLiteral("123456789");
    c.nome = c.morada = c.cod_postal = c.localidade = texto;
    QVERIFY2(db.clienteGravar(c, erro), qPrintable(erro));
    ver(QStringLiteral("cliente"), QStringLiteral("SELECT nome FROM clientes WHERE contribuinte = '123456789'"));

    // The back office's catalogue: every block that stores a name or a text.
    const QJsonObject pacote{
        {"familias", QJsonArray{QJsonObject{{"id", 90}, {"uid", "F90"}, {"nome", texto}, {"ativo", 1}}}},
        {"comentarios", QJsonArray{QJsonObject{{"id", 90}, {"uid", "C90"}, {"descricao", texto}}}},
        {"artigos", QJsonArray{QJsonObject{{"id", 90}, {"uid", "A90"}, {"codigo", texto}, {"designacao", texto},
                                           {"preco1", 1}, {"iva", 23}, {"desactivo", 0}, {"baixa_stock", 0},
                                           {"ficha_rendimento", 1}, {"flg_venda", 1}, {"flg_compra", 0},
                                           {"iva_compra", 23}, {"stock_minimo", 0}}}},
        {"zonas", QJsonArray{QJsonObject{{"id", 90}, {"nome", texto}, {"ordem", 0}, {"ativo", 1}}}},
        {"mesas", QJsonArray{QJsonObject{{"id", 90}, {"nome", texto}, {"lugares", 2}, {"zona_id", 90}, {"ordem", 0},
                                         {"ativo", 1}, {"multi_conta", 0}}}},
        {"ficha_versoes", QJsonArray{QJsonObject{{"id", 90}, {"artigo_id", 90}, {"data_inicio", "2026-01-01"},
                                                 {"rendimento", 1}, {"criado_em", "2026-01-01"}, {"nota", linhas}}}},
        {"grupos_opcoes",
         QJsonArray{QJsonObject{{"uid", "G90"}, {"nome", texto}, {"selecao_min", 0}, {"selecao_max", 1}}}},
        {"opcoes_grupo_itens", QJsonArray{QJsonObject{{"grupo_uid", "G90"}, {"nome", texto}, {"preco_extra", 0},
                                                      {"padrao", 0}, {"ordem", 0}}}},
        {"seccoes", QJsonArray{QJsonObject{{"id", 90}, {"uid", "S90"}, {"nome", texto}, {"ordem", 0}, {"ativo", 1}}}},
        {"impressoras", QJsonArray{QJsonObject{{"id", 90}, {"uid", "I90"}, {"nome", texto}, {"tipo", "fisica"},
                                               {"destino", "192.168.1.90:9100"}, {"ordem", 0}, {"ativo", 1}}}},
        {"balancas", QJsonArray{QJsonObject{{"id", 90}, {"uid", "B90"}, {"nome", texto}, {"tipo", "rede"},
                                            {"destino", "192.168.1.91:8000"}, {"protocolo", "generico"}, {"ordem", 0},
                                            {"ativo", 1}}}},
        {"utilizadores", QJsonArray{QJsonObject{{"id", 90}, {"uid", "U90"}, {"nome", texto}, {"pin_code", "9090"},
                                                {"usa_pos", 1}, {"ativo", 1}, {"gestor_pos", 0}, {"super_user", 0}}}},
        {"etiqueta_modelos",
         QJsonArray{QJsonObject{{"id", 90}, {"nome", texto}, {"tipo", "a4"}, {"desenho", "prateleira"}, {"largura", 70},
                                {"altura", 37}, {"colunas", 3}, {"linhas", 8}, {"margem_sup", 0}, {"margem_esq", 0},
                                {"espaco_h", 0}, {"espaco_v", 0}, {"cortes", 0}, {"barcode", 1}, {"ativo", 1},
                                {"ordem", 0}}}},
        {"clientes", QJsonArray{QJsonObject{{"contribuinte", "500100900"}, {"nome", texto}, {"ativo", 1}}}},
        {"fornecedores", QJsonArray{QJsonObject{{"uid", "FO90"}, {"nome", texto}, {"obs", linhas}}}},
        {"armazens_rede", QJsonArray{QJsonObject{{"id", 7}, {"nome", texto}, {"matricula", "AA-00-BB"}}}},
        {"config", QJsonArray{QJsonObject{{"chave", "loja_nome"}, {"valor", texto}},
                              QJsonObject{{"chave", "talao_rodape"}, {"valor", linhas}}}},
    };
    // The whole package goes in with one call. Its blocks refer to each other: the table to zone
    // 90, the sheet version to article 90 and the option to group G90, so removing or renumbering
    // one block affects others. The checks search by these ids and uids, which keeps the package's
    // rows apart from those saved earlier.
    QVERIFY2(db.syncAplicarCatalogo(pacote, erro), qPrintable(erro));
    ver(QStringLiteral("família do back office"), QStringLiteral("SELECT nome FROM familias WHERE uid = 'F90'"));
    ver(QStringLiteral("comentário do back office"),
        QStringLiteral("SELECT descricao FROM comentarios WHERE uid = 'C90'"));
    ver(QStringLiteral("artigo do back office"), QStringLiteral("SELECT designacao FROM artigos WHERE uid = 'A90'"));
    ver(QStringLiteral("código do back office"), QStringLiteral("SELECT codigo FROM artigos WHERE uid = 'A90'"));
    ver(QStringLiteral("zona do back office"), QStringLiteral("SELECT nome FROM zonas WHERE id = 90"));
    ver(QStringLiteral("mesa do back office"), QStringLiteral("SELECT nome FROM mesas WHERE id = 90"));
    ver(QStringLiteral("grupo do back office"), QStringLiteral("SELECT nome FROM grupos_opcoes WHERE uid = 'G90'"));
    // The package ties the option to its group by grupo_uid and gives the group no id, while the
    // stored option holds a grupo_id. The join goes from that id back to the uid.
    ver(QStringLiteral("opção do back office"),
        QStringLiteral("SELECT o.nome FROM opcoes_grupo_itens o JOIN grupos_opcoes g ON g.id = o.grupo_id "
                       "WHERE g.uid = 'G90'"));
    ver(QStringLiteral("secção do back office"), QStringLiteral("SELECT nome FROM seccoes WHERE uid = 'S90'"));
    ver(QStringLiteral("impressora do back office"), QStringLiteral("SELECT nome FROM impressoras WHERE uid = 'I90'"));
    ver(QStringLiteral("balança do back office"), QStringLiteral("SELECT nome FROM balancas WHERE uid = 'B90'"));
    ver(QStringLiteral("utilizador do back office"), QStringLiteral("SELECT nome FROM utilizadores WHERE uid = 'U90'"));
    ver(QStringLiteral("modelo de etiqueta do back office"),
        QStringLiteral("SELECT nome FROM etiqueta_modelos WHERE id = 90"));
    ver(QStringLiteral("cliente do back office"),
        QStringLiteral("SELECT nome FROM clientes WHERE contribuinte = '500100900'"));
    ver(QStringLiteral("fornecedor do back office"), QStringLiteral("SELECT nome FROM fornecedores WHERE uid = 'FO90'"));
    // The network's warehouses are kept as one JSON text in config. json_extract decodes any
    // escapes, so a character left in the name would show as itself; index 0 is the package's only
    // warehouse.
    ver(QStringLiteral("armazém da rede"),
        QStringLiteral("SELECT json_extract(valor, '$[0].nome') FROM config WHERE chave = 'armazens_rede_json'"));
    // The wizard has already written this key and the station file writes it again below, so each
    // value must be read before the next writer runs.
    ver(QStringLiteral("loja do back office"), QStringLiteral("SELECT valor FROM config WHERE chave = 'loja_nome'"));
    ver(QStringLiteral("rodapé do back office"), QStringLiteral("SELECT valor FROM config WHERE chave = 'talao_rodape'"),
        kLimpo + kLinhasLimpas);
    ver(QStringLiteral("nota da ficha do back office"), QStringLiteral("SELECT nota FROM ficha_versoes WHERE id = 90"),
        kLimpo + kLinhasLimpas);
    ver(QStringLiteral("notas do fornecedor do back office"),
        QStringLiteral("SELECT obs FROM fornecedores WHERE uid = 'FO90'"), kLimpo + kLinhasLimpas);

    // A history restore brings documents as the back office holds them.
    const QJsonObject docRestaurado{
        {"id", 990}, {"uid", "D90"}, {"tipo_doc", 1}, {"posto", 1}, {"numero", 90}, {"doc_serie", "R2026"},
        {"doc_type", "FS"}, {"d_doc", "2026-03-01"}, {"h_doc", "10:00:00"}, {"d_sys", "2026-03-01T10:00:00"},
        {"tot_valor", 1}, {"tot_liquido", 0.81}, {"tot_iva", 0.19}, {"emitido", 1}, {"num_cf", 0}, {"anulado", 0},
        {"n_reimp", 0}, {"key_bin", QString::fromLatin1(QByteArray("\x01\x02", 2).toBase64())},
        {"nome_cf", texto}, {"obs", linhas},
        {"linhas", QJsonArray{QJsonObject{{"tipo_doc", 1}, {"posto", 1}, {"numero", 90}, {"linha_f", 1},
                                          {"codigo", "A"}, {"designacao", texto}, {"quantidade", 1},
                                          {"preco_unit", 1}, {"iva", 23}, {"valor", 1}, {"opr", 0}}}}};
    // The document carries its lines nested inside it. Three texts are at stake: the customer's
    // name and the line's description, of one line each, and the notes, which keep their line
    // feed.
    QVERIFY2(db.syncAplicarRestauro(QJsonObject{{"docs", QJsonArray{docRestaurado}}}, erro), qPrintable(erro));
    ver(QStringLiteral("cliente do documento reposto"), QStringLiteral("SELECT nome_cf FROM docs WHERE uid = 'D90'"));
    // The line is reached through doc_id and the document's uid, so the check does not rely on the
    // document keeping the id 990 it had in the packet.
    ver(QStringLiteral("linha do documento reposto"),
        QStringLiteral("SELECT l.designacao FROM doc_linhas l JOIN docs d ON d.id = l.doc_id WHERE d.uid = 'D90'"));
    ver(QStringLiteral("notas do documento reposto"), QStringLiteral("SELECT obs FROM docs WHERE uid = 'D90'"),
        kLimpo + kLinhasLimpas);

    // A station file names the shop.
    QTemporaryDir dir;
    QFile ficheiro(dir.filePath("posto.json"));
    QVERIFY(ficheiro.open(QIODevice::WriteOnly));
    ficheiro.write(QJsonDocument(QJsonObject{{"sync_servidor_url", "http://127.0.0.1:9"},
                                             {"sync_api_key", "chave-90"},
                                             {"sync_loja_id", 90},
                                             {"loja_nome", texto},
                                             {"loja_morada", texto}})
                       .toJson());
    // QFile buffers what it writes. Without the close, the import, which opens the file by name,
    // could find it empty or cut short.
    ficheiro.close();
    const QVariantMap cm = db.importarConfigJsonQml(ficheiro.fileName(), true, true);
    QVERIFY2(cm.value("ok").toBool(), qPrintable(cm.value("erro").toString()));
    ver(QStringLiteral("loja do ficheiro de posto"), QStringLiteral("SELECT valor FROM config WHERE chave = 'loja_nome'"));
    // The monitor form of the same file names the shop and the monitor.
    QFile monitor(dir.filePath("monitor.json"));
    QVERIFY(monitor.open(QIODevice::WriteOnly));
    // The value of tipo marks this form. Its two names are checked under keys of their own,
    // monitor_central_loja_nome and monitor_central_nome, not under loja_nome.
    monitor.write(QJsonDocument(QJsonObject{{"tipo", "monitor_central"},
                                            {"sync_servidor_url", "http://127.0.0.1:9"},
                                            {"monitor_chave", "m-90"},
                                            {"loja_nome", texto},
                                            {"monitor_nome", texto}})
                      .toJson());
    monitor.close();
    const QVariantMap mm = db.importarConfigJsonQml(monitor.fileName());
    QVERIFY2(mm.value("ok").toBool(), qPrintable(mm.value("erro").toString()));
    ver(QStringLiteral("loja do ficheiro de monitor"),
        QStringLiteral("SELECT valor FROM config WHERE chave = 'monitor_central_loja_nome'"));
    ver(QStringLiteral("monitor do ficheiro de monitor"),
        QStringLiteral("SELECT valor FROM config WHERE chave = 'monitor_central_nome'"));

    // The sync log keeps what the back office answered.
    db.syncLogGravar(QStringLiteral("pull"), false, linhas, -1);
    // The message is treated as a text of several lines. The newest row is the one just written,
    // as nothing else is saved between the call and this read.
    ver(QStringLiteral("registo de sincronização"), QStringLiteral("SELECT mensagem FROM sync_log ORDER BY id DESC LIMIT 1"),
        kLimpo + kLinhasLimpas);

    // The only place where wrongly stored texts fail the test, so one run names every writer
    // concerned. A check added after this line would never be reported.
    QVERIFY2(falhas.isEmpty(), qPrintable(falhas.join(QLatin1Char('\n'))));
}

// The printed label carries the name as read, never turned around by an
// override: saved through the article writer, and stored before the writers
// cleaned names.
void TstTextosCatalogo::etiquetaPdf()
{
    QFETCH(QString, texto);
    // The label is judged by the text extracted from the PDF, which needs this external tool;
    // without it the row is skipped, not failed.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext (poppler-utils) not installed");
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(limparLojaEtiquetas(t));
    ArtigoGestao a;
    a.codigo = QStringLiteral("E1");
    a.designacao = texto;
    a.preco1 = 2.5;
    int gravado = 0;
    QString erro;
    QVERIFY2(t.db().gestaoSalvarArtigo(a, erro, &gravado, 1), qPrintable(erro));
    // The second article stands for a name stored uncleaned, so its label can only come out right
    // if the printing side cleans the name too.
    const int antigo = novoArtigo(t, QStringLiteral("E2"), texto, 2.5);
    QVERIFY(antigo > 0);
    // Set before the clock function is installed, because relogioTeste would otherwise return an
    // invalid date and time.
    s_agora = QDateTime(QDate(2026, 3, 2), QTime(9, 30, 15));
    Relogio::definir(relogioTeste);
    for (const int id : {gravado, antigo}) {
        const QVariantMap r = t.db().etiquetasPdfQml(listaEtiquetas({{id, 1}}), 3, false, false, 0, false);
        QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
        // The "-" makes pdftotext write to standard output instead of to a file beside the PDF.
        const QStringList linhas = QString::fromUtf8(correr("pdftotext", {r.value("caminho").toString(), "-"}))
                                       .split(QLatin1Char('\n'));
        // Compares whole lines, so the name must stand alone and in reading order: a leftover
        // character next to "Café", or the reversed "éfaC", does not match.
        QVERIFY2(linhas.contains(kLimpo), qPrintable(linhas.join(QLatin1Char('|'))));
        // Deleted in each pass, so the text checked for the second article cannot come from the
        // first one's PDF.
        QVERIFY(QFile::remove(r.value("caminho").toString()));
    }
    // The clock function is set for the whole process; clearing it keeps the fixed moment from
    // reaching whatever runs next.
    Relogio::definir(nullptr);
}

// Generates main, which creates the application object and runs the class. The moc file is
// included below because a class with Q_OBJECT defined in a .cpp file needs its generated code in
// the same translation unit.
QTEST_MAIN(TstTextosCatalogo)
#include "tst_textoscatalogo.moc"
