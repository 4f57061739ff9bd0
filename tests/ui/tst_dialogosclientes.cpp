/*
 * Runs the customer dialogs against a test database and checks both what the cashier sees and what
 * gets stored. The dialogs block until closed, so a test first sets up QuandoModal handlers that
 * act on a dialog once it is open, copies widget state into local variables, and compares these
 * after the call returns. init gives each test a new database with series, a company, an open till
 * and two customers, and fatura adds credit invoices to it. The tests of a terminal drop that
 * database and use a server and terminal pair instead. Message boxes are collected in
 * CaixasVistas.
 */
#include "FiscalTeste.h"
#include "RedeTeste.h"
#include "UiTeste.h"

#include "../devices/ImpressoraFalsa.h"

#include "app/Relogio.h"
#include "clientes/Cliente.h"
#include "db/DatabaseManager.h"
#include "devices/PrinterManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "net/RemoteDatabaseClient.h"
#include "pagamento/DadosRecibo.h"
#include "pagamento/TalaoRecibo.h"
#include "ui/clientes/DialogosClientes.h"
#include "ui/impressao/EscolhaImpressora.h"
#include "ui/teclados/AlfanumericoKeypadDialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

// The customer editor and picker, the current-accounts dialog over real
// credit invoices, and the slip's printing or preview.
class TstDialogosClientes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    // Qt Test calls a slot ending in _data to get the rows for the slot of the same name, so the
    // two names must stay paired.
    void valorDeTexto_data();
    void valorDeTexto();
    void editorRecusas_data();
    void editorRecusas();
    void editorLimite_data();
    void editorLimite();
    void pickerNovoComNif_data();
    void pickerNovoComNif();
    void pickerEscolheEPedeMorada();
    void nifDoTecladoNaFatura_data();
    void nifDoTecladoNaFatura();
    void editarGuardaONifGuardado();
    void contasAlocaPelaOrdem();
    void contasRecusas_data();
    void contasRecusas();
    void contasMetodoEVencidas();
    void contasMilharesDeFaturas();
    void contasNumTerminalSemLeitura();
    void faturaCreditoSemSaldo_data();
    void faturaCreditoSemSaldo();
    void talaoImpressoOuPrevisto_data();
    void talaoImpressoOuPrevisto();

private:
    qint64 fatura(double total);

    // Created in initTestCase and deleted in cleanupTestCase, so one key serves the whole run.
    ChaveTeste *m_chave = nullptr;
    // Replaced in init for each test and released in cleanup; the terminal tests release it
    // earlier themselves.
    std::unique_ptr<BdTeste> m_bd;
};

namespace {

// Opens the till in init and also issues the invoices, so the sales belong to the operator whose
// till is open.
constexpr int kOperador = 1;

// Each key must be the object name of a QLineEdit inside d, because the lookup result is used
// unchecked.
void preencher(QDialog *d, const QMap<QString, QString> &campos)
{
    for (auto it = campos.cbegin(); it != campos.cend(); ++it)
        d->findChild<QLineEdit *>(it.key())->setText(it.value());
}

// Fills the five fields the editor insists on; editorRecusas blanks one of them at a time.
QMap<QString, QString> completo(const QString &nif)
{
    return {{"campoNome", "Ana Lda"},         {"campoNif", nif},
            {"campoMorada", "Rua 1"},         {"campoCodPostal", "1000-001"},
            {"campoLocalidade", "Lisboa"}};
}

// The editor, the picker and the accounts dialog share this object name for their main button.
QPushButton *primario(QDialog *d)
{
    return d->findChild<QPushButton *>("primario");
}

// The invoice rows of the current-accounts dialog.
QListView *faturas(QDialog *d)
{
    return d->findChild<QListView *>(QStringLiteral("faturas"));
}

// Rows of a QListView have no item objects, so text, colour and flags are read through the model
// index.
QModelIndex linhaFatura(QDialog *d, int i)
{
    return faturas(d)->model()->index(i, 0);
}

// Returns the display text of each row in order. The placeholder shown for a customer without open
// invoices is a row too, so such a list has one entry and is not empty.
QStringList textosCaixas(QDialog *d)
{
    QStringList r;
    for (int i = 0; i < faturas(d)->model()->rowCount(); ++i)
        r << linhaFatura(d, i).data().toString();
    return r;
}

// A tap on the i-th invoice row.
void tocarFatura(QDialog *d, int i)
{
    // Item views take mouse events on their viewport, and visualRect is in viewport coordinates.
    // The row has to be scrolled into view for the click to hit it.
    QListView *l = faturas(d);
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualRect(linhaFatura(d, i)).center());
}

// Returns the first row whose text contains parte, or -1. Passing -1 on to setCurrentRow selects
// nothing, so a missing customer shows up in the later checks.
int linhaDe(QListWidget *l, const QString &parte)
{
    for (int i = 0; i < l->count(); ++i) {
        if (l->item(i)->text().contains(parte))
            return i;
    }
    return -1;
}

} // namespace

void TstDialogosClientes::initTestCase()
{
    m_chave = new ChaveTeste;
    // A failure in initTestCase makes Qt Test skip the tests, so a bad key is reported once here
    // and not in each test.
    QVERIFY(m_chave->valida());
}

void TstDialogosClientes::cleanupTestCase()
{
    delete m_chave;
}

void TstDialogosClientes::init()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    auto tipos = tiposDocumentoTeste();
    // Adds the RG type used for receipts to the standard test series, since contasAlocaPelaOrdem
    // issues a receipt.
    tipos.append({11, QStringLiteral("RG")});
    QVERIFY(registarSeriesTeste(*m_bd, tipos));
    QVERIFY(empresaTeste(*m_bd));
    QVERIFY(abrirCaixaTeste(*m_bd, kOperador));
    // Without printers a slip goes to the preview, which contasAlocaPelaOrdem relies on;
    // talaoImpressoOuPrevisto inserts its own.
    QVERIFY(m_bd->exec("DELETE FROM impressoras"));
    // The two customers are picked for the searches: "501" matches one by number and the other by
    // name. The first has a credit limit of 150; the second has no postal code, so the picker must
    // have it completed.
    QVERIFY(m_bd->exec("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade, limite_credito) VALUES "
                       "('501234567', 'Zeca Lda', 'Rua 1', '1000-001', 'Lisboa', 150),"
                       "('502222222', 'Ana 501', 'Rua 2', '', 'Porto', 0)"));
    // Comes last so that it reads the series and company written above.
    AppFiscal::carregar(&m_bd->db());
}

