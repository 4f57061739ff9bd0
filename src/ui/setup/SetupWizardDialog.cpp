/*
 * Guides a new shop's first setup through a full-screen dialog of four steps: language and
 * country, company, administrator, zones. The constructor builds the pages into a stack, whose
 * order gives the indexes 0 to 3 that the methods use as plain numbers. avancar() checks the
 * current page and moves on only when it passes, while voltar() goes back unchecked. The widgets
 * hold the typed data until aplicar() reads them at the last step and hands everything to the
 * database in one call. importarConfiguracao() is the other way out: it loads a configuration
 * file, talks to the server and closes the dialog.
 */
#include "ui/setup/SetupWizardDialog.h"

#include "app/DadosAssistente.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ModuloFiscal.h"
#include "i18n/I18n.h"
#include "operadores/RegrasPin.h"
#include "ui/CoresTema.h"
#include "ui/CursorEspera.h"
#include "sync/WebSyncClient.h"
#include "ui/impressao/EscolhaFicheiro.h"
#include "ui/teclados/Teclados.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <initializer_list>
#include <memory>

namespace {

// One row of the company form; chave is the configuration key the text is read from and handed
// back under. obrigatorio only draws the asterisk: what avancar() insists on is its own list of
// indexes, so a field becomes mandatory only when both are changed.
struct CampoEmpresa {
    const char *titulo;
    const char *chave;
    bool obrigatorio;
    int maximo;
};

// The order is a contract: field i of camposEmpresa is built from row i, aplicar() pairs text i
// with key i, the enum below names positions, and criarPaginaEmpresa() places the fields by
// number.
const CampoEmpresa kCampos[] = {
    {"Nome Comercial  /  Trade name  /  Handelsnaam", "loja_nome", true, 120},
    {"Nome Fiscal  /  Legal name  /  Statutaire naam", "loja_nome_fiscal", false, 120},
    {"Slogan", "loja_slogan", false, 120},
    {"NIF / NIPC", "loja_nif", true, 20},
    {"Telefone  /  Phone  /  Telefoon", "loja_telefone", false, 30},
    {"Email", "loja_email", true, 120},
    {"Website", "loja_site", false, 120},
    {"Morada  /  Address  /  Adres", "loja_morada", true, 200},
    {"Localidade  /  City  /  Plaats", "loja_localidade", true, 80},
    {"Código Postal  /  Postcode", "loja_cp", false, 20},
    {"País  /  Country  /  Land", "loja_pais", true, 60},
};
// Positions in kCampos, to be renumbered with it: a row inserted above "Email" would leave
// CampoEmail = 5 on the new row, and the email check would then run on the wrong text.
enum { CampoNome = 0, CampoNif = 3, CampoEmail = 5, CampoMorada = 7, CampoLocalidade = 8, CampoPais = 10 };

// HTML, so it works only in a label set to rich text, and whatever it is appended to must be
// escaped first.
const QString kAsterisco = QStringLiteral(" <span style='color:" COR_VERMELHO_CLARO "'>*</span>");

// The rules find their widgets by the "class" property (opcao, subtitulo) and by object name
// (btnVoltar, btnConcluir). Renaming one of those in the code drops its style with no error. The
// COR_ names must be string literals, since they are joined to the text at compile time.
const QString kEstilo = QStringLiteral(
    "QDialog, QWidget { background: " COR_FUNDO_JANELA "; color: " COR_TEXTO "; font-family: \"Segoe UI\"; }"
    "QLineEdit, QSpinBox { background: " COR_FUNDO_CAMPO "; border: 1px solid " COR_CINZA_700 "; border-radius: 6px;"
    " font-size: 14px; padding: 6px 8px; min-height: 30px; selection-background-color: " COR_AMBAR "; }"
    "QLineEdit:focus, QSpinBox:focus { border-color: " COR_AMBAR "; }"
    "QSpinBox::up-button, QSpinBox::down-button { width: 32px; }"
    "QPushButton { background: " COR_FUNDO_PAINEL "; border: 1px solid " COR_AZUL_BORDA
    "; border-radius: 6px; padding: 8px 14px;"
    " min-height: 32px; }"
    "QPushButton:hover { border-color: " COR_CARMIM "; }"
    "QPushButton[class=\"opcao\"] { border: 2px solid " COR_AZUL_BORDA "; border-radius: 8px; font-size: 15px;"
    " min-height: 44px; min-width: 90px; }"
    "QPushButton[class=\"opcao\"]:checked { background: " COR_CARMIM "; border-color: " COR_CARMIM "; color: white;"
    " font-weight: bold; }"
    "QPushButton#btnVoltar { min-height: 44px; font-size: 15px; }"
    "QPushButton#btnConcluir { background: " COR_VERDE_BOTAO "; border-color: " COR_VERDE_BOTAO
    "; color: white; font-weight: bold;"
    " font-size: 16px; min-height: 46px; }"
    "QPushButton#btnConcluir:hover { background: " COR_VERDE_BOTAO_REALCE "; }"
    "QLabel[class=\"subtitulo\"] { color: " COR_CINZA_400 "; font-size: 12px; }"
    "QScrollBar:vertical { background: " COR_FUNDO_CAMPO "; width: 10px; margin: 0; }"
    "QScrollBar::handle:vertical { background: " COR_CINZA_700 "; border-radius: 5px; min-height: 30px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }");

// Made without a parent, like the two helpers below: the page layout it is added to takes it over.
// The callers put one language on each line of the text.
QLabel *titulo(const QString &texto)
{
    auto *l = new QLabel(texto);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: " COR_AMBAR ";"));
    return l;
}

QLabel *subtitulo(const QString &texto)
{
    auto *l = new QLabel(texto);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setProperty("class", QStringLiteral("subtitulo"));
    return l;
}

QLabel *legenda(const QString &texto)
{
    auto *l = new QLabel(texto);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 12px;"));
    return l;
}

// Any code other than the three tested, an empty one included, gives Portugal, the same default
// avancar() takes when no country is checked. The result is more than a display text: avancar()
// compares the country field with it to tell a default from something typed.
QString nomePais(const QString &codigo)
{
    if (codigo == QLatin1String("MZ"))
        return QStringLiteral("Moçambique");
    if (codigo == QLatin1String("IE"))
        return QStringLiteral("Ireland");
    if (codigo == QLatin1String("NL"))
        return QStringLiteral("Nederland");
    return QStringLiteral("Portugal");
}

// Follows the same codes and the same Portuguese default as nomePais(); a new country needs a
// branch in both and a button on the first page.
QString rotuloNif(const QString &codigo)
{
    if (codigo == QLatin1String("MZ"))
        return QStringLiteral("NUIT");
    if (codigo == QLatin1String("IE"))
        return QStringLiteral("VAT / Tax number");
    if (codigo == QLatin1String("NL"))
        return QStringLiteral("BTW-nummer / VAT");
    return QStringLiteral("NIF / NIPC");
}

// The height a width needs is the current step's alone: the wrapped texts of the
// other steps must not make the scroll area scroll.
class PilhaPassos : public QStackedWidget {
public:
    int heightForWidth(int largura) const override
    {
        // With no page in the stack there is nothing to measure, so the base class answers.
        const QWidget *atual = currentWidget();
        if (!atual)
            return QStackedWidget::heightForWidth(largura);
        // A page whose layout has no height that depends on width answers -1; the minimum hint
        // then takes over, and it also keeps a page from being squeezed below what its fields
        // need.
        return qMax(atual->heightForWidth(largura), atual->minimumSizeHint().height());
    }
};

} // namespace

