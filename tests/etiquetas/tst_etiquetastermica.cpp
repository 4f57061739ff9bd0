/*
 * Sends label jobs through etiquetasTermicaQml() to a fake network printer and checks the bytes
 * that arrive there. init() makes a shop database with one wine article and starts the printer;
 * enviar() sends one job and returns what the printer got for it. Tests of refused jobs call the
 * database directly, since enviar() fails the test when a job is not accepted. codificacaoTspl()
 * checks the text encoder alone, against Python's cp1252 codec.
 */
#include "LojaEtiquetas.h"
#include "../devices/ImpressoraFalsa.h"

#include "db/DatabaseManager.h"
#include "etiquetas/TrabalhoTermico.h"

#include <QTcpServer>
#include <QtTest>

// ZPL and TSPL jobs as a network label printer on 127.0.0.1 receives them.
class TstEtiquetasTermica : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void exemploTrabalhado_data();
    void exemploTrabalhado();
    void exemplo300dpi();
    void linguaEResolucao_data();
    void linguaEResolucao();
    void copias();
    void simbologias();
    void dadosQueAcabariamOCampo();
    void envioRecusado();
    void recusasAntesDeEnviar();
    void codificacaoTspl();

private:
    QByteArray enviar(const QVariantList &lista, int modelo, const QString &lingua, int dpi,
                      QVariantMap *resultado = nullptr, bool marcar = false);

    std::unique_ptr<BdTeste> m_bd;
    std::unique_ptr<ImpressoraFalsa> m_impressora;
    // Id of article V1, set again by init() for each test; its expected unit price is 1.99 / 0.75
    // L = 2.65 €/L.
    int m_vinho = 0;
};

void TstEtiquetasTermica::init()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    QVERIFY(limparLojaEtiquetas(*m_bd));
    m_vinho = novoArtigo(*m_bd, "V1", "Vinho tinto", 1.99, "conteudo_qtd, conteudo_un, iva", "750, 'ml', 23");
    QVERIFY(m_vinho > 0);
    QVERIFY(novoBarcode(*m_bd, "V1", "4006381333931"));
    m_impressora = std::make_unique<ImpressoraFalsa>();
    QVERIFY(m_impressora->iniciar());
}

void TstEtiquetasTermica::cleanup()
{
    m_impressora.reset();
    m_bd.reset();
}

QByteArray TstEtiquetasTermica::enviar(const QVariantList &lista, int modelo, const QString &lingua, int dpi,
                                       QVariantMap *resultado, bool marcar)
{
    // The printer may already hold jobs from earlier calls in the same test, so the new one is
    // read at index antes once antes + 1 have arrived.
    const int antes = int(m_impressora->recebidos().size());
    const QVariantMap r =
        m_bd->db().etiquetasTermicaQml(lista, modelo, true, true, lingua, dpi, m_impressora->destino(), marcar);
    if (resultado)
        *resultado = r;
    VERIFICAR_OU_DEVOLVER(r.value("ok").toBool(), QByteArray());
    VERIFICAR_OU_DEVOLVER(m_impressora->esperar(antes + 1), QByteArray());
    return m_impressora->recebidos().at(antes);
}

void TstEtiquetasTermica::exemploTrabalhado_data()
{
    QTest::addColumn<QString>("lingua");
    QTest::addColumn<QByteArray>("esperado");
    // Positions are millimetres × dpi / 25.4, rounded: 58 mm at 203 dpi gives 463.5, hence ^PW464.
    // ^BE takes twelve digits and the printer works out the thirteenth, so the final 1 of
    // 4006381333931 is left off. ^CI28 makes the field data UTF-8, which the euro sign relies on.
    QTest::newRow("zpl") << "zpl"
                         << QStringLiteral("^XA^CI28^PW464^LL320^LH0,0\n"
                                           "^FO16,16^A0N,36,36^FB432,2,0,L^FDVinho tinto 750 ml^FS\n"
                                           "^FO16,96^A0N,77,77^FD1,99 €^FS\n"
                                           "^FO16,181^A0N,25,25^FD2,65 €/L  (IVA incl. 23%)^FS\n"
                                           "^BY3^FO16,228^BEN,64,Y,N^FD400638133393^FS\n"
                                           "^PQ2^XZ\n")
                                .toUtf8();
    // TSPL takes the label size in millimetres and font multipliers in place of dot heights, but
    // the positions are the same dots as in the ZPL. The block height 72 is two lines of 36. The
    // barcode carries all 13 digits, and the euro sign is the single byte 0x80 of code page 1252.
    QTest::newRow("tspl") << "tspl"
                          << QByteArray("SIZE 58 mm,40 mm\r\nGAP 2 mm,0 mm\r\nCODEPAGE 1252\r\nDIRECTION 1\r\nCLS\r\n"
                                        "BLOCK 16,16,432,72,\"3\",0,2,2,0,0,\"Vinho tinto 750 ml\"\r\n"
                                        "TEXT 16,96,\"4\",0,2,2,\"1,99 \x80\"\r\n"
                                        "TEXT 16,181,\"2\",0,1,1,\"2,65 \x80/L  (IVA incl. 23%)\"\r\n"
                                        "BARCODE 16,228,\"EAN13\",64,1,0,2,2,\"4006381333931\"\r\n"
                                        "PRINT 1,2\r\n");
}

