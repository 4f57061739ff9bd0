/*
 * Checks how pictures travel between a shop's local folder and a scripted back office, over real
 * HTTP requests. Each test starts with a new LojaCentral and an emptied picture folder, puts rows
 * in its database and files on disk, sets the replies of its central by path, then calls the
 * client. Results are read from four places: the returned texts and counts, the files in the
 * folder, the database rows and the list of requests the central received. Downloads come first,
 * then uploads, then the local copies that stand in when an upload fails, and last the summary
 * text.
 */
#include "LojaCentral.h"
#include "TestSupport.h"

#include "app/Pastas.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "sala/DbSala.h"
#include "sala/DescargaImagens.h"
#include "sync/WebSyncClient.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

// Encodes a 4x4 red picture in memory. Tests write one call's bytes and compare with another
// call's, so the result has to be the same each time.
QByteArray png()
{
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return b;
}

// True only when the whole array was accepted. The parent folder is not created, so tests writing
// into pasta() call mkpath first.
bool escrever(const QString &caminho, const QByteArray &dados)
{
    QFile f(caminho);
    return f.open(QIODevice::WriteOnly) && f.write(dados) == dados.size();
}

// A missing or unreadable file gives an empty array, so comparing with png() also fails when the
// file is not there.
QByteArray ler(const QString &caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Pictures between the serving station and the back office.
class TstImagensSync : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase once, and init and cleanup around each test and each data row. A
    // slot ending in _data fills the rows for the slot of the same name.
    void initTestCase();
    void init();
    void cleanup();
    void descarga();
    void descargaRecusada();
    void envio();
    void envioRespostas_data();
    void envioRespostas();
    void guardarLocal_data();
    void guardarLocal();
    void enviarOuGuardar();
    void pendentes();
    void resumo_data();
    void resumo();

private:
    // Asked anew at each call, so it is right only after initTestCase has set APPIMAGE.
    QString pasta() const { return db_pastaImagens(); }
    // Lives as long as the test object, and its folder is deleted with it.
    QTemporaryDir m_raiz;
    std::unique_ptr<LojaCentral> m_loja;
};

void TstImagensSync::initTestCase()
{
    // The data folder follows APPIMAGE: keep it inside a temporary folder.
    QVERIFY(m_raiz.isValid());
    // Has to come before the first use of pasta(), or init would empty a folder outside the
    // temporary one.
    qputenv("APPIMAGE", (m_raiz.path() + "/app/TarveloPOS.AppImage").toUtf8());
    // Only the folder is made; the AppImage file named in the variable is not created.
    QVERIFY(QDir().mkpath(m_raiz.path() + "/app"));
}

void TstImagensSync::init()
{
    // A picture left by an earlier test would count as already present and change the totals. The
    // folder itself goes too.
    QDir(pasta()).removeRecursively();
    m_loja = std::make_unique<LojaCentral>();
    QVERIFY(m_loja->valida());
    LimitesWeb limites;
    // Short limits let the silent replies fail quickly. The expected timeout texts say 0.4
    // seconds, which is these 400 ms, so change them together.
    limites.pedidoMs = 400;
    limites.envioImagemMs = 400;
    m_loja->cliente().definirLimites(limites);
}

void TstImagensSync::cleanup()
{
    m_loja.reset();
}

