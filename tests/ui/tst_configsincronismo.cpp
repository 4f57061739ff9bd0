/*
 * Exercises the synchronisation page of GestaoWidget against a fake back office and checks what
 * the user sees (labels, colours, buttons, message boxes) together with what is left in the
 * database and which requests were sent. Each test seeds its own shop, sets the fake server's
 * replies, creates the widget and hands it the sync client, in that order, because the page
 * reflects the configuration it finds. Message boxes are modal, so the object that answers them
 * has to exist before the call that opens them; it also notes their texts, which are compared
 * afterwards. The clock is fixed for the whole run, so expected times are literal strings.
 */
#include "LojaCentral.h"
#include "RedeTeste.h"
#include "TestSupport.h"
#include "UiTeste.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "sala/DbSala.h"
#include "sync/WebSyncClient.h"
#include "ui/CoresTema.h"
#include "ui/MainWindow.h"
#include "ui/gestao/ConstrutoresGestao.h"
#include "ui/gestao/GestaoWidget.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The synchronisation page: its states, counts and documents, the run with
// the one-time history offer, and the unlock.
class TstConfigSincronismo : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds these slots by name: initTestCase and cleanupTestCase run once, init runs
    // before every data row, and a slot ending in _data supplies the rows of the test with the
    // same stem. Renaming one of a pair without the other leaves the test without its rows.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void estados_data();
    void estados();
    void intervalo_data();
    void intervalo();
    void documentosEUltimaCorrida();
    void sincronizarComHistorico_data();
    void sincronizarComHistorico();
    void restauroCortadoNaoMexeEmNada();
    void desbloquear_data();
    void desbloquear();
    void desbloquearRecusadoDuranteCorrida();
    void recusadoDuranteOutraOperacao_data();
    void recusadoDuranteOutraOperacao();
    void nenhumaCorridaPeriodicaDurante_data();
    void nenhumaCorridaPeriodicaDurante();
    void imagens_data();
    void imagens();
};

namespace {

// Day, month, hour, minute and second all differ, and the last three have one digit, so the
// expected "15/05 09:08:07" would show both a swapped field and a lost leading zero.
QDateTime relogio()
{
    return QDateTime(QDate(2026, 5, 15), QTime(9, 8, 7));
}

// The screen on show with the synchronisation page open (it reads its counts only then).
void abrirPagina(GestaoWidget &g)
{
    g.resize(1366, 768);
    g.show();
    // A failing QVERIFY returns from this helper only; the failure is recorded, but the test that
    // called it goes on.
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    g.mostrarConfiguracoes();
    // Pages are chosen by index. The check below ties 8 to the synchronisation page, because
    // isVisible() is true only when the label and all its parents are on show.
    g.abrirPaginaConfiguracao(8);
    QVERIFY(g.findChild<QLabel *>("rotuloEstadoSync")->isVisible());
}

// Reads the colour back from the style sheet: "color: " is 7 characters long, and the 7 after it
// are "#" and six hex digits, so "color: #112233;" gives "#112233". The first match counts, and a
// sheet without it gives an empty string.
QString estiloCor(QLabel *l)
{
    const QString s = l->styleSheet();
    const int i = s.indexOf("color: ");
    return i < 0 ? QString() : s.mid(i + 7, 7);
}

// Rows of every table that a wipe touches or a restore fills.
QString contagens(BdTeste &t)
{
    // The counts are joined in a fixed order, so two calls can be compared as plain strings. This
    // catches rows added or removed, not a value changed inside a row; tests that care about a
    // value read it separately.
    QStringList r;
    for (const char *tabela : {"docs", "doc_linhas", "consultas", "caixa", "caixa_sessao", "artigos", "familias",
                               "utilizadores", "mesas", "zonas", "series_at", "config"})
        r << t.valor(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(tabela))).toString();
    return r.join(' ');
}

// The safety copies beside the shop file.
QStringList copiasSeguranca(BdTeste &t)
{
    // Gives bare file names, not paths, which lets a test look for the name inside a message box
    // text.
    return QDir(t.pasta()).entryList({QStringLiteral("loja.sqlite.bak_*")}, QDir::Files);
}

// The id also serves as uid suffix, document number and last digit of the time, so it has to stay
// between 1 and 9: id 2 gives 'u2', number 2 and 10:00:02, while 10 would give the malformed
// 10:00:010. A higher id is therefore also a later document.
bool documento(BdTeste &t, int id, double total)
{
    return t.exec(QStringLiteral("INSERT INTO docs (id, uid, tipo_doc, posto, numero, d_doc, h_doc, doc_serie, "
                                 "doc_type, tot_valor) VALUES (%1, 'u%1', 1, 1, %1, '2026-05-15', '10:00:0%1', 'A', 'FS', %2)")
                      .arg(id)
                      .arg(total));
}

// The document count in this reply decides whether the history is offered: 0 means there is
// nothing to restore, more than 0 brings up the question. The name ends up in the question's text,
// so it has to match the one in perguntaHistorico().
void responderPing(LojaCentral &loja, int docs, const QString &nome = QStringLiteral("Loja Sete"))
{
    loja.central().rota("/api/sync/ping.php",
                        RespostaCentral::json(QStringLiteral(R"({"ok":true,"loja":"%1","docs_no_servidor":%2})")
                                                  .arg(nome)
                                                  .arg(docs)
                                                  .toUtf8()));
}