void TstDialogosClientes::cleanup()
{
    // The printer choice and the clock are static overrides that would leak into the next test. Qt
    // Test calls cleanup after a failed test too, so they are reset in that case as well.
    EscolhaImpressora::definir({});
    Relogio::definir(nullptr);
    m_bd.reset();
}

// Issues a credit invoice of one item to customer 501234567 and returns its document id, or 0 when
// the sale is refused. The whole total is then pending, which is what the accounts dialog lists.
qint64 TstDialogosClientes::fatura(double total)
{
    const ResultadoVenda r = m_bd->db().registarVendaReal({}, {itemTeste(0, "X", total)}, {}, kOperador, {},
                                                          Adquirente{"501234567", "Zeca Lda", "Rua 1", "1000-001", "Lisboa"},
                                                          "FT");
    VERIFICAR_OU_DEVOLVER(r.ok, 0);
    return r.doc_id;
}

void TstDialogosClientes::valorDeTexto_data()
{
    // Spaces are dropped and both comma and dot work as decimal mark, so " 2 500,75 " gives
    // 2500.75. Unreadable text gives 0, the same as empty text, so a caller cannot tell the two
    // apart.
    QTest::addColumn<QString>("texto");
    QTest::addColumn<double>("valor");
    QTest::newRow("milhares e virgula") << " 2 500,75 " << 2500.75;
    QTest::newRow("ponto") << "150.00" << 150.0;
    QTest::newRow("ilegivel") << "abc" << 0.0;
    QTest::newRow("vazio") << "" << 0.0;
}

void TstDialogosClientes::valorDeTexto()
{
    QFETCH(QString, texto);
    QFETCH(double, valor);
    // The :: selects the global function; without it the name would mean this slot.
    QCOMPARE(::valorDeTexto(texto), valor);
}

void TstDialogosClientes::editorRecusas_data()
{
    QTest::addColumn<QString>("campo"); // left blank; empty: a used tax number
    QTest::addColumn<QString>("mensagem");
    // The five mandatory fields share one message, which does not say which of them is missing.
    for (const char *c : {"campoNome", "campoNif", "campoMorada", "campoCodPostal", "campoLocalidade"})
        QTest::newRow(c) << c << I18n::t("erro.ft_cliente_incompleto");
    // The number belongs to a customer inserted in init, and the message must name its holder.
    QTest::newRow("nif usado") << "" << I18n::t("clientes.nif_ja_existe", {{"nome", "Zeca Lda"}});
}

void TstDialogosClientes::editorRecusas()
{
    QFETCH(QString, campo);
    QFETCH(QString, mensagem);
    // An empty campo selects the number already in use; the other rows use a free one, so that
    // only the blank field can cause the refusal.
    auto dados = completo(campo.isEmpty() ? "501234567" : "509000111");
    // Spaces and not an empty text: the editor must treat a field of blanks as missing.
    if (!campo.isEmpty())
        dados[campo] = "   ";
    CaixasVistas caixas;
    bool aberto = false;
    QuandoModal<QMessageBox> aviso(responderCaixa(&caixas));
    QuandoModal<QDialog> editor("dialogoCliente", [&](QDialog *d) {
        preencher(d, dados);
        primario(d)->click();
        // Read after the click has returned, with the message box already answered: a refusal must
        // leave the editor open. The reject that follows lets the blocking call below return.
        aberto = d->isVisible();
        d->reject();
    });
    Cliente c;
    const int antes = m_bd->valor("SELECT COUNT(*) FROM clientes").toInt();
    QVERIFY(!dialogoCliente(nullptr, &m_bd->db(), c, true, kOperador));
    QVERIFY(aberto);
    QCOMPARE(caixas.textos, QStringList{mensagem});
    // The refusal must also leave the table untouched.
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM clientes").toInt(), antes);
}

void TstDialogosClientes::editorLimite_data()
{
    QTest::addColumn<bool>("permissao");
    QTest::addColumn<QString>("limite");
    QTest::addColumn<double>("guardado");
    QTest::newRow("com permissao") << true << "2 500,75" << 2500.75;
    // A negative limit is stored as 0 and not refused.
    QTest::newRow("negativo") << true << "-5" << 0.0;
    // setText works on a disabled field too, so 9999 does reach the widget. The 150 set in init
    // must survive, which shows that the dialog ignores the field when the operator lacks the
    // permission.
    QTest::newRow("sem permissao guarda o anterior") << false << "9999" << 150.0;
}

void TstDialogosClientes::editorLimite()
{
    QFETCH(bool, permissao);
    QFETCH(QString, limite);
    QFETCH(double, guardado);
    int operador = kOperador;
    // The denial needs an operator with a role and a row that sets the permission to 0 for that
    // role. The id is assigned by the database, so it is read back by name.
    if (!permissao) {
        QVERIFY(m_bd->exec("INSERT INTO utilizadores (nome, pin_code, usa_pos, ativo, papel) VALUES ('Rui', 'x', 1, 1, 'caixa')"));
        QVERIFY(m_bd->exec("INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES ('caixa', 'misc_limite_credito', 0)"));
        operador = m_bd->valor("SELECT id FROM utilizadores WHERE nome = 'Rui'").toInt();
    }
    Cliente c;
    QVERIFY(m_bd->db().clienteObter("501234567", c));
    QString mostrado;
    bool ativo = true;
    bool nota = false;
    QuandoModal<QDialog> editor("dialogoCliente", [&](QDialog *d) {
        auto *campo = d->findChild<QLineEdit *>("campoLimite");
        mostrado = campo->text();
        ativo = campo->isEnabled();
        nota = d->findChild<QLabel *>("notaSemPermissao") != nullptr;
        // When an existing customer is edited the tax number is locked, because it identifies the
        // row.
        QVERIFY(!d->findChild<QLineEdit *>("campoNif")->isEnabled());
        campo->setText(limite);
        d->findChild<QLineEdit *>("campoTelefone")->setText("  912 ");
        primario(d)->click();
    });
    QVERIFY(dialogoCliente(nullptr, &m_bd->db(), c, false, operador));
    // The stored 150 is shown with a comma and two decimals.
    QCOMPARE(mostrado, QStringLiteral("150,00"));
    QCOMPARE(ativo, permissao);
    QCOMPARE(nota, !permissao);
    // The dialog updates c as well as the row. The phone typed as "  912 " comes back without its
    // spaces.
    QCOMPARE(c.limite_credito, guardado);
    QCOMPARE(c.telefone, QStringLiteral("912"));
    QCOMPARE(m_bd->valor("SELECT limite_credito FROM clientes WHERE contribuinte = '501234567'").toDouble(), guardado);
}

