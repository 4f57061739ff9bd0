/*
 * Provides the customer dialogs and the helpers they share: style sheet, message box, amount
 * parsing and list filling. The picker shows a filtered list and opens the editor to create a
 * customer, to change one, or to complete an address before the choice is accepted. The editor
 * works on a copy and hands the result back through its reference parameter only after the
 * database has saved it. Both dialogs run modally on the stack, so their signal handlers can
 * capture local variables by reference.
 */
#include "ui/clientes/DialogosClientes.h"

#include "clientes/Cliente.h"
#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ModuloFiscal.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/teclados/Teclados.h"

#include <QColor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString t(const QString &chave)
{
    return I18n::t(chave);
}

// Whether a search text reads as a customer's tax number of the module: digits
// only where the numbers are (the NIF, the NUIT); elsewhere letters and digits,
// at least one digit among them (a VAT number), not a name.
bool pareceNif(const QString &texto, const QString &modulo)
{
    // One unsuitable character rejects the whole text, and so does a text without digits. With
    // digits-only numbers "5001" passes and "PT5001" does not; where letters are allowed both
    // pass, while "Ana" fails for lack of a digit and "Rua 5" fails on its space.
    if (texto.isEmpty())
        return false;
    const bool soDigitos = nifClienteSoDigitos(modulo);
    bool algarismo = false;
    for (const QChar c : texto) {
        if (c.isDigit())
            algarismo = true;
        else if (soDigitos || !c.isLetter())
            return false;
    }
    return algarismo;
}

} // namespace

// Fields, rows and buttons are 44 px high: the dialogs are used at the counter.
QString estiloDialogosClientes()
{
    // The colour macros must be string literals, since they are joined with the neighbouring
    // pieces at compile time inside QStringLiteral. The #primario and #metodo rules match on
    // objectName, so a button loses its special look if its object name is changed.
    return QStringLiteral(
        "QDialog { background: " COR_FUNDO_CAMPO "; border: 1px solid " COR_CINZA_700 "; }"
        "QLabel { color: " COR_CINZA_300 "; background: transparent; border: none; }"
        "QLineEdit { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; border-radius: 6px; color: "
        COR_CINZA_100 "; padding: 8px; font-size: 14px; min-height: 26px; }"
        "QLineEdit:focus { border: 1px solid " COR_AMBAR "; }"
        "QLineEdit:disabled { color: " COR_CINZA_500 "; }"
        "QListWidget { background: " COR_FUNDO_CABECALHO "; border: 1px solid " COR_CINZA_700 "; color: " COR_CINZA_200
        "; font-size: 14px; }"
        "QListWidget::item { padding: 10px 8px; border-bottom: 1px solid " COR_CINZA_800 "; }"
        "QListWidget::item:selected { background: " COR_AZUL_SELECAO "; color: " COR_BRANCO "; }"
        "QCheckBox { color: " COR_CINZA_200 "; font-size: 14px; spacing: 10px; padding: 6px 0; min-height: 32px; }"
        "QPushButton { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_700 "; border-radius: 8px;"
        " padding: 10px 14px; font-size: 14px; color: " COR_CINZA_200 "; min-height: 22px; }"
        "QPushButton:hover { background: " COR_CINZA_700 "; border: 1px solid " COR_AMBAR "; }"
        "QPushButton:disabled { color: " COR_CINZA_600 "; }"
        "QPushButton#primario { background: " COR_VERDE_BOTAO_REALCE "; color: " COR_BRANCO "; font-weight: bold;"
        " border: none; min-height: 24px; }"
        "QPushButton#primario:hover { background: " COR_VERDE_BOTAO "; }"
        "QPushButton#primario:disabled { background: " COR_VERDE_BOTAO_FUNDO "; color: " COR_CINZA_500 "; }"
        "QPushButton#metodo:checked { background: " COR_AMBAR "; color: " COR_FUNDO_CAMPO "; font-weight: bold; }"
        "QScrollArea { border: none; background: transparent; }");
}

