/*
 * Drives the catalogue screen TabelasWidget with real clicks and checks both what it shows and
 * what reaches the database. Nearly all tests seed their own database through criarLoja, then use
 * either the whole window (Janela) or a bare TabelasWidget; the terminal test uses a ParRede
 * instead. Articles are listed asynchronously, so a test refreshes, waits for listaArtigosPronta()
 * and only then reads the table. Dialogs block the call that opens them, so the object that will
 * answer one is created before the click or call that triggers it.
 */
#include "RedeTeste.h"
#include "TestSupport.h"
#include "UiTeste.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/MainWindow.h"
#include "ui/etiquetas/EtiquetasWidget.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/login/LoginWidget.h"
#include "ui/mesas/MesasWidget.h"
#include "ui/stock/ComprasStockWidget.h"
#include "ui/tabelas/TabelasWidget.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

#include <memory>

// Operators: 10 Ana (super user), 11 Rui (manager, role "caixa" without
// "misc_editar_artigos"), 12 Eva (role "mesas", plain).
namespace {
// Returns void because QVERIFY leaves with a plain return. That return ends only this function:
// after a failed statement the caller goes on, with the test already marked as failed.
void criarLoja(BdTeste &t)
{
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo, gestor_pos, super_user, papel) "
                   "VALUES (10, 'Ana', '246810', 1, 1, 0, 1, NULL), (11, 'Rui', '975311', 1, 1, 1, 0, 'caixa'), "
                   "(12, 'Eva', '135799', 1, 1, 0, 0, 'mesas')"));
    QVERIFY(t.exec("INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES "
                   "('caixa', 'misc_editar_artigos', 0)"));
    // An UPDATE changes only rows that exist, so seriesEmFalta() is called before the series are
    // marked as registered and active.
    t.db().seriesEmFalta();
    QVERIFY(t.exec("UPDATE series_at SET cod_validacao = 'REGISTADA1', ativa = 1"));
    // Both tables are emptied first, so the fixed ids below cannot clash and the exact row lists
    // and counts in the tests hold.
    QVERIFY(t.exec("DELETE FROM artigos"));
    QVERIFY(t.exec("DELETE FROM familias"));
    // One family per display case: Bebidas is inactive with a valid colour, Pratos is active with
    // text that is no colour, and Vazia has no article. listas() and filtroArtigos() depend on
    // each of these.
    QVERIFY(t.exec("INSERT INTO familias (id, nome, cor_hex, ativo) VALUES (1, 'Bebidas', '#1e40af', 0), "
                   "(2, 'Pratos', 'nao-e-cor', 1), (3, 'Vazia', '', 1)"));
    // Bife and Vinho share family 2, but Vinho is inactive, so active and total counts differ
    // there (1 against 2). X9 has no family at all, and Vinho is the one at 0% tax. Changing a row
    // here shifts expectations in several tests.
    QVERIFY(t.exec("INSERT INTO artigos (id, codigo, designacao, preco1, iva, familia, desactivo, uid) VALUES "
                   "(1, 'AG1', 'Agua das Pedras', 1.5, 23, 1, 0, 'a1'), (2, 'BF', 'Bife grelhado', 987.5, 23, 2, 0, 'a2'), "
                   "(3, 'VN', 'Vinho tinto', 9, 0, 2, 1, 'a3'), (4, 'X9', 'Sem familia', 2, 6, NULL, 0, 'a4')"));
}

// A full main window over its own seeded shop. The database is declared before the window, and
// members are destroyed in reverse order, so the window goes first and never outlives the database
// it points to.
struct Janela {
    BdTeste t;
    std::unique_ptr<MainWindow> w;
    Janela()
    {
        // The order matters: the shop is seeded, then the fiscal settings and the language are
        // loaded from it, and the window is built last, on top of both.
        criarLoja(t);
        AppFiscal::carregar(&t.db());
        I18n::carregarIdioma(&t.db());
        w = std::make_unique<MainWindow>(&t.db());
        w->resize(1366, 768);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    // The destructor body runs before the members are destroyed, so I18n is called again while the
    // database it was last given still exists.
    ~Janela() { I18n::carregarIdioma(nullptr); }
    QStackedWidget *pilha() { return w->findChild<QStackedWidget *>("pilha"); }
    TabelasWidget *tabelas() { return w->findChild<TabelasWidget *>(); }
    // Emits the login page's success signal directly, so no PIN is typed. The window reacts to the
    // id; the name is the same for every operator.
    void entrar(int id) { emit w->findChild<LoginWidget *>()->loginSucesso(id, QStringLiteral("Op")); }
    // The way a manager gets there: tables page, management, the catalogue button.
    void abrirTabelas()
    {
        w->findChild<MesasWidget *>()->findChild<QPushButton *>("gestaoBotao")->click();
        w->findChild<GestaoWidget *>()->findChild<QPushButton *>("btnTabelas")->click();
        // The articles arrive after the click has returned, so this keeps the event loop turning
        // until the list is complete or the wait times out.
        QTRY_VERIFY(tabelas()->listaArtigosPronta());
    }
    // Looks only below the catalogue widget, so a button of the same name on another page of the
    // window is not picked up. The result is null when there is no such button.
    QPushButton *botao(const QString &nome) { return tabelas()->findChild<QPushButton *>(nome); }
};

// Gives one entry per row, with an empty text where a cell has no item yet. Position in the list
// therefore equals the row number, and callers use indexOf() on it to find an article's row.
QStringList textosColuna(const QTableWidget *t, int coluna)
{
    QStringList r;
    for (int i = 0; i < t->rowCount(); ++i)
        r << (t->item(i, coluna) ? t->item(i, coluna)->text() : QString());
    return r;
}
} // namespace

