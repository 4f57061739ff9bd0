/*
 * Drives the transport-document screens through their real widgets: the form and its article
 * picker, the list, A4 and receipt printing, the van-sales screen and the entry from a table's
 * order. Each data row runs on its own database, created in init() and dropped in cleanup(). A
 * modal dialog blocks the call that opens it, so a test first queues handlers in ModaisPorOrdem,
 * one for each expected dialog in order of appearance, and then triggers the screen. The handlers
 * click, type and copy what they see into locals. Once the call returns, the test checks those
 * copies, the boxes seen and the stored rows.
 */
#include "../devices/ImpressoraFalsa.h"
#include "RedeTeste.h"
#include "../guias/ApoioGuias.h"
#include "ComandaTeste.h"
#include "FiscalTeste.h"
#include "UiTeste.h"
#include "CentralFalsa.h"

#include "catalogo/ArtigoGestao.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "guias/Guia.h"
#include "guias/TextosGuia.h"
#include "i18n/I18n.h"
#include "ui/MainWindow.h"
#include "ui/comanda/ComandaWidget.h"
#include "ui/guias/DesenharGuiaA4.h"
#include "ui/guias/FormGuia.h"
#include "ui/guias/GuiasDialog.h"
#include "ui/guias/PesquisarArtigos.h"
#include "ui/teclados/NumericKeypadDialog.h"
#include "sync/WebSyncClient.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace ApoioGuias;

namespace {

// Finds a button by its dynamic property "acao", at any depth below raiz, so the tests do not
// depend on translated captions or on the layout. The first match wins. Callers use the result
// without a null check, so the name must exist in the dialog being driven.
QPushButton *acao(QWidget *raiz, const QString &nome)
{
    const auto bs = raiz->findChildren<QPushButton *>();
    for (QPushButton *b : bs)
        if (b->property("acao").toString() == nome)
            return b;
    return nullptr;
}

// Returns the item texts in display order, so a test can compare both the content and the order of
// a combo in one step.
QStringList itensCombo(QComboBox *c)
{
    QStringList r;
    for (int i = 0; i < c->count(); ++i)
        r << c->itemText(i);
    return r;
}

// Runs an external tool and returns its standard output; the exit code and the error output are
// not looked at. waitForFinished() also returns false when the program cannot be started, so that
// case gives the same marker text as 30 seconds without an end.
QString correr(const QString &programa, const QStringList &args)
{
    QProcess p;
    p.start(programa, args);
    if (!p.waitForFinished(30000))
        return QStringLiteral("<timeout>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Presses the message box button with that text.
std::function<void(QDialog *)> premir(const QString &texto)
{
    // The text is captured by value because the handler runs long after premir() has returned.
    return [texto](QDialog *d) {
        auto *m = qobject_cast<QMessageBox *>(d);
        // The check macros return from this lambda only: a failure is recorded, but the code that
        // opened the dialog carries on from its own call.
        QVERIFY2(m, qPrintable(texto));
        for (QAbstractButton *b : m->buttons()) {
            if (b->text() == texto) {
                b->click();
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no button %1 in \"%2\"").arg(texto, m->text())));
    };
}

// Answers a confirmation by button role instead of caption, so it works for a standard Yes button
// as well as for a custom one added with the accept role. The first matching button is clicked.
std::function<void(QDialog *)> sim()
{
    return [](QDialog *d) {
        auto *m = qobject_cast<QMessageBox *>(d);
        QVERIFY(m);
        for (QAbstractButton *b : m->buttons())
            if (m->buttonRole(b) == QMessageBox::YesRole || m->buttonRole(b) == QMessageBox::AcceptRole) {
                b->click();
                return;
            }
    };
}

// Closes the dialog as accepted without clicking a button. That is enough for notices, where
// nobody reads which button was used; questions need sim() or premir().
std::function<void(QDialog *)> ok()
{
    return [](QDialog *d) { d->accept(); };
}

// Types a value on the numeric keypad. Any other kind of dialog fails at the cast check, before
// digitar() receives the pointer.
std::function<void(QDialog *)> teclar(const QString &valor)
{
    return [valor](QDialog *d) {
        auto *k = qobject_cast<NumericKeypadDialog *>(d);
        QVERIFY2(k, "keypad expected");
        digitar(k, valor);
    };
}

} // namespace

// QtTest runs the private slots in order of declaration and calls init() and cleanup() around
// every data row. What survives from row to row is the key, the documents folder and the
// file-opening hook; the database and the list of opened files start afresh.
class TstGuiasEcras : public QObject {
    Q_OBJECT

    ChaveTeste *m_chave = nullptr;
    // Exists only between init() and cleanup(). db() dereferences it, so the _data() slots, which
    // QtTest calls outside that span, must not use either.
    std::unique_ptr<BdTeste> m_bd;
    QStringList m_abertos;  // files the "open file" seam received
    // One folder for the whole run, deleted with the test object. Files from different rows live
    // side by side in it, so each row needs its own file name.
    QTemporaryDir m_docs;

    DatabaseManager &db() { return m_bd->db(); }
    // Issues the request as operator 1 and reads the document back, so the test works with the
    // stored values, such as id, uid and number, and not with the request. A failure yields an
    // empty Guia, which callers can detect by its id. QVERIFY cannot be used here because it
    // expands to a plain return, which a function with a result does not allow.
    Guia emitida(NovaGuia p)
    {
        const ResultadoEmissaoGuia r = db().emitirGuia(p, 1);
        VERIFICAR_OU_DEVOLVER(r.ok, Guia());
        Guia g;
        VERIFICAR_OU_DEVOLVER(db().carregarGuia(r.id, g), Guia());
        return g;
    }
    QString pdfDe(const Guia &g, const QString &nome);

private slots:
    void initTestCase()
    {
        // Created once for the whole run and freed in cleanupTestCase(), so documents issued in
        // any row find the same key.
        m_chave = new ChaveTeste;
        QVERIFY(m_chave->valida());
        qputenv("XDG_DOCUMENTS_DIR", m_docs.path().toUtf8());
        // Replaces the step that would open the finished file, so no external viewer starts and
        // the path can be checked. The hook is static and captures this, so it stays in place for
        // all tests of the run.
        GuiasDialog::abrirFicheiro = [this](const QString &c) { m_abertos << c; };
    }
    void cleanupTestCase() { delete m_chave; }
    void init()
    {
        // pdfDe() looks at the first entry, so a path left over from an earlier row would be taken
        // for the current one.
        m_abertos.clear();
        m_bd = std::make_unique<BdTeste>();
        QVERIFY(m_bd->valido());
        QVERIFY(prepararLoja(*m_bd));
        // Reloads the language for each row, because many expectations are built with I18n::t()
        // and others are literal Portuguese texts.
        I18n::carregarIdioma(nullptr);
    }
    // Runs after failed rows as well. Some tests load a fiscal module from their own database, for
    // example MZ, IE or NL; the reload without a database comes after each of them, before the
    // next row starts.
    void cleanup()
    {
        m_bd.reset();
        AppFiscal::carregar(nullptr);
    }

