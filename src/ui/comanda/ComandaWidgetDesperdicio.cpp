#include "ui/comanda/ComandaWidget.h"

#include "db/DatabaseManager.h"
#include "devices/PrinterManager.h"
#include "fiscal/ResultadoQuebra.h"
#include "i18n/I18n.h"
#include "ui/comanda/EscolherOpcao.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/impressao/EscolhaImpressora.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

QString titulo()
{
    return I18n::t(QStringLiteral("comanda.desperdicio_titulo"));
}

QFont fonteTalao()
{
    QFont f(QStringLiteral("Consolas"));
    f.setStyleHint(QFont::Monospace);
    return f;
}

void caixa(QWidget *pai, QMessageBox::Icon icone, const QString &texto)
{
    QMessageBox box(icone, titulo(), texto, QMessageBox::Ok, pai);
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
    const QStringList codigos = motivosQuebra();
    QStringList rotulos;
    for (const QString &c : codigos)
        rotulos << I18n::t(QStringLiteral("comanda.motivo_") + c);
    double unidades = 0.0;
    for (const ItemComanda &it : itens)
        unidades += it.quantidade;
    const QString sub = I18n::t(QStringLiteral("comanda.desperdicio_sub"),
                                {{QStringLiteral("n"), QString::number(itens.size())},
                                 {QStringLiteral("qtd"), QString::number(unidades, 'g', 6).replace(QLatin1Char('.'),
                                                                                                   QLatin1Char(','))}});
    const int escolha = escolherOpcao(this, titulo(), sub, rotulos, {}, codigos.indexOf(QStringLiteral("danificado")));
    if (escolha < 0 || escolha >= codigos.size())
        return;
    if (!I18n::confirmarOkCancelar(this, titulo(),
                                   I18n::t(QStringLiteral("comanda.desperdicio_confirmar"),
                                           {{QStringLiteral("motivo"), rotulos.at(escolha)}}),
                                   false))
        return;
    const ResultadoQuebra r = m_db->registarQuebra(itens, codigos.at(escolha), QString(), operador_id, conta_id, mesa_nome);
    if (!r.ok) {
        caixa(this, QMessageBox::Critical,
              I18n::t(QStringLiteral("comanda.desperdicio_erro"), {{QStringLiteral("erro"), r.erro}}));
        return;
    }
    // The record deleted the account; nothing goes to production for it.
    if (mesa_id > 0)
        m_db->comandaEnviadaLimpar(mesa_id);
    imprimirTalaoDesperdicio(r);
    esvaziarAposDocumento();
    emit voltarPedido();
}

void ComandaWidget::imprimirTalaoDesperdicio(const ResultadoQuebra &r)
{
    const QString texto = m_db->textoTalaoQuebra(r, operador_nome, mesa_nome);
    const QString mensagem = I18n::t(QStringLiteral("comanda.desperdicio_ok"),
                                     {{QStringLiteral("n"), QString::number(r.numero)},
                                      {QStringLiteral("valor"), QString::number(r.valor_total, 'f', 2)
                                                                    .replace(QLatin1Char('.'), QLatin1Char(','))}});
    const QString destino = m_db->destinoImpressoraPorDefeito();
    if (!destino.isEmpty()) {
        QString erro;
        if (PrinterManager::imprimirTalao(destino, texto, &erro)) {
            caixa(this, QMessageBox::Information, mensagem);
            return;
        }
        caixa(this, QMessageBox::Warning,
              I18n::t(QStringLiteral("comanda.desperdicio_erro_impressao"), {{QStringLiteral("erro"), erro}}));
    }

    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("previsaoDesperdicio"));
    dlg.setWindowTitle(titulo());
    dlg.setStyleSheet(QStringLiteral("QDialog { background: #111827; }"));
    auto *raiz = new QVBoxLayout(&dlg);
    auto *msg = new QLabel(mensagem);
    msg->setObjectName(QStringLiteral("mensagem"));
    msg->setTextFormat(Qt::PlainText);
    msg->setWordWrap(true);
    msg->setStyleSheet(QStringLiteral("color: #34d399; font-size: 14px; font-weight: bold;"));
    raiz->addWidget(msg);
    auto *vista = new QPlainTextEdit(texto);
    vista->setObjectName(QStringLiteral("talao"));
    vista->setReadOnly(true);
    QFont f = fonteTalao();
    f.setPointSize(10);
    vista->setFont(f);
    vista->setMinimumSize(380, 360);
    vista->setStyleSheet(QStringLiteral("background: #f9fafb; color: #111827;"));
    raiz->addWidget(vista);
    auto *botoes = new QDialogButtonBox(QDialogButtonBox::Close);
    botoes->button(QDialogButtonBox::Close)->setText(I18n::t(QStringLiteral("comum.fechar")));
    QPushButton *imprimir = botoes->addButton(I18n::t(QStringLiteral("receipt.imprimir")), QDialogButtonBox::ActionRole);
    imprimir->setObjectName(QStringLiteral("btnImprimir"));
    for (QAbstractButton *b : botoes->buttons())
        b->setMinimumSize(120, 44);
    raiz->addWidget(botoes);
    connect(botoes, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    connect(imprimir, &QPushButton::clicked, &dlg, [&dlg, texto]() {
        QPrinter impressora(QPrinter::HighResolution);
        if (!EscolhaImpressora::escolher(impressora, &dlg, titulo()))
            return;
        QTextDocument doc;
        doc.setDefaultFont(fonteTalao());
        doc.setPlainText(texto);
        doc.print(&impressora);
    });
    dlg.exec();
}