// The store file of shop 7, "Loja Sete", on the fake back office.
QString ficheiroLoja7(const QTemporaryDir &dir, LojaCentral &loja)
{
    const QString caminho = dir.filePath(QStringLiteral("loja7.json"));
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    // Both values go in through one arg() call, which replaces in a single pass, so a "%" inside
    // the address is not taken for a placeholder.
    f.write(QStringLiteral(R"({"sync_servidor_url":"%1","sync_api_key":"%2","sync_loja_id":7,"loja_nome":"Loja Sete"})")
                .arg(loja.central().url(), LojaCentral::kChave)
                .toUtf8());
    // The file is closed as f goes out of scope, so its contents are on disk by the time the
    // caller has the path.
    return caminho;
}

// The file chooser answered with caminho.
std::unique_ptr<QuandoModal<QFileDialog>> escolher(const QString &caminho)
{
    // Callers keep the returned object in a variable across the click that opens the chooser. The
    // path is captured by value, since the lambda runs long after this function has returned.
    return std::make_unique<QuandoModal<QFileDialog>>(QStringLiteral("escolherFicheiro"), [caminho](QFileDialog *d) {
        // "fileNameEdit" is the line edit inside Qt's own file dialog; a native system dialog has
        // no such child to find.
        d->findChild<QLineEdit *>("fileNameEdit")->setText(caminho);
        // accept() is protected in QFileDialog but public in QDialog, hence the cast. It is
        // virtual, so QFileDialog's own handling of the typed name still runs.
        static_cast<QDialog *>(d)->accept();
    });
}

// The one-time history offer of "Loja Sete".
QString perguntaHistorico()
{
    // Used both to recognise the box while it is open and to count it afterwards, so it has to be
    // the exact text the page shows.
    return I18n::t("gestao.sync_restaurar_pergunta", {{"loja", "Loja Sete"}});
}

// "No" to the history offer, the other boxes as outros.
EscolhaBotao recusarHistorico(EscolhaBotao outros = simOuPrimeiro())
{
    // The box is told apart by its full text at the moment it opens. outros is captured by value
    // because the returned function outlives this call.
    return [outros](QMessageBox *m) {
        return m->text() == perguntaHistorico() ? botaoComTexto(I18n::t("app.nao"))(m) : outros(m);
    };
}

// Tests that need this user pass the same id, 21, to definirOperador().
bool superUser(BdTeste &t)
{
    return t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo, super_user) VALUES "
                  "(21, 'Sá', '864211', 1, 1, 1)");
}

QByteArray png()
{
    QImage img(8, 8, QImage::Format_RGB32);
    // QImage leaves its pixels uninitialised, so they are filled before being encoded into a real
    // PNG.
    img.fill(Qt::red);
    QByteArray dados;
    QBuffer b(&dados);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return dados;
}

} // namespace

void TstConfigSincronismo::initTestCase()
{
    // Each test closes its windows as it ends; without this, the last one closing would ask the
    // application to quit while later tests still need the event loop.
    QApplication::setQuitOnLastWindowClosed(false);
    Relogio::definir(&relogio);
}

void TstConfigSincronismo::cleanupTestCase()
{
    Relogio::definir(nullptr);
}

void TstConfigSincronismo::init()
{
    // Done before every row rather than once, so a test starts from the same language whatever the
    // previous one loaded.
    I18n::carregarIdioma(nullptr);
}

void TstConfigSincronismo::estados_data()
{
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("chave");
    QTest::addColumn<QString>("cor");
    QTest::addColumn<bool>("sincronizar");
    QTest::addColumn<bool>("imagens");
    // A missing client and an unconfigured one must look the same on the page. The images button
    // does not depend on the sync being active: of these states only the block turns it off.
    QTest::newRow("sem cliente") << "sem cliente" << "gestao.sync_inativo" << COR_CINZA_500 << false << true;
    QTest::newRow("terminal") << "terminal" << "gestao.sync_inativo" << COR_CINZA_500 << false << true;
    QTest::newRow("bloqueado") << "bloqueado" << "gestao.sync_bloqueado" << COR_VERMELHO_VIVO << false << false;
    QTest::newRow("ativo") << "ativo" << "gestao.sync_ativo" << COR_VERDE << true << true;
    QTest::newRow("inativo") << "inativo" << "gestao.sync_inativo" << COR_CINZA_500 << false << true;
}