// Qt Test runs each private slot as a test, apart from initTestCase, which runs once at the start,
// and the slots ending in _data, which supply the rows for the test of the same name. Every test
// builds its own database, so none depends on the order they run in.
class TstTabelas : public QObject {
    Q_OBJECT
private slots:
    // Tests close their windows one after another. By default Qt asks the application to quit when
    // the last one closes, which would disturb the event loops of later tests.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void alcance();
    void ecrasEmbebidos();
    void portoes_data();
    void portoes();
    void sairNaPaginaUtilizadores();
    void listas();
    void filtroArtigos_data();
    void filtroArtigos();
    void eliminarArtigo();
    void eliminarComAListaAMudar_data();
    void eliminarComAListaAMudar();
    void artigosEmFatias();
    void artigosPorLer();
    void editorNovoArtigo();
    void editorRecusaGuardaOTexto();
    void editorArtigoGuardado();
    void editorNoTerminalNaoAbre();
};

void TstTabelas::alcance()
{
    Janela j;
    j.entrar(10);
    j.abrirTabelas();
    QCOMPARE(j.pilha()->currentIndex(), int(MainWindow::PaginaTabelas));
    TabelasWidget *tw = j.tabelas();
    QVERIFY(tw->isVisible());
    QCOMPARE(tw->paginaAtual(), 0);
    auto *grelha = tw->findChild<QWidget *>("tabelasInicioConteudo")->findChild<QGridLayout *>();
    QVERIFY(grelha);
    // Cards fill the grid row by row, three across: the eighth has k = 7, so row 7 / 3 = 2 and
    // column 7 % 3 = 1. Page 0 is the home page, which is why card k + 1 must open page k + 1.
    for (int k = 0; k < 8; ++k) {
        QPushButton *cartao = j.botao(QStringLiteral("cartaoTabelas%1").arg(k + 1));
        QVERIFY2(cartao && cartao->isVisible(), qPrintable(QString::number(k)));
        // These start at -1 because getItemPosition() leaves them untouched for a widget that is
        // not in the grid; a card placed elsewhere then fails the comparison.
        int linha = -1, coluna = -1, rs = 0, cs = 0;
        grelha->getItemPosition(grelha->indexOf(cartao), &linha, &coluna, &rs, &cs);
        QCOMPARE(linha, k / 3);
        QCOMPARE(coluna, k % 3);
        cartao->click();
        QCOMPARE(tw->paginaAtual(), k + 1);
        j.botao(QStringLiteral("tabelasSecaoVoltar%1").arg(k + 1))->click();
        QCOMPARE(tw->paginaAtual(), 0);
    }
    // Leaving from a section and coming back opens the home cards.
    j.botao("cartaoTabelas3")->click();
    j.botao("tabelasVoltar")->click();
    QCOMPARE(j.pilha()->currentIndex(), int(MainWindow::PaginaMesas));
    j.abrirTabelas();
    // The pointer was taken before leaving, so this also relies on the window keeping the same
    // widget and resetting its page on the way back in.
    QCOMPARE(tw->paginaAtual(), 0);
}

void TstTabelas::ecrasEmbebidos()
{
    Janela j;
    j.entrar(10);
    j.abrirTabelas();
    TabelasWidget *tw = j.tabelas();
    // Shelf labels: the templates are read again at every opening.
    auto *etiquetas = tw->findChild<EtiquetasWidget *>();
    QVERIFY(etiquetas);
    QComboBox *modelos = etiquetas->findChild<QComboBox *>("comboModelo");
    QVERIFY(j.t.exec("INSERT INTO etiqueta_modelos (nome, largura, altura) VALUES ('Modelo novo', 40, 20)"));
    // The template was inserted after the page had been built, so it must still be missing here.
    // Without this check, finding it after the click would not prove that opening the card reads
    // the templates again.
    QCOMPARE(modelos->findText(QStringLiteral("Modelo novo")), -1);
    j.botao("cartaoTabelas8")->click();
    QVERIFY(etiquetas->isVisible());
    QVERIFY(modelos->findText(QStringLiteral("Modelo novo")) >= 0);

    // Suppliers: always its suppliers list, whatever page it was left on.
    j.botao("tabelasSecaoVoltar8")->click();
    auto *cs = tw->findChild<ComprasStockWidget *>();
    QVERIFY(cs);
    // Direct children only, so that a stacked widget nested inside one of the pages cannot be
    // taken for the outer one.
    auto *pilhaCs = cs->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // Moved away from the expected page on purpose: the 4 checked below can then only come from
    // opening the card.
    pilhaCs->setCurrentIndex(0);
    j.botao("cartaoTabelas5")->click();
    QVERIFY(cs->isVisible());
    QCOMPARE(pilhaCs->currentIndex(), 4);
}

// The two gates are independent, and the four rows cover every combination. Rui is a manager, so
// he sees the users card, yet his role is denied article editing; Eva is no manager but may edit.
// Operator 0 stands for nobody logged in and gets neither.
void TstTabelas::portoes_data()
{
    QTest::addColumn<int>("operador");
    QTest::addColumn<bool>("cartaoUtilizadores");
    QTest::addColumn<bool>("edicao");
    QTest::newRow("super user") << 10 << true << true;
    QTest::newRow("gestor sem editar artigos") << 11 << true << false;
    QTest::newRow("operador simples") << 12 << false << true;
    QTest::newRow("ninguem") << 0 << false << false;
}

