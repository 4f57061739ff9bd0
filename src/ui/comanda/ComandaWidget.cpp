/*
 * Runs the order screen of a table or the counter: article tiles, the order list and the buttons
 * around them. itens holds the order; atualizarComanda first stores it through gravarConta, then
 * redraws rows, total and deposit line from what itens holds afterwards. A table's order belongs
 * to a stored account whose id and version sit in m_conta, filled by carregarMesa before the first
 * refresh. With mesa_id below 1 there is no account and the order lives in memory.
 * quantidadesEnviadas, summed per article, separates sent quantities from new ones.
 */
#include "ui/comanda/ComandaWidget.h"

#include "comanda/ItemComandaJson.h"
#include "comanda/RegrasComanda.h"
#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "sala/ContaAberta.h"
#include "sala/RegraSdr.h"
#include "ui/CoresTema.h"
#include "ui/comanda/LabelClicavel.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/teclados/Teclados.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

ComandaWidget::ComandaWidget(DatabaseManager *db, QWidget *parent) : QWidget(parent), m_db(db)
{
    setObjectName(QStringLiteral("comandaWidget"));
    m_temporizadorCatalogo = new QTimer(this);
    m_temporizadorCatalogo->setSingleShot(true);
    connect(m_temporizadorCatalogo, &QTimer::timeout, this, &ComandaWidget::atualizarCatalogoVisivel);
    if (m_db)
        connect(m_db, &DatabaseManager::catalogoAlterado, this, [this] {
            catalogoDesatualizado = true;
            // Several catalogue changes signalled in a row restart the same single-shot timer, so
            // they end in one refresh once control is back in the event loop. The flag set above
            // also makes the next carregarMesa reload the articles.
            m_temporizadorCatalogo->start(0);
        });
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    // header
    auto *cab = new QFrame(this);
    cab->setObjectName(QStringLiteral("cabecalhoComanda"));
    cab->setFixedHeight(56);
    // The selector names this one frame because QLabel is a QFrame too: a bare QFrame rule would
    // also draw the background and border on the labels inside.
    cab->setStyleSheet(QStringLiteral("QFrame#cabecalhoComanda { background: " COR_FUNDO_CAMPO
                                      "; border-bottom: 1px solid " COR_CINZA_700 "; }"));
    auto *hc = new QHBoxLayout(cab);
    hc->setContentsMargins(12, 0, 12, 0);
    botaoVoltar = new QPushButton(I18n::t(QStringLiteral("comanda.voltar")), cab);
    botaoVoltar->setObjectName(QStringLiteral("botaoVoltar"));
    botaoVoltar->setFixedWidth(100);
    botaoVoltar->setMinimumHeight(44);
    botaoVoltar->setStyleSheet(QStringLiteral("QPushButton { background: " COR_CINZA_800 "; border: 1px solid "
                                              COR_CINZA_700 "; color: " COR_CINZA_300 "; border-radius: 6px;"
                                              " font-size: 13px; }"
                                              "QPushButton:hover { background: " COR_CINZA_700 "; }"));
    connect(botaoVoltar, &QPushButton::clicked, this, &ComandaWidget::onVoltar);
    hc->addWidget(botaoVoltar);
    hc->addSpacing(16);
    tituloMesa = new QLabel(I18n::t(QStringLiteral("comanda.mesa_default")), cab);
    tituloMesa->setObjectName(QStringLiteral("tituloMesa"));
    // A table name is data, so any markup in it shows as typed instead of being rendered.
    tituloMesa->setTextFormat(Qt::PlainText);
    tituloMesa->setStyleSheet(QStringLiteral("color: " COR_CARMIM "; font-weight: bold; font-size: 18px;"));
    hc->addWidget(tituloMesa);
    hc->addSpacing(12);
    marcaNaoGuardado = new QLabel(I18n::t(QStringLiteral("comanda.nao_guardado")), cab);
    marcaNaoGuardado->setObjectName(QStringLiteral("marcaNaoGuardado"));
    marcaNaoGuardado->setStyleSheet(QStringLiteral("color: " COR_VERMELHO_PALIDO "; background: " COR_VERMELHO_VINHO
                                                   "; border-radius: 6px; "
                                                   "padding: 4px 10px; font-weight: bold; font-size: 13px;"));
    marcaNaoGuardado->hide();
    hc->addWidget(marcaNaoGuardado);
    hc->addStretch(1);
    campoCodigo = new QLineEdit(cab);
    campoCodigo->setObjectName(QStringLiteral("campoCodigo"));
    campoCodigo->setPlaceholderText(I18n::t(QStringLiteral("comanda.ler_codigo_barras")));
    campoCodigo->setFixedWidth(220);
    campoCodigo->setMinimumHeight(44);
    campoCodigo->setStyleSheet(QStringLiteral("QLineEdit { background: " COR_CINZA_800 "; border: 1px solid "
                                              COR_CINZA_700 "; border-radius: 6px; color: " COR_CINZA_50
                                              "; padding: 0 8px; font-size: 14px; }"));
    connect(campoCodigo, &QLineEdit::returnPressed, this, &ComandaWidget::processarCodigoLido);
    // A scanner types into it; a tap types the code on the keypad, confirmed as the scanner's Enter.
    instalarTecladoAlfanumerico(campoCodigo, I18n::t(QStringLiteral("comanda.ler_codigo_barras")), this, 0,
                                [this] { processarCodigoLido(); });
    hc->addWidget(campoCodigo);
    raiz->addWidget(cab);

    // middle row: tiles | line | order panel
    auto *meio = new QHBoxLayout;
    meio->setContentsMargins(0, 0, 0, 0);
    meio->setSpacing(0);
    pilhaPaineis = new QStackedWidget(this);
    pilhaPaineis->setObjectName(QStringLiteral("pilhaPaineis"));
    // Each builder has to run before its insertWidget, which takes the panel pointer it fills. The
    // positions matter: families are page 0, the page carregarMesa returns to, and the level panel
    // is page 1.
    construirPainelFamilias();
    pilhaPaineis->insertWidget(0, painelFamilias);
    construirPainelNivel();
    pilhaPaineis->insertWidget(1, painelNivel);
    pilhaPaineis->setCurrentIndex(0);
    meio->addWidget(pilhaPaineis, 3);
    auto *linha = new QFrame(this);
    linha->setFixedWidth(1);
    linha->setStyleSheet(QStringLiteral("background: " COR_CINZA_700 ";"));
    meio->addWidget(linha);
    auto *painel = new QWidget(this);
    // Has to run before the connects at the end of the constructor, which use botaoTakeaway and
    // listaComanda.
    construirPainelComanda(painel);
    meio->addWidget(painel, 1);
    raiz->addLayout(meio, 1);

    // bottom bar
    auto *barra = new QFrame(this);
    barra->setObjectName(QStringLiteral("barraComanda"));
    barra->setFixedHeight(57); // 44-px buttons between margins of 6, under a 1-px line
    barra->setStyleSheet(QStringLiteral("QFrame#barraComanda { background: " COR_FUNDO_BARRA "; border-top: 1px solid "
                                        COR_CINZA_700 "; }"));
    auto *hb = new QHBoxLayout(barra);
    hb->setContentsMargins(8, 6, 8, 6);
    hb->setSpacing(6);
    const QString cor = QStringLiteral(COR_CINZA_800);
    botaoGestao = criarBotaoBarra(I18n::t(QStringLiteral("nav.gestao")), cor);
    botaoMesas = criarBotaoBarra(I18n::t(QStringLiteral("nav.mesas")), cor);
    botaoClientes = criarBotaoBarra(I18n::t(QStringLiteral("comanda.btn_clientes")), cor);
    botaoDesconto = criarBotaoBarra(I18n::t(QStringLiteral("comanda.btn_desconto")), cor);
    botaoDocumento = criarBotaoBarra(I18n::t(QStringLiteral("comanda.btn_documento")), cor);
    botaoComentario = criarBotaoBarra(I18n::t(QStringLiteral("comanda.btn_comentario")), cor);
    botaoGestao->setObjectName(QStringLiteral("botaoGestao"));
    botaoMesas->setObjectName(QStringLiteral("botaoMesas"));
    botaoClientes->setObjectName(QStringLiteral("botaoClientes"));
    botaoDesconto->setObjectName(QStringLiteral("botaoDesconto"));
    botaoDocumento->setObjectName(QStringLiteral("botaoDocumento"));
    botaoComentario->setObjectName(QStringLiteral("botaoComentario"));
    for (QPushButton *b : {botaoGestao, botaoMesas, botaoClientes})
        hb->addWidget(b);
    hb->addStretch(1);
    for (QPushButton *b : {botaoDesconto, botaoDocumento, botaoComentario})
        hb->addWidget(b);
    raiz->addWidget(barra);

    connect(botaoGestao, &QPushButton::clicked, this, &ComandaWidget::irGestao);
    connect(botaoMesas, &QPushButton::clicked, this, &ComandaWidget::acaoMesasCaixa);
    connect(botaoClientes, &QPushButton::clicked, this, &ComandaWidget::acaoClientes);
    connect(botaoComentario, &QPushButton::clicked, this, &ComandaWidget::acaoComentario);
    connect(botaoDesconto, &QPushButton::clicked, this, &ComandaWidget::aplicarDesconto);
    connect(botaoDocumento, &QPushButton::clicked, this, &ComandaWidget::escolherDocumento);
    // Connected to clicked and not toggled: atualizarInfoSdr calls setChecked during a refresh,
    // which emits toggled but not clicked, so only a tap by the operator reaches alternarTakeaway
    // and its own refresh.
    connect(botaoTakeaway, &QPushButton::clicked, this, &ComandaWidget::alternarTakeaway);
    listaComanda->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(listaComanda, &QListWidget::customContextMenuRequested, this, &ComandaWidget::menuLinha);
    atualizarBotaoDocumento();
}

