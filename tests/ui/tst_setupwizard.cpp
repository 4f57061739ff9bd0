/*
 * Drives the first-start wizard through its real dialog: it fills fields and clicks buttons found
 * by object name or text, then checks both what the dialog shows and what reached the database.
 * Most tests build a fixture that owns a test database and the dialog over it, walk to a page with
 * valid data, change the one thing under test and go on. Pages count from 0: language and country,
 * company, administrator, zones; the final click writes the data in one go. The start-up test runs
 * the real start sequence instead, and the import test uses a fake central server. Modal boxes
 * block the click or key that opens them, so their responders are set up beforehand.
 */
#include "CentralFalsa.h"
#include "TestSupport.h"
#include "UiTeste.h"

#include "app/DadosAssistente.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/MainWindow.h"
#include "ui/app/Arranque.h"
#include "ui/setup/SetupWizardDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QJsonDocument>
#include <QProgressDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The page checks answer in Portuguese, English and Dutch within one label, a language per line.
// Tests compare the whole text, so a change to one translation has to be made here too.
const QString kObrigatorios = QStringLiteral("Preenche os campos obrigatórios (*).\nFill in the required fields (*).\n"
                                             "Vul de verplichte velden (*) in.");
const QString kEmailInvalido = QStringLiteral("Email inválido.\nInvalid email.\nOngeldig e-mailadres.");
const QString kNifInvalido = QStringLiteral("NIF inválido: confirma os nove algarismos.\nInvalid tax number: check the "
                                            "nine digits.\nOngeldig fiscaal nummer: controleer de negen cijfers.");
const QString kSemNome = QStringLiteral("Introduz um nome.\nEnter a name.\nVoer een naam in.");
const QString kPinTamanho = QStringLiteral("O PIN deve ter exatamente 6 algarismos.\nThe PIN must be exactly 6 digits.\n"
                                           "De PIN moet precies 6 cijfers hebben.");
const QString kPinFraco = QStringLiteral("PIN demasiado fácil: evita algarismos repetidos ou seguidos.\n"
                                         "PIN too easy: avoid repeated or consecutive digits.\n"
                                         "PIN te makkelijk: vermijd herhaalde of opeenvolgende cijfers.");
const QString kPinsDiferentes = QStringLiteral("Os PINs não coincidem.\nThe PINs don't match.\nDe PIN's komen niet overeen.");
const QString kZonaSemNome = QStringLiteral("Todas as zonas precisam de um nome.\nEvery zone needs a name.\n"
                                            "Elke zone heeft een naam nodig.");

// Zero-based, while the step label counts from 1: index 3 shows "Passo 4 de 4". The lookup rests
// on the object name "paginas", and the result is used without a null check.
int indiceDe(SetupWizardDialog *d)
{
    return d->findChild<QStackedWidget *>("paginas")->currentIndex();
}

// Walks the wizard with valid data up to the page of that index.
void avancarAte(SetupWizardDialog *d, int alvo)
{
    // The object names double as the contract between these tests and the dialog: renaming a field
    // there makes this lookup return null.
    const auto campo = [d](const char *nome) { return d->findChild<QLineEdit *>(QLatin1String(nome)); };
    QPushButton *seguinte = d->findChild<QPushButton *>("btnConcluir");
    // Each step runs only when the wizard stands on the page before it. The helper can therefore
    // continue from any page, does nothing if the target is already reached, and stops where a
    // page refuses its data. Callers check the index when that matters.
    if (alvo >= 1 && indiceDe(d) == 0)
        seguinte->click();
    if (alvo >= 2 && indiceDe(d) == 1) {
        // The spaces around name, number and email are deliberate: concluir() expects the stored
        // values without them.
        campo("loja_nome")->setText("  Café Central ");
        campo("loja_nif")->setText(" 509876544 ");
        campo("loja_email")->setText(" geral@cafe.pt ");
        campo("loja_morada")->setText("Rua Direita 1");
        campo("loja_localidade")->setText("Braga");
        // Writes over whatever country the wizard filled in, so a test about that automatic text
        // has to fill this page itself.
        campo("loja_pais")->setText("Portugal");
        seguinte->click();
    }
    if (alvo >= 3 && indiceDe(d) == 2) {
        campo("adminNome")->setText(" Maria ");
        // Passes the PIN rules: six digits, neither repeated nor in sequence. pinEmUso() gives
        // this same PIN to another user, so changing it here means changing it there.
        campo("adminPin")->setText("246813");
        campo("adminPinConfirmar")->setText("246813");
        seguinte->click();
    }
}

// Owns the database and the dialog on it. Members are destroyed in reverse order, so the dialog
// goes before the database it points to; keep "t" declared above "d".
struct Assistente {
    BdTeste t;
    std::unique_ptr<SetupWizardDialog> d;

    // The callback changes the database before the fiscal data, the language and the dialog are
    // loaded from it; rows added later would miss that first read. A failed QVERIFY inside the
    // callback leaves only the callback, and the constructor carries on.
    explicit Assistente(const std::function<void(BdTeste &)> &preparar = {})
    {
        if (preparar)
            preparar(t);
        AppFiscal::carregar(&t.db());
        I18n::carregarIdioma(&t.db());
        d = std::make_unique<SetupWizardDialog>(&t.db());
        d->resize(1366, 768);
        d->show();
    }
    ~Assistente()
    {
        // The language state is static and outlives this object, so it is loaded again without the
        // test database. This body runs before the members are destroyed, while the database still
        // exists.
        I18n::carregarIdioma(nullptr);
    }

