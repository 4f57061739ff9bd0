/*
 * Drives the tables screen and its editors (families, articles, barcodes, comments, option groups,
 * customers, users) through the real widgets and checks what they leave in a test database. The
 * editors are modal, so a test first sets up watchers that act on a dialog or box when it appears,
 * then makes the call or click that opens it. The watcher copies what it saw into local variables,
 * and the test compares those and the stored rows once the call returns. Seeding comes before the
 * loads of fiscal settings and language, and these before the widgets that use them. Expected
 * texts are taken from the same translation table as the screen, so no wording is fixed here.
 */
#include "ComandaTeste.h"
#include "LojaCentral.h"
#include "RedeTeste.h"
#include "TestSupport.h"
#include "UiTeste.h"

#include "catalogo/ArtigoBarcodeEdicao.h"
#include "catalogo/Comentario.h"
#include "catalogo/FamiliaGestao.h"
#include "catalogo/GrupoOpcoesArtigo.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "operadores/UtilizadorGestao.h"
#include "sala/DbSala.h"
#include "ui/MainWindow.h"
#include "ui/comanda/ComandaWidget.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/login/LoginWidget.h"
#include "ui/mesas/MesasWidget.h"
#include "ui/tabelas/EditorArtigo.h"
#include "ui/tabelas/TabelasWidget.h"
#include "ui/teclados/AlfanumericoKeypadDialog.h"
#include "ui/teclados/NumericKeypadDialog.h"

#include <QBuffer>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

// Operators: 10 Ana (super user), 11 Rui (manager, role "caixa" without
// "misc_editar_artigos"), 12 Eva (role "mesas", plain), 13 Zé (super user).
// Families: 1 Bebidas (hidden), 2 Pratos with its sub-family 3 Sopas,
// 4 Sobremesas, 5 Órfã (its parent 99 is gone). Articles 1 AG1 (Bebidas, barcode
// 5601) and 2 BF "Bife grelhado" (Pratos, barcode 7890).
namespace {
// Seeds the fixed ids that the data rows below refer to, so a changed id, name or colour here
// breaks expectations far down the file. QVERIFY returns from this function only: after a failed
// insert the test is marked as failed, but its body still runs on with a partly filled catalogue.
void criarCatalogo(BdTeste &t)
{
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo, gestor_pos, super_user, papel) "
                   "VALUES (10, 'Ana', '246810', 1, 1, 0, 1, NULL), (11, 'Rui', '975311', 1, 1, 1, 0, 'caixa'), "
                   "(12, 'Eva', '135799', 1, 1, 0, 0, 'mesas'), (13, 'Zé', '314159', 1, 1, 0, 1, NULL)"));
    // A row with permitido 0 takes the article permission away from the role "caixa". Rui is a
    // manager of that role, so he can open the tables screen and yet be refused when he edits a
    // family or an option group.
    QVERIFY(t.exec("INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES "
                   "('caixa', 'misc_editar_artigos', 0)"));
    // The three tables are emptied first so that ids 1 to 5 are free and counts are exact.
    // familiaAcoes expects five family rows and comentarios expects a table with nothing but its
    // placeholder.
    QVERIFY(t.exec("DELETE FROM artigos"));
    QVERIFY(t.exec("DELETE FROM familias"));
    QVERIFY(t.exec("DELETE FROM comentarios"));
    // The values cover the cases of the editors: a hidden family with a picture, a colour name in
    // place of a hex code, empty colours, a child of 2 and a child of a parent that does not
    // exist. The name 'antiga.png' is what the picture tests expect to find again when nothing is
    // saved.
    QVERIFY(t.exec("INSERT INTO familias (id, nome, cor_hex, ativo, familia_pai, img) VALUES "
                   "(1, 'Bebidas', '#1e40af', 0, NULL, 'antiga.png'), (2, 'Pratos', '#123456', 1, NULL, NULL), "
                   "(3, 'Sopas', '', 1, 2, NULL), (4, 'Sobremesas', 'red', 1, NULL, NULL), "
                   "(5, 'Órfã', '', 1, 99, NULL)"));
    QVERIFY(t.exec("INSERT INTO artigos (id, codigo, designacao, preco1, iva, iva_codigo, familia, desactivo, uid) "
                   "VALUES (1, 'AG1', 'Agua das Pedras', 1.5, 23, 'normal', 1, 0, 'a1'), "
                   "(2, 'BF', 'Bife grelhado', 9.5, 23, 'normal', 2, 0, 'a2')"));
    // Barcodes point at their article through its uid ('a1', 'a2') and not through the numeric id.
    // The row id 31 returns in validarCodigo_data and in barcodesNoEditor.
    QVERIFY(t.exec("INSERT INTO artigo_barcodes (id, artigo_uid, codigo, quantidade, uid) VALUES "
                   "(31, 'a1', '5601', 1, 'b31'), (32, 'a2', '7890', 1, 'b32')"));
}

// Gives one entry per row, with an empty string where the cell has no item, so that a position in
// the list is also the row number. linhaCom depends on this.
QStringList textosColuna(const QTableWidget *t, int coluna)
{
    QStringList r;
    for (int i = 0; i < t->rowCount(); ++i)
        r << (t->item(i, coluna) ? t->item(i, coluna)->text() : QString());
    return r;
}

QStringList itensCombo(const QComboBox *c)
{
    QStringList r;
    for (int i = 0; i < c->count(); ++i)
        r << c->itemText(i);
    return r;
}

// Makes row 0 current even when it is the placeholder (neither selectable nor enabled).
void placeholderAtual(QTableWidget *t)
{
    // Goes through the selection model because the view's own setter ignores an item that is not
    // enabled. NoUpdate moves the current cell and leaves the selection alone, which is the state
    // in which Edit and Delete must recognise a placeholder.
    t->selectionModel()->setCurrentIndex(t->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    QCOMPARE(t->currentRow(), 0);
}

// Compares the whole text of column 0 and returns the first match, or -1 when there is none. The
// tests use -1 as proof that a row is gone; a name stored with stray spaces would not be found
// either.
int linhaCom(const QTableWidget *t, const QString &texto)
{
    return int(textosColuna(t, 0).indexOf(texto));
}

// Encodes a small green picture in memory, so the tests need no image file beside them. The
// content does not matter as long as it decodes as an image.
QByteArray png()
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::green);
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return b;
}

// True only when the file opened and all the bytes were written. WriteOnly truncates, so a file
// left by an earlier data row is replaced and not extended.
bool escrever(const QString &caminho, const QByteArray &dados)
{
    QFile f(caminho);
    return f.open(QIODevice::WriteOnly) && f.write(dados) == dados.size();
}

// Looks up the expected text the way the screen does, in the language loaded at the moment of the
// call. Inside functions that have a local variable named t, such as the editor callback of
// gruposTeclados, this helper is hidden and cannot be called.
QString t(const char *chave, const QVariantMap &v = {})
{
    return I18n::t(QString::fromLatin1(chave), v);
}

// Questions answered Yes, warnings with their only button.
QAbstractButton *simOuUnico(QMessageBox *m)
{
    // A question has a button with the Yes role and gets that one. A plain warning has none, so
    // the loop finds nothing and the first button is used; a box without buttons would give a null
    // pointer.
    for (QAbstractButton *b : m->buttons())
        if (m->buttonRole(b) == QMessageBox::YesRole)
            return b;
    return m->buttons().value(0);
}

// The main window; a manager gets to the screen from the tables page,
// management, then the catalogue button.
struct Janela {
    // Declared before the window on purpose: members are destroyed in reverse order, so the
    // window, which holds a pointer to this database, goes first. Swapping the two lines would
    // leave the window with a dangling pointer during its destruction.
    BdTeste bd;
    std::unique_ptr<MainWindow> w;
    // The optional step runs after the catalogue is in place and before the settings, the language
    // and the window are loaded. A change to a setting or to an operator made there is therefore
    // seen from the start, as retraducao needs for the operators' languages.
    explicit Janela(const std::function<void(BdTeste &)> &preparar = {})
    {
        criarCatalogo(bd);
        // Registered series: no question after the logins.
        bd.db().seriesEmFalta();
        QVERIFY(bd.exec("UPDATE series_at SET cod_validacao = 'REGISTADA1', ativa = 1"));
        if (preparar)
            preparar(bd);
        AppFiscal::carregar(&bd.db());
        I18n::carregarIdioma(&bd.db());
        w = std::make_unique<MainWindow>(&bd.db());
        w->resize(1366, 768);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    // The language is loaded through a static call that was given the address of this object's
    // database. The destructor body runs before the members are destroyed, so null replaces that
    // address while the database still exists.
    ~Janela() { I18n::carregarIdioma(nullptr); }
    // Searches again on each call and gives null while the window has no such child. Tests that
    // keep the pointer over a second login rely on the window keeping the same widget.
    TabelasWidget *tabelas() { return w->findChild<TabelasWidget *>(); }
    // Emits the login signal directly, so no PIN is typed and the stored PIN plays no part. Only
    // the id tells the operators apart; the name is the same for all of them.
    void entrar(int id) { emit w->findChild<LoginWidget *>()->loginSucesso(id, QStringLiteral("Op")); }
    // Needs a login by somebody who may reach management, since it presses the buttons of the
    // pages in turn. The article list becomes ready some time after the page opens, so QTRY_VERIFY
    // runs the event loop until it is; reading a table sooner could show a half-filled screen.
    void abrirTabelas()
    {
        w->findChild<MesasWidget *>()->findChild<QPushButton *>("gestaoBotao")->click();
        w->findChild<GestaoWidget *>()->findChild<QPushButton *>("btnTabelas")->click();
        QTRY_VERIFY(tabelas()->listaArtigosPronta());
    }
    void cartao(int k) { tabelas()->findChild<QPushButton *>(QStringLiteral("cartaoTabelas%1").arg(k))->click(); }
};

// Fills the option rows of the group editor: "name|price|x" (x: default).
void preencherOpcoes(QDialog *d, const QStringList &linhas)
{
    // Each line appends one row to whatever the table already holds, so the dialog must be open
    // and the order of the lines becomes the order of the options.
    auto *tabela = d->findChild<QTableWidget *>("tabelaOpcoes");
    for (const QString &l : linhas) {
        // The line "  |abc|x" splits into a name of two spaces, the price "abc" and a ticked
        // default, while "A||" gives a name with an empty price and no tick. value() returns an
        // empty string for a part that is absent.
        const QStringList c = l.split(QLatin1Char('|'));
        // The name is typed on the keypad the button opened.
        QuandoModal<AlfanumericoKeypadDialog> teclado([&](AlfanumericoKeypadDialog *k) {
            QTest::keyClicks(k, c.value(0));
            QTest::keyClick(k, Qt::Key_Return);
        });
        // The watcher above must exist before this click, because the click returns only after the
        // keypad has closed. A count other than 1 means that the button opened no keypad, or more
        // than one.
        d->findChild<QPushButton *>("opcaoAdicionar")->click();
        QCOMPARE(teclado.vistos, 1);
        const int r = tabela->rowCount() - 1;
        QCOMPARE(tabela->item(r, 0)->text(), c.value(0));
        // The price goes straight into the cell and not through the numeric keypad, so texts such
        // as "abc" reach the check made on saving.
        tabela->item(r, 1)->setText(c.value(1));
        tabela->item(r, 2)->setCheckState(c.value(2) == QLatin1String("x") ? Qt::Checked : Qt::Unchecked);
    }
}
} // namespace

