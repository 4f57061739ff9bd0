// A start on a full disk or on a read-only data folder says so (not that the
// database is damaged) and leaves the shop as it was. Each case runs in a
// child process inside its own user and mount namespace, on a small tmpfs.
#include "DiscoTeste.h"

#include "db/DatabaseManager.h"
#include "ui/app/Arranque.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <cstdio>

#ifndef Q_OS_WIN
#include <sys/mount.h>
#endif

namespace {

// SHA-256 of the whole file in hex, or an empty array when the file cannot be opened.
QByteArray resumo(const QString &caminho)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

// Runs the program's own start with its windows replaced by callbacks: the connection error lands
// in erro, the wizard answers false, and the main window is a bare widget. Returns the start's
// exit code.
int arrancar(QString &erro)
{
    CaixasArranque c;
    c.erroLigacao = [&erro](const QString &t) { erro = t; };
    c.assistente = [](DatabaseManager *) { return false; };
    c.janelaPrincipal = [](DatabaseManager *) -> QWidget * { return new QWidget; };
    // The quit is queued and delivered once exec() runs; a direct quit() before exec() would have
    // no effect and the child would hang when the start succeeds.
    c.cicloEventos = [] {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return QApplication::exec();
    };
    return executarArranque(c);
}

// Child mode, run as root of a fresh user and mount namespace.
int filho(const QString &caso, const QString &raiz)
{
#ifdef Q_OS_WIN
    Q_UNUSED(caso);
    Q_UNUSED(raiz);
    return 2;
#else
    const QString inst = raiz + "/inst";
    const QString dados = inst + "/data";
    const QString bd = dados + "/loja.sqlite";
    QDir().mkpath(inst);
    // A 4 MB file system of its own, so that filling it or making it read-only touches nothing
    // outside this mount.
    if (::mount("tmpfs", QFile::encodeName(inst).constData(), "tmpfs", 0, "size=4m,mode=0700") != 0) {
        std::perror("mount");
        return 2;
    }
    // Both variables point below raiz and are set before the first DatabaseManager and before the
    // start.
    qputenv("APPIMAGE", (inst + "/TarveloPOS.AppImage").toUtf8());
    qputenv("ProgramData", (raiz + "/pd").toUtf8());
    QDir().mkpath(dados);

    const bool novo = caso == "cheio_sem_loja";
    if (!novo) {
        // The shop is made while the disk can still be written, with a name of its own, so that
        // reading "Viva" at the end proves the same data came back.
        DatabaseManager db;
        if (!db.ligarSqlite(bd) || !db.configSet("loja_nome", "Viva"))
            return 2;
        // Closed before the digest is taken, so that the bytes compared later are those of a
        // database at rest.
        db.fechar();
        db.protegerFicheiroBd();
    }
    const QByteArray antes = resumo(bd);

    // The prefix covers both "cheio" and "cheio_sem_loja"; the remaining case remounts the folder
    // read-only.
    if (caso.startsWith("cheio")) {
        encherDisco(dados);
    } else if (::mount(nullptr, QFile::encodeName(inst).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        std::perror("remount");
        return 2;
    }

    QString erro;
    // Has to come before the next line, because the start run here is what fills erro.
    dizerAoPai("rc", QString::number(arrancar(erro)));
    dizerAoPai("erro", erro);
    // Nothing changed; with no shop before, nothing half-made either.
    dizerAoPai("igual", (novo ? QFileInfo(bd).size() == 0 : resumo(bd) == antes) ? "1" : "0");

    // Space or writing back: the shop opens as it was.
    if (caso.startsWith("cheio"))
        QFile::remove(dados + "/enchimento");
    else if (::mount(nullptr, QFile::encodeName(inst).constData(), nullptr, MS_REMOUNT, nullptr) != 0)
        return 2;
    DatabaseManager db;
    if (!db.ligarSqlite(bd)) {
        dizerAoPai("depois", "não abriu: " + db.ultimoErro());
        return 0;
    }
    QSqlQuery q(db.ligacao());
    // quick_check answers with the single row "ok" when it finds nothing wrong; a failed query
    // leaves the text empty and the comparison in the parent fails.
    const QString verificacao = q.exec("PRAGMA quick_check") && q.next() ? q.value(0).toString() : QString();
    dizerAoPai("depois", db.configStr("loja_nome") + "|" + verificacao);
    return 0;
#endif
}

} // namespace

class TstDiscoSemEscrita : public QObject {
    Q_OBJECT
private slots:
    void arranque_data();
    void arranque();
};

void TstDiscoSemEscrita::arranque_data()
{
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("dito");
    QTest::addColumn<QString>("depois");
    QTest::newRow("disco cheio") << "cheio" << "está cheio" << "Viva|ok";
    // The child sets no name in this case, so the expected one is what a newly created database
    // holds.
    QTest::newRow("disco cheio, loja nova") << "cheio_sem_loja" << "está cheio" << QString::fromUtf8("Tarvelo — Loja 1|ok");
    QTest::newRow("pasta só de leitura") << "so_leitura" << "só permite leitura" << "Viva|ok";
}

void TstDiscoSemEscrita::arranque()
{
    QFETCH(QString, caso);
    QFETCH(QString, dito);
    QFETCH(QString, depois);
    QTemporaryDir dir;
    QMap<QString, QString> r;
    QString motivo;
    // Where the namespace cannot be had the case is skipped, not failed.
    if (!correrFilhoEmNamespace({caso, dir.path()}, r, motivo))
        QSKIP(qPrintable(motivo));
    QCOMPARE(r.value("rc"), QString("1"));
    QVERIFY2(r.value("erro").contains(dito), qPrintable(r.value("erro")));
    QVERIFY2(!r.value("erro").contains("não é uma base de dados legível"), qPrintable(r.value("erro")));
    QCOMPARE(r.value("igual"), QString("1"));
    QCOMPARE(r.value("depois"), depois);
}

int main(int argc, char **argv)
{
    // Made before the branch because the child needs it too: arrancar() creates a widget and runs
    // an event loop.
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--filho") == 0)
        return filho(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TstDiscoSemEscrita t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_discosemescrita.moc"
