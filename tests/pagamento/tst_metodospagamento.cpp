#include "../export/SaftTeste.h"
#include "../ui/UiTeste.h"
#include "ApoioRecibo.h"
#include "FiscalTeste.h"

#include "app/Relogio.h"
#include "caixa/EstadoCaixa.h"
#include "clientes/ReciboCliente.h"
#include "export/SaftResultado.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "fiscal/ResultadoVenda.h"
#include "gestao/DocumentoGestao.h"
#include "gestao/EstatisticasGestao.h"
#include "gestao/RotuloMetodoPagamento.h"
#include "i18n/I18n.h"
#include "pagamento/DadosRecibo.h"
#include "pagamento/MetodoPagamento.h"
#include "pagamento/PaginaRecibo.h"
#include "pagamento/Parcela.h"
#include "pagamento/TalaoRecibo.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/pagamento/PagamentoWidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSqlQuery>
#include <QtTest>

// The payment-method table and each of its methods taken through every
// output that names a method: the payment screen, the stored rows, the
// receipts and second copies, the documents tab, the printed report, the
// drawer's expected cash, the credit note's refund, the customer receipt and
// the SAF-T file. A method added to the table without its name, its stored
// label or its SAF-T mechanism fails here.
class TstMetodosPagamento : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void tabela();
    void guardados_data();
    void guardados();
    void cadaMetodo_data();
    void cadaMetodo();
    void desconhecidos();
};

namespace {

ChaveTeste *g_chave = nullptr;
const int kOperador = 7;
const QString kCliente = QStringLiteral("501234567");

QDateTime relogio()
{
    return QDateTime(QDate(2026, 3, 10), QTime(11, 12, 13));
}

// PaymentMechanism of the SAF-T (PT) 1.04_01 schema, published by the Tax Authority.
const QSet<QString> kMecanismosSaft{"CC", "CD", "CH", "CI", "CO", "CS", "DE", "LC",
                                    "MB", "NU", "OU", "PR", "TB", "TR"};

QString folded(const QString &s)
{
    return PrinterManager::normalizarTexto(s);
}

// A line of the slip that holds texto alone, right-aligned.
bool aDireitaNoTalao(const QStringList &linhas, const QString &texto)
{
    for (const QString &l : linhas)
        if (l.endsWith(texto) && l.trimmed() == texto && l.startsWith(QLatin1Char(' ')))
            return true;
    return false;
}

// Every PaymentMechanism under an element called dono, in file order.
void mecanismos(const saftteste::No &n, const QString &dono, QStringList &r)
{
    if (n.nome == dono)
        for (const saftteste::No *p : n.todos(QStringLiteral("PaymentMechanism")))
            r << p->texto;
    for (const saftteste::No &f : n.filhos)
        mecanismos(f, dono, r);
}

} // namespace

void TstMetodosPagamento::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    g_chave = new ChaveTeste;
    QVERIFY(g_chave->valida());
    Relogio::definir(&relogio);
}

void TstMetodosPagamento::cleanupTestCase()
{
    Relogio::definir(nullptr);
    delete g_chave;
    g_chave = nullptr;
}