ComandaWidget::~ComandaWidget() = default;

namespace {

// Writes of unknown outcome remembered at most.
constexpr int kEscritasIncertas = 8;

// After a write with no answer, or a refusal that may come from one: the
// account read afresh. It is this screen's own while it holds the current
// lines or those of an unanswered write (incertas), or is still at the
// version read: that version is taken and the current lines written on it.
// Anything else is another station's change (Conflito); a failed read, Erro.
DatabaseManager::EscritaConta retomarConta(DatabaseManager &db, int mesa_id, int conta_id,
                                           const QList<ItemComanda> &itens, double total,
                                           const QStringList &incertas, int &versao)
{
    using Escrita = DatabaseManager::EscritaConta;
    // Tells a failed read from a table without open accounts, since the list alone could be empty
    // in both cases.
    bool lido = false;
    const QList<ContaAberta> contas = db.contasAbertas(mesa_id, &lido);
    if (!lido)
        return Escrita::Erro;
    const auto conta =
        std::find_if(contas.cbegin(), contas.cend(), [conta_id](const ContaAberta &c) { return c.id == conta_id; });
    // The account is no longer among the table's open ones, so there is nothing left to write on.
    if (conta == contas.cend())
        return Escrita::Conflito;
    const QString guardadas = itensContaParaTexto(conta->itens);
    // The stored lines are compared as text, in the same form in which gravarConta remembers its
    // unanswered writes. When they equal the current lines, the earlier write did arrive and only
    // the version has to be taken over.
    if (guardadas == itensContaParaTexto(itens)) {
        versao = conta->versao;
        return Escrita::Ok;
    }
    // Example: lines A are written on version 5 without an answer, then B is added and that write
    // is refused. The fresh read gives A at version 6; the version differs, but A is among the
    // remembered writes, so it is this screen's own work and A+B goes out on version 6. Had the
    // read given lines not remembered, it would be a conflict.
    if (conta->versao != versao && !incertas.contains(guardadas))
        return Escrita::Conflito;
    versao = conta->versao;
    return db.atualizarConta(conta_id, versao, itens, total, &versao);
}

} // namespace

