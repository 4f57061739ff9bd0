/*
 * Checks which bytes count as a picture, which file names resolve inside the images folder, and
 * how missing pictures are downloaded. initTestCase first points the data folder at a temporary
 * directory; the path tests depend on that, while the download tests use their own folders. The
 * downloader receives its fetch function as an argument, so a map or a counter stands in for the
 * server and records what was asked. Results are judged by the returned counters and by the files
 * left on disk.
 */
#include "TestSupport.h"

#include "app/Pastas.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "sala/DbSala.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtTest>
#include <QTextDocument>

class TstImagens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void conteudo_data();
    void conteudo();
    void caminho_data();
    void caminho();
    void descargaNaoTerminal();
    void descarga();
    void descargaNomesHostis();
    void descargaSemNomes();

private:
    // Root of the data folder for the whole program; the directory and its contents are deleted
    // when the test object is destroyed.
    QTemporaryDir m_raiz;
};

namespace {
// A real picture file as the encoder writes it.
QByteArray codificada(const char *formato)
{
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    // If encoding fails, the result is an empty array. The content check rejects empty data, so
    // such a failure shows up as a failed row and not as a silent pass.
    return img.save(&buf, formato) ? b : QByteArray();
}

// Makes data that starts like a PNG but cannot be decoded: the 8-byte signature followed by filler
// up to n bytes. It is enough wherever just the leading bytes are examined. An n below 8 still
// gives the full signature.
QByteArray png(int n = 16)
{
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    return b + QByteArray(qMax(0, n - 8), 'x');
}

// Succeeds when every byte was accepted; an open failure or a partial write returns false. The
// file is closed when f goes out of scope, so it can be read straight afterwards.
bool escrever(const QString &caminho, const QByteArray &dados)
{
    QFile f(caminho);
    return f.open(QIODevice::WriteOnly) && f.write(dados) == dados.size();
}

// A file that cannot be opened reads as empty, so comparing with non-empty content also proves
// that the file exists.
QByteArray ler(const QString &caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

void TstImagens::initTestCase()
{
    // The data folder follows APPIMAGE: keep it inside a temporary folder.
    QVERIFY(m_raiz.isValid());
    // Must be set before the data folder is first asked for, or the tests would write into a real
    // one. The AppImage file itself is not created; its folder is enough, and data is placed
    // beside it.
    qputenv("APPIMAGE", (m_raiz.path() + "/app/TarveloPOS.AppImage").toUtf8());
    QDir().mkpath(m_raiz.path() + "/app");
    QCOMPARE(pastaDados(), m_raiz.path() + "/app/data");
}

void TstImagens::conteudo_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("imagem");
    // Encoders depend on the installed Qt plugins, so a format that cannot be written here adds no
    // row instead of failing.
    for (const char *formato : {"png", "jpg", "bmp", "webp"})
        if (QImageWriter::supportedImageFormats().contains(formato))
            QTest::addRow("%s codificado", formato) << codificada(formato) << true;
    // The length is given explicitly because the data contains zero bytes, at which a plain C
    // string would end. The literal is split before "D" because a hex escape takes as many hex
    // digits as follow, and D is one.
    QTest::newRow("gif 1x1") << QByteArray("GIF89a\x01\0\x01\0\x80\0\0\xff\xff\xff\0\0\0!\xf9\x04\x01\0\0\0\0,"
                                           "\0\0\0\0\x01\0\x01\0\0\x02\x02" "D\x01\0;", 43)
                             << true;
    QTest::newRow("svg documento") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>")
                                   << true;
    // Eight bytes, the signature alone, are already accepted; the next row lacks the last byte and
    // is refused.
    QTest::newRow("png 8 bytes") << png(8) << true;
    QTest::newRow("png 7 bytes") << QByteArray("\x89PNG\r\n\x1a", 7) << false;
    QTest::newRow("jpeg") << QByteArray("\xFF\xD8\xFF\xE0\0\x10JF", 8) << true;
    QTest::newRow("gif") << QByteArray("GIF89a\x01\0", 8) << true;
    QTest::newRow("bmp") << QByteArray("BM\x36\0\0\0\0\0", 8) << true;
    // WebP needs two marks, RIFF at the start and WEBP at bytes 8 to 11, hence at least 12 bytes.
    // The next two rows miss that by one byte and by a different RIFF type.
    QTest::newRow("webp 12") << QByteArray("RIFF\x10\0\0\0WEBP", 12) << true;
    QTest::newRow("webp cortado 11") << QByteArray("RIFF\x10\0\0\0WEB", 11) << false;
    QTest::newRow("riff nao webp") << QByteArray("RIFF\x10\0\0\0WAVE", 12) << false;
    // Leading white space is skipped and the tag is matched in either case.
    QTest::newRow("svg com linhas em branco e maiusculas") << QByteArray("\n\n  \t<SVG xmlns=\"x\"/>") << true;
    QTest::newRow("xml com svg") << QByteArray("<?xml version=\"1.0\"?>\n<svg/>") << true;
    // The XML declaration takes 21 bytes and the padding 300, so the svg tag begins at offset 321,
    // outside the first 256 bytes.
    QTest::newRow("xml com svg depois de 256")
        << (QByteArray("<?xml version=\"1.0\"?>") + QByteArray(300, ' ') + "<svg/>") << false;
    // A byte order mark is not skipped like white space, so the text no longer begins with the tag
    // and is refused.
    QTest::newRow("svg com BOM") << QByteArray("\xEF\xBB\xBF<svg xmlns=\"x\"/>") << false;
    QTest::newRow("html") << QByteArray("<html><body>404</body></html>") << false;
    QTest::newRow("vazio") << QByteArray() << false;
    QTest::newRow("texto") << QByteArray("hello world") << false;
}

void TstImagens::conteudo()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, imagem);
    QCOMPARE(db_conteudoImagemValido(bytes), imagem);
}

