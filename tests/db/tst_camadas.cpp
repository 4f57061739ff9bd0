// The layers of the sources, read from their #include lines: the station
// network sits above the data areas it serves (only net and the screens
// include net/), and nothing in the core library includes a screen header.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// "area/path: included" for every file under raiz (src) outside the areas in
// permitidas whose #include names a header under proibida ("net", "ui").
QStringList violacoes(const QString &raiz, const QString &proibida, const QSet<QString> &permitidas)
{
    static const QRegularExpression inclusao(QStringLiteral("^\\s*#\\s*include\\s*[<\"]([^>\"]+)[>\"]"));
    QStringList r;
    const QDir base(raiz);
    QDirIterator it(raiz, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString caminho = it.next();
        const QString relativo = base.relativeFilePath(caminho);
        if (permitidas.contains(relativo.section(QLatin1Char('/'), 0, 0)))
            continue;
        QFile f(caminho);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            r << relativo + QStringLiteral(": ilegível");
            continue;
        }
        while (!f.atEnd()) {
            const QString linha = QString::fromUtf8(f.readLine());
            const QRegularExpressionMatch m = inclusao.match(linha);
            if (m.hasMatch() && m.captured(1).section(QLatin1Char('/'), 0, 0) == proibida)
                r << relativo + QStringLiteral(": ") + m.captured(1);
        }
    }
    r.sort();
    return r;
}

bool escrever(const QString &caminho, const QByteArray &texto)
{
    QDir().mkpath(QFileInfo(caminho).path());
    QFile f(caminho);
    return f.open(QIODevice::WriteOnly) && f.write(texto) == texto.size();
}

} // namespace

class TstCamadas : public QObject {
    Q_OBJECT
private slots:
    void regras_data();
    void regras();
    void verificacaoApanhaOQueQuebra();
};

void TstCamadas::regras_data()
{
    QTest::addColumn<QString>("proibida");
    QTest::addColumn<QStringList>("permitidas");
    // Terminal forwarding goes through db/ServidorRemoto.h, never a net/ header.
    QTest::newRow("só net e os ecrãs incluem net/") << "net" << QStringList{"net", "ui"};
    // The core library (everything but the screens and the program entry) has no widgets.
    QTest::newRow("o core não inclui ui/") << "ui" << QStringList{"ui", "main"};
}

void TstCamadas::regras()
{
    QFETCH(QString, proibida);
    QFETCH(QStringList, permitidas);
    const QString src = QStringLiteral(TARVELO_FONTE "/src");
    QVERIFY(QFileInfo(src + QStringLiteral("/db/DatabaseManager.h")).isFile());
    const QStringList encontradas = violacoes(src, proibida, QSet<QString>(permitidas.cbegin(), permitidas.cend()));
    QVERIFY2(encontradas.isEmpty(), qPrintable(encontradas.join(QLatin1Char('\n'))));
}

// The check on a small tree: each kind of include it must see, and the ones it must let pass.
void TstCamadas::verificacaoApanhaOQueQuebra()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString src = dir.path() + QStringLiteral("/src");
    QVERIFY(escrever(src + "/caixa/A.cpp", "#include \"db/DatabaseManager.h\"\n#include \"net/RemoteDatabaseClient.h\"\n"));
    QVERIFY(escrever(src + "/fiscal/B.h", "#pragma once\n#  include <ui/MainWindow.h>\n"));
    QVERIFY(escrever(src + "/sala/C.cpp", "// #include \"net/LocalServer.h\" stays a comment\n#include \"netx/Y.h\"\n"));
    QVERIFY(escrever(src + "/net/D.cpp", "#include \"net/LocalServer.h\"\n#include \"db/DatabaseManager.h\"\n"));
    QVERIFY(escrever(src + "/ui/E.cpp", "#include \"net/ChaveRede.h\"\n#include \"ui/MainWindow.h\"\n"));
    QVERIFY(escrever(src + "/main/main.cpp", "#include \"ui/app/Arranque.h\"\n"));
    QVERIFY(escrever(src + "/db/F.txt", "#include \"net/X.h\"\n"));

    QCOMPARE(violacoes(src, "net", {"net", "ui"}), QStringList{"caixa/A.cpp: net/RemoteDatabaseClient.h"});
    QCOMPARE(violacoes(src, "ui", {"ui", "main"}), QStringList{"fiscal/B.h: ui/MainWindow.h"});
}

QTEST_GUILESS_MAIN(TstCamadas)
#include "tst_camadas.moc"