bool ComandaWidget::carregarConta(QString &erro)
{
    // Reset first, so that the early returns below leave neither the account nor the lines of the
    // previous table behind.
    m_conta = ContaLida{0, 0};
    escritasIncertas.clear();
    itens.clear();
    // The counter has no account, so an empty order in memory counts as loaded.
    if (mesa_id < 1)
        return true;
    if (!m_db) {
        erro = QStringLiteral("-");
        return false;
    }
    bool ok = false;
    const QList<ContaAberta> contas = m_db->contasAbertas(mesa_id, &ok);
    if (!ok) {
        erro = m_db->ultimoErro();
        return false;
    }
    if (!contas.isEmpty()) {
        // When the table has several open accounts, the screen works on the first in the list.
        m_conta = ContaLida{contas.first().id, contas.first().versao};
        itens = contas.first().itens;
        return true;
    }
    const int id = m_db->abrirConta(mesa_id, operador_id, QString());
    if (id <= 0) {
        erro = m_db->ultimoErro();
        return false;
    }
    // The version keeps the 0 set at the top, and the first write to the new account is made on
    // that version.
    m_conta.id = id;
    return true;
}

// Switches the screen to another table or to the counter. The previous order's state is cleared
// before the account is read, and the account is read before anything is drawn, because the
// closing refresh writes itens to whatever account m_conta names. On failure the operator is
// warned and false returned, with no lines and no account held.
bool ComandaWidget::carregarMesa(int mesa_id_, const QString &mesa_nome_, int operador_id_,
                                 const QString &operador_nome_)
{
    mesa_id = mesa_id_;
    mesa_nome = mesa_nome_;
    operador_id = operador_id_;
    itens.clear();
    consulta_ids.clear();
    tipoDocumento.clear();
    takeawayBalcao = false;
    atualizarBotaoDocumento();
    operador_nome = operador_nome_.isEmpty() ? QString::number(operador_id) : operador_nome_;
    marcarNaoGuardado(false);

    QString erro;
    if (!carregarConta(erro)) {
        m_conta.id = 0;
        itens.clear();
        quantidadesEnviadas.clear();
        I18n::avisar(this, I18n::t(QStringLiteral("comum.erro")),
                     I18n::t(QStringLiteral("comanda.erro_abrir_conta"), {{QStringLiteral("erro"), erro}}));
        return false;
    }

    // Comes before the titles, which depend on the retalho flag it reads from the database.
    atualizarBotoesRetalho();
    tituloMesa->setText((retalho ? QStringLiteral("🛒  ") : QStringLiteral("🍽  ")) + mesa_nome);
    labelMesa->setText(retalho ? mesa_nome : mesa_nome + QStringLiteral("  ▼"));
    labelOperador->setText(operador_nome);

    quantidadesEnviadas.clear();
    // Lines already in the account count as sent, so only what is added from here on shows as new.
    // Quantities add up per article: two lines of one article with 2 and 1 give 3.
    for (const ItemComanda &it : std::as_const(itens))
        quantidadesEnviadas[it.artigo_id] += it.quantidade;

    // The catalogue as last loaded unless it changed; the routes always afresh.
    if (catalogoDesatualizado || !painelFamilias)
        recarregarArtigosERotas();
    else if (m_db)
        rotasProducao = m_db->mapaProducao();
    nivelPaiId = -1;
    nivelPaiNome.clear();
    familiaAtualId = -1;
    pilhaPaineis->setCurrentIndex(0);
    aplicarFoco();
    // Needs m_conta and itens from the same read: this refresh also passes through gravarConta.
    atualizarComanda();
    return true;
}