// QtTest runs the private slots in the order of declaration, initTestCase first, and calls a slot
// once for each row of the function with the same name plus "_data". Each test builds its own
// database and widgets; what they share is the temporary folder and the process-wide fiscal
// settings and language.
class TstTabelasEditores : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void familiaPais_data();
    void familiaPais();
    void familiaCores_data();
    void familiaCores();
    void familiaAcoes();
    void familiaPressaoLonga();
    void imagens_data();
    void imagens();
    void previewSemImagem_data();
    void previewSemImagem();
    void validarCodigo_data();
    void validarCodigo();
    void numeroVirgula_data();
    void numeroVirgula();
    void verificacaoGravar_data();
    void verificacaoGravar();
    void barcodesNoEditor();
    void comentarios();
    void gruposVerificacoes_data();
    void gruposVerificacoes();
    void gruposAcoes();
    void gruposTeclados();
    void clientes();
    void utilizadoresDireitos_data();
    void utilizadoresDireitos();
    void utilizadorCampos();
    void utilizadorZonas_data();
    void utilizadorZonas();
    void terminalRecusa();
    void retraducao();

private:
    // Lives as long as the test object and is deleted with it. It holds the data folder that the
    // APPIMAGE variable points to and the source picture chosen in the picture tests.
    QTemporaryDir m_raiz;
};

// Must run before any test asks for the images folder, since the environment variable set here
// decides where that folder is.
void TstTabelasEditores::initTestCase()
{
    // The tests close windows and dialogs many times while event loops are running. With the
    // default setting, closing the last visible one would ask the application to quit in the
    // middle of a test.
    QApplication::setQuitOnLastWindowClosed(false);
    // The data folder (and its images) follows APPIMAGE: a temporary folder.
    QVERIFY(m_raiz.isValid());
    // Only the path matters: the folder is created on the next line, but no file of that name is
    // ever written.
    qputenv("APPIMAGE", (m_raiz.path() + "/app/TarveloPOS.AppImage").toUtf8());
    QVERIFY(QDir().mkpath(m_raiz.path() + "/app"));
}

// ---- families ----

void TstTabelasEditores::familiaPais_data()
{
    // The combo offers families that have no parent, without the family being edited. Sopas is
    // absent because it is under Pratos, and Órfã because it still carries the parent 99.
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("opcoes");
    QTest::addColumn<QString>("atual");
    QTest::addColumn<bool>("ativo");
    QTest::addColumn<int>("paiGuardado");
    const QString topo = t("gestao.familia_topo");
    QTest::newRow("nova") << 0 << QStringList{topo, "Bebidas", "Pratos", "Sobremesas"} << topo << true << 0;
    // Pratos already has Sopas below it, so it may not become a sub-family itself. The combo is
    // disabled and shows the top level, which keeps the tree at two levels.
    QTest::newRow("com subfamilias") << 2 << QStringList{topo, "Bebidas", "Sobremesas"} << topo << false << 0;
    QTest::newRow("subfamilia") << 3 << QStringList{topo, "Bebidas", "Pratos", "Sobremesas"} << "Pratos" << true << 2;
    // The stored parent 99 matches no entry, so the editor falls back to the top level, and saving
    // replaces the lost reference with none.
    QTest::newRow("pai desaparecido") << 5 << QStringList{topo, "Bebidas", "Pratos", "Sobremesas"} << topo << true << 0;
}

// The callback reads the combo, the title and the colour while the dialog is open, then presses
// Save so that the blocked call can return. The comparisons wait until after the call, where a
// failure ends the test and not just the callback.
void TstTabelasEditores::familiaPais()
{
    QFETCH(int, id);
    QFETCH(QStringList, opcoes);
    QFETCH(QString, atual);
    QFETCH(bool, ativo);
    QFETCH(int, paiGuardado);
    BdTeste bd;
    criarCatalogo(bd);
    TabelasWidget tw(&bd.db());
    tw.definirOperador(10);
    QStringList vistas;
    QString vista, dica, titulo, cor;
    bool ativa = false, visivel = false;
    QuandoModal<QDialog> editor(QStringLiteral("dialogoFamilia"), [&](QDialog *d) {
        auto *pai = d->findChild<QComboBox *>("comboPai");
        vistas = itensCombo(pai);
        vista = pai->currentText();
        ativa = pai->isEnabled();
        dica = pai->toolTip();
        titulo = d->windowTitle();
        cor = d->findChild<QLineEdit *>("campoCor")->text();
        visivel = d->findChild<QCheckBox *>("caixaVisivel")->isChecked();
        // A new family opens without a name, and an empty name is refused on saving (see
        // familiaAcoes), so the dialog would stay open without this.
        if (id == 0)
            d->findChild<QLineEdit *>("campoNome")->setText(QStringLiteral("Nova"));
        d->findChild<QPushButton *>("familiaGuardar")->click();
    });
    if (id == 0) {
        FamiliaGestao f;
        f.cor_hex = QStringLiteral("#e07b00");
        QVERIFY(tw.editarFamilia(f));
        QCOMPARE(titulo, t("gestao.nova_familia_titulo"));
        QCOMPARE(cor, QStringLiteral("#e07b00"));
        QVERIFY(visivel);
    } else {
        QVERIFY(tw.editarFamiliaPorId(id));
        QCOMPARE(titulo, t("gestao.editar_familia_titulo"));
    }
    QCOMPARE(vistas, opcoes);
    QCOMPARE(vista, atual);
    QCOMPARE(ativa, ativo);
    // The tooltip carries the reason for a disabled combo, so it must be filled exactly when the
    // combo is disabled and empty otherwise.
    QCOMPARE(dica.isEmpty(), ativo);
    // The new family's id is not known beforehand. It is taken as the highest one, which works
    // because the seeded ids end at 5 and a new row is numbered above them.
    const int linha = id == 0 ? bd.valor("SELECT MAX(id) FROM familias").toInt() : id;
    // COALESCE lets a top-level family pass whether its parent is stored as NULL or as 0.
    QCOMPARE(bd.valor(QString("SELECT COALESCE(familia_pai, 0) FROM familias WHERE id = %1").arg(linha)).toInt(),
             paiGuardado);
}

// Separates the colour shown on the button from the text that is stored. "red" is shown as #ff0000
// and stored as typed; "#12" is no colour, so the button takes the fallback #e07b00 while the text
// is still stored unchanged.
void TstTabelasEditores::familiaCores_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("escolher");
    QTest::addColumn<QString>("botao");
    QTest::addColumn<QString>("guardada");
    QTest::newRow("nome de cor") << "red" << false << "#ff0000" << "red";
    QTest::newRow("invalida") << "#12" << false << "#e07b00" << "#12";
    // The two sides treat spaces differently: the button reads the field as typed, finds no valid
    // colour in "  #abcdef " and shows the fallback, while the save trims the text and stores
    // #abcdef.
    QTest::newRow("com espacos") << "  #abcdef " << false << "#e07b00" << "#abcdef";
    QTest::newRow("do dialogo") << "#12" << true << "#00ff00" << "#00ff00";
}

void TstTabelasEditores::familiaCores()
{
    QFETCH(QString, texto);
    QFETCH(bool, escolher);
    QFETCH(QString, botao);
    QFETCH(QString, guardada);
    BdTeste bd;
    criarCatalogo(bd);
    TabelasWidget tw(&bd.db());
    tw.definirOperador(10);
    QString mostrada;
    // Answers the colour dialog with pure green, which gives the #00ff00 of the last data row. It
    // must be in place before the editor opens, because the editor's callback presses the button
    // that starts this second, nested dialog. The other rows never open it.
    QuandoModal<QColorDialog> dialogoCor([](QColorDialog *c) {
        c->setCurrentColor(QColor(0, 255, 0));
        c->accept();
    });
    QuandoModal<QDialog> editor(QStringLiteral("dialogoFamilia"), [&](QDialog *d) {
        d->findChild<QLineEdit *>("campoCor")->setText(texto);
        if (escolher)
            d->findChild<QPushButton *>("botaoCor")->click();
        mostrada = d->findChild<QPushButton *>("botaoCor")->property("corMostrada").toString();
        d->findChild<QPushButton *>("familiaGuardar")->click();
    });
    QVERIFY(tw.editarFamiliaPorId(4));
    QCOMPARE(mostrada, botao);
    QCOMPARE(bd.valor("SELECT cor_hex FROM familias WHERE id = 4").toString(), guardada);
}