    void quantidades_data();
    void quantidades();
    void picker_data();
    void picker();
    void formConstrucao_data();
    void formConstrucao();
    void formGlobal_data();
    void formGlobal();
    void formDestinatario();
    void formNifDoTeclado_data();
    void formNifDoTeclado();
    void formRegressoGa();
    void formEmitir();
    void formRecusasAntesDaPergunta_data();
    void formRecusasAntesDaPergunta();
    void novaGuiaDesfecho_data();
    void novaGuiaDesfecho();
    void pdf_data();
    void pdf();
    void pdfFalhaGuardaAnterior();
    void talaoNaImpressora();
    void lista();
    void listaAnular();
    void lista600();
    void autovendaCarga();
    void autovendaEstado_data();
    void autovendaEstado();
    void autovendaFecho_data();
    void autovendaFecho();
    void autovendaFechoAposNovaGuia();
    void autovendaSincronizar_data();
    void autovendaSincronizar();
    void textoLiteral();
    void alcancadaDaMesa();
};

// ---- quantity texts ----

void TstGuiasEcras::quantidades_data()
{
    QTest::addColumn<QString>("rotina");  // "formatar", "ler", "a4"
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<QString>("saida");
    QTest::newRow("1") << "formatar" << "1" << "1";
    QTest::newRow("2.5") << "formatar" << "2.5" << "2,5";
    // At most three decimals, rounded: 0.1256 becomes 0,126. Trailing zeros are not shown, as the
    // rows for 2.5 and 100 demonstrate.
    QTest::newRow("0.1256") << "formatar" << "0.1256" << "0,126";
    QTest::newRow("100") << "formatar" << "100" << "100";
    QTest::newRow("0") << "formatar" << "0" << "0";
    QTest::newRow("-1.5") << "formatar" << "-1.5" << "-1,5";
    QTest::newRow("blanks") << "ler" << "  2,50 " << "2.5";
    QTest::newRow("thousands blank") << "ler" << "2 345,5" << "2345.5";
    QTest::newRow("point") << "ler" << "3.5" << "3.5";
    // A point is accepted as the decimal mark, as in 3.5, but not together with a comma: 2.345,5
    // is unreadable and gives 0, the same result as letters or an empty field. Blanks are the only
    // thousands separator these rows accept.
    QTest::newRow("thousands point") << "ler" << "2.345,5" << "0";
    QTest::newRow("letters") << "ler" << "abc" << "0";
    QTest::newRow("empty") << "ler" << "" << "0";
    QTest::newRow("a4 2") << "a4" << "2" << "2,00";
    QTest::newRow("a4 1.5") << "a4" << "1.5" << "1,50";
    QTest::newRow("a4 0.125") << "a4" << "0.125" << "0,125";
    // The A4 format shows two decimals and adds a third when the quantity needs it. 1.0002 still
    // counts as needing it, although it then prints as 1,000, whereas 1.00004 is close enough to a
    // whole number to print as 1,00.
    QTest::newRow("a4 1.0002") << "a4" << "1.0002" << "1,000";
    QTest::newRow("a4 1.00004") << "a4" << "1.00004" << "1,00";
}

void TstGuiasEcras::quantidades()
{
    QFETCH(QString, rotina);
    QFETCH(QString, entrada);
    QFETCH(QString, saida);
    if (rotina == QLatin1String("formatar"))
        QCOMPARE(formatarQuantidade(entrada.toDouble()), saida);
    else if (rotina == QLatin1String("ler"))
        QCOMPARE(lerQuantidade(entrada), saida.toDouble());
    else
        QCOMPARE(quantidadeGuiaA4(entrada.toDouble()), saida);
}

// ---- article picker, from the form's add button ----

void TstGuiasEcras::picker_data()
{
    QTest::addColumn<QString>("digitado");  // typed, then Enter; empty: the add button on rows 0 and 2
    QTest::addColumn<int>("linhasVistas");
    QTest::addColumn<QStringList>("codigos");  // codes of the form's lines after
    // 401 active articles exist and the open list stops at 400, so the last one, A400, is not in
    // it. Ticking rows 0 and 2 must add exactly these two, in list order.
    QTest::newRow("open: 400 of 401") << "" << 400 << QStringList{"A000", "A002"};
    // Typing searches the articles themselves, not just the 400 rows on display, and ignores case;
    // otherwise a400 would find nothing.
    QTest::newRow("code in other case beyond the cap") << "a400" << 1 << QStringList{"A400"};
    // The list filter does not match barcodes, hence 0 rows, yet Enter resolves the barcode and
    // adds its article.
    QTest::newRow("barcode") << "5601234567894" << 0 << QStringList{"A399"};
    QTest::newRow("deactivated: never") << "DES" << 0 << QStringList{};
    QTest::newRow("deactivated barcode: never") << "5609999999990" << 0 << QStringList{};
    // a39 is no complete code, but it matches A390 to A399, which makes 10 rows; Enter then takes
    // the first of them.
    QTest::newRow("no match: first row") << "a39" << 10 << QStringList{"A390"};
}

void TstGuiasEcras::picker()
{
    QFETCH(QString, digitado);
    QFETCH(int, linhasVistas);
    QFETCH(QStringList, codigos);
    // The seeded articles have to go, or the counts and row positions expected below would be off.
    QVERIFY(m_bd->exec("DELETE FROM artigos"));
    QStringList valores;
    // The id is one more than the number in the code: i = 399 gives id 400, code A399 and uid
    // u400. That is why the barcode linked to u400 below leads to A399. Odd numbers have
    // baixa_stock set, even ones do not.
    for (int i = 0; i <= 400; ++i)
        valores << QStringLiteral("(%1, 'A%2', 'Artigo %2', 1, 'un', %3, 'u%1')")
                       .arg(i + 1)
                       .arg(i, 3, 10, QLatin1Char('0'))
                       .arg(i % 2);
    // Not part of the A series, and switched off right after the insert. Its code and its barcode
    // must both lead nowhere.
    valores << QStringLiteral("(500, 'DES', 'Desativado', 1, 'un', 0, 'u500')");
    QVERIFY(m_bd->exec("INSERT INTO artigos (id, codigo, designacao, preco1, unidades, baixa_stock, uid) VALUES "
                       + valores.join(',')));
    QVERIFY(m_bd->exec("UPDATE artigos SET desactivo = 1 WHERE id = 500"));
    QVERIFY(m_bd->exec("INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade) VALUES ('u400', '5601234567894', 1), "
                       "('u500', '5609999999990', 1)"));
    // The arguments after the database are the operator id, the document type, the starting lines,
    // the origin document of a return, and the recipient's data. Here the form starts empty, so
    // every line found later came from the picker.
    FormGuia form(nullptr, &db(), 1, QStringLiteral("GT"), {}, nullptr, {});
    // Starts at a count that no list can have, and abriu starts false, so a picker that never
    // opened cannot pass as an empty one.
    int vistas = -1;
    bool abriu = false;
    ModaisPorOrdem m;
    // Runs while click() below is still blocked in the picker, so capturing the locals by
    // reference is valid.
    m.acoes << [&](QDialog *d) {
        abriu = true;
        auto *pesquisa = d->findChild<QLineEdit *>(QStringLiteral("pesquisa"));
        auto *lista = d->findChild<QListWidget *>();
        QVERIFY(pesquisa && lista);
        if (digitado.isEmpty()) {
            vistas = lista->count();
            // Row 1 is A001, with baixa_stock = 1, and row 0 is A000, with 0: the box sign marks
            // articles that move stock.
            QVERIFY(lista->item(1)->text().contains(QStringLiteral("📦")));
            QVERIFY(!lista->item(0)->text().contains(QStringLiteral("📦")));
            lista->item(0)->setSelected(true);
            lista->item(2)->setSelected(true);
            clicarEm(d, I18n::t("guia.adicionar_sel"));
            return;
        }
        pesquisa->setText(digitado);
        // Read directly after setText() without waiting, which means the filter has to act at once
        // and not after a typing delay.
        vistas = lista->count();
        QTest::keyClick(pesquisa, Qt::Key_Return);
        // Enter closes the picker only if it found an article. After DES it stays open, and
        // without this reject() the click on the add button would not return.
        if (d->isVisible())
            d->reject();
    };
    acao(&form, QStringLiteral("adicionar"))->click();
    QVERIFY(abriu);
    QCOMPARE(vistas, linhasVistas);
    QStringList obtidos;
    for (const GuiaLinha &l : form.linhasAtuais())
        obtidos << l.codigo;
    QCOMPARE(obtidos, codigos);
    QVERIFY(m.inesperados.isEmpty());
}

// ---- the form ----

void TstGuiasEcras::formConstrucao_data()
{
    QTest::addColumn<QString>("rede");
    QTest::addColumn<QString>("carga");  // current text of the loading combo
    QTest::addColumn<QStringList>("descarga");  // items of the unloading combo after "other place"
    QTest::addColumn<QString>("placeholder");  // loading address placeholder
    QTest::addColumn<bool>("aviso");
    // Both warehouses are marked as main, and the first in the list wins. Its own address becomes
    // the placeholder, so the user sees what applies when nothing is typed.
    QTest::newRow("two mains: the first")
        << R"([{"id":1,"nome":"A","principal":1,"desta_loja":1,"morada":"Rua A"},{"id":2,"nome":"B","principal":1,"desta_loja":1,"morada":"Rua B"}])"
        << "A" << QStringList{"A", "B"} << "Rua A" << false;
    // The first entry belongs to another shop and is passed over for loading, but it is still
    // offered for unloading, with the shop's name in brackets. B has no address in the list, so
    // the expected placeholder does not come from its entry.
    QTest::newRow("none main: the first of this shop")
        << R"([{"id":5,"nome":"Fora","desta_loja":0,"loja_nome":"Loja 2"},{"id":2,"nome":"B","desta_loja":1}])"
        << "B" << QStringList{"Fora (Loja 2)", "B"} << "Av. Central 10" << false;
    // An entry with a registration plate is shown as a van. With no warehouse of this shop,
    // loading falls back to "other place" and has no address to suggest.
    QTest::newRow("none of this shop: other place")
        << R"([{"id":5,"nome":"Fora","desta_loja":0,"loja_nome":"Loja 2"},{"id":9,"nome":"Carrinha","matricula":"AA-00-BB","desta_loja":0}])"
        << I18n::t("guia.outro_local") << QStringList{"Fora (Loja 2)", QStringLiteral("🚚 Carrinha")} << "" << false;
    QTest::newRow("no warehouses") << "[]" << I18n::t("guia.outro_local") << QStringList{} << "" << true;
}

void TstGuiasEcras::formConstrucao()
{
    QFETCH(QString, rede);
    QFETCH(QString, carga);
    QFETCH(QStringList, descarga);
    QFETCH(QString, placeholder);
    QFETCH(bool, aviso);
    // The form reads the warehouse list while it is being built, so the setting must be stored
    // first.
    QVERIFY(db().configSet("armazens_rede_json", rede));
    if (rede == QLatin1String("[]"))  // nor the station's own list
        QVERIFY(m_bd->exec("UPDATE armazens SET ativo = 0"));
    FormGuia form(nullptr, &db(), 1, QStringLiteral("GT"), {}, nullptr, {});
    auto *cbCarga = form.findChild<QComboBox *>(QStringLiteral("cargaArmazem"));
    auto *cbDescarga = form.findChild<QComboBox *>(QStringLiteral("descargaArmazem"));
    QCOMPARE(cbCarga->currentText(), carga);
    // Item 0 is "other place" in every case, so it is cut off before the comparison. The next
    // check makes sure that unloading starts on it and that no destination is chosen on the user's
    // behalf.
    QCOMPARE(itensCombo(cbDescarga).mid(1), descarga);
    QCOMPARE(cbDescarga->currentIndex(), 0);
    QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("cargaMorada"))->placeholderText(), placeholder);
    // The form is not shown in this test, so isVisible() would be false in any case. What counts
    // is whether the label was created at all.
    QCOMPARE(form.findChild<QLabel *>(QStringLiteral("aviso")) != nullptr, aviso);
    // Choosing another place empties the placeholders.
    cbCarga->setCurrentIndex(0);
    QVERIFY(form.findChild<QLineEdit *>(QStringLiteral("cargaMorada"))->placeholderText().isEmpty());
}

void TstGuiasEcras::formGlobal_data()
{
    QTest::addColumn<QString>("rede");
    QTest::addColumn<QString>("matriculaPosto");
    QTest::addColumn<QString>("descarga");  // empty: warned and unticked
    QTest::addColumn<QString>("matricula");
    // Three warehouses of this shop, of which only the two with a plate are vans. The main one
    // without a plate must not be picked as the destination of a global document.
    const QString duas = QStringLiteral(
        R"([{"id":1,"nome":"Loja","principal":1,"desta_loja":1},{"id":8,"nome":"Van 1","matricula":"11-AA-11","desta_loja":1},)"
        R"({"id":9,"nome":"Van 2","matricula":"22-BB-22","desta_loja":1}])");
    // The station's plate is stored in lower case and still finds Van 2. The form then shows the
    // plate as the warehouse writes it, 22-BB-22, and not the station's spelling.
    QTest::newRow("the station's van") << duas << "22-bb-22" << QStringLiteral("🚚 Van 2") << "22-BB-22";
    // No van has the station's plate, so the first van in the list is used instead of refusing.
    QTest::newRow("else the first van") << duas << "99-ZZ-99" << QStringLiteral("🚚 Van 1") << "11-AA-11";
    QTest::newRow("no van: warned") << R"([{"id":1,"nome":"Loja","principal":1,"desta_loja":1}])" << "ZZ-99-ZZ" << "" << "";
}