void TstConfigSincronismo::estados()
{
    QFETCH(QString, caso);
    QFETCH(QString, chave);
    QFETCH(QString, cor);
    QFETCH(bool, sincronizar);
    QFETCH(bool, imagens);
    // Locals are destroyed in reverse order, so the widget goes first, then the client, then the
    // database they both point to. Keep the owners declared in this order.
    std::unique_ptr<ParRede> par;
    std::unique_ptr<LojaCentral> loja;
    std::unique_ptr<BdTeste> so;
    std::unique_ptr<WebSyncClient> cliente;
    DatabaseManager *db = nullptr;
    WebSyncClient *ws = nullptr;
    if (caso == QLatin1String("terminal")) {
        par = std::make_unique<ParRede>();
        QVERIFY(par->valido());
        db = &par->terminal.db();
        cliente = std::make_unique<WebSyncClient>(db);
        // The terminal gets a complete configuration on purpose: the page must still show the sync
        // as inactive, so being a terminal outweighs having a configured client.
        cliente->configurar("https://central.exemplo", "chave", 7);
        ws = cliente.get();
    } else if (caso == QLatin1String("sem cliente") || caso == QLatin1String("inativo")) {
        so = std::make_unique<BdTeste>();
        db = &so->db();
        if (caso == QLatin1String("inativo")) {
            // This client gets no configurar() call, which is all that separates "inativo" from
            // the states with a working client.
            cliente = std::make_unique<WebSyncClient>(db);
            ws = cliente.get();
        }
    } else {
        loja = std::make_unique<LojaCentral>();
        QVERIFY(loja->valida());
        db = &loja->db();
        ws = &loja->cliente();
        // The flag is the only difference from the active case, and it is written before the
        // widget is created.
        if (caso == QLatin1String("bloqueado"))
            QVERIFY(db->configSet("sync_bloqueado", "1"));
    }
    GestaoWidget g(db);
    g.definirWebSync(ws);
    abrirPagina(g);
    auto *estado = g.findChild<QLabel *>("rotuloEstadoSync");
    QCOMPARE(estado->text(), I18n::t(chave));
    QCOMPARE(estiloCor(estado), cor);
    QCOMPARE(g.findChild<QPushButton *>("botaoSincronizar")->isEnabled(), sincronizar);
    QCOMPARE(g.findChild<QPushButton *>("botaoImagens")->isEnabled(), imagens);
    const bool bloqueado = caso == QLatin1String("bloqueado");
    QCOMPARE(g.findChild<QLabel *>("avisoBloqueioSync")->isVisible(), bloqueado);
    QCOMPARE(g.findChild<QPushButton *>("botaoDesbloquear")->isVisible(), bloqueado);
    // Blocked or active: before the first run the row says when the next one comes.
    QCOMPARE(g.findChild<QLabel *>("rotuloUltimaSync")->text(),
             ws && ws->configurado() ? I18n::t("gestao.sync_nenhuma_sessao", {{"min", 5}}) : QStringLiteral("—"));
    // Without a client the buttons do nothing: no box.
    if (!ws) {
        CaixasVistas caixas;
        QuandoModal<QMessageBox> quando(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
        g.pedirSincronizacao();
        g.findChild<QPushButton *>("botaoImagens")->click();
        QVERIFY(caixas.textos.isEmpty());
    }
}

void TstConfigSincronismo::intervalo_data()
{
    QTest::addColumn<QString>("valor");
    QTest::addColumn<int>("minutos");
    // Zero, a negative number and text that is not a number all fall back to 5 minutes, the figure
    // estados() also expects when it writes no interval. A valid value such as 12 is taken as it
    // is.
    QTest::newRow("0") << "0" << 5;
    QTest::newRow("-3") << "-3" << 5;
    QTest::newRow("abc") << "abc" << 5;
    QTest::newRow("12") << "12" << 12;
}

void TstConfigSincronismo::intervalo()
{
    QFETCH(QString, valor);
    QFETCH(int, minutos);
    LojaCentral loja;
    QVERIFY(loja.valida());
    QVERIFY(loja.db().configSet("sync_intervalo_min", valor));
    GestaoWidget g(&loja.db());
    g.definirWebSync(&loja.cliente());
    // The page has not been opened or shown here: handing over the client is enough to fill this
    // row, unlike the counts.
    QCOMPARE(g.findChild<QLabel *>("rotuloUltimaSync")->text(),
             I18n::t("gestao.sync_nenhuma_sessao", {{"min", minutos}}));
}

void TstConfigSincronismo::documentosEUltimaCorrida()
{
    LojaCentral loja;
    QVERIFY(loja.valida());
    QVERIFY(documento(loja.bd(), 1, 12.5));
    QVERIFY(documento(loja.bd(), 2, 3));
    // The cursor holds the id of the last document sent. With documents 1 and 2 and the cursor at
    // 1, document 1 counts as sent and document 2 is the one still to send.
    QVERIFY(loja.db().configSet("sync_cursor_docs", "1"));
    GestaoWidget g(&loja.db());
    g.definirWebSync(&loja.cliente());
    abrirPagina(g);
    auto *docs = g.findChild<QTableWidget *>("tabelaUltimosDocs");
    QCOMPARE(docs->rowCount(), 2);
    // Newest first: the one above the cursor waits, the one at it is sent.
    QCOMPARE(docs->item(0, 0)->text(), QStringLiteral("FS A/2"));
    QCOMPARE(docs->item(0, 4)->text(), I18n::t("gestao.sync_pendente"));
    QCOMPARE(docs->item(0, 4)->foreground().color(), QColor(COR_AMBAR));
    QCOMPARE(docs->item(1, 4)->text(), I18n::t("gestao.sync_sincronizado"));
    QCOMPARE(docs->item(1, 4)->foreground().color(), QColor(COR_VERDE));
    QCOMPARE(docs->item(1, 3)->text(), AppFiscal::fmtMoeda(12.5));
    QVERIFY(g.findChild<QLabel *>("rotuloPorEnviar")->text().startsWith("1"));
    QVERIFY(g.findChild<QTableWidget *>("tabelaSincronizadas")->rowCount() > 0);

    // Every finished run of the client, the periodic ones too, stamps the row.
    emit loja.cliente().sincronizacaoConcluida(true, QString());
    // Emitting the signal by hand stands for a finished run without any server. The time comes
    // from relogio() and the mark from the success flag; the error text "falhou" does not appear
    // in this row.
    QCOMPARE(g.findChild<QLabel *>("rotuloUltimaSync")->text(), QStringLiteral("15/05 09:08:07 ✓"));
    emit loja.cliente().sincronizacaoConcluida(false, QStringLiteral("falhou"));
    QCOMPARE(g.findChild<QLabel *>("rotuloUltimaSync")->text(), QStringLiteral("15/05 09:08:07 ✗"));
    QCOMPARE(g.findChild<QLabel *>("rotuloUltimaTabelas")->text(),
             I18n::t("gestao.sync_ultima_prefixo", {{"valor", "15/05 09:08:07 ✗"}}));
}

void TstConfigSincronismo::sincronizarComHistorico_data()
{
    QTest::addColumn<int>("docsServidor");
    QTest::addColumn<QString>("verificado");
    QTest::addColumn<int>("perguntas");
    // With 0 documents on the server the check is settled at once and stored as "1". With 3 and a
    // refusal nothing is stored, so the second run asks again, giving 2 questions.
    QTest::newRow("loja vazia: marcada, sem pergunta") << 0 << "1" << 0;
    QTest::newRow("recusado: corre e volta a perguntar") << 3 << "" << 2;
}

void TstConfigSincronismo::sincronizarComHistorico()
{
    QFETCH(int, docsServidor);
    QFETCH(QString, verificado);
    QFETCH(int, perguntas);
    LojaCentral loja;
    QVERIFY(loja.valida());
    responderPing(loja, docsServidor);
    GestaoWidget g(&loja.db());
    g.definirWebSync(&loja.cliente());
    CaixasVistas caixas;
    QuandoModal<QMessageBox> quando(responderCaixa(&caixas, recusarHistorico(padraoOuPrimeiro())),
                                    QuandoModal<QMessageBox>::Sempre);
    // The second pass shows whether the first outcome was remembered. Each call returns with its
    // run finished, which is why the log can be counted and the button checked straight after the
    // loop.
    for (int vez = 0; vez < 2; ++vez)
        g.pedirSincronizacao();
    QCOMPARE(caixas.textos.count(perguntaHistorico()), perguntas);
    QCOMPARE(loja.bd().valor("SELECT valor FROM config WHERE chave = 'sync_historico_verificado'").toString(),
             verificado);
    // The history check's ping comes before each run's requests; both runs happened.
    const auto pedidos = loja.central().pedidos;
    QVERIFY(!pedidos.isEmpty());
    QCOMPARE(pedidos.first().caminho, QByteArray("/api/sync/ping.php"));
    QCOMPARE(loja.bd().valor("SELECT COUNT(*) FROM sync_log").toInt(), 2);
    QVERIFY(g.findChild<QPushButton *>("botaoSincronizar")->isEnabled());
    QCOMPARE(g.findChild<QPushButton *>("botaoSincronizar")->text(), I18n::t("gestao.sync_agora"));
}

void TstConfigSincronismo::restauroCortadoNaoMexeEmNada()
{
    LojaCentral loja;
    QVERIFY(loja.valida());
    QVERIFY(documento(loja.bd(), 1, 10));
    // With the cursor on the only document nothing is waiting to be sent, so the shop looks up to
    // date before the restore.
    QVERIFY(loja.db().configSet("sync_cursor_docs", "1"));
    responderPing(loja, 4);
    // The reply breaks off half-way.
    loja.central().rota("/api/sync/restaurar.php", RespostaCentral::json(R"({"ok":true,"docs":[{"id":1,"uid":"r1")"));
    const QString antes = contagens(loja.bd());
    GestaoWidget g(&loja.db());
    g.definirWebSync(&loja.cliente());
    CaixasVistas caixas;
    {
        // Yes is answered to everything, so the restore really starts and reaches the broken
        // reply.
        QuandoModal<QMessageBox> quando(responderCaixa(&caixas, simOuPrimeiro()), QuandoModal<QMessageBox>::Sempre);
        g.verificarRestauroHistorico();
    }
    // One box is the offer, the other the failure.
    QCOMPARE(caixas.textos.size(), 2);
    // The error detail varies, so only the first 12 characters of the message, built with an empty
    // detail, are compared.
    QVERIFY(caixas.textos.at(1).startsWith(I18n::t("gestao.sync_restaurar_erro", {{"erro", ""}}).left(12)));
    QCOMPARE(contagens(loja.bd()), antes);
    // Left unmarked, the history can be offered again on a later run.
    QVERIFY(loja.bd().valor("SELECT valor FROM config WHERE chave = 'sync_historico_verificado'").toString() != "1");
    // The safety copy was made first.
    QVERIFY(!copiasSeguranca(loja.bd()).isEmpty());
}

void TstConfigSincronismo::desbloquear_data()
{
    QTest::addColumn<QString>("motivo");
    QTest::addColumn<bool>("super");
    QTest::addColumn<bool>("bloqueadoDepois");
    QTest::addColumn<int>("documentosDepois");
    // The shop starts with one document, so 1 afterwards means nothing was wiped and 0 means the
    // reset ran. Only the numbering reason leads to a reset; an absent reason is treated like
    // "backup".
    QTest::newRow("não super user") << "backup" << false << true << 1;
    QTest::newRow("backup: sem cópia nem mensagem") << "backup" << true << false << 1;
    QTest::newRow("sem motivo: como backup") << "" << true << false << 1;
    QTest::newRow("numeração: cópia, limpa, pergunta e corre") << "numeracao" << true << false << 0;
}

void TstConfigSincronismo::desbloquear()
{
    QFETCH(QString, motivo);
    QFETCH(bool, super);
    QFETCH(bool, bloqueadoDepois);
    QFETCH(int, documentosDepois);
    LojaCentral loja;
    QVERIFY(loja.valida());
    QVERIFY(loja.bd().exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo, super_user) VALUES "
                           "(20, 'Zé', '864200', 1, 1, 0), (21, 'Sá', '864211', 1, 1, 1)"));
    QVERIFY(documento(loja.bd(), 1, 10));
    QVERIFY(loja.db().configSet("sync_cursor_docs", "1"));
    QVERIFY(loja.db().configSet("sync_bloqueado", "1"));
    // For the empty reason the key is left out altogether rather than stored as an empty text.
    if (!motivo.isEmpty())
        QVERIFY(loja.db().configSet("sync_bloqueado_motivo", motivo));
    // Two documents on the server, so that the history offer appears once the reset has emptied
    // the shop.
    responderPing(loja, 2);
    GestaoWidget g(&loja.db());
    g.definirWebSync(&loja.cliente());
    g.definirOperador(super ? 21 : 20);
    QCOMPARE(g.findChild<QPushButton *>("botaoDesbloquear")->isEnabled(), super);
    CaixasVistas caixas;
    QuandoModal<QMessageBox> quando(responderCaixa(&caixas, recusarHistorico()), QuandoModal<QMessageBox>::Sempre);
    const QStringList &textos = caixas.textos;
    // Called directly and not through the button, which is disabled for user 20; that way the
    // method's own check of the operator is tested too.
    g.desbloquearSincronismo();
    QCOMPARE(loja.db().configBool("sync_bloqueado"), bloqueadoDepois);
    QCOMPARE(loja.bd().valor("SELECT COUNT(*) FROM docs").toInt(), documentosDepois);
    if (!super) {
        // The whole list is compared, so the warning has to be the only box: no question is put to
        // someone who may not unlock.
        QCOMPARE(textos, QStringList{I18n::t("gestao.config_util_super_admin_aviso")});
    } else if (motivo != QLatin1String("numeracao")) {
        // Only the question.
        QCOMPARE(textos, QStringList{I18n::t("gestao.sync_desbloquear_confirmar")});
        QVERIFY(copiasSeguranca(loja.bd()).isEmpty());
    } else {
        const QStringList copias = copiasSeguranca(loja.bd());
        QCOMPARE(copias.size(), 1);
        QCOMPARE(textos.value(0), I18n::t("gestao.sync_desbloquear_confirmar_numeracao"));
        // The second box tells the user the name of the copy, the same file that is found beside
        // the shop file.
        QVERIFY2(textos.value(1).contains(copias.first()), qPrintable(textos.value(1)));
        // Then the history offer, and a run.
        QCOMPARE(textos.value(2), perguntaHistorico());
        QVERIFY(loja.bd().valor("SELECT COUNT(*) FROM sync_log").toInt() >= 1);
        // Refusing the offer after a reset leaves the marker at "0", not at the "1" that means the
        // history is settled.
        QCOMPARE(loja.bd().valor("SELECT valor FROM config WHERE chave = 'sync_historico_verificado'").toString(),
                 QStringLiteral("0"));
    }
}