// Walks through the family list as two operators in one window: first Rui, who lacks the
// permission, then Ana, who has it. The table pointer taken under Rui is used again under Ana, so
// the screen must keep its widgets across logins.
void TstTabelasEditores::familiaAcoes()
{
    Janela j;
    j.entrar(11); // a manager without "misc_editar_artigos"
    j.abrirTabelas();
    j.cartao(2);
    TabelasWidget *tw = j.tabelas();
    auto *tabela = tw->findChild<QTableWidget *>("tabelaFamilias");
    QCOMPARE(textosColuna(tabela, 0).first(), QStringLiteral("Bebidas  ") + t("gestao.familia_oculta_sufixo"));
    {
        // Edit without a row informs before the permission is looked at.
        tabela->setCurrentCell(-1, -1);
        Dialogos d;
        botaoDe(tw, tabela, "gestao.editar")->click(); // hidden from him, still guarded
        QCOMPARE(d.caixas.textos, QStringList{t("gestao.selecionar_familia")});
        // The long-press entry refuses without permission, and is silent for ids of nothing.
        QVERIFY(!tw->editarFamiliaPorId(2));
        QCOMPARE(d.caixas.textos.last(), t("perm.negado_msg"));
    }
    j.entrar(10);
    j.abrirTabelas();
    j.cartao(2);
    {
        Dialogos d;
        // 0, a negative id and an id without a row must all give false without any window. The sum
        // below covers dialogs and message boxes together, so either kind would make it fail.
        for (int id : {0, -1, 999})
            QVERIFY(!tw->editarFamiliaPorId(id));
        QVERIFY(nenhumaJanelaAberta());
        QCOMPARE(d.dialogos + d.caixas.textos.size(), 0);
    }
    // The hidden family: its box unticked; its delete question names it as listed.
    tabela->setCurrentCell(0, 0);
    {
        // Starts as true so that the check after the dialog can pass only if the callback really
        // ran and read an unticked box.
        bool marcada = true;
        Dialogos d({[&](QDialog *dlg) {
            marcada = dlg->findChild<QCheckBox *>("caixaVisivel")->isChecked();
            dlg->reject();
        }});
        emit tabela->itemDoubleClicked(tabela->item(0, 0));
        QCOMPARE(d.dialogos, 1);
        QVERIFY(!marcada);
        botaoDe(tw, tabela, "gestao.eliminar")->click(); // No, the default
        QCOMPARE(d.caixas.textos.size(), 1);
        QVERIFY(d.caixas.textos.first().contains(QStringLiteral("\"Bebidas  ") + t("gestao.familia_oculta_sufixo")));
    }
    QCOMPARE(tabela->rowCount(), 5);
    // In use (a sub-family): the screen's own text; unused: gone.
    {
        CaixasVistas vistas;
        // Sempre keeps this watcher answering. Deleting Pratos brings a question and then an error
        // box, and deleting Sobremesas brings another question, all within this block.
        QuandoModal<QMessageBox> sim(responderCaixa(&vistas, simOuUnico), QuandoModal<QMessageBox>::Sempre);
        tabela->setCurrentCell(linhaCom(tabela, "Pratos"), 0);
        botaoDe(tw, tabela, "gestao.eliminar")->click();
        QCOMPARE(vistas.textos.last(), t("gestao.erro_eliminar_familia"));
        // Sobremesas has neither a sub-family nor an article, so nothing holds it back and its row
        // disappears from the list.
        tabela->setCurrentCell(linhaCom(tabela, "Sobremesas"), 0);
        botaoDe(tw, tabela, "gestao.eliminar")->click();
    }
    QCOMPARE(linhaCom(tabela, "Sobremesas"), -1);
    // A refused save warns over the editor, which keeps what was typed.
    tabela->setCurrentCell(linhaCom(tabela, "Pratos"), 0);
    CaixasVistas avisos;
    QuandoModal<QMessageBox> aviso(responderCaixa(&avisos), QuandoModal<QMessageBox>::Sempre);
    bool aberto = false;
    QString corDepois;
    // Saves twice within one opening. The first try has a name of spaces only and must be refused
    // with the dialog still open and the colour kept; the second has a valid name and closes it.
    // Without the second save the click on Edit would not return.
    QuandoModal<QDialog> editor(QStringLiteral("dialogoFamilia"), [&](QDialog *d) {
        d->findChild<QLineEdit *>("campoCor")->setText(QStringLiteral("#00aa00"));
        d->findChild<QLineEdit *>("campoNome")->setText(QStringLiteral("   "));
        d->findChild<QPushButton *>("familiaGuardar")->click();
        aberto = d->isVisible();
        corDepois = d->findChild<QLineEdit *>("campoCor")->text();
        d->findChild<QLineEdit *>("campoNome")->setText(QStringLiteral(" Pratos do dia "));
        d->findChild<QPushButton *>("familiaGuardar")->click();
    });
    botaoDe(tw, tabela, "gestao.editar")->click();
    QCOMPARE(avisos.textos, QStringList{t("erro.nome_obrigatorio")});
    QVERIFY(aberto);
    QCOMPARE(corDepois, QStringLiteral("#00aa00"));
    // linhaCom compares whole texts, so finding "Pratos do dia" also proves that the spaces typed
    // around the name were trimmed before saving.
    QVERIFY(linhaCom(tabela, "Pratos do dia") >= 0);
    QCOMPARE(j.bd.valor("SELECT cor_hex FROM familias WHERE id = 2").toString(), QStringLiteral("#00aa00"));
}

void TstTabelasEditores::familiaPressaoLonga()
{
    // The order screen's shop (ComandaTeste.h): family 2 "Comida" is #123456.
    Ecra e([](BdTeste &b) { QVERIFY(b.db().configSet(QStringLiteral("ui_pressao_longa_ms"), QStringLiteral("300"))); });
    TabelasWidget tabelas(&e.t.db());
    tabelas.definirOperador(11);
    e.c->ecraTabelas = &tabelas;
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    // Finds the family's button afresh each time, because a refresh may replace the tiles. Pending
    // events and deferred deletions are handled first, so that tiles already marked for deletion
    // are not returned. The isNull test matters since a tile without the property would otherwise
    // read as id 0.
    const auto tile = [&e](int id) -> QPushButton * {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget *w : e.c->findChildren<QWidget *>(QStringLiteral("tile")))
            if (!w->property("familia_id").isNull() && w->property("familia_id").toInt() == id && w->isVisibleTo(e.c.get()))
                return w->findChild<QPushButton *>(QStringLiteral("botaoTile"));
        return nullptr;
    };
    QPushButton *b = tile(2);
    QVERIFY(b);
    QCOMPARE(b->property("cor").toString(), QStringLiteral("#123456"));
    Dialogos d({[](QDialog *dlg) {
        QCOMPARE(dlg->objectName(), QStringLiteral("dialogoFamilia"));
        dlg->findChild<QLineEdit *>(QStringLiteral("campoCor"))->setText(QStringLiteral("#00aa00"));
        dlg->findChild<QPushButton *>(QStringLiteral("familiaGuardar"))->click();
    }});
    // Builds single mouse events so that press and release can be sent apart, with time passing
    // between them. On release the button is named as the cause but no longer counts as held down,
    // as Qt reports it for a real mouse.
    const auto rato = [](QWidget *w, QEvent::Type tipo) {
        QMouseEvent ev(tipo, QPointF(w->rect().center()), QPointF(200, 200), Qt::LeftButton,
                       tipo == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &ev);
    };
    rato(b, QEvent::MouseButtonPress);
    // Runs the event loop so that the long-press timer can fire. With a threshold of 300 ms the
    // limit of 5000 ms is only an upper bound for slow machines; the wait ends as soon as the
    // dialog has been seen.
    QTRY_COMPARE_WITH_TIMEOUT(d.dialogos, 1, 5000);
    // The save may have rebuilt the tiles during the press, so the release goes to the button that
    // stands there now and not to the old pointer, which may be deleted.
    if (QPushButton *ainda = tile(2))
        rato(ainda, QEvent::MouseButtonRelease);
    QPushButton *depois = tile(2);
    QVERIFY(depois);
    QCOMPARE(depois->property("cor").toString(), QStringLiteral("#00aa00"));
    // A long press must not count as a tap as well: the release after it may not add anything to
    // the order.
    QVERIFY(e.c->itens.isEmpty());
    // The tables widget was declared after the order screen and is destroyed before it. The
    // pointer is cleared so that the order screen does not hold the address of a dead widget.
    e.c->ecraTabelas = nullptr;
}

// ---- pictures ----

void TstTabelasEditores::imagens_data()
{
    QTest::addColumn<QString>("central"); // aceita, recusa, silencio, nenhuma (no client)
    QTest::addColumn<bool>("artigo");
    QTest::addColumn<bool>("guardar");
    QTest::addColumn<QString>("esperada"); // the stored name; "local" = a local_ name
    QTest::addColumn<QString>("caixa");
    QTest::newRow("familia aceite") << "aceita" << false << true << "fam_9.png" << "";
    QTest::newRow("artigo aceite") << "aceita" << true << true << "fam_9.png" << "";
    QTest::newRow("recusada") << "recusa" << false << true << "local" << t("gestao.imagem_guardada_local");
    QTest::newRow("silencio") << "silencio" << true << true << "local" << t("gestao.imagem_guardada_local");
    // The upload itself succeeds here, but the editor is cancelled. The picture is chosen in the
    // editor and written to the row only on saving, so the row keeps its old name.
    QTest::newRow("editor cancelado") << "aceita" << false << false << "antiga.png" << "";
    QTest::newRow("sem cliente") << "nenhuma" << false << true << "antiga.png" << t("gestao.erro_sync_nao_configurado");
}

// Chooses a picture in the family or article editor and follows it through upload, local copy and
// saved name. Three modal levels are nested: the editor's callback presses the picture button,
// which opens the file dialog, and a message box may follow. All the watchers therefore exist
// before the editor is opened.
void TstTabelasEditores::imagens()
{
    QFETCH(QString, central);
    QFETCH(bool, artigo);
    QFETCH(bool, guardar);
    QFETCH(QString, esperada);
    QFETCH(QString, caixa);
    // Empties the images folder left by the previous data row; the check at the end expects
    // exactly one file in it.
    QDir(db_pastaImagens()).removeRecursively();
    LojaCentral loja;
    QVERIFY(loja.valida());
    LimitesWeb limites;
    // Short limits let the row with the silent server end after 400 ms instead of waiting for the
    // client's normal timeout.
    limites.pedidoMs = 400;
    limites.envioImagemMs = 400;
    loja.cliente().definirLimites(limites);
    criarCatalogo(loja.bd());
    QVERIFY(loja.bd().exec("UPDATE artigos SET img = 'antiga.png' WHERE id = 1"));
    if (central == QLatin1String("aceita"))
        loja.central().rota("/api/sync/upload_imagem.php", RespostaCentral::json(R"({"ok":true,"ficheiro":"fam_9.png"})"));
    else if (central == QLatin1String("recusa"))
        loja.central().rota("/api/sync/upload_imagem.php", RespostaCentral::json(R"({"ok":false})", 500));
    QPointer<QDialog> aberto;
    // Only the silent row changes these two flags. The first starts as true and turns false if a
    // button box is found enabled during the wait, so the other rows pass it untouched; the second
    // shows that the attempt to close really took place.
    bool comPreview = false, bloqueado = true, tentouFechar = false;
    if (central == QLatin1String("silencio")) {
        loja.central().rota("/api/sync/upload_imagem.php", [&](const PedidoCentral &) {
            // The editor now waits for the reply (400 ms, never sent): Save
            // and Cancel disabled, closing and Escape ignored.
            QTimer::singleShot(0, aberto.data(), [&] {
                for (QDialogButtonBox *b : aberto->findChildren<QDialogButtonBox *>())
                    bloqueado = bloqueado && !b->isEnabled();
                aberto->close();
                QTest::keyClick(aberto, Qt::Key_Escape);
                tentouFechar = true;
            });
            // Tells the test server to send nothing, which makes the client run into its time
            // limit. The editor must then treat the upload like a refused one and keep a local
            // name.
            RespostaCentral r;
            r.silencio = true;
            return r;
        });
    }
    const QString origem = m_raiz.path() + "/foto.png";
    QVERIFY(escrever(origem, png()));
    TabelasWidget tw(&loja.db());
    if (central != QLatin1String("nenhuma"))
        tw.definirWebSync(&loja.cliente());
    tw.definirOperador(10);

    QuandoModal<QFileDialog> ficheiro([&](QFileDialog *f) {
        // The path typed in the dialog's name field, then Open.
        auto *nome = f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(nome);
        nome->setText(origem);
        // accept() is protected in QFileDialog but public in QDialog. The cast makes the call
        // possible, and because the function is virtual the file dialog's own version still runs.
        static_cast<QDialog *>(f)->accept();
    });
    CaixasVistas vistas;
    QuandoModal<QMessageBox> caixas(responderCaixa(&vistas), QuandoModal<QMessageBox>::Sempre);
    const QString nomeDialogo = artigo ? QStringLiteral("dialogoArtigo") : QStringLiteral("dialogoFamilia");
    QuandoModal<QDialog> editor(nomeDialogo, [&](QDialog *d) {
        QPushButton *escolher = nullptr;
        // The picture button is found by its translated label. The same label is checked again
        // after the upload, when the button must be back to its normal text and enabled.
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->text() == t("gestao.escolher_imagem"))
                escolher = b;
        QVERIFY(escolher);
        // Set before the click, because the handler of the silent row uses this pointer while the
        // click is still being processed.
        aberto = d;
        escolher->click();
        QVERIFY(d->isVisible());
        for (QDialogButtonBox *b : d->findChildren<QDialogButtonBox *>())
            QVERIFY(b->isEnabled());
        QCOMPARE(escolher->text(), t("gestao.escolher_imagem"));
        QVERIFY(escolher->isEnabled());
        // The preview is recognised by its fixed size of 64 by 64; another label of that size in
        // the dialog would be mistaken for it.
        for (QLabel *l : d->findChildren<QLabel *>())
            if (l->width() == 64 && l->height() == 64)
                comPreview = !l->pixmap().isNull();
        if (guardar)
            d->findChild<QPushButton *>(artigo ? "artigoGuardar" : "familiaGuardar")->click();
        else
            d->reject();
    });
    // The editor call returns true after a save and false after a cancel, which is what the column
    // guardar says.
    QCOMPARE(artigo ? tw.editarArtigoPorId(1) : tw.editarFamiliaPorId(1), guardar);
    QCOMPARE(vistas.textos, caixa.isEmpty() ? QStringList() : QStringList{caixa});
    QVERIFY(bloqueado);
    QCOMPARE(tentouFechar, central == QLatin1String("silencio"));
    const QString guardada =
        loja.bd().valor(artigo ? "SELECT img FROM artigos WHERE id = 1" : "SELECT img FROM familias WHERE id = 1").toString();
    if (esperada == QLatin1String("local"))
        QVERIFY2(QRegularExpression(QStringLiteral("^local_[0-9a-f]{32}\\.png$")).match(guardada).hasMatch(),
                 qPrintable(guardada));
    else
        QCOMPARE(guardada, esperada);
    // Uploaded or kept, the chosen file is in the images folder, also when the editor was cancelled.
    const bool copiada = central != QLatin1String("nenhuma");
    QCOMPARE(comPreview, copiada);
    if (copiada) {
        const QStringList ficheiros = QDir(db_pastaImagens()).entryList(QDir::Files);
        QCOMPARE(ficheiros.size(), 1);
        // After a save the single file must carry the name stored in the row: fam_9.png when the
        // server gave one, the local name otherwise. After a cancel the file is there but the row
        // does not mention it, so the names are not compared.
        if (guardar)
            QCOMPARE(ficheiros.first(), guardada);
    }
}

