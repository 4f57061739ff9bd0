// Station-network screens: the change-server dialog, the network-key dialog
// and the server-unavailable box.
#include "TestSupport.h"
#include "UiTeste.h"

#include "net/ChaveRede.h"
#include "ui/app/Arranque.h"
#include "ui/rede/DialogoAlterarServidor.h"
#include "ui/rede/DialogoChaveRede.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>

// Drives the station-network dialogs through their widgets and compares what they hand back. The
// two data-driven tests take their rows from the `_data` slot of the same name, which Qt Test runs
// first, and build a fresh dialog or box for each row. Widgets are found by object name or button
// text, so renaming one in the screens breaks these tests. The key test compares the dialog with
// the key file in the test database's folder, first readable and then not.
class TstEcrasRede : public QObject {
    Q_OBJECT
private slots:
    void alterarServidorAplica_data();
    void alterarServidorAplica();
    void caixaServidorIndisponivel_data();
    void caixaServidorIndisponivel();
    void dialogoChaveRede();
};

void TstEcrasRede::alterarServidorAplica_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("porta");
    QTest::addColumn<QString>("chave");
    QTest::addColumn<bool>("aceite");
    QTest::addColumn<QString>("esperado");
    const QString k = QStringLiteral("ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2-3456");
    // Spaces around the host go, and the lower-case key with hyphens comes out in capitals without
    // them.
    QTest::newRow("tudo novo") << " 10.0.0.7 " << "9000" << k.toLower() << true
                               << "10.0.0.7:9000:ABCDEFGHJKMNPQRSTUVWXYZ23456";
    QTest::newRow("vazios mantêm") << "  " << "" << "" << true << "192.168.1.10:8790:VELHA";
    QTest::newRow("porta 0") << "h" << "0" << "" << true << "h:8790:VELHA";
    // 70000 is above 65535, the largest quint16; a plain cast would wrap it to 4464, so the old
    // port has to stay.
    QTest::newRow("porta 70000") << "h" << "70000" << "" << true << "h:8790:VELHA";
    // Each field is judged by itself: port 1 is taken although the key beside it is refused.
    QTest::newRow("chave mal escrita mantém") << "h" << "1" << "ABCD-0000" << true << "h:1:VELHA";
    QTest::newRow("cancelado") << "outro" << "1234" << k << false << "192.168.1.10:8790:VELHA";
}

void TstEcrasRede::alterarServidorAplica()
{
    QFETCH(QString, host);
    QFETCH(QString, porta);
    QFETCH(QString, chave);
    QFETCH(bool, aceite);
    QFETCH(QString, esperado);
    DialogoAlterarServidor d(QStringLiteral("192.168.1.10"), 8790);
    // The current host arrives selected, so typing replaces it.
    QCOMPARE(d.findChild<QLineEdit *>(QStringLiteral("host"))->selectedText(), QStringLiteral("192.168.1.10"));
    d.findChild<QLineEdit *>(QStringLiteral("host"))->setText(host);
    d.findChild<QLineEdit *>(QStringLiteral("porta"))->setText(porta);
    d.findChild<QLineEdit *>(QStringLiteral("chave"))->setText(chave);
    aceite ? d.accept() : d.reject();
    QString h = QStringLiteral("192.168.1.10");
    quint16 p = 8790;
    QString c = QStringLiteral("VELHA");
    // The three variables go in with the old values and are changed in place; after a reject they
    // must come out untouched.
    d.aplicar(h, p, c);
    QCOMPARE(QStringLiteral("%1:%2:%3").arg(h).arg(p).arg(c), esperado);
    // The layout does not depend on the row, so one row is enough to check it, with a long host
    // name.
    if (QTest::currentDataTag() == QLatin1String("tudo novo")) {
        DialogoAlterarServidor ecra(QStringLiteral("servidor-da-cozinha-principal.loja.local"), 8790);
        ecra.findChild<QLineEdit *>(QStringLiteral("chave"))->setText(QStringLiteral("ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2-3456"));
        ecra.show();
        // Touch targets and nothing clipped.
        for (QLineEdit *e : ecra.findChildren<QLineEdit *>())
            QVERIFY(e->height() >= 40);
    }
}

void TstEcrasRede::caixaServidorIndisponivel_data()
{
    QTest::addColumn<QString>("botao");
    QTest::addColumn<int>("escolha");
    QTest::newRow("tentar") << "Tentar novamente" << int(EscolhaServidorIndisponivel::TentarNovamente);
    QTest::newRow("alterar") << "Alterar servidor" << int(EscolhaServidorIndisponivel::AlterarServidor);
    QTest::newRow("sair") << "Fechar aplicação" << int(EscolhaServidorIndisponivel::Sair);
}

void TstEcrasRede::caixaServidorIndisponivel()
{
    QFETCH(QString, botao);
    QFETCH(int, escolha);
    QString titulo, texto, predefinido;
    // Set up before the call below, which returns only after a button has been chosen. The texts
    // are copied out here, while the box exists.
    QuandoModal<QMessageBox> caixa([&](QMessageBox *m) {
        titulo = m->windowTitle();
        texto = m->text();
        predefinido = m->defaultButton() ? m->defaultButton()->text() : QString();
        for (QAbstractButton *b : m->buttons())
            if (b->text() == botao)
                b->click();
    });
    const auto r = caixasArranquePadrao().servidorIndisponivel(
        QStringLiteral("192.168.1.10"), 8790, QStringLiteral("Connection refused"));
    QCOMPARE(int(r), escolha);
    QCOMPARE(titulo, QStringLiteral("Servidor indisponível"));
    QCOMPARE(texto, QStringLiteral("Não foi possível ligar ao posto Servidor (192.168.1.10:8790).\n\nConnection refused\n\n"
                                   "Verifique a rede e o Servidor, depois tente novamente."));
    QCOMPARE(predefinido, QStringLiteral("Tentar novamente"));
}

void TstEcrasRede::dialogoChaveRede()
{
    BdTeste t;
    QVERIFY(t.valido());
    DialogoChaveRede d(&t.db());
    const QString mostrada = d.findChild<QLabel *>(QStringLiteral("chave"))->text();
    QCOMPARE(ChaveRede::normalizar(mostrada), ChaveRede::ler(t.pasta()));
    QCOMPARE(mostrada, ChaveRede::formatar(ChaveRede::ler(t.pasta())));
    d.show();

    // A key file that cannot be read is reported, never replaced.
    QFile::remove(ChaveRede::caminho(t.pasta()));
    // A directory in the file's place makes the path exist yet be unreadable as a key.
    QVERIFY(QDir().mkpath(ChaveRede::caminho(t.pasta())));
    DialogoChaveRede erro(&t.db());
    // Whatever the label says instead, it must not normalise to a key.
    QVERIFY(ChaveRede::normalizar(erro.findChild<QLabel *>(QStringLiteral("chave"))->text()).isEmpty());
    QVERIFY(QFileInfo(ChaveRede::caminho(t.pasta())).isDir());
    erro.show();
}

QTEST_MAIN(TstEcrasRede)
#include "tst_ecrasrede.moc"