// A run whose server never answers is still going: unlocking with a reset
// would wipe under it, so it is refused before any copy or wipe.
void TstConfigSincronismo::desbloquearRecusadoDuranteCorrida()
{
    LojaCentral loja;
    QVERIFY(loja.valida());
    QVERIFY(loja.bd().exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo, super_user) VALUES "
                           "(21, 'Sá', '864211', 1, 1, 1)"));
    QVERIFY(documento(loja.bd(), 1, 10));
    RespostaCentral mudo;
    mudo.silencio = true;
    loja.central().rota("/api/sync/ping.php", mudo);
    // The call returns at once and the run goes on in the background; since its ping gets no
    // reply, it stays in progress for the rest of the test.
    loja.cliente().sincronizar([](bool, const QString &) {});
    QVERIFY(loja.cliente().sincronizacaoEmCurso());
    // The block is written only after the run has started, so it cannot be what keeps the run from
    // starting.
    QVERIFY(loja.db().configSet("sync_bloqueado", "1"));
    QVERIFY(loja.db().configSet("sync_bloqueado_motivo", "numeracao"));
    GestaoWidget g(&loja.db());
    g.definirWebSync(&loja.cliente());
    g.definirOperador(21);
    CaixasVistas caixas;
    QuandoModal<QMessageBox> quando(responderCaixa(&caixas, simOuPrimeiro()), QuandoModal<QMessageBox>::Sempre);
    const QStringList &textos = caixas.textos;
    g.desbloquearSincronismo();
    // The refusal comes after the user has confirmed, so both boxes are expected, in this order.
    QCOMPARE(textos, (QStringList{I18n::t("gestao.sync_desbloquear_confirmar_numeracao"),
                                  I18n::t("sync.erro_sincronizacao_em_curso")}));
    QVERIFY(loja.db().configBool("sync_bloqueado"));
    QCOMPARE(loja.bd().valor("SELECT COUNT(*) FROM docs").toInt(), 1);
    QVERIFY(copiasSeguranca(loja.bd()).isEmpty());
}