void TstTabelasEditores::previewSemImagem_data()
{
    QTest::addColumn<QString>("nome");
    QTest::addColumn<bool>("mostra");
    QTest::newRow("existe") << "boa.png" << true;
    QTest::newRow("vazio") << "" << false;
    QTest::newRow("em falta") << "falta.png" << false;
    QTest::newRow("nao e imagem") << "texto.png" << false;
    // The last two rows name real pictures that the test writes to those places. They are refused
    // because the name contains a path, not because nothing is there; only a plain file name
    // inside the folder may be shown.
    QTest::newRow("com separador") << "sub/boa.png" << false;
    QTest::newRow("fora da pasta") << "../fora.png" << false;
}

// Calls the preview function on a bare label, without any dialog. The label must show either a
// picture without text or the "no picture" text without a picture.
void TstTabelasEditores::previewSemImagem()
{
    QFETCH(QString, nome);
    QFETCH(bool, mostra);
    const QString pasta = db_pastaImagens();
    QVERIFY(QDir().mkpath(pasta + "/sub"));
    QVERIFY(escrever(pasta + "/boa.png", png()));
    QVERIFY(escrever(pasta + "/sub/boa.png", png()));
    QVERIFY(escrever(pasta + "/../fora.png", png()));
    QVERIFY(escrever(pasta + "/texto.png", "nada"));
    QLabel rotulo;
    atualizarPreviewImagem(&rotulo, nome);
    QCOMPARE(!rotulo.pixmap().isNull(), mostra);
    QCOMPARE(rotulo.text(), mostra ? QString() : t("gestao.sem_imagem"));
}

// ---- barcodes and the article save check ----

void TstTabelasEditores::validarCodigo_data()
{
    // lista: S stored 5601 (row 31), R the same removed, N a new "111", n a new "abc".
    QTest::addColumn<QString>("lista");
    // -1 stands for a code being added; any other number is the position in the list of the entry
    // being edited, which must not be compared with itself. That is why "111" is refused at -1 but
    // accepted at 1.
    QTest::addColumn<int>("indice");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("quantidade");
    QTest::addColumn<bool>("fixo");
    QTest::addColumn<QString>("preco");
    QTest::addColumn<QString>("erro");
    const QString ok;
    QTest::newRow("vazio") << "S" << -1 << "   " << "1" << false << "" << t("erro.codigo_obrigatorio");
    QTest::newRow("duas vezes na lista") << "SN" << -1 << " 111 " << "1" << false << ""
                                         << t("erro.codigo_barras_duplicado", {{"codigo", "111"}});
    QTest::newRow("ela propria") << "SN" << 1 << "111" << "1" << false << "" << ok;
    // Codes are compared with their case: "ABC" may stand beside "abc".
    QTest::newRow("maiusculas diferem") << "n" << -1 << "ABC" << "1" << false << "" << ok;
    QTest::newRow("noutro artigo") << "S" << -1 << "7890" << "1" << false << ""
                                   << t("erro.codigo_barras_em_uso", {{"codigo", "7890"}, {"artigo", "Bife grelhado"}});
    QTest::newRow("o seu guardado") << "S" << 0 << "5601" << "6" << false << "" << ok;
    QTest::newRow("guardado repetido como novo") << "S" << -1 << "5601" << "1" << false << ""
                                                 << t("erro.codigo_barras_duplicado", {{"codigo", "5601"}});
    // An entry removed in the editor no longer blocks its code, although the database still holds
    // it under the same article until the save. In the row before, the entry is still live, so the
    // same code is refused.
    QTest::newRow("removido e de novo") << "R" << -1 << "5601" << "1" << false << "" << ok;
    QTest::newRow("quantidade 0") << "" << -1 << "9" << "0" << false << "" << t("erro.barcodes_quantidade_invalida");
    QTest::newRow("quantidade -2") << "" << -1 << "9" << "-2" << false << "" << t("erro.barcodes_quantidade_invalida");
    QTest::newRow("quantidade letras") << "" << -1 << "9" << "seis" << false << ""
                                       << t("erro.barcodes_quantidade_invalida");
    QTest::newRow("quantidade 2,5") << "" << -1 << "9" << " 2,5 " << false << "" << ok;
    QTest::newRow("preco fixo letras") << "" << -1 << "9" << "6" << true << "abc" << t("erro.barcodes_preco_invalido");
    QTest::newRow("preco fixo negativo") << "" << -1 << "9" << "6" << true << "-1" << t("erro.barcodes_preco_invalido");
    QTest::newRow("preco fixo 0") << "" << -1 << "9" << "6" << true << "0,00" << ok;
    // With the fixed-price box unticked the price field is not looked at, so even "abc" passes.
    QTest::newRow("preco sem caixa") << "" << -1 << "9" << "6" << false << "abc" << ok;
}

// Builds the editor's list from the letters and calls the check without a dialog. The database is
// needed as well, since codes of other articles, such as 7890 of the second one, are looked up
// there. An empty result means that the entry is accepted.
void TstTabelasEditores::validarCodigo()
{
    QFETCH(QString, lista);
    QFETCH(int, indice);
    QFETCH(QString, codigo);
    QFETCH(QString, quantidade);
    QFETCH(bool, fixo);
    QFETCH(QString, preco);
    QFETCH(QString, erro);
    BdTeste bd;
    criarCatalogo(bd);
    QList<ArtigoBarcodeEdicao> l;
    for (QChar c : lista) {
        ArtigoBarcodeEdicao e;
        if (c == QLatin1Char('S') || c == QLatin1Char('R')) {
            // The id ties the entry to the stored row, so that the article's own code in the
            // database is not reported as belonging to another article.
            e.id = 31;
            e.codigo = QStringLiteral("5601");
            e.apagado = c == QLatin1Char('R');
        } else {
            e.codigo = c == QLatin1Char('N') ? QStringLiteral("111") : QStringLiteral("abc");
        }
        l.append(e);
    }
    QCOMPARE(validarCodigoBarras(bd.db(), l, indice, codigo, quantidade, fixo, preco), erro);
}

void TstTabelasEditores::numeroVirgula_data()
{
    QTest::addColumn<double>("valor");
    QTest::addColumn<int>("casas");
    QTest::addColumn<QString>("texto");
    QTest::newRow("um com 3") << 1.0 << 3 << "1,000";
    QTest::newRow("2.5 com 2") << 2.5 << 2 << "2,50";
    QTest::newRow("inteiro") << 6.0 << 0 << "6";
    // Rounds and does not cut: 0.4567 with three places becomes 0,457. The row after it shows that
    // thousands are not grouped, and the row with 6.0 that no comma appears without decimals.
    QTest::newRow("arredonda") << 0.4567 << 3 << "0,457";
    QTest::newRow("sem milhares") << 1234567.5 << 2 << "1234567,50";
    QTest::newRow("negativo") << -0.5 << 1 << "-0,5";
}

void TstTabelasEditores::numeroVirgula()
{
    QFETCH(double, valor);
    QFETCH(int, casas);
    QFETCH(QString, texto);
    QCOMPARE(numeroComVirgula(valor, casas), texto);
}

void TstTabelasEditores::verificacaoGravar_data()
{
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<QString>("iva");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<bool>("sim");
    QTest::addColumn<QString>("caixa"); // the box shown on the first Save ("" none)
    QTest::addColumn<bool>("guardado");
    // A marker and not a text from the screen. It tells the test to look at the parts of the
    // repeated-code question, because the whole text depends on which articles are named.
    const QString pergunta = QStringLiteral("pergunta");
    QTest::newRow("PT isento sem motivo") << "PT" << "isento" << "Z1" << true << t("erro.motivo_isencao_obrigatorio")
                                          << false;
    QTest::newRow("MZ sem motivo") << "MZ" << "isento" << "Z1" << true << "" << true;
    QTest::newRow("codigo repetido, sim") << "PT" << "normal" << "REP" << true << pergunta << true;
    QTest::newRow("codigo repetido, nao") << "PT" << "normal" << "REP" << false << pergunta << false;
    // Four articles have an empty code, yet no question may appear: an empty code never counts as
    // repeated.
    QTest::newRow("codigo vazio") << "PT" << "normal" << "" << true << "" << true;
}