void TstGuiasEcras::formGlobal()
{
    QFETCH(QString, rede);
    QFETCH(QString, matriculaPosto);
    QFETCH(QString, descarga);
    QFETCH(QString, matricula);
    QVERIFY(db().configSet("armazens_rede_json", rede));
    QVERIFY(db().configSet("autovenda_ativo", "1"));
    QVERIFY(db().configSet("autovenda_matricula", matriculaPosto));
    // The warning for a missing van appears inside the form's constructor, so its handler must be
    // queued before the form is created.
    ModaisPorOrdem m;
    if (descarga.isEmpty())
        m.acoes << ok();
    FormGuia form(nullptr, &db(), 1, QStringLiteral("GT"), {}, nullptr, {});
    auto *global = form.findChild<QCheckBox *>(QStringLiteral("global"));
    QCOMPARE(global->isChecked(), !descarga.isEmpty());
    if (descarga.isEmpty()) {
        // Exactly one box: the user is told once, and the box stays unticked, which ends this
        // case.
        QCOMPARE(m.vistos.size(), 1);
        QCOMPARE(m.vistos.at(0).texto, I18n::t("guia.erro_global_viatura"));
        return;
    }
    QCOMPARE(form.findChild<QComboBox *>(QStringLiteral("descargaArmazem"))->currentText(), descarga);
    QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("matricula"))->text(), matricula);
    // A global document has no fixed destination address, so the field is locked while the box is
    // ticked.
    QVERIFY(!form.findChild<QLineEdit *>(QStringLiteral("descargaMorada"))->isEnabled());
    QVERIFY(form.pedido().global);
    // A GA has no global box, and its request never is global.
    FormGuia ga(nullptr, &db(), 1, QStringLiteral("GA"), {}, nullptr, {});
    QVERIFY(!ga.findChild<QCheckBox *>(QStringLiteral("global")));
    QVERIFY(!ga.pedido().global);
}

void TstGuiasEcras::formDestinatario()
{
    // The lookup goes by contribuinte, the number that is typed into the NIF field below.
    QVERIFY(m_bd->exec("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade) VALUES "
                       "('123456789', 'Cliente Norte', 'Rua do Norte 1', '4000-500', 'Porto')"));
    FormGuia form(nullptr, &db(), 1, QStringLiteral("GT"), {}, nullptr, {});
    auto *nif = form.findChild<QLineEdit *>(QStringLiteral("destNif"));
    auto *nome = form.findChild<QLineEdit *>(QStringLiteral("destNome"));
    auto *proprio = form.findChild<QCheckBox *>(QStringLiteral("proprio"));
    QVERIFY(proprio->isChecked());
    // A name typed first suppresses the lookup.
    proprio->setChecked(false);
    nome->setText(QStringLiteral("Outro"));
    nif->setText(QStringLiteral("123456789"));
    // setText() does not emit editingFinished, and the customer lookup hangs on that signal, so
    // the test emits it by hand.
    emit nif->editingFinished();
    QCOMPARE(nome->text(), QStringLiteral("Outro"));
    // With the name empty the customer fills the recipient, and the address
    // reaches the empty "other place".
    nome->clear();
    // The number has not changed; the signal alone repeats the lookup, and this time the name is
    // empty, so the customer's data may be filled in.
    emit nif->editingFinished();
    QCOMPARE(nome->text(), QStringLiteral("Cliente Norte"));
    QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("descargaMorada"))->text(), QStringLiteral("Rua do Norte 1"));
    QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("descargaLocalidade"))->text(), QStringLiteral("Porto"));
    // A typed unloading address is never overwritten; the final consumer's
    // number leaves the NIF empty.
    form.findChild<QLineEdit *>(QStringLiteral("descargaMorada"))->setText(QStringLiteral("Doca 3"));
    form.preencherDestinatario(QStringLiteral("Consumidor"), QStringLiteral("999999990"), QStringLiteral("Rua Z"), {}, {});
    QVERIFY(nif->text().isEmpty());
    QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("descargaMorada"))->text(), QStringLiteral("Doca 3"));
    QVERIFY(!proprio->isChecked());
    // Recipient data from the caller: without a name ignored.
    FormGuia semNome(nullptr, &db(), 1, QStringLiteral("GT"), {}, nullptr, {{"nif", "123456789"}});
    QVERIFY(semNome.findChild<QCheckBox *>(QStringLiteral("proprio"))->isChecked());
}

void TstGuiasEcras::formNifDoTeclado_data()
{
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<QString>("teclas"); // on the recipient's tax-number keypad
    QTest::addColumn<QString>("nif");
    QTest::newRow("PT") << "PT" << "509999999" << "509999999";
    QTest::newRow("MZ") << "MZ" << "400123456" << "400123456";
    // The keypad input is normalised: ie9825613n is stored in capitals, and in the NL row the
    // blanks disappear as well, so nl 0012 34567 b01 becomes NL001234567B01.
    QTest::newRow("IE") << "IE" << "ie9825613n" << "IE9825613N";
    QTest::newRow("NL") << "NL" << "nl 0012 34567 b01" << "NL001234567B01";
}

// The recipient's tax number typed on the form's keypad is the one the
// transport document stores and prints.
void TstGuiasEcras::formNifDoTeclado()
{
    QFETCH(QString, modulo);
    QFETCH(QString, teclas);
    QFETCH(QString, nif);
    QVERIFY(db().configSet("fiscal_modulo", modulo));
    // The fiscal module is read from the setting just written, so the order is setting, load, then
    // form.
    AppFiscal::carregar(&db());
    FormGuia form(nullptr, &db(), 1, QStringLiteral("GT"), {linha(3, 1)}, nullptr, {});
    form.findChild<QCheckBox *>(QStringLiteral("proprio"))->setChecked(false);
    // tocarETeclar() reports which keypad came up. The alphanumeric one is expected for every
    // country, including those whose numbers are all digits, since others need letters.
    QCOMPARE(tocarETeclar(form.findChild<QLineEdit *>(QStringLiteral("destNif")), teclas),
             QStringLiteral("AlfanumericoKeypadDialog"));
    QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("destNif"))->text(), nif);
    form.findChild<QLineEdit *>(QStringLiteral("destNome"))->setText(QStringLiteral("Cliente Lda"));
    form.findChild<QLineEdit *>(QStringLiteral("descargaMorada"))->setText(QStringLiteral("Rua 5"));
    form.findChild<QLineEdit *>(QStringLiteral("descargaLocalidade"))->setText(QStringLiteral("Gaia"));
    auto *cbCarga = form.findChild<QComboBox *>(QStringLiteral("cargaArmazem"));
    // The combos carry the warehouse id as item data. Selecting by id keeps the test independent
    // of the order and wording of the entries.
    cbCarga->setCurrentIndex(cbCarga->findData(1));
    {
        // One handler is enough: the form itself only asks for confirmation. The "issued" notice
        // and the print choice come from GuiasDialog::novaGuia(), which is not involved here.
        ModaisPorOrdem m;
        m.acoes << sim();
        acao(&form, QStringLiteral("emitir"))->click();
        QCOMPARE(m.inesperados, QStringList());
    }
    QVERIFY2(form.resultado.ok, qPrintable(form.resultado.erro));
    Guia g;
    QVERIFY(db().carregarGuia(form.resultado.id, g));
    QCOMPARE(g.dest_nif, nif);
    // The line break after the number makes the match exact; a longer number that merely starts
    // with the expected digits would not pass.
    QVERIFY(textosGuiaTalao(g, QString()).contains(QStringLiteral("NIF: ") + nif + QLatin1Char('\n')));
}

// A return turns the journey round: the origin's unloading address becomes the loading address,
// and its loading warehouse becomes the destination. Plate, lines and serial number carry over.
void TstGuiasEcras::formRegressoGa()
{
    NovaGuia p;
    p.tipo = QStringLiteral("GA");
    p.destProprio = true;
    p.carga.armazem_id = 1;
    p.descarga.morada = QStringLiteral("Obra da Ponte");
    p.descarga.localidade = QStringLiteral("Gaia");
    p.matricula = QStringLiteral("AB-12-CD");
    GuiaLinha l = linha(3, 1);
    l.num_serie = QStringLiteral("SN-77");
    p.linhas = {l};
    // Issued for real, because the form needs the stored uid and reference of the origin.
    const Guia origem = emitida(p);
    QVERIFY(origem.id > 0);
    FormGuia form(nullptr, &db(), 1, QStringLiteral("GA"), {}, &origem, {});
    QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("cargaMorada"))->text(), QStringLiteral("Obra da Ponte"));
    QCOMPARE(form.findChild<QComboBox *>(QStringLiteral("descargaArmazem"))->currentData().toInt(), 1);
    QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("matricula"))->text(), QStringLiteral("AB-12-CD"));
    QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("obs"))->text(),
             I18n::t("guia.regresso_de", {{"ref", referenciaGuia(origem)}}));
    const NovaGuia pedido = form.pedido();
    // This uid is what ties the return to its origin in the database; the note in the remarks
    // field is only for the reader.
    QCOMPARE(pedido.guia_origem_uid, origem.uid);
    QCOMPARE(pedido.linhas.size(), 1);
    QCOMPARE(pedido.linhas.at(0).num_serie, QStringLiteral("SN-77"));
}

