/*
 * Checks how DatabaseManager stores the certificate settings and fills CredenciaisAT from them.
 * Each test makes its own BdTeste, writes settings through atGravarCertificado() or directly with
 * configSet(), and compares what the reading methods return with the raw configuration values. The
 * raw comparison matters because a password kept in clear would also read back correctly.
 */
#include "TestSupport.h"

#include "at/ATSeriesWebService.h"
#include "at/ConfiguracaoAT.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"

#include <QTemporaryFile>
#include <QtTest>

// Certificate settings: the container password is kept enciphered under the
// installation key, read back by one method, and a clear value of an earlier
// version is still read.
class TstAtCertificado : public QObject {
    Q_OBJECT

private slots:
    // The password has a non-ASCII letter, so a wrong text encoding on the way in or out would
    // show. It is deciphered once by hand with the installation key and once by
    // atCertPfxPassEfetiva(), and both must agree.
    void passwordGuardadaCifrada()
    {
        BdTeste bd;
        QVERIFY(bd.valido());
        QString erro;
        QVERIFY2(bd.db().atGravarCertificado("/x/c.pfx", "segredo-Ç1", "/x/k.cer", erro), qPrintable(erro));
        const QString guardado = bd.db().configStr("at_ws_cert_pfx_pass");
        QVERIFY(!guardado.isEmpty());
        QVERIFY(!guardado.contains("segredo"));
        QCOMPARE(ATSeriesWebService::decifrarPassword(guardado, bd.db().chaveInstalacaoAt(false)),
                 QStringLiteral("segredo-Ç1"));
        QCOMPARE(bd.db().atCertPfxPassEfetiva(), QStringLiteral("segredo-Ç1"));
        QCOMPARE(bd.db().configStr("at_ws_cert_pfx_path"), QStringLiteral("/x/c.pfx"));
        QCOMPARE(bd.db().configStr("at_ws_pubkey_path"), QStringLiteral("/x/k.cer"));
    }

    void leituraDaPassword_data()
    {
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<QString>("lida");
        QTest::newRow("vazia") << "" << "";
        QTest::newRow("em claro de uma versao anterior") << "antiga-em-claro" << "antiga-em-claro";
    }
    void leituraDaPassword()
    {
        QFETCH(QString, guardado);
        QFETCH(QString, lida);
        BdTeste bd;
        // Written directly to bypass the enciphering of atGravarCertificado(), which is how a
        // clear value gets into the table.
        QVERIFY(bd.db().configSet("at_ws_cert_pfx_pass", guardado));
        QCOMPARE(bd.db().atCertPfxPassEfetiva(), lida);
        // reading never writes the value back
        QCOMPARE(bd.db().configStr("at_ws_cert_pfx_pass"), guardado);
    }

    void passwordVaziaGuardadaVazia()
    {
        BdTeste bd;
        QString erro;
        QVERIFY(bd.db().atGravarCertificado("/x/c.pfx", QString(), "/x/k.cer", erro));
        // An empty password must be stored as empty text, not as the ciphertext of nothing, and
        // the "-" passed here must not come back.
        QCOMPARE(bd.db().configStr("at_ws_cert_pfx_pass", "-"), QString());
        CredenciaisAT c;
        QTemporaryFile pfx;
        QVERIFY(pfx.open());
        // The second write points to a file that exists on disk, and the credentials must then be
        // complete even though the password is empty.
        QVERIFY(bd.db().atGravarCertificado(pfx.fileName(), QString(), "/x/k.cer", erro));
        QVERIFY(bd.db().atPreencherCredenciaisCertificado(c));
        QCOMPARE(c.pfx, pfx.fileName());
        QCOMPARE(c.pfxPass, QString());
    }

    // A failed write stores nothing of the three settings.
    void escritaFalhadaNaoGuardaNada()
    {
        BdTeste bd;
        QVERIFY(bd.db().configSet("at_ws_cert_pfx_path", "/antigo.pfx"));
        // The trigger refuses only the public key path. The other two settings could be written on
        // their own, so finding them unchanged shows that the three are saved as a unit.
        QVERIFY(bd.exec("CREATE TRIGGER recusa BEFORE INSERT ON config WHEN NEW.chave = 'at_ws_pubkey_path' "
                        "BEGIN SELECT RAISE(ABORT, 'recusado'); END"));
        QString erro;
        QVERIFY(!bd.db().atGravarCertificado("/novo.pfx", "p", "/k.cer", erro));
        QCOMPARE(erro, I18n::t("fis.at_ws_config_erro_gravar"));
        QCOMPARE(bd.db().configStr("at_ws_cert_pfx_path"), QStringLiteral("/antigo.pfx"));
        QCOMPARE(bd.db().configStr("at_ws_cert_pfx_pass"), QString());
    }

    // With nothing configured, the test environment falls back to the built-in container, while
    // production reports incomplete credentials and leaves the path empty.
    void preencherPorAmbiente_data()
    {
        QTest::addColumn<QString>("ambiente");
        QTest::addColumn<bool>("completo");
        QTest::addColumn<QString>("pfx");
        QTest::newRow("teste sem nada usa o contentor embutido")
            << "teste" << true << QString::fromLatin1(ConfiguracaoAT::kContentorEmbutido);
        QTest::newRow("producao sem contentor") << "producao" << false << "";
    }
    void preencherPorAmbiente()
    {
        QFETCH(QString, ambiente);
        QFETCH(bool, completo);
        QFETCH(QString, pfx);
        BdTeste bd;
        QVERIFY(bd.db().configSet("at_ws_ambiente", ambiente));
        CredenciaisAT c;
        QCOMPARE(bd.db().atPreencherCredenciaisCertificado(c), completo);
        QCOMPARE(c.pfx, pfx);
        QCOMPARE(c.producao, ambiente == "producao" ? 1 : 0);
        // The built-in public key is expected in both rows, even when the container is missing.
        QCOMPARE(c.pubKey, QString::fromLatin1(ConfiguracaoAT::kChavePublicaEmbutida));
    }
};

QTEST_MAIN(TstAtCertificado)
#include "tst_atcertificado.moc"