void TstDialogosClientes::pickerNovoComNif_data()
{
    // nif is the number the editor must open with. "501" is all digits and is carried over, while
    // "Ana 5" is not. "ie9825613n" counts as a number under IE, in capitals, but not under PT. A
    // row count of 1 can also be the placeholder: "xyz" matches nobody and still shows one row.
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<QString>("pesquisa");
    QTest::addColumn<QString>("nif");
    QTest::addColumn<int>("linhas");
    QTest::newRow("digitos") << "PT" << "501" << "501" << 2;
    QTest::newRow("letras e espaco") << "PT" << "Ana 5" << "" << 1;
    QTest::newRow("sem resultado") << "PT" << "xyz" << "" << 1;
    QTest::newRow("numero de IVA") << "IE" << "ie9825613n" << "IE9825613N" << 1;
    QTest::newRow("numero de IVA em Portugal") << "PT" << "ie9825613n" << "" << 1;
    QTest::newRow("nome sem algarismos") << "NL" << "Ana" << "" << 1;
}

void TstDialogosClientes::pickerNovoComNif()
{
    QFETCH(QString, modulo);
    QFETCH(QString, pesquisa);
    QFETCH(QString, nif);
    QFETCH(int, linhas);
    QVERIFY(m_bd->db().configSet("fiscal_modulo", modulo));
    // The module was changed after init had loaded the fiscal state, so it must be loaded again
    // before the dialog opens.
    AppFiscal::carregar(&m_bd->db());
    QString nifEditor;
    int vistas = -1;
    bool placeholderInerte = false;
    QuandoModal<QDialog> picker("dialogoEscolherCliente", [&](QDialog *d) {
        d->findChild<QLineEdit *>("pesquisa")->setText(pesquisa);
        auto *lista = d->findChild<QListWidget *>("lista");
        vistas = lista->count();
        // Checked inside the handler because the list no longer exists once the dialog call has
        // returned.
        if (pesquisa == "xyz") {
            placeholderInerte = lista->item(0)->text() == I18n::t("clientes.nenhum")
                                && lista->item(0)->flags() == Qt::NoItemFlags;
            lista->setCurrentRow(0);
            primario(d)->click(); // nothing to choose
            QVERIFY(d->isVisible());
        }
        // Set up before the click on btnNovo, which blocks in the editor until this handler
        // rejects it.
        QuandoModal<QDialog> editor("dialogoCliente", [&](QDialog *e) {
            nifEditor = e->findChild<QLineEdit *>("campoNif")->text();
            e->reject();
        });
        d->findChild<QPushButton *>("btnNovo")->click();
        d->reject();
    });
    Cliente escolhido;
    // Both dialogs were rejected, so the picker must report that nobody was chosen.
    QVERIFY(!dialogoEscolherCliente(nullptr, &m_bd->db(), &escolhido, kOperador));
    QCOMPARE(vistas, linhas);
    QCOMPARE(nifEditor, nif);
    if (pesquisa == "xyz")
        QVERIFY(placeholderInerte);
}