void TstEtiquetasTermica::exemploTrabalhado()
{
    QFETCH(QString, lingua);
    QVariantMap r;
    const QByteArray recebido = enviar(listaEtiquetas({{m_vinho, 2}}), 5, lingua, 203, &r);
    QTEST(recebido, "esperado");
    QCOMPARE(r.value("n").toInt(), 2);
    QCOMPARE(m_bd->db().configStr("etiquetas_destino"), m_impressora->destino());
    QCOMPARE(m_bd->db().configStr("etiquetas_lingua"), lingua);
    QCOMPARE(m_bd->db().configStr("etiquetas_dpi"), QString("203"));
}

void TstEtiquetasTermica::exemplo300dpi()
{
    // Model 6 is 100 × 50 mm, at 300 dpi 1181 × 591 dots with a 2 mm margin of 24. The text width
    // 1134 is 96 mm rounded by itself; taking two rounded margins from 1181 would give 1133.
    const QByteArray zpl = enviar(listaEtiquetas({{m_vinho, 2}}), 6, "zpl", 300);
    for (const char *parte : {"^PW1181^LL591", "^FO24,24^A0N,76,76^FB1134,2,0,L", "^FO24,188^A0N,161,161",
                              "^FO24,361^A0N,47,47", "^BY3^FO24,455^BEN,94,Y,N"})
        QVERIFY2(zpl.contains(parte), parte);
    const QByteArray tspl = enviar(listaEtiquetas({{m_vinho, 2}}), 6, "tspl", 300);
    for (const char *parte : {"SIZE 100 mm,50 mm\r\n", "BLOCK 24,24,1134,152,\"3\",0,3,3,0,0,",
                              "TEXT 24,188,\"4\",0,6,6,", "TEXT 24,361,\"2\",0,2,2,", "BARCODE 24,455,\"EAN13\",94,"})
        QVERIFY2(tspl.contains(parte), parte);
    QCOMPARE(m_bd->db().configStr("etiquetas_dpi"), QString("300"));
}

void TstEtiquetasTermica::linguaEResolucao_data()
{
    QTest::addColumn<QString>("lingua");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QByteArray>("inicio");
    // The language is matched exactly: a leading space or capitals give a ZPL job, not TSPL.
    QTest::newRow("espaço antes de tspl") << " tspl" << 203 << QByteArray("^XA^CI28^PW464^");
    QTest::newRow("TSPL maiúsculas") << "TSPL" << 203 << QByteArray("^XA^CI28^PW464^");
    QTest::newRow("dpi 600") << "zpl" << 600 << QByteArray("^XA^CI28^PW464^");
    // SIZE is in millimetres and looks the same at any resolution, so this row depends on the
    // check for BLOCK 24, the 2 mm margin at 300 dpi.
    QTest::newRow("dpi 0") << "tspl" << 0 << QByteArray("SIZE 58 mm,40 mm\r\n");
}

void TstEtiquetasTermica::linguaEResolucao()
{
    QFETCH(QString, lingua);
    QFETCH(int, dpi);
    QFETCH(QByteArray, inicio);
    const QByteArray job = enviar(listaEtiquetas({{m_vinho, 1}}), 5, lingua, dpi);
    QVERIFY2(job.startsWith(inicio), job.left(40).constData());
    QVERIFY(!job.contains("BLOCK 24,")); // 203 dpi positions
}

