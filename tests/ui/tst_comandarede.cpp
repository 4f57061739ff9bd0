// The order screen on a terminal: its articles come from a real serving
// station (own thread, real TLS socket) and follow the catalogue changes made
// there without a restart.
#include "FiscalTeste.h"
#include "ProxyControlado.h"
#include "RedeTeste.h"
#include "UiTeste.h"

#include "catalogo/ArtigoGestao.h"
#include "comanda/ItemComanda.h"
#include "comanda/ItemComandaJson.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "net/RemoteDatabaseClient.h"
#include "pagamento/Parcela.h"
#include "sala/Artigo.h"
#include "sala/ContaAberta.h"
#include "ui/comanda/ComandaWidget.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

class TstComandaRede : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void precoMudadoComOEcraAberto();
    void catalogoMudadoComOEcraNoutraPagina();
    void ligacaoLenta_data();
    void ligacaoLenta();
    void catalogoPorLerMostraOMotivo();
    void toqueSemLeiturasNaoAcrescenta_data();
    void toqueSemLeiturasNaoAcrescenta();

private:
    std::unique_ptr<ChaveTeste> m_chave;
};

namespace {

// A shop that sells, with families 1 Bebidas and 2 Comida; articles 1 Água
// 1.00 and 2 Bica 0.80 (Bebidas), 3 Bife 12.00 (Comida); the till open. The
// shop's fiscal profile (process-wide) is the serving station's.
bool prepararServidor(BdTeste &b)
{
    const bool loja = registarSeriesTeste(b, tiposDocumentoTeste()) && empresaTeste(b);
    AppFiscal::carregar(&b.db());
    return loja && b.exec("DELETE FROM artigos") && b.exec("DELETE FROM familias")
        && b.exec("INSERT INTO familias (id, nome, cor_hex, ativo) VALUES (1, 'Bebidas', '', 1), "
                  "(2, 'Comida', '', 1)")
        && b.exec("INSERT INTO artigos (id, codigo, designacao, preco1, familia, uid, iva_codigo) VALUES "
                  "(1, 'A1', 'Água', 1.00, 1, 'ua', 'normal'), (2, 'B2', 'Bica', 0.80, 1, 'ub', 'normal'), "
                  "(3, 'C3', 'Bife', 12.00, 2, 'uc', 'normal')")
        && abrirCaixaTeste(b, 1, 50);
}

// A write through the serving station's own catalogue screen code.
bool gravarArtigo(PostoServidor &s, int id, const std::function<void(ArtigoGestao &)> &mudar)
{
    return s.correr([&](BdTeste &b) {
        ArtigoGestao a;
        if (id > 0 && !b.db().gestaoArtigo(id, a))
            return false;
        mudar(a);
        QString erro;
        return b.db().gestaoSalvarArtigo(a, erro);
    });
}

// The article tiles the level page shows: id -> price badge.
QMap<int, QString> precosTiles(ComandaWidget &c)
{
    QMap<int, QString> r;
    const auto tiles = c.painelNivel->findChildren<QWidget *>(QStringLiteral("tile"));
    for (QWidget *tile : tiles)
        if (!tile->isHidden() && tile->property("tipo").toString() == QLatin1String("artigo"))
            r.insert(tile->property("artigo_id").toInt(),
                     tile->findChild<QLabel *>(QStringLiteral("precoTile"))->text());
    return r;
}

// Taps the article's tile, once it shows: a catalogue read again (after the
// link came back) lays its page out anew.
void tocar(ComandaWidget &c, int artigoId)
{
    QPushButton *botao = nullptr;
    const auto procurar = [&] {
        const auto tiles = c.painelNivel->findChildren<QWidget *>(QStringLiteral("tile"));
        for (QWidget *tile : tiles)
            if (!tile->isHidden() && tile->property("artigo_id").toInt() == artigoId)
                botao = tile->findChild<QPushButton *>(QStringLiteral("botaoTile"));
        return botao != nullptr;
    };
    if (!QTest::qWaitFor(procurar, 10000))
        QFAIL(qPrintable(QStringLiteral("no tile for article %1").arg(artigoId)));
    botao->click();
}

QStringList linhas(const ComandaWidget &c)
{
    QStringList r;
    for (const ItemComanda &it : c.itens)
        r << QStringLiteral("%1 %2x%3").arg(it.designacao).arg(it.quantidade).arg(it.preco_unit);
    return r;
}

// A serving station and a terminal whose order screen, 1366 x 712 and shown,
// has entered the counter.
struct BalcaoTerminal {
    ParRede par;
    std::unique_ptr<ComandaWidget> c;