void TstDialogosClientes::pickerEscolheEPedeMorada()
{
    CaixasVistas caixas;
    QuandoModal<QMessageBox> info(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    // A customer without a postal code: the note, then the editor, which completes it.
    QuandoModal<QDialog> picker("dialogoEscolherCliente", [&](QDialog *d) {
        auto *lista = d->findChild<QListWidget *>("lista");
        lista->setCurrentRow(linhaDe(lista, "Ana 501"));
        // The main button opens the editor from within its click, so this handler must exist
        // before the click.
        QuandoModal<QDialog> editor("dialogoCliente", [](QDialog *e) {
            e->findChild<QLineEdit *>("campoCodPostal")->setText("4000-001");
            primario(e)->click();
        });
        primario(d)->click();
    });
    Cliente escolhido;
    QVERIFY(dialogoEscolherCliente(nullptr, &m_bd->db(), &escolhido, kOperador));
    QCOMPARE(caixas.textos, QStringList{I18n::t("clientes.completar_dados")});
    // The chosen customer carries the new postal code, so the picker hands back the edited data
    // and not the row it first listed.
    QCOMPARE(escolhido.contribuinte, QStringLiteral("502222222"));
    QCOMPARE(escolhido.cod_postal, QStringLiteral("4000-001"));
}

void TstDialogosClientes::nifDoTecladoNaFatura_data()
{
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<QString>("teclas"); // on the editor's tax-number keypad
    QTest::addColumn<QString>("nif");
    QTest::newRow("PT") << "PT" << "509999999" << "509999999";
    QTest::newRow("MZ") << "MZ" << "400123456" << "400123456";
    // Typed in small letters and with spaces, the number must come out in capitals and without
    // them: "ie 9825613 n" becomes "IE9825613N". The PT and MZ numbers are digits only and stay as
    // typed.
    QTest::newRow("IE") << "IE" << "ie 9825613 n" << "IE9825613N";
    QTest::newRow("NL") << "NL" << "nl001234567b01" << "NL001234567B01";
}

// A customer made in the credit invoice's picker, the tax number typed on the
// editor's keypad: the customer, the invoice, its receipt, the second copy and
// the credit note carry the number as the module writes it.
void TstDialogosClientes::nifDoTecladoNaFatura()
{
    QFETCH(QString, modulo);
    QFETCH(QString, teclas);
    QFETCH(QString, nif);
    DatabaseManager &db = m_bd->db();
    QVERIFY(db.configSet("fiscal_modulo", modulo));
    AppFiscal::carregar(&db);
    CaixasVistas caixas;
    QuandoModal<QMessageBox> semCaixas(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    QuandoModal<QDialog> picker("dialogoEscolherCliente", [&](QDialog *d) {
        QuandoModal<QDialog> editor("dialogoCliente", [&](QDialog *e) {
            tocarETeclar(e->findChild<QLineEdit *>("campoNif"), teclas);
            // A failure inside the typing helper does not leave this handler, so the editor is
            // rejected here; otherwise it would stay open and block the test.
            if (QTest::currentTestFailed())
                return e->reject();
            // Reads the number back from the field, so that filling in the other fields writes the
            // same number again and does not replace what the keypad produced.
            auto dados = completo(e->findChild<QLineEdit *>("campoNif")->text());
            preencher(e, dados);
            primario(e)->click();
        });
        d->findChild<QPushButton *>("btnNovo")->click();
        // If the editor did not save, the picker is still open; closing it lets the check on the
        // return value fail and keeps the test from blocking.
        if (d->isVisible())
            d->reject();
    });
    Cliente c;
    QVERIFY(dialogoEscolherCliente(nullptr, &db, &c, kOperador));
    QCOMPARE(caixas.textos, QStringList());
    QCOMPARE(c.contribuinte, nif);
    // Searching for the normalised form proves that the customer was stored that way, and once.
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM clientes WHERE contribuinte = '" + nif + "'").toInt(), 1);

    // The invoice as the credit-account button issues it.
    const QList<ItemComanda> itens{itemTeste(0, "X", 20, 1, AppFiscal::taxaPorCodigo("normal"))};
    const ResultadoVenda r = db.registarVendaReal({}, itens, {}, kOperador, {}, adquirenteDe(c), "FT");
    QVERIFY2(r.ok, qPrintable(r.erro));
    const QByteArray talao = talaoReciboEscPos(prepararDadosRecibo(&db, QString(), "Ana", itens, r));
    // The helper must give back six numbers, each equal to nif; a single output with another
    // spelling fails the comparison.
    QCOMPARE(nifNasSaidas(*m_bd, r.doc_id, talao, kOperador), QStringList(6, nif));
}

// A customer stored with a number written otherwise (from before, or from the
// back office) is saved on its own row: editing never makes a second customer.
void TstDialogosClientes::editarGuardaONifGuardado()
{
    DatabaseManager &db = m_bd->db();
    QVERIFY(db.configSet("fiscal_modulo", "IE"));
    AppFiscal::carregar(&db);
    // Inserted by SQL because the editor would rewrite the number in the module's own form.
    QVERIFY(m_bd->exec("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade) VALUES "
                       "('ie 9825613n', 'Murphy Ltd', 'Main St 1', 'H91 E2K3', 'Galway')"));
    const int antes = m_bd->valor("SELECT COUNT(*) FROM clientes").toInt();
    Cliente c;
    // Looked up by the exact stored text, small letters and space included.
    QVERIFY(db.clienteObter("ie 9825613n", c));
    // A tap on the greyed number opens no keypad that could rewrite it.
    int teclados = 0;
    // A keypad that opened by mistake is accepted at once, so the test does not hang and the
    // counter shows it.
    QuandoModal<AlfanumericoKeypadDialog> teclado([&](AlfanumericoKeypadDialog *k) {
        ++teclados;
        k->accept();
    }, QuandoModal<AlfanumericoKeypadDialog>::Sempre);
    QuandoModal<QDialog> editor("dialogoCliente", [&](QDialog *e) {
        QTest::mouseClick(e->findChild<QLineEdit *>("campoNif"), Qt::LeftButton);
        e->findChild<QLineEdit *>("campoTelefone")->setText("091 555");
        primario(e)->click();
    });
    QVERIFY(dialogoCliente(nullptr, &db, c, false, kOperador));
    QCOMPARE(teclados, 0);
    // An unchanged count rules out a second customer; the phone found under the old spelling shows
    // that the existing row was updated.
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM clientes").toInt(), antes);
    QCOMPARE(m_bd->valor("SELECT telefone FROM clientes WHERE contribuinte = 'ie 9825613n'").toString(),
             QStringLiteral("091 555"));
}

void TstDialogosClientes::contasAlocaPelaOrdem()
{
    // The two invoices make 100 pending. A receipt of 70 pays the older one in full (60) and puts
    // the remaining 10 on the newer one, which keeps 30. With 80 received the change is 10.
    const qint64 antiga = fatura(60);
    const qint64 nova = fatura(40);
    // Moves the first invoice back in time, so that the two differ in date and the order of
    // payment is defined.
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE docs SET d_doc = '2024-01-01' WHERE id = %1").arg(antiga)));
    CaixasVistas caixas;
    QString valorInicial;
    QString valorDepois;
    QString cabecalhoDepois;
    QStringList caixasDepois;
    QString mensagemTalao;
    QString recebidoDepois;
    QuandoModal<QMessageBox> respostas(responderCaixa(&caixas, botaoComPapel(QMessageBox::AcceptRole)),
                                       QuandoModal<QMessageBox>::Sempre);
    QuandoModal<QDialog> preview("dialogoTalaoTexto", [&](QDialog *p) {
        // The preview has a message label only when there is a message, so the lookup may give
        // null.
        if (auto *m = p->findChild<QLabel *>("mensagem"))
            mensagemTalao = m->text();
        p->accept();
    }, QuandoModal<QDialog>::Sempre);
    QuandoModal<QDialog> contas("dialogoContasClientes", [&](QDialog *d) {
        auto *lista = d->findChild<QListWidget *>("lista");
        lista->setCurrentRow(linhaDe(lista, "Zeca"));
        valorInicial = d->findChild<QLineEdit *>("campoValor")->text();
        d->findChild<QLineEdit *>("campoValor")->setText("70");
        d->findChild<QLineEdit *>("campoRecebido")->setText("80");
        // The confirmation and the slip preview are both answered by the handlers above before
        // this click returns, so the reads below see the dialog after the receipt.
        primario(d)->click();
        valorDepois = d->findChild<QLineEdit *>("campoValor")->text();
        cabecalhoDepois = d->findChild<QLabel *>("cabecalho")->text();
        caixasDepois = textosCaixas(d);
        recebidoDepois = d->findChild<QLineEdit *>("campoRecebido")->text();
        d->accept();
    });
    dialogoContasClientes(nullptr, &m_bd->db(), kOperador, "Rita");
    QCOMPARE(valorInicial, QStringLiteral("100,00"));
    QCOMPARE(caixas.textos.size(), 1);
    // The amount received is cleared, so it cannot count towards the next receipt.
    QVERIFY(recebidoDepois.isEmpty());
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT pendente FROM docs WHERE id = %1").arg(antiga)).toDouble(), 0.0);
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT pendente FROM docs WHERE id = %1").arg(nova)).toDouble(), 30.0);
    QVERIFY(caixas.textos.contains(I18n::t("clientes.confirmar_recibo",
                                           {{"valor", AppFiscal::fmtMoeda(70)}, {"cliente", "Zeca Lda"}})));
    QVERIFY2(mensagemTalao.endsWith(I18n::t("clientes.troco", {{"valor", AppFiscal::fmtMoeda(10)}})),
             qPrintable(mensagemTalao));
    // The same customer again, with what is left.
    QCOMPARE(cabecalhoDepois, QStringLiteral("Zeca Lda  (501234567)"));
    QCOMPARE(valorDepois, QStringLiteral("30,00"));
    // The invoice paid in full is gone from the list, which leaves the one with 30 pending.
    QCOMPARE(caixasDepois.size(), 1);
    QVERIFY(caixasDepois.first().contains(AppFiscal::fmtMoeda(30)));
}

void TstDialogosClientes::contasRecusas_data()
{
    // The limit in the message is the sum of the ticked invoices. With 60 unticked only 40 is
    // left, so 50 is refused; with both ticked the limit is 100. An empty amount gets the same
    // message, and 45 received for 50 gets its own.
    QTest::addColumn<bool>("desmarcarAntiga");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("recebido");
    QTest::addColumn<QString>("mensagem");
    QTest::newRow("acima do marcado") << true << "50" << "" << I18n::t("clientes.valor_invalido", {{"max", QStringLiteral("\u20AC40,00")}});
    // One cent above the total is already too much: no rounding margin is allowed.
    QTest::newRow("um centimo acima") << false << "100,01" << ""
                                      << I18n::t("clientes.valor_invalido", {{"max", QStringLiteral("\u20AC100,00")}});
    QTest::newRow("vazio") << false << "" << "" << I18n::t("clientes.valor_invalido", {{"max", QStringLiteral("\u20AC100,00")}});
    QTest::newRow("numerario insuficiente") << false << "50" << "45" << I18n::t("clientes.recebido_insuficiente");
}

void TstDialogosClientes::contasRecusas()
{
    QFETCH(bool, desmarcarAntiga);
    QFETCH(QString, valor);
    QFETCH(QString, recebido);
    QFETCH(QString, mensagem);
    const qint64 antiga = fatura(60);
    fatura(40);
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE docs SET d_doc = '2024-01-01' WHERE id = %1").arg(antiga)));
    CaixasVistas caixas;
    QString aposDesmarcar;
    QuandoModal<QMessageBox> respostas(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    QuandoModal<QDialog> contas("dialogoContasClientes", [&](QDialog *d) {
        auto *lista = d->findChild<QListWidget *>("lista");
        lista->setCurrentRow(linhaDe(lista, "Zeca"));
        if (desmarcarAntiga) {
            // Row 0 is the invoice dated 2024-01-01, as the list starts with the oldest. Unticking
            // it must bring the proposed amount from 100 down to 40.
            tocarFatura(d, 0);
            aposDesmarcar = d->findChild<QLineEdit *>("campoValor")->text();
        }
        d->findChild<QLineEdit *>("campoValor")->setText(valor);
        d->findChild<QLineEdit *>("campoRecebido")->setText(recebido);
        primario(d)->click();
        d->accept();
    });
    dialogoContasClientes(nullptr, &m_bd->db(), kOperador, "Rita");
    // Exactly one message also proves that the confirmation question was not reached.
    QCOMPARE(caixas.textos, QStringList{mensagem});
    if (desmarcarAntiga)
        QCOMPARE(aposDesmarcar, QStringLiteral("40,00"));
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM recibos").toInt(), 0);
}

void TstDialogosClientes::contasMetodoEVencidas()
{
    const qint64 a = fatura(10);
    const qint64 b = fatura(20);
    // Taken from the application clock, so that the dates below are set against the same day the
    // dialog uses.
    const QDate hoje = Relogio::hoje();
    // One invoice was due yesterday and the other is due today: only the first is overdue, since
    // the due day itself still counts as in time.
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE docs SET d_venc = '%1' WHERE id = %2")
                           .arg(hoje.addDays(-1).toString("yyyy-MM-dd")).arg(a)));
    QVERIFY(m_bd->exec(QStringLiteral("UPDATE docs SET d_venc = '%1' WHERE id = %2").arg(hoje.toString("yyyy-MM-dd")).arg(b)));
    QStringList textos;
    QString estiloVencida;
    bool recebidoComMb = true;
    bool recebidoComCash = false;
    QString divida;
    QuandoModal<QDialog> contas("dialogoContasClientes", [&](QDialog *d) {
        auto *lista = d->findChild<QListWidget *>("lista");
        // With no customer selected yet there is nothing to issue.
        QVERIFY(!primario(d)->isEnabled());
        lista->setCurrentRow(linhaDe(lista, "Zeca"));
        textos = textosCaixas(d);
        estiloVencida = linhaFatura(d, 0).data(Qt::ForegroundRole).value<QColor>().name();
        // Read while the first customer is selected, because the selection changes further down.
        divida = d->findChild<QLabel *>("divida")->text();
        // The payment buttons share one object name and are told apart by their "codigo" property.
        // Cash received makes sense only for "cash", so "mb" must disable that field.
        for (QPushButton *m : d->findChildren<QPushButton *>("metodo")) {
            if (m->property("codigo").toString() == "mb") {
                m->click();
                recebidoComMb = d->findChild<QLineEdit *>("campoRecebido")->isEnabled();
            }
        }
        for (QPushButton *m : d->findChildren<QPushButton *>("metodo")) {
            if (m->property("codigo").toString() == "cash") {
                m->click();
                m->click(); // clicking the active method keeps it on
                recebidoComCash = d->findChild<QLineEdit *>("campoRecebido")->isEnabled() && m->isChecked();
            }
        }
        // A customer without open invoices: one inert box and nothing to issue.
        lista->setCurrentRow(linhaDe(lista, "Ana 501"));
        QCOMPARE(textosCaixas(d), QStringList{I18n::t("clientes.sem_pendentes")});
        QCOMPARE(linhaFatura(d, 0).flags(), Qt::NoItemFlags);
        QVERIFY(!primario(d)->isEnabled());
        QVERIFY(d->findChild<QLineEdit *>("campoValor")->text().isEmpty());
        d->accept();
    });
    dialogoContasClientes(nullptr, &m_bd->db(), kOperador, "Rita");
    QCOMPARE(textos.size(), 2);
    QVERIFY(textos.at(0).endsWith(I18n::t("clientes.vencida")));
    QVERIFY(!textos.at(1).contains(I18n::t("clientes.vencida")));
    QVERIFY(estiloVencida.contains("#f87171"));
    QVERIFY(!recebidoComMb);
    QVERIFY(recebidoComCash);
    // The debt is 10 + 20 = 30, shown next to the limit of 150 from init.
    QCOMPARE(divida, I18n::t("clientes.saldo_limite",
                             {{"saldo", AppFiscal::fmtMoeda(30)}, {"limite", AppFiscal::fmtMoeda(150)}}));
}

// A customer with thousands of open invoices: one row each in a list (no
// widget per invoice: the dialog holds as many widgets as for a customer
// with three); a tap on a row, its box included, ticks or unticks it once.
void TstDialogosClientes::contasMilharesDeFaturas()
{
    for (const double total : {10.0, 20.0, 30.0})
        QVERIFY(fatura(total) > 0);
    // The recursive query writes 3000 open invoices of 1.00 in one statement, much faster than
    // registering 3000 sales. They are numbered 1001 to 4000, and their uid values 'm1' to 'm3000'
    // keep them distinct.
    QVERIFY(m_bd->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                       "INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, doc_serie, doc_type, contribuinte, "
                       "nome_cf, tot_valor, pendente, anulado, num_cf, key_chrs, uid) SELECT 3, 1, 1000 + i, "
                       "'2020-01-01', '10:00:00', 'M', 'FT', '502222222', 'Ana 501', 1, 1, 0, 0, 'x', 'm' || i FROM n"));
    int widgetsPoucas = 0, widgetsMuitas = 0, linhas = 0;
    QString valorTodas, valorSemUma, valorOutraVez;
    QuandoModal<QDialog> contas("dialogoContasClientes", [&](QDialog *d) {
        auto *lista = d->findChild<QListWidget *>("lista");
        lista->setCurrentRow(linhaDe(lista, "Zeca"));
        // Counted with three invoices listed; the count for 3000 must be the same, which fails as
        // soon as a row gets a widget of its own.
        widgetsPoucas = int(d->findChildren<QWidget *>().size());
        lista->setCurrentRow(linhaDe(lista, "Ana 501"));
        widgetsMuitas = int(d->findChildren<QWidget *>().size());
        linhas = faturas(d)->model()->rowCount();
        valorTodas = d->findChild<QLineEdit *>("campoValor")->text();
        // On the box itself, then on the text.
        QListView *l = faturas(d);
        const QRect r = l->visualRect(linhaFatura(d, 0));
        // Twelve pixels from the left edge falls on the tick box. If the box handled the click and
        // the row handled it again, the tick would flip twice and the amount would stay at
        // 3000,00.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 12, r.center().y()));
        valorSemUma = d->findChild<QLineEdit *>("campoValor")->text();
        tocarFatura(d, 0);
        valorOutraVez = d->findChild<QLineEdit *>("campoValor")->text();
        d->accept();
    });
    dialogoContasClientes(nullptr, &m_bd->db(), kOperador, "Rita");
    // Confirms that the handler ran once, so the values compared below do come from the dialog.
    QCOMPARE(contas.vistos, 1);
    QCOMPARE(linhas, 3000);
    QCOMPARE(widgetsMuitas, widgetsPoucas);
    QCOMPARE(valorTodas, QStringLiteral("3000,00"));
    QCOMPARE(valorSemUma, QStringLiteral("2999,00"));
    QCOMPARE(valorOutraVez, QStringLiteral("3000,00"));
}

