/*
 * Runs the tax authority web service client against a local HTTPS fake and checks both sides of
 * each exchange: what the client returns and what the server received. Setup creates key material,
 * starts the fake and writes its address into temporary settings, where the calls that take no URL
 * find it. A test then sets the fake's responder, calls the client, and compares the result with
 * the requests recorded in the shared fake. That record and the responder are reset before each
 * test and each data row, so a row can count requests from zero. Other tests cover the cipher
 * helper, the credential defaults and the secrecy of passwords in logs.
 */
#include "FalsaAT.h"
#include "TestSupport.h"

#include "at/ATSeriesWebService.h"
#include "at/ConfiguracaoAT.h"
#include "i18n/I18n.h"

#include <QCoreApplication>
#include <QDate>
#include <QSettings>
#include <QtTest>

class TstAtWebService : public QObject {
    Q_OBJECT

    MaterialAT m;
    // Holds the settings written during the run, so that they stay apart from the user's own. It
    // is a member because the directory is deleted when the object is destroyed, and the settings
    // are needed until the last test.
    QTemporaryDir pastaDefinicoes;
    // Owned here: created in initTestCase once the key material exists, deleted in
    // cleanupTestCase. Tests use it without a null check, relying on Qt Test not to run them when
    // initTestCase fails.
    FalsaAT *falsa = nullptr;

    // Baseline credentials that are accepted as they stand; tests copy them and alter one field.
    // The password has an accented letter on purpose, so a wrong text encoding before encryption
    // shows up when the fake deciphers it. The paths come from the key material, so this works
    // only after initTestCase has created it.
    CredenciaisAT cred() const
    {
        CredenciaisAT c;
        c.nif = QStringLiteral("123456789/7");
        c.password = QStringLiteral("segredo-AT-Zé");
        c.pfx = m.f("cliente.p12");
        c.pfxPass = QString::fromLatin1(MaterialAT::kPassContentor);
        c.pubKey = m.f("at.pem");
        return c;
    }

    // The last field is false for a normal answer. The time-out tests set it to true, and the
    // client then gets no reply within its limit.
    static RespostaAT ok(const QByteArray &corpo) { return {200, envelopeAT(corpo), false}; }

    // The time-out text of a 300 ms wait for the fake at caminho.
    QString tempoEsgotado(const char *caminho) const
    {
        // 300 ms has to be shown as "0.3" seconds. The port is read from the running fake, because
        // the expected message contains the full URL.
        return I18n::t("fis.at_ws_erro_timeout",
                       {{"segundos", "0.3"},
                        {"url", QStringLiteral("https://127.0.0.1:%1%2").arg(falsa->porta()).arg(QLatin1String(caminho))}});
    }

    // Calls the transport layer directly, so neither field checks nor reading of result codes take
    // part. The return value and redeOk are separate outcomes: an untrusted server gives true with
    // redeOk false, while a time-out or unusable credentials give false. A porta of 0 means the
    // shared fake; another value reaches a second server. limite is in milliseconds.
    bool envia(const CredenciaisAT &c, const QString &corpo, QByteArray &resposta, bool &redeOk, QString &erro,
               int limite = 20000, quint16 porta = 0)
    {
        ATSeriesWebService ws;
        QString erroRede;
        return ws.enviarSoap(c, QStringLiteral("https://127.0.0.1:%1/SeriesWSService").arg(porta ? porta : falsa->porta()),
                             QStringLiteral("registarSerie"), "\"\"", corpo, limite, resposta, redeOk, erroRede, erro);
    }

