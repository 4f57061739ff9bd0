/*
 * Records the whole order as waste instead of selling it, then prints or shows a slip for it.
 * Checks, reason and confirmation come first, then the database record, and the slip is made from
 * the result of that record. A printer failure therefore comes too late to stop the record, and
 * the order is emptied either way.
 */
#include "ui/comanda/ComandaWidget.h"

#include "db/DatabaseManager.h"
#include "devices/PrinterManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoQuebra.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/comanda/EscolherOpcao.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/impressao/PrevisaoTalao.h"

#include <QImage>
#include <QMessageBox>

namespace {

QString titulo()
{
    return I18n::t(QStringLiteral("comanda.desperdicio_titulo"));
}

void caixa(QWidget *pai, QMessageBox::Icon icone, const QString &texto)
{
    QMessageBox box(icone, titulo(), texto, QMessageBox::Ok, pai);
    // Texts here can contain error messages from the database or the printer. Plain text shows
    // them as they are, where the default could take a "<" for markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void ComandaWidget::registarDesperdicio()
{
    if (itens.isEmpty()) {
        caixa(this, QMessageBox::Information, I18n::t(QStringLiteral("comanda.desperdicio_vazia_msg")));
        return;
    }
    if (!exigirPermissao(QStringLiteral("venda_desperdicio")))
        return;
    // As for paying: a table whose lines are not stored records nothing.
    if (mesa_id > 0 && m_naoGuardado && !gravarConta())
        return;
    // codigos and rotulos run in parallel: the position chosen among the labels picks the code
    // that is stored. Each code needs a translation under "comanda.motivo_" plus the code.
    const QStringList codigos = motivosQuebra();
    QStringList rotulos;
    for (const QString &c : codigos)
        rotulos << I18n::t(QStringLiteral("comanda.motivo_") + c);
    double unidades = 0.0;
    for (const ItemComanda &it : itens)
        unidades += it.quantidade;
    // Lines and units are counted apart: two lines of 3 and 1.5 give n = 2 and qtd = "4,5". The
    // 'g' format drops trailing zeros, so 3 units show as "3".
    const QString sub = I18n::t(QStringLiteral("comanda.desperdicio_sub"),
                                {{QStringLiteral("n"), QString::number(itens.size())},
                                 {QStringLiteral("qtd"), QString::number(unidades, 'g', 6).replace(QLatin1Char('.'),
                                                                                                   QLatin1Char(','))}});
    const int escolha = escolherOpcao(this, titulo(), sub, rotulos, {}, codigos.indexOf(QStringLiteral("danificado")));
    // The upper bound protects the two at(escolha) calls below.
    if (escolha < 0 || escolha >= codigos.size())
        return;
    // Last point to back out: the waste record has not been made yet.
    if (!I18n::confirmarOkCancelar(this, titulo(),
                                   I18n::t(QStringLiteral("comanda.desperdicio_confirmar"),
                                           {{QStringLiteral("motivo"), rotulos.at(escolha)}}),
                                   false))
        return;
    const ResultadoQuebra r =
        m_db->registarQuebra(itens, codigos.at(escolha), QString(), operador_id, m_conta, mesa_nome);
    // A failed record prints no slip and does not empty the order here.
    if (!r.ok) {
        caixa(this, QMessageBox::Critical,
              I18n::t(QStringLiteral("comanda.desperdicio_erro"), {{QStringLiteral("erro"), r.erro}}));
        // Paid or changed elsewhere: back to the tables, to open it as it is now.
        if (r.conta_alterada)
            emit voltarPedido();
        return;
    }
    // The record deleted the account; nothing goes to production for it.
    if (mesa_id > 0)
        m_db->comandaEnviadaLimpar(mesa_id);
    // The slip text uses mesa_nome, so it is made before the order is emptied.
    imprimirTalaoDesperdicio(r);
    esvaziarAposDocumento();
    emit voltarPedido();
}

// Tries the default printer first and shows a preview on screen when there is none or when
// printing fails. The success message appears once, in a box after printing or inside the preview.
void ComandaWidget::imprimirTalaoDesperdicio(const ResultadoQuebra &r)
{
    const QString texto = m_db->textoTalaoQuebra(r, operador_nome, mesa_nome);
    const QString mensagem = I18n::t(QStringLiteral("comanda.desperdicio_ok"),
                                     {{QStringLiteral("n"), QString::number(r.numero)},
                                      {QStringLiteral("valor"), AppFiscal::fmtMoeda(r.valor_total)}});
    const QString destino = m_db->destinoImpressoraPorDefeito();
    if (!destino.isEmpty()) {
        QString erro;
        if (PrinterManager::imprimirTalao(destino, texto, &erro)) {
            caixa(this, QMessageBox::Information, mensagem);
            return;
        }
        // No return after this warning: control goes on to the preview, so the slip can still be
        // read.
        caixa(this, QMessageBox::Warning,
              I18n::t(QStringLiteral("comanda.desperdicio_erro_impressao"), {{QStringLiteral("erro"), erro}}));
    }

    PrevisaoTalao previsao;
    previsao.nomeObjeto = QStringLiteral("previsaoDesperdicio");
    previsao.titulo = titulo();
    previsao.estilo = QStringLiteral("QDialog { background: " COR_FUNDO_CAMPO "; }");
    previsao.mensagem = mensagem;
    previsao.texto = texto;
    mostrarPrevisaoTalao(this, previsao);
}