void TstTabelas::portoes()
{
    QFETCH(int, operador);
    QFETCH(bool, cartaoUtilizadores);
    QFETCH(bool, edicao);
    BdTeste t;
    criarLoja(t);
    TabelasWidget tw(&t.db());
    tw.definirOperador(operador);
    tw.resize(1366, 700);
    tw.show();
    // isVisible() is true only when all ancestors are shown too, so the counts below need the
    // window to be really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&tw));
    QTRY_VERIFY(tw.listaArtigosPronta());
    QCOMPARE(tw.findChild<QPushButton *>("cartaoTabelas7")->isVisible(), cartaoUtilizadores);
    // The shelf-label card keeps its cell when the users card is hidden.
    QVERIFY(tw.findChild<QPushButton *>("cartaoTabelas8")->isVisible());
    // Buttons of all pages are found each time, but only those of the current page are visible, so
    // each page is counted alone. Three are expected with the editing permission and none without
    // it.
    for (int pagina : {TabelasWidget::PaginaArtigos, TabelasWidget::PaginaFamilias, TabelasWidget::PaginaGrupos}) {
        tw.mostrarPagina(pagina);
        int visiveis = 0;
        for (QPushButton *b : tw.findChildren<QPushButton *>())
            if (b->isVisible() && b->property("chaveTabelas").isValid())
                ++visiveis;
        QCOMPARE(visiveis, edicao ? 3 : 0);
    }
    // Comments keep their buttons for everybody.
    tw.mostrarPagina(TabelasWidget::PaginaComentarios);
    int comentarios = 0;
    for (QPushButton *b : tw.findChildren<QPushButton *>())
        if (b->isVisible() && b->property("chaveTabelas").isValid())
            ++comentarios;
    QCOMPARE(comentarios, 3);

    // A double-click on an article still reaches the action, which refuses.
    tw.mostrarPagina(TabelasWidget::PaginaArtigos);
    auto *tabela = tw.findChild<QTableWidget *>("tabelaArtigos");
    QVERIFY(tabela->rowCount() > 0);
    // The action works on the current row, so the cell is selected before the signal is emitted by
    // hand; emitting it does not move the selection as a real mouse click would.
    tabela->setCurrentCell(0, 1);
    Dialogos d;
    emit tabela->itemDoubleClicked(tabela->item(0, 1));
    // A refused operator must see exactly one box, the permission message. For the others the test
    // only requires that this message did not appear.
    if (!edicao)
        QCOMPARE(d.caixas.textos, QStringList{I18n::t(QStringLiteral("perm.negado_msg"))});
    else
        QVERIFY(!d.caixas.textos.contains(I18n::t(QStringLiteral("perm.negado_msg"))));
}

void TstTabelas::sairNaPaginaUtilizadores()
{
    Janela j;
    j.entrar(10);
    j.abrirTabelas();
    TabelasWidget *tw = j.tabelas();
    j.botao("cartaoTabelas7")->click();
    QCOMPARE(tw->paginaAtual(), int(TabelasWidget::PaginaUtilizadores));
    auto *tabela = tw->findChild<QTableWidget *>("tabelaUtilizadores");
    QCOMPARE(tabela->rowCount(), 4); // Gerente, Ana, Rui, Eva
    // The operator is removed while the users page is open. The widget must go back to the home
    // cards by itself, otherwise the list of users would stay on screen with nobody logged in.
    tw->definirOperador(0);
    QCOMPARE(tw->paginaAtual(), 0);
    // isHidden() asks about the card's own state, whatever its parents do, so it proves the card
    // itself was hidden and not merely the page around it.
    QVERIFY(j.botao("cartaoTabelas7")->isHidden());
    QVERIFY(j.botao("cartaoTabelas1")->isVisible());
}