// A terminal's current-accounts dialog whose reads fail: invoices and debt
// that could not be read show the reason, never "no pending invoices" nor a
// debt of 0,00, and nothing can be issued; a customer list that could not be
// read is one inert row with the reason, not "no customer found".
void TstDialogosClientes::contasNumTerminalSemLeitura()
{
    // The pair brings databases of its own, so the one from init is released first.
    m_bd.reset();
    ParRede par;
    QVERIFY(par.valido());
    // The lambda works on the server's database and reports failure by returning false, which the
    // QVERIFY around the call turns into a test failure.
    QVERIFY(par.servidor.correr([](BdTeste &b) {
        AppFiscal::carregar(&b.db());
        if (!registarSeriesTeste(b, tiposDocumentoTeste()) || !empresaTeste(b)
            || !b.exec("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade) "
                       "VALUES ('501234567', 'Zeca Lda', 'Rua 1', '1000-001', 'Lisboa')"))
            return false;
        // Two invoices, 60 and 40, give the debt of 100 that the terminal must show before the
        // reads start to fail.
        for (const double total : {60.0, 40.0})
            if (!b.db().registarVendaReal({}, {itemTeste(0, "X", total)}, {}, kOperador, {},
                                          Adquirente{"501234567", "Zeca Lda", "Rua 1", "1000-001", "Lisboa"}, "FT")
                     .ok)
                return false;
        return true;
    }));
    DatabaseManager &terminal = par.terminal.db();
    AppFiscal::carregar(&terminal);
    QStringList caixasAntes, caixasDepois;
    QString dividaAntes, dividaDepois, motivo, erroFaturas, linhaLista, cabecalhoFim, erroLista;
    bool emitirDepois = true, motivoNaLista = false, listaInerte = false, emitirFim = true;
    QuandoModal<QDialog> contas("dialogoContasClientes", [&](QDialog *d) {
        auto *lista = d->findChild<QListWidget *>("lista");
        lista->setCurrentRow(linhaDe(lista, "Zeca"));
        caixasAntes = textosCaixas(d);
        dividaAntes = d->findChild<QLabel *>("divida")->text();

        // The serving station can no longer read its documents.
        QVERIFY(par.servidor.correr([](BdTeste &b) { return b.exec("ALTER TABLE docs RENAME TO docs_fora"); }));
        // Selecting the row that is already current sends no change signal, so the selection is
        // cleared first to force a new read.
        lista->setCurrentRow(-1);
        lista->setCurrentRow(linhaDe(lista, "Zeca"));
        caixasDepois = textosCaixas(d);
        dividaDepois = d->findChild<QLabel *>("divida")->text();
        // Kept at once, because a later operation on the terminal could replace the last error.
        erroFaturas = terminal.ultimoErro();
        if (auto *m = d->findChild<QLabel *>("motivoFaturas"))
            motivo = m->text();
        emitirDepois = primario(d)->isEnabled();

        // The serving station gone: the list cannot be read either.
        par.servidor.correr([](BdTeste &b) { b.db().pararServidor(); });
        // The terminal notices the lost connection only when its event loop runs, so the test
        // waits for it before going on.
        QTRY_VERIFY(!terminal.clienteRede()->ligado());
        // Changing the search text makes the dialog read the customer list again, this time
        // without a server.
        d->findChild<QLineEdit *>("pesquisa")->setText("Ze");
        // This error comes from the network client, while the invoice error above came from the
        // database manager.
        erroLista = terminal.clienteRede()->ultimoErro();
        linhaLista = lista->count() == 1 ? lista->item(0)->text() : QString();
        listaInerte = lista->count() == 1 && lista->item(0)->flags() == Qt::NoItemFlags;
        // True when the label with the invoices' reason is gone: with no customer selected, the
        // reason stands in the list row alone.
        motivoNaLista = !d->findChild<QLabel *>("motivoFaturas");
        cabecalhoFim = d->findChild<QLabel *>("cabecalho")->text();
        emitirFim = primario(d)->isEnabled();
        d->accept();
    });
    dialogoContasClientes(nullptr, &terminal, kOperador, "Rita");
    QCOMPARE(caixasAntes.size(), 2);
    // Shows that the reads worked before the table was renamed, so the empty results below come
    // from the failure.
    QVERIFY2(dividaAntes.contains(AppFiscal::fmtMoeda(100)), qPrintable(dividaAntes));

    QVERIFY(caixasDepois.isEmpty());
    QVERIFY(!erroFaturas.isEmpty());
    QCOMPARE(motivo, I18n::t("clientes.faturas_por_ler", {{"erro", erroFaturas}}));
    QCOMPARE(dividaDepois, I18n::t("clientes.saldo_por_ler", {{"erro", erroFaturas}}));
    QVERIFY(!dividaDepois.contains(AppFiscal::fmtMoeda(0)));
    QVERIFY(!emitirDepois);

    QVERIFY(!erroLista.isEmpty());
    QCOMPARE(linhaLista, I18n::t("clientes.erro_leitura", {{"erro", erroLista}}));
    QVERIFY(listaInerte);
    QVERIFY(motivoNaLista);
    // The failed list read also drops the selected customer, so the heading asks for one again.
    QCOMPARE(cabecalhoFim, I18n::t("clientes.escolha_cliente"));
    QVERIFY(!emitirFim);
}

