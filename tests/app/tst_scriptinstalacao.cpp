// scripts/setup_and_run.sh on a copy of the tree, with the package manager,
// CMake and OpenSSL replaced by stand-ins: the program it starts is a small
// shell script that creates a shop file once and prints it. The stand-in of
// dpkg-query reports every package installed but those in faltam.txt.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TstScriptInstalacao : public QObject {
    Q_OBJECT
private slots:
    void init();
    void segundaExecucao_data();
    void segundaExecucao();
    void pacotesEmFalta_data();
    void pacotesEmFalta();
    void mesmosPacotesNaCi();

private:
    struct Execucao {
        // Stays -1 when the script did not finish in time or was ended by a signal, so it never
        // passes for a real exit code.
        int codigo = -1;
        QByteArray saida;
    };
    Execucao correr(const QStringList &argumentos);
    QByteArray loja() const;
    QStringList guardadas() const;
    QStringList linhas(const QString &ficheiro) const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

// Closed before the permissions are set, so the text is on disk by the time the file can be run.
static bool escreverExecutavel(const QString &caminho, const QByteArray &texto)
{
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly) || f.write(texto) != texto.size())
        return false;
    f.close();
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TstScriptInstalacao::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString raiz = m_dir->path();
    QVERIFY(QDir().mkpath(raiz + "/arvore/scripts"));
    QVERIFY(QDir().mkpath(raiz + "/stubs"));
    QVERIFY(QFile::copy(TARVELO_FONTE "/scripts/setup_and_run.sh", raiz + "/arvore/scripts/setup_and_run.sh"));
    const QByteArray r = raiz.toUtf8();
    // Adds one line of arguments for each call; if the file is missing, apt-get was never called.
    QVERIFY(escreverExecutavel(raiz + "/stubs/apt-get", "#!/bin/sh\necho \"$*\" >> " + r + "/apt.txt\n"));
    // Accepts only the exact query options expected and leaves with 2 otherwise. A package prints
    // nothing when its name is a whole line of faltam.txt; without that file all of them count as
    // installed.
    QVERIFY(escreverExecutavel(raiz + "/stubs/dpkg-query",
                               "#!/bin/sh\n"
                               "[ \"$1\" = -W ] && [ \"$2\" = '-f=${Package} ${db:Status-Status}\\n' ] || exit 2\n"
                               "shift 2\n"
                               "for p; do\n"
                               "  grep -qxF \"$p\" " + r + "/faltam.txt 2>/dev/null || echo \"$p installed\"\n"
                               "done\n"));
    QVERIFY(escreverExecutavel(raiz + "/stubs/sudo", "#!/bin/sh\nexec \"$@\"\n"));
    // Writes to its third argument, so the script's call has to keep the output path in that
    // position.
    QVERIFY(escreverExecutavel(raiz + "/stubs/openssl", "#!/bin/sh\necho chave > \"$3\"\n"));
    // Configuring leaves the build file; "cmake --build build" leaves a
    // program that opens (or creates) the shop. Every step is recorded.
    QVERIFY(escreverExecutavel(raiz + "/stubs/cmake",
                               "#!/bin/sh\n"
                               "if [ \"$1\" != --build ]; then\n"
                               "  echo \"$*\" >> ../configuracoes.txt\n"
                               "  mkdir -p build && touch build/build.ninja\n"
                               "  exit 0\n"
                               "fi\n"
                               "echo \"$*\" >> ../construcoes.txt\n"
                               "mkdir -p build/bin\n"
                               "cat > build/bin/TarveloPOS_App <<'FIM'\n"
                               "#!/bin/sh\n"
                               "mkdir -p build/data\n"
                               "[ -f build/data/loja.sqlite ] || echo \"loja $$\" > build/data/loja.sqlite\n"
                               "cat build/data/loja.sqlite\n"
                               "FIM\n"
                               "chmod +x build/bin/TarveloPOS_App\n"));
}