void TstEtiquetasTermica::copias()
{
    const int b = novoArtigo(*m_bd, "B", "Bolachas", 1.0);
    const int c = novoArtigo(*m_bd, "C", "Café", 4.0);
    QVariantMap r;
    const QByteArray zpl = enviar(listaEtiquetas({{m_vinho, 1}, {b, 5}, {c, 999}}), 5, "zpl", 203, &r);
    // 1 + 5 + 999 copies. The job still holds one label per article, with the copies left to ^PQ
    // or PRINT.
    QCOMPARE(r.value("n").toInt(), 1005);
    QCOMPARE(zpl.count("^XA"), 3);
    QVERIFY(zpl.contains("^PQ1^XZ\n") && zpl.contains("^PQ5^XZ\n") && zpl.contains("^PQ999^XZ\n"));
    const QByteArray tspl = enviar(listaEtiquetas({{m_vinho, 1}, {b, 5}, {c, 999}}), 5, "tspl", 203);
    QCOMPARE(tspl.count("PRINT "), 3);
    QVERIFY(tspl.contains("PRINT 1,999\r\n"));
    // No unit price: neither a unit-price line nor a VAT mention.
    QCOMPARE(tspl.count("IVA incl."), 1);
}

void TstEtiquetasTermica::simbologias()
{
    const int e8 = novoArtigo(*m_bd, "E8", "Pastilhas", 0.5);
    QVERIFY(novoBarcode(*m_bd, "E8", "96385074"));
    const int c128 = novoArtigo(*m_bd, "ABC-1", "Parafuso", 0.2);
    const QVariantList l = listaEtiquetas({{e8, 1}, {c128, 1}});
    const QByteArray zpl = enviar(l, 5, "zpl", 203);
    // ^B8 takes seven digits and the printer adds the check digit 4; TSPL is given all eight.
    QVERIFY(zpl.contains("^B8N,64,Y,N^FD9638507^FS"));
    QVERIFY(zpl.contains("^BCN,64,Y,N,N^FDABC-1^FS"));
    const QByteArray tspl = enviar(l, 5, "tspl", 203);
    QVERIFY(tspl.contains("\"EAN8\",64,1,0,2,2,\"96385074\"\r\n"));
    QVERIFY(tspl.contains("\"128\",64,1,0,2,2,\"ABC-1\"\r\n"));
}

void TstEtiquetasTermica::dadosQueAcabariamOCampo()
{
    // ^ and ~ start ZPL commands, and a quote or line break ends a TSPL string or command, so data
    // holding them could start commands of its own.
    const int a = novoArtigo(*m_bd, "AB^XZ^XA~JR", "Linha\r\nPRINT 1,50\r\n^XA~JR", 1.0);
    const int q = novoArtigo(*m_bd, "AB\"C", "Aspas \"finas\"", 1.0);
    const QVariantList l = listaEtiquetas({{a, 1}, {q, 1}});
    const QByteArray zpl = enviar(l, 5, "zpl", 203);
    QCOMPARE(zpl.count("^XA"), 2);
    QCOMPARE(zpl.count("^XZ"), 2);
    // Line breaks are dropped and each ^ or ~ in the name becomes a space, which gives the
    // "LinhaPRINT 1,50 XA JR" expected below.
    QCOMPARE(zpl.count("~"), 0);
    QVERIFY(!zpl.contains('\r'));
    QVERIFY(!zpl.contains("^BCN,64,Y,N,N^FDAB^")); // that code is not sent
    QVERIFY(zpl.contains("^BCN,64,Y,N,N^FDAB\"C^FS"));
    // Without a barcode the texts take the larger heights.
    QVERIFY(zpl.contains("^FO16,16^A0N,55,55^FB432,2,0,L^FDLinhaPRINT 1,50 XA JR^FS"));

    const QByteArray tspl = enviar(l, 5, "tspl", 203);
    // The name still contains "PRINT 1,50" as text, so the search includes the line break that
    // would make it a command.
    QCOMPARE(tspl.count("\r\nPRINT 1,"), 2);
    QVERIFY(tspl.contains("\"128\",64,1,0,2,2,\"AB^XZ^XA~JR\"\r\n"));
    QCOMPARE(tspl.count("BARCODE "), 1); // AB"C would end the string
    QVERIFY(tspl.contains("\"Aspas 'finas'\"\r\n"));
}