void TstGuiasEcras::formEmitir()
{
    GuiaLinha a = linha(1, 2);
    a.codigo = QStringLiteral("CX");
    a.descricao = QStringLiteral("Caixa de pão");
    GuiaLinha b = linha(3, 1);
    b.codigo = QStringLiteral("SV");
    // The same line stands first and last, with a different article between them. The two are not
    // merged, so after the middle one goes, two rows with the code CX remain.
    FormGuia form(nullptr, &db(), 1, QStringLiteral("GT"), {a, b, a}, nullptr, {});
    auto *cbDescarga = form.findChild<QComboBox *>(QStringLiteral("descargaArmazem"));
    // Unloading is settled here so that later on only the missing loading address can cause a
    // refusal.
    cbDescarga->setCurrentIndex(cbDescarga->findData(2));
    // Column 2 holds the quantity editor and column 4 the remove button. Both are cell widgets, so
    // they are reached with cellWidget() and not through table items.
    auto *tabela = form.findChild<QTableWidget *>(QStringLiteral("linhas"));
    // Quantities typed survive removing the middle line; "1,5" reaches the request as 1.5.
    qobject_cast<QLineEdit *>(tabela->cellWidget(0, 2))->setText(QStringLiteral("1,5"));
    qobject_cast<QPushButton *>(tabela->cellWidget(1, 4))->click();
    QCOMPARE(tabela->rowCount(), 2);
    QCOMPARE(form.pedido().linhas.at(0).quantidade, 1.5);
    QCOMPARE(form.pedido().linhas.at(1).codigo, QStringLiteral("CX"));
    // This button was built for row 2 and now sits in row 1. It must act on its present position,
    // or the wrong line, or none, would go.
    qobject_cast<QPushButton *>(tabela->cellWidget(1, 4))->click();
    QCOMPARE(form.pedido().linhas.size(), 1);

    // A refusal, before the question, keeps every input; the next press
    // issues; a further press stores nothing more.
    form.findChild<QComboBox *>(QStringLiteral("cargaArmazem"))->setCurrentIndex(0);  // no loading address
    form.findChild<QLineEdit *>(QStringLiteral("obs"))->setText(QStringLiteral("Frágil"));
    // Held by pointer so that it can be dropped in the middle of the test, before the second
    // helper further down is created.
    auto m = std::make_unique<ModaisPorOrdem>();
    // A single handler on purpose: if the question came up after the refusal, it would find no
    // handler waiting and would show up in the count of boxes seen.
    m->acoes << ok();
    acao(&form, QStringLiteral("emitir"))->click();
    QCOMPARE(m->vistos.size(), 1);
    QCOMPARE(m->vistos.at(0).texto, I18n::t("guia.erro_carga"));
    QVERIFY(!form.resultado.ok);
    QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("obs"))->text(), QStringLiteral("Frágil"));
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM guias").toInt(), 0);
    auto *cbCarga = form.findChild<QComboBox *>(QStringLiteral("cargaArmazem"));
    cbCarga->setCurrentIndex(cbCarga->findData(1));
    // Added to the same helper. The first handler is used up by now, so this one meets the
    // confirmation of the second attempt.
    m->acoes << sim();
    acao(&form, QStringLiteral("emitir"))->click();
    m.reset();
    QVERIFY2(form.resultado.ok, qPrintable(form.resultado.erro));
    QCOMPARE(form.result(), int(QDialog::Accepted));
    // The helper is gone at this point, so the press must neither open a dialog nor store a second
    // document.
    acao(&form, QStringLiteral("emitir"))->click();
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM guias").toInt(), 1);
    QCOMPARE(m_bd->valor("SELECT quantidade FROM guia_linhas").toDouble(), 1.5);
    QCOMPARE(m_bd->valor("SELECT obs FROM guias").toString(), QStringLiteral("Frágil"));
    // An empty table never asks.
    FormGuia vazio(nullptr, &db(), 1, QStringLiteral("GT"), {}, nullptr, {});
    ModaisPorOrdem m2;
    m2.acoes << ok();
    acao(&vazio, QStringLiteral("emitir"))->click();
    QCOMPARE(m2.vistos.size(), 1);
    QCOMPARE(m2.vistos.at(0).texto, I18n::t("guia.erro_linhas"));
}

void TstGuiasEcras::formRecusasAntesDaPergunta_data()
{
    // The case name tells the test which single input to leave out or spoil; everything else in
    // the form is complete, so only one refusal can apply.
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("recusa");
    QTest::newRow("carga sem morada") << "carga" << I18n::t("guia.erro_carga");
    QTest::newRow("descarga sem morada") << "descarga" << I18n::t("guia.erro_descarga");
    QTest::newRow("destinatario sem nome") << "nome" << I18n::t("guia.erro_dest");
    QTest::newRow("NIF invalido") << "nif" << I18n::t("guia.erro_nif");
    QTest::newRow("quantidade zero") << "qtd" << I18n::t("guia.erro_qtd", {{"artigo", QStringLiteral("Caixa de pão")}});
    QTest::newRow("sem permissao") << "permissao" << I18n::t("guia.erro_sem_permissao");
}

// Every refusal that needs no Tax Authority shows before "guia.confirmar":
// one box, its text, and nothing written.
void TstGuiasEcras::formRecusasAntesDaPergunta()
{
    QFETCH(QString, caso);
    QFETCH(QString, recusa);
    int operador = 1;
    // The form is the same as in the valid case; only the operator differs. Operator 20 has a role
    // for which the group misc_guias is switched off.
    if (caso == "permissao") {
        QVERIFY(m_bd->exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo, papel) VALUES "
                           "(20, 'Zé', '864208', 1, 1, 'empregado')"));
        QVERIFY(m_bd->exec("INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES ('empregado', 'misc_guias', 0)"));
        operador = 20;
    }
    FormGuia form(nullptr, &db(), operador, QStringLiteral("GT"), {linha(1, 2)}, nullptr, {});
    auto *cbDescarga = form.findChild<QComboBox *>(QStringLiteral("descargaArmazem"));
    // The combo starts on "other place" without an address, so the unloading case is produced
    // simply by not choosing a warehouse.
    if (caso != "descarga")
        cbDescarga->setCurrentIndex(cbDescarga->findData(2));
    if (caso == "carga")
        form.findChild<QComboBox *>(QStringLiteral("cargaArmazem"))->setCurrentIndex(0);
    if (caso == "nome" || caso == "nif") {
        form.findChild<QCheckBox *>(QStringLiteral("proprio"))->setChecked(false);
        // A name made of blanks counts as missing.
        form.findChild<QLineEdit *>(QStringLiteral("destNome"))->setText(caso == "nif" ? "Cliente Lda" : "  ");
        // Differs from the valid 123456789 only in the check digit. The weights 9 down to 2 give a
        // sum of 156; 156 mod 11 is 2, and 11 - 2 = 9, so a final 0 is wrong.
        form.findChild<QLineEdit *>(QStringLiteral("destNif"))->setText(caso == "nif" ? "123456780" : "");
    }
    if (caso == "qtd")
        qobject_cast<QLineEdit *>(form.findChild<QTableWidget *>(QStringLiteral("linhas"))->cellWidget(0, 2))->setText("0");
    // Taken after the operator and the permission were inserted, so those rows do not count as a
    // change made by the press on the button.
    const QStringList antes = fotografia(*m_bd);
    CaixasVistas caixas;
    {
        // Answers every message box, not just the first, and records the texts. A confirmation
        // following the refusal would therefore appear as a second entry and fail the comparison
        // with the one-item list.
        QuandoModal<QMessageBox> quando(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
        acao(&form, QStringLiteral("emitir"))->click();
    }
    QCOMPARE(caixas.textos, QStringList{recusa});
    QVERIFY(!form.resultado.ok);
    QCOMPARE(fotografia(*m_bd), antes);
}

// ---- new-document flow and print choice ----

void TstGuiasEcras::novaGuiaDesfecho_data()
{
    QTest::addColumn<bool>("emitir");
    QTest::newRow("issued, no communication") << true;
    QTest::newRow("form cancelled") << false;
}

void TstGuiasEcras::novaGuiaDesfecho()
{
    QFETCH(bool, emitir);
    GuiaLinha l = linha(1, 1);
    ModaisPorOrdem m;
    // Four dialogs follow one another: the form, the confirmation, the "issued" notice and the
    // print choice, which is cancelled. Cancelling the print must not change the result, because
    // the document already exists by then.
    if (emitir)
        m.acoes << [](QDialog *d) { acao(d, QStringLiteral("emitir"))->click(); } << sim() << ok()
                << premir(I18n::t("comum.cancelar"));
    else
        m.acoes << [](QDialog *d) { d->reject(); };
    const QVariantMap cliente{{"nome", "Cliente Lda"}, {"nif", "123456789"}, {"morada", "Rua do Cliente 5"},
                              {"cp", "4100-200"}, {"localidade", "Gaia"}};
    // Opens the form itself, so the test can reach it only through the handler. The result is true
    // only when a document was issued.
    const bool r = GuiasDialog::novaGuia(nullptr, &db(), 1, QStringLiteral("GT"), {l}, nullptr, cliente);
    QCOMPARE(r, emitir);
    QVERIFY(m.inesperados.isEmpty());
    if (!emitir) {
        QCOMPARE(m.vistos.size(), 1);
        QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM guias").toInt(), 0);
        return;
    }
    Guia g;
    // The database began without documents, so the only row is the one just issued.
    QVERIFY(db().carregarGuia(m_bd->valor("SELECT id FROM guias").toLongLong(), g));
    QCOMPARE(m.vistos.size(), 4);
    QCOMPARE(m.vistos.at(2).titulo, referenciaGuia(g));
    QCOMPARE(m.vistos.at(2).texto, I18n::t("guia.emitida", {{"ref", referenciaGuia(g)}}));
    QCOMPARE(m.vistos.at(3).texto, I18n::t("guia.imprimir_como"));
}

// Saves the document as a PDF through the real file dialog and returns the path. It also checks
// the proposed file name and that the finished file was handed to the opening hook. Any failure
// gives an empty string, which the caller has to check.
QString TstGuiasEcras::pdfDe(const Guia &g, const QString &nome)
{
    const QString caminho = m_docs.filePath(nome);
    QString proposto;
    ModaisPorOrdem m;
    m.acoes << [&](QDialog *d) {
        auto *f = qobject_cast<QFileDialog *>(d);
        QVERIFY(f);
        // The proposed name has to be read before the field is overwritten with the test's own
        // path.
        proposto = QFileInfo(f->selectedFiles().value(0)).fileName();
        // Without this option an existing file would bring up a further question, for which no
        // handler is queued.
        f->setOption(QFileDialog::DontConfirmOverwrite);
        // Typed as a user would: selectFile leaves a name field that has the focus alone.
        f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(caminho);
        // QFileDialog declares accept() as protected, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(f, "accept");
    };
    GuiasDialog::imprimirGuiaA4(nullptr, &db(), g, true);
    VERIFICAR_OU_DEVOLVER(m.inesperados.isEmpty(), QString());
    VERIFICAR_OU_DEVOLVER(m_abertos.value(0) == caminho, QString());
    // replace() changes the string in place, hence the copy. A reference such as GT S/600 turns
    // into GT_S-600.pdf, without the slash that would be read as a folder.
    QString ref = referenciaGuia(g);
    VERIFICAR_OU_DEVOLVER(proposto == ref.replace('/', '-').replace(' ', '_') + QStringLiteral(".pdf"), QString());
    return caminho;
}

void TstGuiasEcras::pdf_data()
{
    QTest::addColumn<QString>("caso");
    QTest::addColumn<int>("paginas");
    QTest::addColumn<QStringList>("textos");
    QTest::addColumn<QStringList>("ausentes");
    // The page count is copies times pages per copy. Three copies of 22 lines need two pages each,
    // which gives 6; the shorter documents fit on one page each, which gives 3.
    QTest::newRow("22 lines") << "22" << 6
                              << QStringList{"Pág. 2/2", "Continua na página seguinte…", "Original", "Triplicado",
                                             "2,00", "0,125", "1,000", "TESTE"}
                              << QStringList{"demonstração"};
    QTest::newRow("no lines") << "vazia" << 3 << QStringList{"Pág. 1/1", "Documento não valorizado."}
                              << QStringList{"Continua"};
    QTest::newRow("cancelled GA") << "anulada" << 3 << QStringList{"ANULADO: Engano", "Guia de Movimentação de Ativos Próprios"}
                                  << QStringList{};
    QTest::newRow("demo") << "demo" << 3
                          << QStringList{"Documento de demonstração — sem validade fiscal"}
                          << QStringList{};
    QTest::newRow("MZ") << "MZ" << 3 << QStringList{"NUIT", "Processado por computador"} << QStringList{"TESTE"};
}

