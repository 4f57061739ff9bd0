/*
 * Checks what the launcher decides, shows and starts, first with a fake system and then with the
 * real executable. In the table-driven tests a row sets the answers of a SistemaFalso, lancar()
 * runs on it once, and the exit code and the recorded calls are compared with the row. The real
 * runs copy the executable named by TARVELO_LANCADOR into a temporary folder, beside a bin/ that
 * may hold a shell script as the program, and look at exit code, error output and the files the
 * script leaves. The expected exit codes are 0 for started, 1 for not startable and 2 for an
 * unsupported Windows. Each test builds its own fake or folder, so their order does not matter.
 */
#include "NucleoLancador.h"

#include "ui/app/Arranque.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

namespace {

// A system layer whose answers the test sets, recording what was asked.
class SistemaFalso : public SistemaLancador {
public:
    // The answers given to lancar(). The defaults describe a normal installation on a system that
    // cannot tell its version.
    bool temVersao = false;
    VersaoSistema v;
    bool temCaminho = true;
    std::wstring proprio = L"C:\\Programas\\TarveloPOS\\TarveloPOS.exe";
    bool programaExiste = true;
    unsigned long erroInicio = 0;

    // What lancar() asked for and did. The strings stay empty until the matching call, so an empty
    // iniciado shows that no start was tried.
    std::wstring perguntado;
    std::wstring iniciado;
    std::wstring pastaInicio;
    std::wstring titulo;
    std::wstring texto;
    // Starts as Erro, so a check for Erro proves something only together with mensagens being 1.
    IconeMensagem icone = IconeMensagem::Erro;
    int mensagens = 0;

    bool versao(VersaoSistema &out) override
    {
        out = v;
        return temVersao;
    }
    bool caminhoProprio(std::wstring &c) override
    {
        c = proprio;
        return temCaminho;
    }
    // The "longo" row supplies a path of exactly this length and expects it to be refused, so a
    // usable path must be shorter.
    std::size_t limiteCaminho() const override { return 260; }
    // Separator and program name are the Windows ones whatever system runs the test, so the
    // Windows paths can be checked anywhere.
    wchar_t separador() const override { return L'\\'; }
    std::wstring nomePrograma() const override { return L"TarveloPOS_App.exe"; }
    bool existe(const std::wstring &c) override
    {
        perguntado = c;
        return programaExiste;
    }
    unsigned long iniciar(const std::wstring &programa, const std::wstring &pasta) override
    {
        iniciado = programa;
        pastaInicio = pasta;
        // 0 means started; another value is the system's error code. The request is recorded in
        // both cases.
        return erroInicio;
    }
    void mostrar(const std::wstring &t, const std::wstring &x, IconeMensagem i) override
    {
        titulo = t;
        texto = x;
        icone = i;
        ++mensagens;
    }
};

// Lets QCOMPARE print readable text on failure and gives the tests startsWith() and contains().
QString q(const std::wstring &w)
{
    return QString::fromStdWString(w);
}

} // namespace

class TstLancador : public QObject {
    Q_OBJECT
private slots:
    void decisoes_data();
    void decisoes();
    void avisoDeVersaoNasDuasLinguas();
    void iconeDaJanela();

    void lancadorReal();
    void lancadorRealSemPrograma();
    void lancadorRealProgramaNaoExecutavel();

private:
    // Gives the path of the launcher's copy, or an empty string if any checked step fails, which
    // the callers must test. An empty stub leaves bin/ without a program, and executavel then has
    // no effect. The folder goes when dir is destroyed, so dir must outlive the run.
    QString preparar(QTemporaryDir &dir, const QByteArray &stub, bool executavel);
};

void TstLancador::decisoes_data()
{
    QTest::addColumn<QString>("versao"); // "maior.menor.compilacao"; empty: no version service
    QTest::addColumn<QString>("proprio");     // "" = unavailable, "longo" = 260 characters
    QTest::addColumn<bool>("existe");
    QTest::addColumn<int>("erroInicio");
    QTest::addColumn<int>("saida");
    QTest::addColumn<QString>("mensagem"); // start of the message, or "" for none

    const QString normal = QStringLiteral("C:\\Programas\\TarveloPOS\\TarveloPOS.exe");
    QTest::newRow("sem serviço de versão: segue") << "" << normal << true << 0 << 0 << "";
    QTest::newRow("Windows 8.1") << "6.3.9600" << normal << true << 0 << 2 << "O TarveloPOS não é compatível";
    QTest::newRow("Windows 10 1803") << "10.0.17134" << normal << true << 0 << 2
                                     << "O TarveloPOS não é compatível";
    // Together with the row before it this fixes the limit: build 17134 is refused and 17763 is
    // already accepted. Windows 11 also reports 10.0, so the build number has to be compared, not
    // just the major version.
    QTest::newRow("Windows 10 1809") << "10.0.17763" << normal << true << 0 << 0 << "";
    QTest::newRow("Windows 11") << "10.0.22000" << normal << true << 0 << 0 << "";
    QTest::newRow("caminho próprio indisponível") << "" << "" << true << 0 << 1
                                                  << "Não foi possível determinar a pasta da aplicação.";
    QTest::newRow("caminho próprio com 260") << "" << "longo" << true << 0 << 1
                                             << "Não foi possível determinar a pasta da aplicação.";
    QTest::newRow("programa em falta") << "" << normal << false << 0 << 1
                                       << "Não encontrei a aplicação em:\nC:\\Programas\\TarveloPOS\\bin\\"
                                          "TarveloPOS_App.exe\n\nInstalação incompleta ou corrompida.";
    // The error code given by iniciar() must reach the user as a decimal number at the end of the
    // message.
    QTest::newRow("erro 5 ao iniciar") << "" << normal << true << 5 << 1
                                       << "Não foi possível iniciar a aplicação.\nC:\\Programas\\TarveloPOS\\bin\\"
                                          "TarveloPOS_App.exe\n\nCódigo de erro: 5";
}

