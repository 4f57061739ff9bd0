/*
 * Shows the documents of a range of days in a modal window and runs the actions on the chosen one.
 * The list `guias` is the shared state: table row i shows entry i, so the current row is also the
 * index into the list, and a reload replaces list and rows together. An action takes the chosen
 * entry, calls the database or another dialog with it, and those that can change a document then
 * reload. Reloading frees the old entries, so an action that waits must hold copies, not pointers.
 */
#include "ui/guias/GuiasDialog.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "ui/CursorEspera.h"
#include "ui/clientes/DialogosClientes.h"
#include "ui/guias/EstiloGuias.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/teclados/Teclados.h"

#include <QDate>
#include <QLineEdit>
#include <QTime>
#include <QDateEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using I18n::t;

namespace {

// The new item has no owner until setItem hands it to the table, which then deletes it. With a
// null colour the cell keeps the colour of the style.
QTableWidgetItem *celula(const QString &texto, const char *cor = nullptr)
{
    auto *it = new QTableWidgetItem(texto);
    if (cor)
        it->setForeground(QColor(QString::fromLatin1(cor)));
    return it;
}

// A tool tip shows rich text when it looks like HTML: data goes escaped.
QString dicaSimples(const QString &texto)
{
    // Empty text stays empty so that no tool tip appears. The paragraph tag makes Qt read the rest
    // as rich text, which turns the escapes back: "a<b" is stored as "a&lt;b" and shown as "a<b".
    return texto.isEmpty() ? QString() : QStringLiteral("<p>%1</p>").arg(texto.toHtmlEscaped());
}

// "yyyy-MM-dd" as "dd/MM/yyyy"; empty when it is not a valid date. Read as
// ISO: a format string is parsed anew at every call, and a list has 500 rows.
QString dataCurta(const QString &iso)
{
    // A day that does not exist, such as 30 February, parses as invalid and leaves the cell empty.
    const QDate d = QDate::fromString(iso, Qt::ISODate);
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// "yyyy-MM-dd HH:mm:ss" as "dd/MM HH:mm"; empty when it is not a valid moment.
QString inicioCurto(const QString &texto)
{
    // Ten characters of date, one space and eight of time make 19. The size is tested first, so
    // at(10) stays within the text; a "T" in place of the space is refused.
    if (texto.size() != 19 || texto.at(10) != QLatin1Char(' '))
        return QString();
    // left(10) is the date and mid(11) skips the space to the time. The parts are checked
    // separately, and the year and the seconds are then dropped.
    const QDate d = QDate::fromString(texto.left(10), Qt::ISODate);
    const QTime h = QTime::fromString(texto.mid(11), Qt::ISODate);
    if (!d.isValid() || !h.isValid())
        return QString();
    return d.toString(QStringLiteral("dd/MM")) + QLatin1Char(' ') + h.toString(QStringLiteral("HH:mm"));
}

} // namespace

namespace {

// The list's window: its controls, the documents it shows and its actions.
class ListaGuias {
public:
    ListaGuias(QWidget *pai, DatabaseManager *db, int operadorId);
    // Loads before showing, so the rows and the button states are right when the window appears.
    // exec() returns only once the window is closed.
    void abrir()
    {
        recarregar();
        dlg.exec();
    }

private:
    void construirTopo(QVBoxLayout *lay);
    void construirTabela(QVBoxLayout *lay);
    void construirFundo(QVBoxLayout *lay);
    void ligar();
    const Guia *selecionada() const;
    void carregarLista();
    void preencherLinha(int i, const Guia &g, int linhas);
    void atualizarBotoes();
    void recarregar();
    void imprimir();
    void nova(const QString &tipo);
    void regresso();
    void comunicar();
    void anular();