    QPushButton *seguinte() { return d->findChild<QPushButton *>("btnConcluir"); }
    QPushButton *voltar() { return d->findChild<QPushButton *>("btnVoltar"); }
    int indice() { return indiceDe(d.get()); }
    QString erro()
    {
        // A hidden label counts as no error, whatever text it still holds. A closed dialog also
        // makes the label invisible, so after the final click an empty result doesn't prove
        // success; the tests check result() as well.
        auto *l = d->findChild<QLabel *>("erroLabel");
        return l->isVisible() ? l->text() : QString();
    }
    QString passo() { return d->findChild<QLabel *>("passoLabel")->text(); }
    QLineEdit *campo(const QString &nome) { return d->findChild<QLineEdit *>(nome); }
    // Compares the full text, flag included, and returns the first match or null. Callers click
    // the result directly, so a changed caption stops the test here.
    QPushButton *botaoTexto(const QString &texto)
    {
        const auto bs = d->findChildren<QPushButton *>();
        for (QPushButton *b : bs)
            if (b->text() == texto)
                return b;
        return nullptr;
    }
    // The caption has no object name, so it is recognised by its content and place: rich text with
    // a span, under a parent that also holds the tax number field. The search below the parent is
    // recursive, so the field may sit deeper in the layout.
    QLabel *legendaNif()
    {
        const auto ls = d->findChildren<QLabel *>();
        for (QLabel *l : ls)
            if (l->textFormat() == Qt::RichText && l->text().contains("<span") && l->parentWidget()
                && l->parentWidget()->findChild<QLineEdit *>("loja_nif"))
                return l;
        return nullptr;
    }
    // Fills the company page without leaving it, so that empresa() can spoil one field before
    // clicking Next.
    void preencherEmpresa()
    {
        campo("loja_nome")->setText("  Café Central ");
        campo("loja_nif")->setText(" 509876544 ");
        campo("loja_email")->setText(" geral@cafe.pt ");
        campo("loja_morada")->setText("Rua Direita 1");
        campo("loja_localidade")->setText("Braga");
        campo("loja_pais")->setText("Portugal");
    }
    void preencherAdmin(const QString &nome, const QString &pin, const QString &confirmar)
    {
        campo("adminNome")->setText(nome);
        campo("adminPin")->setText(pin);
        campo("adminPinConfirmar")->setText(confirmar);
    }
    void irAte(int alvo) { avancarAte(d.get(), alvo); }
    // A row removed with deleteLater() remains a child until its deferred delete is handled.
    // Handling those events first keeps removed rows out of the count. Pointers from an earlier
    // call may be dangling after this one, so fetch the list again after a removal.
    QList<QWidget *> linhasZona()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return d->findChildren<QWidget *>("linhaZona");
    }
    QVariant valor(const QString &sql) { return t.valor(sql); }
};

} // namespace

// QTest runs the private slots in the order declared, and a slot ending in _data supplies the rows
// for the test of the same name. The tests share no fixture: each one builds its own database.
class TstSetupWizard : public QObject {
    Q_OBJECT
private slots:
    // The tests close their only window again and again. By default Qt would then ask the
    // application to quit, which could end the event loop of a later modal box.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void passoUm();
    void paisEContribuinte();
    void paisDaLojaNova_data();
    void paisDaLojaNova();
    void empresa_data();
    void empresa();
    void administrador_data();
    void administrador();
    void zonas();
    void zonaSemNome();
    void concluir();
    void pinEmUso();
    void falhaDeEscrita();
    void escape_data();
    void escape();
    void arranqueCancelado();
    void importar_data();
    void importar();
    void capturas_data();
    void capturas();
};

// Checks the first page, then the limits of navigation: Back is hidden on the first page, and the
// last page renames Next to Finish.
void TstSetupWizard::passoUm()
{
    Assistente a;
    QCOMPARE(a.indice(), 0);
    QCOMPARE(a.passo(), QStringLiteral("Passo 1 de 4   /   Step 1 of 4   /   Stap 1 van 4"));
    QVERIFY(!a.voltar()->isVisible());
    QCOMPARE(a.seguinte()->text(), QStringLiteral("Seguinte  /  Next  /  Volgende"));
    QVERIFY(a.botaoTexto("Português")->isChecked());
    QVERIFY(a.botaoTexto("🇵🇹 Portugal")->isChecked());
    a.botaoTexto("English")->click();
    // The language buttons exclude one another: choosing English releases Português. The language
    // code travels in the button's "codigo" property, apart from its caption.
    QVERIFY(!a.botaoTexto("Português")->isChecked());
    QCOMPARE(a.botaoTexto("English")->property("codigo").toString(), QStringLiteral("en"));

    // Fields start with the stored settings.
    QCOMPARE(a.campo("loja_nome")->text(), a.t.db().configStr("loja_nome"));
    QCOMPARE(a.campo("loja_nome")->maxLength(), 120);
    QCOMPARE(a.campo("loja_morada")->maxLength(), 200);

    a.irAte(3);
    QCOMPARE(a.indice(), 3);
    QCOMPARE(a.passo(), QStringLiteral("Passo 4 de 4   /   Step 4 of 4   /   Stap 4 van 4"));
    QCOMPARE(a.seguinte()->text(), QStringLiteral("Concluir  /  Finish  /  Voltooien"));
    QVERIFY(a.voltar()->isVisible());
    a.voltar()->click();
    QCOMPARE(a.indice(), 2);
}

// The first page decides two things on the second: the suggested country and the caption of the
// tax number. Both are refreshed on the way forward, so each change goes back, picks a country and
// clicks Next.
void TstSetupWizard::paisEContribuinte()
{
    Assistente a;
    // Empties the stored country so that the wizard has to supply its own text.
    a.campo("loja_pais")->clear();
    a.botaoTexto("🇲🇿 Moçambique / Mozambique")->click();
    a.seguinte()->click();
    QCOMPARE(a.indice(), 1);
    QCOMPARE(a.campo("loja_pais")->text(), QStringLiteral("Moçambique"));
    QVERIFY(a.legendaNif());
    QVERIFY(a.legendaNif()->text().startsWith("NUIT <span"));

    // The field still holds the wizard's own text: a new country replaces it.
    a.voltar()->click();
    a.botaoTexto("🇳🇱 Países Baixos / Netherlands")->click();
    a.seguinte()->click();
    QCOMPARE(a.campo("loja_pais")->text(), QStringLiteral("Nederland"));
    QVERIFY(a.legendaNif()->text().startsWith("BTW-nummer / VAT <span"));

    // Text typed by anyone else stays.
    a.campo("loja_pais")->setText("Portugal");
    a.voltar()->click();
    a.botaoTexto("🇮🇪 Irlanda / Ireland (Internacional)")->click();
    a.seguinte()->click();
    QCOMPARE(a.campo("loja_pais")->text(), QStringLiteral("Portugal"));
    QVERIFY(a.legendaNif()->text().startsWith("VAT / Tax number <span"));
}

