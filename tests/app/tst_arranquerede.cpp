// Network role at start: serving station, terminal (retry, change server,
// close) and monitor, with the real boxes driven as an operator would.
#include "RedeTeste.h"

#include "../ui/UiTeste.h"

#include "app/LogHandler.h"
#include "db/DatabaseManager.h"
#include "net/ChaveRede.h"
#include "ui/app/Arranque.h"
#include "ui/rede/DialogoAlterarServidor.h"

#include <QDir>
#include <QLineEdit>
#include <QTcpServer>

// The tests follow the same steps: configurar writes the network settings into the shop database,
// arrancar runs a start that reads them, and the result is taken from the flags, the log, the
// saved settings or the saved key.
class TstArranqueRede : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void servidorQueNaoEscutaSoRegista();
    void servidorEscuta();
    void terminalAlteraServidorEGravaSoNoFim();
    void terminalTentaDeNovoEFecha();
    void monitorComCentralNaoLiga();

private:
    QString pastaDadosTeste() const { return m_dir->path() + QStringLiteral("/inst/data"); }
    // Runs the start once with a plain window; returns the exit code.
    int arrancar(bool *terminal = nullptr, bool *servidor = nullptr, bool *janela = nullptr);
    void configurar(const QList<QPair<QString, QString>> &valores);
    QString registos() const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

// Each test begins with a shop already made, so the start it examines is not the first one in this
// folder.
void TstArranqueRede::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("APPIMAGE", (m_dir->path() + "/inst/TarveloPOS.AppImage").toUtf8());
    qputenv("ProgramData", (m_dir->path() + "/pd").toUtf8());
    QCOMPARE(arrancar(), 0); // makes the shop database
}

void TstArranqueRede::cleanup()
{
    qInstallMessageHandler(nullptr);
}

// Keeps the standard boxes, so the network dialogs are the real ones, and replaces only the
// wizard, the main window and the event loop. The flags are filled in when the main window is
// made; if the start ends before that, they keep the caller's values.
int TstArranqueRede::arrancar(bool *terminal, bool *servidor, bool *janela)
{
    CaixasArranque c = caixasArranquePadrao();
    c.assistente = [](DatabaseManager *) { return false; };
    c.janelaPrincipal = [=](DatabaseManager *db) -> QWidget * {
        if (terminal)
            *terminal = db->modoTerminalQml();
        if (servidor)
            *servidor = db->servidorAtivo();
        if (janela)
            *janela = true;
        return new QWidget;
    };
    c.cicloEventos = [] {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return QApplication::exec();
    };
    const int r = executarArranque(c);
    qInstallMessageHandler(nullptr);
    return r;
}

// Besides the logging switch it sets only the keys given; others keep the value of an earlier
// call. A failed QVERIFY here marks the test failed but returns only from this function.
void TstArranqueRede::configurar(const QList<QPair<QString, QString>> &valores)
{
    DatabaseManager db(nullptr, QStringLiteral("configurar"));
    QVERIFY(db.ligarSqlite(pastaDadosTeste() + QStringLiteral("/loja.sqlite")));
    // The log file is written while detailed logging is on.
    QVERIFY(db.configSet(QStringLiteral("logs_detalhados_ativo"), QStringLiteral("1")));
    for (const auto &v : valores)
        QVERIFY(db.configSet(v.first, v.second));
    db.fechar();
    db.protegerFicheiroBd();
}

// Joins the log files of the data folder, so lines of earlier starts in the same test can be there
// too. A check that a line is missing has to come before a later start that may write it.
QString TstArranqueRede::registos() const
{
    QString r;
    QDir d(pastaDadosTeste() + QStringLiteral("/logs"));
    for (const QString &f : d.entryList(QDir::Files)) {
        QFile ficheiro(d.filePath(f));
        if (ficheiro.open(QIODevice::ReadOnly))
            r += QString::fromUtf8(ficheiro.readAll());
    }
    return r;
}

// The two bracketed texts tell a database that does not open from a key that is not set when a
// comparison fails.
static QString configLida(const QString &caminho, const QString &chave)
{
    DatabaseManager db(nullptr, QStringLiteral("ler"));
    if (!db.ligarSqlite(caminho))
        return QStringLiteral("<sem bd>");
    const QString v = db.configStr(chave, QStringLiteral("<ausente>"));
    db.fechar();
    db.protegerFicheiroBd();
    return v;
}

void TstArranqueRede::servidorQueNaoEscutaSoRegista()
{
    // Holds a port picked by the system, so the start cannot listen on it. servidor begins as
    // true, so the check below needs the start to have written false.
    QTcpServer ocupado;
    QVERIFY(ocupado.listen(QHostAddress::Any, 0));
    configurar({{"rede_modo", "servidor"}, {"rede_servidor_porta", QString::number(ocupado.serverPort())}});
    bool janela = false, servidor = true;
    QCOMPARE(arrancar(nullptr, &servidor, &janela), 0);
    QVERIFY(janela);
    QVERIFY(!servidor);
    QVERIFY(registos().contains(QStringLiteral("Rede: falha ao iniciar servidor automaticamente — ")));
}

void TstArranqueRede::servidorEscuta()
{
    configurar({{"rede_modo", "servidor"}, {"rede_servidor_porta", "0"}});
    bool servidor = false;
    QCOMPARE(arrancar(nullptr, &servidor), 0);
    QVERIFY(servidor);
    // The key was made on first serving, owner-only, beside the database.
    QVERIFY(!ChaveRede::ler(pastaDadosTeste()).isEmpty());
}