// Rows marked false are names that must not resolve even though a file may exist at the place they
// point to.
void TstImagens::caminho_data()
{
    QTest::addColumn<QString>("nome");
    QTest::addColumn<bool>("resolve");
    QTest::newRow("simples") << "a.png" << true;
    QTest::newRow("com espacos") << "foto 1.png" << true;
    QTest::newRow("vazio") << "" << false;
    QTest::newRow("pai") << "../segredo.png" << false;
    QTest::newRow("so pontos") << ".." << false;
    QTest::newRow("pai profundo") << "../../app/data/loja.sqlite" << false;
    QTest::newRow("absoluto") << "/etc/passwd" << false;
    QTest::newRow("barra invertida") << "..\\segredo.png" << false;
    QTest::newRow("subpasta") << "sub/a.png" << false;
    QTest::newRow("unidade windows") << "C:segredo.png" << false;
    QTest::newRow("ponto") << "." << false;
    // Two dots are harmless inside or at the start of a name; what is refused is the name that
    // consists of dots alone.
    QTest::newRow("pontos no nome") << "bolo..jpg" << true;
    QTest::newRow("pontos no inicio") << "..bolo.jpg" << true;
}

void TstImagens::caminho()
{
    QFETCH(QString, nome);
    QFETCH(bool, resolve);
    DatabaseManager db;   // resolving names needs no database
    const QString pasta = db_pastaImagens();
    QDir().mkpath(pasta + "/sub");
    // A real file under every name the resolver might reach.
    QVERIFY(escrever(pasta + "/a.png", png()));
    QVERIFY(escrever(pasta + "/foto 1.png", png()));
    QVERIFY(escrever(pasta + "/sub/a.png", png()));
    QVERIFY(escrever(QFileInfo(pasta).absolutePath() + "/segredo.png", png()));
    // On Linux this is an ordinary file name within the folder, so it is the colon that gets it
    // refused.
    QVERIFY(escrever(pasta + "/C:segredo.png", png()));
    QVERIFY(escrever(pasta + "/bolo..jpg", png()));
    QVERIFY(escrever(pasta + "/..bolo.jpg", png()));

    const QString url = db.caminhoImagemQml(nome);
    if (resolve) {
        QCOMPARE(url, QUrl::fromLocalFile(pasta + "/" + nome).toString());
    } else {
        QCOMPARE(url, QString());
        // The lower-level function is asked too, so the refusal does not rest on the Qml method
        // alone.
        QCOMPARE(db_caminhoImagemSeguro(pasta, nome), QString());
    }
    // The name is acceptable but no such file exists, which gives an empty string as well.
    QCOMPARE(db.caminhoImagemQml("falta.png"), QString());
}

// On a station that is not a terminal the call returns ok false and an explanation, with nothing
// downloaded.
void TstImagens::descargaNaoTerminal()
{
    BdTeste t;   // a stand-alone station
    const QVariantMap r = t.db().descarregarImagensTerminalQml();
    QCOMPARE(r.value("ok").toBool(), false);
    QCOMPARE(r.value("total").toInt(), 0);
    QCOMPARE(r.value("erro").toString(), QStringLiteral("este posto não está em modo Terminal"));
}