    // A registration whose fields all pass the client's checks, for tests that are about the
    // answer. The start date is today because an earlier one is refused before sending, so a fixed
    // date would make these tests fail as time passes.
    ResultadoSerieAT registar(const QString &serie = QStringLiteral("A2026"))
    {
        ATSeriesWebService ws;
        return ws.registarSerie(cred(), serie, QStringLiteral("N"), QStringLiteral("SI"), QStringLiteral("FT"), 1,
                                QDate::currentDate().toString(Qt::ISODate), 0, QStringLiteral("PI"));
    }

private slots:
    void initTestCase()
    {
        // The names and the path must be set before the first QSettings object is created: a
        // default-constructed QSettings takes its location from them, and setPath does not affect
        // objects that already exist.
        QCoreApplication::setOrganizationName(QStringLiteral("Tarvelo"));
        QCoreApplication::setApplicationName(QStringLiteral("Tarvelo POS"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, pastaDefinicoes.path());
        // The fake needs this material to start and cred() points at its files, so it comes first.
        // Trust in the test CA is also set up before any connection is made.
        QVERIFY2(m.criar(), qPrintable(m.erro));
        m.confiarNaCa();
        falsa = new FalsaAT;
        QVERIFY(falsa->iniciar(m));
        // registarSerie and the other service calls take no URL, so these values are what directs
        // them to the fake. The namespace ends up in the request bodies, and series_corpo_data and
        // series_consultaDuasSeries expect exactly this text.
        QSettings s;
        s.setValue(QStringLiteral("at_ws/host"), QStringLiteral("127.0.0.1"));
        s.setValue(QStringLiteral("at_ws/porta"), QString::number(falsa->porta()));
        s.setValue(QStringLiteral("at_ws/ns_series"), QStringLiteral("http://teste.invalid/series"));
    }
    // Also fine when initTestCase stopped before creating the fake, since deleting a null pointer
    // does nothing.
    void cleanupTestCase() { delete falsa; }
    // Qt Test calls this before every test function and every data row. The time limit is static,
    // so without the reset the 300 ms set by a time-out test would carry over into the tests after
    // it.
    void init()
    {
        falsa->pedidos.clear();
        falsa->responder = nullptr;
        ATSeriesWebService::limitarTempoParaTestes(0);
    }

    // ---- transport ----

    void transporte_chavesPublicas_data()
    {
        // The accepted forms are a certificate in PEM or DER and a SubjectPublicKeyInfo key in
        // PEM. A PKCS#1 PEM key and a bare DER key are refused, even though they also carry a
        // public key.
        QTest::addColumn<QString>("ficheiro");
        QTest::addColumn<bool>("aceite");
        QTest::newRow("certificado PEM") << "at.pem" << true;
        QTest::newRow("certificado DER") << "at.der" << true;
        QTest::newRow("SubjectPublicKeyInfo PEM") << "at_spki.pem" << true;
        QTest::newRow("RSA PKCS#1 PEM") << "at_pkcs1.pem" << false;
        QTest::newRow("chave DER sem certificado") << "at_spki.der" << false;
    }
    void transporte_chavesPublicas()
    {
        QFETCH(QString, ficheiro);
        QFETCH(bool, aceite);
        falsa->responder = [](const PedidoAT &) { return ok("<r/>"); };
        CredenciaisAT c = cred();
        c.pubKey = m.f(ficheiro);
        QByteArray resposta;
        bool redeOk = false;
        QString erro;
        const bool r = envia(c, QStringLiteral("<x/>"), resposta, redeOk, erro);
        QCOMPARE(r, aceite);
        // A refused key has to be noticed before anything is sent, hence the check for no
        // requests. The message names the path of the file at fault.
        if (!aceite) {
            QCOMPARE(erro, I18n::t("fis.at_ws_erro_formato_chave", {{"caminho", c.pubKey}}));
            QVERIFY(falsa->pedidos.isEmpty());
            return;
        }
        QVERIFY(redeOk);
        QCOMPARE(falsa->pedidos.size(), 1);
        const PedidoAT &p = falsa->pedidos.first();
        QVERIFY2(p.erro.isEmpty(), qPrintable(p.erro));
        // An RSA result is as long as the key's modulus, so 256 bytes corresponds to a 2048-bit
        // key. The next check shows that the fake could recover the password, so the key was read
        // correctly and not merely accepted.
        QCOMPARE(p.tamanhoNonceBytes, 256);
        QCOMPARE(p.password, c.password);
    }

    // What reaches the server: headers, envelope, deciphered security values.
    void transporte_pedidoNoServidor()
    {
        falsa->responder = [](const PedidoAT &) { return ok("<r/>"); };
        // The fragment has its own namespace, an escaped ampersand and accented letters. It must
        // arrive byte for byte as UTF-8, which rules out a second round of escaping or a
        // re-serialisation on the way.
        const QString corpo = QStringLiteral("<at:x xmlns:at=\"urn:t\">Ação &amp; açúcar</at:x>");
        QByteArray resposta;
        bool redeOk = false;
        QString erro;
        QVERIFY(envia(cred(), corpo, resposta, redeOk, erro));
        QVERIFY(envia(cred(), corpo, resposta, redeOk, erro));
        QCOMPARE(falsa->pedidos.size(), 2);
        // Both requests are made before these references are taken, because recording another one
        // could move the stored elements.
        const PedidoAT &p = falsa->pedidos[0];
        const PedidoAT &q = falsa->pedidos[1];
        QVERIFY2(p.erro.isEmpty() && q.erro.isEmpty(), qPrintable(p.erro + q.erro));
        QCOMPARE(p.linha, QByteArray("POST /SeriesWSService HTTP/1.1"));
        QCOMPARE(p.cabecalhos.value("content-type"), QByteArray("text/xml; charset=utf-8"));
        QCOMPARE(p.cabecalhos.value("soapaction"), QByteArray("\"\""));
        // This is a byte comparison, so it also fixes the attribute order, the prefixes and the
        // lack of whitespace. It stops at the password, whose enciphered value changes with each
        // call.
        QVERIFY(p.corpo.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><S:Envelope "
                                   "xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Header>"
                                   "<wss:Security xmlns:wss=\"http://schemas.xmlsoap.org/ws/2002/12/secext\">"
                                   "<wss:UsernameToken><wss:Username>123456789/7</wss:Username><wss:Password>"));
        QCOMPARE(p.corpoSoap, corpo.toUtf8());
        QCOMPARE(p.utilizador, QStringLiteral("123456789/7"));
        QCOMPARE(p.password, QStringLiteral("segredo-AT-Zé"));
        // The format gives 10 characters of date, 1 for T, 8 of time, 4 for the dot and
        // milliseconds and 1 for Z, which makes 24.
        QCOMPARE(p.criado.size(), 24);
        const QDateTime criado = QDateTime::fromString(p.criado, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz'Z'"));
        QVERIFY(criado.isValid());
        // The quoted Z in the format is only literal text, so the parsed value counts as local
        // time. setTimeSpec relabels it as UTC without shifting the clock; otherwise the
        // comparison would be off by the machine's UTC offset.
        QDateTime criadoUtc = criado;
        criadoUtc.setTimeSpec(Qt::UTC);
        QVERIFY(qAbs(criadoUtc.secsTo(QDateTime::currentDateTimeUtc())) < 60);
        // The 24 bytes of the timestamp are padded to 32, the next multiple of 16, and 32 bytes
        // make 44 Base64 characters.
        QCOMPARE(p.criadoB64.size(), 44);
        // fresh values per call
        QVERIFY(p.nonce != q.nonce);
        // The password is the same in both calls and cifrarAes128Ecb takes no initialisation
        // vector, so the text can only differ if the AES key does. Reusing a key between calls
        // would fail here.
        QVERIFY(p.passwordB64 != q.passwordB64);
        QVERIFY(p.criadoB64 != q.criadoB64);
        // nothing secret travels in clear
        QVERIFY(!p.corpo.contains(cred().password.toUtf8()));
    }

    void transporte_falhasAntesDeEnviar_data()
    {
        // An empty pubKey or pfx keeps the valid file from cred(), but pfxPass is used as given,
        // even when empty. That is how the last row tests an empty password on a protected
        // container.
        QTest::addColumn<QString>("pubKey");
        QTest::addColumn<QString>("pfx");
        QTest::addColumn<QString>("pfxPass");
        QTest::addColumn<QString>("chaveErro");
        const QString nada = QStringLiteral("/nao/existe/x");
        // Both files are missing, and the key's error is the one expected. This fixes the order of
        // the checks: public key first, container second.
        QTest::newRow("chave em falta antes do contentor em falta") << nada << nada << "x" << "fis.at_ws_erro_ficheiro_chave";
        QTest::newRow("contentor em falta") << "" << nada << "x" << "fis.at_ws_erro_ficheiro_cert";
        QTest::newRow("contentor que nao e PKCS#12") << "" << "at.pem" << "x" << "fis.at_ws_erro_formato_cert";
        QTest::newRow("password errada") << "" << "" << "errada" << "fis.at_ws_erro_password_cert";
        QTest::newRow("password vazia num contentor protegido") << "" << "" << "" << "fis.at_ws_erro_password_cert";
    }
    void transporte_falhasAntesDeEnviar()
    {
        QFETCH(QString, pubKey);
        QFETCH(QString, pfx);
        QFETCH(QString, pfxPass);
        QFETCH(QString, chaveErro);
        CredenciaisAT c = cred();
        if (!pubKey.isEmpty())
            c.pubKey = pubKey;
        // A leading slash marks a path to use as it is; other names are looked up among the
        // generated files. So "/nao/existe/x" stays missing, while "at.pem" becomes a real file of
        // the wrong kind.
        if (!pfx.isEmpty())
            c.pfx = pfx.startsWith(QLatin1Char('/')) ? pfx : m.f(pfx);
        c.pfxPass = pfxPass;
        // Filled in beforehand to show that a failure leaves the caller's buffer alone.
        QByteArray resposta = "intacto";
        bool redeOk = true;
        QString erro;
        QVERIFY(!envia(c, QStringLiteral("<x/>"), resposta, redeOk, erro));
        // The path in the message depends on the error: a text key containing "chave" refers to
        // the public key file, the others to the container.
        QCOMPARE(erro, I18n::t(chaveErro, {{"caminho", chaveErro.contains("chave") ? c.pubKey : c.pfx}}));
        QCOMPARE(resposta, QByteArray("intacto"));
        QVERIFY(falsa->pedidos.isEmpty());
    }

    void transporte_contentorSemPassword()
    {
        falsa->responder = [](const PedidoAT &) { return ok("<r/>"); };
        CredenciaisAT c = cred();
        // This container has no password, so an empty one must open it. It is the counterpart of
        // the protected container in the previous test, where an empty password is an error.
        c.pfx = m.f("cliente_vazio.p12");
        c.pfxPass.clear();
        QByteArray resposta;
        bool redeOk = false;
        QString erro;
        QVERIFY2(envia(c, QStringLiteral("<x/>"), resposta, redeOk, erro), qPrintable(erro));
        QVERIFY(redeOk);
    }

    void transporte_servidorNaoConfiavel()
    {
        FalsaAT estranho;
        // The client is expected to reject this server during the TLS handshake. No request may be
        // recorded, since a request would mean the credentials had gone to an untrusted host.
        QVERIFY(estranho.iniciar(m, QStringLiteral("estranho")));
        QByteArray resposta = "x";
        bool redeOk = true;
        QString erro;
        // The outputs start with the opposite of what is expected, so the test proves that they
        // are written. The call itself returns true: a failed connection is reported through
        // redeOk and an empty response.
        QVERIFY(envia(cred(), QStringLiteral("<x/>"), resposta, redeOk, erro, 20000, estranho.porta()));
        QVERIFY(!redeOk);
        QVERIFY(resposta.isEmpty());
        QVERIFY(estranho.pedidos.isEmpty());
    }

    void transporte_tempoEsgotado()
    {
        falsa->responder = [](const PedidoAT &) { return RespostaAT{200, {}, true}; };
        QByteArray resposta = "intacto";
        bool redeOk = true;
        QString erro;
        // Unlike a failed connection, a time-out makes the call return false and leaves the
        // response buffer untouched.
        QVERIFY(!envia(cred(), QStringLiteral("<x/>"), resposta, redeOk, erro, 300));
        QCOMPARE(erro, tempoEsgotado("/SeriesWSService"));
        QCOMPARE(resposta, QByteArray("intacto"));
    }

    void cifraAes_tamanhos_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("base64");
        // Padding always adds at least one byte. 5 and 15 bytes both fill one 16-byte block, which
        // is 24 Base64 characters; 16 bytes are already a full block and need a second one, so 16
        // and 24 bytes both become 32, which is 44 characters.
        QTest::newRow("5") << 5 << 24;
        QTest::newRow("15") << 15 << 24;
        QTest::newRow("16") << 16 << 44;
        QTest::newRow("24") << 24 << 44;
    }
    void cifraAes_tamanhos()
    {
        QFETCH(int, bytes);
        QFETCH(int, base64);
        QString b64, erro;
        QVERIFY(cifrarAes128Ecb(QByteArray(16, 'k'), QByteArray(bytes, 'p'), b64, erro));
        QCOMPARE(b64.size(), base64);
        QString intacto = QStringLiteral("intacto");
        // A key that is not 16 bytes long is refused, not padded or cut, and the output string
        // keeps its old value.
        QVERIFY(!cifrarAes128Ecb(QByteArray(15, 'k'), "x", intacto, erro));
        QCOMPARE(erro, QStringLiteral("chave AES tem de ter 16 bytes"));
        QCOMPARE(intacto, QStringLiteral("intacto"));
    }