// A store switch or a history restore while a run or a restore of the same
// client is under way: refused, with nothing copied, wiped or rebound.
void TstConfigSincronismo::recusadoDuranteOutraOperacao_data()
{
    QTest::addColumn<QString>("operacao");
    QTest::addColumn<bool>("corrida"); // else a restore
    // Translation keys of the boxes expected, in the order they open.
    QTest::addColumn<QStringList>("chaves");
    const QString emCurso = "sync.erro_sincronizacao_em_curso";
    const QString pergunta = "gestao.sync_restaurar_pergunta";
    // The switch is refused before its question: the client stays on its store.
    QTest::newRow("troca de loja, corrida") << "importar" << true << QStringList{emCurso};
    QTest::newRow("troca de loja, restauro") << "importar" << false << QStringList{emCurso};
    QTest::newRow("histórico, corrida") << "historico" << true << QStringList{pergunta, emCurso};
    QTest::newRow("histórico, restauro") << "historico" << false << QStringList{pergunta, emCurso};
}

void TstConfigSincronismo::recusadoDuranteOutraOperacao()
{
    QFETCH(QString, operacao);
    QFETCH(bool, corrida);
    QFETCH(QStringList, chaves);
    LojaCentral loja;
    QVERIFY(loja.valida());
    BdTeste &t = loja.bd();
    QVERIFY(superUser(t));
    QVERIFY(documento(t, 1, 10));
    QVERIFY(loja.db().configSet("sync_cursor_docs", "1"));
    // The client is bound to shop 5 with a key of its own, while the file to import is for shop 7.
    // Any switch that got through would show in the id or the key.
    QVERIFY(loja.db().configSet("sync_servidor_url", loja.central().url()));
    QVERIFY(loja.db().configSet("sync_api_key", "chave-antiga-55555"));
    QVERIFY(loja.db().configSet("sync_loja_id", "5"));
    // Writing the values does not touch the client's own copy; this call makes it take them up.
    loja.cliente().carregarConfigDaBd();
    // The run's ping never answers; the later ones find documents on the server.
    auto pings = std::make_shared<int>(0);
    loja.central().rota("/api/sync/ping.php", [pings, corrida](const PedidoCentral &) {
        RespostaCentral r = RespostaCentral::json(R"({"ok":true,"loja":"Loja Sete","docs_no_servidor":3})");
        // With a run under way the first ping finds the counter at 0 and stays silent; the second
        // finds 1 and is answered with 3 documents, so the history question can appear. With a
        // restore, corrida is false, nothing is counted and every ping is answered. The counter is
        // shared so that copies of the handler see the same value.
        r.silencio = corrida && (*pings)++ == 0;
        return r;
    });
    RespostaCentral mudo;
    mudo.silencio = true;
    loja.central().rota("/api/sync/restaurar.php", mudo);
    const QString antes = contagens(t);
    if (corrida) {
        loja.cliente().sincronizar([](bool, const QString &) {});
        QVERIFY(loja.cliente().sincronizacaoEmCurso());
    } else {
        loja.cliente().restaurarHistorico([](const ResultadoRestauro &) {}, true);
        QVERIFY(loja.cliente().restauroEmCurso());
    }
    // Waits until the request has reached the server. If it arrived later, it would be counted as
    // one made by the import.
    QVERIFY(loja.central().esperarPedidos(1));
    const int pedidosAntes = int(loja.central().pedidos.size());

    QTemporaryDir dir;
    const auto escolha = escolher(ficheiroLoja7(dir, loja));
    GestaoWidget g(&loja.db());
    g.definirWebSync(&loja.cliente());
    g.definirOperador(21);
    CaixasVistas caixas;
    QuandoModal<QMessageBox> quando(responderCaixa(&caixas, simOuPrimeiro()), QuandoModal<QMessageBox>::Sempre);
    const QStringList &textos = caixas.textos;
    if (operacao == QLatin1String("importar"))
        g.findChild<QPushButton *>("botaoImportarConfig")->click();
    else
        g.verificarRestauroHistorico();

    QStringList esperados;
    for (const QString &c : std::as_const(chaves))
        esperados << I18n::t(c, {{"loja", "Loja Sete"}});
    QCOMPARE(textos, esperados);
    QCOMPARE(contagens(t), antes);
    QVERIFY(copiasSeguranca(t).isEmpty());
    QCOMPARE(t.valor("SELECT valor FROM config WHERE chave = 'sync_loja_id'").toString(), QStringLiteral("5"));
    QCOMPARE(t.valor("SELECT valor FROM config WHERE chave = 'sync_api_key'").toString(), QStringLiteral("chave-antiga-55555"));
    // The database rows above could be intact while the client in memory had already moved, so its
    // id is checked as well.
    QCOMPARE(loja.cliente().lojaId(), 5);
    if (operacao == QLatin1String("importar"))
        QCOMPARE(int(loja.central().pedidos.size()), pedidosAntes); // nothing asked of the new store
}