    // Held by value and the parent of the controls below, which it deletes when it goes; the raw
    // pointers own nothing.
    QDialog dlg;
    DatabaseManager *db;
    int operadorId;
    QDateEdit *dtDe = nullptr;
    QDateEdit *dtAte = nullptr;
    QPushButton *btnNovaGT = nullptr;
    QPushButton *btnNovaGA = nullptr;
    QLabel *erroLista = nullptr;
    QTableWidget *tbl = nullptr;
    QPushButton *btnImprimir = nullptr;
    QPushButton *btnComunicar = nullptr;
    QPushButton *btnRegresso = nullptr;
    QPushButton *btnAnular = nullptr;
    QPushButton *btnFechar = nullptr;
    QList<Guia> guias;
};

ListaGuias::ListaGuias(QWidget *pai, DatabaseManager *db, int operadorId) : dlg(pai), db(db), operadorId(operadorId)
{
    dlg.setObjectName(QStringLiteral("listaGuias"));
    dlg.setWindowTitle(t(QStringLiteral("guia.titulo")));
    dlg.resize(1080, 640);
    dlg.setStyleSheet(QStringLiteral(CSS_GUIAS));
    auto *lay = new QVBoxLayout(&dlg);
    construirTopo(lay);
    construirTabela(lay);
    construirFundo(lay);
    // In a dialog, push buttons are auto-default, so Enter in a date field could press one. This
    // must follow the three builders, because findChildren sees only buttons that already exist.
    for (QPushButton *b : dlg.findChildren<QPushButton *>())
        b->setAutoDefault(false);
    // Connected last: the handlers use controls from all three builders, and setting up the dates
    // must not start a read.
    ligar();
}

// The range of days and the buttons for a new document.
void ListaGuias::construirTopo(QVBoxLayout *lay)
{
    auto *topo = new QHBoxLayout;
    topo->addWidget(new QLabel(t(QStringLiteral("guia.de")), &dlg));
    // The range starts as the 30 days before today up to today, by the program's own clock in
    // Relogio.
    dtDe = new QDateEdit(Relogio::hoje().addDays(-30), &dlg);
    dtDe->setObjectName(QStringLiteral("dtDe"));
    topo->addWidget(dtDe);
    topo->addWidget(new QLabel(t(QStringLiteral("guia.ate")), &dlg));
    dtAte = new QDateEdit(Relogio::hoje(), &dlg);
    dtAte->setObjectName(QStringLiteral("dtAte"));
    topo->addWidget(dtAte);
    for (QDateEdit *d : {dtDe, dtAte}) {
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        d->setCalendarPopup(true);
    }
    instalarTecladoDataHora(dtDe, t(QStringLiteral("guia.de")), &dlg);
    instalarTecladoDataHora(dtAte, t(QStringLiteral("guia.ate")), &dlg);
    topo->addStretch();
    btnNovaGT = new QPushButton(t(QStringLiteral("guia.nova_GT")), &dlg);
    btnNovaGT->setObjectName(QStringLiteral("primario"));
    btnNovaGT->setProperty("acao", QStringLiteral("novaGT"));
    btnNovaGA = new QPushButton(t(QStringLiteral("guia.nova_GA")), &dlg);
    btnNovaGA->setProperty("acao", QStringLiteral("novaGA"));
    topo->addWidget(btnNovaGT);
    topo->addWidget(btnNovaGA);
    lay->addLayout(topo);
}

// The read's failure line and the table of documents.
void ListaGuias::construirTabela(QVBoxLayout *lay)
{
    erroLista = new QLabel(&dlg);
    erroLista->setObjectName(QStringLiteral("aviso"));
    // The text comes from the database layer, so it is shown literally, even if it contains
    // something like markup. The line stays hidden until a read reports an error.
    erroLista->setTextFormat(Qt::PlainText);
    erroLista->setWordWrap(true);
    erroLista->hide();
    lay->addWidget(erroLista);

    tbl = new QTableWidget(&dlg);
    tbl->setObjectName(QStringLiteral("tblGuias"));
    // The column order is also fixed by the indexes in preencherLinha, by the stretched column 3
    // and by the resize list in carregarLista; change them together.
    tbl->setColumnCount(7);
    tbl->setHorizontalHeaderLabels({t(QStringLiteral("guia.col_documento")), t(QStringLiteral("guia.col_data")),
                                    t(QStringLiteral("guia.col_inicio")), t(QStringLiteral("guia.col_percurso")),
                                    t(QStringLiteral("guia.col_linhas")), t(QStringLiteral("guia.col_at")),
                                    t(QStringLiteral("guia.col_estado"))});
    tbl->verticalHeader()->hide();
    tbl->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbl->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Whole rows, one at a time, so that the current row stands for a single document.
    tbl->setSelectionMode(QAbstractItemView::SingleSelection);
    tbl->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    lay->addWidget(tbl, 1);
}

// The actions on the selected document and the close button.
void ListaGuias::construirFundo(QVBoxLayout *lay)
{
    auto *fundo = new QHBoxLayout;
    btnImprimir = new QPushButton(t(QStringLiteral("guia.imprimir")), &dlg);
    btnComunicar = new QPushButton(t(QStringLiteral("guia.comunicar")), &dlg);
    btnRegresso = new QPushButton(t(QStringLiteral("guia.regresso")), &dlg);
    btnAnular = new QPushButton(t(QStringLiteral("guia.anular")), &dlg);
    btnAnular->setObjectName(QStringLiteral("perigo"));
    btnImprimir->setProperty("acao", QStringLiteral("imprimir"));
    btnComunicar->setProperty("acao", QStringLiteral("comunicar"));
    btnRegresso->setProperty("acao", QStringLiteral("regresso"));
    btnAnular->setProperty("acao", QStringLiteral("anular"));
    for (QPushButton *b : {btnImprimir, btnComunicar, btnRegresso, btnAnular})
        fundo->addWidget(b);
    fundo->addStretch();
    btnFechar = new QPushButton(t(QStringLiteral("comum.fechar")), &dlg);
    fundo->addWidget(btnFechar);
    lay->addLayout(fundo);
}

// Either date reloads the list, a new selection only refreshes the buttons, and a double click
// prints. The lambdas capture `this`; `dlg` as context ends the connections with the window.
void ListaGuias::ligar()
{
    QObject::connect(dtDe, &QDateEdit::dateChanged, &dlg, [this] { recarregar(); });
    QObject::connect(dtAte, &QDateEdit::dateChanged, &dlg, [this] { recarregar(); });
    QObject::connect(tbl, &QTableWidget::itemSelectionChanged, &dlg, [this] { atualizarBotoes(); });
    QObject::connect(tbl, &QTableWidget::itemDoubleClicked, &dlg, [this] { imprimir(); });
    QObject::connect(btnNovaGT, &QPushButton::clicked, &dlg, [this]() { nova(QStringLiteral("GT")); });
    QObject::connect(btnNovaGA, &QPushButton::clicked, &dlg, [this]() { nova(QStringLiteral("GA")); });
    QObject::connect(btnImprimir, &QPushButton::clicked, &dlg, [this] { imprimir(); });
    QObject::connect(btnRegresso, &QPushButton::clicked, &dlg, [this] { regresso(); });
    QObject::connect(btnComunicar, &QPushButton::clicked, &dlg, [this] { comunicar(); });
    QObject::connect(btnAnular, &QPushButton::clicked, &dlg, [this] { anular(); });
    QObject::connect(btnFechar, &QPushButton::clicked, &dlg, &QDialog::reject);
}

// Gives a pointer into `guias`, valid only until the next carregarLista(). With no current row
// currentRow() is -1 and the result is null, so callers must test it.
const Guia *ListaGuias::selecionada() const
{
    const int row = tbl->currentRow();
    return row >= 0 && row < guias.size() ? &guias.at(row) : nullptr;
}

// Reads the range, shows or hides the error line, then rebuilds the rows. An empty error text
// hides the line left by an earlier failure.
void ListaGuias::carregarLista()
{
    QString erro;
    guias = db->listarGuias(dtDe->date(), dtAte->date(), &erro);
    erroLista->setText(erro);
    erroLista->setVisible(!erro.isEmpty());
    // One call brings the line counts of the whole list, keyed by document id. An id absent from
    // the hash gives 0.
    const QHash<qint64, int> contagens = db->contarLinhasGuias(guias);
    // Deletes the old cells and clears the selection but keeps the headers. `guias` is already the
    // new list here, so a selection handler run by this call indexes the new entries.
    tbl->clearContents();
    tbl->setRowCount(int(guias.size()));
    for (int i = 0; i < guias.size(); ++i)
        preencherLinha(i, guias.at(i), contagens.value(guias.at(i).id));
    // Column 3 is left out because it stretches over the remaining width.
    for (int c : {0, 1, 2, 4, 5, 6})
        tbl->resizeColumnToContents(c);
}

void ListaGuias::preencherLinha(int i, const Guia &g, int linhas)
{
    tbl->setItem(i, 0, celula(referenciaGuia(g)));
    tbl->setItem(i, 1, celula(dataCurta(g.d_doc)));
    tbl->setItem(i, 2, celula(inicioCurto(g.inicio_transporte)));
    tbl->setItem(i, 3, celula(g.carga_localidade + QStringLiteral(" → ") + g.descarga_localidade));
    tbl->setItem(i, 4, celula(QString::number(linhas)));
    // A state other than the two named ones falls to the last branch and keeps the grey set here.
    QString at;
    const char *cor = COR_CINZA_400;
    if (g.at_estado == QLatin1String("comunicada")) {
        at = t(QStringLiteral("guia.at_comunicada"));
        cor = COR_VERDE;
    } else if (g.at_estado == QLatin1String("erro")) {
        at = t(QStringLiteral("guia.at_erro"));
        cor = COR_LARANJA;
    } else {
        at = t(QStringLiteral("guia.at_nao_comunicada"));
    }
    // The code is added whatever the state. With state "comunicada" and code "X1" the cell reads
    // the translated label, then " · X1", in green.
    if (!g.at_codigo.isEmpty())
        at += QStringLiteral(" · ") + g.at_codigo;
    QTableWidgetItem *itAt = celula(at, cor);
    itAt->setToolTip(dicaSimples(g.at_msg));
    tbl->setItem(i, 5, itAt);
    // Cancellation has its own column, so a cancelled document still shows its communication state
    // beside it.
    tbl->setItem(i, 6, g.anulado ? celula(t(QStringLiteral("guia.anulada")), COR_ANULACAO)
                                 : celula(t(QStringLiteral("guia.normal")), COR_CINZA_300));
}

// With no document chosen all four buttons are off, and a cancelled one leaves only printing. A
// document in state "erro" can be communicated again, while a "comunicada" one cannot; the return
// is offered for type GA alone.
void ListaGuias::atualizarBotoes()
{
    const Guia *g = selecionada();
    btnImprimir->setEnabled(g);
    btnComunicar->setEnabled(g && !g->anulado && g->at_estado != QLatin1String("comunicada"));
    btnRegresso->setEnabled(g && !g->anulado && g->doc_type == QLatin1String("GA"));
    btnAnular->setEnabled(g && !g->anulado);
}

// The order matters: the button states are worked out from the entries that carregarLista() has
// just replaced.
void ListaGuias::recarregar()
{
    carregarLista();
    atualizarBotoes();
}

void ListaGuias::imprimir()
{
    if (const Guia *g = selecionada())
        GuiasDialog::imprimirGuia(&dlg, db, g->id);
}

// Opens the form with no lines, no origin and no recipient values. A false result leaves the list
// as it was.
void ListaGuias::nova(const QString &tipo)
{
    if (!GuiasDialog::novaGuia(&dlg, db, operadorId, tipo, {}, nullptr, {}))
        return;
    // Brings the end of the range to today. setDate signals only when the day differs, so the
    // reload below is needed for when the range already ended today.
    dtAte->setDate(Relogio::hoje());
    recarregar();
}

void ListaGuias::regresso()
{
    const Guia *g = selecionada();
    if (!g)
        return;
    // The form gets a local copy read by id, so the origin stays valid even if the list is
    // reloaded while the form is open. If the read fails, no form opens.
    Guia origem;
    if (!db->carregarGuia(g->id, origem))
        return;
    if (GuiasDialog::novaGuia(&dlg, db, operadorId, QStringLiteral("GA"), {}, &origem, {}))
        recarregar();
}

void ListaGuias::comunicar()
{
    // The list may be read again while the call waits, and its entries
    // freed: a copy and the id cross the call, the document is read
    // again by id after it.
    Guia antes;
    if (const Guia *g = selecionada())
        antes = *g;
    else
        return;
    const qint64 id = antes.id;
    QString erro;
    // The lambda fills `erro` by reference, and its result comes back through durante().
    const bool ok = CursorEspera::durante([&] { return db->comunicarGuiaAt(id, QStringLiteral("N"), erro); });
    Guia atual;
    // Should the second read fail, the earlier copy still supplies the reference for the message
    // title. After a success the fresh read matters, as the message shows the code held in
    // `atual`.
    if (!db->carregarGuia(id, atual))
        atual = antes;
    if (ok)
        caixaMensagemSimples(&dlg, QMessageBox::Information, referenciaGuia(atual),
                             t(QStringLiteral("guia.comunicada_ok"), {{QStringLiteral("cod"), atual.at_codigo}}));
    else
        caixaMensagemSimples(&dlg, QMessageBox::Warning, referenciaGuia(atual),
                             t(QStringLiteral("guia.at_falhou"), {{QStringLiteral("msg"), erro}}));
    // Reloads after a failure too, since the attempt may have changed the state or message shown
    // in the row.
    recarregar();
}

// Cancels the chosen document after two steps, a written reason and a yes/no question; leaving
// either one ends the method before the database is called.
void ListaGuias::anular()
{
    const Guia *g = selecionada();
    if (!g)
        return;
    // The id and title are copied now because the dialogs below run their own event loops, during
    // which a reload could free the entry behind `g`.
    const qint64 id = g->id;
    const QString titulo = referenciaGuia(*g);
    QInputDialog pedir(&dlg);
    pedir.setObjectName(QStringLiteral("motivoAnulacao"));
    pedir.setWindowTitle(titulo);
    pedir.setLabelText(t(QStringLiteral("guia.motivo_anulacao")));
    // Normal is already the default mode, but this call makes QInputDialog create its line edit,
    // which it otherwise does late. The findChild below needs it to exist.
    pedir.setTextEchoMode(QLineEdit::Normal);
    instalarTecladoAlfanumerico(pedir.findChild<QLineEdit *>(), t(QStringLiteral("guia.motivo_anulacao")), &pedir, 0);
    // A reason of three spaces trims to nothing and stops here. The trim serves only this test:
    // the reason is passed on as typed.
    if (pedir.exec() != QDialog::Accepted || pedir.textValue().trimmed().isEmpty())
        return;
    const QString motivo = pedir.textValue();
    if (!I18n::perguntarSimNao(&dlg, titulo, t(QStringLiteral("guia.confirmar_anular")), false))
        return;
    QString erro;
    const bool ok = CursorEspera::durante([&] { return db->anularGuia(id, motivo, operadorId, erro); });
    if (ok)
        caixaMensagemSimples(&dlg, QMessageBox::Information, titulo, t(QStringLiteral("guia.anulada_ok")));
    else
        caixaMensagemSimples(&dlg, QMessageBox::Critical, titulo, erro);
    recarregar();
}

} // namespace

// The temporary lives until the end of the statement, so the window and its list last for as long
// as abrir() runs. The unnamed last argument is ignored.
void GuiasDialog::abrirLista(QWidget *pai, DatabaseManager *db, int operadorId, const QString &)
{
    ListaGuias(pai, db, operadorId).abrir();
}