void TstImagensSync::descarga()
{
    // Names a case per row: good, cut short, not a picture, no reply, kept locally, upper-case
    // prefix, with a folder, with outer spaces and a #, and empty.
    QVERIFY(m_loja->bd().exec("INSERT INTO artigos (codigo, designacao, img) VALUES "
                      "('1', 'a', 'valida.png'), ('2', 'b', 'curta.png'), ('3', 'c', 'html.png'), "
                      "('4', 'd', 'lenta.png'), ('5', 'e', 'local_0123.png'), ('6', 'f', 'LOCAL_9.png'), "
                      "('7', 'g', 'sub/x.png'), ('8', 'h', ' bolo #2.jpg '), ('9', 'i', '')"));
    // valida.png is used by an article and a family but counts once: eight distinct article names
    // plus nova.png make the 9 referenced.
    QVERIFY(m_loja->bd().exec("INSERT INTO familias (nome, img) VALUES ('Bebidas', 'valida.png'), ('Cafés', 'nova.png')"));
    QVERIFY(QDir().mkpath(pasta()));
    QVERIFY(escrever(pasta() + "/valida.png", png()));
    // A PNG signature has 8 bytes and this file has 7, so it exists but is no valid picture and
    // must be downloaded again.
    QVERIFY(escrever(pasta() + "/curta.png", QByteArray("\x89PNG\r\n\x1a", 7)));
    // Answers the paths that have no route of their own; the routes set below win over it.
    m_loja->central().responder = [](const PedidoCentral &) { return RespostaCentral::bytes(png(), "image/png"); };
    m_loja->central().rota("/images/html.png", RespostaCentral::html("<html>404</html>"));
    RespostaCentral lenta;
    lenta.silencio = true;
    m_loja->central().rota("/images/lenta.png", lenta);

    QString erro;
    // Starts at -1 so that a count left unwritten cannot pass for a real one.
    int total = -1;
    // Returns true although three pictures fail; the failures are told through erro and the
    // counts.
    QVERIFY(m_loja->cliente().descarregarImagens(erro, &total));
    QCOMPARE(total, 4); // curta, LOCAL_9, bolo #2, nova
    QStringList pedidos;
    for (const PedidoCentral &p : m_loja->central().pedidos) {
        pedidos << QString::fromUtf8(p.caminho);
        QCOMPARE(p.cabecalhos.value("authorization"), "Bearer " + LojaCentral::kChave.toUtf8());
    }
    // Sorted so that the check does not depend on the download order; upper case sorts before
    // lower case.
    pedidos.sort();
    // valida.png is present, local_0123.png is a local name and sub/x.png holds a folder, so none
    // is requested. LOCAL_9.png is, as the prefix is matched by case. The # travels as %23, since
    // a bare one would start a URL fragment.
    QCOMPARE(pedidos, (QStringList{"/images/LOCAL_9.png", "/images/bolo%20%232.jpg", "/images/curta.png",
                                   "/images/html.png", "/images/lenta.png", "/images/nova.png"}));
    QCOMPARE(ler(pasta() + "/curta.png"), png());
    QCOMPARE(ler(pasta() + "/bolo #2.jpg"), png());
    // A failed download leaves no file behind, so the next run does not take it for present.
    QVERIFY(!QFile::exists(pasta() + "/html.png"));
    QVERIFY(!QFile::exists(pasta() + "/lenta.png"));
    QVERIFY(!QFile::exists(pasta() + "/local_0123.png"));

    const QVariantMap r = m_loja->cliente().ultimaDescargaImagens();
    // The parts add up to the whole: 1 present + 4 downloaded + 3 failed + 1 pending = 9
    // referenced.
    QCOMPARE(r, (QVariantMap{{"referenciadas", 9}, {"existentes", 1}, {"total", 4}, {"falhas", 3}, {"pendentes", 1}}));
    const QString timeout =
        I18n::t("sync.erro_timeout_servidor", {{"url", m_loja->central().url() + "/images/lenta.png"}, {"segundos", "0.4"}});
    QStringList falhas{"html.png (" + I18n::t("sync.imagem_conteudo_invalido") + ")", "lenta.png (" + timeout + ")",
                       "sub/x.png"};
    for (const QString &f : falhas)
        QVERIFY2(erro.contains(f), qPrintable(erro));
    // An empty lista gives the text up to the list, which works as a prefix while the translation
    // ends with the list.
    QVERIFY(erro.startsWith(I18n::t("sync.erro_imagens_nao_descarregadas", {{"n", 3}, {"lista", ""}})));

    const QVariantMap qml = m_loja->cliente().descarregarImagensQml();
    QCOMPARE(qml.value("ok").toBool(), true);
    QCOMPARE(qml.value("total").toInt(), 0); // the second run finds them present
    QVERIFY(qml.value("resumo").toString().contains(I18n::t("gestao.sync_imagens_pendentes", {{"n", 1}})));
}