void TstDialogosClientes::faturaCreditoSemSaldo_data()
{
    QTest::addColumn<bool>("servidorParado"); // else the serving station cannot read its documents
    QTest::newRow("servidor sem documentos") << false;
    QTest::newRow("servidor parado") << true;
}

// A credit invoice on a terminal whose customer's debt cannot be read: the
// cashier is told why and no invoice is asked for (not a debt of 0 within
// the limit).
void TstDialogosClientes::faturaCreditoSemSaldo()
{
    QFETCH(bool, servidorParado);
    m_bd.reset();
    ParRede par;
    QVERIFY(par.valido());
    DatabaseManager &terminal = par.terminal.db();
    AppFiscal::carregar(&terminal);
    // Two ways to lose the debt: a stopped server, where the link itself is down, and a running
    // one whose query fails.
    if (servidorParado) {
        par.servidor.correr([](BdTeste &b) { b.db().pararServidor(); });
        QTRY_VERIFY(!terminal.clienteRede()->ligado());
    } else {
        QVERIFY(par.servidor.correr([](BdTeste &b) { return b.exec("ALTER TABLE docs RENAME TO docs_fora"); }));
    }
    // Takes the place of the picker dialog and gives a customer with all address fields and a
    // limit of 150, so that missing data cannot be the reason for the refusal.
    const auto escolher = [](QWidget *, DatabaseManager *, Cliente *c, int) {
        c->nome = "Zeca Lda";
        c->contribuinte = "501234567";
        c->morada = "Rua 1";
        c->cod_postal = "1000-001";
        c->localidade = "Lisboa";
        c->limite_credito = 150;
        return true;
    };
    CaixasVistas caixas;
    // A question would be answered with the accepting button, so a false result cannot come from
    // the cashier saying no.
    QuandoModal<QMessageBox> respostas(responderCaixa(&caixas, botaoComPapel(QMessageBox::AcceptRole)),
                                       QuandoModal<QMessageBox>::Sempre);
    Cliente cliente;
    // 20 is well within the limit of 150: if an unreadable debt were taken as 0, this call would
    // succeed.
    QVERIFY(!clienteFaturaCredito(nullptr, &terminal, 20.0, kOperador, &cliente, escolher));
    const QString erro = terminal.ultimoErro();
    QVERIFY(!erro.isEmpty());
    QCOMPARE(caixas.textos, QStringList{I18n::t("clientes.saldo_por_ler", {{"erro", erro}})});
    QCOMPARE(caixas.titulos, QStringList{I18n::t("comanda.doc_ft")});
}