void ComandaWidget::marcarNaoGuardado(bool marcar)
{
    m_naoGuardado = marcar;
    if (marcaNaoGuardado)
        marcaNaoGuardado->setVisible(marcar);
}

// True means that the screen and the stored account agree, or that there is no account to keep. It
// does not promise that the operator's change was stored: after a conflict the stored lines
// replace itens and the result is still true. False leaves the unsaved mark on.
bool ComandaWidget::gravarConta()
{
    // The counter keeps no account; a table writes only the version it read.
    if (!m_db || m_conta.id <= 0 || mesa_id < 1)
        return true;
    using Escrita = DatabaseManager::EscritaConta;
    const double total = totalComanda();
    auto lembrar = [this] {
        escritasIncertas.append(itensContaParaTexto(itens));
        // Oldest first out, so a long spell without answers cannot make the list grow without end.
        while (escritasIncertas.size() > kEscritasIncertas)
            escritasIncertas.removeFirst();
    };
    Escrita r = m_db->atualizarConta(m_conta.id, m_conta.versao, itens, total, &m_conta.versao);
    // No answer to a write that went out: the serving station may hold it,
    // and a later refusal may be this screen's own write, not a conflict.
    if (r == Escrita::Incerta || (r == Escrita::Conflito && !escritasIncertas.isEmpty())) {
        if (r == Escrita::Incerta)
            lembrar();
        r = retomarConta(*m_db, mesa_id, m_conta.id, itens, total, escritasIncertas, m_conta.versao);
        // The second write can go unanswered as well, and the next attempt must be able to
        // recognise its lines too.
        if (r == Escrita::Incerta)
            lembrar();
    }
    if (r == Escrita::Ok) {
        // A confirmed write settles the earlier doubts. Text kept beyond this point could make
        // another station's identical lines pass for this screen's own.
        escritasIncertas.clear();
        marcarNaoGuardado(false);
        return true;
    }
    if (r == Escrita::Conflito) {
        // Changed or closed elsewhere: show what is stored now, drop the change.
        QString erro;
        const QMap<int, double> enviadas = quantidadesEnviadas;
        const bool lido = carregarConta(erro);
        quantidadesEnviadas = enviadas;
        I18n::avisar(this, mesa_nome, I18n::t(QStringLiteral("comanda.conta_alterada_msg")));
        if (!lido) {
            marcarNaoGuardado(true);
            I18n::avisar(this, I18n::t(QStringLiteral("comum.erro")),
                         I18n::t(QStringLiteral("comanda.erro_abrir_conta"), {{QStringLiteral("erro"), erro}}));
            return false;
        }
        marcarNaoGuardado(false);
        return true;
    }
    // The lines stay in itens, and as each refresh calls gravarConta again, the next change to the
    // order also retries this write.
    marcarNaoGuardado(true);
    I18n::avisar(this, I18n::t(QStringLiteral("comum.erro")),
                 I18n::t(QStringLiteral("comanda.erro_gravar_conta"), {{QStringLiteral("erro"), m_db->ultimoErro()}}));
    return false;
}