// Order matters here: the pages come before the first zone row, which needs zonasLayout, and
// atualizarPasso() comes after the step label, scroll area and both buttons, since it touches them
// all.
SetupWizardDialog::SetupWizardDialog(DatabaseManager *db, QWidget *parent)
    : QDialog(parent)
    , db(db)
{
    setWindowTitle(QStringLiteral("Tarvelo — Bem-vindo / Welcome / Welkom"));
    setStyleSheet(kEstilo);
    setMinimumWidth(640);

    auto *fora = new QHBoxLayout(this);
    fora->setContentsMargins(0, 0, 0, 0);
    auto *conteudo = new QWidget(this);
    // The cap and the two stretches centre the form on wide screens. At 1920 px the 1:10:1 shares
    // would give it 1600, the cap holds it at 980, and the rest is split into about 470 on each
    // side.
    conteudo->setMaximumWidth(980);
    fora->addStretch(1);
    fora->addWidget(conteudo, 10);
    fora->addStretch(1);

    auto *lv = new QVBoxLayout(conteudo);
    lv->setSpacing(14);
    lv->setContentsMargins(28, 20, 28, 20);

    passoLabel = new QLabel(conteudo);
    passoLabel->setObjectName(QStringLiteral("passoLabel"));
    passoLabel->setAlignment(Qt::AlignCenter);
    passoLabel->setStyleSheet(QStringLiteral("color: " COR_CINZA_500 "; font-size: 11px;"));
    lv->addWidget(passoLabel);

    paginas = new PilhaPassos;
    paginas->setObjectName(QStringLiteral("paginas"));
    // The order of these four calls fixes the page indexes: 0 welcome, 1 company, 2 administrator,
    // 3 zones. avancar(), atualizarPasso() and aplicar() all rely on them.
    paginas->addWidget(criarPaginaBoasVindas());
    paginas->addWidget(criarPaginaEmpresa());
    paginas->addWidget(criarPaginaAdministrador());
    paginas->addWidget(criarPaginaZonas());
    area = new QScrollArea(conteudo);
    // The stack follows the width of the area, so with the horizontal bar off the texts wrap and
    // only the height can scroll.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(paginas);
    lv->addWidget(area, 1);

    // Kept outside the scroll area, so a message stays in view however far the page is scrolled.
    // Plain text, because aplicar() may show a message that comes from the database.
    erroLabel = new QLabel(conteudo);
    erroLabel->setObjectName(QStringLiteral("erroLabel"));
    erroLabel->setTextFormat(Qt::PlainText);
    erroLabel->setWordWrap(true);
    erroLabel->setAlignment(Qt::AlignCenter);
    erroLabel->setStyleSheet(QStringLiteral("color: " COR_VERMELHO_CLARO "; font-size: 12px;"));
    erroLabel->hide();
    lv->addWidget(erroLabel);

    auto *linha = new QFrame(conteudo);
    linha->setFixedHeight(1);
    linha->setStyleSheet(QStringLiteral("background: " COR_AZUL_BORDA ";"));
    lv->addWidget(linha);

    auto *botoes = new QHBoxLayout;
    botoes->setSpacing(10);
    voltarBotao = new QPushButton(QStringLiteral("Voltar  /  Back  /  Terug"), conteudo);
    voltarBotao->setObjectName(QStringLiteral("btnVoltar"));
    seguinteBotao = new QPushButton(conteudo);
    seguinteBotao->setObjectName(QStringLiteral("btnConcluir"));
    // Push buttons in a dialog are auto-default, so Enter in a text field would press one of them.
    // Turning that off here and on the other buttons of the wizard makes a step change only by a
    // deliberate press.
    seguinteBotao->setDefault(false);
    seguinteBotao->setAutoDefault(false);
    voltarBotao->setAutoDefault(false);
    botoes->addWidget(voltarBotao, 1);
    botoes->addWidget(seguinteBotao, 1);
    lv->addLayout(botoes);
    connect(voltarBotao, &QPushButton::clicked, this, &SetupWizardDialog::voltar);
    connect(seguinteBotao, &QPushButton::clicked, this, &SetupWizardDialog::avancar);

    // Gives the last page a ready example row, so an owner who changes nothing still ends with one
    // named zone of 6 tables.
    adicionarZona(QStringLiteral("Salão"), 6);
    atualizarPasso();

    // The flags are set before the dialog is shown, because changing them on a visible window
    // hides it. geometry() is the whole screen, the strip of a taskbar included, unlike
    // availableGeometry().
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    if (QScreen *ecra = QGuiApplication::primaryScreen())
        setGeometry(ecra->geometry());
}