void TstSetupWizard::paisDaLojaNova_data()
{
    QTest::addColumn<QString>("guardado"); // the shop's country before the wizard (the seed's "Portugal")
    QTest::addColumn<QString>("botao");
    QTest::addColumn<QString>("digitado"); // typed on the company page, then another module chosen
    QTest::addColumn<QString>("pais");
    const QString pt = QStringLiteral("🇵🇹 Portugal"), mz = QStringLiteral("🇲🇿 Moçambique / Mozambique"),
                  ie = QStringLiteral("🇮🇪 Irlanda / Ireland (Internacional)"),
                  nl = QStringLiteral("🇳🇱 Países Baixos / Netherlands");
    // The stored "Portugal" is the seed's value, so a new shop may have it replaced by the country
    // of the chosen module.
    QTest::newRow("PT") << "Portugal" << pt << "" << "Portugal";
    QTest::newRow("MZ") << "Portugal" << mz << "" << "Moçambique";
    QTest::newRow("IE") << "Portugal" << ie << "" << "Ireland";
    QTest::newRow("NL") << "Portugal" << nl << "" << "Nederland";
    // Traced: Ireland puts "Ireland" in the field, the test types "Éire", goes back and picks the
    // Netherlands. "Éire" isn't the wizard's text, so it stays.
    QTest::newRow("o dono escreveu outro") << "Portugal" << ie << "Éire" << "Éire";
    // A stored country other than the seed's counts as the owner's, and the choice of the
    // Netherlands leaves it alone.
    QTest::newRow("outro pais guardado") << "España" << nl << "" << "España";
}

// A new shop's country follows the module chosen, and reaches the receipts'
// store identity; a country the owner wrote stays.
void TstSetupWizard::paisDaLojaNova()
{
    QFETCH(QString, guardado);
    QFETCH(QString, botao);
    QFETCH(QString, digitado);
    QFETCH(QString, pais);
    Assistente a([&](BdTeste &t) { QVERIFY(t.db().configSet("loja_pais", guardado)); });
    a.botaoTexto(botao)->click();
    a.seguinte()->click();
    if (!digitado.isEmpty()) {
        a.campo("loja_pais")->setText(digitado);
        a.voltar()->click();
        a.botaoTexto("🇳🇱 Países Baixos / Netherlands")->click();
        a.seguinte()->click();
    }
    QCOMPARE(a.campo("loja_pais")->text(), pais);

    // Filled by hand because irAte() and preencherEmpresa() would both write "Portugal" over the
    // country under test.
    a.campo("loja_nome")->setText("Café Central");
    a.campo("loja_nif")->setText("509876544");
    a.campo("loja_email")->setText("geral@cafe.pt");
    a.campo("loja_morada")->setText("Rua Direita 1");
    a.campo("loja_localidade")->setText("Braga");
    a.seguinte()->click();
    a.preencherAdmin("Maria", "246813", "246813");
    a.seguinte()->click();
    // The previous click only moves from the administrator to the zones; this one finishes, with
    // the default zone row untouched.
    a.seguinte()->click();
    QCOMPARE(a.erro(), QString());
    QCOMPARE(a.d->result(), int(QDialog::Accepted));
    QCOMPARE(a.t.db().configStr("loja_pais"), pais);
    // The fiscal module keeps its own copy of the shop's identity, so a correct config row alone
    // isn't enough: finishing has to refresh that copy too.
    QCOMPARE(AppFiscal::dadoLoja("pais"), pais);
}

void TstSetupWizard::empresa_data()
{
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("erro");
    // Three spaces instead of an empty text: a required field has to be trimmed before it is
    // tested for content.
    for (const char *c : {"loja_nome", "loja_nif", "loja_morada", "loja_localidade", "loja_pais", "loja_email"})
        QTest::newRow(c) << c << "   " << kObrigatorios;
    QTest::newRow("sem ponto") << "loja_email" << "ana@loja" << kEmailInvalido;
    QTest::newRow("espaço antes") << "loja_email" << "ana @loja.pt" << kEmailInvalido;
    QTest::newRow("espaço depois") << "loja_email" << "ana@lo ja.pt" << kEmailInvalido;
    QTest::newRow("duas arrobas") << "loja_email" << "ana@@loja.pt" << kEmailInvalido;
    QTest::newRow("opcional vazio") << "loja_site" << "" << QString();
    // Portugal: the tax number's check digit, and never the placeholder of a new shop.
    QTest::newRow("NIF dígito errado") << "loja_nif" << "509876543" << kNifInvalido;
    // This number has a correct check digit: eight nines with weights 9 to 2 give 9 × 44 = 396, a
    // multiple of 11, so the digit is 0. The arithmetic lets it through, and it needs a refusal of
    // its own.
    QTest::newRow("NIF provisório") << "loja_nif" << "999999990" << kNifInvalido;
    QTest::newRow("NIF curto") << "loja_nif" << "50987654" << kNifInvalido;
    QTest::newRow("NIF com letra") << "loja_nif" << "5098765A4" << kNifInvalido;
    // The check worked out: 9+16+21+24+25+24+21+16 = 156, which leaves 2 when divided by 11, and
    // 11 − 2 = 9, the last digit.
    QTest::newRow("NIF válido") << "loja_nif" << "123456789" << QString();
    QTest::newRow("email com espaços à volta") << "loja_email" << "  ana@loja.pt  " << QString();
}