    bool entrar()
    {
        if (!par.valido() || !par.servidor.correr(prepararServidor))
            return false;
        I18n::carregarIdioma(nullptr);
        c = std::make_unique<ComandaWidget>(&par.terminal.db());
        c->resize(1366, 712);
        c->show();
        return c->carregarMesa(0, QStringLiteral("Balcão"), 1, QStringLiteral("Ana"));
    }
};

} // namespace

void TstComandaRede::initTestCase()
{
    m_chave = std::make_unique<ChaveTeste>();
    QVERIFY(m_chave->valida());
}

// The change arrives while the screen shows the family's tiles and the order
// has a line: the tiles take the new price at once; the line keeps the price
// it was added at, and the sale bills what the lines show.
void TstComandaRede::precoMudadoComOEcraAberto()
{
    BalcaoTerminal e;
    QVERIFY(e.entrar());
    ParRede &par = e.par;
    DatabaseManager &t = par.terminal.db();
    ComandaWidget &c = *e.c;
    c.mostrarNivel(1, QStringLiteral("Bebidas"), false);
    QCOMPARE(precosTiles(c), (QMap<int, QString>{{1, AppFiscal::fmtMoeda(1.0)}, {2, AppFiscal::fmtMoeda(0.8)}}));
    tocar(c, 1);
    QCOMPARE(linhas(c), QStringList{"Água 1x1"});

    QVERIFY(gravarArtigo(par.servidor, 1, [](ArtigoGestao &a) { a.preco1 = 1.2; }));
    QVERIFY(gravarArtigo(par.servidor, 2, [](ArtigoGestao &a) { a.preco1 = 0.9; }));
    QTRY_COMPARE(precosTiles(c), (QMap<int, QString>{{1, AppFiscal::fmtMoeda(1.2)}, {2, AppFiscal::fmtMoeda(0.9)}}));
    // Still on the family's page.
    QCOMPARE(c.pilhaPaineis->currentIndex(), 1);
    QCOMPARE(c.familiaAtualId, 1);

    // A new line takes the new price; a tap on an article already in the
    // order adds to its line, at that line's price.
    tocar(c, 2);
    tocar(c, 1);
    QCOMPARE(linhas(c), (QStringList{"Água 2x1", "Bica 1x0.9"}));
    QCOMPARE(c.labelTotal->text(), AppFiscal::fmtMoeda(2.9));

    const double total = c.totalComanda();
    const ResultadoVenda v = t.registarVendaReal({}, c.itens, {Parcela{QStringLiteral("cash"), total, total}}, 1, {},
                                                 {}, QString());
    QVERIFY2(v.ok, qPrintable(v.erro));
    const QString faturado = par.servidor.correr([&](BdTeste &b) {
        return b.valor(QStringLiteral("SELECT printf('%.2f', tot_valor) || '; ' || (SELECT GROUP_CONCAT(l, ', ') "
                                      "FROM (SELECT printf('%s %gx%.2f', designacao, quantidade, preco_unit) AS l "
                                      "FROM doc_linhas WHERE doc_id = %1 ORDER BY linha_f)) FROM docs WHERE id = %1")
                           .arg(v.doc_id))
            .toString();
    });
    QCOMPARE(faturado, QStringLiteral("2.90; Água 2x1.00, Bica 1x0.90"));
}

