#include "CentralFalsa.h"

#include "backup/BackupFicheiros.h"
#include "db/DatabaseManager.h"
#include "sync/WebSyncClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>

// A history restore killed while its download arrives leaves the download
// where the next start clears it, and the next restore goes through.
class TstRestauroInterrompido : public QObject {
    Q_OBJECT
private slots:
    void mortoADescarregar();
};

namespace {

const QString kChave = QStringLiteral("chave-da-loja-91");
constexpr int kLoja = 7;

QStringList descargas(const QString &pasta)
{
    return QDir(pasta).entryList({QStringLiteral("*.reposicao_*")}, QDir::Files | QDir::Hidden);
}

// Child mode: a restore whose reply trickles in for minutes; says "a meio"
// once bytes of it are on disk, wherever, then waits to be killed.
int filhoRestaurar(const QString &bd)
{
    DatabaseManager db;
    if (!db.ligarSqlite(bd))
        return 3;
    CentralFalsa central;
    if (!central.iniciar())
        return 3;
    RespostaCentral lenta = RespostaCentral::json(
        QJsonDocument(QJsonObject{{"ok", true}, {"docs", QJsonArray{}}, {"enchimento", QString(2 << 20, 'a')}})
            .toJson(QJsonDocument::Compact));
    lenta.gotas = 2000;
    lenta.gotaMs = 50;
    central.rota("/api/sync/restaurar.php", lenta);
    WebSyncClient cliente(&db);
    cliente.configurar(central.url(), kChave, kLoja);
    cliente.restaurarHistorico([](const ResultadoRestauro &r) {
        std::fprintf(stderr, "acabou antes de morrer: %s\n", r.erro.toUtf8().constData());
        QCoreApplication::exit(3);
    });
    // The download beside the database, or any file in the temporary folder.
    const QString pasta = QFileInfo(bd).absolutePath();
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        QFileInfoList ficheiros = QDir::temp().entryInfoList(QDir::Files | QDir::Hidden);
        for (const QString &n : descargas(pasta))
            ficheiros << QFileInfo(pasta + QLatin1Char('/') + n);
        for (const QFileInfo &f : std::as_const(ficheiros)) {
            if (f.size() > 0) {
                std::fputs("a meio\n", stdout);
                std::fflush(stdout);
                vigia.stop();
                return;
            }
        }
    });
    vigia.start(20);
    return QCoreApplication::exec();
}

} // namespace

void TstRestauroInterrompido::mortoADescarregar()
{
    QTemporaryDir dados;
    QVERIFY(dados.isValid());
    const QString bd = dados.path() + QStringLiteral("/loja.sqlite");

    QProcess filho;
    filho.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--restaurar"), bd});
    QVERIFY(filho.waitForStarted(10000));
    QByteArray saida;
    while (!saida.contains("a meio") && filho.waitForReadyRead(60000))
        saida += filho.readAllStandardOutput();
    QVERIFY2(saida.contains("a meio"), filho.readAllStandardError().constData());
    filho.kill();
    QVERIFY(filho.waitForFinished(10000));

    // The half download lies beside the database, not in a shared folder.
    const QStringList restos = descargas(dados.path());
    QCOMPARE(restos.size(), 1);
    QVERIFY(restos.at(0).endsWith(QLatin1String(".parcial")));

    // The next start clears it and leaves the shop.
    QCOMPARE(db_limparRestosReposicao(bd), restos);
    QCOMPARE(descargas(dados.path()), QStringList());
    QVERIFY(QFileInfo::exists(bd));

    // A restore started again goes through and leaves nothing behind.
    DatabaseManager db;
    QVERIFY(db.ligarSqlite(bd));
    CentralFalsa central;
    QVERIFY(central.iniciar());
    const QJsonObject docUm{{"id", 501},           {"uid", "D1"},          {"tipo_doc", 1},        {"posto", 1},
                            {"numero", 1},         {"doc_serie", "A2026"}, {"doc_type", "FS"},     {"d_doc", "2026-03-01"},
                            {"h_doc", "10:00:00"}, {"d_sys", "2026-03-01T10:00:00"},                {"tot_valor", 12.5},
                            {"tot_liquido", 10.16}, {"tot_iva", 2.34},     {"emitido", 1},         {"num_cf", 0},
                            {"anulado", 0},        {"n_reimp", 0}};
    central.rota("/api/sync/restaurar.php",
                 RespostaCentral::json(QJsonDocument(QJsonObject{{"ok", true}, {"docs", QJsonArray{docUm}}})
                                           .toJson(QJsonDocument::Compact)));
    WebSyncClient cliente(&db);
    cliente.configurar(central.url(), kChave, kLoja);
    QString erro;
    int docs = 0;
    QVERIFY2(cliente.restaurarHistorico(erro, &docs), qPrintable(erro));
    QCOMPARE(docs, 1);
    QCOMPARE(descargas(dados.path()), QStringList());
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--restaurar") == 0)
        return filhoRestaurar(QString::fromLocal8Bit(argv[2]));
    TstRestauroInterrompido t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_restaurointerrompido.moc"
