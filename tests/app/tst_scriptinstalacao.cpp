// scripts/setup_and_run.sh on a copy of the tree, with the package manager,
// CMake and OpenSSL replaced by stand-ins: the program it starts is a small
// shell script that creates a shop file once and prints it.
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

private:
    struct Execucao {
        int codigo = -1;
        QByteArray saida;
    };
    Execucao correr(const QStringList &argumentos);
    QByteArray loja() const;
    QStringList guardadas() const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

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
    const QByteArray nada = "#!/bin/sh\nexit 0\n";
    QVERIFY(escreverExecutavel(raiz + "/stubs/apt-get", nada));
    QVERIFY(escreverExecutavel(raiz + "/stubs/sudo", "#!/bin/sh\nexec \"$@\"\n"));
    QVERIFY(escreverExecutavel(raiz + "/stubs/openssl", "#!/bin/sh\necho chave > \"$3\"\n"));
    // "cmake --build build" leaves a program that opens (or creates) the shop;
    // every build step is recorded.
    QVERIFY(escreverExecutavel(raiz + "/stubs/cmake",
                               "#!/bin/sh\n"
                               "[ \"$1\" = --build ] || exit 0\n"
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
    env.remove("TARVELO_CHAVE_ASSINATURA");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("bash", QStringList{m_dir->path() + "/arvore/scripts/setup_and_run.sh"} + argumentos);
    Execucao r;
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
    QTest::newRow("unknown option: nothing touched") << QStringList{"--fresh"} << 2 << true << false;
}

void TstScriptInstalacao::segundaExecucao()
{
    QFETCH(QStringList, argumentos);
    QFETCH(int, codigo);
    QFETCH(bool, mesmaLoja);
    QFETCH(bool, antigaGuardada);

    const Execucao primeira = correr({});
    QVERIFY2(primeira.codigo == 0, primeira.saida.constData());
    const QByteArray lojaAntes = loja();
    QVERIFY(lojaAntes.startsWith("loja "));
    QVERIFY(QFile::exists(m_dir->path() + "/arvore/build/chave_assinatura.pem"));
    // Starting needs the program and its launcher, not the tests and benches.
    QFile construcoes(m_dir->path() + "/construcoes.txt");
    QVERIFY(construcoes.open(QIODevice::ReadOnly));
    const QByteArray passo = construcoes.readAll().trimmed();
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
        QCOMPARE(f.readAll(), lojaAntes);
        QVERIFY2(segunda.saida.contains(g.first().toUtf8()), segunda.saida.constData());
    }
}

QTEST_GUILESS_MAIN(TstScriptInstalacao)
#include "tst_scriptinstalacao.moc"