// What documents store tells every method from every other: the stored code
// and label fit their columns and name no other method, and a sale paid in
// every method at once reads back each part in its own method; the payment
// screen starts on the method that takes cash into the drawer.
void TstMetodosPagamento::tabela()
{
    QSet<QString> codigos, rotulos;
    QSet<int> guardados;
    for (const MetodoPagamento &m : metodosPagamento()) {
        QVERIFY2(!m.codigo.isEmpty() && !codigos.contains(m.codigo), qPrintable(m.codigo));
        // 5 is "several methods" and 0 "none" in num_form_pag; negatives are the lists' own codes.
        QVERIFY2(m.codigoGuardado >= 1 && m.codigoGuardado != kFormaPagamentoVarios && !guardados.contains(m.codigoGuardado),
                 qPrintable(m.codigo));
        // doc_pagamentos.metodo_label is VARCHAR(20).
        QVERIFY2(!m.rotulo.isEmpty() && m.rotulo.size() <= 20 && !rotulos.contains(m.rotulo), qPrintable(m.codigo));
        QVERIFY2(!m.pictograma.isEmpty() && !m.pictogramaLista.isEmpty(), qPrintable(m.codigo));
        codigos << m.codigo;
        rotulos << m.rotulo;
        guardados << m.codigoGuardado;
    }

    BdTeste t;
    QVERIFY(t.valido());
    DatabaseManager &db = t.db();
    QVERIFY(registarSeriesTeste(t, tiposDocumentoTeste()));
    QVERIFY(empresaTeste(t));
    QVERIFY(abrirCaixaTeste(t, kOperador, 50.0));
    AppFiscal::carregar(&db);
    QList<Parcela> partes;
    QStringList esperados;
    QList<int> esperadosGuardados;
    double total = 0.0;
    for (const MetodoPagamento &m : metodosPagamento()) {
        const double valor = 1.0 + partes.size();
        partes << Parcela{m.codigo, valor, valor};
        esperados << m.codigo;
        esperadosGuardados << m.codigoGuardado;
        total += valor;
    }
    const QList<ItemComanda> itens{itemTeste(0, QStringLiteral("A1"), total)};
    const ResultadoVenda v = db.registarVendaReal({}, itens, partes, kOperador, {}, {}, QStringLiteral("FR"));
    QVERIFY2(v.ok, qPrintable(v.erro));
    QCOMPARE(t.valor(QStringLiteral("SELECT num_form_pag FROM docs WHERE id = %1").arg(v.doc_id)).toInt(),
             kFormaPagamentoVarios);
    QList<ItemComanda> itens2;
    QString nome, erro;
    const ResultadoVenda via = db.prepararReimpressao(int(v.doc_id), itens2, nome, erro, true);
    QVERIFY2(via.ok, qPrintable(erro));
    QStringList lidos;
    for (const Parcela &p : via.pagamentos)
        lidos << p.metodo;
    QCOMPARE(lidos, esperados);
    QList<int> lidosGuardados;
    for (const ParteDocGestao &p : db.gestaoDocumentos(QStringLiteral("2026-03-10")).value(0).pagamentos)
        lidosGuardados << p.metodo;
    QCOMPARE(lidosGuardados, esperadosGuardados);

    PagamentoWidget w(&db);
    w.iniciarPagamento({}, itens, total, QString(), QString(), kOperador, {}, 0, QString());
    const MetodoPagamento *inicial = metodoPagamento(w.metodoAtual());
    QVERIFY2(inicial && inicial->numerario, qPrintable(w.metodoAtual()));
}

// What documents already store: codes, labels and mechanisms never change.
void TstMetodosPagamento::guardados_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<int>("guardado");
    QTest::addColumn<QString>("rotulo");
    QTest::addColumn<QString>("nomePt");
    QTest::addColumn<QString>("mecanismo");
    QTest::addColumn<bool>("numerario");
    QTest::newRow("cartao") << "mb" << 1 << "MB" << "Multibanco" << "CD" << false;
    QTest::newRow("numerario") << "cash" << 2 << "CASH" << "Numerário" << "NU" << true;
    QTest::newRow("mb way") << "mbway" << 3 << "MBWAY" << "MB Way" << "OU" << false;
    QTest::newRow("outros") << "outros" << 4 << "OUTROS" << "Outros" << "OU" << false;
}

void TstMetodosPagamento::guardados()
{
    QFETCH(QString, codigo);
    QFETCH(int, guardado);
    QFETCH(QString, rotulo);
    QFETCH(QString, nomePt);
    QFETCH(QString, mecanismo);
    QFETCH(bool, numerario);
    const MetodoPagamento *m = metodoPagamento(codigo);
    QVERIFY(m);
    QCOMPARE(m->codigoGuardado, guardado);
    QCOMPARE(m->rotulo, rotulo);
    QCOMPARE(m->nomeImpresso(), nomePt);
    QCOMPARE(m->mecanismoSaft, mecanismo);
    QCOMPARE(m->numerario, numerario);
}

void TstMetodosPagamento::cadaMetodo_data()
{
    QTest::addColumn<QString>("codigo");
    for (const MetodoPagamento &m : metodosPagamento())
        QTest::newRow(qPrintable(m.codigo)) << m.codigo;
}