void TstTabelas::listas()
{
    BdTeste t;
    criarLoja(t);
    AppFiscal::carregar(&t.db());
    // Two selection rules with different wording: a minimum of 0 with a maximum of 3 reads "Até
    // 3", while 1 and 2 read "Escolher 1 a 2". Only the first group is linked to an article, which
    // gives the usage counts 1 and 0.
    QVERIFY(t.exec("INSERT INTO grupos_opcoes (id, nome, selecao_min, selecao_max) VALUES (1, 'Acompanhamento', 0, 3), "
                   "(2, 'Ponto', 1, 2)"));
    QVERIFY(t.exec("INSERT INTO opcoes_grupo_itens (grupo_id, nome, preco_extra, padrao, ordem) VALUES "
                   "(1, 'Batata', 0.5, 1, 0), (1, 'Arroz', 0, 0, 1), (2, 'Mal', 0, 0, 0)"));
    QVERIFY(t.exec("INSERT INTO artigo_grupos_opcoes (artigo_id, grupo_id) VALUES (2, 1)"));
    QVERIFY(t.exec("UPDATE utilizadores SET pin_code = '' WHERE id = 12"));
    QVERIFY(t.exec("UPDATE utilizadores SET papel = 'Caixa' WHERE id = 11"));
    QVERIFY(t.exec("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade, limite_credito, ativo) "
                   "VALUES ('500100200', 'Ana Lda', 'Rua A', '1000-001', 'Lisboa', 0, 1), "
                   "('500100300', 'Bruno SA', 'Rua B', '', 'Porto', 50, 1), "
                   "('500100400', 'Carla', 'Rua C', '2000-002', 'Faro', 0, 1)"));
    // Two outstanding amounts on either side of one cent, to pin down from where a debt is painted
    // red.
    QVERIFY(t.exec("INSERT INTO docs (tipo_doc, posto, d_doc, h_doc, doc_type, doc_serie, numero, contribuinte, "
                   "tot_valor, pendente, anulado) VALUES "
                   "(1, 1, '2026-03-01', '10:00:00', 'FT', 'A', 1, '500100300', 0.004, 0.004, 0), "
                   "(1, 1, '2026-03-01', '10:00:00', 'FT', 'A', 2, '500100400', 0.01, 0.01, 0)"));
    TabelasWidget tw(&t.db());
    tw.definirOperador(10);
    tw.mostrarPagina(TabelasWidget::PaginaArtigos);
    // The widget is never shown in this test: lists must fill correctly while hidden too. The
    // refresh comes after all the rows above have been inserted.
    tw.atualizarTudo();
    QTRY_VERIFY(tw.listaArtigosPronta());

    auto *familias = tw.findChild<QTableWidget *>("tabelaFamilias");
    QCOMPARE(textosColuna(familias, 0), QStringList({"Bebidas  (oculta)", "Pratos", "Vazia"}));
    QCOMPARE(familias->item(0, 0)->foreground().color(), QColor(COR_CINZA_500));
    QCOMPARE(familias->item(0, 1)->background().color(), QColor("#1e40af"));
    // Text that is not a colour must leave the cell without a brush, rather than painted in some
    // fallback colour.
    QCOMPARE(familias->item(1, 1)->background().style(), Qt::NoBrush);
    // Column 2 leaves inactive articles out and column 3 counts them: Pratos has Bife active and
    // Vinho inactive, hence 1 and 2.
    QCOMPARE(textosColuna(familias, 2), QStringList({"1", "1", "0"}));
    QCOMPARE(textosColuna(familias, 3), QStringList({"1", "2", "0"}));

    auto *grupos = tw.findChild<QTableWidget *>("tabelaGrupos");
    QCOMPARE(textosColuna(grupos, 1), QStringList({"Até 3", "Escolher 1 a 2"}));
    // Options follow their ordem value. The extra price appears only when it is not zero and the
    // tick marks the default option, so Batata carries both and Arroz is a bare name.
    QCOMPARE(grupos->item(0, 2)->text(), QStringLiteral("Batata (+€0,50) \u2713, Arroz"));
    QCOMPARE(textosColuna(grupos, 3), QStringList({"1", "0"}));

    auto *artigos = tw.findChild<QTableWidget *>("tabelaArtigos");
    // The row is looked up by code because the table has its own order, which is not the order of
    // insertion.
    const int bife = textosColuna(artigos, 0).indexOf("BF");
    QCOMPARE(artigos->item(bife, 3)->text(), AppFiscal::moeda() + QStringLiteral("987,50"));
    QCOMPARE(artigos->item(bife, 4)->text(), QStringLiteral("23%"));
    const int vinho = textosColuna(artigos, 0).indexOf("VN");
    QCOMPARE(artigos->item(vinho, 4)->text(), QStringLiteral("0%"));
    QCOMPARE(artigos->item(vinho, 5)->text(), I18n::t(QStringLiteral("gestao.estado_inativo")));

    auto *clientes = tw.findChild<QTableWidget *>("tabelaClientes");
    QCOMPARE(textosColuna(clientes, 0), QStringList({"Ana Lda", "Bruno SA  \u26A0", "Carla"}));
    QCOMPARE(clientes->item(0, 2)->text(), QStringLiteral("Rua A, 1000-001"));
    QCOMPARE(clientes->item(1, 2)->text(), QStringLiteral("Rua B"));
    QCOMPARE(clientes->item(0, 4)->text(), I18n::t(QStringLiteral("clientes.sem_limite")));
    // 0.004 would round to 0,00 on screen, so it must not look like a debt, while one full cent
    // must. The limit has to lie above the first and no higher than the second.
    QVERIFY(clientes->item(1, 5)->foreground().color() != QColor(COR_VERMELHO_CLARO)); // 0.004
    QCOMPARE(clientes->item(2, 5)->foreground().color(), QColor(COR_VERMELHO_CLARO));   // 0.01
    tw.findChild<QLineEdit *>("pesquisaClientes")->setText(QStringLiteral("ninguem"));
    // A search without matches still leaves one row, a notice. It is disabled so that it cannot
    // pass for a client.
    QCOMPARE(clientes->rowCount(), 1);
    QVERIFY(!(clientes->item(0, 0)->flags() & Qt::ItemIsEnabled));
    {
        Dialogos d;
        // Selects the notice row itself: the edit button must then ask for a client to be chosen
        // instead of trying to open one.
        tw.findChild<QTableWidget *>("tabelaClientes")->setCurrentCell(0, 0);
        const auto botoes = tw.findChildren<QPushButton *>();
        // Several pages have a button with this same key. The right one is the button whose parent
        // also contains the clients table.
        for (QPushButton *b : botoes)
            if (b->property("chaveTabelas").toString() == QLatin1String("gestao.editar") && b->parentWidget()
                && b->parentWidget()->isAncestorOf(clientes))
                b->click();
        QCOMPARE(d.caixas.textos, QStringList{I18n::t(QStringLiteral("tabelas.selecionar_cliente"))});
    }

    auto *comentarios = tw.findChild<QTableWidget *>("tabelaComentarios");
    QVERIFY(t.exec("DELETE FROM comentarios"));
    tw.atualizarTudo();
    QTRY_VERIFY(tw.listaArtigosPronta());
    QCOMPARE(textosColuna(comentarios, 0), QStringList{I18n::t(QStringLiteral("gestao.sem_comentarios"))});

    auto *utilizadores = tw.findChild<QTableWidget *>("tabelaUtilizadores");
    const QStringList nomes = textosColuna(utilizadores, 0);
    const QString traco(QChar(0x2014));
    QCOMPARE(utilizadores->item(nomes.indexOf("Eva"), 2)->text(), traco);
    // The PIN is masked at a fixed length: Ana's has six digits but four dots are shown, so the
    // cell does not give away how long it is.
    QCOMPARE(utilizadores->item(nomes.indexOf("Ana"), 2)->text(), QString(4, QChar(0x2022)));
    // Roles are matched with their exact case. "Caixa" with a capital is unknown and shows a dash,
    // while "mesas" is recognised and translated.
    QCOMPARE(utilizadores->item(nomes.indexOf("Rui"), 3)->text(), traco); // "Caixa": not one of the five
    QCOMPARE(utilizadores->item(nomes.indexOf("Eva"), 3)->text(), I18n::t(QStringLiteral("gestao.papel_mesas")));
}