void TstGuiasEcras::pdf()
{
    QFETCH(QString, caso);
    QFETCH(int, paginas);
    QFETCH(QStringList, textos);
    QFETCH(QStringList, ausentes);
    NovaGuia p = pedido();
    if (caso == QLatin1String("anulada"))
        p.tipo = QStringLiteral("GA");
    // Not const: several cases alter this copy after issuing. imprimirGuiaA4() receives the object
    // and not an id, so those changes reach the page without touching the stored document.
    Guia g = emitida(p);
    QVERIFY(g.id > 0);
    if (caso == QLatin1String("anulada")) {
        QString erro;
        QVERIFY2(db().anularGuia(g.id, QStringLiteral("Engano"), 1, erro), qPrintable(erro));
        // The cancellation is written to the database only, so the local copy is read again to
        // carry the mark and the reason.
        QVERIFY(db().carregarGuia(g.id, g));
    }
    if (caso == QLatin1String("vazia"))
        g.linhas.clear();
    if (caso == QLatin1String("22")) {
        g.linhas.clear();
        for (int i = 0; i < 22; ++i) {
            GuiaLinha l = linha(3, i == 0 ? 2 : i == 1 ? 0.125 : 1.0002);
            l.codigo = QStringLiteral("L%1").arg(i);
            l.descricao = QStringLiteral("Linha %1").arg(i);
            g.linhas << l;
        }
        QVERIFY(g.nr_cert <= 0);  // "TESTE" in place of the certificate number
    }
    // Set after the document was issued, so the mode affects the printout and not the issuing. The
    // MZ case switches its module at the same point for the same effect.
    if (caso == QLatin1String("demo"))
        QVERIFY(db().configSet("modo_demo", "1"));
    if (caso == QLatin1String("MZ")) {
        QVERIFY(db().configSet("fiscal_modulo", "MZ"));
        AppFiscal::carregar(&db());
    }
    const QString caminho = pdfDe(g, QStringLiteral("guia-%1.pdf").arg(caso));
    QVERIFY(!caminho.isEmpty());
    // The PDF has been written, named and opened by now, so those checks count even on a machine
    // where the content cannot be read back.
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
        QSKIP("poppler-utils not installed");
    // The number stands between white space and the line end, so 3 cannot match 13 or 30.
    QVERIFY(correr("pdfinfo", {caminho}).contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(paginas))));
    const QString texto = correr("pdftotext", {"-layout", caminho, "-"});
    for (const QString &t : textos)
        QVERIFY2(texto.contains(t), qPrintable(t));
    for (const QString &t : ausentes)
        QVERIFY2(!texto.contains(t), qPrintable(t));
    if (caso == QLatin1String("anulada")) {
        // The stamp on every page, the reason once per copy.
        QCOMPARE(texto.count(QStringLiteral("ANULADO")), 3 + 3);
        QCOMPARE(texto.count(QStringLiteral("Engano")), 3);
    }
    if (caso == QLatin1String("22") && !g.key_chrs.isEmpty())
        QVERIFY(texto.contains(g.key_chrs + QLatin1Char('-')));
    // The QR code, drawn as squares, reads back as the document's QR text.
    if (QStandardPaths::findExecutable("zbarimg").isEmpty() || QStandardPaths::findExecutable("pdftoppm").isEmpty())
        QSKIP("zbarimg or pdftoppm not installed");
    const QString png = m_docs.filePath(QStringLiteral("p-%1").arg(caso));
    // Renders page 1 only. With -singlefile the tool appends just .png and no page number, which
    // is the name read in the next step.
    correr("pdftoppm", {"-png", "-r", "300", "-f", "1", "-l", "1", "-singlefile", caminho, png});
    const QString lido = correr("zbarimg", {"--raw", "-q", png + QStringLiteral(".png")}).trimmed();
    // The MZ printout carries no QR code, so nothing readable may be found on the page.
    if (caso == QLatin1String("MZ"))
        QVERIFY(lido.isEmpty());
    else
        QCOMPARE(lido, textoQrGuia(g));
}

void TstGuiasEcras::pdfFalhaGuardaAnterior()
{
    // A link at the chosen name is refused: warned with the path, nothing
    // opened, the file it points to kept.
    const Guia g = emitida(pedido());
    QTemporaryDir dir;
    const QString alvo = dir.filePath(QStringLiteral("antigo.pdf"));
    const QString caminho = dir.filePath(QStringLiteral("guia.pdf"));
    QFile antigo(alvo);
    QVERIFY(antigo.open(QIODevice::WriteOnly));
    antigo.write("antigo");
    antigo.close();
    // The chosen name already exists as a link to antigo.pdf. Writing through it would overwrite
    // that file's content, which is what the final checks look for.
    QVERIFY(QFile::link(alvo, caminho));
    // pdfDe() expects the file to be opened at the end, so this test drives the dialog itself:
    // first the file dialog, then the warning.
    ModaisPorOrdem m;
    m.acoes << [&](QDialog *d) {
        auto *f = qobject_cast<QFileDialog *>(d);
        f->setOption(QFileDialog::DontConfirmOverwrite);
        // Typed as a user would: selectFile leaves a name field that has the focus alone.
        f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(caminho);
        QMetaObject::invokeMethod(f, "accept");
    } << ok();
    GuiasDialog::imprimirGuiaA4(nullptr, &db(), g, true);
    QCOMPARE(m.vistos.size(), 2);
    QVERIFY2(m.vistos.at(1).texto.contains(caminho), qPrintable(m.vistos.at(1).texto));
    QVERIFY(m_abertos.isEmpty());
    QVERIFY(antigo.open(QIODevice::ReadOnly));
    QCOMPARE(antigo.readAll(), QByteArray("antigo"));
    // The link itself must survive too, and not be replaced by a regular file of the same name.
    QVERIFY(QFileInfo(caminho).isSymLink());
}

void TstGuiasEcras::talaoNaImpressora()
{
    ImpressoraFalsa falsa;
    QVERIFY(falsa.iniciar());
    // Registers the fake as the active default printer, so the normal printing path ends up there.
    QVERIFY(m_bd->exec("INSERT INTO impressoras (nome, tipo, destino, ordem, ativo, por_defeito) VALUES ('T', 'fisica', '"
                       + falsa.destino() + "', 1, 1, 1)"));
    const Guia g = emitida(pedido());
    ModaisPorOrdem m;
    m.acoes << premir(I18n::t("guia.imprimir_talao"));
    // Takes only the id, unlike the A4 call used in pdfDe(), which receives the document itself.
    GuiasDialog::imprimirGuia(nullptr, &db(), g.id);
    QVERIFY(m.inesperados.isEmpty());
    // The job arrives through the event loop after the call has returned, so the test waits for
    // it. Exactly one job is expected.
    QTRY_COMPARE(falsa.recebidos().size(), 1);
    const QByteArray bytes = falsa.recebidos().at(0);
    QVERIFY(bytes.contains(referenciaGuia(g).toLatin1()));
    QVERIFY(bytes.contains(I18n::t("guia.via_original").toLatin1()));
    // The receipt is printed as the original only; the A4 printout is the one that has several
    // copies.
    QVERIFY(!bytes.contains(I18n::t("guia.via_duplicado").toLatin1()));
    QVERIFY(bytes.contains(textoQrGuia(g).left(20).toLatin1()));
}

// ---- the list ----