void TstTabelasEditores::verificacaoGravar()
{
    QFETCH(QString, modulo);
    QFETCH(QString, iva);
    QFETCH(QString, codigo);
    QFETCH(bool, sim);
    QFETCH(QString, caixa);
    QFETCH(bool, guardado);
    BdTeste bd;
    criarCatalogo(bd);
    // The module has to be in the settings before AppFiscal is loaded a few lines below; whether
    // an exemption needs a reason depends on it, as the first two data rows show.
    QVERIFY(bd.db().configSet(QStringLiteral("fiscal_modulo"), modulo));
    // Four other live articles share "REP", and four the empty code.
    QVERIFY(bd.exec("INSERT INTO artigos (id, codigo, designacao, preco1, uid) VALUES "
                    "(11, 'REP', 'Rep A', 1, 'r1'), (12, 'REP', 'Rep B', 1, 'r2'), (13, 'REP', 'Rep C', 1, 'r3'), "
                    "(14, 'REP', 'Rep D', 1, 'r4'), (15, '', 'Vazio A', 1, 'v1'), (16, '', 'Vazio B', 1, 'v2'), "
                    "(17, '', 'Vazio C', 1, 'v3'), (18, '', 'Vazio D', 1, 'v4')"));
    AppFiscal::carregar(&bd.db());
    TabelasWidget tw(&bd.db());
    tw.definirOperador(10);
    CaixasVistas vistas;
    const QMessageBox::ButtonRole papel = sim ? QMessageBox::YesRole : QMessageBox::NoRole;
    QuandoModal<QMessageBox> caixas(responderCaixa(&vistas,
                                                   [papel](QMessageBox *m) -> QAbstractButton * {
                                                       for (QAbstractButton *b : m->buttons())
                                                           if (m->buttonRole(b) == papel)
                                                               return b;
                                                       return m->buttons().value(0);
                                                   }),
                                    QuandoModal<QMessageBox>::Sempre);
    bool aberto = false;
    QuandoModal<QDialog> editor(QStringLiteral("dialogoArtigo"), [&](QDialog *d) {
        d->findChild<QLineEdit *>("campoCodigo")->setText(codigo);
        d->findChild<QLineEdit *>("campoDesignacao")->setText(QStringLiteral("Novo"));
        auto *c = d->findChild<QComboBox *>("comboIva");
        // Not each fiscal module has to offer the rate named in the row; when it is absent the
        // combo stays as it opened, since an index of -1 would clear it.
        if (c->findData(iva) >= 0)
            c->setCurrentIndex(c->findData(iva));
        d->findChild<QPushButton *>("artigoGuardar")->click();
        aberto = d->isVisible();
        // After a refusal the editor is still open and would hold the call forever, so it is
        // cancelled. The call then returns false, which is what guardado expects in those rows.
        if (aberto)
            d->reject();
    });
    ArtigoGestao a;
    QCOMPARE(tw.editarArtigo(a), guardado);
    QCOMPARE(aberto, !guardado);
    if (caixa.isEmpty()) {
        QVERIFY(vistas.textos.isEmpty());
    } else if (caixa == QLatin1String("pergunta")) {
        QCOMPARE(vistas.titulos, QStringList{t("gestao.campo_codigo")});
        // Four articles share the code but the question names three at most. The count is
        // case-sensitive, so the code "REP" in the text is not taken for a name.
        QCOMPARE(vistas.textos.first().count(QStringLiteral("Rep ")), 3);
        // The names in the question are not fixed, so a § is put in their place and the expected
        // text is cut there. What remains is the sentence up to the first name, with the code
        // already filled in.
        QVERIFY(vistas.textos.first().startsWith(t("gestao.codigo_repetido_pergunta", {{"codigo", "REP"}, {"artigos", "§"}})
                                                      .section(QChar(0xA7), 0, 0)));
    } else {
        QCOMPARE(vistas.textos, QStringList{caixa});
    }
    QCOMPARE(bd.valor("SELECT COUNT(*) FROM artigos WHERE designacao = 'Novo'").toInt(), guardado ? 1 : 0);
}

// Opens the barcode dialog three times from within the article editor, removes one new and one
// stored code, then saves the article. Nothing reaches the barcode table before that last save.
void TstTabelasEditores::barcodesNoEditor()
{
    BdTeste bd;
    criarCatalogo(bd);
    AppFiscal::carregar(&bd.db());
    TabelasWidget tw(&bd.db());
    tw.definirOperador(10);
    CaixasVistas vistas;
    QuandoModal<QMessageBox> caixas(responderCaixa(&vistas), QuandoModal<QMessageBox>::Sempre);
    QString qtdInicial, precoInicial;
    bool precoAtivo = true;
    int passo = 0;
    QuandoModal<QDialog> codigos(
        QStringLiteral("dialogoBarcode"),
        [&](QDialog *d) {
            auto *codigo = d->findChild<QLineEdit *>("campoBarcode");
            auto *qtd = d->findChild<QLineEdit *>("campoUnidades");
            auto *preco = d->findChild<QLineEdit *>("campoPrecoPack");
            auto *ok = d->findChild<QPushButton *>("barcodeOk");
            // passo counts the openings. The first enters 7001 with 6 units and a fixed price, the
            // second 7002 with 2,5 units, and the third 7003 with the values the dialog proposes.
            switch (passo++) {
            case 0:
                qtdInicial = qtd->text();
                precoInicial = preco->text();
                precoAtivo = preco->isEnabled();
                codigo->setText(QStringLiteral(" 7001 "));
                qtd->setText(QStringLiteral("0"));
                ok->click(); // refused: the dialog stays
                QVERIFY(d->isVisible());
                qtd->setText(QStringLiteral("6"));
                // The price field is disabled until this box is ticked, so the tick comes first.
                d->findChild<QCheckBox *>("caixaPrecoFixo")->setChecked(true);
                preco->setText(QStringLiteral("5,40"));
                ok->click();
                break;
            case 1:
                codigo->setText(QStringLiteral("7002"));
                qtd->setText(QStringLiteral("2,5"));
                ok->click();
                break;
            default:
                codigo->setText(QStringLiteral("7003"));
                ok->click();
                break;
            }
        },
        QuandoModal<QDialog>::Sempre);
    QStringList antes, depois;
    QuandoModal<QDialog> editor(QStringLiteral("dialogoArtigo"), [&](QDialog *d) {
        auto *tabela = d->findChild<QTableWidget *>("tabelaBarcodes");
        for (int i = 0; i < 3; ++i)
            d->findChild<QPushButton *>("barcodeAdicionar")->click();
        antes = textosColuna(tabela, 0);
        // The unsaved 7003 goes at once; the stored 5601 is hidden until the save deletes it.
        tabela->setCurrentCell(linhaCom(tabela, "7003"), 0);
        d->findChild<QPushButton *>("barcodeRemover")->click();
        tabela->setCurrentCell(linhaCom(tabela, "5601"), 0);
        d->findChild<QPushButton *>("barcodeRemover")->click();
        depois = textosColuna(tabela, 0);
        // With no current row, Edit must inform and not open the barcode dialog. An opening here
        // would run the default branch above and add a box to none of the expected texts.
        tabela->setCurrentCell(-1, -1);
        d->findChild<QPushButton *>("barcodeEditar")->click(); // no row: informs
        d->findChild<QPushButton *>("artigoGuardar")->click();
    });
    QVERIFY(tw.editarArtigoPorId(1));
    QCOMPARE(qtdInicial, QStringLiteral("1,000"));
    QCOMPARE(precoInicial, QStringLiteral("0,00"));
    QVERIFY(!precoAtivo);
    QCOMPARE(vistas.textos, QStringList({t("erro.barcodes_quantidade_invalida"), t("gestao.barcodes_selecionar")}));
    QCOMPARE(antes, QStringList({"5601", "7001", "7002", "7003"}));
    QCOMPARE(depois, QStringList({"7001", "7002"}));
    // Reads back the codes that are still live. 7001 has its fixed price of 5,40 stored as 5.4,
    // while 7002 was saved without one and the NULL is printed as "-".
    QCOMPARE(bd.valor("SELECT group_concat(codigo || '|' || quantidade || '|' || COALESCE(preco_override, '-'), ' ') "
                      "FROM (SELECT * FROM artigo_barcodes WHERE artigo_uid = 'a1' AND COALESCE(apagado, 0) = 0 "
                      "ORDER BY codigo)")
                 .toString(),
             QStringLiteral("7001|6|5.4 7002|2.5|-"));
    // The removed code is only marked: its row 31 stays in the table with apagado set to 1, which
    // is why the query above has to filter on that column.
    QCOMPARE(bd.valor("SELECT apagado FROM artigo_barcodes WHERE id = 31").toInt(), 1);
}

// ---- comments and option groups ----

void TstTabelasEditores::comentarios()
{
    BdTeste bd;
    criarCatalogo(bd);
    TabelasWidget tw(&bd.db());
    tw.definirOperador(12); // no permission group needed
    // Fills the tables of the screen, and the wait that follows ends when the article list is
    // ready. A widget built without the main window needs this call before its tables can be read.
    tw.atualizarTudo();
    QTRY_VERIFY(tw.listaArtigosPronta());
    auto *tabela = tw.findChild<QTableWidget *>("tabelaComentarios");
    // An empty table is not without rows: it shows one row with a text. Row counts alone therefore
    // do not tell whether there are comments.
    QCOMPARE(textosColuna(tabela, 0), QStringList{t("gestao.sem_comentarios")});
    {
        // The watcher lives only in this block, so it is gone before the next ones are set up and
        // does not compete with them for the same boxes.
        Dialogos d;
        placeholderAtual(tabela);
        botaoDe(&tw, tabela, "gestao.editar")->click();
        botaoDe(&tw, tabela, "gestao.eliminar")->click();
        QVERIFY(nenhumaJanelaAberta());
        QCOMPARE(d.dialogos + d.caixas.textos.size(), 0);
    }
    CaixasVistas avisos;
    QuandoModal<QMessageBox> aviso(responderCaixa(&avisos), QuandoModal<QMessageBox>::Sempre);
    bool aberto = false;
    QString titulo;
    QuandoModal<QDialog> editor(QStringLiteral("dialogoComentario"), [&](QDialog *d) {
        titulo = d->windowTitle();
        d->findChild<QLineEdit *>("campoDescricao")->setText(QStringLiteral("   "));
        d->findChild<QPushButton *>("comentarioGuardar")->click();
        aberto = d->isVisible();
        d->findChild<QLineEdit *>("campoDescricao")->setText(QStringLiteral(" Mal passado "));
        d->findChild<QPushButton *>("comentarioGuardar")->click();
    });
    botaoDe(&tw, tabela, "gestao.novo_comentario")->click();
    QCOMPARE(titulo, t("gestao.novo_comentario_titulo"));
    QVERIFY(aberto);
    QCOMPARE(avisos.textos, QStringList{t("err.descricao_obrig")});
    QCOMPARE(textosColuna(tabela, 0), QStringList{"Mal passado"});
    // Forgets the warning about the missing description, so that the count after Delete covers the
    // question alone.
    avisos.textos.clear();
    tabela->setCurrentCell(0, 0);
    botaoDe(&tw, tabela, "gestao.eliminar")->click(); // answered with the default, No
    QCOMPARE(avisos.textos.size(), 1);
    QVERIFY(avisos.textos.first().contains(QStringLiteral("\"Mal passado\"")));
    QCOMPARE(tabela->rowCount(), 1);
    QCOMPARE(tabela->item(0, 0)->text(), QStringLiteral("Mal passado"));
}

