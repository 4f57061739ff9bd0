/*
 * Parks the current order as a suspended sale, brings a parked one back, and issues a transport
 * guide from the order lines. Parking and recovery share one entry point, which looks at whether
 * itens is empty. The guide path goes through linhasGuia for its lines, then the account's fiscal
 * data, then the issuing callback. In each path the order on screen is replaced or emptied only
 * after the database call or the document has succeeded.
 */
#include "ui/comanda/ComandaWidget.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "guias/Guia.h"
#include "i18n/I18n.h"
#include "sala/ContaAberta.h"
#include "ui/PaginaIndisponivel.h"
#include "ui/comanda/EscolherOpcao.h"
#include "ui/teclados/AlfanumericoKeypadDialog.h"

#include <QLocale>
#include <QMessageBox>

#include <algorithm>

namespace {

// Plain text is forced because callers pass database error messages, which Qt could otherwise
// detect as rich text and render as markup.
void caixa(QWidget *pai, QMessageBox::Icon icone, const QString &titulo, const QString &texto)
{
    QMessageBox box(icone, titulo, texto, QMessageBox::Ok, pai);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void ComandaWidget::suspenderVenda()
{
    if (!itens.isEmpty()) {
        const QString titulo = I18n::t(QStringLiteral("retalho.suspender_titulo"));
        AlfanumericoKeypadDialog teclado(titulo, QString(), this, 40);
        if (teclado.exec() != QDialog::Accepted)
            return;
        // An id below 1 means the sale was not stored, so the order stays on screen and
        // limparComanda is not reached.
        const int id = m_db->suspenderVenda(itens, totalComanda(), operador_id, teclado.texto());
        if (id < 1) {
            caixa(this, QMessageBox::Warning, titulo,
                  I18n::t(QStringLiteral("retalho.suspender_erro")) + QLatin1Char('\n') + m_db->ultimoErro());
            return;
        }
        limparComanda();
        atualizarBotoesRetalho();
        return;
    }

    const QString titulo = I18n::t(QStringLiteral("retalho.recuperar_titulo"));
    const QList<ContaAberta> lista = m_db->vendasSuspensas();
    if (lista.isEmpty()) {
        caixa(this, QMessageBox::Information, titulo, I18n::t(QStringLiteral("retalho.sem_suspensas")));
        return;
    }
    const QLocale pt(QLocale::Portuguese, QLocale::Portugal);
    QStringList opcoes;
    for (const ContaAberta &c : lista) {
        // Quantities are added, not lines: 2 units and 1.25 kg show as 3,25. The group separator
        // is taken out afterwards, so a large sum reads as one run of digits.
        double qtd = 0.0;
        for (const ItemComanda &it : c.itens)
            qtd += it.quantidade;
        QString numero = pt.toString(qtd, 'g', 6);
        numero.remove(pt.groupSeparator());
        // All four values go into a single arg call, which replaces in one pass, so a label
        // containing %2 is not expanded again.
        opcoes << QStringLiteral("%1   —   %2 %3   —   %4")
                      .arg(c.label.isEmpty() ? QString::number(c.id) : c.label, numero,
                           I18n::t(QStringLiteral("retalho.artigos")), AppFiscal::fmtMoeda(c.total));
    }
    const int escolha =
        escolherOpcao(this, titulo, I18n::t(QStringLiteral("retalho.recuperar_sub")), opcoes, {}, -1);
    // An index outside the list means there is no choice to act on, and lista.at below needs a
    // valid one.
    if (escolha < 0 || escolha >= lista.size())
        return;
    bool ok = false;
    const QList<ItemComanda> linhas = m_db->recuperarVenda(lista.at(escolha).id, &ok);
    if (ok) {
        itens = linhas;
        atualizarComanda();
    } else {
        caixa(this, QMessageBox::Warning, titulo, m_db->ultimoErro());
    }
    atualizarBotoesRetalho();
}

// One guide line per article: order lines of 2 and 3 with the same artigo_id become one line of 5,
// which keeps the code and description of the first. Lines with an artigo_id below 1 have no
// article behind them and are left out.
QList<GuiaLinha> ComandaWidget::linhasGuia() const
{
    QList<GuiaLinha> r;
    for (const ItemComanda &it : itens) {
        if (it.artigo_id < 1)
            continue;
        auto igual = std::find_if(r.begin(), r.end(), [&](const GuiaLinha &g) { return g.artigo_id == it.artigo_id; });
        if (igual != r.end()) {
            igual->quantidade += it.quantidade;
            continue;
        }
        GuiaLinha g;
        g.artigo_id = it.artigo_id;
        g.codigo = it.codigo;
        g.descricao = it.designacao;
        g.quantidade = it.quantidade;
        // The article's own unit, so that 1.250 kg stays kilograms.
        const QString unidade = unidadeArtigo(it.artigo_id).trimmed();
        g.unidade = unidade.isEmpty() ? QStringLiteral("un") : unidade;
        r.append(g);
    }
    return r;
}

void ComandaWidget::emitirGuiaComanda()
{
    if (itens.isEmpty()) {
        caixa(this, QMessageBox::Information, I18n::t(QStringLiteral("comanda.vazia_titulo")),
              I18n::t(QStringLiteral("comanda.guia_vazia_msg")));
        return;
    }
    const QList<GuiaLinha> linhas = linhasGuia();
    bool dadosLidos = true;
    // Without an account the map is empty and dadosLidos stays true, so only a real read failure
    // stops the guide.
    const QVariantMap dados = m_conta.id >= 1 ? m_db->contaDadosFiscaisQml(m_conta.id, &dadosLidos) : QVariantMap();
    if (!dadosLidos) {
        // Not a bill without customer: no document on data that was not read.
        caixa(this, QMessageBox::Warning, I18n::t(QStringLiteral("comanda.doc_gt")),
              I18n::t(QStringLiteral("comanda.erro_ler_dados_fiscais"), {{QStringLiteral("erro"), m_db->ultimoErro()}}));
        return;
    }
    // Stays false when no issuing callback is set, so the order, the table and the account remain
    // as they were.
    bool emitida = false;
    if (emissaoGuia)
        emitida = emissaoGuia(this, m_db, operador_id, QStringLiteral("GT"), linhas, dados);
    else
        caixa(this, QMessageBox::Information, I18n::t(QStringLiteral("comanda.doc_gt")),
              PaginaIndisponivel::textoIndisponivel());
    if (!emitida)
        return;
    if (mesa_id > 0)
        m_db->comandaEnviadaLimpar(mesa_id);
    // The document exists: a failed deletion is told, the screen still ends.
    if (m_conta.id > 0 && !m_db->fecharConta(m_conta.id))
        caixa(this, QMessageBox::Warning, I18n::t(QStringLiteral("comanda.doc_gt")), m_db->ultimoErro());
    esvaziarAposDocumento();
    emit voltarPedido();
}