void TstGuiasEcras::lista()
{
    // Issued in the order GT, GA, GT to be cancelled. The list shows the newest first, so the rows
    // come out the other way round.
    const Guia gt = emitida(pedido());
    NovaGuia pga = pedido();
    pga.tipo = QStringLiteral("GA");
    const Guia ga = emitida(pga);
    const Guia anulada = emitida(pedido());
    QString erro;
    QVERIFY(db().anularGuia(anulada.id, QStringLiteral("x"), 1, erro));
    // The states are written directly, because no real communication with the Tax Authority takes
    // place in this test.
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE guias SET at_estado = 'comunicada', at_codigo = 'ABC123' WHERE id = %1").arg(gt.id)));
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE guias SET at_estado = 'erro', at_msg = 'Recusada' WHERE id = %1").arg(ga.id)));
    // A copy of what one row shows and of the buttons it enables. The widgets are gone once the
    // dialog closes, so the values are collected while it is open.
    struct Linha {
        QString at, cor, estado;
        bool comunicar, regresso, anular;
    };
    QList<Linha> vistas;
    bool nadaAntes = false;
    int linhasGt = -1;
    auto m = std::make_unique<ModaisPorOrdem>();
    m->acoes << [&](QDialog *d) {
        auto *tbl = d->findChild<QTableWidget *>(QStringLiteral("tblGuias"));
        // Read before any row is selected: with nothing chosen, the actions on a document must be
        // disabled.
        nadaAntes = tbl->currentRow() < 0 && !acao(d, "imprimir")->isEnabled() && !acao(d, "anular")->isEnabled();
        for (int r = 0; r < tbl->rowCount(); ++r) {
            // Selecting the row updates the buttons at once, so their state can be read right
            // after. Column 0 is the reference, 4 the number of lines, 5 the communication state
            // and 6 the document state.
            tbl->setCurrentCell(r, 0);
            vistas << Linha{tbl->item(r, 5)->text(), tbl->item(r, 5)->foreground().color().name(), tbl->item(r, 6)->text(),
                            acao(d, "comunicar")->isEnabled(), acao(d, "regresso")->isEnabled(), acao(d, "anular")->isEnabled()};
            if (tbl->item(r, 0)->text() == referenciaGuia(gt))
                linhasGt = tbl->item(r, 4)->text().toInt();
        }
        d->reject();
    };
    GuiasDialog::abrirLista(nullptr, &db(), 1, {});
    // Removes this helper before the next one is created further down.
    m.reset();
    QVERIFY(nadaAntes);
    QCOMPARE(vistas.size(), 3);
    QCOMPARE(linhasGt, 1);
    // Newest first: the cancelled GT, the GA, the communicated GT.
    QCOMPARE(vistas.at(0).estado, I18n::t("guia.anulada"));
    QCOMPARE(vistas.at(0).cor, QStringLiteral("#9ca3af"));
    QVERIFY(!vistas.at(0).comunicar && !vistas.at(0).regresso && !vistas.at(0).anular);
    QCOMPARE(vistas.at(1).at, I18n::t("guia.at_erro"));
    QCOMPARE(vistas.at(1).cor, QStringLiteral("#e67e22"));
    // The GA whose communication failed can be sent again, returned or cancelled.
    QVERIFY(vistas.at(1).comunicar && vistas.at(1).regresso && vistas.at(1).anular);
    QCOMPARE(vistas.at(2).at, I18n::t("guia.at_comunicada") + QStringLiteral(" · ABC123"));
    QCOMPARE(vistas.at(2).cor, QStringLiteral("#27ae60"));
    // A communicated GT can still be cancelled, but not sent a second time; the return is offered
    // here only for the GA.
    QVERIFY(!vistas.at(2).comunicar && !vistas.at(2).regresso && vistas.at(2).anular);

    // New GT from the list: the form opens; cancelling it changes nothing.
    {
        ModaisPorOrdem m2;
        // Each click blocks until its form has been rejected by one of the two handlers that
        // follow, so both forms open one after the other from the same list.
        m2.acoes << [](QDialog *d) {
            acao(d, "novaGT")->click();
            acao(d, "novaGA")->click();
            d->reject();
        } << [](QDialog *d) { d->reject(); } << [](QDialog *d) { d->reject(); };
        GuiasDialog::abrirLista(nullptr, &db(), 1, {});
        QCOMPARE(m2.vistos.size(), 3);
        QCOMPARE(m2.vistos.at(1).titulo, I18n::t("guia.nova_GT"));
        QCOMPARE(m2.vistos.at(2).titulo, I18n::t("guia.nova_GA"));
        QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM guias").toInt(), 3);
    }

    // Return of the GA: the form comes filled from it; issued, the list shows it.
    QString obs;
    int linhasDepois = 0;
    ModaisPorOrdem m3;
    // The first handler stays inside the click on the return button while the others deal with the
    // form, the confirmation, the notice and the print choice. The row count is then read in the
    // still open list: 4 instead of 3 shows that it was refreshed.
    m3.acoes << [&](QDialog *d) {
        auto *tbl = d->findChild<QTableWidget *>(QStringLiteral("tblGuias"));
        for (int r = 0; r < tbl->rowCount(); ++r)
            if (tbl->item(r, 0)->text() == referenciaGuia(ga))
                tbl->setCurrentCell(r, 0);
        acao(d, "regresso")->click();
        linhasDepois = tbl->rowCount();
        d->reject();
    } << [&](QDialog *d) {
        obs = d->findChild<QLineEdit *>(QStringLiteral("obs"))->text();
        acao(d, "emitir")->click();
    } << sim() << ok() << premir(I18n::t("comum.cancelar"));
    GuiasDialog::abrirLista(nullptr, &db(), 1, {});
    QVERIFY(m3.inesperados.isEmpty());
    QCOMPARE(obs, I18n::t("guia.regresso_de", {{"ref", referenciaGuia(ga)}}));
    QCOMPARE(linhasDepois, 4);
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT COUNT(*) FROM guias WHERE doc_type = 'GA' AND guia_origem_uid = '%1'")
                             .arg(ga.uid)).toInt(), 1);
}

void TstGuiasEcras::listaAnular()
{
    const Guia g = emitida(pedido());
    // Measured after issuing, so it is the reduced stock. Only a cancellation that gives the goods
    // back can raise it.
    const double antes = stockArmazem(*m_bd, 1, 1);
    // Opens the list, cancels the first row and returns how many dialogs appeared. The list itself
    // counts as one, so 2 means it stopped after the reason, 3 that the question was asked, and 4
    // that the final notice came as well.
    const auto abrirEAnular = [&](QList<std::function<void(QDialog *)>> depois) {
        ModaisPorOrdem m;
        m.acoes << [](QDialog *d) {
            d->findChild<QTableWidget *>(QStringLiteral("tblGuias"))->setCurrentCell(0, 0);
            acao(d, "anular")->click();
            d->reject();
        };
        // The reason, question and notice handlers come after the one for the list, because they
        // appear while that one is still running.
        m.acoes += depois;
        GuiasDialog::abrirLista(nullptr, &db(), 1, {});
        return m.vistos.size();
    };
    // A blank reason asks nothing.
    QCOMPARE(abrirEAnular({[](QDialog *d) {
                 auto *i = qobject_cast<QInputDialog *>(d);
                 i->setTextValue(QStringLiteral("   "));
                 i->accept();
             }}),
             2);
    // No changes nothing.
    QCOMPARE(abrirEAnular({[](QDialog *d) {
                               auto *i = qobject_cast<QInputDialog *>(d);
                               i->setTextValue(QStringLiteral("Engano"));
                               i->accept();
                           },
                           premir(I18n::t("app.nao"))}),
             3);
    QCOMPARE(m_bd->valor("SELECT anulado FROM guias").toInt(), 0);
    // Yes cancels and puts the stock back.
    QCOMPARE(abrirEAnular({[](QDialog *d) {
                               auto *i = qobject_cast<QInputDialog *>(d);
                               i->setTextValue(QStringLiteral("Engano"));
                               i->accept();
                           },
                           premir(I18n::t("app.sim")), ok()}),
             4);
    QCOMPARE(m_bd->valor("SELECT anulado FROM guias").toInt(), 1);
    QVERIFY(stockArmazem(*m_bd, 1, 1) > antes);
    QVERIFY(g.id > 0);
}

void TstGuiasEcras::lista600()
{
    // Inserts 600 documents with one statement, much faster than issuing them. Date and time are
    // the same for all, so the expected order cannot come from them.
    QVERIFY(m_bd->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                       "INSERT INTO guias (uid, posto, tipo_doc, numero, doc_type, doc_serie, d_doc, h_doc, inicio_transporte, "
                       "at_estado) SELECT 'u' || i, 1, 6, i, 'GT', 'S', date('now'), '10:00:00', "
                       "date('now') || ' 10:10:00', 'nao_comunicada' FROM n"));
    int linhas = 0;
    QString primeira, ultima;
    ModaisPorOrdem m;
    m.acoes << [&](QDialog *d) {
        auto *tbl = d->findChild<QTableWidget *>(QStringLiteral("tblGuias"));
        linhas = tbl->rowCount();
        primeira = tbl->item(0, 0)->text();
        ultima = tbl->item(linhas - 1, 0)->text();
        d->reject();
    };
    GuiasDialog::abrirLista(nullptr, &db(), 1, {});
    QCOMPARE(linhas, 500);
    QCOMPARE(primeira, QStringLiteral("GT S/600"));
    // The list stops at 500 entries. Counting down from 600, the last one shown is 600 - 500 + 1 =
    // 101.
    QCOMPARE(ultima, QStringLiteral("GT S/101"));
}

// ---- the van-sales screen ----

namespace {
// Common starting point of the van tests: van sales switched on for plate AA-00-BB, stock of 100
// for articles 1 and 2 in warehouse 1, and a barcode that stands for 6 units of the article
// uid-cx.
void autovendaLoja(BdTeste &t)
{
    QVERIFY(t.db().configSet("autovenda_ativo", "1"));
    QVERIFY(t.db().configSet("autovenda_matricula", "AA-00-BB"));
    QVERIFY(t.exec("INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade) VALUES ('uid-cx', '5601111111116', 6)"));
    QVERIFY(t.exec("INSERT INTO stock_armazem (artigo_id, armazem_id, stock) VALUES (1, 1, 100), (2, 1, 100)"));
}
} // namespace

void TstGuiasEcras::autovendaCarga()
{
    autovendaLoja(*m_bd);
    QVariantList enviado;
    QStringList titulos;
    ModaisPorOrdem m;
    auto *mp = &m;
    m.acoes << [&, mp](QDialog *d) {
        auto *ed = d->findChild<QLineEdit *>(QStringLiteral("edCodigo"));
        auto *tbl = d->findChild<QTableWidget *>(QStringLiteral("tblCarga"));
        // Reads a code the way a scanner delivers it, as text followed by Enter. The keypad
        // handler goes to the front of the queue immediately beforehand, because the quantity
        // keypad is the next dialog to open.
        auto ler = [&](const QString &codigo, const QString &qtd) {
            mp->acoes.prepend([&titulos, qtd](QDialog *k) {
                titulos << k->windowTitle();
                teclar(qtd)(k);
            });
            ed->setText(codigo);
            QTest::keyClick(ed, Qt::Key_Return);
        };
        // The blanks around the code are ignored. Reading the same article again adds to its row:
        // 1 + 2 = 3, and no second row appears.
        ler(QStringLiteral(" FA "), QStringLiteral("1"));
        QTRY_COMPARE(tbl->rowCount(), 1);
        ler(QStringLiteral("FA"), QStringLiteral("2"));
        QTRY_COMPARE(qobject_cast<QLineEdit *>(tbl->cellWidget(0, 1))->text(), QStringLiteral("3"));
        // The quantity typed is the number of packs: the barcode is worth 6, so 2 packs become 12
        // units.
        ler(QStringLiteral("5601111111116"), QStringLiteral("2"));
        QTRY_COMPARE(tbl->rowCount(), 2);
        QCOMPARE(qobject_cast<QLineEdit *>(tbl->cellWidget(1, 1))->text(), QStringLiteral("12"));
        ler(QStringLiteral("SV"), QStringLiteral("1"));
        QTRY_COMPARE(tbl->rowCount(), 3);
        // Removing row 0 of three shifts the others up with their new indices.
        qobject_cast<QPushButton *>(tbl->cellWidget(0, 2))->click();
        QTRY_COMPARE(tbl->rowCount(), 2);
        QCOMPARE(tbl->item(0, 0)->text(), QStringLiteral("Caixa de pão"));
        // Two rows are left, Caixa de pão and SV. The quantity 0 must drop SV from the document,
        // so only article 1 with quantity 2 is stored, which the final check reads as 1:2.
        qobject_cast<QLineEdit *>(tbl->cellWidget(1, 1))->setText(QStringLiteral("0"));
        qobject_cast<QLineEdit *>(tbl->cellWidget(0, 1))->setText(QStringLiteral("2"));
        // Each prepend goes in front of the one before, so the handlers are added in reverse: the
        // confirmation comes last here and is served first.
        mp->acoes.prepend(premir(I18n::t("comum.cancelar")));  // print choice
        mp->acoes.prepend(ok());                                // issued
        mp->acoes.prepend(sim());                               // confirm
        acao(d, "emitir")->click();
        // After issuing, the loading table is emptied, so the same load cannot be sent twice by
        // another press.
        QCOMPARE(tbl->rowCount(), 0);
        d->reject();
    };
    GuiasDialog::abrirAutovenda(nullptr, &db(), 1, QStringLiteral("Ana"), {});
    QVERIFY2(m.inesperados.isEmpty(), qPrintable(m.inesperados.join(',')));
    // The third keypad belonged to the pack barcode. Its title names the article and the pack
    // size, so the user knows that packs are being counted.
    QCOMPARE(titulos.at(2), I18n::t("guia.col_qtd") + QStringLiteral(" — Caixa de pão  (× 6)"));
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM guias WHERE doc_global = 1").toInt(), 1);
    QCOMPARE(m_bd->valor("SELECT group_concat(artigo_id || ':' || quantidade) FROM guia_linhas").toString(),
             QStringLiteral("1:2"));
    Q_UNUSED(enviado);
}