void TstMetodosPagamento::cadaMetodo()
{
    QFETCH(QString, codigo);
    const MetodoPagamento &m = *metodoPagamento(codigo);
    // A name in every language and a mechanism of the SAF-T schema, or no output below can be right.
    for (const auto *tabela : {&I18n::tabelaPt(), &I18n::tabelaEn(), &I18n::tabelaNl()})
        QVERIFY2(!tabela->value(m.chaveNome).isEmpty(), qPrintable(m.chaveNome));
    QVERIFY2(kMecanismosSaft.contains(m.mecanismoSaft), qPrintable(m.mecanismoSaft));
    BdTeste t;
    QVERIFY(t.valido());
    DatabaseManager &db = t.db();
    QVERIFY(registarSeriesTeste(t, tiposDocumentoTeste() + QList<QPair<int, QString>>{{11, QStringLiteral("RG")}}));
    QVERIFY(empresaTeste(t));
    QVERIFY(abrirCaixaTeste(t, kOperador, 50.0));
    // The drawer opens on the system's clock, the documents are dated by the test's.
    QVERIFY(t.exec(QStringLiteral("UPDATE caixa_sessao SET data_abertura = '2026-03-10 00:00:00'")));
    AppFiscal::carregar(&db);
    QVERIFY(t.exec(QStringLiteral("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade, ativo) "
                                  "VALUES ('%1', 'Cliente', 'Rua A', '1000-001', 'Lisboa', 1)")
                       .arg(kCliente)));
    const QList<ItemComanda> itens{itemTeste(0, QStringLiteral("A1"), 12.30)};

    // The payment screen: the button, the quick amounts of cash, a part in the list.
    {
        PagamentoWidget w(&db);
        w.iniciarPagamento({}, itens, 12.30, QString(), QString(), kOperador, {}, 0, QString());
        auto *botao = achar<QPushButton>(&w, QStringLiteral("metodo_") + codigo);
        QVERIFY(botao);
        // The button names the method in each language of the screens, and
        // no other method's button reads the same.
        const QList<QPair<QString, const QHash<QString, QString> *>> linguas{
            {QStringLiteral("en"), &I18n::tabelaEn()},
            {QStringLiteral("nl"), &I18n::tabelaNl()},
            {QStringLiteral("pt"), &I18n::tabelaPt()}};
        for (const auto &[lingua, tabela] : linguas) {
            QVERIFY(db.configSet(QStringLiteral("idioma"), lingua));
            I18n::carregarIdioma(&db);
            w.retraduzir();
            const QString nome = tabela->value(m.chaveNome);
            QVERIFY2(botao->text().contains(nome) && botao->text().contains(m.pictograma),
                     qPrintable(lingua + QStringLiteral(": ") + botao->text()));
            for (const MetodoPagamento &outro : metodosPagamento())
                if (outro.codigo != codigo)
                    QVERIFY2(achar<QPushButton>(&w, QStringLiteral("metodo_") + outro.codigo)->text() != botao->text(),
                             qPrintable(lingua + QStringLiteral(": ") + botao->text()));
        }
        botao->click();
        QVERIFY(botao->isChecked());
        QCOMPARE(w.metodoAtual(), codigo);
        QCOMPARE(!achar<QWidget>(&w, QStringLiteral("painelRapido"))->isHidden(), m.numerario);
        achar<QLineEdit>(&w, QStringLiteral("campoRecebido"))->setText(QStringLiteral("2,30"));
        w.onConfirmarPagamento();
        QCOMPARE(w.parcelasConfirmadas().size(), 1);
        QCOMPARE(w.parcelasConfirmadas().first().metodo, codigo);
        QListWidget *lista = achar<QListWidget>(&w, QStringLiteral("listaParcelas"));
        QVERIFY(lista->count() == 1);
        QStringList textos;
        for (QLabel *l : lista->itemWidget(lista->item(0))->findChildren<QLabel *>())
            textos << l->text();
        QVERIFY2(textos.contains(m.pictograma + QStringLiteral("  ") + m.nome()), qPrintable(textos.join('|')));
    }

    // The sale, paid over the amount in this method: its stored rows.
    const ResultadoVenda v = db.registarVendaReal({}, itens, {Parcela{codigo, 12.30, 20.0}}, kOperador, {}, {},
                                                  QStringLiteral("FR"));
    QVERIFY2(v.ok, qPrintable(v.erro));
    const QString recebido = m.numerario ? QStringLiteral("20.00") : QStringLiteral("12.30");
    QCOMPARE(t.valor(QStringLiteral("SELECT num_form_pag || ' ' || des_form_pag FROM docs WHERE id = %1").arg(v.doc_id))
                 .toString(),
             QStringLiteral("%1 M:|%2 12.30|R:%3|T:%4")
                 .arg(QString::number(m.codigoGuardado), m.rotulo, recebido,
                      m.numerario ? QStringLiteral("7.70") : QStringLiteral("0.00")));
    QCOMPARE(t.valor(QStringLiteral("SELECT metodo_cod || ' ' || metodo_label FROM doc_pagamentos WHERE doc_id = %1")
                         .arg(v.doc_id))
                 .toString(),
             QStringLiteral("%1 %2").arg(m.codigoGuardado).arg(m.rotulo));

    // The receipt, its data and its second copy name the method.
    const QString linhaPaga = m.nomeImpresso() + QStringLiteral(": ") + AppFiscal::fmtMoeda(12.30);
    {
        const DadosRecibo d = prepararDadosRecibo(&db, QString(), QString(), itens, v);
        QVERIFY(paginaReciboHtml(d).contains(linhaPaga.toHtmlEscaped()));
        QVERIFY(aDireitaNoTalao(lerTalao(talaoReciboEscPos(d)).linhas(), folded(linhaPaga)));
        const QVariantMap dados = db.prepararReciboQml(QString(), QString(), {},
                                                       {QVariantMap{{"metodo", codigo}, {"valor", 12.30}}}, v.paraMapa());
        QCOMPARE(dados.value("pagamentos").toList().value(0).toMap().value("label").toString(), m.nome());
        QList<ItemComanda> itens2;
        QString nome, erro;
        const ResultadoVenda via = db.prepararReimpressao(int(v.doc_id), itens2, nome, erro);
        QVERIFY2(via.ok, qPrintable(erro));
        QCOMPARE(via.pagamentos.value(0).metodo, codigo);
        QVERIFY(paginaReciboHtml(prepararDadosRecibo(&db, nome, QString(), itens2, via)).contains(linhaPaga.toHtmlEscaped()));
    }

    // The drawer takes in the amount applied in cash only (the change went back).
    QCOMPARE(db.caixaEstado(1).saldo, m.numerario ? 62.30 : 50.0);

    // The documents tab and the dashboard.
    const QString rotuloLista = m.pictogramaLista + QLatin1Char(' ') + m.nome();
    {
        const QList<DocumentoGestao> docs = db.gestaoDocumentos(QStringLiteral("2026-03-10"));
        QCOMPARE(docs.size(), 1);
        QCOMPARE(docs.first().pagamentos.value(0).metodo, m.codigoGuardado);
        QCOMPARE(rotuloMetodoPagamento(m.codigoGuardado), rotuloLista);
        QCOMPARE(db.gestaoEstatisticas().por_metodo.value(0).metodo, rotuloLista);
    }

    // The report keeps the stored label and prints the name.
    {
        const QVariantMap rel = db.relatorioVendasQml(QStringLiteral("2026-03-10"), QStringLiteral("2026-03-10"));
        QCOMPARE(rel.value("porMetodo").toList().value(0).toMap().value("metodo").toString(), m.rotulo);
        GestaoWidget g(&db);
        g.mostrarRelatorios();
        g.findChild<QPushButton *>(QStringLiteral("btnRelPagamento"))->click();
        const QStringList linhas = g.relatorioTexto().split(QLatin1Char('\n'));
        QCOMPARE(linhas.value(6), m.nome());
        QVERIFY(g.relatorioHtml().contains(QStringLiteral("<td>%1</td>").arg(m.nome().toHtmlEscaped())));
    }

    // The credit note pays back in the same method and its receipt says so.
    {
        const ResultadoNotaCredito nc = db.emitirNotaCredito(int(v.doc_id), QStringLiteral("erro_preco"), QString(),
                                                             kOperador);
        QVERIFY2(nc.ok, qPrintable(nc.erro));
        QCOMPARE(t.valor(QStringLiteral("SELECT num_form_pag || ' ' || metodo_cod || ' ' || metodo_label || ' ' || valor "
                                        "FROM docs d JOIN doc_pagamentos p ON p.doc_id = d.id WHERE d.id = %1")
                             .arg(nc.nc_id))
                     .toString(),
                 QStringLiteral("%1 %1 %2 -12.3").arg(m.codigoGuardado).arg(m.rotulo));
        QList<ItemComanda> itens2;
        QString nome, erro;
        const ResultadoVenda r = db.prepararReimpressao(int(nc.nc_id), itens2, nome, erro, true);
        QVERIFY2(r.ok, qPrintable(erro));
        QVERIFY(paginaReciboHtml(prepararDadosRecibo(&db, nome, QString(), itens2, r))
                    .contains(QStringLiteral("Devolvido — ") + linhaPaga.toHtmlEscaped()));
        QCOMPARE(db.caixaEstado(1).saldo, 50.0);
    }

    // A customer receipt in this method: its row, its slip, the drawer.
    {
        const ResultadoVenda ft = db.registarVendaReal({}, itens, {}, kOperador, {},
                                                       Adquirente{kCliente, QStringLiteral("Cliente"), QStringLiteral("Rua A"), QStringLiteral("1000-001"), QStringLiteral("Lisboa")},
                                                       QStringLiteral("FT"));
        QVERIFY2(ft.ok, qPrintable(ft.erro));
        const ResultadoRecibo rg = db.registarRecibo(kCliente, {AlocacaoRecibo{ft.doc_id, 12.30}}, codigo, 0.0, kOperador);
        QVERIFY2(rg.ok, qPrintable(rg.erro));
        QCOMPARE(t.valor(QStringLiteral("SELECT num_form_pag || ' ' || des_form_pag FROM recibos WHERE id = %1").arg(rg.id))
                     .toString(),
                 QStringLiteral("%1 M:|%2 12.30|R:12.30|T:0.00").arg(m.codigoGuardado).arg(m.rotulo));
        QVERIFY(aDireitaNoTalao(db.textoTalaoRecibo(rg, QStringLiteral("Op")).split(QLatin1Char('\n')),
                                folded(m.nomeImpresso() + QStringLiteral(": 12,30"))));
        QCOMPARE(db.caixaEstado(1).saldo, m.numerario ? 62.30 : 50.0);
    }

    // The SAF-T file: the sale's payment and the receipt's, by the method's mechanism.
    {
        const SaftResultado s = db.saftGerar(QDate(2026, 3, 1), QDate(2026, 3, 31));
        QVERIFY2(s.ok, qPrintable(s.erro));
        saftteste::No raiz;
        QString erro;
        QVERIFY2(saftteste::lerXml(s.xml, raiz, erro), qPrintable(erro));
        QStringList doc, recibo;
        mecanismos(raiz, QStringLiteral("Payment"), doc); // DocumentTotals/Payment of the invoice
        mecanismos(raiz, QStringLiteral("PaymentMethod"), recibo);
        QCOMPARE(doc, QStringList{m.mecanismoSaft});
        QCOMPARE(recibo, QStringList{m.mecanismoSaft});
    }
}

