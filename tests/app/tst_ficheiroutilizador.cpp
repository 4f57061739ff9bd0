// Files written for the user: whole or not at all, never through a link or
// into anything but a regular file at the final name, owner-only.
#include "app/FicheiroUtilizador.h"
#include "app/Pastas.h"
#include "i18n/I18n.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

// Whole content, or an empty array when the file cannot be opened; a missing and an empty file
// look the same here.
QByteArray ler(const QString &caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed check returns from this helper only: the test is marked as failed, but the caller goes
// on.
void escrever(const QString &caminho, const QByteArray &dados)
{
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(dados), qint64(dados.size()));
}

// The permissions Qt reports for mode 0600, or 0700 for a folder. Qt gives the current user's
// rights beside the owner's, so both sets are needed for an exact comparison.
QFileDevice::Permissions soDono(bool pasta)
{
    QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
        | QFileDevice::WriteUser;
    if (pasta)
        p |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    return p;
}

} // namespace

class TstFicheiroUtilizador : public QObject {
    Q_OBJECT
private slots:
    void destinos_data();
    void destinos();
    void ligacaoPlantadaDuranteAEscrita();
    void semConfirmarNadaFica();
    void pastasNovasSoDoDono();
};

void TstFicheiroUtilizador::destinos_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<bool>("gravado");
    QTest::newRow("nome novo") << "nada" << true;
    QTest::newRow("ficheiro anterior") << "ficheiro" << true;
    QTest::newRow("ligação para um ficheiro") << "ligacao" << false;
    // The link's target does not exist, so a plain open for writing would create it through the
    // link.
    QTest::newRow("ligação pendente") << "pendente" << false;
    QTest::newRow("pasta") << "pasta" << false;
    // Opening a FIFO for writing normally blocks until there is a reader, so a wrong answer here
    // could hang instead of failing.
    QTest::newRow("FIFO") << "fifo" << false;
}

void TstFicheiroUtilizador::destinos()
{
    QFETCH(QString, tipo);
    QFETCH(bool, gravado);
#ifndef Q_OS_WIN
    // With no mask, a file made with default rights would be open to everybody; the owner-only
    // result must then come from the code under test.
    const mode_t umaskAntes = ::umask(0);
#endif
    QTemporaryDir dir;
    const QString alvo = dir.filePath("vitima.txt");
    escrever(alvo, "dados da vítima");
    const QString final = dir.filePath("relatorio.pdf");
    if (tipo == "ficheiro")
        escrever(final, "versão antiga");
    else if (tipo == "ligacao")
        QVERIFY(QFile::link(alvo, final));
    else if (tipo == "pendente")
        QVERIFY(QFile::link(dir.filePath("criado_pela_ligacao"), final));
    else if (tipo == "pasta")
        QVERIFY(QDir().mkdir(final));
#ifndef Q_OS_WIN
    else if (tipo == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(final).constData(), 0600), 0);
#endif

    FicheiroUtilizador f(final);
    // A bad destination may be refused here or in confirmar(); the test accepts either, as ok ends
    // up false both ways.
    bool ok = f.abrir();
    if (ok) {
        // Thirteen characters but 14 bytes, since "ú" takes two in UTF-8.
        QCOMPARE(f.dispositivo()->write("novo conteúdo"), qint64(14));
        ok = f.confirmar();
    }
#ifndef Q_OS_WIN
    ::umask(umaskAntes);
#endif
    QCOMPARE(ok, gravado);
    // Checked in every row: whatever stands at the final name, the other file keeps its content.
    QCOMPARE(ler(alvo), QByteArray("dados da vítima"));
    if (gravado) {
        QVERIFY(f.erro().isEmpty());
        QCOMPARE(ler(final), QByteArray("novo conteúdo"));
        QCOMPARE(QFile::permissions(final), soDono(false));
    } else {
        // The refusals share one message, which names the final path with the platform's
        // separators.
        QCOMPARE(f.erro(), I18n::t("ficheiro.erro_destino", {{"caminho", QDir::toNativeSeparators(final)}}));
        if (tipo == "ligacao" || tipo == "pendente")
            QVERIFY(QFileInfo(final).isSymLink());
        QVERIFY(!QFile::exists(dir.filePath("criado_pela_ligacao")));
    }
    // Only what the test made is left: no temporary file.
    QStringList esperados{"relatorio.pdf", "vitima.txt"};
    // Hidden shows temporary files with a leading dot, and System is needed for the FIFO and the
    // dangling link to be listed. Sorting by name matches the order of esperados.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                        QDir::Name),
             esperados);
}

// The final name is free when abrir() succeeds and becomes a link before confirmar(), so a check
// made only at opening would not be enough.
void TstFicheiroUtilizador::ligacaoPlantadaDuranteAEscrita()
{
    QTemporaryDir dir;
    const QString alvo = dir.filePath("vitima.txt");
    escrever(alvo, "intacto");
    const QString final = dir.filePath("export.xml");
    FicheiroUtilizador f(final);
    QVERIFY(f.abrir());
    QVERIFY(f.dispositivo()->write("<x/>") == 4);
    QVERIFY(QFile::link(alvo, final));
    QVERIFY(!f.confirmar());
    QCOMPARE(f.erro(), I18n::t("ficheiro.erro_destino", {{"caminho", QDir::toNativeSeparators(final)}}));
    QCOMPARE(ler(alvo), QByteArray("intacto"));
    QVERIFY(QFileInfo(final).isSymLink());
    // Exactly the victim and the planted link: the refused write leaves no temporary file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(), 2);
}

void TstFicheiroUtilizador::semConfirmarNadaFica()
{
    QTemporaryDir dir;
    const QString final = dir.filePath("etiquetas.pdf");
    escrever(final, "anterior");
    {
        // Destroyed at the end of the block without confirmar(), which must drop the half-written
        // content and keep the earlier file.
        FicheiroUtilizador f(final);
        QVERIFY(f.abrir());
        QVERIFY(f.dispositivo()->write("meio") == 4);
    }
    QCOMPARE(ler(final), QByteArray("anterior"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"etiquetas.pdf"});
}

void TstFicheiroUtilizador::pastasNovasSoDoDono()
{
#ifdef Q_OS_WIN
    QSKIP("POSIX modes");
#else
    QTemporaryDir dir;
    const mode_t antes = ::umask(0);
    // None of the three folders exists yet, so opening has to create them, each one 0700 and not
    // just the last.
    FicheiroUtilizador f(dir.filePath("a/b/c/inventario.csv"));
    // Results are kept in variables so that the umask is restored before the first check that
    // could leave the function.
    const bool aberto = f.abrir();
    const bool confirmado = aberto && f.dispositivo()->write("x") == 1 && f.confirmar();
    const bool pasta = criarPastaPrivada(dir.filePath("d/e"));
    ::umask(antes);
    QVERIFY(confirmado);
    QVERIFY(pasta);
    for (const char *p : {"a", "a/b", "a/b/c", "d", "d/e"})
        QVERIFY2(QFile::permissions(dir.filePath(p)) == soDono(true), p);
    QCOMPARE(QFile::permissions(dir.filePath("a/b/c/inventario.csv")), soDono(false));
#endif
}

QTEST_GUILESS_MAIN(TstFicheiroUtilizador)
#include "tst_ficheiroutilizador.moc"
