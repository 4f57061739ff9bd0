// A safety copy, a manual backup, a restore and a label PDF that fail for
// lack of room, or on a read-only disk, say so in the text the staff see (the
// system's reason is otherwise only in the log). Each case runs in a child
// process inside its own user and mount namespace, on a small tmpfs.
#include "DiscoTeste.h"

#include "db/DatabaseManager.h"
#include "etiquetas/DadosEtiqueta.h"
#include "etiquetas/ModeloEtiqueta.h"
#include "etiquetas/PintorEtiqueta.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

#ifndef Q_OS_WIN
#include <sys/mount.h>
#endif

namespace {

// Child mode, run as root of a fresh user and mount namespace: each
// operation's error text, one line each.
int filho(const QString &caso, const QString &raiz)
{
#ifdef Q_OS_WIN
    Q_UNUSED(caso);
    Q_UNUSED(raiz);
    return 2;
#else
    const QString dados = raiz + "/data";
    QDir().mkpath(dados);
    if (::mount("tmpfs", QFile::encodeName(dados).constData(), "tmpfs", 0, "size=8m,mode=0700") != 0) {
        std::perror("mount");
        return 2;
    }
    DatabaseManager db;
    QString backup, erro;
    if (!db.ligarSqlite(dados + "/loja.sqlite") || !db.fazerBackupManual("antes", backup, erro))
        return 2;
    if (caso == QLatin1String("cheio")) {
        encherDisco(dados);
    } else {
        // A file system with an open database cannot turn read-only: closed
        // first, the copies then read the file itself.
        db.fechar();
        if (::mount(nullptr, QFile::encodeName(dados).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            std::perror("remount");
            return 2;
        }
    }
    QString caminho;
    erro.clear();
    dizerAoPai("seguranca", db.backupSeguranca(caminho, erro) ? QStringLiteral("ok") : erro);
    erro.clear();
    dizerAoPai("manual", db.fazerBackupManual("depois", caminho, erro) ? QStringLiteral("ok") : erro);
    erro.clear();
    dizerAoPai("reposicao", db.reporBackup(backup, erro) ? QStringLiteral("ok") : erro);
    DadosEtiqueta d;
    d.codigo = QStringLiteral("C1");
    d.designacao = QStringLiteral("Arroz agulha");
    d.preco = 1.29;
    d.copias = 40;
    erro.clear();
    dizerAoPai("etiquetas", gravarPdfEtiquetas(dados + "/etiquetas.pdf", {d}, modelosEtiquetaEmbutidos().at(0),
                                          OpcoesEtiqueta(), 0, &erro)
                           ? QStringLiteral("ok")
                           : erro);
    return 0;
#endif
}

} // namespace

class TstCopiaSemEspaco : public QObject {
    Q_OBJECT
private slots:
    void causa_data();
    void causa();
};

void TstCopiaSemEspaco::causa_data()
{
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("dito");
    QTest::newRow("disco cheio") << "cheio" << "está cheio";
    QTest::newRow("disco só de leitura") << "so_leitura" << "só permite leitura";
}

void TstCopiaSemEspaco::causa()
{
    QFETCH(QString, caso);
    QFETCH(QString, dito);
    QTemporaryDir dir;
    QMap<QString, QString> r;
    QString motivo;
    if (!correrFilhoEmNamespace({caso, dir.path()}, r, motivo))
        QSKIP(qPrintable(motivo));
    for (const char *operacao : {"seguranca", "manual", "reposicao", "etiquetas"}) {
        const QString texto = r.value(QLatin1String(operacao));
        QVERIFY2(texto.contains(dito), qPrintable(QLatin1String(operacao) + QStringLiteral(": ") + texto));
    }
    QVERIFY(r.value("seguranca").startsWith("Falha ao copiar"));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--filho") == 0)
        return filho(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TstCopiaSemEspaco t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_copiasemespaco.moc"