void TstImagensSync::descargaRecusada()
{
    QVERIFY(m_loja->bd().exec("INSERT INTO artigos (codigo, designacao, img) VALUES ('1', 'a', 'x.png')"));
    m_loja->central().responder = [](const PedidoCentral &) { return RespostaCentral::bytes(png(), "image/png"); };
    QString erro;
    QVERIFY(m_loja->cliente().descarregarImagens(erro));
    // Kept to show that a refused run leaves the last real run's counts untouched.
    const QVariantMap antes = m_loja->cliente().ultimaDescargaImagens();
    QVERIFY(m_loja->bd().db().configSet("sync_bloqueado", "1"));
    const QVariantMap r = m_loja->cliente().descarregarImagensQml();
    QCOMPARE(r.value("ok").toBool(), false);
    QCOMPARE(r.value("total").toInt(), 0);
    QCOMPARE(r.value("erro").toString(), I18n::t("gestao.sync_bloqueado_erro"));
    QCOMPARE(r.value("resumo").toString(), QString());
    // The refused result still carries the earlier run's referenced count, beside its own zero
    // total and empty summary.
    QCOMPARE(r.value("referenciadas"), antes.value("referenciadas"));
    QCOMPARE(m_loja->cliente().ultimaDescargaImagens(), antes);
    // The one request is from the first run; the block stops the second before it reaches the
    // network.
    QCOMPARE(m_loja->central().pedidos.size(), 1);

    // Address and key are set, so the missing database is the sole reason left for the failure.
    WebSyncClient semBd(nullptr);
    semBd.configurar(m_loja->central().url(), LojaCentral::kChave, 7);
    QVERIFY(!semBd.descarregarImagens(erro));
    QCOMPARE(erro, I18n::t("sync.erro_sem_bd_local"));
}

// One multipart part "imagem" with the file's name and type; the key and the
// device header; the server's name becomes a local copy too.
void TstImagensSync::envio()
{
    QTemporaryDir d;
    // Quotes would end the quoted file name in the part's header early; the client sends each as
    // an underscore.
    const QString ficheiro = d.path() + "/Bolo \"Rei\".png";
    QVERIFY(escrever(ficheiro, png()));
    // The address is given in lower case, and the header checked below must carry it in upper
    // case.
    m_loja->cliente().definirFonteInterfaces([] { return QList<InterfaceRede>{{"aa:bb:cc:00:11:22", true, false}}; });
    m_loja->central().rota("/api/sync/upload_imagem.php", RespostaCentral::json(R"({"ok":true,"ficheiro":"art_77.png"})"));
    QString nome;
    QString erro;
    QVERIFY2(m_loja->cliente().enviarImagem(ficheiro, nome, erro), qPrintable(erro));
    QCOMPARE(nome, QStringLiteral("art_77.png"));
    QCOMPARE(ler(pasta() + "/art_77.png"), png());
    QCOMPARE(m_loja->central().pedidos.size(), 1);
    const PedidoCentral &p = m_loja->central().pedidos.at(0);
    QCOMPARE(p.linha, QByteArray("POST /api/sync/upload_imagem.php HTTP/1.1"));
    QCOMPARE(p.cabecalhos.value("authorization"), "Bearer " + LojaCentral::kChave.toUtf8());
    QCOMPARE(p.cabecalhos.value("x-device-mac"), QByteArray("AA:BB:CC:00:11:22"));
    QVERIFY(p.cabecalhos.value("content-type").startsWith("multipart/form-data"));
    QCOMPARE(p.partes.size(), 1);
    QCOMPARE(p.partes.at(0).nome, QByteArray("imagem"));
    QCOMPARE(p.partes.at(0).ficheiro, QByteArray("Bolo _Rei_.png"));
    QCOMPARE(p.partes.at(0).tipo, QByteArray("image/png"));
    QCOMPARE(p.partes.at(0).corpo, png());
}