// Changes made while the order screen is on another page are taken when a
// table or the counter is entered again.
void TstComandaRede::catalogoMudadoComOEcraNoutraPagina()
{
    BalcaoTerminal e;
    QVERIFY(e.entrar());
    ParRede &par = e.par;
    DatabaseManager &t = par.terminal.db();
    ComandaWidget &c = *e.c;
    c.hide();
    QSignalSpy alterado(&t, &DatabaseManager::catalogoAlterado);

    QVERIFY(gravarArtigo(par.servidor, 0, [](ArtigoGestao &a) {
        a.codigo = "D4";
        a.designacao = "Dourada";
        a.preco1 = 15.5;
        a.familia = 2;
    }));
    QVERIFY(gravarArtigo(par.servidor, 3, [](ArtigoGestao &a) { a.desactivo = true; }));
    QVERIFY(par.servidor.correr([](BdTeste &b) {
        QString erro;
        return b.db().gestaoSalvarFamilia(1, QStringLiteral("Bebidas frias"), QString(), QString(), erro, 0, 1);
    }));
    QTRY_COMPARE(alterado.count(), 3);
    QCoreApplication::processEvents();
    // Hidden: nothing read yet.
    QCOMPARE(c.familiasPorId.value(1).value("nome").toString(), QStringLiteral("Bebidas"));

    QVERIFY(c.carregarMesa(0, QStringLiteral("Balcão"), 1, QStringLiteral("Ana")));
    c.show();
    QCOMPARE(c.familiasPorId.value(1).value("nome").toString(), QStringLiteral("Bebidas frias"));
    c.mostrarNivel(2, QStringLiteral("Comida"), false);
    QCOMPARE(precosTiles(c).size(), 1);
    QVERIFY(precosTiles(c).firstKey() > 3);
    QCOMPARE(precosTiles(c).first(), AppFiscal::fmtMoeda(15.5));
}

// A slow link: the serving station stores a line, but its answer, and the
// answer of the read after it, come after the terminal stopped waiting. The
// next change is not taken for another station's and no line is dropped; a
// real change made at another station meanwhile still is one.
void TstComandaRede::ligacaoLenta_data()
{
    QTest::addColumn<bool>("outroPosto");
    QTest::newRow("so este terminal") << false;
    QTest::newRow("outro posto mudou a mesa") << true;
}