void TstGuiasEcras::autovendaEstado_data()
{
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("cor");
    QTest::addColumn<bool>("emitir");
    QTest::addColumn<bool>("fechar");
    // Without a warehouse for the station's plate there is nowhere to load to, so neither button
    // works. With the warehouse but no global document, loading is possible, but there is no day
    // to close.
    QTest::newRow("no van warehouse") << "sem armazem" << I18n::t("gestao.config_interface_av_armazem_falta") << "#e67e22"
                                      << false << false;
    QTest::newRow("no global GT") << "sem gt" << I18n::t("gestao.config_interface_av_gt_falta") << "#e67e22" << true << false;
    // The expected text is left empty because it contains the document's reference, which exists
    // only after the test has issued it.
    QTest::newRow("global GT in force") << "gt" << "" << "#27ae60" << true << true;
}

void TstGuiasEcras::autovendaEstado()
{
    QFETCH(QString, caso);
    QFETCH(QString, estado);
    QFETCH(QString, cor);
    QFETCH(bool, emitir);
    QFETCH(bool, fechar);
    autovendaLoja(*m_bd);
    if (caso == QLatin1String("sem armazem"))
        QVERIFY(db().configSet("autovenda_matricula", "ZZ-99-ZZ"));
    QString ref;
    if (caso == QLatin1String("gt")) {
        const QVariantMap r = db().autovendaEmitirGuiaGlobalQml({QVariantMap{{"artigo_id", 1}, {"quantidade", 4}}}, 1, 1);
        QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
        estado = I18n::t("gestao.config_interface_av_gt_ok", {{"ref", db().autovendaStockQml().value("refTexto")}});
    }
    QString visto, estilo, titulo;
    // These start at the opposite of what at least one row expects, and sync at the opposite of
    // what all rows expect, so a handler that did not run cannot go unnoticed.
    bool e = false, f = false, sync = true;
    ModaisPorOrdem m;
    m.acoes << [&](QDialog *d) {
        visto = d->findChild<QLabel *>(QStringLiteral("lblEstado"))->text();
        estilo = d->findChild<QLabel *>(QStringLiteral("lblEstado"))->styleSheet();
        titulo = d->findChild<QLabel *>(QStringLiteral("lblTitulo"))->text();
        e = acao(d, "emitir")->isEnabled();
        f = acao(d, "fecharDia")->isEnabled();
        sync = acao(d, "sincronizar")->isVisibleTo(d);
        d->reject();
    };
    // The last argument is the synchronisation function. It is empty here, which is why the button
    // has to be hidden.
    GuiasDialog::abrirAutovenda(nullptr, &db(), 1, QStringLiteral("Ana"), {});
    QCOMPARE(visto, estado);
    QVERIFY2(estilo.contains(cor), qPrintable(estilo));
    QCOMPARE(e, emitir);
    QCOMPARE(f, fechar);
    QVERIFY(!sync);  // no synchronisation offered: hidden
    QVERIFY(titulo.startsWith(QStringLiteral("🚚 ")));
}

void TstGuiasEcras::autovendaFecho_data()
{
    QTest::addColumn<QString>("impressora");  // "falsa", "nenhuma", "morta"
    QTest::newRow("fake printer") << "falsa";
    QTest::newRow("no printer") << "nenhuma";
    QTest::newRow("dead printer") << "morta";
}

void TstGuiasEcras::autovendaFecho()
{
    QFETCH(QString, impressora);
    autovendaLoja(*m_bd);
    // A fourth article whose name sorts before the others. With it, the order by name differs from
    // the order by id, and the rows below prove which of the two is used.
    QVERIFY(m_bd->exec("INSERT INTO artigos (id, codigo, designacao, preco1, unidades, baixa_stock, uid) VALUES "
                       "(4, 'AZ', 'Azeite', 1, 'un', 1, 'uid-az')"));
    QVERIFY(m_bd->exec("INSERT INTO stock_armazem (artigo_id, armazem_id, stock) VALUES (4, 1, 100)"));
    const QVariantMap r = db().autovendaEmitirGuiaGlobalQml(
        {QVariantMap{{"artigo_id", 1}, {"quantidade", 4}}, QVariantMap{{"artigo_id", 2}, {"quantidade", 3}},
         QVariantMap{{"artigo_id", 4}, {"quantidade", 5}}},
        1, 1);
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    // Started in every case but registered only in the first, so the other two have either no
    // printer or one that does not answer.
    ImpressoraFalsa falsa;
    QVERIFY(falsa.iniciar());
    if (impressora == QLatin1String("falsa"))
        QVERIFY(m_bd->exec("INSERT INTO impressoras (nome, tipo, destino, ordem, ativo, por_defeito) VALUES ('T', 'fisica', '"
                           + falsa.destino() + "', 1, 1, 1)"));
    if (impressora == QLatin1String("morta")) {
        // A free port has no listener, so the connection to this printer fails.
        const QString destino = QStringLiteral("127.0.0.1:%1").arg(portaLivre());
        QVERIFY(m_bd->exec("INSERT INTO impressoras (nome, tipo, destino, ordem, ativo, por_defeito) VALUES ('T', 'fisica', '"
                           + destino + "', 1, 1, 1)"));
    }
    ModaisPorOrdem m;
    int tabAntes = -1;
    m.acoes << [&](QDialog *d) {
        auto *tabs = d->findChild<QTabWidget *>();
        // Tab 0 is loading, tab 1 the stock on the van and tab 2 the closing of the day.
        tabs->setCurrentIndex(2);
        auto *tbl = d->findChild<QTableWidget *>(QStringLiteral("tblFecho"));
        QCOMPARE(tbl->rowCount(), 3);
        // Rows by name (sorted): Azeite, Caixa de pão, Farinha.
        qobject_cast<QLineEdit *>(tbl->cellWidget(0, 2))->setText(QStringLiteral("abc"));
        // Of the three rows only Farinha returns something: 2 units, marked as waste in column 3.
        // The text abc and the quantity 0 must not create lines, so one waste record with a single
        // line of 2 is expected.
        qobject_cast<QLineEdit *>(tbl->cellWidget(1, 2))->setText(QStringLiteral("0"));
        qobject_cast<QLineEdit *>(tbl->cellWidget(2, 2))->setText(QStringLiteral("2"));
        qobject_cast<QComboBox *>(tbl->cellWidget(2, 3))->setCurrentIndex(1);  // waste
        // Typed values survive a trip to the stock tab.
        tabs->setCurrentIndex(1);
        tabs->setCurrentIndex(2);
        QCOMPARE(qobject_cast<QLineEdit *>(tbl->cellWidget(2, 2))->text(), QStringLiteral("2"));
        // Queued in reverse: the confirmation is answered first, then the box with the result.
        m.acoes.prepend(ok());
        m.acoes.prepend(sim());
        acao(d, "fecharDia")->click();
        tabAntes = tabs->currentIndex();
        d->reject();
    };
    GuiasDialog::abrirAutovenda(nullptr, &db(), 1, QStringLiteral("Ana"), {});
    QVERIFY2(m.inesperados.isEmpty(), qPrintable(m.inesperados.join(',')));
    QCOMPARE(tabAntes, 0);
    QCOMPARE(m.vistos.size(), 3);
    const QString caixa = m.vistos.at(2).texto;
    QVERIFY(caixa.startsWith(I18n::t("autovenda.fecho_ok", {{"ref", r.value("ref")}})));
    // The message is built with an empty error and cut to its first 20 characters, so it matches
    // whatever the real error says.
    const bool erroImpressao = caixa.contains(I18n::t("clientes.erro_impressao", {{"erro", ""}}).left(20));
    // Only the printer that does not answer gives a printing error. The checks below are the same
    // for all three rows, which shows that a failed printout does not undo the closing.
    QCOMPARE(erroImpressao, impressora == QLatin1String("morta"));
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM quebras").toInt(), 1);
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM quebra_linhas").toInt(), 1);
    QCOMPARE(m_bd->valor("SELECT quantidade FROM quebra_linhas").toDouble(), 2.0);
    if (impressora == QLatin1String("falsa"))
        QTRY_COMPARE(falsa.recebidos().size(), 1);
}

// A second global transport document changes what is on the van: across a
// refresh a quantity the user typed stays, an untouched one takes the new
// quantity instead of keeping the stale one.
void TstGuiasEcras::autovendaFechoAposNovaGuia()
{
    autovendaLoja(*m_bd);
    // Issues a global document for articles 1 and 2 with the given quantities. It is called once
    // before the screen opens and once while it is open.
    const auto emitir = [this](double q1, double q2) {
        const QVariantMap r = db().autovendaEmitirGuiaGlobalQml(
            {QVariantMap{{"artigo_id", 1}, {"quantidade", q1}}, QVariantMap{{"artigo_id", 2}, {"quantidade", q2}}}, 1,
            1);
        QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    };
    emitir(4, 3);
    QString editada, outra, padraoNovo, padraoAntigo;
    ModaisPorOrdem m;
    m.acoes << [&](QDialog *d) {
        auto *tabs = d->findChild<QTabWidget *>();
        tabs->setCurrentIndex(2);
        auto *tbl = d->findChild<QTableWidget *>(QStringLiteral("tblFecho"));
        // Searches by the article id kept in column 0, each time anew, so no pointer to an editor
        // is held across a refresh that may rebuild the table.
        const auto quantidade = [tbl](int artigo) -> QLineEdit * {
            for (int r = 0; r < tbl->rowCount(); ++r)
                if (tbl->item(r, 0)->data(Qt::UserRole).toInt() == artigo)
                    return qobject_cast<QLineEdit *>(tbl->cellWidget(r, 2));
            return nullptr;
        };
        QVERIFY(quantidade(1) && quantidade(2));
        padraoAntigo = quantidade(2)->text();
        quantidade(1)->setText(QStringLiteral("1"));
        // Issued past the screen, which therefore still shows the earlier quantities. Going to the
        // stock tab and back makes it refresh.
        emitir(6, 9);
        tabs->setCurrentIndex(1);
        tabs->setCurrentIndex(2);
        editada = quantidade(1)->text();
        outra = quantidade(2)->text();
        d->reject();
    };
    GuiasDialog::abrirAutovenda(nullptr, &db(), 1, QStringLiteral("Ana"), {});
    QVERIFY2(m.inesperados.isEmpty(), qPrintable(m.inesperados.join(',')));
    // The expected quantity is taken from the stock query and formatted in the same way, so the
    // test does not repeat the calculation.
    for (const QVariant &v : db().autovendaStockQml().value("linhas").toList())
        if (v.toMap().value("artigo_id").toInt() == 2)
            padraoNovo = formatarQuantidade(v.toMap().value("disponivel").toDouble());
    QCOMPARE(editada, QStringLiteral("1"));
    // Makes sure that the stock on the van really changed; otherwise the next comparison would
    // pass even if the old text had stayed.
    QVERIFY(padraoNovo != padraoAntigo);
    QCOMPARE(outra, padraoNovo);
}