void caixaMensagemSimples(QWidget *pai, QMessageBox::Icon icone, const QString &titulo, const QString &texto)
{
    // Plain text keeps Qt from reading a customer name or database error that contains "<" as rich
    // text. The call blocks until the box is closed.
    QMessageBox box(icone, titulo, texto, QMessageBox::Ok, pai);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Reads an amount typed with a comma or a point as decimal separator. Spaces, including the
// no-break (U+00A0) and narrow no-break (U+202F) ones, are dropped first: "1 234,50" becomes
// "1234.50" and gives 1234.5. Empty or unreadable text gives 0.0, so a caller cannot tell it from
// a typed zero.
double valorDeTexto(const QString &texto)
{
    QString s = texto.trimmed();
    s.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).remove(QChar(0x202F));
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = s.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// Writes two decimals and no thousands separator, so 1234.5 becomes "1234,50", a form that
// valorDeTexto reads back unchanged.
QString valorParaTexto(double valor)
{
    return QString::number(valor, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Fills the list and clientes together so that row i shows clientes[i]; callers rely on that index
// match. When there is nothing to show, the list gets one message row while clientes stays empty,
// so a row number must be checked against clientes.size() before use. Returns false only when the
// read failed; a null db counts as an empty result.
bool preencherListaClientes(QListWidget *lista, DatabaseManager *db, const QString &filtro, QList<Cliente> &clientes)
{
    lista->clear();
    // Long names wrap instead of hiding the tax number behind a scroll bar.
    lista->setWordWrap(true);
    lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bool lido = true;
    clientes = db ? db->clientesListar(filtro, &lido) : QList<Cliente>();
    if (!lido) {
        // Drops whatever a failed read may have delivered, so that the message row cannot be
        // matched to a customer.
        clientes.clear();
        auto *motivo = new QListWidgetItem(I18n::t(QStringLiteral("clientes.erro_leitura"),
                                                   {{QStringLiteral("erro"), db->ultimoErro()}}));
        // Without flags the row can be neither selected nor activated; it only carries the
        // message.
        motivo->setFlags(Qt::NoItemFlags);
        motivo->setForeground(QColor(QStringLiteral(COR_VERMELHO_CLARO)));
        lista->addItem(motivo);
        return false;
    }
    for (const Cliente &c : std::as_const(clientes)) {
        // Passing both values in one arg call fills the two places in a single pass, so a name
        // containing "%2" is not replaced by the tax number.
        QString texto = QStringLiteral("%1   \u00B7   %2").arg(c.nome, c.contribuinte);
        if (valorMaior(c.saldo, 0.0))
            texto += QStringLiteral("   \u00B7   %1 %2").arg(t(QStringLiteral("clientes.em_divida")),
                                                          AppFiscal::fmtMoeda(c.saldo));
        lista->addItem(texto);
    }
    if (clientes.isEmpty()) {
        auto *vazio = new QListWidgetItem(t(QStringLiteral("clientes.nenhum")));
        vazio->setFlags(Qt::NoItemFlags);
        lista->addItem(vazio);
    }
    return true;
}

// Edits cliente, or creates it when novo is true. The parameter is overwritten only after a
// successful save, so on cancel it still holds what the caller passed. Returns true only if the
// record was saved.
bool dialogoCliente(QWidget *pai, DatabaseManager *db, Cliente &cliente, bool novo, int operador_id)
{
    if (!db)
        return false;
    const QString titulo = t(novo ? QStringLiteral("clientes.novo_titulo") : QStringLiteral("clientes.editar_titulo"));
    QDialog dlg(pai);
    dlg.setObjectName(QStringLiteral("dialogoCliente"));
    dlg.setWindowTitle(titulo);
    dlg.setMinimumWidth(440);
    dlg.setStyleSheet(estiloDialogosClientes());
    auto *raiz = new QVBoxLayout(&dlg);
    raiz->setContentsMargins(20, 18, 20, 16);
    raiz->setSpacing(10);

    auto *obrig = new QLabel(t(QStringLiteral("clientes.obrigatorios")));
    obrig->setStyleSheet(QStringLiteral("color: " COR_CINZA_400 "; font-size: 12px;"));
    raiz->addWidget(obrig);

    auto *form = new QFormLayout;
    form->setSpacing(8);
    raiz->addLayout(form);
    // Builds one labelled row. The star is only a visual mark; the check for required fields is
    // made separately in the save handler, so a change to one needs the same change in the other.
    const auto campo = [&](const char *nome, const QString &chave, bool obrigatorio, const QString &valor) {
        auto *e = new QLineEdit(valor);
        e->setObjectName(QLatin1String(nome));
        form->addRow(t(chave) + (obrigatorio ? QStringLiteral(" *") : QString()), e);
        return e;
    };
    QLineEdit *eNome = campo("campoNome", QStringLiteral("clientes.nome"), true, cliente.nome);
    QLineEdit *eNif = campo("campoNif", QStringLiteral("clientes.nif"), true, cliente.contribuinte);
    QLineEdit *eMorada = campo("campoMorada", QStringLiteral("clientes.morada"), true, cliente.morada);
    QLineEdit *eCp = campo("campoCodPostal", QStringLiteral("clientes.cod_postal"), true, cliente.cod_postal);
    QLineEdit *eLocal = campo("campoLocalidade", QStringLiteral("clientes.localidade"), true, cliente.localidade);
    QLineEdit *eTel = campo("campoTelefone", QStringLiteral("clientes.telefone"), false, cliente.telefone);
    QLineEdit *eEmail = campo("campoEmail", QStringLiteral("clientes.email"), false, cliente.email);
    QLineEdit *eLimite = campo("campoLimite", QStringLiteral("clientes.limite"), false,
                               valorParaTexto(cliente.limite_credito));
    eNif->setMaxLength(20);
    // The tax number is the key under which the record is looked up, so it can be typed only for a
    // new customer.
    eNif->setEnabled(novo);
    eCp->setMaxLength(20);
    instalarTecladoAlfanumerico(eNome, t(QStringLiteral("clientes.nome")), &dlg, 120);
    instalarTecladoNif(eNif, t(QStringLiteral("clientes.nif")), &dlg, 20);
    instalarTecladoAlfanumerico(eMorada, t(QStringLiteral("clientes.morada")), &dlg, 150);
    instalarTecladoAlfanumerico(eCp, t(QStringLiteral("clientes.cod_postal")), &dlg, 20);
    instalarTecladoAlfanumerico(eLocal, t(QStringLiteral("clientes.localidade")), &dlg, 80);
    instalarTecladoTextoNumerico(eTel, t(QStringLiteral("clientes.telefone")), &dlg, 30);
    instalarTecladoAlfanumerico(eEmail, t(QStringLiteral("clientes.email")), &dlg, 120);
    instalarTecladoNumerico(eLimite, t(QStringLiteral("clientes.limite")), &dlg, false, 2, true);

    // Read once when the dialog opens and used twice: to enable the field here and to decide in
    // the save handler whether its value is taken over.
    const bool podeLimite = db->operadorPodePermissao(operador_id, QStringLiteral("misc_limite_credito"));
    eLimite->setToolTip(t(QStringLiteral("clientes.limite_zero")));
    eLimite->setEnabled(podeLimite);

    auto *notaZero = new QLabel(t(QStringLiteral("clientes.limite_zero")));
    notaZero->setStyleSheet(QStringLiteral("color: " COR_CINZA_400 "; font-size: 11px;"));
    raiz->addWidget(notaZero);
    if (!podeLimite) {
        auto *nota = new QLabel(t(QStringLiteral("clientes.limite_sem_permissao")));
        nota->setObjectName(QStringLiteral("notaSemPermissao"));
        nota->setWordWrap(true);
        nota->setStyleSheet(QStringLiteral("color: " COR_CINZA_400 "; font-size: 11px;"));
        raiz->addWidget(nota);
    }

    auto *botoes = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    QPushButton *guardar = botoes->button(QDialogButtonBox::Save);
    guardar->setText(t(QStringLiteral("comum.guardar")));
    guardar->setObjectName(QStringLiteral("primario"));
    botoes->button(QDialogButtonBox::Cancel)->setText(t(QStringLiteral("comum.cancelar")));
    raiz->addWidget(botoes);
    QObject::connect(botoes, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    // Connected to the button's click instead of accept, so that a failed check or save leaves the
    // dialog open with the typed values intact. The order matters: required fields first, then the
    // duplicate check, then the save, and accept only at the end.
    QObject::connect(guardar, &QPushButton::clicked, &dlg, [&]() {
        // Starting from a copy carries over the members that have no field on the form, and keeps
        // cliente untouched while something can still fail. A negative limit is raised to 0
        // further down, so -50 is stored as 0, which means no limit.
        Cliente c = cliente;
        c.nome = eNome->text().trimmed();
        // A stored customer's number cannot change: it stays as stored, so the save finds its row.
        if (novo)
            c.contribuinte = nifClienteNormalizado(eNif->text(), AppFiscal::modulo());
        c.morada = eMorada->text().trimmed();
        c.cod_postal = eCp->text().trimmed();
        c.localidade = eLocal->text().trimmed();
        c.telefone = eTel->text().trimmed();
        c.email = eEmail->text().trimmed();
        // Without the permission the stored limit stays, whatever the field shows.
        if (podeLimite)
            c.limite_credito = std::max(0.0, valorDeTexto(eLimite->text()));
        // Tested after trimming and normalising, so a field holding only spaces counts as empty.
        if (c.nome.isEmpty() || c.contribuinte.isEmpty() || c.morada.isEmpty() || c.cod_postal.isEmpty()
            || c.localidade.isEmpty()) {
            caixaMensagemSimples(&dlg, QMessageBox::Warning, titulo, t(QStringLiteral("erro.ft_cliente_incompleto")));
            return;
        }
        Cliente existente;
        bool lido = true;
        // When editing, the lookup is skipped and lido stays true, because the customer's own
        // record would otherwise be reported as a duplicate.
        const bool repetido = novo && db->clienteObter(c.contribuinte, existente, &lido);
        if (!lido) {
            // Whether the tax number is taken is not known: nothing is saved.
            caixaMensagemSimples(&dlg, QMessageBox::Warning, titulo,
                                 I18n::t(QStringLiteral("clientes.erro_leitura"),
                                         {{QStringLiteral("erro"), db->ultimoErro()}}));
            return;
        }
        if (repetido) {
            caixaMensagemSimples(&dlg, QMessageBox::Warning, titulo,
                                 I18n::t(QStringLiteral("clientes.nif_ja_existe"),
                                         {{QStringLiteral("nome"), existente.nome}}));
            return;
        }
        QString erro;
        if (!db->clienteGravar(c, erro, operador_id)) {
            caixaMensagemSimples(&dlg, QMessageBox::Warning, titulo, erro);
            return;
        }
        // Reading the record back gives the caller what the database really holds. If that read
        // fails the save has still succeeded, so the values just sent are used instead and the
        // dialog closes as normal.
        Cliente guardado;
        if (db->clienteObter(c.contribuinte, guardado))
            cliente = guardado;
        else
            cliente = c;
        dlg.accept();
    });
    eNome->setFocus();
    return dlg.exec() == QDialog::Accepted;
}

// Lets the operator pick, create or edit a customer and returns true once one is settled. Picking
// can write *escolhido before the address is complete, so callers should use its contents only
// when the result is true.
bool dialogoEscolherCliente(QWidget *pai, DatabaseManager *db, Cliente *escolhido, int operador_id)
{
    if (!db || !escolhido)
        return false;
    const QString titulo = t(QStringLiteral("clientes.escolher_titulo"));
    QDialog dlg(pai);
    dlg.setObjectName(QStringLiteral("dialogoEscolherCliente"));
    dlg.setWindowTitle(titulo);
    dlg.setMinimumSize(560, 520);
    dlg.setStyleSheet(estiloDialogosClientes());
    auto *raiz = new QVBoxLayout(&dlg);
    raiz->setContentsMargins(18, 16, 18, 14);
    raiz->setSpacing(10);

    auto *pesquisa = new QLineEdit;
    pesquisa->setObjectName(QStringLiteral("pesquisa"));
    pesquisa->setPlaceholderText(t(QStringLiteral("clientes.pesquisar")));
    instalarTecladoAlfanumerico(pesquisa, t(QStringLiteral("clientes.pesquisar")), &dlg, 60);
    raiz->addWidget(pesquisa);
    auto *lista = new QListWidget;
    lista->setObjectName(QStringLiteral("lista"));
    raiz->addWidget(lista, 1);

    auto *linha = new QHBoxLayout;
    auto *novoBtn = new QPushButton(QStringLiteral("+ ") + t(QStringLiteral("clientes.novo")));
    novoBtn->setObjectName(QStringLiteral("btnNovo"));
    auto *editarBtn = new QPushButton(t(QStringLiteral("clientes.editar")));
    editarBtn->setObjectName(QStringLiteral("btnEditar"));
    auto *cancelarBtn = new QPushButton(t(QStringLiteral("comum.cancelar")));
    auto *escolherBtn = new QPushButton(t(QStringLiteral("clientes.escolher")));
    escolherBtn->setObjectName(QStringLiteral("primario"));
    linha->addWidget(novoBtn);
    linha->addWidget(editarBtn);
    linha->addStretch(1);
    linha->addWidget(cancelarBtn);
    linha->addWidget(escolherBtn);
    raiz->addLayout(linha);

    // Mirrors the rows of lista and is refilled with them on each reload. The lambdas below hold
    // it by reference, which works because exec() runs inside this function.
    QList<Cliente> clientes;
    // The success flag can be ignored here, since a failed read already shows its reason as a row
    // in the list.
    const auto recarregar = [&]() { preencherListaClientes(lista, db, pesquisa->text(), clientes); };
    recarregar();
    // Each change to the search text queries the database again and replaces the whole list.
    QObject::connect(pesquisa, &QLineEdit::textChanged, &dlg, recarregar);
    QObject::connect(cancelarBtn, &QPushButton::clicked, &dlg, &QDialog::reject);

    // Gives the index of the current customer, or -1 if there is none. The bounds test also covers
    // the message row: it sits at row 0 while clientes has size 0, so 0 < 0 fails and the result
    // is -1.
    const auto atual = [&]() -> int {
        const int i = lista->currentRow();
        return (i >= 0 && i < clientes.size()) ? i : -1;
    };
    // Accepts at once when address, postal code and locality are all filled. Otherwise the editor
    // opens on the chosen record, where those fields are required, and the choice stands only if
    // it is saved; cancelling there returns to the picker, which stays open.
    const auto escolher = [&]() {
        const int i = atual();
        if (i < 0)
            return;
        *escolhido = clientes.at(i);
        if (!escolhido->morada.trimmed().isEmpty() && !escolhido->cod_postal.trimmed().isEmpty()
            && !escolhido->localidade.trimmed().isEmpty()) {
            dlg.accept();
            return;
        }
        caixaMensagemSimples(&dlg, QMessageBox::Information, titulo, t(QStringLiteral("clientes.completar_dados")));
        if (dialogoCliente(&dlg, db, *escolhido, false, operador_id))
            dlg.accept();
    };
    QObject::connect(escolherBtn, &QPushButton::clicked, &dlg, escolher);
    QObject::connect(lista, &QListWidget::itemDoubleClicked, &dlg, escolher);
    QObject::connect(novoBtn, &QPushButton::clicked, &dlg, [&]() {
        // A search that looks like a tax number was probably typed to find that customer, so it is
        // carried into the new record and need not be typed twice. Any other text leaves the form
        // blank.
        Cliente c;
        const QString filtro = pesquisa->text().trimmed();
        if (pareceNif(filtro, AppFiscal::modulo()))
            c.contribuinte = nifClienteNormalizado(filtro, AppFiscal::modulo());
        // A customer just created becomes the choice directly. No address check is needed here,
        // because the editor does not save without those fields.
        if (dialogoCliente(&dlg, db, c, true, operador_id)) {
            *escolhido = c;
            dlg.accept();
        }
    });
    QObject::connect(editarBtn, &QPushButton::clicked, &dlg, [&]() {
        const int i = atual();
        if (i < 0)
            return;
        // The editor gets a copy, and the list is then refreshed from the database instead of
        // being patched in place.
        Cliente c = clientes.at(i);
        if (dialogoCliente(&dlg, db, c, false, operador_id)) {
            recarregar();
            // After the reload the edited customer may have moved or may no longer match the
            // search, so the old row could belong to someone else. Clearing the current row makes
            // the operator select again before choosing.
            lista->setCurrentRow(-1);
        }
    });
    return dlg.exec() == QDialog::Accepted;
}
