/*
 * Finds articles and puts them on the print list: by code, by search, by family or by changed
 * price. The database turns the input into article ids. A code is handled on its own, because a
 * repeat adds a copy; the other ways end in adicionarArtigos(), which skips ids already listed.
 * Search results carry their ids in the list items, so a click needs no new query.
 */
#include "ui/etiquetas/EtiquetasWidget.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/etiquetas/EtiquetasComum.h"
#include "ui/etiquetas/ModeloListaEtiquetas.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

// Blocks until the box is closed. The text can hold a code just as it was typed or scanned, which
// is why it is not read as markup.
void informarEtiquetas(QWidget *pai, const QString &texto)
{
    QMessageBox caixa(QMessageBox::Information, I18n::t(QStringLiteral("nav.etiquetas")), texto, QMessageBox::Ok, pai);
    caixa.setTextFormat(Qt::PlainText);
    caixa.exec();
}

void EtiquetasWidget::adicionarPorCodigo()
{
    const QString codigo = editCodigo->text().trimmed();
    if (codigo.isEmpty() || !db)
        return;
    const int id = db->etiquetasIdPorCodigoQml(codigo);
    // Emptied before a message can open, so that the next code starts from an empty field.
    editCodigo->clear();
    // The database answers 0 when no article has this code.
    if (id == 0) {
        QApplication::beep();
        informarEtiquetas(this, I18n::t(QStringLiteral("etq.codigo_nao_encontrado"), {{QStringLiteral("codigo"), codigo}}));
        return;
    }
    // An article already listed gets one more copy instead of a second entry: scanned again at 2
    // copies, it goes to 3. lista and the model are both updated.
    for (QVariant &e : lista) {
        QVariantMap m = e.toMap();
        if (m.value(QStringLiteral("id")).toInt() != id)
            continue;
        const int copias = m.value(QStringLiteral("copias")).toInt() + 1;
        m.insert(QStringLiteral("copias"), copias);
        e = m;
        // A repeated scan touches one row only.
        modelo->definirCopias(id, copias);
        atualizarTitulo();
        return;
    }
    const QVariantMap entrada{{QStringLiteral("id"), id}, {QStringLiteral("copias"), 1}};
    lista.append(entrada);
    // Reads the data of the new entry alone. If the database gives nothing back, the entry stays
    // in lista without a row.
    const QVariantList dados = db->etiquetasDadosQml({entrada});
    if (!dados.isEmpty())
        modelo->acrescentar(dados.first().toMap());
    atualizarTitulo();
    mostrarAviso();
}

namespace {

// The full-width plus of the result texts, or a plain one where the list's
// font has no glyph for it.
QString comMais(const QListWidget *lista, QString texto)
{
    if (!QFontMetrics(lista->font()).inFontUcs4(0xFF0B))
        texto.replace(QChar(0xFF0B), QLatin1Char('+'));
    return texto;
}

} // namespace

// Fills the result list for the typed text; run by the search timer.
void EtiquetasWidget::pesquisar(const QString &texto)
{
    listaResultados->clear();
    const QVariantList resultados = db ? db->etiquetasProcurarQml(texto) : QVariantList();
    // Spaces at the ends do not count: "a " is one character and hides the list.
    if (texto.trimmed().size() < 2) {
        listaResultados->hide();
        return;
    }
    QVariantList ids;
    for (const QVariant &v : resultados) {
        const QVariantMap r = v.toMap();
        // One arg() call with three texts fills the places in a single pass, so a %2 inside an
        // article's code or name is not taken for a place to fill.
        auto *item = new QListWidgetItem(comMais(listaResultados, QStringLiteral("%1 — %2    %3 ＋")
                                                                      .arg(r.value(QStringLiteral("codigo")).toString(),
                                                                           r.value(QStringLiteral("designacao")).toString(),
                                                                           AppFiscal::fmtMoeda(r.value(QStringLiteral("preco")).toDouble()))));
        item->setData(Qt::UserRole, r.value(QStringLiteral("id")).toInt());
        listaResultados->addItem(item);
        ids.append(r.value(QStringLiteral("id")).toInt());
    }
    if (resultados.isEmpty()) {
        auto *nada = new QListWidgetItem(I18n::t(QStringLiteral("etq.nada")));
        // Without flags the row cannot be selected or clicked, and it carries no id.
        nada->setFlags(Qt::NoItemFlags);
        listaResultados->addItem(nada);
    } else if (resultados.size() > 1) {
        auto *todos = new QListWidgetItem(comMais(listaResultados, I18n::t(QStringLiteral("etq.adicionar_todos"))));
        QFont f = todos->font();
        f.setWeight(QFont::Bold);
        todos->setFont(f);
        // Holds the list of ids in the same role where a result row holds one;
        // adicionarResultado() tells them apart by type.
        todos->setData(Qt::UserRole, ids);
        listaResultados->addItem(todos);
    }
    listaResultados->show();
}