void TstTabelasEditores::gruposVerificacoes_data()
{
    QTest::addColumn<QString>("nome");
    QTest::addColumn<int>("minimo");
    QTest::addColumn<int>("maximo");
    QTest::addColumn<QStringList>("linhas");
    QTest::addColumn<QString>("erro");       // empty: saved
    QTest::addColumn<QString>("guardadas");  // the stored options "name:price:default"
    // A row whose name is blank is dropped before its other cells are checked: the price "abc" and
    // the ticked default beside it cause no error, and only Maionese is stored.
    QTest::newRow("linha em branco largada") << "Molhos" << 0 << 1 << QStringList{"Maionese|0,50|", "  |abc|x"} << ""
                                             << "Maionese:0.5:0";
    QTest::newRow("todas em branco") << "Molhos" << 0 << 1 << QStringList{" | |x"} << t("grupos.erro_sem_opcoes") << "";
    // The name of the group is missing as well, but the price is reported first. This row fixes
    // the order of the checks.
    QTest::newRow("preco antes do nome") << "" << 0 << 1 << QStringList{"Ketchup|abc|"}
                                         << t("grupos.erro_preco", {{"opcao", "Ketchup"}}) << "";
    QTest::newRow("virgula ponto espacos") << "Extras" << 0 << 3 << QStringList{"A|1,5|", "B|1.5|", "C| 1,50 |"} << ""
                                           << "A:1.5:0 B:1.5:0 C:1.5:0";
    // A surcharge may be negative, as a discount of 1 here, and an empty one counts as 0.
    QTest::newRow("negativo e vazio") << "Extras" << 0 << 2 << QStringList{"A|-1|", "B||"} << "" << "A:-1:0 B:0:0";
    QTest::newRow("sem nome") << "   " << 0 << 1 << QStringList{"A||"} << t("grupos.erro_nome") << "";
    QTest::newRow("minimo maior") << "Ponto" << 3 << 2 << QStringList{"A||", "B||", "C||"} << t("grupos.erro_min_max")
                                  << "";
    QTest::newRow("minimo igual") << "Ponto" << 2 << 2 << QStringList{"A||", "B||"} << "" << "A:0:0 B:0:0";
    // Two options are preset while only one may be chosen. The limit itself is allowed, as the
    // last row shows with two presets and a maximum of 2.
    QTest::newRow("padroes acima do maximo") << "Ponto" << 0 << 1 << QStringList{"A||x", "B||x"}
                                             << t("grupos.erro_padroes", {{"max", "1"}}) << "";
    QTest::newRow("padroes no maximo") << "Ponto" << 0 << 2 << QStringList{"A||x", "B||x"} << "" << "A:0:1 B:0:1";
}

void TstTabelasEditores::gruposVerificacoes()
{
    QFETCH(QString, nome);
    QFETCH(int, minimo);
    QFETCH(int, maximo);
    QFETCH(QStringList, linhas);
    QFETCH(QString, erro);
    QFETCH(QString, guardadas);
    BdTeste bd;
    criarCatalogo(bd);
    TabelasWidget tw(&bd.db());
    tw.definirOperador(10);
    CaixasVistas avisos;
    QuandoModal<QMessageBox> aviso(responderCaixa(&avisos), QuandoModal<QMessageBox>::Sempre);
    bool aberto = false;
    // Fills in the group and presses Save once. If the dialog is still open, the save was refused,
    // and it is cancelled so that the call can return.
    QuandoModal<QDialog> editor(QStringLiteral("dialogoGrupo"), [&](QDialog *d) {
        d->findChild<QLineEdit *>("campoNomeGrupo")->setText(nome);
        d->findChild<QSpinBox *>("spinMax")->setValue(maximo);
        d->findChild<QSpinBox *>("spinMin")->setValue(minimo);
        preencherOpcoes(d, linhas);
        d->findChild<QPushButton *>("grupoGuardar")->click();
        aberto = d->isVisible();
        if (aberto)
            d->reject();
    });
    GrupoOpcoesArtigo g;
    QCOMPARE(tw.editarGrupoOpcoes(g), erro.isEmpty());
    QCOMPARE(aberto, !erro.isEmpty());
    QCOMPARE(avisos.textos, erro.isEmpty() ? QStringList() : QStringList{erro});
    // After a refusal the table is empty; group_concat over no rows gives NULL, which reads as an
    // empty string and matches the empty expectation of those rows.
    QCOMPARE(bd.valor("SELECT group_concat(nome || ':' || preco_extra || ':' || padrao, ' ') FROM "
                      "(SELECT * FROM opcoes_grupo_itens ORDER BY ordem)")
                 .toString(),
             guardadas);
    if (erro.isEmpty()) {
        // The object passed in is updated by the save: it comes back with the new id and with the
        // name trimmed.
        QVERIFY(g.id > 0);
        QCOMPARE(g.nome, nome.trimmed());
    }
}

void TstTabelasEditores::gruposAcoes()
{
    BdTeste bd;
    criarCatalogo(bd);
    // The stored maximum is 0, but the editor is expected to open with 1 in its field, as checked
    // below.
    QVERIFY(bd.exec("INSERT INTO grupos_opcoes (id, nome, selecao_min, selecao_max) VALUES (1, 'Acompanhamento', 0, 0)"));
    QVERIFY(bd.exec("INSERT INTO opcoes_grupo_itens (id, grupo_id, nome, preco_extra, padrao, ordem) VALUES "
                    "(51, 1, 'Batata', 0.5, 1, 0), (52, 1, 'Arroz', 0, 0, 1), (53, 1, 'Salada', 1.25, 0, 2)"));
    // Links the group to both articles, which is where the "2" in the delete question comes from.
    QVERIFY(bd.exec("INSERT INTO artigo_grupos_opcoes (artigo_id, grupo_id) VALUES (1, 1), (2, 1)"));
    TabelasWidget tw(&bd.db());
    tw.definirOperador(11);
    tw.atualizarTudo();
    QTRY_VERIFY(tw.listaArtigosPronta());
    auto *tabela = tw.findChild<QTableWidget *>("tabelaGrupos");
    tabela->setCurrentCell(-1, -1);
    {
        // The permission comes before the selection.
        Dialogos d;
        botaoDe(&tw, tabela, "gestao.editar")->click();
        QCOMPARE(d.caixas.textos, QStringList{t("perm.negado_msg")});
    }
    tw.definirOperador(10);
    int maximo = 0;
    QuandoModal<QDialog> editor(QStringLiteral("dialogoGrupo"), [&](QDialog *d) {
        maximo = d->findChild<QSpinBox *>("spinMax")->value();
        auto *t2 = d->findChild<QTableWidget *>("tabelaOpcoes");
        // Up on the first row must change nothing. Up on the third then swaps Salada with Arroz,
        // and the current cell follows the moved row in the same column, so that it can be pressed
        // again.
        t2->setCurrentCell(0, 1);
        d->findChild<QPushButton *>("opcaoSubir")->click(); // the top row stays
        t2->setCurrentCell(2, 1);
        d->findChild<QPushButton *>("opcaoSubir")->click();
        QCOMPARE(t2->currentRow(), 1);
        QCOMPARE(t2->currentColumn(), 1);
        d->findChild<QPushButton *>("grupoGuardar")->click();
    });
    tabela->setCurrentCell(0, 2);
    emit tabela->itemDoubleClicked(tabela->item(0, 2));
    QCOMPARE(maximo, 1);
    QCOMPARE(bd.valor("SELECT group_concat(nome || ':' || preco_extra || ':' || padrao, ' ') FROM "
                      "(SELECT * FROM opcoes_grupo_itens WHERE grupo_id = 1 ORDER BY ordem)")
                 .toString(),
             QStringLiteral("Batata:0.5:1 Salada:1.25:0 Arroz:0:0"));
    // Saving the group writes its options as new rows; none of the ids 51 to 53 survive. An option
    // id must therefore not be kept across a save.
    QCOMPARE(bd.valor("SELECT COUNT(*) FROM opcoes_grupo_itens WHERE grupo_id = 1 AND id IN (51, 52, 53)").toInt(), 0);
    // Delete: the question gives the article count.
    CaixasVistas q;
    QuandoModal<QMessageBox> sim(responderCaixa(&q, botaoComPapel(QMessageBox::YesRole)));
    tabela->setCurrentCell(0, 0);
    botaoDe(&tw, tabela, "gestao.eliminar")->click();
    QCOMPARE(q.textos, QStringList{t("grupos.eliminar_msg", {{"nome", "Acompanhamento"}, {"n", "2"}})});
    QCOMPARE(textosColuna(tabela, 0), QStringList{t("grupos.vazio")});
    {
        Dialogos d;
        placeholderAtual(tabela);
        botaoDe(&tw, tabela, "gestao.editar")->click();
        botaoDe(&tw, tabela, "gestao.eliminar")->click();
        QVERIFY(nenhumaJanelaAberta());
        QCOMPARE(d.dialogos + d.caixas.textos.size(), 0);
    }
}