void TstSetupWizard::empresa()
{
    QFETCH(QString, campo);
    QFETCH(QString, texto);
    QFETCH(QString, erro);
    Assistente a;
    a.irAte(1);
    a.preencherEmpresa();
    // The other fields are valid at this point, so any message comes from this one.
    a.campo(campo)->setText(texto);
    a.seguinte()->click();
    QCOMPARE(a.erro(), erro);
    // An accepted page moves on to the administrator (2); a refused one stays put (1).
    QCOMPARE(a.indice(), erro.isEmpty() ? 2 : 1);
    if (!erro.isEmpty()) {
        // Going back clears the message.
        a.voltar()->click();
        QCOMPARE(a.erro(), QString());
    }
}

void TstSetupWizard::administrador_data()
{
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("confirmar");
    QTest::addColumn<QString>("erro");
    QTest::newRow("sem nome") << "   " << "246813" << "246813" << kSemNome;
    QTest::newRow("3 algarismos") << "Ana" << "123" << "123" << kPinTamanho;
    QTest::newRow("5 algarismos") << "Ana" << "24681" << "24681" << kPinTamanho;
    QTest::newRow("vazio") << "Ana" << "" << "" << kPinTamanho;
    // Six digits, but not the digits 0 to 9: said so, not as a length.
    QTest::newRow("algarismos árabes-índicos")
        << "Ana" << QString::fromUtf8("٢٤٦٨١٣") << QString::fromUtf8("٢٤٦٨١٣")
        << QStringLiteral("O PIN só pode ter os algarismos de 0 a 9.\nThe PIN may only hold the digits 0 to 9.\n"
                          "De pincode mag alleen de cijfers 0 tot en met 9 bevatten.");
    // Repeated digits and, in the next row, a descending run have the right length and matching
    // confirmations, so only the strength rule can refuse them.
    QTest::newRow("repetido") << "Ana" << "111111" << "111111" << kPinFraco;
    QTest::newRow("seguido") << "Ana" << "654321" << "654321" << kPinFraco;
    QTest::newRow("diferente") << "Ana" << "246813" << "246812" << kPinsDiferentes;
    QTest::newRow("certo") << " Ana " << "246813" << "246813" << QString();
}

void TstSetupWizard::administrador()
{
    QFETCH(QString, nome);
    QFETCH(QString, pin);
    QFETCH(QString, confirmar);
    QFETCH(QString, erro);
    Assistente a;
    a.irAte(2);
    QCOMPARE(a.indice(), 2);
    // The PIN fields take six digits and nothing else.
    QCOMPARE(a.campo("adminPin")->maxLength(), 6);
    QCOMPARE(a.campo("adminPin")->echoMode(), QLineEdit::Password);
    // Typed key by key so that the field's input filter applies. The letter is dropped and the six
    // digits left, 124567, just fit the maximum length.
    QTest::keyClicks(a.campo("adminPinConfirmar"), "12a4567");
    QCOMPARE(a.campo("adminPinConfirmar")->text(), QStringLiteral("124567"));

    // setText() skips a validator, which lets short PINs and foreign digits reach the wizard's own
    // check behind Next. It also replaces the digits typed above.
    a.preencherAdmin(nome, pin, confirmar);
    a.seguinte()->click();
    QCOMPARE(a.erro(), erro);
    QCOMPARE(a.indice(), erro.isEmpty() ? 3 : 2);
}

// Follows the zone rows from one to two and back. The wizard keeps at least one row by hiding the
// remove button when a single row is left.
void TstSetupWizard::zonas()
{
    Assistente a;
    a.irAte(3);
    QList<QWidget *> linhas = a.linhasZona();
    QCOMPARE(linhas.size(), 1);
    QCOMPARE(linhas.at(0)->findChild<QLineEdit *>()->text(), QStringLiteral("Salão"));
    QCOMPARE(linhas.at(0)->findChild<QSpinBox *>()->value(), 6);
    QCOMPARE(linhas.at(0)->findChild<QSpinBox *>()->maximum(), 60);
    // isHidden() reads the button's own state, whereas isVisible() would also depend on its
    // parents being shown.
    QVERIFY(linhas.at(0)->findChild<QPushButton *>()->isHidden());

    a.d->findChild<QPushButton *>("adicionarZona")->click();
    linhas = a.linhasZona();
    QCOMPARE(linhas.size(), 2);
    QCOMPARE(linhas.at(1)->findChild<QLineEdit *>()->text(), QString());
    QCOMPARE(linhas.at(1)->findChild<QSpinBox *>()->value(), 4);
    for (QWidget *l : linhas)
        QVERIFY(!l->findChild<QPushButton *>()->isHidden());

    // Down to one row: its remove button goes.
    linhas.at(0)->findChild<QPushButton *>()->click();
    linhas = a.linhasZona();
    QCOMPARE(linhas.size(), 1);
    // The default row had 6 tables and the added one 4, so a 4 here proves that the clicked row
    // was the one removed.
    QCOMPARE(linhas.at(0)->findChild<QSpinBox *>()->value(), 4);
    QVERIFY(linhas.at(0)->findChild<QPushButton *>()->isHidden());
}