TstScriptInstalacao::Execucao TstScriptInstalacao::correr(const QStringList &argumentos)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", m_dir->path() + "/stubs:" + env.value("PATH"));
    // A signing key set on the machine that runs the tests must not change what the script does.
    env.remove("TARVELO_CHAVE_ASSINATURA");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("bash", QStringList{m_dir->path() + "/arvore/scripts/setup_and_run.sh"} + argumentos);
    Execucao r;
    // After a minute the default result is returned, and the QProcess destructor kills what is
    // still running.
    if (!p.waitForFinished(60000))
        return r;
    r.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.saida = p.readAll();
    return r;
}

QByteArray TstScriptInstalacao::loja() const
{
    QFile f(m_dir->path() + "/arvore/build/data/loja.sqlite");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// No file means no call was recorded, and gives an empty list.
QStringList TstScriptInstalacao::linhas(const QString &ficheiro) const
{
    QFile f(m_dir->path() + QLatin1Char('/') + ficheiro);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The shops moved aside; the current folder is plain "data", without the hyphen, and does not
// match.
QStringList TstScriptInstalacao::guardadas() const
{
    return QDir(m_dir->path() + "/arvore/build").entryList({"data-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
}

void TstScriptInstalacao::segundaExecucao_data()
{
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<int>("codigo");
    QTest::addColumn<bool>("mesmaLoja");
    QTest::addColumn<bool>("antigaGuardada");
    QTest::newRow("no option: the shop is kept") << QStringList() << 0 << true << false;
    QTest::newRow("--fresh-data: new shop, old one moved aside") << QStringList{"--fresh-data"} << 0 << false << true;
    // Code 2 and an unchanged shop: a mistyped option must stop the script before it does anything
    // to the data.
    QTest::newRow("unknown option: nothing touched") << QStringList{"--fresh"} << 2 << true << false;
}

void TstScriptInstalacao::segundaExecucao()
{
    QFETCH(QStringList, argumentos);
    QFETCH(int, codigo);
    QFETCH(bool, mesmaLoja);
    QFETCH(bool, antigaGuardada);

    // The first run has no options in every row, so that there is a shop for the second to keep or
    // to move aside.
    const Execucao primeira = correr({});
    QVERIFY2(primeira.codigo == 0, primeira.saida.constData());
    const QByteArray lojaAntes = loja();
    QVERIFY(lojaAntes.startsWith("loja "));
    QVERIFY(QFile::exists(m_dir->path() + "/arvore/build/chave_assinatura.pem"));
    // Starting needs the program and its launcher, not the tests and benches.
    QFile construcoes(m_dir->path() + "/construcoes.txt");
    QVERIFY(construcoes.open(QIODevice::ReadOnly));
    const QByteArray passo = construcoes.readAll().trimmed();
    // Only the two ends are fixed, so the script may put other build options between them.
    QVERIFY2(passo.startsWith("--build build ") && passo.endsWith(" --target TarveloPOS_App TarveloPOS"), passo.constData());

    const Execucao segunda = correr(argumentos);
    QVERIFY2(segunda.codigo == codigo, segunda.saida.constData());
    QCOMPARE(loja() == lojaAntes, mesmaLoja);
    QVERIFY(loja().startsWith("loja "));
    const QStringList g = guardadas();
    QCOMPARE(g.size(), antigaGuardada ? 1 : 0);
    if (antigaGuardada) {
        QFile f(m_dir->path() + "/arvore/build/" + g.first() + "/loja.sqlite");
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The old shop must be found whole in the folder moved aside, and the script's output must
        // name that folder so the user can find it.
        QCOMPARE(f.readAll(), lojaAntes);
        QVERIFY2(segunda.saida.contains(g.first().toUtf8()), segunda.saida.constData());
    }
}

// The packages the script names, in its order.
static QStringList pacotesDoScript()
{
    // Reads the text between "PACOTES=(" and the first line that starts with ")". Everything in
    // between is split at white space, so the list in the script must hold package names only: the
    // words of a comment there would count as packages.
    QFile f(TARVELO_FONTE "/scripts/setup_and_run.sh");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString texto = QString::fromUtf8(f.readAll());
    const qsizetype inicio = texto.indexOf(QLatin1String("PACOTES=("));
    const qsizetype fim = texto.indexOf(QLatin1String("\n)"), inicio);
    if (inicio < 0 || fim < 0)
        return {};
    // sizeof counts the closing null too: 10 - 1 = 9, the length of the opening text, so the cut
    // begins right after the parenthesis.
    const qsizetype de = inicio + qsizetype(sizeof("PACOTES=(")) - 1;
    return texto.mid(de, fim - de).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

void TstScriptInstalacao::pacotesEmFalta_data()
{
    QTest::addColumn<QStringList>("faltam");
    QTest::newRow("every package installed: no package manager at all") << QStringList();
    QTest::newRow("two missing: the index, then only those two") << QStringList{"cmake", "qt6-translations-l10n"};
}

void TstScriptInstalacao::pacotesEmFalta()
{
    QFETCH(QStringList, faltam);
    const QStringList todos = pacotesDoScript();
    // Guards against a list that was not found or was cut short, which would let the checks below
    // pass without testing much.
    QVERIFY(todos.size() > 10);
    for (const QString &p : faltam)
        QVERIFY2(todos.contains(p), qPrintable(p));
    QFile f(m_dir->path() + "/faltam.txt");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(faltam.join(QLatin1Char('\n')).toUtf8() + "\n");
    f.close();

    const Execucao primeira = correr({});
    QVERIFY2(primeira.codigo == 0, primeira.saida.constData());
    const QStringList apt = linhas("apt.txt");
    if (faltam.isEmpty()) {
        QVERIFY2(apt.isEmpty(), qPrintable(apt.join(QLatin1Char('\n'))));
    } else {
        // The whole record is compared, so the index must be refreshed first and exactly once, and
        // the packages named in the order the script lists them.
        QCOMPARE(apt, (QStringList{"update", "install -y --no-install-recommends " + faltam.join(QLatin1Char(' '))}));
    }
    // A second run with everything there configures nothing again and asks
    // nothing; the build step itself finds what changed.
    QVERIFY(QFile::remove(m_dir->path() + "/faltam.txt"));
    const Execucao segunda = correr({});
    QVERIFY2(segunda.codigo == 0, segunda.saida.constData());
    // The record is the same as after the first run, so apt-get was not called again.
    QCOMPARE(linhas("apt.txt"), apt);
    QCOMPARE(linhas("configuracoes.txt").size(), 1);
    // One build for each run, against a single configuration for both.
    QCOMPARE(linhas("construcoes.txt").size(), 2);
}

// CI builds and draws the screens with what a shop installs.
void TstScriptInstalacao::mesmosPacotesNaCi()
{
    const QStringList script = pacotesDoScript();
    QVERIFY(!script.isEmpty());
    QFile f(TARVELO_FONTE "/.ci/run");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString ci = QString::fromUtf8(f.readAll());
    const qsizetype inicio = ci.indexOf(QLatin1String("apt-get install"));
    const qsizetype fim = ci.indexOf(QLatin1String(">/dev/null"), inicio);
    QVERIFY(inicio >= 0 && fim > inicio);
    // Line-continuation backslashes become spaces so that only words are left. The command and its
    // options stay among them, which does no harm, as only the script's packages are looked up.
    const QStringList naCi =
        ci.mid(inicio, fim - inicio).replace(QLatin1Char('\\'), QLatin1Char(' ')).simplified().split(QLatin1Char(' '));
    // The check goes one way: CI may install more than the script does, but not less. All the
    // missing names are gathered first, so one failure shows the complete list.
    QStringList faltam;
    for (const QString &p : script)
        if (!naCi.contains(p))
            faltam << p;
    QVERIFY2(faltam.isEmpty(), qPrintable(".ci/run does not install " + faltam.join(QLatin1String(", "))));
}

QTEST_GUILESS_MAIN(TstScriptInstalacao)
#include "tst_scriptinstalacao.moc"