// Qt Test calls this before init, when no server exists yet, so the expected texts hold a marker
// in place of the address.
void TstImagensSync::envioRespostas_data()
{
    QTest::addColumn<int>("estado");
    QTest::addColumn<QByteArray>("corpo");
    QTest::addColumn<bool>("silencio");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("erro"); // the start of the text
    // Each failure names its cause and the address (set in the row's run).
    const QString envio = QStringLiteral("\x01URL\x01");
    const QString invalida = I18n::t("sync.erro_resposta_invalida", {{"url", envio}});
    QTest::newRow("ok sem ficheiro") << 200 << QByteArray(R"({"ok":true})") << false << false
                                     << I18n::t("sync.erro_servidor_sem_nome_ficheiro");
    // The JSON body decides over the HTTP status: ok true with a file name is a success even under
    // a 500.
    QTest::newRow("ok com erro HTTP conta como ok") << 500 << QByteArray(R"({"ok":true,"ficheiro":"a.png"})")
                                                    << false << true << "";
    QTest::newRow("nome com pasta recusado") << 200 << QByteArray(R"({"ok":true,"ficheiro":"../fora.png"})") << false
                                             << false << invalida;
    QTest::newRow("erro da central") << 413 << QByteArray(R"({"ok":false,"erro":"Grande demais"})") << false << false
                                     << "Grande demais";
    // The same HTML body as in the next row: under 502 it is a network error, under 200 an invalid
    // reply.
    QTest::newRow("erro HTTP sem texto") << 502 << QByteArray("<html>x</html>") << false << false
                                         << I18n::t("sync.erro_rede_imagem", {{"url", envio}, {"detalhe", ""}});
    QTest::newRow("200 sem JSON") << 200 << QByteArray("<html>x</html>") << false << false << invalida;
    // The status and body here play no part, because the server stays silent; the timeout text is
    // nested inside the picture error.
    QTest::newRow("sem resposta") << 200 << QByteArray() << true << false
                                  << I18n::t("sync.erro_timeout_imagem",
                                             {{"detalhe", I18n::t("sync.erro_timeout_servidor",
                                                                  {{"url", envio}, {"segundos", "0.4"}})}});
}

void TstImagensSync::envioRespostas()
{
    QFETCH(int, estado);
    QFETCH(QByteArray, corpo);
    QFETCH(bool, silencio);
    QTemporaryDir d;
    QVERIFY(escrever(d.path() + "/x.png", png()));
    RespostaCentral r = RespostaCentral::json(corpo, estado);
    r.silencio = silencio;
    m_loja->central().rota("/api/sync/upload_imagem.php", r);
    QFETCH(QString, erro);
    QString nome;
    QString texto;
    // QTEST compares the returned value with the row's "ok" column.
    QTEST(m_loja->cliente().enviarImagem(d.path() + "/x.png", nome, texto), "ok");
    erro.replace(QStringLiteral("\x01URL\x01"), m_loja->central().url() + "/api/sync/upload_imagem.php");
    // Kept apart because every text starts with an empty one, so the prefix check would accept a
    // stray error.
    if (erro.isEmpty())
        QCOMPARE(texto, QString());
    else
        QVERIFY2(texto.startsWith(erro), qPrintable(texto));
    // "../fora.png" joined to the picture folder would land in its parent, so that is where a
    // stray copy is looked for.
    QVERIFY(!QFile::exists(QFileInfo(pasta()).absolutePath() + "/fora.png"));
}