void TstSetupWizard::zonaSemNome()
{
    Assistente a;
    const QString lojaAntes = a.t.db().configStr("loja_nome");
    a.irAte(3);
    a.d->findChild<QPushButton *>("adicionarZona")->click();
    a.linhasZona().at(1)->findChild<QLineEdit *>()->setText("   ");
    a.seguinte()->click();
    QCOMPARE(a.indice(), 3);
    QCOMPARE(a.erro(), kZonaSemNome);
    // A dialog's result is Rejected before anything happens, so it is the visibility check below
    // that shows the wizard stayed open.
    QCOMPARE(a.d->result(), int(QDialog::Rejected));
    QVERIFY(a.d->isVisible());
    // The earlier pages were accepted, yet their data isn't saved page by page: a refusal on the
    // last page leaves the shop, the setup flag and the seeded manager as they were.
    QCOMPARE(a.t.db().configStr("loja_nome"), lojaAntes);
    QCOMPARE(a.valor("SELECT valor FROM config WHERE chave = 'setup_concluido'").toString(), QStringLiteral("0"));
    QCOMPARE(a.valor("SELECT nome FROM utilizadores WHERE id = 1").toString(), QStringLiteral("Gerente"));
}

void TstSetupWizard::concluir()
{
    Assistente a([](BdTeste &t) {
        // A table with an open account survives the new floor.
        QVERIFY(t.exec("INSERT INTO contas_abertas (mesa_id, operador_id, total) VALUES (2, 1, 5)"));
    });
    a.botaoTexto("English")->click();
    a.botaoTexto("🇮🇪 Irlanda / Ireland (Internacional)")->click();
    a.irAte(3);
    // The field belongs to the company page, already passed. The final click reads it all the
    // same, so what is set here is still saved, trimmed.
    a.campo("loja_site")->setText("  www.cafe.pt ");
    QList<QWidget *> linhas = a.linhasZona();
    linhas.at(0)->findChild<QLineEdit *>()->setText(" Sala ");
    linhas.at(0)->findChild<QSpinBox *>()->setValue(3);
    a.d->findChild<QPushButton *>("adicionarZona")->click();
    linhas = a.linhasZona();
    linhas.at(1)->findChild<QLineEdit *>()->setText("Esplanada");
    // A zone may have no tables: it is still created, second in order, and adds nothing to the
    // table count.
    linhas.at(1)->findChild<QSpinBox *>()->setValue(0);

    a.seguinte()->click();
    QCOMPARE(a.erro(), QString());
    QCOMPARE(a.d->result(), int(QDialog::Accepted));
    QVERIFY(!a.d->isVisible());

    DatabaseManager &db = a.t.db();
    QCOMPARE(db.configStr("idioma"), QStringLiteral("en"));
    QCOMPARE(db.configStr("fiscal_modulo"), QStringLiteral("IE"));
    QCOMPARE(db.configStr("loja_nome"), QStringLiteral("Café Central"));
    QCOMPARE(db.configStr("loja_nif"), QStringLiteral("509876544"));
    QCOMPARE(db.configStr("loja_email"), QStringLiteral("geral@cafe.pt"));
    QCOMPARE(db.configStr("loja_site"), QStringLiteral("www.cafe.pt"));
    // The module is Ireland but the country isn't: irAte() typed "Portugal", which counts as the
    // owner's text.
    QCOMPARE(db.configStr("loja_pais"), QStringLiteral("Portugal"));
    // With "x" as the fallback, an empty result shows that the slogan was stored as empty and
    // isn't merely absent.
    QCOMPARE(db.configStr("loja_slogan", "x"), QString());
    QCOMPARE(db.configStr("setup_concluido"), QStringLiteral("1"));
    QCOMPARE(AppFiscal::modulo(), QStringLiteral("IE"));
    QCOMPARE(AppFiscal::dadoLoja("nome"), QStringLiteral("Café Central"));
    QCOMPARE(I18n::linguaAtual(), QStringLiteral("en"));

    // The administrator took the seeded manager's place, and the login takes the PIN.
    QCOMPARE(a.valor("SELECT COUNT(*) FROM utilizadores").toInt(), 1);
    // The last part joins five flags without separators, so "11111" means that super_user,
    // gestor_pos, usa_pos, ativo and sync_pendente are all 1.
    QCOMPARE(a.valor("SELECT nome || '|' || idioma || '|' || papel || '|' || super_user || gestor_pos || usa_pos "
                     "|| ativo || sync_pendente FROM utilizadores WHERE id = 1").toString(),
             QStringLiteral("Maria|en|admin|11111"));
    QVERIFY(!a.valor("SELECT uid FROM utilizadores WHERE id = 1").toString().isEmpty());
    int id = 0;
    QString nome;
    QVERIFY(db.autenticar("246813", id, nome));
    QCOMPARE(id, 1);
    QVERIFY(!db.pinAlterarPendente(1));

    // group_concat() takes the rows as they arrive, so the inner query sorts them first.
    QCOMPARE(a.valor("SELECT group_concat(nome || ':' || ordem, ',') FROM (SELECT * FROM zonas ORDER BY ordem)")
                 .toString(),
             QStringLiteral("Sala:0,Esplanada:1"));
    // The join leaves out the table that was kept, which no longer belongs to an existing zone.
    // Only the three new ones appear, named after their zone and numbered from 1.
    QCOMPARE(a.valor("SELECT group_concat(m.nome, ',') FROM (SELECT m.nome FROM mesas m JOIN zonas z "
                     "ON z.id = m.zona_id ORDER BY m.ordem) m").toString(),
             QStringLiteral("Sala 1,Sala 2,Sala 3"));
    QCOMPARE(a.valor("SELECT nome FROM mesas WHERE id = 2").toString(), QStringLiteral("Salão 2"));
    // Three new tables plus the one with the open account.
    QCOMPARE(a.valor("SELECT COUNT(*) FROM mesas").toInt(), 4);

    // Done once: the write is refused from now on.
    DadosAssistente outra;
    outra.idioma = "pt";
    outra.moduloFiscal = "PT";
    outra.adminNome = "X";
    outra.adminPin = "135792";
    QString erro;
    PassoAssistente passo;
    // Calls the database directly, without the dialog, to show that the refusal lives in the write
    // itself.
    QVERIFY(!db.aplicarAssistenteInicial(outra, erro, passo));
    QCOMPARE(erro, QStringLiteral("O assistente de primeiro arranque já foi concluído — operação bloqueada."));
}