// Stores the order and redraws it. Sent quantities come first, one row per article, then a row for
// the new part of each line. A line of 3 with 2 of them sent therefore appears twice, as 2 in the
// upper part and as 1 below.
void ComandaWidget::atualizarComanda()
{
    // gravarConta can raise warnings; a refresh requested before it returns stops here instead of
    // starting a second write.
    if (m_gravando)
        return;
    m_gravando = true;
    // Written before any row is built, because a conflict replaces itens and the rows and their
    // indices must come from the lines that remain. A failed write does not stop the redraw: the
    // order stays visible under the unsaved mark.
    const bool escrito = gravarConta();
    Q_UNUSED(escrito)
    m_gravando = false;

    // Rows are rebuilt only where they differ from the row already shown at
    // that place, so a tap on a long order does not rebuild every row.
    listaComanda->setUpdatesEnabled(false);
    indicesLinhas.clear();
    m_linhaRefresh = 0;
    // Highlighting sets additions apart from what was sent before, so an order with nothing sent
    // yet has no highlighted rows.
    const bool destacarNovas = !quantidadesEnviadas.isEmpty();
    const QList<double> enviados = repartirEnviados(itens, quantidadesEnviadas);

    struct Grupo {
        int primeiro = -1;
        double soma = 0.0;
        int linhas = 0;
        bool temNova = false;
    };
    // Keeps the articles in the order they first appear; the map alone would sort them by article
    // id.
    QList<int> ordem;
    QMap<int, Grupo> grupos;
    for (int i = 0; i < itens.size(); ++i) {
        if (enviados.at(i) <= 0.0)
            continue;
        const int a = itens.at(i).artigo_id;
        if (!grupos.contains(a)) {
            grupos[a].primeiro = i;
            ordem << a;
        }
        Grupo &g = grupos[a];
        g.soma += enviados.at(i);
        ++g.linhas;
        if (itens.at(i).quantidade - enviados.at(i) > 0.0)
            g.temNova = true;
    }
    for (int a : std::as_const(ordem)) {
        const Grupo &g = grupos.value(a);
        // The row stands for the first line of its article, and a tap on it edits that line.
        // Comments appear only when the article has one sent line and no new part: two lines with
        // 2 and 1 sent merge into a row of 3 without comments, as these could belong to either.
        criarLinha(g.primeiro, itens.at(g.primeiro), g.soma, false, g.linhas == 1 && !g.temNova);
    }
    for (int i = 0; i < itens.size(); ++i) {
        const double nova = itens.at(i).quantidade - enviados.at(i);
        // The tolerance drops remainders of floating-point arithmetic: 0.8 less a sent 0.1 + 0.7
        // leaves about 1e-16, which would otherwise show as a new row of nothing.
        if (nova > 1e-9)
            criarLinha(i, itens.at(i), nova, destacarNovas, true);
    }

    // Rows left from a longer order are removed from the end, so the positions of those kept do
    // not shift. takeItem hands the item to the caller, hence the delete.
    while (listaComanda->count() > m_linhaRefresh)
        delete listaComanda->takeItem(listaComanda->count() - 1);
    // Cut to the same length as the list, since signature and row belong together by position.
    m_assinaturas = m_assinaturas.mid(0, m_linhaRefresh);
    listaComanda->setUpdatesEnabled(true);
    labelTotal->setText(AppFiscal::fmtMoeda(totalComanda()));
    atualizarInfoSdr();
    // In retail mode the comment button changes its text with the order being empty or not, so it
    // follows each refresh.
    if (retalho)
        atualizarBotoesRetalho();
}