void EtiquetasWidget::adicionarResultado(QListWidgetItem *item)
{
    if (!item)
        return;
    const QVariant v = item->data(Qt::UserRole);
    // Rows without data, such as the "nothing found" one, add nothing.
    if (!v.isValid())
        return;
    adicionarArtigos(v.typeId() == QMetaType::QVariantList ? v.toList() : QVariantList{v});
}

// Lets families be ticked in a modal dialog and adds their articles.
void EtiquetasWidget::adicionarPorFamilia()
{
    if (!db)
        return;
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dialogoFamilias"));
    dlg.setWindowTitle(I18n::t(QStringLiteral("etq.por_familia")));
    dlg.setStyleSheet(QLatin1String(estiloEtiquetas()));
    dlg.resize(420, 520);
    auto *v = new QVBoxLayout(&dlg);
    auto *listaFamilias = new QListWidget;
    for (const QVariant &f : db->etiquetasFamiliasQml()) {
        const QVariantMap m = f.toMap();
        // A family with a value in "pai" is shown indented, with an arrow; the order of the rows
        // is the database's.
        const bool sub = !m.value(QStringLiteral("pai")).toString().isEmpty();
        auto *item = new QListWidgetItem((sub ? QStringLiteral("    ↳ ") : QString()) + m.value(QStringLiteral("nome")).toString());
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Unchecked);
        item->setData(Qt::UserRole, m.value(QStringLiteral("id")).toInt());
        listaFamilias->addItem(item);
    }
    connect(listaFamilias, &QListWidget::itemClicked, &dlg, [](QListWidgetItem *i) {
        i->setCheckState(i->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    v->addWidget(listaFamilias, 1);
    auto *nota = new QLabel(I18n::t(QStringLiteral("etq.familia_nota")));
    nota->setStyleSheet(QLatin1String(estiloDicaEtiquetas()));
    v->addWidget(nota);
    auto *botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    botoes->button(QDialogButtonBox::Ok)->setText(I18n::t(QStringLiteral("etq.adicionar_familias")));
    botoes->button(QDialogButtonBox::Cancel)->setText(I18n::t(QStringLiteral("app.cancelar")));
    connect(botoes, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(botoes, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    v->addWidget(botoes);
    // The dialog is on the stack, so its list is still there to be read after exec() returns.
    if (dlg.exec() != QDialog::Accepted)
        return;
    QVariantList familias;
    for (int i = 0; i < listaFamilias->count(); ++i)
        if (listaFamilias->item(i)->checkState() == Qt::Checked)
            familias.append(listaFamilias->item(i)->data(Qt::UserRole));
    // Accepting with nothing ticked is the same as cancelling.
    if (familias.isEmpty())
        return;
    adicionarArtigos(db->etiquetasIdsFamiliasQml(familias));
}

void EtiquetasWidget::adicionarPrecoAlterado()
{
    if (!db)
        return;
    const QVariantList ids = db->etiquetasIdsPrecoAlteradoQml(chkIncluirNunca->isChecked());
    // Taken before adding, so that the message counts what was really added: 10 ids with 4 of them
    // already listed report 6.
    const qsizetype antes = lista.size();
    adicionarArtigos(ids);
    informarEtiquetas(this, I18n::t(QStringLiteral("etq.adicionados"), {{QStringLiteral("n"), lista.size() - antes}}));
}