void TstTabelas::filtroArtigos_data()
{
    QTest::addColumn<QString>("termo");
    QTest::addColumn<int>("familia");
    QTest::addColumn<QStringList>("codigos");
    // Family 0 means all of them. The article without a family comes first, then Bebidas, then
    // Pratos, and inactive Vinho is listed as well. The other rows show that the search ignores
    // case, looks at code and name, trims spaces and combines with the family.
    QTest::newRow("tudo") << "" << 0 << QStringList({"X9", "AG1", "BF", "VN"});
    QTest::newRow("maiusculas") << "AGUA" << 0 << QStringList({"AG1"});
    QTest::newRow("pelo codigo") << "x9" << 0 << QStringList({"X9"});
    QTest::newRow("espacos") << "  bife  " << 0 << QStringList({"BF"});
    QTest::newRow("familia") << "" << 2 << QStringList({"BF", "VN"});
    QTest::newRow("familia e termo") << "vinho" << 2 << QStringList({"VN"});
}

void TstTabelas::filtroArtigos()
{
    QFETCH(QString, termo);
    QFETCH(int, familia);
    QFETCH(QStringList, codigos);
    BdTeste t;
    criarLoja(t);
    TabelasWidget tw(&t.db());
    tw.mostrarPagina(TabelasWidget::PaginaArtigos);
    tw.atualizarTudo();
    QTRY_VERIFY(tw.listaArtigosPronta());
    auto *filtro = tw.findChild<QComboBox *>("filtroFamilia");
    // Families that hold an article, by name; "Vazia" has none.
    QStringList itens;
    // Starts at 1 because entry 0 is the one for all families. Bebidas is inactive and must still
    // be offered, since it holds an article.
    for (int i = 1; i < filtro->count(); ++i)
        itens << filtro->itemText(i);
    QCOMPARE(itens, QStringList({"Bebidas", "Pratos"}));
    // Selected through the stored family id, not the position, so the test does not depend on the
    // order of the entries.
    filtro->setCurrentIndex(filtro->findData(familia));
    tw.findChild<QLineEdit *>("pesquisaArtigos")->setText(termo);
    // Compared without any wait: filtering has to finish inside the signals of the two controls,
    // unlike a refresh, which reads the database and lands later.
    QCOMPARE(textosColuna(tw.findChild<QTableWidget *>("tabelaArtigos"), 0), codigos);

    // The chosen family gone: back to all families.
    if (familia == 2) {
        // Marks both articles of Pratos as deleted and leaves the family in place. With nothing
        // left in it, it drops out of the filter, and the selection must not stay on an entry that
        // is gone.
        QVERIFY(t.exec("UPDATE artigos SET apagado = 1 WHERE familia = 2"));
        tw.atualizarTudo();
        QTRY_VERIFY(tw.listaArtigosPronta());
        QCOMPARE(filtro->currentData().toInt(), 0);
    }
}

void TstTabelas::eliminarArtigo()
{
    BdTeste t;
    criarLoja(t);
    TabelasWidget tw(&t.db());
    tw.definirOperador(10);
    tw.mostrarPagina(TabelasWidget::PaginaArtigos);
    tw.atualizarTudo();
    QTRY_VERIFY(tw.listaArtigosPronta());
    auto *tabela = tw.findChild<QTableWidget *>("tabelaArtigos");
    const int linha = textosColuna(tabela, 0).indexOf("BF");
    tabela->setCurrentCell(linha, 0);
    QPushButton *eliminar = botaoDe(&tw, tabela, QStringLiteral("gestao.eliminar"));
    QVERIFY(eliminar);
    {
        CaixasVistas vistas;
        // Created before the click because click() does not return until the message box has been
        // answered.
        QuandoModal<QMessageBox> nao(responderCaixa(&vistas)); // the default: No
        eliminar->click();
        QCOMPARE(vistas.textos.size(), 1);
        QVERIFY(vistas.textos.first().contains(QStringLiteral("Bife grelhado")));
    }
    QCOMPARE(tabela->rowCount(), 4);
    {
        CaixasVistas vistas;
        QuandoModal<QMessageBox> sim(responderCaixa(&vistas, botaoComPapel(QMessageBox::YesRole)));
        eliminar->click();
    }
    QTRY_VERIFY(tw.listaArtigosPronta());
    QCOMPARE(textosColuna(tabela, 0), QStringList({"X9", "AG1", "VN"}));
    // Deleting only sets a flag: the row stays in the table of articles, so other records can
    // still refer to it.
    QCOMPARE(t.valor("SELECT apagado FROM artigos WHERE id = 2").toInt(), 1);
}

void TstTabelas::eliminarComAListaAMudar_data()
{
    QTest::addColumn<bool>("eliminadoNoutroPosto"); // else the list is read again and lands
    QTest::newRow("a lista chega com a pergunta aberta") << false;
    QTest::newRow("eliminado noutro posto entretanto") << true;
}