void TstImagensSync::guardarLocal_data()
{
    QTest::addColumn<QString>("ficheiro");
    QTest::addColumn<QString>("sufixo");
    QTest::newRow("sem sufixo: jpg") << "foto" << "jpg";
    QTest::newRow("sufixo em maiúsculas mantido") << "foto.PNG" << "PNG";
    QTest::newRow("o último ponto") << "foto.tar.webp" << "webp";
}

void TstImagensSync::guardarLocal()
{
    QFETCH(QString, ficheiro);
    QFETCH(QString, sufixo);
    QTemporaryDir d;
    QVERIFY(escrever(d.path() + "/" + ficheiro, png()));
    QString nome;
    QString erro;
    QVERIFY2(WebSyncClient::guardarImagemLocal(d.path() + "/" + ficheiro, nome, erro), qPrintable(erro));
    // The name is local_, 32 lower-case hex digits and the suffix after the last dot:
    // foto.tar.webp ends in .webp, and foto gets .jpg.
    QVERIFY2(QRegularExpression("^local_[0-9a-f]{32}\\." + sufixo + "$").match(nome).hasMatch(), qPrintable(nome));
    QCOMPARE(ler(pasta() + "/" + nome), png());
    QVERIFY(!WebSyncClient::guardarImagemLocal(d.path() + "/falta.png", nome, erro));
    // nome still held the first call's name, so this shows that a failure clears it.
    QCOMPARE(nome, QString());
    QCOMPARE(erro, I18n::t("sync.erro_ficheiro_abrir"));
}

void TstImagensSync::enviarOuGuardar()
{
    QTemporaryDir d;
    QVERIFY(escrever(d.path() + "/x.png", png()));
    m_loja->central().rota("/api/sync/upload_imagem.php", RespostaCentral::json(R"({"ok":false,"erro":"Em manutenção"})"));
    QString nome;
    QString aviso;
    // Starts true so that the check below proves the call wrote false.
    bool enviado = true;
    // A refused upload still succeeds as a whole: the picture is kept locally and the back
    // office's text becomes the notice.
    QVERIFY(m_loja->cliente().enviarImagemArtigo(d.path() + "/x.png", nome, enviado, aviso));
    QVERIFY(!enviado);
    QVERIFY(nome.startsWith("local_"));
    QCOMPARE(aviso, QStringLiteral("Em manutenção"));

    m_loja->central().rota("/api/sync/upload_imagem.php", RespostaCentral::json(R"({"ok":true,"ficheiro":"fam_3.png"})"));
    QVERIFY(m_loja->cliente().enviarImagemFamilia(d.path() + "/x.png", nome, enviado, aviso));
    QVERIFY(enviado);
    QCOMPARE(nome, QStringLiteral("fam_3.png"));
    // The earlier refusal's text must be gone after a successful upload.
    QCOMPARE(aviso, QString());

    // With no source file there is nothing to send or to copy, so here the call itself fails.
    QVERIFY(!m_loja->cliente().enviarImagemOuGuardarLocal(d.path() + "/falta.png", nome, enviado, aviso));
    QCOMPARE(aviso, I18n::t("sync.erro_ficheiro_abrir"));
}

