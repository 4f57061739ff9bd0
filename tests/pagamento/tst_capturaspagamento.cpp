#include "../ui/UiTeste.h"
#include "ApoioRecibo.h"
#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "fiscal/Adquirente.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoVenda.h"
#include "ui/layout/PainelEscalavelView.h"
#include "ui/pagamento/DialogoDadosFiscais.h"
#include "ui/pagamento/PagamentoWidget.h"
#include "ui/pagamento/ReceiptDialog.h"

#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QtTest>

// Renders the payment screen and its dialogs in the states a cashier meets;
// the payment content must fit without being scaled away or cut (the pictures
// of docs/screens come from tst_ecras).
class TstCapturasPagamento : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pagamento_data();
    void pagamento();
    void dadosFiscais();
    void recibos_data();
    void recibos();

private:
    std::unique_ptr<BdTeste> m_t;
};

void TstCapturasPagamento::initTestCase()
{
    m_t = std::make_unique<BdTeste>();
    QVERIFY(m_t->valido());
    QVERIFY(m_t->db().configSet("loja_nome", "Café Central"));
    QVERIFY(m_t->db().configSet("loja_nif", "509999999"));
    QVERIFY(m_t->db().configSet("loja_morada", "Rua Augusta 120"));
    QVERIFY(m_t->db().configSet("loja_cp", "1100-053"));
    QVERIFY(m_t->db().configSet("loja_localidade", "Lisboa"));
    QVERIFY(m_t->db().configSet("loja_slogan", "Volte sempre!"));
    AppFiscal::carregar(&m_t->db());
}

void TstCapturasPagamento::pagamento_data()
{
    QTest::addColumn<QSize>("tamanho");
    QTest::addColumn<bool>("duasPartes");
    QTest::addColumn<QString>("ficheiro");
    // The page below the 52-pixel header.
    QTest::newRow("1366 troco") << QSize(1366, 716) << false << "pagamento_troco.png";
    QTest::newRow("1920 troco") << QSize(1920, 1028) << false << "pagamento_troco_1920.png";
    QTest::newRow("1366 duas partes") << QSize(1366, 716) << true << "pagamento_partes.png";
    QTest::newRow("1920 duas partes") << QSize(1920, 1028) << true << "pagamento_partes_1920.png";
}

void TstCapturasPagamento::pagamento()
{
    QFETCH(QSize, tamanho);
    QFETCH(bool, duasPartes);
    QFETCH(QString, ficheiro);
    PagamentoWidget w(&m_t->db());
    w.resize(tamanho);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QList<ItemComanda> itens{linhaRecibo(1, "Bica", 0.80, 2), linhaRecibo(2, "Tosta mista de queijo e fiambre "
                                                                             "com pão de centeio (sem manteiga)", 3.50),
                             linhaRecibo(3, "Água 0,5 l", 1.20, 1, 6, 10), linhaRecibo(4, "Queijo da Serra", 8.0, 0.25)};
    double total = 0;
    for (const ItemComanda &it : itens)
        total += it.totalLiquido();
    w.iniciarPagamento({}, itens, total, "Balcão", "Ana", 7, {}, 0, "FR");
    auto *campo = achar<QLineEdit>(&w, "campoRecebido");
    QVERIFY(campo);
    if (duasPartes) {
        campo->setText("5");
        achar<QPushButton>(&w, "confirmarBotao")->click();
        achar<QPushButton>(&w, "metodo_mbway")->click();
        campo->setText("2");
        achar<QPushButton>(&w, "confirmarBotao")->click();
        QCOMPARE(w.parcelasConfirmadas().size(), 2);
    } else {
        campo->setText("20,00");
    }
    QCoreApplication::processEvents();
    auto *vista = w.findChild<PainelEscalavelView *>();
    QVERIFY(vista);
    const QRectF cena = vista->sceneRect();
    // Scaled down at most a little on the small screen, never cut.
    QVERIFY2(vista->transform().m11() > 0.8, qPrintable(QString::number(vista->transform().m11())));
    QVERIFY(cena.width() * vista->transform().m11() <= vista->viewport()->width() + 1);
    QVERIFY(cena.height() * vista->transform().m11() <= vista->viewport()->height() + 1);
}

void TstCapturasPagamento::dadosFiscais()
{
    QWidget fundo;
    fundo.resize(1366, 716);
    fundo.show();
    QPixmap fechado, aberto;
    QuandoModal<QDialog> quando([&](QDialog *d) {
        fechado = d->grab();
        d->findChild<QPushButton *>("btnMais")->click();
        d->findChild<QLineEdit *>("campoNome")->setText("Restaurante O Pescador do Cais, Lda.");
        d->findChild<QLineEdit *>("campoNif")->setText("509999999");
        QCoreApplication::processEvents();
        aberto = d->grab();
        d->reject();
    });
    Adquirente a;
    QVERIFY(!dialogoDadosFiscais(&fundo, a));
}

void TstCapturasPagamento::recibos_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("ficheiro");
    QTest::newRow("FR") << "FR" << "recibo_fr.png";
    QTest::newRow("FT") << "FT" << "recibo_ft.png";
    QTest::newRow("CM") << "CM" << "recibo_cm.png";
    QTest::newRow("NC segunda via") << "NC" << "recibo_nc_2via.png";
}

void TstCapturasPagamento::recibos()
{
    QFETCH(QString, tipo);
    QFETCH(QString, ficheiro);
    ResultadoVenda v;
    v.ok = true;
    v.doc_id = 0;
    v.doc_type = tipo;
    v.doc_serie = tipo + "26A1";
    v.numero = 128;
    v.atcud = "JFCW3KMB-128";
    v.key_chrs = "aB3x";
    v.nr_cert = 0;
    v.emit_nif = "509999999";
    v.adq_nif = "999999990";
    v.d_doc = "2026-03-05";
    v.h_doc = "13:42:10";
    QList<ItemComanda> itens{linhaRecibo(1, "Bica", 0.80, 2), linhaRecibo(2, "Prato do dia: bacalhau à Brás", 12.50, 1,
                                                                            23, 10),
                             linhaRecibo(3, "Água 0,5 l", 1.20, 1, 6)};
    v.total = 0;
    for (const ItemComanda &it : itens)
        v.total += it.totalLiquido();
    if (tipo == "FR") {
        v.pagamentos = {Parcela{"cash", 10.0, 10.0}, Parcela{"mb", v.total - 10.0, v.total - 10.0}};
    } else if (tipo == "FT") {
        v.adq_nif = "123456789";
        v.adq_nome = "Restaurante O Pescador do Cais, Lda.";
        v.adq_morada = "Avenida da Liberdade 245, 3.º Esq.";
        v.adq_cp = "1250-143";
        v.adq_localidade = "Lisboa";
        v.d_venc = "2026-04-04";
    } else if (tipo == "NC") {
        v.segunda_via = true;
        v.n_via = 2;
        v.ref_origem = "FR FR26A1/127";
        v.motivo_nc = "Artigo devolvido pelo cliente";
        v.pagamentos = {Parcela{"cash", v.total, v.total}};
    }
    ReceiptDialog dlg(&m_t->db(), "Salão 1", tipo == "NC" ? QString() : "Ana", itens, v);
    dlg.resize(580, 680);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
}

QTEST_MAIN(TstCapturasPagamento)
#include "tst_capturaspagamento.moc"