// "Sim" acts on the article that was asked about, whatever happened to the
// table while the question was open; a delete that finds it gone says so.
void TstTabelas::eliminarComAListaAMudar()
{
    QFETCH(bool, eliminadoNoutroPosto);
    BdTeste t;
    criarLoja(t);
    TabelasWidget tw(&t.db());
    tw.definirOperador(10);
    tw.mostrarPagina(TabelasWidget::PaginaArtigos);
    tw.atualizarTudo();
    QTRY_VERIFY(tw.listaArtigosPronta());
    auto *tabela = tw.findChild<QTableWidget *>("tabelaArtigos");
    tabela->setCurrentCell(textosColuna(tabela, 0).indexOf("BF"), 0);
    QPushButton *eliminar = botaoDe(&tw, tabela, QStringLiteral("gestao.eliminar"));
    QVERIFY(eliminar);
    CaixasVistas vistas;
    {
        // One answer per box, in order: the first changes the data and then says yes to the
        // question, the second takes the notice that may follow. Everything in the first one runs
        // while click() is still waiting.
        QuandoModal<QMessageBox> respostas(
            {[&](QMessageBox *m) {
                 if (eliminadoNoutroPosto) {
                     // Written straight to the database with no refresh, as another till would do.
                     // The widget still shows the article and has to find out during the delete.
                     QVERIFY(t.exec("UPDATE artigos SET apagado = 1 WHERE codigo = 'BF'"));
                 } else {
                     // A new article before it: every row below moves, every cell is new.
                     QVERIFY(t.exec("INSERT INTO artigos (id, codigo, designacao, preco1, iva, familia, uid) "
                                    "VALUES (5, 'AR', 'Arroz de pato', 12, 13, 2, 'a5')"));
                     // The refresh must be complete before the answer is given. Arroz sorts ahead
                     // of Bife, so the row number known at the click now belongs to a different
                     // article.
                     tw.atualizarTudo();
                     QTRY_VERIFY(tw.listaArtigosPronta());
                 }
                 responderCaixa(&vistas, botaoComPapel(QMessageBox::YesRole))(m);
             },
             responderCaixa(&vistas)});
        eliminar->click();
        QTRY_VERIFY(tw.listaArtigosPronta());
    }
    // Collects every deleted code, so it fails as much for a wrong extra deletion as for a missing
    // one.
    QCOMPARE(t.valor("SELECT group_concat(codigo) FROM artigos WHERE apagado = 1").toString(), QStringLiteral("BF"));
    if (eliminadoNoutroPosto) {
        QCOMPARE(vistas.textos.size(), 2);
        QCOMPARE(vistas.textos.at(1), I18n::t("erro.eliminado_entretanto"));
    } else {
        QCOMPARE(vistas.textos.size(), 1);
        QVERIFY(!textosColuna(tabela, 0).contains("BF"));
        QVERIFY(textosColuna(tabela, 0).contains("AR"));
    }
}

// A long list on show: the rows on show are written at once, the rest a
// slice per turn of the event loop; an action on a row still to come acts on
// its article, a refresh meanwhile replaces the fill, and the table ends as a
// hidden one written whole.
void TstTabelas::artigosEmFatias()
{
    BdTeste t;
    criarLoja(t);
    AppFiscal::carregar(&t.db());
    // Adds codes L1 to L4000 with ids 101 to 4100, prices from 0.01 to 40.00 and every seventh one
    // inactive. The zero-padded names sort in numeric order, and all fall between Bife and Vinho
    // in the same family, so Vinho tinto stays last.
    QVERIFY(t.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
                   "INSERT INTO artigos (id, codigo, designacao, preco1, iva, familia, desactivo, uid) "
                   "SELECT 100 + i, 'L' || i, printf('Lata %04d', i), i / 100.0, 13, 2, i % 7 = 0, 'l' || i FROM n"));
    TabelasWidget tw(&t.db());
    tw.definirOperador(10);
    tw.resize(1366, 700);
    tw.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tw));
    QTRY_VERIFY(tw.listaArtigosPronta());
    // Nothing from here to the check of the last cell may run the event loop: a slice could land
    // in between and the table would no longer be caught half filled. The row count is already
    // final at this point, only the cells are missing.
    tw.mostrarPagina(TabelasWidget::PaginaArtigos);
    auto *tabela = tw.findChild<QTableWidget *>("tabelaArtigos");
    const int n = 4004;
    QCOMPARE(tabela->rowCount(), n);
    QVERIFY(tabela->item(0, 0));
    QVERIFY(!tw.listaArtigosPronta());
    QVERIFY(!tabela->item(n - 1, 0));

    // The last row, still to come: the question names its article.
    tabela->setCurrentCell(n - 1, 1);
    QPushButton *eliminar = botaoDe(&tw, tabela, QStringLiteral("gestao.eliminar"));
    QVERIFY(eliminar);
    {
        CaixasVistas vistas;
        QuandoModal<QMessageBox> nao(responderCaixa(&vistas));
        eliminar->click();
        QCOMPARE(vistas.textos.size(), 1);
        QVERIFY2(vistas.textos.first().contains(QStringLiteral("Vinho tinto")), qPrintable(vistas.textos.first()));
    }

    // One article near the start and one in the middle disappear, so leftovers of the earlier fill
    // would show up as shifted or surplus rows. The final count is 4004 - 2 = 4002.
    QVERIFY(t.exec("UPDATE artigos SET apagado = 1 WHERE codigo IN ('L1', 'L2000')"));
    tw.atualizarTudo();
    QTRY_VERIFY(tw.listaArtigosPronta());
    // Serves as the reference: it is never shown, reads the same data and must end up identical to
    // the table filled in slices.
    TabelasWidget escondido(&t.db());
    escondido.mostrarPagina(TabelasWidget::PaginaArtigos);
    escondido.atualizarTudo();
    QTRY_VERIFY(escondido.listaArtigosPronta());
    auto *inteira = escondido.findChild<QTableWidget *>("tabelaArtigos");
    QCOMPARE(tabela->rowCount(), n - 2);
    for (int c = 0; c < 6; ++c)
        QCOMPARE(textosColuna(tabela, c), textosColuna(inteira, c));
    for (int r = 0; r < tabela->rowCount(); ++r) {
        // Equal text is not enough: the data stored behind the first column and the colour of the
        // state column must match on every row too.
        QCOMPARE(tabela->item(r, 0)->data(Qt::UserRole), inteira->item(r, 0)->data(Qt::UserRole));
        QCOMPARE(tabela->item(r, 5)->foreground(), inteira->item(r, 5)->foreground());
    }
}