// Pictures kept locally go up and their rows point at the back office's
// names; the rows' pending flags stay as they were.
void TstImagensSync::pendentes()
{
    QVERIFY(QDir().mkpath(pasta()));
    // local_sumiu.png is left out on purpose: its row exists below without a file.
    for (const char *f : {"local_a.png", "local_b.png", "local_f.png", "local_falha.png"})
        QVERIFY(escrever(pasta() + "/" + f, png()));
    // localx.png lacks the underscore, which in an SQL LIKE matches any character, so a loose
    // pattern would take it. Row 2 is flagged pending and the others are not, to show both values
    // survive.
    QVERIFY(m_loja->bd().exec("INSERT INTO artigos (id, codigo, designacao, img, sync_pendente) VALUES "
                      "(1, '1', 'a', 'local_a.png', 0), (2, '2', 'b', 'local_b.png', 1), "
                      "(3, '3', 'c', 'local_sumiu.png', 0), (4, '4', 'd', 'local_falha.png', 0), "
                      "(5, '5', 'e', 'localx.png', 0), (6, '6', 'f', 'local_../../x.png', 0)"));
    QVERIFY(m_loja->bd().exec("INSERT INTO familias (id, nome, img, sync_pendente) VALUES (1, 'F', 'local_f.png', 1)"));
    int n = 0;
    // Numbers just the accepted uploads, so srv_1 and srv_2 go to the articles in id order and
    // srv_3 to the family, which is sent after them. n is captured by reference and has to outlive
    // the requests.
    m_loja->central().rota("/api/sync/upload_imagem.php", [&n](const PedidoCentral &p) {
        const QByteArray nome = p.partes.value(0).ficheiro;
        if (nome == "local_falha.png")
            return RespostaCentral::json(R"({"ok":false,"erro":"não"})");
        return RespostaCentral::json(R"({"ok":true,"ficheiro":"srv_)" + QByteArray::number(++n) + R"(.png"})");
    });
    QString erro;
    // True even with pictures left behind; erro names them.
    QVERIFY(m_loja->cliente().enviarImagensLocaisPendentes(erro));
    // The inner query sorts by id so that the joined text comes out in a fixed order.
    QCOMPARE(m_loja->bd().valor("SELECT group_concat(id || '=' || img || '/' || sync_pendente, ' ') FROM "
                        "(SELECT * FROM artigos WHERE id <= 6 ORDER BY id)").toString(),
             QStringLiteral("1=srv_1.png/0 2=srv_2.png/1 3=local_sumiu.png/0 4=local_falha.png/0 5=localx.png/0 "
                            "6=local_../../x.png/0"));
    QCOMPARE(m_loja->bd().valor("SELECT img || '/' || sync_pendente FROM familias WHERE id = 1").toString(),
             QStringLiteral("srv_3.png/1"));
    QCOMPARE(m_loja->central().pedidos.size(), 4); // the missing file and the unsafe name are never sent
    // The refused upload and the unsafe name are reported, 2 in all; the row whose file is gone is
    // passed over silently.
    QCOMPARE(erro, I18n::t("sync.erro_imagens_locais_pendentes", {{"n", 2}, {"lista", "local_falha.png, local_../../x.png"}}));
}

void TstImagensSync::resumo_data()
{
    QTest::addColumn<QVariantMap>("resultado");
    QTest::addColumn<QString>("texto");
    // With nothing referenced the fixed text stands alone and the error "x" is dropped.
    QTest::newRow("nada referenciado") << QVariantMap{{"referenciadas", 0}, {"erro", "x"}}
                                       << I18n::t("gestao.sync_imagens_nenhuma");
    // Fixes the order of the parts: counts, a space, the pending notice, then the error on its own
    // line.
    QTest::newRow("pendentes e erro")
        << QVariantMap{{"referenciadas", 5}, {"total", 2}, {"existentes", 1}, {"pendentes", 2}, {"erro", "E"}}
        << I18n::t("gestao.sync_imagens_resumo", {{"n", 2}, {"e", 1}, {"ref", 5}}) + " "
               + I18n::t("gestao.sync_imagens_pendentes", {{"n", 2}}) + "\nE";
    // The pending and error keys are absent here, and nothing is appended for them.
    QTest::newRow("só contagens") << QVariantMap{{"referenciadas", 3}, {"total", 3}, {"existentes", 0}}
                                  << I18n::t("gestao.sync_imagens_resumo", {{"n", 3}, {"e", 0}, {"ref", 3}});
}

void TstImagensSync::resumo()
{
    QFETCH(QVariantMap, resultado);
    QTEST(resumoDescargaImagens(resultado), "texto");
}

// Runs on a QCoreApplication, without a display; QImage does not need one. The moc include below
// is required because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TstImagensSync)
#include "tst_imagenssync.moc"