void TstSetupWizard::pinEmUso()
{
    Assistente a([](BdTeste &t) {
        // Takes the PIN that irAte() types. The administrator page can't object, because the clash
        // is only found when the data is written.
        QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo) VALUES (20, 'Zé', '246813', 1, 1)"));
    });
    const QString idiomaAntes = a.t.db().configStr("idioma", "-");
    const QString lojaAntes = a.t.db().configStr("loja_nome");
    a.botaoTexto("Nederlands")->click();
    a.irAte(3);
    a.seguinte()->click();
    // The wizard returns to the page where the PIN can be changed instead of staying on the zones.
    QCOMPARE(a.indice(), 2);
    // The text comes in the chosen language; nothing stays written, the language neither.
    QCOMPARE(a.erro(), I18n::tabelaNl().value("erro.pin_em_uso"));
    QVERIFY(!a.erro().isEmpty());
    QCOMPARE(a.t.db().configStr("idioma", "-"), idiomaAntes);
    // The Dutch text was shown while the write failed, so the active language has to go back as
    // well as the stored one.
    QCOMPARE(I18n::linguaAtual(), QStringLiteral("pt"));
    QCOMPARE(a.t.db().configStr("loja_nome"), lojaAntes);
    QCOMPARE(a.t.db().configStr("fiscal_modulo"), QStringLiteral("PT"));
    QCOMPARE(a.valor("SELECT valor FROM config WHERE chave = 'setup_concluido'").toString(), QStringLiteral("0"));
    QCOMPARE(a.valor("SELECT nome FROM utilizadores WHERE id = 1").toString(), QStringLiteral("Gerente"));

    // Another PIN goes through.
    a.preencherAdmin("Maria", "975319", "975319");
    a.seguinte()->click();
    a.seguinte()->click();
    QCOMPARE(a.d->result(), int(QDialog::Accepted));
}

void TstSetupWizard::falhaDeEscrita()
{
    Assistente a([](BdTeste &t) {
        // In SQLite, RAISE(ABORT) undoes only the failing statement and leaves the transaction
        // open. The earlier writes disappear only if the wizard's own code rolls them back, which
        // is what this test checks.
        QVERIFY(t.exec("CREATE TRIGGER falha_mesas BEFORE INSERT ON mesas BEGIN SELECT RAISE(ABORT, 'falha forçada'); END"));
    });
    const QString idiomaAntes = a.t.db().configStr("idioma", "-");
    const QString lojaAntes = a.t.db().configStr("loja_nome");
    const int zonasAntes = a.valor("SELECT COUNT(*) FROM zonas").toInt();
    const int mesasAntes = a.valor("SELECT COUNT(*) FROM mesas").toInt();
    a.irAte(3);
    a.seguinte()->click();
    QCOMPARE(a.indice(), 3);
    QVERIFY2(a.erro().contains("falha forçada"), qPrintable(a.erro()));
    QVERIFY(a.d->isVisible());
    // No half-set-up shop: every earlier write went back.
    QCOMPARE(a.t.db().configStr("idioma", "-"), idiomaAntes);
    QCOMPARE(a.t.db().configStr("loja_nome"), lojaAntes);
    QCOMPARE(a.valor("SELECT nome FROM utilizadores WHERE id = 1").toString(), QStringLiteral("Gerente"));
    QCOMPARE(a.valor("SELECT COUNT(*) FROM zonas").toInt(), zonasAntes);
    QCOMPARE(a.valor("SELECT COUNT(*) FROM mesas").toInt(), mesasAntes);
    QCOMPARE(a.valor("SELECT valor FROM config WHERE chave = 'setup_concluido'").toString(), QStringLiteral("0"));

    // Once the cause is gone, finishing again works.
    QVERIFY(a.t.exec("DROP TRIGGER falha_mesas"));
    a.seguinte()->click();
    QCOMPARE(a.d->result(), int(QDialog::Accepted));
    // The default zone row brings 6 tables. With no open account in this database, none of the old
    // ones is kept.
    QCOMPARE(a.valor("SELECT COUNT(*) FROM mesas").toInt(), 6);
}

void TstSetupWizard::escape_data()
{
    QTest::addColumn<bool>("sair");
    QTest::newRow("confirma a saída") << true;
    QTest::newRow("fica no assistente") << false;
}