void TstLancador::decisoes()
{
    QFETCH(QString, versao);
    QFETCH(QString, proprio);
    QFETCH(bool, existe);
    QFETCH(int, erroInicio);
    QFETCH(int, saida);
    QFETCH(QString, mensagem);

    SistemaFalso s;
    s.temVersao = !versao.isEmpty();
    if (s.temVersao) {
        const QStringList p = versao.split('.');
        // "10.0.17763" becomes {10, 0, 17763}: major, minor, build, in the order of the
        // VersaoSistema members.
        s.v = {p[0].toULong(), p[1].toULong(), p[2].toULong()};
    }
    s.temCaminho = !proprio.isEmpty();
    // 3 characters of "C:\", 253 letters and 4 of ".exe" make 260, the value of limiteCaminho().
    // The check below guards that sum.
    s.proprio = proprio == "longo" ? std::wstring(L"C:\\") + std::wstring(253, L'a') + L".exe"
                                   : proprio.toStdWString();
    if (proprio == "longo")
        QCOMPARE(s.proprio.size(), std::size_t(260));
    s.programaExiste = existe;
    s.erroInicio = static_cast<unsigned long>(erroInicio);

    QCOMPARE(lancar(s), saida);
    // No message means a successful start. These rows all use the same launcher path, so the
    // expected program is fixed; its working folder must be bin itself, without a closing
    // separator.
    if (mensagem.isEmpty()) {
        QCOMPARE(s.mensagens, 0);
        QCOMPARE(q(s.iniciado), QStringLiteral("C:\\Programas\\TarveloPOS\\bin\\TarveloPOS_App.exe"));
        QCOMPARE(q(s.pastaInicio), QStringLiteral("C:\\Programas\\TarveloPOS\\bin"));
        return;
    }
    QCOMPARE(s.mensagens, 1);
    // The version rows give just the beginning of a long text, so a prefix is all that can be
    // asked here; the exit code 1 rows are compared in full further down.
    QVERIFY2(q(s.texto).startsWith(mensagem), qPrintable(q(s.texto)));
    if (saida == 2) {
        QCOMPARE(q(s.titulo), QStringLiteral("TarveloPOS - Windows não suportado"));
        QVERIFY(s.icone == IconeMensagem::Aviso);
        // Asked of the version rows alone, since the "erro 5" row does record a start that then
        // fails.
        QVERIFY(s.iniciado.empty());
    } else {
        QCOMPARE(q(s.titulo), QStringLiteral("TarveloPOS"));
        QVERIFY(s.icone == IconeMensagem::Erro);
        QCOMPARE(q(s.texto), mensagem);
    }
}

void TstLancador::avisoDeVersaoNasDuasLinguas()
{
    SistemaFalso s;
    s.temVersao = true;
    s.v = {6, 3, 9600};
    QCOMPARE(lancar(s), 2);
    const QString t = q(s.texto);
    QVERIFY(t.contains("Este PC tem: Windows 6.3 (compilação 9600)\nRequisito mínimo: Windows 10 versão 1809 (ou "
                       "superior) ou Windows 11\n"));
    // A rule of ten line-drawing characters, with a blank line on either side, parts the
    // Portuguese text from the English one.
    QVERIFY(t.contains("\n\n" + QString(10, QChar(0x2500)) + "\n\n"));
    QVERIFY(t.contains("This PC has: Windows 6.3 (build 9600)\nMinimum requirement: Windows 10 version 1809"));
    QVERIFY(t.endsWith("Please update Windows and open the program again."));
    QVERIFY(t.size() < 1024);
}