// ---- pages ----

QPushButton *SetupWizardDialog::criarBotaoOpcao(const QString &texto, const QString &codigo, QWidget *pai)
{
    auto *b = new QPushButton(texto, pai);
    b->setCheckable(true);
    b->setAutoDefault(false);
    b->setProperty("class", QStringLiteral("opcao"));
    // avancar() and aplicar() read the choice from this property, never from the button's text, so
    // the text may change freely while the code must stay one they know.
    b->setProperty("codigo", codigo);
    return b;
}

QWidget *SetupWizardDialog::criarPaginaBoasVindas()
{
    auto *p = new QWidget;
    auto *l = new QVBoxLayout(p);
    l->setSpacing(14);
    l->addWidget(titulo(QStringLiteral("Bem-vindo ao Tarvelo!\nWelcome to Tarvelo!\nWelkom bij Tarvelo!")));
    l->addWidget(subtitulo(QStringLiteral(
        "Só é preciso responder a isto uma vez. Podes mudar mais tarde em Gestão → Configurações.\n"
        "You'll only see this once. You can change it later in Management → Settings.\n"
        "Je ziet dit maar één keer. Je kunt dit later wijzigen in Beheer → Instellingen.")));
    auto *importar = new QPushButton(
        QStringLiteral("📄  Já tenho um ficheiro de configuração  /  I already have a config file  /  Ik heb al een configuratiebestand"),
        p);
    importar->setObjectName(QStringLiteral("btnImportarConfig"));
    importar->setAutoDefault(false);
    importar->setMinimumHeight(44);
    importar->setStyleSheet(QStringLiteral("font-size: 12px; padding: 8px;"));
    // Leaves the four steps aside: on success the slot closes the wizard itself, without going
    // through avancar() or aplicar().
    connect(importar, &QPushButton::clicked, this, &SetupWizardDialog::importarConfiguracao);
    l->addWidget(importar);
    l->addWidget(subtitulo(QStringLiteral("Isto fecha o assistente e sincroniza logo com essa loja.\n"
                                          "This closes the wizard and syncs with that store right away.\n"
                                          "Dit sluit de wizard en synchroniseert meteen met die winkel.")));

    l->addWidget(legenda(QStringLiteral("Língua da aplicação  /  Application language  /  Applicatietaal")));
    grupoIdioma = new QButtonGroup(this);
    // In an exclusive group a click on the checked button does not uncheck it, so once the first
    // one is checked below there is a choice at all times.
    grupoIdioma->setExclusive(true);
    auto *linhaIdioma = new QHBoxLayout;
    linhaIdioma->setSpacing(10);
    const QList<QPair<QString, QString>> idiomas = {{QStringLiteral("Português"), QStringLiteral("pt")},
                                                    {QStringLiteral("English"), QStringLiteral("en")},
                                                    {QStringLiteral("Nederlands"), QStringLiteral("nl")}};
    for (const auto &i : idiomas) {
        QPushButton *b = criarBotaoOpcao(i.first, i.second, p);
        grupoIdioma->addButton(b);
        linhaIdioma->addWidget(b);
    }
    l->addLayout(linhaIdioma);

    l->addWidget(legenda(QStringLiteral("País / módulo fiscal  /  Country / fiscal module  /  Land / fiscale module")));
    grupoPais = new QButtonGroup(this);
    grupoPais->setExclusive(true);
    // Two by two: the country names are long and must stay whole on a 1366 px screen.
    auto *linhaPais = new QGridLayout;
    linhaPais->setSpacing(10);
    const QList<QPair<QString, QString>> paises = {
        {QStringLiteral("🇵🇹 Portugal"), QStringLiteral("PT")},
        {QStringLiteral("🇲🇿 Moçambique / Mozambique"), QStringLiteral("MZ")},
        {QStringLiteral("🇮🇪 Irlanda / Ireland (Internacional)"), QStringLiteral("IE")},
        {QStringLiteral("🇳🇱 Países Baixos / Netherlands"), QStringLiteral("NL")}};
    for (int i = 0; i < paises.size(); ++i) {
        QPushButton *b = criarBotaoOpcao(paises.at(i).first, paises.at(i).second, p);
        grupoPais->addButton(b);
        // Index to cell: button 2 goes to row 1, column 0 and button 3 to row 1, column 1; a fifth
        // country would open row 2.
        linhaPais->addWidget(b, i / 2, i % 2);
    }
    l->addLayout(linhaPais);
    // Portuguese and Portugal are the starting choice because they come first in their lists.
    // Reordering a list moves the default, and the Portuguese country name set in
    // criarPaginaEmpresa() would no longer match it.
    grupoIdioma->buttons().constFirst()->setChecked(true);
    grupoPais->buttons().constFirst()->setChecked(true);
    l->addStretch(1);
    return p;
}