// A tap on a name or surcharge cell, and on the limits, opens the keypad;
// what it confirms is written back and saved.
void TstTabelasEditores::gruposTeclados()
{
    BdTeste bd;
    criarCatalogo(bd);
    QVERIFY(bd.exec("INSERT INTO grupos_opcoes (id, nome, selecao_min, selecao_max) VALUES (1, 'Molhos', 0, 1)"));
    QVERIFY(bd.exec("INSERT INTO opcoes_grupo_itens (id, grupo_id, nome, preco_extra, padrao, ordem) VALUES "
                    "(51, 1, 'Maionese', 0.5, 0, 0)"));
    TabelasWidget tw(&bd.db());
    tw.definirOperador(10);
    // The click goes to the viewport, the inner widget on which the cells are drawn and whose
    // coordinates visualItemRect uses. A click sent to the table itself would not reach the cell.
    const auto tocarCelula = [](QTableWidget *t, int linha, int coluna) {
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->item(linha, coluna)).center());
    };
    QStringList teclados;
    QuandoModal<QDialog> editor(QStringLiteral("dialogoGrupo"), [&](QDialog *d) {
        auto *t = d->findChild<QTableWidget *>("tabelaOpcoes");
        {
            // One watcher per tap, each in its own block, so that a keypad opened by the wrong
            // cell is not answered by the callback of another.
            QuandoModal<AlfanumericoKeypadDialog> k([&](AlfanumericoKeypadDialog *k) {
                teclados << k->windowTitle();
                // The keypad opens with the present name, and eight Backspaces remove the eight
                // letters of "Maionese". A longer name in the inserted row would need more of
                // them.
                for (int i = 0; i < 8; ++i)
                    QTest::keyClick(k, Qt::Key_Backspace);
                QTest::keyClicks(k, QStringLiteral("Ketchup"));
                QTest::keyClick(k, Qt::Key_Return);
            });
            tocarCelula(t, 0, 0);
        }
        {
            QuandoModal<NumericKeypadDialog> k([&](NumericKeypadDialog *k) {
                teclados << k->windowTitle();
                // No Backspace is needed for a number: the typed digits alone become the value
                // although the cell held a surcharge before, as the check after the tap shows.
                QTest::keyClicks(k, QStringLiteral("0,75"));
                QTest::keyClick(k, Qt::Key_Return);
            });
            tocarCelula(t, 0, 1);
        }
        QCOMPARE(t->item(0, 1)->text(), QStringLiteral("0,75"));
        {
            QuandoModal<NumericKeypadDialog> k([&](NumericKeypadDialog *k) {
                teclados << k->windowTitle();
                QTest::keyClicks(k, QStringLiteral("2"));
                QTest::keyClick(k, Qt::Key_Return);
            });
            auto *maximo = d->findChild<QSpinBox *>("spinMax");
            // The visible field of a spin box is a line edit inside it, and that child is what
            // receives a real tap, so the click goes there.
            QTest::mouseClick(maximo->findChild<QLineEdit *>(), Qt::LeftButton);
            QCOMPARE(maximo->value(), 2);
        }
        d->findChild<QPushButton *>("grupoGuardar")->click();
    });
    // The group is put together by hand with the same values as the inserted rows; the editor
    // shows this object, and the id 1 makes the save change the stored group.
    GrupoOpcoesArtigo g;
    g.id = 1;
    g.nome = QStringLiteral("Molhos");
    g.selecao_max = 1;
    g.itens = {OpcaoGrupo{51, QStringLiteral("Maionese"), 0.5, false}};
    QVERIFY(tw.editarGrupoOpcoes(g));
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    QCOMPARE(teclados, (QStringList{t("grupos.col_opcao"), t("grupos.col_preco_extra"), t("grupos.campo_max")}));
    QCOMPARE(bd.valor("SELECT group_concat(nome || ':' || preco_extra, ' ') FROM opcoes_grupo_itens WHERE grupo_id = 1")
                 .toString(),
             QStringLiteral("Ketchup:0.75"));
    QCOMPARE(bd.valor("SELECT selecao_max FROM grupos_opcoes WHERE id = 1").toInt(), 2);
}

// ---- customers ----

void TstTabelasEditores::clientes()
{
    BdTeste bd;
    criarCatalogo(bd);
    TabelasWidget tw(&bd.db());
    tw.definirOperador(10);
    tw.atualizarTudo();
    QTRY_VERIFY(tw.listaArtigosPronta());
    auto *tabela = tw.findChild<QTableWidget *>("tabelaClientes");
    QCOMPARE(textosColuna(tabela, 0), QStringList{t("clientes.nenhum")});
    // Closing the account dialog refreshes, changed or not.
    QVERIFY(bd.exec("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade, ativo) "
                    "VALUES ('500100200', 'Ana Lda', 'Rua A', '1000-001', 'Lisboa', 1)"));
    {
        QuandoModal<QDialog> conta(QStringLiteral("dialogoContasClientes"), [](QDialog *d) { d->reject(); });
        botaoDe(&tw, tabela, "tabelas.conta_corrente")->click();
        QCOMPARE(conta.vistos, 1);
    }
    QCOMPARE(textosColuna(tabela, 0), QStringList{"Ana Lda"});
    // A new customer appears.
    CaixasVistas avisos;
    QuandoModal<QMessageBox> aviso(responderCaixa(&avisos), QuandoModal<QMessageBox>::Sempre);
    QuandoModal<QDialog> novo(QStringLiteral("dialogoCliente"), [](QDialog *d) {
        const auto campo = [d](const char *n, const char *v) { d->findChild<QLineEdit *>(n)->setText(QString::fromUtf8(v)); };
        campo("campoNome", "Bruno SA");
        campo("campoNif", "123456789");
        campo("campoMorada", "Rua B");
        campo("campoCodPostal", "4000-001");
        campo("campoLocalidade", "Porto");
        d->findChild<QPushButton *>("primario")->click();
        // If the save is refused the dialog is cancelled, so that the test does not hang and the
        // warnings can be printed by the check below.
        if (d->isVisible())
            d->reject();
    });
    QVERIFY(botaoDe(&tw, tabela, "clientes.novo")->text().startsWith(QStringLiteral("+ ")));
    botaoDe(&tw, tabela, "clientes.novo")->click();
    QVERIFY2(avisos.textos.isEmpty(), qPrintable(avisos.textos.join('|')));
    QCOMPARE(textosColuna(tabela, 0), QStringList({"Ana Lda", "Bruno SA"}));
}

// ---- users ----

void TstTabelasEditores::utilizadoresDireitos_data()
{
    // Each row combines who acts, on whom and how. A manager may edit or delete plain operators
    // but not a super user, and may not give a role above his own; nobody may delete himself. The
    // last column is the state of the target in the database, where a super user without a role
    // reads "1|".
    QTest::addColumn<int>("editor");
    QTest::addColumn<int>("alvo");
    QTest::addColumn<QString>("acao");  // editar, eliminar, papel (gives the role "admin")
    QTest::addColumn<QString>("caixa"); // the warning shown ("" none)
    QTest::addColumn<bool>("abriu");
    QTest::addColumn<bool>("superAtiva");
    QTest::addColumn<QString>("depois"); // "super_user|papel" of the target, "-" when gone
    const QString superAviso = t("gestao.config_util_super_admin_aviso");
    QTest::newRow("super edita super") << 10 << 13 << "editar" << "" << true << true << "1|";
    QTest::newRow("gestor edita super") << 11 << 10 << "editar" << superAviso << false << false << "1|";
    QTest::newRow("gestor edita simples") << 11 << 12 << "editar" << "" << true << false << "0|mesas";
    QTest::newRow("gestor da papel acima do seu") << 11 << 12 << "papel" << t("erro.papel_nao_permitido") << true
                                                  << false << "0|mesas";
    QTest::newRow("super da papel") << 10 << 12 << "papel" << "" << true << true << "0|admin";
    QTest::newRow("gestor elimina super") << 11 << 10 << "eliminar" << superAviso << false << false << "1|";
    QTest::newRow("elimina-se a si") << 10 << 10 << "eliminar" << t("erro.utilizador_proprio") << false << false
                                     << "1|";
    QTest::newRow("gestor elimina simples") << 11 << 12 << "eliminar" << "" << false << false << "-";
}

void TstTabelasEditores::utilizadoresDireitos()
{
    QFETCH(int, editor);
    QFETCH(int, alvo);
    QFETCH(QString, acao);
    QFETCH(QString, caixa);
    QFETCH(bool, abriu);
    QFETCH(bool, superAtiva);
    QFETCH(QString, depois);
    BdTeste bd;
    criarCatalogo(bd);
    TabelasWidget tw(&bd.db());
    tw.definirOperador(editor);
    tw.atualizarTudo();
    QTRY_VERIFY(tw.listaArtigosPronta());
    auto *tabela = tw.findChild<QTableWidget *>("tabelaUtilizadores");
    // Finds the row by the operator id stored in the first cell, which does not depend on the
    // names or on the order of the list.
    for (int r = 0; r < tabela->rowCount(); ++r)
        if (tabela->item(r, 0)->data(Qt::UserRole).toInt() == alvo)
            tabela->setCurrentCell(r, 0);
    CaixasVistas vistas;
    // Deletions are confirmed with Yes, so a row that still keeps its target shows that the rule
    // stopped it and not the answer.
    QuandoModal<QMessageBox> caixas(responderCaixa(&vistas, simOuUnico), QuandoModal<QMessageBox>::Sempre);
    bool aberto = false, ativa = false;
    QString dica;
    QuandoModal<QDialog> dialogo(QStringLiteral("dialogoUtilizador"), [&](QDialog *d) {
        aberto = true;
        auto *s = d->findChild<QCheckBox *>("caixaSuper");
        ativa = s->isEnabled();
        dica = s->toolTip();
        if (acao == QLatin1String("papel")) {
            auto *p = d->findChild<QComboBox *>("comboPapel");
            p->setCurrentIndex(p->findData(QStringLiteral("admin")));
        }
        d->findChild<QPushButton *>("utilizadorGuardar")->click();
        if (d->isVisible())
            d->reject();
    });
    botaoDe(&tw, tabela, acao == QLatin1String("eliminar") ? "gestao.eliminar" : "gestao.editar")->click();
    QCOMPARE(aberto, abriu);
    if (abriu) {
        QCOMPARE(ativa, superAtiva);
        QCOMPARE(dica.isEmpty(), superAtiva);
    }
    QStringList avisos = vistas.textos;
    // The refusal for a super user comes before any question. In the other deletions the question
    // comes first and is taken off the list, so that only a warning is left to compare.
    if (acao == QLatin1String("eliminar") && caixa != t("gestao.config_util_super_admin_aviso"))
        avisos.removeFirst(); // the question
    QCOMPARE(avisos, caixa.isEmpty() ? QStringList() : QStringList{caixa});
    // The outer COALESCE turns a missing row into "-", and the inner one keeps a NULL role from
    // making the whole text NULL.
    QCOMPARE(bd.valor(QString("SELECT COALESCE((SELECT super_user || '|' || COALESCE(papel, '') FROM utilizadores "
                              "WHERE id = %1), '-')")
                          .arg(alvo))
                 .toString(),
             depois);
}

