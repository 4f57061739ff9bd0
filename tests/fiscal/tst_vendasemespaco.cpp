// A sale, and the table account a cashier fills before it, on a full disk:
// the staff read, in their language, that the disk of the shop's folder is
// full (not SQLite's English "database or disk is full"), and nothing of the
// sale is left behind. Each case runs in a child process inside its own user
// and mount namespace, on a small tmpfs.
#include "DiscoTeste.h"
#include "FiscalTeste.h"
#include "TestSupport.h"

#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "pagamento/Parcela.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>

#ifndef Q_OS_WIN
#include <sys/mount.h>
#endif

namespace {

const int kOperador = 7;

// Child mode, run as root of a fresh user and mount namespace: the shop on a
// tmpfs of its own, filled, then a sale and a table account's change.
int filho(const QString &idioma, const QString &raiz)
{
#ifdef Q_OS_WIN
    Q_UNUSED(idioma);
    Q_UNUSED(raiz);
    return 2;
#else
    const QString disco = raiz + "/disco";
    QDir().mkpath(disco);
    if (::mount("tmpfs", QFile::encodeName(disco).constData(), "tmpfs", 0, "size=8m,mode=0700") != 0) {
        std::perror("mount");
        return 2;
    }
    // The shop's folder and the signing key on that disk.
    qputenv("TMPDIR", QFile::encodeName(disco));
    ChaveTeste chave;
    auto t = std::make_unique<BdTeste>();
    if (!chave.valida() || !t->valido() || !registarSeriesTeste(*t, tiposDocumentoTeste()) || !empresaTeste(*t)
        || !operadorTeste(*t, kOperador) || !abrirCaixaTeste(*t, kOperador)
        || !t->exec("INSERT INTO artigos (codigo, designacao, preco1, uid) VALUES ('A1', 'Bica', 0.8, 'uid-a1')"))
        return 2;
    AppFiscal::carregar(&t->db());
    I18n::definirIdiomaGlobal(&t->db(), idioma);
    const int artigo = t->valor("SELECT id FROM artigos WHERE codigo = 'A1'").toInt();
    const int conta = t->db().abrirConta(1, kOperador, QString());
    if (artigo <= 0 || conta <= 0)
        return 2;
    dizerAoPai("pasta", QDir::toNativeSeparators(t->pasta()));

    encherDisco(disco);
    const ResultadoVenda r = t->db().registarVendaReal({}, {itemTeste(artigo, QStringLiteral("A1"), 0.8, 500)},
                                                       {Parcela{QStringLiteral("cash"), 400.0, 400.0}}, kOperador, {},
                                                       {}, QString());
    dizerAoPai("venda", r.ok ? QStringLiteral("ok") : r.erro);
    dizerAoPai("documentos", t->valor("SELECT COUNT(*) FROM docs").toString());

    QList<ItemComanda> itens;
    for (int i = 0; i < 400; ++i)
        itens << itemTeste(artigo, QStringLiteral("A1"), 0.8, 1);
    dizerAoPai("conta", t->db().atualizarConta(conta, itens, 320.0) ? QStringLiteral("ok") : t->db().ultimoErro());
    return 0;
#endif
}

} // namespace

class TstVendaSemEspaco : public QObject {
    Q_OBJECT
private slots:
    void discoCheio_data();
    void discoCheio();
};

void TstVendaSemEspaco::discoCheio_data()
{
    QTest::addColumn<QString>("idioma");
    QTest::addColumn<QString>("dito");
    QTest::newRow("pt") << "pt" << QString::fromUtf8("está cheio");
    QTest::newRow("en") << "en" << "is full";
    QTest::newRow("nl") << "nl" << "is vol";
}

void TstVendaSemEspaco::discoCheio()
{
    QFETCH(QString, idioma);
    QFETCH(QString, dito);
    QTemporaryDir dir;
    QMap<QString, QString> r;
    QString motivo;
    if (!correrFilhoEmNamespace({idioma, dir.path()}, r, motivo))
        QSKIP(qPrintable(motivo));
    QVERIFY2(r.contains("pasta"), qPrintable(motivo));
    for (const char *escrita : {"venda", "conta"}) {
        const QString texto = r.value(QLatin1String(escrita));
        QVERIFY2(texto.contains(dito) && texto.contains(r.value("pasta")) && !texto.contains("database or disk"),
                 qPrintable(QLatin1String(escrita) + QStringLiteral(": ") + texto));
    }
    QCOMPARE(r.value("documentos"), QStringLiteral("0"));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--filho") == 0)
        return filho(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TstVendaSemEspaco t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_vendasemespaco.moc"