// Builds a caption above a line edit and appends the edit to camposEmpresa, so the order of the
// calls decides each field's index. The caption is handed back through rotulo when that is not
// null; the page asks for it only for the tax number, whose caption changes with the country.
QWidget *SetupWizardDialog::criarCampo(const QString &tituloCampo, bool obrigatorio, int maximo, QLabel **rotulo)
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    // The caption is rich text for the sake of the red asterisk, hence the escaping of the title.
    auto *cap = new QLabel(tituloCampo.toHtmlEscaped() + (obrigatorio ? kAsterisco : QString()), w);
    cap->setTextFormat(Qt::RichText);
    cap->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 12px;"));
    auto *campo = new QLineEdit(w);
    campo->setMaxLength(maximo);
    // The keyboard gets the same limit as the field; change the two together.
    instalarTecladoAlfanumerico(campo, tituloCampo, this, maximo);
    l->addWidget(cap);
    l->addWidget(campo);
    camposEmpresa.append(campo);
    if (rotulo)
        *rotulo = cap;
    return w;
}

// Creates the fields in table order first and lays them out afterwards, so the arrangement on
// screen can change without touching the indexes the rest of the class relies on.
QWidget *SetupWizardDialog::criarPaginaEmpresa()
{
    auto *p = new QWidget;
    auto *l = new QVBoxLayout(p);
    l->setSpacing(6);
    l->addWidget(titulo(QStringLiteral("Dados da Empresa\nCompany details\nBedrijfsgegevens")));
    l->addWidget(subtitulo(QStringLiteral(
        "Aparecem no cabeçalho dos talões e documentos. Podes alterar depois em Gestão → Configurações.\n"
        "Shown on the header of receipts and documents. You can change them later in Management → Settings.\n"
        "Staan bovenaan bonnen en documenten. Je kunt ze later wijzigen in Beheer → Instellingen.")));

    QList<QWidget *> w;
    for (int i = 0; i < int(std::size(kCampos)); ++i)
        w << criarCampo(QString::fromUtf8(kCampos[i].titulo), kCampos[i].obrigatorio, kCampos[i].maximo,
                        i == CampoNif ? &nifLabel : nullptr);
    // Each field takes its configuration key as object name and starts with the value already
    // stored, or empty without a database. The line edit cuts a stored value that is longer than
    // the field's limit.
    for (int i = 0; i < camposEmpresa.size(); ++i) {
        camposEmpresa.at(i)->setObjectName(QString::fromLatin1(kCampos[i].chave));
        camposEmpresa.at(i)->setText(db ? db->configStr(QString::fromLatin1(kCampos[i].chave)) : QString());
    }
    // A new shop's seeded country is the wizard's own default: the chosen
    // module's country replaces it, as it replaces what the wizard put there.
    paisPosto = nomePais(QStringLiteral("PT"));
    // Puts the given fields on one line in equal shares. It copies the layout pointer, and the
    // widgets get their parent from the layout.
    auto linha = [l](std::initializer_list<QWidget *> campos) {
        auto *h = new QHBoxLayout;
        h->setSpacing(10);
        for (QWidget *c : campos)
            h->addWidget(c, 1);
        l->addLayout(h);
    };
    // Names side by side and the country beside the town, so that every field
    // stays in view at 1366 x 768, an error shown below them included.
    linha({w[0], w[1]});
    l->addWidget(w[2]);
    linha({w[3], w[4]});
    linha({w[5], w[6]});
    l->addWidget(w[7]);
    linha({w[8], w[9], w[10]});
    l->addWidget(subtitulo(QStringLiteral("* Campos obrigatórios  /  Required fields  /  Verplichte velden")));
    l->addStretch(1);
    return p;
}

QWidget *SetupWizardDialog::criarPaginaAdministrador()
{
    auto *p = new QWidget;
    auto *l = new QVBoxLayout(p);
    l->setSpacing(10);
    l->addWidget(titulo(QStringLiteral("Criar utilizador administrador\nCreate administrator user\nBeheerder aanmaken")));
    l->addWidget(subtitulo(QStringLiteral(
        "Este vai ser o teu utilizador principal, com acesso total à aplicação. Podes criar mais utilizadores "
        "depois em Gestão → Utilizadores.\n"
        "This will be your main user, with full access to the app. You can create more users later in "
        "Management → Users.\n"
        "Dit wordt je hoofdgebruiker, met volledige toegang tot de app. Je kunt later meer gebruikers aanmaken "
        "in Beheer → Gebruikers.")));

    const QString tNome = QStringLiteral("Nome  /  Name  /  Naam");
    l->addWidget(legenda(tNome));
    adminNome = new QLineEdit(p);
    adminNome->setObjectName(QStringLiteral("adminNome"));
    adminNome->setMaxLength(60);
    instalarTecladoAlfanumerico(adminNome, tNome, this, 60);
    l->addWidget(adminNome);

    // The same PIN the login pad takes and an operator may choose: six digits, not weak.
    auto *validador = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(RegrasPin::kTamanhoPin)), p);
    // Makes one PIN field with its caption; both fields share the validator, which the page owns.
    // The captures by reference hold because the lambda is called only inside this method.
    auto campoPin = [&](const QString &tituloPin, const QString &nome) {
        l->addWidget(legenda(tituloPin));
        auto *c = new QLineEdit(p);
        c->setObjectName(nome);
        c->setEchoMode(QLineEdit::Password);
        c->setMaxLength(RegrasPin::kTamanhoPin);
        // The validator keeps other characters out but not a short PIN: "123" can stay in the
        // field. Text set by code does not pass through it at all, so avancar() checks the form
        // again.
        c->setValidator(validador);
        instalarTecladoTextoNumerico(c, tituloPin, this, RegrasPin::kTamanhoPin);
        l->addWidget(c);
        return c;
    };
    adminPin = campoPin(QStringLiteral("PIN de acesso (6 algarismos)  /  Access PIN (6 digits)  /  Toegangs-PIN (6 cijfers)"),
                        QStringLiteral("adminPin"));
    adminPinConfirmar = campoPin(QStringLiteral("Confirmar PIN  /  Confirm PIN  /  PIN bevestigen"),
                                 QStringLiteral("adminPinConfirmar"));
    l->addStretch(1);
    return p;
}