void TstComandaRede::ligacaoLenta()
{
    QFETCH(bool, outroPosto);
    PostoServidor s;
    QVERIFY(s.valido());
    QVERIFY(s.correr(prepararServidor));
    ProxyControlado proxy;
    const quint16 porta = proxy.iniciar(s.porta());
    QVERIFY(porta != 0);
    BdTeste terminal;
    QString erro;
    QVERIFY2(terminal.db().ligarComoTerminal("127.0.0.1", porta, erro, 3000, s.chave()), qPrintable(erro));
    QVERIFY(entrarComoGestor(terminal.db()));
    I18n::carregarIdioma(nullptr);
    ComandaWidget c(&terminal.db());
    c.resize(1366, 712);
    c.show();
    QVERIFY(c.carregarMesa(2, QStringLiteral("Salão 2"), 1, QStringLiteral("Ana")));
    c.mostrarNivel(1, QStringLiteral("Bebidas"), false);
    CaixasVistas avisos;
    QuandoModal<QMessageBox> quando(responderCaixa(&avisos), QuandoModal<QMessageBox>::Sempre);
    auto guardadas = [&] {
        return s.correr([](BdTeste &b) {
            const QList<ContaAberta> contas = b.db().contasAbertas(2);
            return contas.size() == 1 ? itensContaParaTexto(contas.first().itens) : QStringLiteral("?");
        });
    };
    const QString conflito = I18n::t(QStringLiteral("comanda.conta_alterada_msg"));

    tocar(c, 1);
    tocar(c, 2);
    QCOMPARE(linhas(c), (QStringList{"Água 1x1", "Bica 1x0.8"}));
    QVERIFY(avisos.textos.isEmpty());

    // Taking a line back writes the account and nothing else.
    proxy.atrasarRespostas(12000);
    c.removerLinha(1);
    QCOMPARE(linhas(c), QStringList{"Água 1x1"});
    QCOMPARE(guardadas(), itensContaParaTexto(c.itens));
    QVERIFY(!avisos.textos.contains(conflito));
    QTRY_COMPARE_WITH_TIMEOUT(proxy.respostasRetidas(), qint64(0), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(terminal.db().clienteRede()->ligado(), 30000);
    const int avisosAntes = avisos.textos.size();

    const QList<ItemComanda> doOutro{itemTeste(3, QStringLiteral("C3"), 12.0)};
    if (outroPosto)
        QVERIFY(s.correr([&](BdTeste &b) {
            const ContaAberta conta = b.db().contasAbertas(2).value(0);
            return b.db().atualizarConta(conta.id, conta.versao, doOutro, 12.0) == DatabaseManager::EscritaConta::Ok;
        }));
    tocar(c, 2);
    if (outroPosto) {
        // Reloaded as the other station left it; the tap is dropped and said so.
        QCOMPARE(avisos.textos.mid(avisosAntes), QStringList{conflito});
        QCOMPARE(itensContaParaTexto(c.itens), itensContaParaTexto(doOutro));
        QCOMPARE(guardadas(), itensContaParaTexto(doOutro));
        return;
    }
    QCOMPARE(avisos.textos.mid(avisosAntes), QStringList());
    QCOMPARE(linhas(c), (QStringList{"Água 1x1", "Bica 1x0.8"}));
    QCOMPARE(guardadas(), itensContaParaTexto(c.itens));
    QVERIFY(c.marcaNaoGuardado->isHidden());
    // And the version stays in step.
    tocar(c, 1);
    QCOMPARE(linhas(c), (QStringList{"Água 2x1", "Bica 1x0.8"}));
    QCOMPARE(guardadas(), itensContaParaTexto(c.itens));
    QCOMPARE(avisos.textos.mid(avisosAntes), QStringList());
}

// The first read of the catalogue fails: the family page says why instead
// of showing a shop with nothing to sell, and fills itself once the serving
// station answers again.
void TstComandaRede::catalogoPorLerMostraOMotivo()
{
    ParRede par;
    QVERIFY(par.valido());
    QVERIFY(par.servidor.correr(prepararServidor));
    DatabaseManager &t = par.terminal.db();
    const quint16 porta = par.servidor.porta();
    par.servidor.correr([](BdTeste &b) { b.db().pararServidor(); });
    QTRY_VERIFY(!t.clienteRede()->ligado());

    ComandaWidget c(&t);
    c.resize(1366, 712);
    c.show();
    QVERIFY(c.carregarMesa(0, QStringLiteral("Balcão"), 1, QStringLiteral("Ana")));
    auto *aviso = c.painelFamilias->findChild<QLabel *>(QStringLiteral("avisoCatalogo"));
    QVERIFY(aviso);
    QCOMPARE(aviso->text(), I18n::t("comanda.erro_catalogo", {{"erro", t.clienteRede()->ultimoErro()}}));
    QVERIFY(c.painelFamilias->findChildren<QWidget *>(QStringLiteral("tile")).isEmpty());

    QVERIFY(par.servidor.correr([porta](BdTeste &b) {
        QString e;
        return b.db().iniciarServidor(porta, e);
    }));
    QTRY_VERIFY_WITH_TIMEOUT(!c.painelFamilias->findChild<QLabel *>(QStringLiteral("avisoCatalogo")), 60000);
    QTRY_COMPARE(c.familiasPorId.size(), 2);
    QVERIFY(!c.painelFamilias->findChildren<QWidget *>(QStringLiteral("tile")).isEmpty());
}

void TstComandaRede::toqueSemLeiturasNaoAcrescenta_data()
{
    QTest::addColumn<QString>("falha"); // what the serving station cannot do
    QTest::addColumn<QString>("chave");
    QTest::newRow("servidor parado") << "parado" << "comanda.erro_ler_caixa";
    QTest::newRow("opções por ler") << "opcoes" << "comanda.erro_ler_opcoes";
}

// A tap whose till state or option groups cannot be read adds nothing and
// says why: not "the till is closed", and never an article without the
// options it must have.
void TstComandaRede::toqueSemLeiturasNaoAcrescenta()
{
    QFETCH(QString, falha);
    QFETCH(QString, chave);
    BalcaoTerminal e;
    QVERIFY(e.entrar());
    ComandaWidget &c = *e.c;
    DatabaseManager &t = e.par.terminal.db();
    c.mostrarNivel(1, QStringLiteral("Bebidas"), false);
    if (falha == QLatin1String("parado"))
        e.par.servidor.correr([](BdTeste &b) { b.db().pararServidor(); });
    else
        QVERIFY(e.par.servidor.correr(
            [](BdTeste &b) { return b.exec("ALTER TABLE artigo_grupos_opcoes RENAME TO grupos_fora"); }));
    QSignalSpy caixa(&c, &ComandaWidget::irCaixa);
    CaixasVistas caixas;
    QuandoModal<QMessageBox> aviso(responderCaixa(&caixas));
    tocar(c, 1);
    QCOMPARE(caixas.textos.size(), 1);
    QVERIFY2(caixas.textos.first().startsWith(I18n::t(chave, {{"erro", "@"}}).section('@', 0, 0)),
             qPrintable(caixas.textos.first()));
    QVERIFY(caixas.textos.first().contains(t.ultimoErro()));
    QVERIFY(c.itens.isEmpty());
    QCOMPARE(caixa.count(), 0);
}

QTEST_MAIN(TstComandaRede)
#include "tst_comandarede.moc"