    // ---- series operations ----

    void series_respostas_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("corpo");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("codValidacao");
        QTest::addColumn<QString>("erro");
        const QByteArray info = "<infoSerie><serie>A2026</serie><codValidacaoSerie>AAJFJ2KVQX</codValidacaoSerie>"
                                "<numInicialSeq>1</numInicialSeq></infoSerie>";
        // The wrapper element and its prefix differ from row to row, so the result has to be found
        // by its inner elements and not by the name of the response element.
        QTest::newRow("2001 com infoSerie")
            << 200 << QByteArray("<ns2:registarSerieResp xmlns:ns2=\"urn:x\"><infoResultOper><codResultOper>2001"
                                 "</codResultOper><msgResultOper>OK</msgResultOper></infoResultOper>" + info
                                 + "</ns2:registarSerieResp>")
            << true << 2001 << "AAJFJ2KVQX" << "";
        QTest::newRow("2001 com espacos no codigo")
            << 200 << QByteArray("<r><codResultOper> 2001 </codResultOper>" + info + "</r>") << true << 2001
            << "AAJFJ2KVQX" << "";
        // Code 2001 alone is not success: without infoSerie there is no validation code to keep.
        // The code is still reported, so callers have to look at ok and not only at codResultOper.
        QTest::newRow("2001 sem infoSerie")
            << 200 << QByteArray("<r><codResultOper>2001</codResultOper><msgResultOper>OK</msgResultOper></r>")
            << false << 2001 << "" << I18n::t("fis.at_ws_erro_resposta_inesperada");
        QTest::newRow("outro codigo")
            << 200 << QByteArray("<r><codResultOper>4002</codResultOper><msgResultOper>Série já existe</msgResultOper></r>")
            << false << 4002 << "" << I18n::t("fis.at_ws_erro_codigo", {{"msg", "Série já existe"}, {"codigo", "4002"}});
        // The body is empty because the responder builds the fault itself for status 500. A fault
        // code is text, so it appears in the message while codResultOper stays at -1.
        QTest::newRow("fault com HTTP 500")
            << 500 << QByteArray() << false << -1 << ""
            << I18n::t("fis.at_ws_erro_codigo", {{"msg", "Autenticacao falhou"}, {"codigo", "S:Client"}});
        QTest::newRow("sem codigo nem fault")
            << 200 << QByteArray("<r><outra>1</outra></r>") << false << -1 << ""
            << I18n::t("fis.at_ws_erro_resposta_inesperada");
        QTest::newRow("malformado")
            << 200 << QByteArray("!isto não é XML") << false << -1 << ""
            << I18n::t("fis.at_ws_erro_resposta_inesperada");
    }
    void series_respostas()
    {
        QFETCH(int, estado);
        QFETCH(QByteArray, corpo);
        QFETCH(bool, ok);
        QFETCH(int, codigo);
        QFETCH(QString, codValidacao);
        QFETCH(QString, erro);
        falsa->responder = [estado, corpo](const PedidoAT &) {
            if (estado == 500)
                return RespostaAT{500, faultAT("S:Client", "Autenticacao falhou"), false};
            // A leading "!" is a marker of this test: it is removed and the rest is sent without
            // an envelope, so the client receives text that is not XML. The other bodies are
            // wrapped as usual.
            return RespostaAT{200, corpo.startsWith('!') ? corpo.mid(1) : envelopeAT(corpo), false};
        };
        const ResultadoSerieAT r = registar();
        QCOMPARE(r.ok, ok);
        QCOMPARE(r.codResultOper, codigo);
        QCOMPARE(r.codValidacao, codValidacao);
        QCOMPARE(r.erro, erro);
        // Exactly one request, also after a fault or an unreadable answer: the client must not
        // retry by itself.
        QCOMPARE(falsa->pedidos.size(), 1);
        const PedidoAT &p = falsa->pedidos.first();
        QCOMPARE(p.cabecalhos.value("soapaction"), QByteArray("\"\""));
        QCOMPARE(p.linha, QByteArray("POST /SeriesWSService HTTP/1.1"));
    }

    void series_consultaDuasSeries()
    {
        // The estado X lies outside both infoSerie elements and must not end up in either record.
        // The non-numeric "abc" has to become 0, and the spaces around COD12345 have to be
        // trimmed.
        falsa->responder = [](const PedidoAT &) {
            return ok("<r><codResultOper>2002</codResultOper><estado>X</estado>"
                      "<infoSerie><serie>A</serie><estado>A</estado><seqUltimoDocEmitido>12</seqUltimoDocEmitido>"
                      "<numCertSWFatur>abc</numCertSWFatur></infoSerie>"
                      "<infoSerie><serie>B</serie><codValidacaoSerie> COD12345 </codValidacaoSerie>"
                      "<estado>F</estado></infoSerie></r>");
        };
        ATSeriesWebService ws;
        const ResultadoSerieAT r = ws.consultarSeries(cred(), FiltroSeriesAT());
        QVERIFY2(r.ok, qPrintable(r.erro));
        QCOMPARE(r.series.size(), 2);
        QCOMPARE(r.series[0].serie, QStringLiteral("A"));
        QCOMPARE(r.series[0].estado, QStringLiteral("A"));
        QCOMPARE(r.series[0].seqUltimoDocEmitido, 12);
        QCOMPARE(r.series[0].numCertSWFatur, 0);
        QCOMPARE(r.series[1].codValidacaoSerie, QStringLiteral("COD12345"));
        QCOMPARE(r.series[1].estado, QStringLiteral("F"));
        // an all-empty filter sends the operation element with no children
        QCOMPARE(falsa->pedidos.first().corpoSoap,
                 QByteArray("<at:consultarSeries xmlns:at=\"http://teste.invalid/series\"/>"));
        // The same result in the map form. Each series becomes a nested map under "series", and
        // its numbers must survive the conversion.
        const QVariantMap mapa = resultadoSerieParaMapa(r);
        QCOMPARE(mapa.value("series").toList().size(), 2);
        QCOMPARE(mapa.value("series").toList().at(0).toMap().value("seqUltimoDocEmitido").toLongLong(), 12);
    }

    // Body written by the series call: order, empty fields left out, escaping.
    void series_corpo_data()
    {
        QTest::addColumn<QString>("operacao");
        QTest::addColumn<QVariantMap>("dados");
        QTest::addColumn<QByteArray>("esperado");
        // A template for the opening tag. The rows copy it before calling replace, which changes
        // the array in place. QVariantMap keeps its keys sorted, so the element order expected
        // below has to come from the service and not from the input.
        const QByteArray ns = "<at:%1 xmlns:at=\"http://teste.invalid/series\">";
        const QString hoje = QDate::currentDate().toString(Qt::ISODate);
        // The starting number is given as the string "15" and must be accepted as a number. A
        // missing certificate number is not left out like other empty fields but sent as 0.
        QTest::newRow("registar sem numCertSWFatur envia 0")
            << "registar"
            << QVariantMap{{"serie", "A2026"}, {"tipoSerie", "N"}, {"classeDoc", "SI"}, {"tipoDoc", "FT"},
                           {"numInicialSeq", "15"}, {"dataInicioPrevUtiliz", hoje}, {"meioProcessamento", "PI"}}
            << QByteArray(QByteArray(ns).replace("%1", "registarSerie")
                          + "<serie>A2026</serie><tipoSerie>N</tipoSerie><classeDoc>SI</classeDoc><tipoDoc>FT</tipoDoc>"
                            "<numInicialSeq>15</numInicialSeq><dataInicioPrevUtiliz>" + hoje.toLatin1()
                          + "</dataInicioPrevUtiliz><numCertSWFatur>0</numCertSWFatur>"
                            "<meioProcessamento>PI</meioProcessamento></at:registarSerie>");
        // Finalising accepts a series name that begins with AT, which registering refuses. The
        // justification is trimmed first and then escaped.
        QTest::newRow("finalizar com justificacao aparada e escapada")
            << "finalizar"
            << QVariantMap{{"serie", "AT 1"}, {"classeDoc", "SI"}, {"tipoDoc", "FT"}, {"codValidacaoSerie", "ABCD1234"},
                           {"seqUltimoDocEmitido", 9}, {"justificacao", "  fim & <recomeço>  "}}
            << QByteArray(QByteArray(ns).replace("%1", "finalizarSerie")
                          + "<serie>AT 1</serie><classeDoc>SI</classeDoc><tipoDoc>FT</tipoDoc>"
                            "<codValidacaoSerie>ABCD1234</codValidacaoSerie><seqUltimoDocEmitido>9</seqUltimoDocEmitido>"
                            "<justificacao>fim &amp; &lt;recomeço&gt;</justificacao></at:finalizarSerie>");
        QTest::newRow("finalizar com justificacao em branco omite o campo")
            << "finalizar"
            << QVariantMap{{"serie", "A"}, {"classeDoc", "SI"}, {"tipoDoc", "FT"}, {"codValidacaoSerie", "ABCD1234"},
                           {"seqUltimoDocEmitido", 9}, {"justificacao", "   "}}
            << QByteArray(QByteArray(ns).replace("%1", "finalizarSerie")
                          + "<serie>A</serie><classeDoc>SI</classeDoc><tipoDoc>FT</tipoDoc>"
                            "<codValidacaoSerie>ABCD1234</codValidacaoSerie><seqUltimoDocEmitido>9</seqUltimoDocEmitido>"
                            "</at:finalizarSerie>");
        // The lower-case "gt" is sent unchanged, so tipoDoc is not converted to upper case, and
        // the boolean is written as the word true.
        QTest::newRow("anular")
            << "anular"
            << QVariantMap{{"serie", "A"}, {"classeDoc", "MG"}, {"tipoDoc", "gt"}, {"codValidacaoSerie", "ABCD1234"},
                           {"motivo", "ER"}, {"declaracaoNaoEmissao", true}}
            << QByteArray(QByteArray(ns).replace("%1", "anularSerie")
                          + "<serie>A</serie><classeDoc>MG</classeDoc><tipoDoc>gt</tipoDoc>"
                            "<codValidacaoSerie>ABCD1234</codValidacaoSerie><motivo>ER</motivo>"
                            "<declaracaoNaoEmissao>true</declaracaoNaoEmissao></at:anularSerie>");
        QTest::newRow("consultar so com alguns campos")
            << "consultar" << QVariantMap{{"tipoDoc", "FT"}, {"estado", "A"}}
            << QByteArray(QByteArray(ns).replace("%1", "consultarSeries")
                          + "<tipoDoc>FT</tipoDoc><estado>A</estado></at:consultarSeries>");
    }
    void series_corpo()
    {
        QFETCH(QString, operacao);
        QFETCH(QVariantMap, dados);
        QFETCH(QByteArray, esperado);
        // Code 1 is not a success for any of these operations, so the rows can all expect ok to be
        // false while the test looks at the body.
        falsa->responder = [](const PedidoAT &) { return ok("<r><codResultOper>1</codResultOper></r>"); };
        const QVariantMap credMapa{{"nif", "123456789/7"}, {"password", "pw"}, {"pfx", m.f("cliente.p12")},
                                   {"pfxPass", MaterialAT::kPassContentor}, {"pubKey", m.f("at.pem")}};
        ATSeriesWebService ws;
        // Only the query has the plural name: "consultar" gives consultarSeriesQml, while "anular"
        // gives anularSerieQml.
        const QByteArray metodo = (operacao + (operacao == "consultar" ? "SeriesQml" : "SerieQml")).toLatin1();
        QVariantMap r;
        // Called by name through the meta-object system, so this also fails if a method stops
        // being invokable or its argument or return types change.
        QVERIFY(QMetaObject::invokeMethod(&ws, metodo.constData(), Q_RETURN_ARG(QVariantMap, r),
                                          Q_ARG(QVariantMap, credMapa), Q_ARG(QVariantMap, dados)));
        QCOMPARE(falsa->pedidos.size(), 1);
        QCOMPARE(falsa->pedidos.first().corpoSoap, esperado);
        QCOMPARE(r.value("ok").toBool(), false);
        QCOMPARE(r.value("codResultOper").toInt(), 1);
    }

    // A refused field sends nothing.
    void series_recusadasSemEnvio_data()
    {
        QTest::addColumn<QString>("metodo");
        QTest::addColumn<QVariantMap>("dados");
        QTest::addColumn<QString>("erro");
        const QString hoje = QDate::currentDate().toString(Qt::ISODate);
        const QVariantMap reg{{"serie", "A2026"}, {"tipoSerie", "N"}, {"classeDoc", "SI"}, {"tipoDoc", "FT"},
                              {"numInicialSeq", 1}, {"dataInicioPrevUtiliz", hoje}, {"meioProcessamento", "PI"}};
        // Takes the map by value, so reg and anu stay valid for the following rows. An invalid
        // QVariant removes the key, which is how a missing field is tested.
        auto com = [](QVariantMap d, const QString &k, const QVariant &v) {
            if (v.isValid()) d.insert(k, v); else d.remove(k);
            return d;
        };
        // The lower-case "at9" shows that the AT prefix is refused regardless of case.
        QTest::newRow("serie AT") << "registarSerieQml" << com(reg, "serie", "at9") << I18n::t("fis.at_ws_val_serie_at", {{"serie", "at9"}});
        QTest::newRow("sem numInicialSeq") << "registarSerieQml" << com(reg, "numInicialSeq", QVariant()) << I18n::t("fis.at_ws_val_num_inicial");
        QTest::newRow("data de ontem") << "registarSerieQml"
            << com(reg, "dataInicioPrevUtiliz", QDate::currentDate().addDays(-1).toString(Qt::ISODate))
            << I18n::t("fis.at_ws_val_data_passado");
        const QVariantMap anu{{"serie", "A"}, {"classeDoc", "SI"}, {"tipoDoc", "FT"}, {"codValidacaoSerie", "ABCD1234"},
                              {"motivo", "ER"}, {"declaracaoNaoEmissao", true}};
        QTest::newRow("anular sem declaracao") << "anularSerieQml" << com(anu, "declaracaoNaoEmissao", QVariant()) << I18n::t("fis.at_ws_val_declaracao");
        // Unlike the series prefix, the reason is case-sensitive: "ER" is accepted in
        // series_corpo_data, "er" is not.
        QTest::newRow("anular motivo minusculo") << "anularSerieQml" << com(anu, "motivo", "er") << I18n::t("fis.at_ws_val_motivo");
        // 3998 letters and 3 spaces make 4001 characters, but only 3998 after trimming. A limit of
        // 4000 refuses this text only if it is applied before the trimming.
        QTest::newRow("finalizar justificacao longa") << "finalizarSerieQml"
            << QVariantMap{{"serie", "A"}, {"classeDoc", "SI"}, {"tipoDoc", "FT"}, {"codValidacaoSerie", "ABCD1234"},
                           {"seqUltimoDocEmitido", 3}, {"justificacao", QString(3998, 'x') + "   "}}
            << I18n::t("fis.at_ws_val_justificacao");
        QTest::newRow("consultar estado invalido") << "consultarSeriesQml" << QVariantMap{{"estado", "a"}} << I18n::t("fis.at_ws_val_estado");
    }
    void series_recusadasSemEnvio()
    {
        QFETCH(QString, metodo);
        QFETCH(QVariantMap, dados);
        QFETCH(QString, erro);
        ATSeriesWebService ws;
        QVariantMap r;
        // Holds nothing but a nif. The expected text is still the one for the refused field, so
        // the field checks have to come before any trouble with the credentials.
        const QVariantMap credMapa{{"nif", "1"}};
        QVERIFY(QMetaObject::invokeMethod(&ws, metodo.toLatin1().constData(), Q_RETURN_ARG(QVariantMap, r),
                                          Q_ARG(QVariantMap, credMapa), Q_ARG(QVariantMap, dados)));
        QCOMPARE(r.value("ok").toBool(), false);
        QCOMPARE(r.value("erro").toString(), erro);
        QCOMPARE(r.value("codResultOper").toInt(), -1);
        QVERIFY(falsa->pedidos.isEmpty());
    }

    void series_tempoEsgotado()
    {
        // registarSerie has no time-out parameter, so the limit is set through this static hook.
        // It must be the same 300 ms that tempoEsgotado writes into the expected text.
        ATSeriesWebService::limitarTempoParaTestes(300);
        falsa->responder = [](const PedidoAT &) { return RespostaAT{200, {}, true}; };
        const ResultadoSerieAT r = registar();
        QVERIFY(!r.ok);
        QCOMPARE(r.erro, tempoEsgotado("/SeriesWSService"));
        QCOMPARE(r.codResultOper, -1);
    }

    // ---- transport documents ----

    void guias_respostas_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("corpo");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("docCode");
        QTest::addColumn<QString>("erro");
        // The wrapper is namespaced and the document code has spaces around it, which must be
        // trimmed.
        QTest::newRow("0 com codigo")
            << 200 << QByteArray("<ns:envioDocumentoTransporteResponseElem xmlns:ns=\"urn:d\"><ReturnCode>0</ReturnCode>"
                                 "<ReturnMessage>OK</ReturnMessage><ATDocCodeID> 12345678 </ATDocCodeID>"
                                 "</ns:envioDocumentoTransporteResponseElem>")
            << true << 0 << "12345678" << "";
        // -100 counts as success although it is negative and brings no document code, so a caller
        // must not take ok to mean that atDocCodeId is filled.
        QTest::newRow("-100") << 200 << QByteArray("<r><ReturnCode>-100</ReturnCode><ReturnMessage>Já comunicado</ReturnMessage></r>")
                              << true << -100 << "" << "";
        // An empty server message is replaced by a dash, so the error text has no gap.
        QTest::newRow("-3 sem mensagem") << 200 << QByteArray("<r><ReturnCode>-3</ReturnCode><ReturnMessage/></r>")
                                         << false << -3 << ""
                                         << I18n::t("fis.at_ws_erro_codigo", {{"msg", QStringLiteral("\u2014")}, {"codigo", "-3"}});
        // The unreadable code is reported as 0, the same number as a success. Only ok tells the
        // two apart.
        QTest::newRow("codigo nao numerico") << 200 << QByteArray("<r><ReturnCode>x1</ReturnCode></r>") << false << 0 << ""
                                             << I18n::t("fis.at_ws_erro_resposta_inesperada");
        // When a fault leaves no return code the value is -99999, not the -1 of the series calls,
        // because negative numbers are real codes here.
        QTest::newRow("fault") << 500 << QByteArray() << false << -99999 << ""
                               << I18n::t("fis.at_ws_erro_codigo", {{"msg", "Falha"}, {"codigo", "S:Server"}});
    }
    void guias_respostas()
    {
        QFETCH(int, estado);
        QFETCH(QByteArray, corpo);
        QFETCH(bool, ok);
        QFETCH(int, codigo);
        QFETCH(QString, docCode);
        QFETCH(QString, erro);
        falsa->responder = [estado, corpo](const PedidoAT &) {
            return estado == 500 ? RespostaAT{500, faultAT("S:Server", "Falha"), false}
                                 : RespostaAT{200, envelopeAT(corpo), false};
        };
        ATSeriesWebService ws;
        // The document is passed as finished XML and must reach the server unchanged. The last
        // argument is the SOAP action, which is sent inside double quotes, whereas the series
        // calls send an empty quoted value.
        const ResultadoDocTransporteAT r = ws.comunicarDocumentoTransporte(
            cred(), QStringLiteral("<doc>Açores &amp; Madeira</doc>"), QStringLiteral("https://acao.invalid/x/"));
        QCOMPARE(r.ok, ok);
        QCOMPARE(r.returnCode, codigo);
        QCOMPARE(r.atDocCodeId, docCode);
        QCOMPARE(r.erro, erro);
        // The raw answer is kept for every row, including the fault, so it is available when the
        // call did not succeed.
        QVERIFY(!r.respostaBruta.isEmpty());
        const PedidoAT &p = falsa->pedidos.first();
        QCOMPARE(p.linha, QByteArray("POST /sgdtws/documentosTransporte HTTP/1.1"));
        QCOMPARE(p.cabecalhos.value("soapaction"), QByteArray("\"https://acao.invalid/x/\""));
        QCOMPARE(p.corpoSoap, QStringLiteral("<doc>Açores &amp; Madeira</doc>").toUtf8());
    }

    void guias_respostaLongaCortada()
    {
        // 3999 bytes, then a two-byte character across the 4000-byte limit
        const QByteArray inicio = "<?xml version=\"1.0\"?><r><ReturnCode>0</ReturnCode><x>";
        // The two bytes of "é" sit at offsets 3999 and 4000, so a cut after 4000 bytes separates
        // them.
        QByteArray corpo = inicio + QByteArray(3999 - inicio.size(), 'a') + QStringLiteral("é").toUtf8();
        // The 8 is the length of the closing "</x></r>". With 4001 bytes already present, 5991
        // letters are added, which brings the total to 10000.
        corpo += QByteArray(10000 - corpo.size() - 8, 'b') + "</x></r>";
        QCOMPARE(corpo.size(), 10000);
        falsa->responder = [corpo](const PedidoAT &) { return RespostaAT{200, corpo, false}; };
        ATSeriesWebService ws;
        const ResultadoDocTransporteAT r = ws.comunicarDocumentoTransporte(cred(), "<d/>", "a");
        // The 3999 single-byte characters are followed by the first half of "é", which decodes to
        // one replacement character. That makes 4000 characters, the last of them at index 3999.
        QCOMPARE(r.respostaBruta.size(), 4000);
        QCOMPARE(r.respostaBruta.at(3999), QChar(QChar::ReplacementCharacter));
        QVERIFY(r.respostaBruta.startsWith(QString::fromUtf8(inicio)));
        // The closing tags lie far beyond the cut, so success shows that the whole answer is
        // parsed and only the stored copy is shortened.
        QVERIFY2(r.ok, qPrintable(r.erro));
    }

    void guias_tempoEsgotado()
    {
        ATSeriesWebService::limitarTempoParaTestes(300);
        falsa->responder = [](const PedidoAT &) { return RespostaAT{200, {}, true}; };
        ATSeriesWebService ws;
        const ResultadoDocTransporteAT r = ws.comunicarDocumentoTransporte(cred(), "<d/>", "a");
        QVERIFY(!r.ok);
        QCOMPARE(r.erro, tempoEsgotado("/sgdtws/documentosTransporte"));
        // With no answer there is nothing to keep, and the return code stays at the value that
        // means none was received.
        QVERIFY(r.respostaBruta.isEmpty());
        QCOMPARE(r.returnCode, -99999);
    }

    // ---- credentials ----

    void credenciais_mapa_data()
    {
        QTest::addColumn<QVariantMap>("mapa");
        QTest::addColumn<int>("producao");
        QTest::addColumn<QString>("pfx");
        QTest::addColumn<QString>("pfxPass");
        QTest::addColumn<QString>("pubKey");
        const QString emb = QString::fromLatin1(ConfiguracaoAT::kContentorEmbutido);
        const QString embChave = QString::fromLatin1(ConfiguracaoAT::kChavePublicaEmbutida);
        const QString existe = m.f("cliente.p12");
        // The password in the map is replaced as well: when the embedded container is used its own
        // password has to go with it, since the given one belongs to another file.
        QTest::newRow("sem ambiente: teste, contentor embutido")
            << QVariantMap{{"pfxPass", "dado"}} << 0 << emb << "PROVAcertifmodo" << embChave;
        // Only the exact text "producao" selects production. A different case or a leading space,
        // as in the next row, falls back to the test environment.
        QTest::newRow("Producao em maiusculas e teste")
            << QVariantMap{{"ambiente", "Producao"}} << 0 << emb << "PROVAcertifmodo" << embChave;
        QTest::newRow("producao com espacos e teste")
            << QVariantMap{{"ambiente", " producao"}} << 0 << emb << "PROVAcertifmodo" << embChave;
        QTest::newRow("teste, contentor existente fica")
            << QVariantMap{{"pfx", existe}, {"pfxPass", "p"}, {"pubKey", m.f("at.der")}} << 0 << existe << "p" << m.f("at.der");
        // In production a missing container is kept as given, so that the test container never
        // takes its place and the error later names the user's path. The public key does fall back
        // to the embedded one.
        QTest::newRow("producao, contentor em falta fica; chave em falta embutida")
            << QVariantMap{{"ambiente", "producao"}, {"pfx", "/nao/existe.pfx"}, {"pfxPass", "p"}, {"pubKey", "/nao/existe.cer"}}
            << 1 << "/nao/existe.pfx" << "p" << embChave;
        // A key path of only spaces counts as missing. Production leaves the container and its
        // password empty here.
        QTest::newRow("chave so com espacos")
            << QVariantMap{{"ambiente", "producao"}, {"pubKey", "   "}} << 1 << "" << "" << embChave;
    }
    void credenciais_mapa()
    {
        QFETCH(QVariantMap, mapa);
        QFETCH(int, producao);
        QFETCH(QString, pfx);
        QFETCH(QString, pfxPass);
        QFETCH(QString, pubKey);
        const CredenciaisAT c = credenciaisDeMapa(mapa);
        QCOMPARE(c.producao, producao);
        QCOMPARE(c.pfx, pfx);
        QCOMPARE(c.pfxPass, pfxPass);
        QCOMPARE(c.pubKey, pubKey);
    }

    void credenciais_passContentorDasDefinicoes()
    {
        // This setting overrides the built-in password of the embedded container. It is removed
        // before the comparison because a failing QCOMPARE returns at once and would leave it
        // behind for later tests.
        QSettings().setValue(QStringLiteral("at_testes/pfx_pass"), QStringLiteral("outra"));
        const CredenciaisAT c = credenciaisDeMapa({});
        QSettings().remove(QStringLiteral("at_testes/pfx_pass"));
        QCOMPARE(c.pfxPass, QStringLiteral("outra"));
    }

    // Without the embedded files the fallback fails with a clear message.
    void credenciais_semFicheirosEmbutidos()
    {
        // Where the embedded key exists the fallback would succeed, so there would be no error to
        // check.
        if (QFile::exists(QString::fromLatin1(ConfiguracaoAT::kChavePublicaEmbutida)))
            QSKIP("the Tax Authority's test material is embedded in this build");
        CredenciaisAT c = cred();
        // An empty path makes aplicarPadroes fill in the embedded one, a Qt resource path, and the
        // message must show that path so the missing file can be identified.
        c.pubKey.clear();
        c.aplicarPadroes();
        QByteArray resposta;
        bool redeOk = false;
        QString erro;
        QVERIFY(!envia(c, "<x/>", resposta, redeOk, erro));
        QCOMPARE(erro, I18n::t("fis.at_ws_erro_ficheiro_chave", {{"caminho", ":/at_testes/ChavePublicaAT.cer"}}));
    }

    // ---- secrets ----

    void segredos_foraDosRegistos()
    {
        // Created before the first call so that it can record the messages of all three.
        CapturaLog log;
        // Covers different paths with one responder: the registration succeeds and the query gets
        // a fault. The third call, with the wrong container password, fails before anything is
        // sent.
        falsa->responder = [](const PedidoAT &p) {
            return p.corpoSoap.contains("registar") ? ok("<r><codResultOper>2001</codResultOper><infoSerie>"
                                                         "<codValidacaoSerie>ABCDEFGH</codValidacaoSerie></infoSerie></r>")
                                                    : RespostaAT{500, faultAT("S:Client", "x"), false};
        };
        QVERIFY(registar().ok);
        ATSeriesWebService ws;
        const ResultadoSerieAT r = ws.consultarSeries(cred(), FiltroSeriesAT());
        CredenciaisAT errada = cred();
        errada.pfxPass = QStringLiteral("password-errada-XYZ");
        const ResultadoSerieAT r2 = ws.consultarSeries(errada, FiltroSeriesAT());
        // The wrong password is checked as well as the right ones, since a failed attempt is where
        // an error text is most likely to quote its input.
        for (const QString &segredo : {cred().password, cred().pfxPass, errada.pfxPass}) {
            QVERIFY(!r.erro.contains(segredo));
            QVERIFY(!r2.erro.contains(segredo));
            for (const QString &linha : log.mensagens())
                QVERIFY2(!linha.contains(segredo), qPrintable(linha));
        }
    }
};

// Supplies main and runs the private slots. The class is declared in a .cpp file, so the generated
// moc code has to be included below it or its meta-object would be missing at link time.
QTEST_MAIN(TstAtWebService)
#include "tst_atwebservice.moc"