QWidget *SetupWizardDialog::criarPaginaZonas()
{
    auto *p = new QWidget;
    auto *l = new QVBoxLayout(p);
    l->setSpacing(10);
    l->addWidget(titulo(QStringLiteral("Zonas e mesas\nZones and tables\nZones en tafels")));
    auto *nota = new QLabel(QStringLiteral(
        "Estas zonas ficam só neste posto. Se mais tarde ligares esta loja a um servidor central (Gestão → "
        "Sincronismo), a primeira sincronização substitui-as pelas que estiverem lá.\n"
        "These zones stay on this device only. If you later connect this store to a central server "
        "(Management → Sync), the first sync will replace them with what's there.\n"
        "Deze zones blijven alleen op dit apparaat. Als je deze winkel later koppelt aan een centrale server "
        "(Beheer → Synchronisatie), vervangt de eerste synchronisatie ze door wat daar staat."),
        p);
    nota->setTextFormat(Qt::PlainText);
    nota->setWordWrap(true);
    nota->setAlignment(Qt::AlignCenter);
    nota->setStyleSheet(QStringLiteral("color: " COR_AMBAR_ESCURO "; font-size: 11px;"));
    l->addWidget(nota);

    auto *cab = new QHBoxLayout;
    cab->setSpacing(8);
    auto *cz = new QLabel(QStringLiteral("Zona  /  Zone"), p);
    auto *cm = new QLabel(QStringLiteral("Mesas  /  Tables"), p);
    for (QLabel *c : {cz, cm})
        c->setStyleSheet(QStringLiteral("color: " COR_CINZA_400 "; font-size: 10px;"));
    cm->setFixedWidth(120);
    cab->addWidget(cz, 1);
    cab->addWidget(cm);
    // Room for the remove button of the rows below: its 44 px plus the row spacing of 8. It keeps
    // the tables heading above the spin boxes while those buttons show; change the three numbers
    // together.
    cab->addSpacing(52);
    l->addLayout(cab);

    // A layout of its own, so that rows added later land between the headings and the add button
    // instead of at the end of the page.
    zonasLayout = new QVBoxLayout;
    zonasLayout->setSpacing(6);
    l->addLayout(zonasLayout);

    auto *adicionar = new QPushButton(QStringLiteral("➕  Adicionar zona  /  Add zone  /  Zone toevoegen"), p);
    adicionar->setObjectName(QStringLiteral("adicionarZona"));
    adicionar->setAutoDefault(false);
    adicionar->setMinimumHeight(44);
    // A new row starts with no name on purpose of the check in aplicar(): the wizard does not
    // finish until the owner has named it or removed it.
    connect(adicionar, &QPushButton::clicked, this, [this] { adicionarZona(QString(), 4); });
    l->addWidget(adicionar);
    l->addStretch(1);
    return p;
}

// ---- zone rows ----

void SetupWizardDialog::adicionarZona(const QString &nome, int mesas)
{
    // The struct is copied into zonas, but its pointers go on naming the same widgets. The row
    // widget serves as the row's identity, because an index would shift when an earlier row is
    // removed.
    LinhaZona z;
    z.linha = new QWidget;
    z.linha->setObjectName(QStringLiteral("linhaZona"));
    auto *h = new QHBoxLayout(z.linha);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    z.nome = new QLineEdit(nome, z.linha);
    z.nome->setMaxLength(40);
    instalarTecladoAlfanumerico(z.nome, QStringLiteral("Zona  /  Zone"), this, 40);
    z.mesas = new QSpinBox(z.linha);
    // The spin box clamps what it is given: 75 would become 60. Zero is allowed, so a zone may be
    // handed over without tables.
    z.mesas->setRange(0, 60);
    z.mesas->setValue(mesas);
    z.mesas->setFixedWidth(120);
    instalarTecladoSpin(z.mesas, QStringLiteral("Mesas  /  Tables"), this);
    z.remover = new QPushButton(QStringLiteral("✕"), z.linha);
    z.remover->setAutoDefault(false);
    z.remover->setFixedWidth(44);
    h->addWidget(z.nome, 1);
    h->addWidget(z.mesas);
    h->addWidget(z.remover);
    // The lambda keeps this pointer by value; z is local and gone by the time the button is
    // pressed.
    QWidget *linha = z.linha;
    connect(z.remover, &QPushButton::clicked, this, [this, linha] { removerZona(linha); });
    zonasLayout->addWidget(z.linha);
    zonas.append(z);
    atualizarBotoesRemover();
}

// Finds the row by its widget, takes it out of the layout and the list, and leaves at once, since
// the indexes have shifted. A widget that is not in the list changes nothing.
void SetupWizardDialog::removerZona(QWidget *linha)
{
    for (int i = 0; i < zonas.size(); ++i) {
        if (zonas.at(i).linha != linha)
            continue;
        zonasLayout->removeWidget(linha);
        linha->hide();
        // The call comes from the clicked signal of a button inside this row, so deleting the row
        // now would destroy the button while it is still emitting. The deletion waits for the
        // event loop, and the row is hidden meanwhile.
        linha->deleteLater();
        zonas.removeAt(i);
        break;
    }
    // Keeps at least one row on the page, as a blank one with 4 tables. aplicar() loops over
    // zonas, and an empty list would pass its name check without a single zone.
    if (zonas.isEmpty())
        adicionarZona(QString(), 4);
    atualizarBotoesRemover();
}

// Must run after each change to zonas: going from one row to two brings the button back on the
// first row as well, and going from two to one hides it on the row that is left.
void SetupWizardDialog::atualizarBotoesRemover()
{
    for (const LinhaZona &z : zonas)
        z.remover->setVisible(zonas.size() >= 2);
}

// ---- steps ----