void ComandaWidget::criarLinha(int indice, const ItemComanda &linha, double quantidade, bool destacar,
                               bool mostrarComentarios)
{
    // Added before the early return below: an unchanged row needs its entry as well, or linhaAtual
    // would map the rows after it to the wrong lines.
    indicesLinhas << indice;
    const QString unidade = unidadeArtigo(linha.artigo_id).trimmed().toLower();
    const bool medida = unidadeMedida(unidade);
    // The line's net total in proportion to the quantity shown: a line of 3 worth 9.00 after
    // discount shows 6.00 for 2 of them. A line with no quantity falls back to the unit price,
    // which avoids dividing by zero.
    const double valor = linha.quantidade > 0.0 ? linha.totalLiquido() * quantidade / linha.quantidade
                                                : linha.preco_unit * quantidade;
    // A discount given as a percentage is shown as such, even though it also has an amount; only
    // without a percentage does the amount appear.
    const QString textoDesconto =
        linha.valorDesconto() > 0.0
            ? QStringLiteral("−") + (linha.desconto_pct > 0.0 ? AppFiscal::fmtPercentagem(linha.desconto_pct)
                                                               : AppFiscal::fmtMoeda(linha.valorDesconto()))
            : QString();
    const QString comentarios = mostrarComentarios ? linha.comentarios.join(QStringLiteral(", ")) : QString();
    // Joins all that the row displays, so anything newly displayed must be added here or a change
    // to it will not show. The index is part of it because the tap handlers capture it: after a
    // removal, a row that looks the same but belongs to another line has to be rebuilt. The
    // control character keeps neighbouring fields from running together.
    const QString assinatura = QStringList{QString::number(indice), linha.designacao,
                                           QString::number(linha.preco_unit, 'f', 2), unidade,
                                           QString::number(quantidade, 'g', 12), destacar ? QStringLiteral("1") : QString(),
                                           textoDesconto, QString::number(valor, 'f', 2), comentarios}
                                   .join(QChar(0x1f));
    const int pos = m_linhaRefresh++;
    QListWidgetItem *item = pos < listaComanda->count() ? listaComanda->item(pos) : nullptr;
    if (item && m_assinaturas.value(pos) == assinatura)
        return;
    // Positions are handed out from 0 upwards without gaps, so a missing item is the next one at
    // the end, which is where this constructor appends it.
    if (!item)
        item = new QListWidgetItem(listaComanda);
    if (pos < m_assinaturas.size())
        m_assinaturas[pos] = assinatura;
    else
        m_assinaturas << assinatura;
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("linhaComanda"));
    // Colours come from the list's style sheet (one sheet for all rows keeps a redraw cheap).
    w->setProperty("destacada", destacar);
    auto *lv = new QVBoxLayout(w);
    lv->setContentsMargins(6, 1, 6, 4);
    lv->setSpacing(2);

    auto *l1 = new QHBoxLayout;
    l1->setSpacing(6);
    auto *nome = new QLabel(linha.designacao, w);
    nome->setObjectName(QStringLiteral("nomeLinha"));
    nome->setTextFormat(Qt::PlainText);
    nome->setWordWrap(true);
    nome->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    nome->setProperty("destacada", destacar);
    l1->addWidget(nome, 1);
    auto *pu = new QLabel(AppFiscal::fmtMoeda(linha.preco_unit) + QLatin1Char('/')
                              + (medida ? unidade : I18n::t(QStringLiteral("comanda.unidade_generica"))),
                          w);
    pu->setObjectName(QStringLiteral("precoUnitLinha"));
    l1->addWidget(pu);
    lv->addLayout(l1);

    auto *l2 = new QHBoxLayout;
    l2->setSpacing(4);
    auto *qtd = new QLabel(textoQuantidadeLinha(quantidade, medida), w);
    qtd->setObjectName(QStringLiteral("quantidadeLinha"));
    qtd->setMinimumWidth(medida ? 48 : 28);
    qtd->setMinimumHeight(28);
    qtd->setAlignment(Qt::AlignCenter);
    new LabelClicavel(qtd, [this, indice] { editarQuantidade(indice); });
    l2->addWidget(qtd);
    l2->addStretch(1);
    if (!textoDesconto.isEmpty()) {
        auto *desc = new QLabel(QStringLiteral("🏷 ") + textoDesconto, w);
        desc->setObjectName(QStringLiteral("descontoLinha"));
        l2->addWidget(desc);
    }
    auto *val = new QLabel(AppFiscal::fmtMoeda(valor), w);
    val->setObjectName(QStringLiteral("valorLinha"));
    val->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    val->setMinimumHeight(28);
    new LabelClicavel(val, [this, indice] { editarPrecoUnitario(indice); });
    l2->addWidget(val);
    lv->addLayout(l2);

    if (!comentarios.isEmpty()) {
        auto *com = new QLabel(QStringLiteral("💬 ") + comentarios, w);
        com->setObjectName(QStringLiteral("comentariosLinha"));
        com->setTextFormat(Qt::PlainText);
        com->setWordWrap(true);
        lv->addWidget(com);
    }
    // Measured once the row carries the list's style sheet, at the list's width.
    listaComanda->setItemWidget(item, w);
    w->ensurePolished();
    const int largura = listaComanda->viewport()->width();
    // Before the list has a width, the height for wrapped text cannot be worked out, and the plain
    // size hint stands in for it.
    const int altura = largura > 0 && w->hasHeightForWidth() ? w->heightForWidth(largura) : w->sizeHint().height();
    item->setSizeHint(QSize(1, altura));
}