void TstTabelasEditores::utilizadorCampos()
{
    BdTeste bd;
    criarCatalogo(bd);
    // Neither 'xx' nor 'Caixa' with a capital letter matches an entry of its combo. Both must open
    // on the first entry, and saving then clears the two columns, which gives "||0" below.
    QVERIFY(bd.exec("UPDATE utilizadores SET idioma = 'xx', papel = 'Caixa', pin_alterar = 0 WHERE id = 12"));
    // The stored value is read and compared as it is, so the test makes no assumption about the
    // form in which a PIN is kept.
    const QString pinAntes = bd.valor("SELECT pin_code FROM utilizadores WHERE id = 12").toString();
    TabelasWidget tw(&bd.db());
    tw.definirOperador(10);
    tw.atualizarTudo();
    QTRY_VERIFY(tw.listaArtigosPronta());
    auto *tabela = tw.findChild<QTableWidget *>("tabelaUtilizadores");
    tabela->setCurrentCell(linhaCom(tabela, "Eva"), 0);
    QString pin, marcador, idioma, papel;
    int idiomaIdx = -1, papelIdx = -1;
    // One entry for each opening of the dialog: first nothing, then the PIN Eva already has.
    // takeFirst() uses them up, so the dialog may be opened only twice.
    QStringList pins{QString(), QStringLiteral("135799")};
    QuandoModal<QDialog> dialogo(
        QStringLiteral("dialogoUtilizador"),
        [&](QDialog *d) {
            auto *campoPin = d->findChild<QLineEdit *>("campoPin");
            pin = campoPin->text();
            marcador = campoPin->placeholderText();
            QCOMPARE(campoPin->echoMode(), QLineEdit::Password);
            idiomaIdx = d->findChild<QComboBox *>("comboIdioma")->currentIndex();
            papelIdx = d->findChild<QComboBox *>("comboPapel")->currentIndex();
            campoPin->setText(pins.takeFirst()); // empty keeps; the same PIN is no change
            d->findChild<QPushButton *>("utilizadorGuardar")->click();
        },
        QuandoModal<QDialog>::Sempre);
    botaoDe(&tw, tabela, "gestao.editar")->click();
    QVERIFY(pin.isEmpty());
    QCOMPARE(marcador, t("gestao.pin_manter"));
    QCOMPARE(idiomaIdx, 0);
    QCOMPARE(papelIdx, 0);
    QCOMPARE(bd.valor("SELECT COALESCE(idioma, '') || '|' || COALESCE(papel, '') || '|' || pin_alterar FROM utilizadores "
                      "WHERE id = 12")
                 .toString(),
             QStringLiteral("||0"));
    QCOMPARE(bd.valor("SELECT pin_code FROM utilizadores WHERE id = 12").toString(), pinAntes);
    tabela->setCurrentCell(linhaCom(tabela, "Eva"), 0);
    botaoDe(&tw, tabela, "gestao.editar")->click();
    QVERIFY(pin.isEmpty());
    // Typing the present PIN again must not count as a change, so pin_alterar stays 0 and the
    // stored value remains the same.
    QCOMPARE(bd.valor("SELECT pin_alterar FROM utilizadores WHERE id = 12").toInt(), 0);
    QCOMPARE(bd.valor("SELECT pin_code FROM utilizadores WHERE id = 12").toString(), pinAntes);
}

void TstTabelasEditores::utilizadorZonas_data()
{
    QTest::addColumn<bool>("comZonas");
    QTest::addColumn<QStringList>("caixas");
    QTest::addColumn<QString>("guardadas");
    // Without zones the dialog has no boxes to read, and saving must then keep the "1,2" that is
    // stored instead of emptying it. Unticking boxes that do exist, as in the next row, really
    // clears the list.
    QTest::newRow("sem zonas: ficam") << false << QStringList() << "1,2";
    QTest::newRow("todas desmarcadas") << true << QStringList({"Sala", QStringLiteral("Esplanada (%1)").arg(t("gestao.zona_inativa"))})
                                       << "";
}

void TstTabelasEditores::utilizadorZonas()
{
    QFETCH(bool, comZonas);
    QFETCH(QStringList, caixas);
    QFETCH(QString, guardadas);
    BdTeste bd;
    criarCatalogo(bd);
    QVERIFY(bd.exec("DELETE FROM mesas"));
    QVERIFY(bd.exec("DELETE FROM zonas"));
    if (comZonas)
        QVERIFY(bd.exec("INSERT INTO zonas (id, nome, ordem, ativo) VALUES (1, 'Sala', 1, 1), (2, 'Esplanada', 2, 0)"));
    QVERIFY(bd.exec("UPDATE utilizadores SET zonas_acesso = '1,2' WHERE id = 12"));
    TabelasWidget tw(&bd.db());
    tw.definirOperador(10);
    tw.atualizarTudo();
    QTRY_VERIFY(tw.listaArtigosPronta());
    auto *tabela = tw.findChild<QTableWidget *>("tabelaUtilizadores");
    tabela->setCurrentCell(linhaCom(tabela, "Eva"), 0);
    QStringList vistas;
    bool marcadas = true;
    QuandoModal<QDialog> dialogo(QStringLiteral("dialogoUtilizador"), [&](QDialog *d) {
        for (QCheckBox *c : d->findChildren<QCheckBox *>())
            if (c->objectName().startsWith(QLatin1String("zona"))) {
                vistas << c->text();
                // Starts as true and is only ever lowered, so one zone that opens unticked is
                // enough to fail the check; without zones it stays true.
                marcadas = marcadas && c->isChecked();
                c->setChecked(false);
            }
        d->findChild<QPushButton *>("utilizadorGuardar")->click();
    });
    botaoDe(&tw, tabela, "gestao.editar")->click();
    QCOMPARE(vistas, caixas);
    QVERIFY(marcadas);
    QCOMPARE(bd.valor("SELECT COALESCE(zonas_acesso, '') FROM utilizadores WHERE id = 12").toString(), guardadas);
}

// ---- terminal, re-translation ----

void TstTabelasEditores::terminalRecusa()
{
    ParRede par;
    QVERIFY(par.valido());
    TabelasWidget tw(&par.terminal.db());
    tw.definirOperador(1);
    ModaisPorOrdem modais;
    // One answer for each of the four editor calls below, used in order. Any window is accepted,
    // whatever its kind, so that its class can be checked afterwards.
    for (int i = 0; i < 4; ++i)
        modais.acoes << [](QDialog *d) { d->accept(); };
    FamiliaGestao f;
    f.nome = QStringLiteral("X");
    QVERIFY(!tw.editarFamilia(f));
    QVERIFY(!tw.editarComentario(Comentario{0, QStringLiteral("X")}));
    GrupoOpcoesArtigo g;
    QVERIFY(!tw.editarGrupoOpcoes(g));
    UtilizadorGestao u;
    QVERIFY(!tw.editarUtilizador(u));
    QStringList classes, textos;
    for (const auto &v : std::as_const(modais.vistos)) {
        classes << v.classe;
        textos << v.texto;
    }
    // Four message boxes and nothing else: on a terminal each editor is refused before its dialog
    // opens. The option groups have a text of their own, hence the different third entry.
    QCOMPARE(classes, QStringList(4, QStringLiteral("QMessageBox")));
    QCOMPARE(textos, QStringList({t("tabelas.so_servidor"), t("tabelas.so_servidor"), t("grupos.so_servidor"),
                                  t("tabelas.so_servidor")}));
}

void TstTabelasEditores::retraducao()
{
    // The operators get their languages before the window is built; logging in as one or the other
    // then switches the language of the whole screen.
    Janela j([](BdTeste &bd) {
        QVERIFY(bd.exec("UPDATE utilizadores SET idioma = 'en' WHERE id = 10"));
        QVERIFY(bd.exec("UPDATE utilizadores SET idioma = 'nl' WHERE id = 13"));
    });
    // All the translation keys. A widget whose text equals one of them shows a raw key and not a
    // translation, and this is what the loop below looks for.
    QSet<QString> chaves;
    for (auto it = I18n::tabelaPt().cbegin(); it != I18n::tabelaPt().cend(); ++it)
        chaves.insert(it.key());
    j.entrar(10);
    j.abrirTabelas();
    TabelasWidget *tw = j.tabelas();
    j.cartao(1);
    auto *filtro = tw->findChild<QComboBox *>("filtroFamilia");
    filtro->setCurrentIndex(filtro->findData(2));
    // Changes from English to Dutch and back on the same widget, so texts set only when the screen
    // was built would be left behind. The family filter chosen before must survive both changes
    // while its first entry is translated again.
    for (int id : {13, 10}) {
        j.entrar(id);
        j.abrirTabelas();
        j.cartao(1);
        QStringList chavesVistas;
        const auto ver = [&](const QString &texto) {
            if (chaves.contains(texto.trimmed()))
                chavesVistas << texto;
        };
        for (QLabel *l : tw->findChildren<QLabel *>())
            ver(l->text());
        for (QPushButton *b : tw->findChildren<QPushButton *>())
            ver(b->text());
        for (QLineEdit *e : tw->findChildren<QLineEdit *>())
            ver(e->placeholderText());
        for (QTableWidget *tb : tw->findChildren<QTableWidget *>())
            for (int c = 0; c < tb->columnCount(); ++c)
                if (tb->horizontalHeaderItem(c))
                    ver(tb->horizontalHeaderItem(c)->text());
        QVERIFY2(chavesVistas.isEmpty(), qPrintable(chavesVistas.join(' ')));
        QCOMPARE(filtro->currentData().toInt(), 2);
        QCOMPARE(filtro->itemText(0), t("gestao.filtro_familia_todas"));
        QCOMPARE(I18n::linguaAtual(), id == 13 ? QStringLiteral("nl") : QStringLiteral("en"));
        auto *clientes = tw->findChild<QTableWidget *>("tabelaClientes");
        // The plus sign is put before the translated label, so it has to be added again on each
        // change of language.
        QVERIFY(botaoDe(tw, clientes, "clientes.novo")->text().startsWith(QStringLiteral("+ ")));
        QCOMPARE(clientes->horizontalHeaderItem(5)->text(), t("tabelas.em_divida"));
    }
    // A cleared search lists every article of the chosen family again.
    auto *pesquisa = tw->findChild<QLineEdit *>("pesquisaArtigos");
    auto *artigos = tw->findChild<QTableWidget *>("tabelaArtigos");
    pesquisa->setText(QStringLiteral("nada disto"));
    QCOMPARE(artigos->rowCount(), 0);
    pesquisa->clear();
    // The filter is still on Pratos, so clearing the search brings back the second article only;
    // AG1 belongs to Bebidas.
    QCOMPARE(textosColuna(artigos, 0), QStringList{"BF"});
    // Cards 7 and 8, and back.
    for (int k : {7, 8}) {
        // The cards are on page 0, so the section that is open has to be left before another card
        // is pressed. Each section has its own back button, numbered like its card.
        tw->findChild<QPushButton *>(QStringLiteral("tabelasSecaoVoltar%1").arg(1))->click();
        j.cartao(k);
        QCOMPARE(tw->paginaAtual(), k);
        tw->findChild<QPushButton *>(QStringLiteral("tabelasSecaoVoltar%1").arg(k))->click();
        QCOMPARE(tw->paginaAtual(), 0);
    }
    // The users card follows the rights of who logs in.
    j.entrar(12);
    // isHidden reads the button's own flag. isVisible would also be false when just the page
    // around it is not shown, and could not tell the two operators apart.
    QVERIFY(tw->findChild<QPushButton *>("cartaoTabelas7")->isHidden());
    j.entrar(11);
    QVERIFY(!tw->findChild<QPushButton *>("cartaoTabelas7")->isHidden());
}

// Creates the application object and runs the slots. The moc file is included below because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TstTabelasEditores)
#include "tst_tabelaseditores.moc"