void SetupWizardDialog::irPara(int indice)
{
    // After construction the page changes only here, so the step label, buttons and sizes stay in
    // line with it. Call this instead of setCurrentIndex().
    paginas->setCurrentIndex(indice);
    atualizarPasso();
}

// Brings everything around the stack in line with the current page. It only reads the index, so
// calling it again for the same page does no harm beyond scrolling to the top.
void SetupWizardDialog::atualizarPasso()
{
    const int atual = paginas->currentIndex();
    for (int i = 0; i < paginas->count(); ++i) {
        // A stacked layout sizes itself for its largest page. An Ignored vertical policy takes the
        // hidden pages out of that sum, and the current one must be put back to Preferred, or it
        // would count as having no height.
        if (i == atual)
            paginas->widget(i)->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        else
            paginas->widget(i)->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    }
    // Makes the scroll area ask for the size again under the new policies.
    paginas->updateGeometry();
    // The pages share one scroll bar, so without this a step would open at the place where the
    // previous one was left.
    area->verticalScrollBar()->setValue(0);
    // Indexes start at 0 and the steps shown at 1: page 3 reads "4 de 4". The total is written in
    // the text, so a new page means changing it here, along with the test for 3 below.
    passoLabel->setText(QStringLiteral("Passo %1 de 4   /   Step %1 of 4   /   Stap %1 van 4").arg(atual + 1));
    voltarBotao->setVisible(atual >= 1);
    seguinteBotao->setText(atual == 3 ? QStringLiteral("Concluir  /  Finish  /  Voltooien")
                                      : QStringLiteral("Seguinte  /  Next  /  Volgende"));
}

void SetupWizardDialog::mostrarErro(const QString &texto)
{
    erroLabel->setText(texto);
    erroLabel->show();
}

void SetupWizardDialog::esconderErro()
{
    erroLabel->clear();
    erroLabel->hide();
}

// Drops the message, which belonged to the page being left, and keeps all that was typed. On the
// first page it goes nowhere.
void SetupWizardDialog::voltar()
{
    esconderErro();
    if (paginas->currentIndex() >= 1)
        irPara(paginas->currentIndex() - 1);
}

// Each case either shows a message and returns on the same page, or ends by going to the next one.
// Nothing is copied aside: aplicar() reads the widgets again, so a later change to a field must
// pass through here again, which going back and forward ensures.
void SetupWizardDialog::avancar()
{
    esconderErro();
    switch (paginas->currentIndex()) {
    case 0: {
        QAbstractButton *b = grupoPais->checkedButton();
        const QString codigo = b ? b->property("codigo").toString() : QStringLiteral("PT");
        QLineEdit *pais = camposEmpresa.at(CampoPais);
        const QString atual = pais->text().trimmed();
        // Replaces the country only while it is empty or still the wizard's own text. With
        // "Portugal" in place, choosing MZ writes "Moçambique"; if the owner typed "Angola", the
        // field stays, whatever module is chosen. paisPosto remembers the last text put there, so
        // going back and choosing again still works.
        if (atual.isEmpty() || atual == paisPosto) {
            paisPosto = nomePais(codigo);
            pais->setText(paisPosto);
        }
        // The tax number's caption follows the country; it is rich text, so the asterisk has to be
        // added again each time.
        nifLabel->setText(rotuloNif(codigo).toHtmlEscaped() + kAsterisco);
        irPara(1);
        return;
    }
    case 1: {
        // Text made only of spaces counts as empty. One message serves all six fields, so the
        // order of the list does not matter.
        for (int i : {int(CampoNome), int(CampoNif), int(CampoMorada), int(CampoLocalidade), int(CampoPais),
                      int(CampoEmail)}) {
            if (camposEmpresa.at(i)->text().trimmed().isEmpty()) {
                mostrarErro(QStringLiteral("Preenche os campos obrigatórios (*).\nFill in the required fields (*).\n"
                                           "Vul de verplichte velden (*) in."));
                return;
            }
        }
        // A Portuguese shop cannot issue documents under a number that fails its check digit.
        QAbstractButton *b = grupoPais->checkedButton();
        const QString nif = camposEmpresa.at(CampoNif)->text().trimmed();
        // No checked country counts as Portugal, as in the first step. The generic number is
        // refused by a test of its own, whatever the validity check says of it. For the other
        // countries the number only has to be filled in.
        if ((!b || b->property("codigo").toString() == QLatin1String("PT"))
            && (!nifPortuguesValido(nif) || nif == kNifGenerico)) {
            mostrarErro(QStringLiteral("NIF inválido: confirma os nove algarismos.\n"
                                       "Invalid tax number: check the nine digits.\n"
                                       "Ongeldig fiscaal nummer: controleer de negen cijfers."));
            return;
        }
        static const QRegularExpression email(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
        if (!email.match(camposEmpresa.at(CampoEmail)->text().trimmed()).hasMatch()) {
            mostrarErro(QStringLiteral("Email inválido.\nInvalid email.\nOngeldig e-mailadres."));
            return;
        }
        irPara(2);
        return;
    }
    case 2: {
        const QString pin = adminPin->text().trimmed();
        if (adminNome->text().trimmed().isEmpty()) {
            mostrarErro(QStringLiteral("Introduz um nome.\nEnter a name.\nVoer een naam in."));
            return;
        }
        // The PIN checks run from form to content: kind of digit, length, weakness, match with the
        // second field. Each has its own message, and the weakness test sees only a PIN of the
        // right form.
        if (RegrasPin::recusaForma(pin) == QLatin1String("erro.pin_numerico")) {
            // Six digits of another script are not six digits from 0 to 9.
            const QString chave = QStringLiteral("erro.pin_numerico");
            // Reads the three language tables directly, because the wizard shows its messages in
            // all three at once instead of in the chosen language.
            mostrarErro(I18n::tabelaPt().value(chave) + QLatin1Char('\n') + I18n::tabelaEn().value(chave) + QLatin1Char('\n')
                        + I18n::tabelaNl().value(chave));
            return;
        }
        if (!RegrasPin::formaValida(pin)) {
            mostrarErro(QStringLiteral("O PIN deve ter exatamente 6 algarismos.\nThe PIN must be exactly 6 digits.\n"
                                       "De PIN moet precies 6 cijfers hebben."));
            return;
        }
        if (RegrasPin::fraco(pin)) {
            mostrarErro(QStringLiteral("PIN demasiado fácil: evita algarismos repetidos ou seguidos.\n"
                                       "PIN too easy: avoid repeated or consecutive digits.\n"
                                       "PIN te makkelijk: vermijd herhaalde of opeenvolgende cijfers."));
            return;
        }
        // Compared last and trimmed on both sides, so a stray space does not count as a
        // difference.
        if (pin != adminPinConfirmar->text().trimmed()) {
            mostrarErro(QStringLiteral("Os PINs não coincidem.\nThe PINs don't match.\nDe PIN's komen niet overeen."));
            return;
        }
        irPara(3);
        return;
    }
    // The zones page has no check here; aplicar() does it before storing.
    default:
        aplicar();
        return;
    }
}

void SetupWizardDialog::reject()
{
    // Escape or closing asks first: leaving stores nothing of what was typed.
    QMessageBox pergunta(QMessageBox::Question, QStringLiteral("Tarvelo POS"),
                         QStringLiteral("Sair do assistente sem concluir? Nada do que escreveste fica gravado.\n"
                                        "Leave the setup unfinished? Nothing you typed is saved.\n"
                                        "De installatie onafgemaakt verlaten? Er wordt niets opgeslagen."),
                         QMessageBox::Yes | QMessageBox::No, this);
    pergunta.setObjectName(QStringLiteral("perguntaSair"));
    pergunta.button(QMessageBox::Yes)->setText(QStringLiteral("Sair  /  Leave  /  Verlaten"));
    pergunta.button(QMessageBox::No)->setText(QStringLiteral("Continuar  /  Stay  /  Doorgaan"));
    // Touch-sized buttons and a text that is not squeezed into a narrow column.
    pergunta.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { min-width: 520px; } "
                                          "QPushButton { min-height: 52px; min-width: 220px; padding: 0 16px; }"));
    // Enter then means staying, so a hurried key press does not throw the typed data away.
    pergunta.setDefaultButton(QMessageBox::No);
    // On any answer but Yes the base class is not called, so the dialog stays open with its fields
    // as they were.
    if (pergunta.exec() == QMessageBox::Yes)
        QDialog::reject();
}

