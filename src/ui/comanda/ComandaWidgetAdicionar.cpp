/*
 * Puts an article on the order, either as one unit or as a given quantity at a given price.
 * adicionarArtigo first needs an open till session, then has escolherOpcoes ask for the article's
 * options, and only then raises the quantity of a matching line or appends a new one. The chosen
 * options become the line's comentarios and their surcharges go into its unit price, so a line
 * with options is never merged. A failed read or a cancelled choice leaves itens unchanged.
 */
#include "ui/comanda/ComandaWidget.h"

#include "catalogo/GrupoOpcoesArtigo.h"
#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/i18n/I18nPerguntas.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

QString textoOpcao(const QString &nome, double preco_extra, bool ligada)
{
    const QString prefixo = ligada ? QStringLiteral("✓  ") : QStringLiteral("     ");
    // Both placeholders are filled in one call, so a name that itself contains %2 is not mistaken
    // for the price position.
    if (preco_extra > 0.0)
        return prefixo + QStringLiteral("%1  (+%2)").arg(nome, AppFiscal::fmtMoeda(preco_extra));
    return prefixo + nome;
}

// A quantidadeForcada above 0 selects the path for packs, and only there does precoUnitForcado
// count: below 0 it means the article's own price, while 0 is a real price. Otherwise one unit is
// added at the article's price.
void ComandaWidget::adicionarArtigo(Artigo artigo, double quantidadeForcada, double precoUnitForcado)
{
    // Only whether station 1's session is open: no cash history is read per tap.
    // A session that could not be read is not a closed one.
    const int sessao = m_db ? m_db->caixaSessaoAtual(1) : 1;
    // Below 0 the read failed, 0 means no open session, above 0 it is open. Without a database the
    // value is 1, so the article goes through.
    if (sessao < 0) {
        I18n::avisar(this, I18n::t(QStringLiteral("comum.erro")),
                     I18n::t(QStringLiteral("comanda.erro_ler_caixa"), {{QStringLiteral("erro"), m_db->ultimoErro()}}));
        return;
    }
    if (sessao == 0) {
        I18n::avisar(this, I18n::t(QStringLiteral("caixa.fechada_bloqueio_titulo")),
                     I18n::t(QStringLiteral("caixa.fechada_bloqueio_msg")));
        emit irCaixa();
        return;
    }
    QStringList escolhas;
    double acrescimo = 0.0;
    bool gruposLidos = true;
    const QList<GrupoOpcoesArtigo> grupos =
        m_db ? m_db->artigoGruposOpcoes(artigo.id, &gruposLidos) : QList<GrupoOpcoesArtigo>();
    if (!gruposLidos) {
        // Without its options the line would be another article.
        I18n::avisar(this, I18n::t(QStringLiteral("comum.erro")),
                     I18n::t(QStringLiteral("comanda.erro_ler_opcoes"), {{QStringLiteral("erro"), m_db->ultimoErro()}}));
        return;
    }
    // Cancelling any one group drops the article altogether, so partly filled escolhas and
    // acrescimo are never used.
    if (!grupos.isEmpty() && !escolherOpcoes(grupos, escolhas, acrescimo))
        return;

    // A VAT code, when the article has one, takes precedence over the rate it carries.
    const double iva = artigo.iva_codigo.isEmpty() ? artigo.iva : AppFiscal::taxaPorCodigo(artigo.iva_codigo);
    const auto novaLinha = [&](double preco, double qtd) {
        ItemComanda it;
        it.artigo_id = artigo.id;
        it.codigo = artigo.codigo;
        it.designacao = artigo.designacao;
        it.preco_unit = preco;
        it.iva = iva;
        it.quantidade = qtd;
        it.comentarios = escolhas;
        itens.append(it);
    };

    if (quantidadeForcada > 0.0) {
        // The surcharge is per unit: 0.75 forced plus 0.50 of options makes 1.25, so 6 units come
        // to 7.50.
        const double p = (precoUnitForcado >= 0.0 ? precoUnitForcado : artigo.preco) + acrescimo;
        // An id of 0 or below identifies no article, so such lines are never merged with one
        // another.
        if (escolhas.isEmpty() && artigo.id > 0) {
            for (ItemComanda &it : itens) {
                // The price has to match too, or a pack with its own price would be charged at
                // that of the loose units. mesmoValor is used because a unit price may come from a
                // division, such as 10 / 3, and need not be exact.
                if (it.artigo_id == artigo.id && it.comentarios.isEmpty() && mesmoValor(it.preco_unit, p)) {
                    it.quantidade += quantidadeForcada;
                    atualizarComanda();
                    return;
                }
            }
        }
        novaLinha(p, quantidadeForcada);
        // No aplicarFoco on this path: processarCodigoLido calls it once the scanned article is
        // in.
        atualizarComanda();
        return;
    }

    bool juntou = false;
    if (escolhas.isEmpty() && artigo.id > 0) {
        for (ItemComanda &it : itens) {
            // The price is not compared here: the unit joins the first line of the article without
            // comments and takes its price. With 2 on a line at 1.20, a tap makes it 3 at 1.20,
            // even if artigo.preco is now 1.30.
            if (it.artigo_id == artigo.id && it.comentarios.isEmpty()) {
                it.quantidade += 1.0;
                juntou = true;
                break;
            }
        }
    }
    if (!juntou)
        novaLinha(artigo.preco + acrescimo, 1.0);
    atualizarComanda();
    aplicarFoco();
}

