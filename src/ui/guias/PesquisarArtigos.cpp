/*
 * Runs a modal search dialog over articles read once from the database and returns the ones
 * picked. Typing rebuilds the visible rows through filtrar, which also refills mapa so that a row
 * leads back to its article. The add button, a double click and Enter all fill resultado and
 * accept the dialog. The lambdas hold these locals by reference, which works because exec() keeps
 * the function running while they are called.
 */
#include "ui/guias/PesquisarArtigos.h"

#include "catalogo/ArtigoGestao.h"
#include "catalogo/BarcodeArtigo.h"
#include "db/DatabaseManager.h"
#include "guias/Guia.h"
#include "i18n/I18n.h"
#include "ui/guias/EstiloGuias.h"
#include "ui/teclados/Teclados.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

QList<ArtigoGestao> dialogoPesquisarArtigos(QWidget *pai, DatabaseManager *db)
{
    using I18n::t;
    // Only what the picker shows and returns: 20,000 full records took longer
    // than the screen may.
    const QList<ArtigoGestao> ativos = db->artigosParaPesquisa();

    QDialog dlg(pai);
    dlg.setObjectName(QStringLiteral("pesquisaArtigos"));
    dlg.setWindowTitle(t(QStringLiteral("guia.pesquisar_artigo")));
    dlg.setStyleSheet(QStringLiteral(CSS_GUIAS));
    dlg.resize(640, 560);
    auto *lay = new QVBoxLayout(&dlg);
    auto *pesquisa = new QLineEdit(&dlg);
    pesquisa->setObjectName(QStringLiteral("pesquisa"));
    pesquisa->setPlaceholderText(t(QStringLiteral("guia.pesquisar_artigo_ph")));
    instalarTecladoAlfanumerico(pesquisa, t(QStringLiteral("guia.pesquisar_artigo")), &dlg, 60);
    lay->addWidget(pesquisa);
    auto *lista = new QListWidget(&dlg);
    lista->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lay->addWidget(lista, 1);
    auto *nota = new QLabel(t(QStringLiteral("guia.pesquisar_artigo_nota")), &dlg);
    nota->setWordWrap(true);
    nota->setStyleSheet(QStringLiteral(CSS_GUIAS_NOTA));
    lay->addWidget(nota);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    auto *cancelar = new QPushButton(t(QStringLiteral("comum.cancelar")), &dlg);
    auto *adicionar = new QPushButton(t(QStringLiteral("guia.adicionar_sel")), &dlg);
    adicionar->setObjectName(QStringLiteral("primario"));
    botoes->addWidget(cancelar);
    botoes->addWidget(adicionar);
    lay->addLayout(botoes);

    QList<int> mapa;  // row -> position in ativos
    QList<ArtigoGestao> resultado;

    auto filtrar = [&]() {
        const QString filtro = pesquisa->text().trimmed().toLower();
        lista->clear();
        mapa.clear();
        QStringList textos;
        // The cap counts matches, not articles looked at, so a late match still shows when fewer
        // than MAX_LINHAS_PESQUISA come before it.
        for (int i = 0; i < ativos.size() && mapa.size() < MAX_LINHAS_PESQUISA; ++i) {
            const ArtigoGestao &a = ativos.at(i);
            if (!filtro.isEmpty() && !a.codigo.toLower().contains(filtro) && !a.designacao.toLower().contains(filtro))
                continue;
            QString texto = a.codigo.isEmpty() ? QString() : a.codigo + QStringLiteral(" · ");
            texto += a.designacao;
            if (a.baixa_stock)
                texto += QStringLiteral("   📦 %1 %2").arg(formatarQuantidade(a.stock), a.unidade);
            textos.append(texto);
            // textos and mapa must grow together: if only positions 3 and 8 match, mapa is {3, 8}
            // and row 1 leads to ativos.at(8).
            mapa.append(i);
        }
        lista->addItems(textos);
    };
    auto adicionarSel = [&]() {
        const QList<QListWidgetItem *> sel = lista->selectedItems();
        for (QListWidgetItem *it : sel) {
            const int row = lista->row(it);
            if (row < 0 || row >= mapa.size())
                continue;
            resultado.append(ativos.at(mapa.at(row)));
        }
        // With nothing selected the dialog stays open instead of returning an empty choice.
        if (!resultado.isEmpty())
            dlg.accept();
    };
    auto enter = [&]() {
        const QString texto = pesquisa->text().trimmed();
        if (texto.isEmpty())
            return;
        // Searches the whole of ativos, not the visible rows, for a code equal to the text in any
        // case: "ab1" takes "AB1" even when "AB10" is listed first.
        for (const ArtigoGestao &a : std::as_const(ativos)) {
            if (a.codigo.compare(texto, Qt::CaseInsensitive) == 0) {
                // Replaces the list rather than appending, so rows selected by hand are left out
                // when a code matches exactly.
                resultado = {a};
                dlg.accept();
                return;
            }
        }
        // Reached only when no code matched. A barcode counts only if its article is also in
        // ativos; otherwise Enter falls through to the first row.
        const BarcodeArtigo b = db->artigoBarcodeBuscar(texto);
        if (b.encontrado) {
            for (const ArtigoGestao &a : std::as_const(ativos)) {
                if (a.id == b.artigo_id) {
                    resultado = {a};
                    dlg.accept();
                    return;
                }
            }
        }
        if (lista->count() > 0 && !mapa.isEmpty()) {
            lista->setCurrentRow(0);
            // adicionarSel reads the selection, so the first row has to be selected before it is
            // called.
            lista->item(0)->setSelected(true);
            adicionarSel();
        }
    };

    // The first fill is made by hand, since textChanged fires only once the text changes.
    filtrar();
    QObject::connect(pesquisa, &QLineEdit::textChanged, &dlg, filtrar);
    QObject::connect(cancelar, &QPushButton::clicked, &dlg, &QDialog::reject);
    QObject::connect(adicionar, &QPushButton::clicked, &dlg, adicionarSel);
    QObject::connect(lista, &QListWidget::itemDoubleClicked, &dlg, adicionarSel);
    QObject::connect(pesquisa, &QLineEdit::returnPressed, &dlg, enter);
    // Enter belongs to the search field, not to a default button.
    cancelar->setAutoDefault(false);
    // Push buttons in a QDialog are auto-default unless told otherwise, so each one needs this.
    adicionar->setAutoDefault(false);
    pesquisa->setFocus();
    if (dlg.exec() != QDialog::Accepted)
        return {};
    return resultado;
}