namespace {

const QString kTituloConfiguracao = QStringLiteral("Configuração  /  Configuration  /  Configuratie");

// Returns only once the notice is closed, so the caller goes on, and the wizard disappears, after
// the owner has dismissed it. Plain text, since the message can carry error texts from the
// database or the sync client.
void avisoConfiguracao(QWidget *pai, const QString &texto)
{
    QMessageBox caixa(QMessageBox::Warning, kTituloConfiguracao, texto, QMessageBox::Ok, pai);
    caixa.setObjectName(QStringLiteral("avisoConfiguracao"));
    caixa.setTextFormat(Qt::PlainText);
    caixa.setStyleSheet(QStringLiteral("QPushButton { min-height: 44px; min-width: 120px; }"));
    caixa.exec();
}

} // namespace

// Returns the result of the restore, with the reason for a failure in erro. The progress dialog
// lives on the stack, so it disappears on return whether the restore worked or not.
bool SetupWizardDialog::restaurarComProgresso(WebSyncClient &cliente, QString &erro)
{
    // Modal over the wizard: the restore lets events run, user input never.
    QProgressDialog progresso(QStringLiteral("A restaurar o histórico da loja…\nRestoring the store's history…\n"
                                             "De geschiedenis van de winkel wordt hersteld…"),
                              QString(), 0, 0, this);
    progresso.setObjectName(QStringLiteral("progressoRestauro"));
    progresso.setWindowTitle(kTituloConfiguracao);
    progresso.setWindowModality(Qt::ApplicationModal);
    progresso.setCancelButton(nullptr);
    // By default the dialog resets and hides itself on reaching its maximum. That would free the
    // wizard for input while the restore may still be running, so it stays until this method
    // returns.
    progresso.setAutoClose(false);
    progresso.setAutoReset(false);
    // Shows it at once instead of after the usual delay. Until the first signal brings a total,
    // the range 0 to 0 gives a bar that only signals activity.
    progresso.setMinimumDuration(0);
    progresso.setMinimumWidth(480);
    // The progress dialog is the context object, so the connection ends with it and the captured
    // reference is not used after its life. The maximum is set first, so that the value falls
    // within the range.
    connect(db, &DatabaseManager::progressoRestauro, &progresso, [&progresso](int feitos, int total) {
        progresso.setMaximum(total);
        progresso.setValue(feitos);
    });
    progresso.show();
    return cliente.restaurarHistorico(erro);
}