void TstArranqueRede::terminalAlteraServidorEGravaSoNoFim()
{
    PostoServidor s;
    QVERIFY(s.valido());
    // Listening and closing again gives a port number on which nothing answers.
    QTcpServer fechado;
    QVERIFY(fechado.listen(QHostAddress::LocalHost, 0));
    const quint16 portaMorta = fechado.serverPort();
    fechado.close();
    configurar({{"rede_modo", "terminal"}, {"rede_terminal_host", "127.0.0.1"},
                {"rede_terminal_porta", QString::number(portaMorta)}});

    QStringList textos;
    const auto alterar = [&textos](QMessageBox *m) {
        textos << m->text();
        for (QAbstractButton *b : m->buttons())
            if (b->text() == QStringLiteral("Alterar servidor"))
                b->click();
    };
    // The modal boxes block inside arrancar, so both sets of answers are set up before it. Box and
    // dialog take turns: a failed connection shows a box, and its button opens the next dialog.
    QuandoModal<QMessageBox> caixas({alterar, alterar, alterar});
    // The key is typed formatted and in lower case, to show that it is normalised before it is
    // used and saved.
    const QString chave = ChaveRede::formatar(ChaveRede::normalizar(s.chave())).toLower();
    const auto preencher = [](const QString &host, const QString &porta, const QString &ch) {
        return [=](DialogoAlterarServidor *d) {
            d->findChild<QLineEdit *>(QStringLiteral("host"))->setText(host);
            d->findChild<QLineEdit *>(QStringLiteral("porta"))->setText(porta);
            d->findChild<QLineEdit *>(QStringLiteral("chave"))->setText(ch);
            d->accept();
        };
    };
    // Port 70000 and port 0 keep the old (dead) port; the right key alone does not connect.
    QuandoModal<DialogoAlterarServidor> dialogos({preencher("  ", "70000", chave), preencher("127.0.0.1", "0", ""),
                                                  preencher(" 127.0.0.1 ", QString::number(s.porta()), "")});
    bool terminal = false;
    QCOMPARE(arrancar(&terminal), 0);
    QVERIFY(terminal);
    QCOMPARE(caixas.vistos, 3);
    QCOMPARE(dialogos.vistos, 3);
    // Box 1 comes before the first dialog and box 3 after the second, yet both name the same
    // address: the blank host and the ports 70000 and 0 changed nothing.
    QVERIFY(textos.at(0).contains(QStringLiteral("(127.0.0.1:%1)").arg(portaMorta)));
    QVERIFY(textos.at(2).contains(QStringLiteral("(127.0.0.1:%1)").arg(portaMorta)));
    const QString bd = pastaDadosTeste() + QStringLiteral("/loja.sqlite");
    QCOMPARE(configLida(bd, QStringLiteral("rede_terminal_porta")), QString::number(s.porta()));
    QCOMPARE(configLida(bd, QStringLiteral("rede_terminal_host")), QStringLiteral("127.0.0.1"));
    // The third dialog left the key empty, so the key that connected and was saved is the one
    // typed in the first.
    QCOMPARE(ChaveRede::ler(pastaDadosTeste()), ChaveRede::normalizar(s.chave()));
    QVERIFY(registos().contains(QStringLiteral("Rede: falha ao ligar como terminal automaticamente — ")));
}

void TstArranqueRede::terminalTentaDeNovoEFecha()
{
    PostoServidor s;
    QVERIFY(s.valido());
    // The right server, but this station has no key: nothing connects.
    configurar({{"rede_modo", "terminal"}, {"rede_terminal_host", "127.0.0.1"},
                {"rede_terminal_porta", QString::number(s.porta())}});
    const auto premir = [](const QString &texto) {
        return [texto](QMessageBox *m) {
            for (QAbstractButton *b : m->buttons())
                if (b->text() == texto)
                    b->click();
        };
    };
    // The first answer tries again and fails for the same reason; the second ends the start with
    // exit code 0 and no window.
    QuandoModal<QMessageBox> caixas({premir("Tentar novamente"), premir("Fechar aplicação")});
    bool janela = false;
    QCOMPARE(arrancar(nullptr, nullptr, &janela), 0);
    QVERIFY(!janela);
    QCOMPARE(caixas.vistos, 2);
    QVERIFY(ChaveRede::ler(pastaDadosTeste()).isEmpty());
}

void TstArranqueRede::monitorComCentralNaoLiga()
{
    // A serving station is set as well as the central: a failed try at it would log the "monitor
    // sem Servidor" line that must be missing below.
    configurar({{"rede_modo", "monitor"}, {"rede_terminal_host", "127.0.0.1"}, {"rede_terminal_porta", "1"},
                {"monitor_origem", "central"}, {"monitor_central_chave", "k"},
                {"monitor_central_url", "https://central.exemplo/loja"}});
    bool terminal = true, janela = false;
    QCOMPARE(arrancar(&terminal, nullptr, &janela), 0);
    QVERIFY(janela);
    QVERIFY(!terminal);
    const QString log = registos();
    QVERIFY(log.contains(QStringLiteral("Rede: monitor ligado à central — https://central.exemplo/loja")));
    QVERIFY(!log.contains(QStringLiteral("monitor sem Servidor")));

    // Without the central, an unreachable serving station is only logged.
    configurar({{"monitor_origem", ""}});
    // arrancar only sets janela to true, so it has to be cleared before it is used again.
    janela = false;
    QCOMPARE(arrancar(&terminal, nullptr, &janela), 0);
    QVERIFY(janela);
    QVERIFY(!terminal);
    QVERIFY(registos().contains(QStringLiteral("Rede: monitor sem Servidor no arranque — ")));
}

QTEST_MAIN(TstArranqueRede)
#include "tst_arranquerede.moc"