// While an import, an unlock with a reset or a history restore is under way,
// the main window's periodic run does not start; the page's own run comes
// after. The periodic slot is called at every box of the operation and while
// the restore downloads.
void TstConfigSincronismo::nenhumaCorridaPeriodicaDurante_data()
{
    QTest::addColumn<QString>("operacao");
    // Runs expected in sync_log when the operation ends. An import and an unlock finish with a run
    // of the page; the restore, which is cut off here, is followed by none.
    QTest::addColumn<int>("corridasDaPagina");
    QTest::newRow("troca de loja") << "importar" << 1;
    QTest::newRow("desbloqueio com limpeza") << "desbloquear" << 1;
    QTest::newRow("restauro do histórico") << "historico" << 0;
}

void TstConfigSincronismo::nenhumaCorridaPeriodicaDurante()
{
    QFETCH(QString, operacao);
    QFETCH(int, corridasDaPagina);
    LojaCentral loja;
    QVERIFY(loja.valida());
    BdTeste &t = loja.bd();
    QVERIFY(superUser(t));
    QVERIFY(documento(t, 1, 10));
    QVERIFY(loja.db().configSet("sync_cursor_docs", "1"));
    QVERIFY(loja.db().configSet("sync_servidor_url", loja.central().url()));
    QVERIFY(loja.db().configSet("sync_api_key", LojaCentral::kChave));
    if (operacao == QLatin1String("desbloquear")) {
        QVERIFY(loja.db().configSet("sync_bloqueado", "1"));
        QVERIFY(loja.db().configSet("sync_bloqueado_motivo", "numeracao"));
    }
    responderPing(loja, 3);
    // Unbound while the window starts (no timer of its own), bound right after.
    QVERIFY(loja.db().configSet("sync_loja_id", "0"));
    AppFiscal::carregar(&loja.db());
    MainWindow w(&loja.db());
    auto *ws = w.findChild<WebSyncClient *>("webSync");
    QVERIFY(ws);
    // With no timer, periodic runs come only from the calls this test makes.
    QVERIFY(!w.findChild<QTimer *>("syncTimer"));
    // For the import the shop starts as 5, so that loading the file of shop 7 is a real switch;
    // the other operations work on shop 7 itself.
    QVERIFY(loja.db().configSet("sync_loja_id", operacao == QLatin1String("importar") ? "5" : "7"));
    ws->carregarConfigDaBd();
    QVERIFY(ws->configurado());

    int chamadas = 0;
    QStringList arrancadas;
    // Plays the timer's part: it calls the periodic slot and then looks at whether a run is in
    // progress. A run that did start is noted with the moment it happened, which the failure
    // message then shows.
    const auto periodica = [&](const QString &quando) {
        ++chamadas;
        w.executarSyncPeriodico();
        if (ws->sincronizacaoEmCurso())
            arrancadas << quando;
    };
    loja.central().rota("/api/sync/restaurar.php", [&](const PedidoCentral &) {
        periodica(QStringLiteral("restauro"));
        // The reply is cut short, so the restore fails and ends in an error box, the second box of
        // that operation.
        return RespostaCentral::json(R"({"ok":true,"docs":[{"id":1,"uid":"r1")");
    });
    // Every box of the operation calls the periodic slot; the history question
    // ends an import and an unlock (answered No there, so that the page's own
    // run follows).
    CaixasVistas caixas;
    const auto responder =
        responderCaixa(&caixas, operacao == QLatin1String("historico") ? simOuPrimeiro() : recusarHistorico());
    QuandoModal<QMessageBox> quando(
        [&](QMessageBox *m) {
            // The slot is called before the box is answered, while the operation is still waiting
            // on it.
            periodica(m->text().left(30));
            responder(m);
        },
        QuandoModal<QMessageBox>::Sempre);
    const QStringList &textos = caixas.textos;
    QTemporaryDir dir;
    const auto escolha = escolher(ficheiroLoja7(dir, loja));
    auto *g = w.findChild<GestaoWidget *>();
    QVERIFY(g);
    g->definirOperador(21);
    if (operacao == QLatin1String("importar"))
        g->findChild<QPushButton *>("botaoImportarConfig")->click();
    else if (operacao == QLatin1String("desbloquear"))
        g->desbloquearSincronismo();
    else
        g->verificarRestauroHistorico();

    // Guards against an empty pass: with no boxes there would have been no attempts to start a
    // run, and the checks below would hold for nothing.
    QVERIFY2(textos.size() >= 2, qPrintable(textos.join(" | ")));
    QVERIFY(chamadas >= textos.size());
    QVERIFY2(arrancadas.isEmpty(), qPrintable(arrancadas.join(" | ")));
    // The operation must not be refused either; a run that slipped in would make it report one in
    // progress.
    QVERIFY2(!textos.contains(I18n::t("sync.erro_sincronizacao_em_curso")), qPrintable(textos.join(" | ")));
    QCOMPARE(t.valor("SELECT COUNT(*) FROM sync_log").toInt(), corridasDaPagina);
    // Once the operation is over the periodic run goes again.
    QVERIFY(!ws->corridasPausadas());
    QTRY_VERIFY(!ws->sincronizacaoEmCurso());
    // The same slot now does start a run, which shows that the earlier calls were held back by the
    // pause and not by a client unable to run.
    w.executarSyncPeriodico();
    QVERIFY(ws->sincronizacaoEmCurso());
    // Lets the run finish before the window and the fake server are destroyed.
    QTRY_VERIFY_WITH_TIMEOUT(!ws->sincronizacaoEmCurso(), 20000);
}