// A cancelled choice or a refused file leaves the wizard open. Once the import succeeds the wizard
// closes whatever the server answers: each later failure is only collected in problemas and shown
// at the end.
void SetupWizardDialog::importarConfiguracao()
{
    const QString caminho = EscolhaFicheiro::escolherFicheiro(
        this, QStringLiteral("Configuração da loja  /  Store configuration  /  Winkelconfiguratie"),
        QStringLiteral("JSON (*.json)"));
    if (caminho.isEmpty())
        return;
    const QVariantMap importado = db->importarConfigJsonQml(caminho, false, false);
    if (!importado.value(QStringLiteral("ok")).toBool()) {
        avisoConfiguracao(this, importado.value(QStringLiteral("erro")).toString());
        return;
    }

    // Declared outside the block, because the block exists to end the wait cursor before the
    // notice is shown, while the client is released further down.
    std::unique_ptr<WebSyncClient> cliente;
    QStringList problemas;
    {
        const CursorEspera espera;
        cliente = std::make_unique<WebSyncClient>(db, this);
        cliente->carregarConfigDaBd();
        const QString historico = QStringLiteral("Histórico / History / Geschiedenis: ");
        bool vazia = false;
        QString nomeLoja;
        QString erro;
        // Three outcomes: the server gives no answer, and local data stays untouched; the store is
        // empty there, so there is nothing to restore and the history is marked as checked; or it
        // has history, which has to replace the local data.
        if (!cliente->lojaVaziaNoServidor(vazia, nomeLoja, erro)) {
            problemas << historico + erro;
        } else if (vazia) {
            if (!db->configSet(QStringLiteral("sync_historico_verificado"), QStringLiteral("1")))
                problemas << historico + db->ultimoErro();
        } else {
            QString copia;
            // The order protects the local data: if the backup fails, || stops before the reset,
            // and the restore runs only after both succeed. The history is marked as checked only
            // at the end of the chain, so a restore that fails halfway leaves no mark.
            if (!db->backupSeguranca(copia, erro) || !db->resetDadosLocais(erro))
                problemas << historico + erro;
            else if (!restaurarComProgresso(*cliente, erro))
                problemas << historico + erro;
            else if (!db->configSet(QStringLiteral("sync_historico_verificado"), QStringLiteral("1")))
                problemas << historico + db->ultimoErro();
        }
        // Tried even when the history part failed, so one notice can report both problems.
        if (!cliente->sincronizarAgora(erro))
            problemas << QStringLiteral("Catálogo / Catalog / Catalogus: ") + erro;
    }

    if (!problemas.isEmpty())
        avisoConfiguracao(
            this, QStringLiteral("A loja ficou configurada, mas nem tudo sincronizou já:\n"
                                 "Store configured, but not everything synced yet:\n"
                                 "Winkel geconfigureerd, maar nog niet alles is gesynchroniseerd:\n\n")
                      + problemas.join(QLatin1Char('\n'))
                      + QStringLiteral("\n\nVerificar em Gestão > Sincronismo assim que possível, antes de começar a vender.\n"
                                       "Check Management > Sync as soon as possible, before starting to sell.\n"
                                       "Controleer Beheer > Synchronisatie zo snel mogelijk, voordat je begint te verkopen."));
    // Set after the notice. If it cannot be stored, that only goes to the log and the wizard still
    // closes, since the import itself is already done.
    if (!db->configSet(QStringLiteral("setup_concluido"), QStringLiteral("1")))
        qWarning().noquote() << "Assistente: setup_concluido não gravado —" << db->ultimoErro();
    // Releases the client before accept() hands control back, instead of at the end of the method.
    cliente.reset();
    accept();
}

// Collects all four pages and stores them in one call. When something is refused the dialog stays
// open with its fields intact, so the owner can correct it and press Finish again.
void SetupWizardDialog::aplicar()
{
    esconderErro();
    QAbstractButton *idioma = grupoIdioma->checkedButton();
    QAbstractButton *pais = grupoPais->checkedButton();
    if (!idioma || !pais)
        return;
    for (const LinhaZona &z : zonas) {
        if (z.nome->text().trimmed().isEmpty()) {
            irPara(3);
            mostrarErro(QStringLiteral("Todas as zonas precisam de um nome.\nEvery zone needs a name.\n"
                                       "Elke zone heeft een naam nodig."));
            return;
        }
    }

    DadosAssistente d;
    d.idioma = idioma->property("codigo").toString();
    d.moduloFiscal = pais->property("codigo").toString();
    // Optional fields go along even when empty, so clearing a value that came prefilled hands over
    // an empty text instead of leaving the key out.
    for (int i = 0; i < camposEmpresa.size(); ++i)
        d.loja.append({QString::fromLatin1(kCampos[i].chave), camposEmpresa.at(i)->text().trimmed()});
    d.adminNome = adminNome->text().trimmed();
    d.adminPin = adminPin->text().trimmed();
    for (const LinhaZona &z : zonas)
        d.zonas.append({z.nome->text().trimmed(), z.mesas->value()});

    QString erro;
    // The database reports through passo which part failed, which decides the page to return to.
    // Without a database the call is skipped and passo stays at Nenhum, so the last branch shows
    // just its own sentence.
    PassoAssistente passo = PassoAssistente::Nenhum;
    if (!db || !db->aplicarAssistenteInicial(d, erro, passo)) {
        QString texto;
        // The page is changed before the message is shown, so the owner sees the error next to the
        // fields it concerns. The database's own text is preferred, with a general one when it
        // gives none.
        if (passo == PassoAssistente::Administrador) {
            irPara(2);
            texto = erro.isEmpty() ? QStringLiteral("Erro ao criar o utilizador.\nError creating the user.\n"
                                                    "Fout bij aanmaken gebruiker.")
                                   : erro;
        } else if (passo == PassoAssistente::Zonas) {
            irPara(3);
            texto = erro.isEmpty() ? QStringLiteral("Erro ao criar as zonas.\nError creating the zones.\n"
                                                    "Fout bij aanmaken zones.")
                                   : erro;
        } else {
            texto = QStringLiteral("Nada foi gravado.\nNothing was saved.\nEr is niets opgeslagen.");
            if (!erro.isEmpty())
                texto += QStringLiteral("\n\n") + erro;
        }
        mostrarErro(texto);
        return;
    }
    // Runs only after the data is stored, since it loads from the database, and before accept(),
    // so the code that opened the wizard goes on with this already done.
    AppFiscal::carregar(db);
    accept();
}