// Runs one download with a mix of present, damaged, new, bad and absent pictures, then a second
// run over the good ones.
void TstImagens::descarga()
{
    QTemporaryDir d;
    const QString pasta = d.path() + "/images";
    QVERIFY(QDir().mkpath(pasta));
    QVERIFY(escrever(pasta + "/existe.png", png(10)));             // valid, cut short: kept
    QVERIFY(escrever(pasta + "/erro.png", "<html>erro</html>"));     // error page: replaced

    // falso.png is delivered, but its content is no picture. ausente.png is not in the map at all,
    // so fetching it fails.
    QHash<QString, QByteArray> servidor{{"nova.png", png(40)}, {"erro.png", png(20)},
                                        {"falso.png", "not a picture"}};
    QStringList pedidos;
    // The fetch function returns true after filling *dados, or false when the picture cannot be
    // had. Each request is recorded, which lets the test prove that some names were not asked for.
    const auto obter = [&](const QString &nome, QByteArray *dados) {
        pedidos << nome;
        if (!servidor.contains(nome))
            return false;
        *dados = servidor.value(nome);
        return true;
    };

    // Seven entries become five names: the padded " nova.png " is trimmed and merges with its
    // duplicate, and the empty one is dropped.
    const QVariantMap r = db_descarregarImagens(
        pasta, {" nova.png ", "nova.png", "existe.png", "", "erro.png", "falso.png", "ausente.png"}, obter);
    // ok stays true although two pictures failed; failures are reported through falhas and erro.
    QCOMPARE(r.value("ok").toBool(), true);
    QCOMPARE(r.value("referenciadas").toInt(), 5);
    // Two were written (nova and erro), one was present and two failed, which adds up to the five
    // referenced.
    QCOMPARE(r.value("total").toInt(), 2);
    QCOMPARE(r.value("existentes").toInt(), 1);
    QCOMPARE(r.value("falhas").toInt(), 2);
    QCOMPARE(pedidos.count("nova.png"), 1);
    QVERIFY(!pedidos.contains("existe.png"));
    QCOMPARE(ler(pasta + "/nova.png"), servidor.value("nova.png"));
    QCOMPARE(ler(pasta + "/erro.png"), servidor.value("erro.png"));
    QCOMPARE(ler(pasta + "/existe.png"), png(10));
    // Content is checked before it is kept, so a refused answer leaves no file that a later run
    // would have to deal with.
    QVERIFY(!QFile::exists(pasta + "/falso.png"));
    QVERIFY(!QFile::exists(pasta + "/ausente.png"));

    const QString erro = r.value("erro").toString();
    // Failures appear in the order of the names given, and refused content carries its reason in
    // brackets.
    QVERIFY2(erro.contains("falso.png (" + I18n::t("sync.imagem_conteudo_invalido") + "), ausente.png"),
             qPrintable(erro));
    QCOMPARE(r.value("resumo").toString().split('\n').size(), 2);
    QCOMPARE(r.value("resumo").toString().split('\n').at(1), erro);

    // A second run finds everything present and asks for nothing new.
    pedidos.clear();
    // erro.png counts as present now, since the first run replaced the error page with a picture.
    const QVariantMap r2 = db_descarregarImagens(pasta, {"nova.png", "existe.png", "erro.png"}, obter);
    QCOMPARE(r2.value("existentes").toInt(), 3);
    QVERIFY(pedidos.isEmpty());
    QCOMPARE(r2.value("erro").toString(), QString());
}

// Passes names that lead outside the folder, or into a subfolder, and expects them to fail before
// any request or write.
void TstImagens::descargaNomesHostis()
{
    QTemporaryDir d;
    const QString pasta = d.path() + "/dados/images";
    QVERIFY(QDir().mkpath(pasta));
    const QString fora = d.path() + "/dados/loja.sqlite";
    QVERIFY(escrever(fora, "not a picture, must survive"));
    // This file is no picture, so it would be due for replacement if its name were let through;
    // the same holds for the database file above.
    QVERIFY(escrever(d.path() + "/dados/alvo.png", "html page"));

    int pedidos = 0;
    const auto obter = [&](const QString &, QByteArray *dados) {
        ++pedidos;
        *dados = png(32);
        return true;
    };
    // The variable fora adds an absolute path to the relative ones. The last name holds markup,
    // and its closing tag also contains a slash.
    const QStringList hostis{"../loja.sqlite", "../alvo.png", fora, "..", "sub/x.png",
                             "..\\alvo.png", "<b>x</b>.png"};
    const QVariantMap r = db_descarregarImagens(pasta, hostis, obter);
    QCOMPARE(r.value("falhas").toInt(), hostis.size());
    QCOMPARE(r.value("total").toInt(), 0);
    // The fetch function would have delivered a valid picture for any name, so zero requests shows
    // that the names were refused beforehand.
    QCOMPARE(pedidos, 0);
    QCOMPARE(ler(fora), QByteArray("not a picture, must survive"));
    QCOMPARE(ler(d.path() + "/dados/alvo.png"), QByteArray("html page"));
    // Neither a picture nor a subfolder may be left behind.
    QCOMPARE(QDir(pasta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // The summary a message box shows starts with a line without data, so it
    // stays plain text whatever the names hold.
    QVERIFY(!Qt::mightBeRichText(r.value("resumo").toString()));
}

void TstImagens::descargaSemNomes()
{
    QTemporaryDir d;
    // Blank names are dropped and leave nothing to fetch, so an empty fetch function can be passed
    // and the folder need not exist. The summary is then a fixed message instead of counters.
    const QVariantMap r = db_descarregarImagens(d.path() + "/images", {"", "  "}, {});
    QCOMPARE(r.value("referenciadas").toInt(), 0);
    QCOMPARE(r.value("erro").toString(), QString());
    QCOMPARE(r.value("resumo").toString(), I18n::t("gestao.sync_imagens_nenhuma"));
}

QTEST_GUILESS_MAIN(TstImagens)
#include "tst_imagens.moc"