void TstEtiquetasTermica::envioRecusado()
{
    QTcpServer livre;
    // Port 0 lets the system choose a free port; once closed, nothing listens there and the
    // connection is refused.
    QVERIFY(livre.listen(QHostAddress::LocalHost, 0));
    const QString destino = QStringLiteral("127.0.0.1:%1").arg(livre.serverPort());
    livre.close();
    QVERIFY(m_bd->db().configSet("etiquetas_destino", "antigo"));
    const QVariantMap r = m_bd->db().etiquetasTermicaQml(listaEtiquetas({{m_vinho, 1}}), 5, true, false, "tspl", 300,
                                                          destino, true);
    QVERIFY(!r.value("ok").toBool());
    QVERIFY(!r.value("erro").toString().isEmpty());
    QCOMPARE(m_bd->db().configStr("etiquetas_destino"), QString("antigo"));
    QCOMPARE(m_bd->db().configStr("etiquetas_lingua"), QString());
    // marcar was true, yet only a job that was sent records its labels and their price, as the
    // second half shows.
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM etiquetas_impressas").toInt(), 0);

    QVariantMap ok;
    enviar(listaEtiquetas({{m_vinho, 1}}), 5, "zpl", 203, &ok, true);
    QCOMPARE(m_bd->valor("SELECT preco FROM etiquetas_impressas").toDouble(), 1.99);
}

void TstEtiquetasTermica::recusasAntesDeEnviar()
{
    DatabaseManager &db = m_bd->db();
    // Article 4242 does not exist and the printer is blank; the message is about the list, so that
    // check comes first.
    QVariantMap r = db.etiquetasTermicaQml(listaEtiquetas({{4242, 1}}), 5, true, false, "zpl", 203, "   ", false);
    QCOMPARE(r.value("erro").toString(), QString("A lista está vazia — adicione artigos."));
    r = db.etiquetasTermicaQml(listaEtiquetas({{m_vinho, 1}}), 5, true, false, "zpl", 203, "  \t ", false);
    QCOMPARE(r.value("erro").toString(), QString("Indique a impressora de etiquetas (IP, COM, BT:… ou nome)."));
    QVERIFY(!r.value("ok").toBool());
    QCOMPARE(db.configStr("etiquetas_lingua"), QString());
    QCOMPARE(m_impressora->recebidos().size(), 0);
}

void TstEtiquetasTermica::codificacaoTspl()
{
    QString texto;
    // U+0080 to U+009F have no place in Python's cp1252, so both sides must give '?' for them.
    for (char16_t u = 0; u <= 0xFF; ++u)
        texto += QChar(u);
    // The 27 characters that cp1252 keeps in 0x80–0x9F; the other five of those 32 bytes are
    // unassigned.
    const QString altos = QStringLiteral("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ");
    QCOMPARE(altos.size(), 27);
    texto += altos;
    QString paraPython = texto;
    // The encoder turns quotes into apostrophes and Python does not, so the reference text is
    // changed beforehand.
    paraPython.replace(QLatin1Char('"'), QLatin1Char('\''));
    QProcess py;
    py.start("python3", {"-c", "import sys; d=sys.stdin.buffer.read().decode('utf-8'); "
                               "sys.stdout.buffer.write(d.encode('cp1252', errors='replace'))"});
    QVERIFY(py.waitForStarted());
    py.write(paraPython.toUtf8());
    // read() in the script returns only at end of input, so without this the process would not
    // finish.
    py.closeWriteChannel();
    QVERIFY(py.waitForFinished());
    const QByteArray esperado = py.readAllStandardOutput();
    QCOMPARE(esperado.size(), 256 + 27);
    QCOMPARE(codificarTextoTspl(texto), esperado);
    QCOMPARE(codificarTextoTspl(QStringLiteral("ő\"ã")), QByteArray("o'\xE3"));
    // The emoji is two UTF-16 units, and each gives its own '?'.
    QCOMPARE(codificarTextoTspl(QString::fromUcs4(U"😀")), QByteArray("??"));
}

QTEST_MAIN(TstEtiquetasTermica)
#include "tst_etiquetastermica.moc"
