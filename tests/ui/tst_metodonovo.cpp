#include "ComandaTeste.h"
#include "PercursoEcras.h"

#include "pagamento/MetodoPagamento.h"
#include "ui/comanda/ComandaWidget.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

// One more payment method in the table (a fifth today): the payment screen
// and the current-accounts dialog lay it out beside the others inside the real
// main window, with nothing cut, covered, outside its window or shrunk below
// a finger's 44 px (the quick amounts among them).
class TstMetodoNovo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void ecraPagamento();
    void contasClientes();
};

namespace {

bool g_acrescentado = false;

// A meal card, not cash, with codes no method of the table uses. Its name
// key is in no translation table, so the key itself is the name shown.
MetodoPagamento metodoNovo()
{
    return {QStringLiteral("teste_refeicao"), 99, QStringLiteral("TESTE_REFEICAO"), QStringLiteral("Cartão refeição"),
            QStringLiteral("🎫"), QStringLiteral("🎫"), QStringLiteral("OU"), false};
}

// Salão 3 with three lines, on the order screen.
void comanda(Percurso &p)
{
    p.mesas();
    p.mesa(QStringLiteral("Salão 3"));
    ComandaWidget *c = p.comanda();
    QVERIFY(c);
    c->itens = {linhaDe(6, 2, 12.0), linhaDe(4, 3, 0.80), linhaDe(2, 1, 1.20)};
    c->atualizarComanda();
}

void semProblemas(const Percurso &p)
{
    for (const QString &linha : p.problemas)
        qWarning().noquote() << linha;
    QVERIFY2(p.problemas.isEmpty(), qPrintable(QStringLiteral("%1 problems (listed above)").arg(p.problemas.size())));
}

} // namespace

void TstMetodoNovo::initTestCase()
{
    QVERIFY2(g_acrescentado, "the payment methods were read before the new one was added");
    QVERIFY(metodosPagamento().size() >= 5);
    QCOMPARE(metodosPagamento().last().codigo, metodoNovo().codigo);
}

void TstMetodoNovo::ecraPagamento()
{
    Percurso p;
    comanda(p);
    p.tocar(QStringLiteral("botaoPagar"));
    QPushButton *novo = p.botao(QStringLiteral("metodo_teste_refeicao"));
    QVERIFY(novo);
    // Cash is chosen: the quick amounts show, at their full height.
    p.fotografar(QStringLiteral("pagamento_metodo_novo"));
    semProblemas(p);
    novo->click();
    QCoreApplication::processEvents();
    QVERIFY(novo->isChecked());
    QVERIFY(!p.botao(QStringLiteral("metodo_cash"))->isChecked());
    QVERIFY(!p.botao(QStringLiteral("rapido_0")));
    p.fotografar(QStringLiteral("pagamento_metodo_novo_escolhido"));
    semProblemas(p);
}

void TstMetodoNovo::contasClientes()
{
    Percurso p;
    comanda(p);
    QPushButton *novo = nullptr;
    QLineEdit *recebido = nullptr;
    p.modal<QDialog>([&] { p.tocar(QStringLiteral("botaoClientes")); }, QString(),
                     QStringLiteral("dialogoContasClientes"), [&](QDialog *d) {
                         auto *l = d->findChild<QListWidget *>(QStringLiteral("lista"));
                         l->setCurrentRow(0);
                         QCoreApplication::processEvents();
                         for (QPushButton *b : d->findChildren<QPushButton *>(QStringLiteral("metodo")))
                             if (b->property("codigo").toString() == metodoNovo().codigo)
                                 novo = b;
                         recebido = d->findChild<QLineEdit *>(QStringLiteral("campoRecebido"));
                         p.fotografar(QStringLiteral("contas_clientes_metodo_novo"));
                         if (novo && recebido) {
                             novo->click();
                             QCoreApplication::processEvents();
                             QVERIFY(novo->isChecked());
                             QVERIFY(!recebido->isEnabled());
                         }
                         d->reject();
                     });
    QVERIFY(novo);
    semProblemas(p);
}

int main(int argc, char **argv)
{
    // Before anything reads the table: it is made once per process.
    g_acrescentado = acrescentarMetodosPagamento({metodoNovo()});
    QTemporaryDir dir;
    usarEcraOffscreen(dir);
    QApplication app(argc, argv);
    TstMetodoNovo t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_metodonovo.moc"