// The program's windows carry the picture of the launcher's icon resource
// (icons/tarvelopos.ico, which launcher_windows finds in the Windows
// program), every one of its six sizes readable here.
void TstLancador::iconeDaJanela()
{
    const QIcon icone = iconePrograma();
    // The list comparison depends on order, so the sizes must also be reported from smallest to
    // largest.
    QCOMPARE(icone.availableSizes(),
             (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {256, 256}}));
    for (const QSize &t : icone.availableSizes()) {
        const QImage img = icone.pixmap(t).toImage();
        QCOMPARE(img.size(), t);
        // The logo's disc: a transparent corner, an opaque centre.
        QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
        // Half the width and height is the middle of the picture: (8, 8) at 16 pixels, (128, 128)
        // at 256.
        QCOMPARE(qAlpha(img.pixel(t.width() / 2, t.height() / 2)), 255);
    }
}

// A folder with the real launcher and bin/ holding a stub program.
QString TstLancador::preparar(QTemporaryDir &dir, const QByteArray &stub, bool executavel)
{
    const QString lancador = qEnvironmentVariable("TARVELO_LANCADOR");
    if (lancador.isEmpty() || !QFile::exists(lancador))
        return QString();
    const QString destino = dir.filePath("TarveloPOS");
    // The launcher is expected to look for bin/ beside itself, so the copy finds the stub there.
    // QFile::copy keeps the permissions, so the copy can be run.
    if (!QFile::copy(lancador, destino))
        return QString();
    QDir(dir.path()).mkdir("bin");
    if (!stub.isEmpty()) {
        QFile f(dir.filePath("bin/TarveloPOS_App"));
        if (!f.open(QIODevice::WriteOnly) || f.write(stub) != stub.size())
            return QString();
        // The script must be fully written before it is run, and Linux refuses to execute a file
        // that is still open for writing.
        f.close();
        f.setPermissions(executavel ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                    : QFile::ReadOwner | QFile::WriteOwner);
    }
    return destino;
}

void TstLancador::lancadorReal()
{
    QTemporaryDir dir;
    // The stub records its folder and arguments only once the test lets it
    // (at most 30 s on): the launcher must end while its program still runs.
    const QByteArray stub = "#!/bin/sh\ni=0\nwhile [ ! -e ../segue ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                            "{ pwd; echo \"$#:$0\"; } > ../corrida.tmp && mv ../corrida.tmp ../corrida.txt\n";
    const QString lancador = preparar(dir, stub, true);
    QVERIFY(!lancador.isEmpty());
    QProcess p;
    p.start(lancador, {"--ignorado"});
    // 10 s is well below the stub's 30 s, so a launcher that waited for its program would fail
    // here.
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(p.readAllStandardError(), QByteArray());
    // The stub is still held back, so its result must not exist yet; creating "segue" below
    // releases it.
    QVERIFY(!QFile::exists(dir.filePath("corrida.txt")));
    QFile segue(dir.filePath("segue"));
    QVERIFY(segue.open(QIODevice::WriteOnly));
    segue.close();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("corrida.txt")), 10000);
    QFile f(dir.filePath("corrida.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList linhas = QString::fromUtf8(f.readAll()).trimmed().split('\n');
    QCOMPARE(linhas.size(), 2);
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, which pwd can show differently.
    QCOMPARE(QFileInfo(linhas.at(0)).canonicalFilePath(), QFileInfo(dir.filePath("bin")).canonicalFilePath());
    // "0:" is the stub's argument count: the launcher was given --ignorado and must not pass it
    // on.
    QCOMPARE(linhas.at(1), "0:" + dir.filePath("bin/TarveloPOS_App"));
}

void TstLancador::lancadorRealSemPrograma()
{
    QTemporaryDir dir;
    const QString lancador = preparar(dir, QByteArray(), true);
    QVERIFY(!lancador.isEmpty());
    QProcess p;
    p.start(lancador);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 1);
    // On this system the message goes to the error output as title, colon and text, closed by a
    // line break.
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()),
             "TarveloPOS: Não encontrei a aplicação em:\n" + dir.filePath("bin/TarveloPOS_App")
                 + "\n\nInstalação incompleta ou corrompida.\n");
}

// The program exists, so the launcher gets past the "not found" message and fails at the start
// itself; the error number shown must be EACCES.
void TstLancador::lancadorRealProgramaNaoExecutavel()
{
    QTemporaryDir dir;
    const QString lancador = preparar(dir, "#!/bin/sh\nexit 0\n", false);
    QVERIFY(!lancador.isEmpty());
    QProcess p;
    p.start(lancador);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 1);
    const QString erro = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(erro.startsWith("TarveloPOS: Não foi possível iniciar a aplicação.\n" + dir.filePath("bin/TarveloPOS_App")),
             qPrintable(erro));
    QVERIFY2(erro.endsWith(QStringLiteral("Código de erro: %1\n").arg(EACCES)), qPrintable(erro));
}

// iconeDaJanela() makes pixmaps, which need a GUI application object.
QTEST_MAIN(TstLancador)
#include "tst_lancador.moc"