// Codes the table does not know, as older or restored rows may hold them.
void TstMetodosPagamento::desconhecidos()
{
    QCOMPARE(metodoPagamento(QStringLiteral("MB")), nullptr);
    QCOMPARE(metodoPagamentoGuardado(kFormaPagamentoVarios), nullptr);
    QCOMPARE(&metodoGuardadoOuOutros(9), &metodoOutros());
    QCOMPARE(nomeMetodoDoRotulo(QStringLiteral("VALE-X")), QStringLiteral("VALE-X"));
    QCOMPARE(rotuloMetodoRecibo(QStringLiteral("cheque")), QStringLiteral("cheque"));
    QCOMPARE(rotuloMetodoPagamento(9), I18n::t(QStringLiteral("pagamento.metodo_outro_desconhecido")));
    // An unknown code is no payment: the sale is refused.
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(registarSeriesTeste(t, tiposDocumentoTeste()));
    QVERIFY(empresaTeste(t));
    QVERIFY(abrirCaixaTeste(t, kOperador));
    const ResultadoVenda v = t.db().registarVendaReal({}, {itemTeste(0, QStringLiteral("A1"), 5.0)},
                                                      {Parcela{QStringLiteral("MB"), 5.0, 5.0}}, kOperador, {}, {},
                                                      QString());
    QVERIFY(!v.ok);
    QCOMPARE(v.erro, I18n::t(QStringLiteral("erro.forma_pagamento_falta")));
}

QTEST_MAIN(TstMetodosPagamento)
#include "tst_metodospagamento.moc"