double ComandaWidget::totalComanda()
{
    // The document's rule: the sum of the line totals, each rounded to cents.
    double soma = 0.0;
    // Two lines of 1.004 give 1.00 + 1.00 = 2.00, whereas rounding only the sum would give 2.01.
    for (const ItemComanda &it : std::as_const(itens))
        soma += arredondarCentimos(it.totalLiquido());
    if (!m_db)
        return soma;
    // The deposit is added on top of the lines and rounded once for the whole quantity, in the
    // same way as atualizarInfoSdr shows it, so label and total agree.
    const double q = m_db->totaisSdr(itens, mesa_id, takeawayBalcao);
    if (q > 0.0)
        soma += arredondarCentimos(m_db->precoDepositoSdr() * q);
    return soma;
}

QString ComandaWidget::unidadeArtigo(int artigo_id) const
{
    // An article missing from the loaded catalogue counts as sold by the piece.
    return unidadesPorArtigo.value(artigo_id, QStringLiteral("un"));
}

void ComandaWidget::atualizarInfoSdr()
{
    // Without a table the operator chooses takeaway, so the button follows takeawayBalcao and can
    // be tapped. At a table the rule of that table decides: the button appears only when takeaway
    // applies, ticked and disabled.
    if (mesa_id < 1) {
        botaoTakeaway->setVisible(true);
        botaoTakeaway->setEnabled(true);
        botaoTakeaway->setChecked(takeawayBalcao);
    } else {
        const bool tk = m_db && m_db->regraSdrMesa(mesa_id, false).takeaway;
        botaoTakeaway->setVisible(tk);
        botaoTakeaway->setChecked(tk);
        botaoTakeaway->setEnabled(false);
    }
    const double q = m_db ? m_db->totaisSdr(itens, mesa_id, takeawayBalcao) : 0.0;
    if (q <= 0.0) {
        labelSdr->hide();
        return;
    }
    const double preco = m_db->precoDepositoSdr();
    // Whole quantities print without decimals, others with two: 3 stays "3" and 1.5 becomes
    // "1.50". The tolerance lets a sum that is a hair off a whole number count as whole.
    const bool inteiro = std::fabs(q - std::round(q)) < 1e-9;
    labelSdr->setText(I18n::t(QStringLiteral("comanda.sdr_linha"),
                              {{QStringLiteral("qtd"), QString::number(q, 'f', inteiro ? 0 : 2)},
                               {QStringLiteral("preco"), AppFiscal::fmtMoeda(preco)},
                               {QStringLiteral("total"), AppFiscal::fmtMoeda(arredondarCentimos(q * preco))}}));
    labelSdr->show();
}

void ComandaWidget::alternarTakeaway(bool ligado)
{
    // takeawayBalcao belongs to the counter. carregarMesa clears it, and this check keeps it false
    // at a table, where it is still passed to totaisSdr.
    if (mesa_id > 0)
        return;
    takeawayBalcao = ligado;
    atualizarComanda();
}

// Leaves the order by one of three ways: a table stores what is pending and sends its order first,
// a negative mesa_id leaves at once, and the counter leaves only when its order is empty.
void ComandaWidget::onVoltar()
{
    if (mesa_id > 0) {
        // Nothing leaves a table whose lines are not stored.
        if (m_naoGuardado && !gravarConta())
            return;
        enviarComandaSeccao();
        // Taken after the sending, which still needs the old quantities to be in place; from here
        // the present lines count as sent.
        quantidadesEnviadas.clear();
        for (const ItemComanda &it : std::as_const(itens))
            quantidadesEnviadas[it.artigo_id] += it.quantidade;
        emit voltarPedido();
        return;
    }
    if (mesa_id < 0) {
        emit voltarPedido();
        return;
    }
    // gravarConta keeps nothing for the counter, so these lines exist only in itens and the
    // operator has to finish or clear them first.
    if (!itens.isEmpty()) {
        I18n::avisar(this, I18n::t(QStringLiteral("comanda.balcao_titulo")),
                     I18n::t(retalho ? QStringLiteral("retalho.sair_com_artigos")
                                     : QStringLiteral("comanda.balcao_bloqueado_msg")));
        return;
    }
    emit voltarPedido();
}