// Escape asks before leaving the wizard unfinished.
void TstSetupWizard::escape()
{
    QFETCH(bool, sair);
    Assistente a;
    a.irAte(2);
    // The key press below doesn't return until the question is answered, so the responder has to
    // exist first. It reacts to the box named "perguntaSair" and counts what it has seen.
    QuandoModal<QMessageBox> pergunta(QStringLiteral("perguntaSair"), [&](QMessageBox *m) {
        m->button(sair ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    QTest::keyClick(a.d.get(), Qt::Key_Escape);
    QCOMPARE(pergunta.vistos, 1);
    QCOMPARE(a.d->isVisible(), !sair);
    if (sair)
        QCOMPARE(a.d->result(), int(QDialog::Rejected));
    else
        QCOMPARE(a.indice(), 2);
    // Either answer leaves the database untouched: leaving saves nothing, and staying hasn't
    // finished anything.
    QCOMPARE(a.valor("SELECT valor FROM config WHERE chave = 'setup_concluido'").toString(), QStringLiteral("0"));
    QCOMPARE(a.valor("SELECT nome FROM utilizadores WHERE id = 1").toString(), QStringLiteral("Gerente"));
}

// The real start sequence on a new shop: the wizard comes up full screen,
// Escape leaves it, and the main window opens all the same. The wizard comes
// back at every start until it is finished.
void TstSetupWizard::arranqueCancelado()
{
    // One directory serves the three starts in this test and has to outlive them. The environment
    // is set before the first start.
    QTemporaryDir dir;
    qputenv("APPIMAGE", (dir.path() + "/inst/TarveloPOS.AppImage").toUtf8());
    qputenv("ProgramData", (dir.path() + "/pd").toUtf8());

    bool ecraInteiro = false;
    bool janelaPrincipal = false;
    CaixasArranque c = caixasArranquePadrao();
    // These two hooks are emptied so that no box waits for an answer. The wizard hook keeps its
    // default, since the real dialog is under test.
    c.segundaCopia = [] {};
    c.erroLigacao = [](const QString &) {};
    // A copy is taken before the hook is replaced. Without it, the new function would call itself
    // through "c".
    const auto janelaPadrao = c.janelaPrincipal;
    c.janelaPrincipal = [&](DatabaseManager *db) {
        QWidget *w = janelaPadrao(db);
        janelaPrincipal = qobject_cast<MainWindow *>(w) != nullptr;
        return w;
    };
    // Returns at once in place of the event loop, so the start sequence ends by itself; the 0 is
    // also the exit code expected below.
    c.cicloEventos = [] { return 0; };
    // Esc asks before leaving the unfinished wizard: Yes leaves it.
    QuandoModal<QMessageBox> pergunta([&](QMessageBox *m) {
        QCOMPARE(m->objectName(), QStringLiteral("perguntaSair"));
        m->button(QMessageBox::Yes)->click();
    });
    QuandoModal<SetupWizardDialog> assistente([&](SetupWizardDialog *d) {
        ecraInteiro = d->windowState().testFlag(Qt::WindowFullScreen);
        // Escape opens the question inside this call, and the call returns only after the other
        // responder has clicked Yes. Both responders therefore have to be alive together.
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QCOMPARE(executarArranque(c), 0);
    // Puts Qt's default message handler back after a start, so one installed along the way doesn't
    // stay active.
    qInstallMessageHandler(nullptr);
    QCOMPARE(assistente.vistos, 1);
    QCOMPARE(pergunta.vistos, 1);
    QVERIFY(ecraInteiro);
    QVERIFY(janelaPrincipal);

    // The next start shows it again; this time it is finished.
    QuandoModal<SetupWizardDialog> deNovo([](SetupWizardDialog *d) {
        // This is a new dialog on its first page: leaving the first one saved nothing to resume
        // from.
        avancarAte(d, 3);
        d->findChild<QPushButton *>("btnConcluir")->click();
    });
    QCOMPARE(executarArranque(c), 0);
    qInstallMessageHandler(nullptr);
    QCOMPARE(deNovo.vistos, 1);

    // Finished: no wizard at the start after.
    bool mostrado = false;
    // Stands in for the wizard and records the call. It returns true, the value of the assignment,
    // so even an unwanted call would let the start go on and be caught by the check below.
    c.assistente = [&mostrado](DatabaseManager *) { return mostrado = true; };
    QCOMPARE(executarArranque(c), 0);
    qInstallMessageHandler(nullptr);
    QVERIFY(!mostrado);
    // This test has no fixture whose destructor would do it.
    I18n::carregarIdioma(nullptr);
}

void TstSetupWizard::importar_data()
{
    QTest::addColumn<QByteArray>("ficheiro"); // "%1": the fake's address
    QTest::addColumn<QByteArray>("ping");
    QTest::addColumn<QByteArray>("restauro");
    QTest::addColumn<bool>("aceite");
    QTest::addColumn<QString>("pedidos");
    QTest::addColumn<QString>("caixa");      // the warning's text, in part ("" none)
    QTest::addColumn<QString>("verificado"); // "sync_historico_verificado"
    QTest::addColumn<int>("docs");

    const QByteArray ficheiro = R"({"sync_servidor_url": "%1", "sync_api_key": "k", "sync_loja_id": 7})";
    const QByteArray doc = R"({"ok":true,"docs":[{"id":5,"uid":"D5","tipo_doc":1,"posto":1,"numero":1,"emitido":1,)"
                           R"("d_doc":"2026-03-01","h_doc":"10:00:00","num_cf":0,"tot_liquido":1,"tot_iva":0.23,)"
                           R"("tot_valor":1.23,"doc_serie":"A","doc_type":"FS","anulado":0,"n_reimp":0}]})";
    // The requests of one synchronisation run, in order. The wizard sends a ping of its own first,
    // so an empty store expects "ping,ping,verificar_numeracao,pull,posto_config".
    const QString corrida = "ping,verificar_numeracao,pull,posto_config";
    // Without a server address the file is refused before any request goes out. The "?" stands for
    // one warning whose text isn't checked.
    QTest::newRow("ficheiro recusado") << QByteArray(R"({"sync_api_key": "k"})") << QByteArray() << QByteArray()
                                       << false << "" << "?" << "" << 0;
    QTest::newRow("loja vazia") << ficheiro << QByteArray(R"({"ok":true,"docs_no_servidor":0})") << QByteArray() << true
                                << "ping," + corrida << "" << "1" << 0;
    // The ping reports one document, so the history is fetched before the run starts and one row
    // lands in "docs".
    QTest::newRow("loja com documentos: restaura")
        << ficheiro << QByteArray(R"({"ok":true,"docs_no_servidor":1})") << doc << true << "ping,restaurar," + corrida << ""
        << "1" << 1;
    // A failed history doesn't block the import: the run still happens and the wizard closes as
    // accepted. The warning names the problem, and the flag stays "0" because the history wasn't
    // verified.
    QTest::newRow("restauro falha: caixa de problemas")
        << ficheiro << QByteArray(R"({"ok":true,"docs_no_servidor":1})") << QByteArray(R"({"ok":false,"erro":"sem histórico"})")
        << true << "ping,restaurar," + corrida << "Histórico / History / Geschiedenis: sem histórico" << "0" << 0;
}

// The import road of step 1: the file picked in the shared chooser, the
// store's history when it has one, one run, the wizard closed.
void TstSetupWizard::importar()
{
    QFETCH(QByteArray, ficheiro);
    QFETCH(QByteArray, ping);
    QFETCH(QByteArray, restauro);
    QFETCH(QString, caixa);
    CentralFalsa central;
    QVERIFY(central.iniciar());
    // This answer serves both pings, the wizard's own and the one in the run.
    central.rota("/api/sync/ping.php", RespostaCentral::json(ping));
    central.rota("/api/sync/restaurar.php", RespostaCentral::json(restauro));
    Assistente a;
    QTemporaryDir dir;
    const QString caminho = dir.filePath("loja.json");
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The fake server's address is known only once it runs, so it is put in here. The refused file
    // has no placeholder and is written as it is, since arg() would warn.
    f.write(ficheiro.contains("%1") ? QString::fromUtf8(ficheiro).arg(central.url()).toUtf8() : ficheiro);
    f.close();

    QuandoModal<QFileDialog> escolha("escolherFicheiro", [&caminho](QFileDialog *d) {
        // Typed into the dialog's name field, as a user would.
        d->findChild<QLineEdit *>("fileNameEdit")->setText(caminho);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // cast still reaches the file dialog's version.
        static_cast<QDialog *>(d)->accept();
    });
    CaixasVistas caixas;
    // Answers warnings whenever they appear and keeps their titles and texts, so an unexpected box
    // shows up in the checks below instead of blocking the test.
    QuandoModal<QMessageBox> aviso(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    a.d->findChild<QPushButton *>("btnImportarConfig")->click();
    QCOMPARE(escolha.vistos, 1);
    // QTEST compares with the column of that name in the current data row.
    QTEST(a.d->result() == QDialog::Accepted, "aceite");
    QStringList pedidos;
    // Reduces the path to the bare name, so "/api/sync/ping.php" becomes "ping", and the order of
    // requests can be compared as one string.
    for (const PedidoCentral &p : std::as_const(central.pedidos))
        pedidos << QString::fromLatin1(p.caminho.mid(p.caminho.lastIndexOf('/') + 1)).remove(".php");
    QTEST(pedidos.join(','), "pedidos");
    if (caixa.isEmpty()) {
        QCOMPARE(caixas.textos, QStringList());
    } else {
        QCOMPARE(caixas.textos.size(), 1);
        QCOMPARE(caixas.titulos.value(0), QStringLiteral("Configuração  /  Configuration  /  Configuratie"));
        // The blank lines on both sides make the problem a paragraph of its own, not just a piece
        // of a longer line.
        if (caixa != "?")
            QVERIFY2(caixas.textos.value(0).contains("\n\n" + caixa + "\n\n"), qPrintable(caixas.textos.value(0)));
    }
    QFETCH(bool, aceite);
    QCOMPARE(a.valor("SELECT valor FROM config WHERE chave = 'setup_concluido'").toString(),
             QString(aceite ? "1" : "0"));
    QTEST(a.t.db().configStr("sync_historico_verificado"), "verificado");
    QTEST(a.valor("SELECT COUNT(*) FROM docs").toInt(), "docs");
}

void TstSetupWizard::capturas_data()
{
    QTest::addColumn<QSize>("tamanho");
    QTest::newRow("1366") << QSize(1366, 768);
    QTest::newRow("1920") << QSize(1920, 1080);
}

// Each step at the common touch-screen sizes; the content never runs wider
// than the window (the pictures of docs/screens come from tst_ecras).
void TstSetupWizard::capturas()
{
    QFETCH(QSize, tamanho);
    Assistente a;
    // Replaces the size set by the fixture. Waiting for exposure makes sure the window is on
    // screen before anything is measured.
    a.d->setGeometry(QRect(QPoint(0, 0), tamanho));
    QVERIFY(QTest::qWaitForWindowExposed(a.d.get()));
    for (int passo = 0; passo < 4; ++passo) {
        a.irAte(passo);
        QCOMPARE(a.indice(), passo);
        // Two zone rows also bring up the remove buttons, a fuller layout than the default single
        // row.
        if (passo == 3)
            a.d->findChild<QPushButton *>("adicionarZona")->click();
        // Lets pending layout work finish; otherwise the width and the picture could still be
        // those of the previous page.
        QCoreApplication::processEvents();
        auto *pagina = a.d->findChild<QStackedWidget *>("paginas")->currentWidget();
        QVERIFY(pagina->width() <= tamanho.width());
        const QPixmap pm = a.d->grab();
        QVERIFY(!pm.isNull());
    }

    // The company page refusing a tax number, and the question Escape asks.
    a.voltar()->click();
    // The second step back leads from the administrator to the company page, whose fields still
    // hold valid data.
    a.voltar()->click();
    QCOMPARE(a.indice(), 1);
    // Only the check digit is wrong: the first eight digits give 238, which leaves 7 when divided
    // by 11, and 11 − 7 = 4, not 3.
    a.campo("loja_nif")->setText("509876543");
    a.seguinte()->click();
    QCOMPARE(a.erro(), kNifInvalido);
    QCoreApplication::processEvents();
    const QPixmap nif = a.d->grab();
    QPixmap pergunta;
    QuandoModal<QMessageBox> responder(QStringLiteral("perguntaSair"), [&](QMessageBox *m) {
        // The picture has to be taken before the click, because the answer closes the box.
        pergunta = m->grab();
        m->button(QMessageBox::No)->click();
    });
    QTest::keyClick(a.d.get(), Qt::Key_Escape);
    QCOMPARE(responder.vistos, 1);
    QVERIFY(!pergunta.isNull());
    QVERIFY(!nif.isNull());
}

// Supplies main() with the application object that widgets need. The class is declared in this
// source file, so the generated moc code has to be included after it.
QTEST_MAIN(TstSetupWizard)
#include "tst_setupwizard.moc"