// A list that could not be read says so; it is not a shop without articles.
void TstTabelas::artigosPorLer()
{
    BdTeste t;
    criarLoja(t);
    TabelasWidget tw(&t.db());
    tw.definirOperador(10);
    tw.mostrarPagina(TabelasWidget::PaginaArtigos);
    // Renaming the table makes the article query fail while the database stays open, and the name
    // turns up in the error text checked below.
    QVERIFY(t.exec("ALTER TABLE familias RENAME TO familias_fora"));
    tw.atualizarTudo();
    // A failed read must also count as finished, otherwise whoever waits for the list would wait
    // until the timeout.
    QTRY_VERIFY(tw.listaArtigosPronta());
    auto *tabela = tw.findChild<QTableWidget *>("tabelaArtigos");
    QCOMPARE(tabela->rowCount(), 1);
    const QString texto = tabela->item(0, 0)->text();
    // With an empty error filled in, the translation gives just its fixed part. Comparing it with
    // the start of the cell works as long as the placeholder comes last in the message.
    QVERIFY2(texto.startsWith(I18n::t(QStringLiteral("tabelas.erro_leitura_artigos"), {{QStringLiteral("erro"), QString()}})),
             qPrintable(texto));
    QVERIFY(texto.contains(QStringLiteral("familias")));
    QVERIFY(!(tabela->item(0, 0)->flags() & Qt::ItemIsEnabled));
    QCOMPARE(tabela->columnSpan(0, 0), tabela->columnCount());
    // Read again once the table is back: the articles show, one per cell.
    QVERIFY(t.exec("ALTER TABLE familias_fora RENAME TO familias"));
    tw.atualizarTudo();
    QTRY_VERIFY(tw.listaArtigosPronta());
    QCOMPARE(textosColuna(tabela, 0), QStringList({"X9", "AG1", "BF", "VN"}));
    // The notice had been stretched over all columns. Unless that span is undone, the first
    // article's code would cover the rest of its row.
    QCOMPARE(tabela->columnSpan(0, 0), 1);
}

namespace {
// Finds a field of the dialog by object name. Callers use the result directly, so the warning is
// what tells which name was not found.
template <class T>
T *campo(QDialog *d, const char *nome)
{
    T *w = d->findChild<T *>(QLatin1String(nome));
    if (!w)
        qWarning() << "no field" << nome;
    return w;
}

// A refused save leaves the dialog open, so a caller may go on changing fields and call this again
// on the same dialog.
void guardarArtigo(QDialog *d)
{
    campo<QPushButton>(d, "artigoGuardar")->click();
}
} // namespace

void TstTabelas::editorNovoArtigo()
{
    BdTeste t;
    criarLoja(t);
    AppFiscal::carregar(&t.db());
    QVERIFY(t.exec("INSERT INTO grupos_opcoes (id, nome, selecao_min, selecao_max) VALUES "
                   "(21, 'A molhos', 0, 1), (22, 'B pontos', 0, 1), (23, 'C extras', 0, 1)"));
    QVERIFY(t.exec("INSERT INTO opcoes_grupo_itens (grupo_id, nome) VALUES (21, 'x'), (22, 'y'), (23, 'z')"));
    TabelasWidget tw(&t.db());
    tw.definirOperador(10);
    ArtigoGestao a;
    a.codigo = QString::number(t.db().proximoCodigoArtigo());
    bool viuStockInicial = false;
    // Runs while editarArtigo() is blocked in the dialog, so it is set up before that call. What
    // it sees is passed out through captured variables, because the dialog is finished by the time
    // the call returns.
    QuandoModal<QDialog> editor(QStringLiteral("dialogoArtigo"), [&](QDialog *d) {
        QCOMPARE(d->windowTitle(), I18n::t(QStringLiteral("gestao.novo_artigo_titulo")));
        viuStockInicial = d->findChild<QLineEdit *>("campoStockInicial") != nullptr;
        campo<QLineEdit>(d, "campoDesignacao")->setText(QStringLiteral("Tosta mista"));
        campo<QLineEdit>(d, "campoPreco")->setText(QStringLiteral("2,5"));
        campo<QLineEdit>(d, "campoStockInicial")->setText(QStringLiteral("10"));
        campo<QLineEdit>(d, "campoConteudo")->setText(QStringLiteral("0,750"));
        QComboBox *un = campo<QComboBox>(d, "comboConteudoUn");
        un->setCurrentIndex(un->findData(QStringLiteral("L")));
        // Ticked C, then A: stored in the list's order, A then C.
        campo<QCheckBox>(d, "grupo23")->setChecked(true);
        campo<QCheckBox>(d, "grupo21")->setChecked(true);
        guardarArtigo(d);
    });
    QVERIFY(tw.editarArtigo(a));
    QVERIFY(viuStockInicial);
    // The structure is passed by reference and started without an id, so a positive one here means
    // the save wrote the new id back to the caller.
    QVERIFY(a.id > 0);
    // Numbers typed with a decimal comma are stored as real numbers: "2,5" becomes 2.5 and "0,750"
    // becomes 0.75.
    QCOMPARE(t.valor(QString("SELECT designacao || '|' || preco1 || '|' || conteudo_qtd || '|' || conteudo_un "
                             "FROM artigos WHERE id = %1").arg(a.id)).toString(),
             QStringLiteral("Tosta mista|2.5|0.75|L"));
    // The opening quantity has to count as stock in the main warehouse, not just be accepted by
    // the field.
    QCOMPARE(t.db().stockTeoricoQml(t.db().armazemPrincipalId(), a.id), 10.0);
    QCOMPARE(t.db().artigoGruposIds(a.id), QList<int>({21, 23}));
}