// Shows one modal dialog per group, in order, and collects the answers of all of them. Both
// outputs are reset first, so nothing carries over from the caller. On false they may still hold
// groups already answered and must be ignored.
bool ComandaWidget::escolherOpcoes(const QList<GrupoOpcoesArtigo> &grupos, QStringList &escolhas, double &acrescimo)
{
    escolhas.clear();
    acrescimo = 0.0;
    for (const GrupoOpcoesArtigo &g : grupos) {
        // An empty group would open a dialog with nothing to tick, where a minimum of 1 could not
        // be met.
        if (g.itens.isEmpty())
            continue;
        QDialog dlg(this);
        dlg.setObjectName(QStringLiteral("dialogoOpcoes"));
        dlg.setWindowTitle(g.nome);
        dlg.setMinimumWidth(340);
        dlg.setStyleSheet(
            QStringLiteral("QDialog { background: " COR_FUNDO_CAMPO "; }"
                           "QPushButton#opcao { background: " COR_CINZA_800 "; border: 1px solid " COR_CINZA_600
                           "; color: " COR_CINZA_200 "; border-radius: 8px; "
                           "font-size: 14px; padding: 0 12px; text-align: left; }"
                           "QPushButton#opcao:checked { background: " COR_VERDE_BOTAO_FUNDO
                           "; border: 1px solid " COR_VERDE_VIVO "; color: white; "
                           "font-weight: bold; }"
                           "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }"));
        auto *lv = new QVBoxLayout(&dlg);
        lv->setContentsMargins(20, 20, 20, 16);
        lv->setSpacing(10);
        const QString dica = g.selecao_min < 1
                                 ? I18n::t(QStringLiteral("comanda.opcoes_max_hint"),
                                           {{QStringLiteral("max"), g.selecao_max}})
                                 : I18n::t(QStringLiteral("comanda.opcoes_min_max_hint"),
                                           {{QStringLiteral("min"), g.selecao_min}, {QStringLiteral("max"), g.selecao_max}});
        auto *ld = new QLabel(dica, &dlg);
        ld->setObjectName(QStringLiteral("dicaOpcoes"));
        ld->setWordWrap(true);
        ld->setStyleSheet(QStringLiteral("color: " COR_CINZA_400 "; font-size: 12px;"));
        lv->addWidget(ld);
        auto *area = new QScrollArea(&dlg);
        area->setWidgetResizable(true);
        area->setMaximumHeight(320);
        auto *cont = new QWidget;
        auto *lc = new QVBoxLayout(cont);
        lc->setContentsMargins(0, 0, 0, 0);
        lc->setSpacing(8);
        QList<QPushButton *> botoes;
        for (const OpcaoGrupo &o : g.itens) {
            auto *b = new QPushButton(textoOpcao(o.nome, o.preco_extra, o.padrao), cont);
            // The style sheet above selects the option buttons by this object name.
            b->setObjectName(QStringLiteral("opcao"));
            b->setCheckable(true);
            // Preset options are ticked before any handler is connected, so they do not pass the
            // tap limit; guardar counts them instead.
            b->setChecked(o.padrao);
            b->setMinimumHeight(48);
            b->setCursor(Qt::PointingHandCursor);
            // Must be connected before the limit handler below. Qt runs slots in connection order,
            // and a refused tap unticks b from inside that handler; the other way round, the outer
            // call with on true would come last and leave a tick on an unchecked button.
            connect(b, &QPushButton::toggled, b, [b, o](bool on) { b->setText(textoOpcao(o.nome, o.preco_extra, on)); });
            lc->addWidget(b);
            // One button per option, in the order of g.itens; the loop after exec relies on equal
            // indexes.
            botoes << b;
        }
        // A group of at most one is a single choice: a tap moves the tick.
        // Above one, a tap past the maximum is refused with the group's hint.
        for (QPushButton *b : std::as_const(botoes)) {
            // Unticking from here emits toggled again with on false, which returns at once. With a
            // maximum of 2, a third tick gives n = 3 and is taken back to 2. The references
            // captured are locals of this loop pass, valid because exec blocks within it.
            connect(b, &QPushButton::toggled, &dlg, [&dlg, &botoes, &g, b, dica](bool on) {
                if (!on)
                    return;
                if (g.selecao_max == 1) {
                    for (QPushButton *outro : std::as_const(botoes))
                        if (outro != b)
                            outro->setChecked(false);
                    return;
                }
                int n = 0;
                for (QPushButton *x : std::as_const(botoes))
                    n += x->isChecked() ? 1 : 0;
                if (n > g.selecao_max) {
                    b->setChecked(false);
                    I18n::avisar(&dlg, g.nome, dica);
                }
            });
        }
        area->setWidget(cont);
        lv->addWidget(area);
        auto *lb = new QHBoxLayout;
        auto *guardar = new QPushButton(I18n::t(QStringLiteral("comum.guardar")), &dlg);
        guardar->setObjectName(QStringLiteral("guardar"));
        guardar->setStyleSheet(QStringLiteral("QPushButton { background: " COR_VERDE_BOTAO_REALCE
                                              "; color: white; border: none; "
                                              "border-radius: 8px; font-weight: bold; font-size: 14px; }"));
        auto *cancelar = new QPushButton(I18n::t(QStringLiteral("comum.cancelar")), &dlg);
        cancelar->setObjectName(QStringLiteral("cancelar"));
        cancelar->setStyleSheet(QStringLiteral("QPushButton { background: " COR_CINZA_700 "; color: " COR_CINZA_200
                                               "; border: none; "
                                               "border-radius: 8px; font-size: 14px; }"));
        for (QPushButton *b : {cancelar, guardar}) {
            b->setMinimumHeight(44);
            lb->addWidget(b, 1);
        }
        lv->addLayout(lb);
        connect(cancelar, &QPushButton::clicked, &dlg, &QDialog::reject);
        connect(guardar, &QPushButton::clicked, &dlg, [&dlg, &botoes, &g, dica] {
            int n = 0;
            for (QPushButton *b : std::as_const(botoes))
                n += b->isChecked() ? 1 : 0;
            // The minimum can only be judged when the operator is done. The maximum is tested
            // again because the preset options have not been through the tap handler.
            if (n < g.selecao_min || n > g.selecao_max) {
                I18n::avisar(&dlg, g.nome, dica);
                return;
            }
            dlg.accept();
        });
        if (dlg.exec() != QDialog::Accepted)
            return false;
        // dlg is still alive after exec, so its buttons can be read. Option Picante at 0.50 in
        // group Molho adds "Molho: Picante" to escolhas and 0.50 to acrescimo.
        for (int i = 0; i < g.itens.size(); ++i) {
            if (!botoes.at(i)->isChecked())
                continue;
            escolhas << g.nome + QStringLiteral(": ") + g.itens.at(i).nome;
            acrescimo += g.itens.at(i).preco_extra;
        }
    }
    return true;
}