void TstDialogosClientes::talaoImpressoOuPrevisto_data()
{
    // Each tuple gives nome, tipo, destino, ordem, ativo and por_defeito, in the order of the
    // INSERT in the test.
    QTest::addColumn<QString>("impressoras"); // %D the fake printer, %X a closed port
    QTest::addColumn<QString>("qr");
    QTest::addColumn<QString>("mensagem");
    QTest::addColumn<QString>("resultado"); // "impresso", "previsto", "falhou"
    QTest::newRow("com QR") << "('A','fisica','%D',1,1,1)" << "A:1*B:2" << "Recibo ok" << "impresso";
    QTest::newRow("sem QR nem mensagem") << "('A','ecra','%D',1,1,1)" << "" << "" << "impresso";
    // A destination of blanks does not count as a printer, so the slip goes to the next one in
    // order.
    QTest::newRow("destino em branco salta")
        << "('A','fisica','  ',1,1,1),('B','fisica','%D',2,1,1)" << "A:1" << "m" << "impresso";
    // The printer would answer, but ativo is 0, so the slip is previewed.
    QTest::newRow("sem impressora") << "('A','fisica','%D',1,0,1)" << "A:1*B:2" << "Recibo ok" << "previsto";
    // The first printer fails and the second would work, yet the slip is not sent there: it goes
    // to the preview, together with one error box.
    QTest::newRow("falha e previsao") << "('A','fisica','%X',1,1,1),('B','fisica','%D',2,1,1)" << "A:1*B:2"
                                      << "Recibo ok" << "falhou";
}