void ComandaWidget::atualizarBotoesRetalho()
{
    // Read from the database at each call, so a change of mode takes effect at the next table load
    // or retranslation.
    retalho = m_db && m_db->modoRetalho();
    botaoVoltar->setVisible(!retalho);
    botaoMesas->setText(retalho ? QStringLiteral("💰  ") + I18n::t(QStringLiteral("retalho.btn_caixa"))
                                : I18n::t(QStringLiteral("nav.mesas")));
    // One button has three faces: comment outside retail mode, suspend while a retail order has
    // lines, and recover when it is empty. With 2 suspended sales the last one ends in " (2)";
    // with none the number is left out.
    if (!retalho) {
        botaoComentario->setText(I18n::t(QStringLiteral("comanda.btn_comentario")));
    } else if (!itens.isEmpty()) {
        botaoComentario->setText(QStringLiteral("⏸  ") + I18n::t(QStringLiteral("retalho.btn_suspender")));
    } else {
        QString t = QStringLiteral("▶  ") + I18n::t(QStringLiteral("retalho.btn_recuperar"));
        const int n = m_db ? m_db->vendasSuspensasContagem() : 0;
        if (n >= 1)
            t += QStringLiteral(" (%1)").arg(n);
        botaoComentario->setText(t);
    }
}

void ComandaWidget::retraduzir()
{
    botaoVoltar->setText(I18n::t(QStringLiteral("comanda.voltar")));
    tituloMesa->setText(I18n::t(QStringLiteral("comanda.mesa_default")));
    marcaNaoGuardado->setText(I18n::t(QStringLiteral("comanda.nao_guardado")));
    botaoGestao->setText(I18n::t(QStringLiteral("nav.gestao")));
    botaoMesas->setText(I18n::t(QStringLiteral("nav.mesas")));
    if (botaoVoltarNivel)
        botaoVoltarNivel->setText(I18n::t(QStringLiteral("familias.voltar")));
    legendaMesa->setText(I18n::t(QStringLiteral("comanda.mesa_label")));
    legendaOperador->setText(I18n::t(QStringLiteral("comanda.operador_label")));
    legendaTotal->setText(I18n::t(QStringLiteral("comanda.total")));
    botaoPagar->setText(I18n::t(QStringLiteral("comanda.pagar")));
    botaoImprimirConta->setText(QStringLiteral("🖨  ") + I18n::t(QStringLiteral("comanda.imp_conta_curto")));
    botaoLimpar->setText(I18n::t(QStringLiteral("comanda.limpar")));
    botaoComentario->setText(I18n::t(QStringLiteral("comanda.btn_comentario")));
    botaoDesconto->setText(I18n::t(QStringLiteral("comanda.btn_desconto")));
    botaoClientes->setText(I18n::t(QStringLiteral("comanda.btn_clientes")));
    atualizarBotaoDocumento();
    // Comes last because it replaces the plain texts given above to the tables and comment buttons
    // with those of the current mode.
    atualizarBotoesRetalho();
}

// Warns the operator itself when refusing, so a caller only has to stop on false.
bool ComandaWidget::exigirPermissao(const QString &chave)
{
    if (!m_db || m_db->operadorPodePermissao(operador_id, chave))
        return true;
    I18n::avisar(this, I18n::t(QStringLiteral("perm.negado_titulo")), I18n::t(QStringLiteral("perm.negado_msg")));
    return false;
}

void ComandaWidget::limparComanda()
{
    itens.clear();
    consulta_ids.clear();
    quantidadesEnviadas.clear();
    tipoDocumento.clear();
    takeawayBalcao = false;
    atualizarBotaoDocumento();
    // The rows and their signatures describe each other by position, so they are emptied together.
    listaComanda->clear();
    m_assinaturas.clear();
    indicesLinhas.clear();
    // At a table this also writes the emptied order to the stored account, so clearing is more
    // than a change on the screen.
    atualizarComanda();
}

// Takes an index into itens, not a row of the list; the two differ once sent lines are merged or a
// line is split, and linhaAtual translates between them.
void ComandaWidget::removerLinha(int row)
{
    if (row < 0 || row >= itens.size())
        return;
    itens.removeAt(row);
    atualizarComanda();
}

void ComandaWidget::aplicarFoco()
{
    // A scanner types like a keyboard, so its digits reach the code field only while that has the
    // focus.
    if (usaScanner && campoCodigo)
        campoCodigo->setFocus(Qt::OtherFocusReason);
}

int ComandaWidget::linhaAtual() const
{
    const int row = listaComanda->currentRow();
    // Without a selected row currentRow gives -1, which is passed on as "no line".
    if (row < 0 || row >= indicesLinhas.size())
        return -1;
    const int i = indicesLinhas.at(row);
    // The index dates from the last refresh, so it is checked against itens as it is now. For a
    // merged row it is the first line of that article.
    return i >= 0 && i < itens.size() ? i : -1;
}