void TstTabelas::editorRecusaGuardaOTexto()
{
    BdTeste t;
    criarLoja(t);
    AppFiscal::carregar(&t.db());
    TabelasWidget tw(&t.db());
    tw.definirOperador(10);
    ArtigoGestao a;
    a.codigo = QStringLiteral("77");
    CaixasVistas vistas;
    // Two refusals are expected from one dialog, so this handler stays in place for each box
    // instead of serving only the first.
    QuandoModal<QMessageBox> avisos(responderCaixa(&vistas), QuandoModal<QMessageBox>::Sempre);
    bool motivoVisivel = false, motivoEscondido = false, aindaAberto = false;
    QuandoModal<QDialog> editor(QStringLiteral("dialogoArtigo"), [&](QDialog *d) {
        campo<QLineEdit>(d, "campoPreco")->setText(QStringLiteral("1,20"));
        guardarArtigo(d); // no designation: refused over the dialog
        QComboBox *iva = campo<QComboBox>(d, "comboIva");
        iva->setCurrentIndex(iva->findData(QStringLiteral("isento")));
        motivoVisivel = campo<QComboBox>(d, "comboMotivo")->isVisibleTo(d);
        campo<QLineEdit>(d, "campoDesignacao")->setText(QStringLiteral("Agua isenta"));
        guardarArtigo(d); // 0 % without a reason: refused
        aindaAberto = d->isVisible();
        QComboBox *motivo = campo<QComboBox>(d, "comboMotivo");
        motivo->setCurrentIndex(motivo->findData(QStringLiteral("M07")));
        // Switching to the normal rate hides the reason, and switching back must bring M07 with
        // it. It is not chosen again before the last save, so the stored value proves it survived
        // being hidden.
        iva->setCurrentIndex(iva->findData(QStringLiteral("normal")));
        motivoEscondido = !motivo->isVisibleTo(d);
        iva->setCurrentIndex(iva->findData(QStringLiteral("isento")));
        guardarArtigo(d);
    });
    QVERIFY(tw.editarArtigo(a));
    // The exact list also shows that the third save raised no box.
    QCOMPARE(vistas.textos, QStringList({I18n::t(QStringLiteral("erro.designacao_obrigatoria")),
                                         I18n::t(QStringLiteral("erro.motivo_isencao_obrigatorio"))}));
    QVERIFY(motivoVisivel);
    QVERIFY(motivoEscondido);
    QVERIFY(aindaAberto);
    // What was typed before the refusals was kept.
    QCOMPARE(t.valor(QString("SELECT preco1 || '|' || iva_isencao || '|' || iva FROM artigos WHERE id = %1").arg(a.id))
                 .toString(),
             QStringLiteral("1.2|M07|0"));
}

void TstTabelas::editorArtigoGuardado()
{
    BdTeste t;
    criarLoja(t);
    AppFiscal::carregar(&t.db());
    // The article gets a stock and a deposit flag that the dialog will not show for editing, so
    // the final query can tell whether saving overwrites what the user could not see.
    QVERIFY(t.exec("UPDATE artigos SET stock = 4, codigo = 'SDR', taxa_sdr = 1 WHERE id = 1"));
    // The two codes cover both formats: a fractional quantity with its own price reads "0,500" and
    // "9,90", while a whole one without a price reads "6" and the automatic label.
    QVERIFY(t.exec("INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade, preco_override, uid) VALUES "
                   "('a1', '5601', 6, NULL, 'b1'), ('a1', '5602', 0.5, 9.9, 'b2')"));
    TabelasWidget tw(&t.db());
    tw.definirOperador(10);
    ArtigoGestao a;
    QVERIFY(t.db().gestaoArtigo(1, a));
    QStringList linhas;
    bool sdrEscondido = false;
    QuandoModal<QDialog> editor(QStringLiteral("dialogoArtigo"), [&](QDialog *d) {
        QCOMPARE(d->windowTitle(), I18n::t(QStringLiteral("gestao.editar_artigo_titulo")));
        // The opening stock belongs to new articles only; for a saved one the field must not exist
        // at all.
        QVERIFY(!d->findChild<QLineEdit *>("campoStockInicial"));
        sdrEscondido = campo<QCheckBox>(d, "caixaSdr")->isHidden();
        auto *tb = campo<QTableWidget>(d, "tabelaBarcodes");
        for (int r = 0; r < tb->rowCount(); ++r)
            linhas << tb->item(r, 0)->text() + "/" + tb->item(r, 1)->text() + "/" + tb->item(r, 2)->text();
        campo<QCheckBox>(d, "caixaAtivo")->setChecked(false);
        guardarArtigo(d);
    });
    QVERIFY(tw.editarArtigo(a));
    QVERIFY(sdrEscondido);
    QCOMPARE(linhas, QStringList({"5602/0,500/9,90", "5601/6/" + I18n::t(QStringLiteral("gestao.barcodes_auto"))}));
    // The stock never moves on an edit; the deposit flag of the hidden box stays.
    QCOMPARE(t.valor("SELECT stock || '|' || desactivo || '|' || taxa_sdr FROM artigos WHERE id = 1").toString(),
             QStringLiteral("4|1|1"));
}

void TstTabelas::editorNoTerminalNaoAbre()
{
    // A linked pair of databases. The widget is given the terminal's side, where articles may not
    // be edited.
    ParRede par;
    QVERIFY(par.valido());
    TabelasWidget tw(&par.terminal.db());
    tw.definirOperador(1);
    CaixasVistas vistas;
    QuandoModal<QMessageBox> aviso(responderCaixa(&vistas));
    bool abriu = false;
    // Not expected to run. If the dialog did open, rejecting it lets editarArtigo() return, so the
    // test ends in a failed check instead of hanging.
    QuandoModal<QDialog> editor(QStringLiteral("dialogoArtigo"), [&](QDialog *d) {
        abriu = true;
        d->reject();
    });
    ArtigoGestao a;
    a.designacao = QStringLiteral("X");
    QVERIFY(!tw.editarArtigo(a));
    QVERIFY(!abriu);
    QCOMPARE(vistas.textos, QStringList{I18n::t(QStringLiteral("tabelas.so_servidor"))});
}

// Supplies main() with a QApplication, which widgets need. The .moc file is included afterwards
// because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_MAIN(TstTabelas)
#include "tst_tabelas.moc"