void TstDialogosClientes::talaoImpressoOuPrevisto()
{
    QFETCH(QString, impressoras);
    QFETCH(QString, qr);
    QFETCH(QString, mensagem);
    QFETCH(QString, resultado);
    ImpressoraFalsa falsa;
    QVERIFY(falsa.iniciar());
    // Nothing listens on a port that is free, so a connection to it is refused.
    const QString destinoFechado = QStringLiteral("127.0.0.1:%1").arg(portaLivre());
    QVERIFY(m_bd->exec("INSERT INTO impressoras (nome, tipo, destino, ordem, ativo, por_defeito) VALUES "
                       + QString(impressoras).replace("%D", falsa.destino()).replace("%X", destinoFechado)));
    const QString texto = QString::fromUtf8("RECIBO RG 1/1\nCliente: Zé\n");
    QTemporaryDir dir;
    const QString pdf = dir.filePath("talao.pdf");
    // Replaces the choice of a printer: the preview's print button writes a PDF into the temporary
    // folder, and returning true lets the printing go on.
    EscolhaImpressora::definir([&](QPrinter &p, QWidget *, const QString &) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    });
    CaixasVistas caixas;
    QString previsto;
    QString mensagemPrevista;
    bool temImagem = false;
    QuandoModal<QMessageBox> respostas(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    QuandoModal<QDialog> preview("dialogoTalaoTexto", [&](QDialog *p) {
        previsto = p->findChild<QPlainTextEdit *>("talao")->toPlainText();
        if (auto *m = p->findChild<QLabel *>("mensagem"))
            mensagemPrevista = m->text();
        // The label may be missing, so it is tested before its pixmap is read.
        auto *img = p->findChild<QLabel *>("qr");
        temImagem = img && !img->pixmap().isNull();
        // Printing comes before accept, because the button works only while the preview is open.
        p->findChild<QPushButton *>("btnImprimir")->click();
        p->accept();
    });
    dialogoTalaoTexto(nullptr, &m_bd->db(), "Clientes", texto, mensagem, qr);
    if (resultado == "impresso") {
        QVERIFY(falsa.esperar(1));
        // The bytes must be exactly those of the matching builder, with or without a QR code.
        QCOMPARE(falsa.recebidos().first(),
                 qr.isEmpty() ? PrinterManager::bytesTalao(texto) : PrinterManager::bytesTalaoComQr(texto, qr));
        // This is the ESC/POS command that stores the QR data. Its length counts the three bytes
        // "1P0" plus the text: "A:1" gives 3 + 3 = 6 and "A:1*B:2" gives 7 + 3 = 10. The high
        // length byte is 0, which holds for texts this short.
        if (!qr.isEmpty())
            QVERIFY(falsa.recebidos().first().contains(QByteArray("\x1D(k") + char(qr.size() + 3) + '\0' + "1P0" + qr.toUtf8()));
        // After printing, the message appears in a box of its own; an empty message opens none.
        QCOMPARE(caixas.textos, mensagem.isEmpty() ? QStringList() : QStringList{mensagem});
        QVERIFY(previsto.isEmpty());
        return;
    }
    // From here on the slip was previewed: text, message and QR image must be in the dialog, and
    // its print button must have produced a PDF.
    QCOMPARE(previsto, texto);
    QCOMPARE(mensagemPrevista, mensagem);
    QVERIFY(temImagem);
    QVERIFY(QFileInfo(pdf).size() > 0);
    // Also covers the row where the first printer failed: the second one must have received
    // nothing.
    QVERIFY(falsa.recebidos().isEmpty());
    if (resultado == "falhou") {
        QCOMPARE(caixas.textos.size(), 1);
        // The error text depends on the system, so only the start of the message is compared,
        // built with an empty error.
        QVERIFY(caixas.textos.first().startsWith(I18n::t("clientes.erro_impressao", {{"erro", ""}})));
    } else {
        QVERIFY(caixas.textos.isEmpty());
    }
}

// Supplies main with a QApplication; the moc file below is needed because the Q_OBJECT class is
// defined in this source file.
QTEST_MAIN(TstDialogosClientes)
#include "tst_dialogosclientes.moc"