// The pictures button: a terminal takes them from its serving station (the
// back office is not asked), any other station from the back office.
void TstConfigSincronismo::imagens_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::newRow("terminal: do posto servidor") << true;
    QTest::newRow("sozinho: da central") << false;
}

void TstConfigSincronismo::imagens()
{
    QFETCH(bool, terminal);
    QTemporaryDir instalacao;
    // On Linux the AppImage runtime puts the path of its own file in this variable; a path inside
    // the temporary folder makes the program look installed there.
    qputenv("APPIMAGE", (instalacao.path() + QStringLiteral("/TarveloPOS.AppImage")).toUtf8());
    const QByteArray imagem = png();
    const char *artigo = "INSERT INTO artigos (id, codigo, designacao, preco1, iva, desactivo, apagado, flg_venda, img, uid) "
                         "VALUES (201, 'P1', 'Pastel', 1, 23, 0, 0, 1, 'pastel.png', 'u-p1')";
    LojaCentral loja;
    QVERIFY(loja.valida());
    // The back office offers the picture in both rows, so zero requests from the terminal means it
    // did not ask, not that there was nothing to get.
    loja.central().rota("/images/pastel.png", RespostaCentral::bytes(imagem, "image/png"));
    std::unique_ptr<ParRede> par;
    std::unique_ptr<WebSyncClient> clienteTerminal;
    DatabaseManager *db = &loja.db();
    WebSyncClient *ws = &loja.cliente();
    if (terminal) {
        par = std::make_unique<ParRede>();
        QVERIFY(par->valido());
        // The article is inserted at the serving station, not at the terminal, and the picture is
        // put in the images folder beside that station's database.
        QVERIFY(par->servidor.correr([artigo](BdTeste &b) { return b.exec(artigo); }));
        QVERIFY(QDir().mkpath(par->servidor.pasta() + QStringLiteral("/images")));
        QFile f(par->servidor.pasta() + QStringLiteral("/images/pastel.png"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(imagem);
        // Closed before the click, so that the whole picture is on disk when the terminal asks for
        // it.
        f.close();
        db = &par->terminal.db();
        // A client bound to the fake: a terminal still does not use it.
        clienteTerminal = std::make_unique<WebSyncClient>(db);
        clienteTerminal->configurar(loja.central().url(), LojaCentral::kChave, LojaCentral::kLoja);
        ws = clienteTerminal.get();
    } else {
        QVERIFY(loja.bd().exec(artigo));
    }
    GestaoWidget g(db);
    g.definirWebSync(ws);
    CaixasVistas caixas;
    QuandoModal<QMessageBox> quando(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    const QStringList &textos = caixas.textos;
    auto *botao = g.findChild<QPushButton *>("botaoImagens");
    botao->click();
    QCOMPARE(textos.size(), 1);
    // Only the start of the summary is compared, which leaves room for further text after the
    // counts.
    QVERIFY2(textos.first().startsWith(I18n::t("gestao.sync_imagens_resumo", {{"n", 1}, {"e", 0}, {"ref", 1}})),
             qPrintable(textos.first()));
    QCOMPARE(caixas.icones.first(), QMessageBox::Information);
    QFile copia(db_pastaImagens() + QStringLiteral("/pastel.png"));
    QVERIFY(copia.open(QIODevice::ReadOnly));
    // Compared byte for byte: the picture has to be stored as received, not decoded and saved
    // again.
    QCOMPARE(copia.readAll(), imagem);
    QCOMPARE(loja.central().pedidosPara("/images/pastel.png").size(), terminal ? 0 : 1);
    // The button is back to its resting state and text, ready for another click.
    QVERIFY(botao->isEnabled());
    QCOMPARE(botao->text(), I18n::t("gestao.sync_imagens_agora"));
    qunsetenv("APPIMAGE");
}

// With Qt Widgets in use this macro provides a main() that creates a QApplication, which the
// windows need. The .moc file is included below because the class with Q_OBJECT is declared in a
// source file and not in a header.
QTEST_MAIN(TstConfigSincronismo)
#include "tst_configsincronismo.moc"