void TstGuiasEcras::autovendaSincronizar_data()
{
    QTest::addColumn<QString>("caso");  // "falha", "sem armazem", "com armazem"
    QTest::newRow("failed run") << "falha";
    QTest::newRow("run without the van warehouse") << "sem armazem";
    QTest::newRow("run bringing the van warehouse") << "com armazem";
}

void TstGuiasEcras::autovendaSincronizar()
{
    QFETCH(QString, caso);
    autovendaLoja(*m_bd);
    // A plate for which the local data holds no warehouse, so loading is blocked until a
    // synchronisation brings one.
    QVERIFY(db().configSet("autovenda_matricula", "CC-11-DD"));
    // The shop's back-office client against the fake back office: the run is
    // the client's own, asynchronous; the pull brings the network's warehouses.
    CentralFalsa central;
    QVERIFY(central.iniciar());
    WebSyncClient cliente(&db());
    cliente.configurar(central.url(), QStringLiteral("chave-91"), 7);
    // Only this case makes the first request fail. The client must then stop, show the message it
    // received and not go on to the pull.
    if (caso == QLatin1String("falha"))
        central.rota("/api/sync/ping.php", RespostaCentral::json(R"({"ok":false,"erro":"Sem rede <b>"})", 500));
    // The network list is the same in the other two cases except for the van's plate: CC-11-DD
    // fits the station, XX-99-XX does not.
    const QByteArray rede = QByteArray(kRede).replace("AA-00-BB", caso == QLatin1String("com armazem") ? "CC-11-DD" : "XX-99-XX");
    central.rota("/api/sync/pull.php", RespostaCentral::json(R"({"ok":true,"armazens_rede":)" + rede + "}"));

    bool desativadoDurante = false, emitir = false, visivel = true;
    ModaisPorOrdem m;
    m.acoes << [&](QDialog *d) {
        QPushButton *b = acao(d, "sincronizar");
        QVERIFY(b->isVisibleTo(d));
        b->click();
        // Read straight after the click, while the run is still under way: the disabled button
        // prevents a second run from being started.
        desativadoDurante = !b->isEnabled();
        QVERIFY(cliente.sincronizacaoEmCurso());
        // What marks the end of the run differs. If the warehouse arrived, the button disappears
        // without a message; in the other cases a box comes up, the second dialog after the screen
        // itself.
        if (caso == QLatin1String("com armazem"))
            QTRY_VERIFY(!b->isVisibleTo(d));
        else
            QTRY_COMPARE(m.vistos.size(), 2);
        emitir = acao(d, "emitir")->isEnabled();
        visivel = b->isVisibleTo(d);
        d->reject();
    };
    // Placed directly after the screen's handler, since the box appears while that handler is
    // waiting.
    if (caso != QLatin1String("com armazem"))
        m.acoes.insert(1, ok());
    GuiasDialog::abrirAutovenda(nullptr, &db(), 1, QStringLiteral("Ana"), GuiasDialog::sincronizacaoDe(&cliente));
    QVERIFY(desativadoDurante);
    QCOMPARE(central.pedidosPara("/api/sync/ping.php").size(), 1);
    if (caso == QLatin1String("falha")) {
        QCOMPARE(m.vistos.at(1).texto, QStringLiteral("Sem rede <b>"));
        QVERIFY(central.pedidosPara("/api/sync/pull.php").isEmpty());
    } else if (caso == QLatin1String("sem armazem")) {
        QCOMPARE(m.vistos.at(1).texto, I18n::t("autovenda.armazem_central_falhou", {{"matricula", "CC-11-DD"}}));
        // The pull sends the shop number given to configurar() and the station's plate, so the
        // back office knows which van is meant.
        QCOMPARE(central.pedidosPara("/api/sync/pull.php").first().consulta,
                 QByteArray("loja_id=7&autovenda_matricula=CC-11-DD"));
        QVERIFY(!emitir);
    } else {
        QCOMPARE(m.vistos.size(), 1);
        QVERIFY(emitir);
        QVERIFY(!visivel);
    }
    // Without a client the button is never shown.
    QVERIFY(!GuiasDialog::sincronizacaoDe(nullptr));
}

// ---- data shown as text ----

void TstGuiasEcras::textoLiteral()
{
    // Holds a tag, an ampersand and an unclosed tag, but no quote, because it is placed inside an
    // SQL string below.
    const QString marcado = QStringLiteral("<img src=x> & <b>");
    NovaGuia p = pedidoCliente();
    p.dest_nome = marcado;
    Guia g = emitida(p);
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE guias SET at_estado = 'erro', at_msg = '%1' WHERE id = %2").arg(marcado).arg(g.id)));
    QString dica;
    // Starts at the message box default, so the final check passes only if a box was really seen
    // with plain text set.
    Qt::TextFormat formato = Qt::AutoText;
    {
        ModaisPorOrdem m;
        m.acoes << [&](QDialog *d) {
            auto *tbl = d->findChild<QTableWidget *>(QStringLiteral("tblGuias"));
            dica = tbl->item(0, 5)->toolTip();
            d->reject();
        };
        GuiasDialog::abrirLista(nullptr, &db(), 1, {});
    }
    // Interprets the tooltip as rich text, as Qt does when it shows one. The original text comes
    // back only if its special characters were escaped; an active img tag would vanish from the
    // plain text.
    QTextDocument doc;
    doc.setHtml(dica);
    QCOMPARE(doc.toPlainText(), marcado);
    // The form keeps the name as typed text; a refusal shows its text plainly.
    FormGuia form(nullptr, &db(), 1, QStringLiteral("GT"), {}, nullptr, {{"nome", marcado}});
    QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("destNome"))->text(), marcado);
    ModaisPorOrdem m3;
    m3.acoes << [&](QDialog *d) {
        d->findChild<QTableWidget *>(QStringLiteral("tblGuias"))->setCurrentCell(0, 0);
        acao(d, "comunicar")->click();
        d->reject();
    } << [&](QDialog *d) {
        formato = qobject_cast<QMessageBox *>(d)->textFormat();
        d->accept();
    };
    GuiasDialog::abrirLista(nullptr, &db(), 1, {});
    QCOMPARE(formato, Qt::PlainText);
}

// ---- reached from a table's order ----

void TstGuiasEcras::alcancadaDaMesa()
{
    criarLoja(*m_bd);
    QVERIFY(m_bd->exec("INSERT INTO stock_armazem (artigo_id, armazem_id, stock) VALUES (1, 1, 50)"));
    // The main window is built afterwards and works with the fiscal module of this database.
    AppFiscal::carregar(&db());
    MainWindow janela(&db());
    janela.resize(1366, 768);
    auto *comanda = janela.findChild<ComandaWidget *>(QStringLiteral("comandaPagina"));
    QVERIFY(comanda);
    QVERIFY(comanda->carregarMesa(5, QStringLiteral("Mesa 5"), 11, QStringLiteral("Bea")));
    // A line without an article, id 0. It stands in the order but cannot go on a transport
    // document.
    ItemComanda livre = linhaDe(0, 1, 2.0);
    // Article 1 appears twice, with quantities 2 and 3. The form is expected to receive a single
    // line, 2 + 3 = 5, written as 1x5 further down, and nothing for the line without an article.
    comanda->itens = {linhaDe(1, 2, 1.0), linhaDe(1, 3, 1.0), livre};
    // Saves the changed order, which gives the account the id needed for the fiscal data below.
    comanda->atualizarComanda();
    const int conta = comanda->conta().id;
    QVERIFY(conta > 0);
    // These details belong to the account, and the form must take its recipient from them without
    // any typing.
    QVERIFY(db().contaGravarDadosFiscaisQml(conta, {{"nome", "Cliente da Mesa"}, {"nif", "123456789"}, {"morada", "Rua da Mesa 5"},
                                                {"cp", "1000-001"}, {"localidade", "Lisboa"}}));
    QStringList linhas;
    QString nome;
    ModaisPorOrdem m;
    m.acoes << [&](QDialog *d) {
        // The cast is needed to call linhasAtuais(), and it also confirms that the first dialog to
        // appear is the transport-document form.
        auto *f = dynamic_cast<FormGuia *>(d);
        QVERIFY(f);
        for (const GuiaLinha &l : f->linhasAtuais())
            linhas << QStringLiteral("%1x%2").arg(l.artigo_id).arg(l.quantidade);
        nome = d->findChild<QLineEdit *>(QStringLiteral("destNome"))->text();
        acao(d, "emitir")->click();
    } << sim() << ok() << premir(I18n::t("comum.cancelar"));
    // Blocks until the form, the confirmation, the notice and the print choice have all been
    // handled.
    comanda->emitirGuiaComanda();
    QVERIFY2(m.inesperados.isEmpty(), qPrintable(m.inesperados.join(',')));
    QCOMPARE(linhas, QStringList{"1x5"});
    QCOMPARE(nome, QStringLiteral("Cliente da Mesa"));
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM guias").toInt(), 1);
    // Issuing the document closes the order: the open account is removed and the page is left
    // empty, so the same goods cannot be issued again from that table.
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT COUNT(*) FROM contas_abertas WHERE id = %1").arg(conta)).toInt(), 0);
    QVERIFY(comanda->itens.isEmpty());
}

// Creates a main() with a QApplication, since the tests use widgets. The .moc file has to be
// included afterwards because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TstGuiasEcras)
#include "tst_guiasecras.moc"
