/*
 * Shows the cash drawer as one page at a time, closed, open or unreadable, which atualizar() picks
 * from a fresh read of the state before it refits the window. The page buttons start the opening,
 * withdrawal and closing flows, which ask the operator, write through DatabaseManager and then
 * show a CaixaReciboDialog. A close is stored as a TalaoFechoPendente before its slip's data is
 * read and forgotten once those reads succeed, so the closed page can offer it again. If the
 * remote server gave no outcome for a close, confirmarFecho() consults the session's record first.
 * Opening and closing end the dialog; a withdrawal returns to a rebuilt page.
 */
#include "ui/caixa/CaixaDialog.h"

#include "app/Relogio.h"
#include "caixa/EstadoCaixa.h"
#include "caixa/FechoSessao.h"
#include "caixa/ResumoFechoCaixa.h"
#include "caixa/TalaoFechoPendente.h"
#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "db/ServidorRemoto.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/caixa/CaixaReciboDialog.h"
#include "ui/caixa/CaixaValorDialog.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/layout/PainelEscalavelView.h"

#include <QDebug>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>


namespace {

QString t(const QString &chave, const QVariantMap &vars = {})
{
    return I18n::t(chave, vars);
}

// Shared look of the secondary button. The COR_ macros are string literals, so they join the
// neighbouring text when compiled and need no arg().
const QString kEstiloSegundo = QStringLiteral("QPushButton { background: transparent; color: " COR_CINZA_400
                                               "; font-size: 13px; border: none; }");

// Builds a centred label with no parent; the layout it is added to settles that. Plain text
// matters because operator names and database errors pass through here, and QLabel would otherwise
// guess whether they are rich text.
QLabel *rotulo(const QString &texto, const QString &estilo)
{
    auto *l = new QLabel(texto);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(estilo);
    return l;
}

// Time for the opening and movement slips, taken from Relogio when the slip is built. The close
// slip does not use it: its two times come from the session read in mostrarTalaoFecho().
QString agoraTexto()
{
    return Relogio::agora().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// "Fechar janela" at the foot of a page: closes the dialog.
void adicionarFecharJanela(QDialog *dialogo, QVBoxLayout *layout)
{
    auto *fechar = new QPushButton(t(QStringLiteral("caixa.fechar_janela")));
    fechar->setObjectName(QStringLiteral("btnFecharJanela"));
    fechar->setMinimumHeight(44);
    fechar->setStyleSheet(kEstiloSegundo);
    QObject::connect(fechar, &QPushButton::clicked, dialogo, &QDialog::accept);
    layout->addWidget(fechar);
}

// Modal warning that shows its text literally. The box is built by hand because the static
// QMessageBox::warning() gives no way to set the text format, and the messages can carry database
// error text.
void aviso(QWidget *pai, const QString &texto)
{
    QMessageBox box(QMessageBox::Warning, t(QStringLiteral("caixa.titulo")), texto, QMessageBox::Ok, pai);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

// Also calls itself for nested layouts, such as the row that holds the two withdrawal buttons. A
// null layout is accepted and does nothing.
void limparLayout(QLayout *layout)
{
    if (!layout)
        return;
    // takeAt(0) removes the item and shifts the rest down, so index 0 is right until the layout is
    // empty. The caller then owns the item, hence the delete below.
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Deleted later, not now: atualizar() can run from the click of a button on this very
        // page, and destroying that button inside its own signal would leave Qt working on a dead
        // object.
        if (QWidget *w = item->widget())
            w->deleteLater();
        if (QLayout *filho = item->layout())
            limparLayout(filho);
        // For a nested layout the item is the layout itself, so this frees it too. It must come
        // after the recursive call, which still needs it.
        delete item;
    }
}

CaixaDialog::CaixaDialog(DatabaseManager *db, int operador_id, const QString &operador_nome, QWidget *parent)
    : QDialog(parent)
    , db(db)
    , operador_id(operador_id)
    , operador_nome(operador_nome)
{
    QString titulo = t(QStringLiteral("caixa.titulo"));
    // The station's description, when one is configured, follows the title after a space; a
    // description of blanks only counts as none.
    const QString descricao = db ? db->configStr(QStringLiteral("posto_descricao")).trimmed() : QString();
    if (!descricao.isEmpty())
        titulo += QLatin1Char(' ') + descricao;
    setWindowTitle(titulo);
    setModal(true);
    setMinimumWidth(420);
    layoutRaiz = new QVBoxLayout(this);
    layoutRaiz->setContentsMargins(0, 0, 0, 0);
    // Created without a parent because ajustarTamanho() hands it to a graphics scene, and
    // QGraphicsScene::addWidget() accepts only a top-level widget. The pages go into its layout,
    // never into layoutRaiz.
    conteudo = new QWidget;
    layoutConteudo = new QVBoxLayout(conteudo);
    layoutConteudo->setContentsMargins(22, 22, 22, 22);
    layoutConteudo->setSpacing(12);
    atualizar();
}

// The way back to a page that matches the stored state: the constructor, the retry button and the
// flows that stay in the dialog all call it. It discards the old page, reads the state once and
// builds from that reading.
void CaixaDialog::atualizar()
{
    limparLayout(layoutConteudo);
    // Starts as true so that a dialog without a database gets the closed page. It can turn false
    // only through caixaEstado(), so db is not null where ultimoErro() is called. The failed read
    // is tested before e.aberta, whose value means nothing then.
    bool lido = true;
    const EstadoCaixa e = db ? db->caixaEstado(1, &lido) : EstadoCaixa();
    if (!lido)
        construirPaginaIlegivel(db->ultimoErro());
    else if (e.aberta)
        construirPaginaAberta(e);
    else
        construirPaginaFechada();
    ajustarTamanho();
}

// Page for a state that could not be read. It offers only a retry and a way out, since opening or
// closing the drawer would rest on a guess.
void CaixaDialog::construirPaginaIlegivel(const QString &erro)
{
    layoutConteudo->addWidget(rotulo(QStringLiteral("⚠"), QStringLiteral("font-size: 46px; color: " COR_AMBAR_CLARO ";")));
    layoutConteudo->addWidget(rotulo(t(QStringLiteral("caixa.estado_ilegivel_titulo")),
                                     QStringLiteral("font-size: 20px; font-weight: bold; color: " COR_TEXTO ";")));
    QLabel *motivo = rotulo(erro, QStringLiteral("font-size: 13px; color: " COR_CINZA_400 ";"));
    motivo->setObjectName(QStringLiteral("motivoIlegivel"));
    // Error text can be long; wrapping within a maximum width makes it grow downwards instead of
    // widening the whole dialog, which takes its size from the content.
    motivo->setWordWrap(true);
    motivo->setMaximumWidth(420);
    layoutConteudo->addWidget(motivo);
    auto *tentar = new QPushButton(t(QStringLiteral("caixa.tentar_novamente")));
    tentar->setObjectName(QStringLiteral("btnTentarNovamente"));
    tentar->setMinimumHeight(54);
    tentar->setStyleSheet(QStringLiteral("QPushButton { background: " COR_FUNDO_ARDOSIA "; color: white; font-weight: bold;"
                                         " font-size: 16px; border: 1px solid " COR_CINZA_700 "; border-radius: 8px; }"));
    connect(tentar, &QPushButton::clicked, this, &CaixaDialog::atualizar);
    layoutConteudo->addWidget(tentar);
    adicionarFecharJanela(this, layoutConteudo);
}

// Fits the dialog to the page just built, so it has to run after the page's widgets are in the
// layout. The scene and view are made on the first call and kept; later calls only change sizes.
void CaixaDialog::ajustarTamanho()
{
    conteudo->adjustSize();
    if (!cena) {
        // Lets the scene's background brush show through the embedded widget, so that page and
        // view share one colour.
        conteudo->setAttribute(Qt::WA_TranslucentBackground);
        conteudo->setStyleSheet(QStringLiteral("background: transparent;"));
        cena = new QGraphicsScene(this);
        cena->setBackgroundBrush(QColor(QStringLiteral(COR_CINZA_800)));
        cena->addWidget(conteudo);
        auto *vista = new PainelEscalavelView(cena, this, true);
        vista->setStyleSheet(QStringLiteral("background:" COR_CINZA_800 ";border:none;"));
        layoutRaiz->addWidget(vista);
    }
    // Scene rectangle and dialog take the same size from the content. Pages differ in height, so
    // the view is then fitted again; otherwise it would keep the scale and position of the
    // previous page.
    cena->setSceneRect(0, 0, conteudo->width(), conteudo->height());
    setFixedSize(conteudo->size());
    if (!cena->views().isEmpty())
        cena->views().first()->fitInView(cena->sceneRect(), Qt::KeepAspectRatio);
}

void CaixaDialog::construirPaginaFechada()
{
    layoutConteudo->addWidget(rotulo(QStringLiteral("\U0001F512"), QStringLiteral("font-size: 46px;")));
    layoutConteudo->addWidget(rotulo(t(QStringLiteral("caixa.fechada_titulo")),
                                     QStringLiteral("font-size: 20px; font-weight: bold; color: " COR_TEXTO ";")));
    layoutConteudo->addWidget(
        rotulo(t(QStringLiteral("caixa.fechada_sub")), QStringLiteral("font-size: 13px; color: " COR_CINZA_400 ";")));
    auto *abrir = new QPushButton(t(QStringLiteral("caixa.abrir_caixa")));
    abrir->setObjectName(QStringLiteral("btnAbrir"));
    abrir->setMinimumHeight(54);
    abrir->setStyleSheet(QStringLiteral("QPushButton { background: " COR_VERDE_ESCURO
                                        "; color: white; font-weight: bold;"
                                        " font-size: 16px; border: none; border-radius: 8px; }"
                                        " QPushButton:pressed { background: " COR_VERDE "; }"));
    connect(abrir, &QPushButton::clicked, this, &CaixaDialog::abrirCaixa);
    layoutConteudo->addWidget(abrir);
    // A stored record with a session number above zero means a close slip is still owed. Only this
    // page offers it, and the record is looked up again on each rebuild, so the button disappears
    // once the slip has been shown.
    if (db && TalaoFechoPendente::lerGuardado(*db).sessaoId > 0) {
        auto *talao = new QPushButton(t(QStringLiteral("caixa.imprimir_talao_fecho")));
        talao->setObjectName(QStringLiteral("btnTalaoFechoPendente"));
        talao->setMinimumHeight(48);
        talao->setStyleSheet(QStringLiteral("QPushButton { background: " COR_AMBAR_TORRADO "; color: white;"
                                            " font-weight: bold; font-size: 14px; border: none; border-radius: 8px; }"));
        connect(talao, &QPushButton::clicked, this, &CaixaDialog::imprimirTalaoPendente);
        layoutConteudo->addWidget(talao);
    }
    adicionarFecharJanela(this, layoutConteudo);
}

// Page of an open drawer, drawn wholly from the state passed in. It also keeps the session and
// balance it displays, for later use by the close and movement flows.
void CaixaDialog::construirPaginaAberta(const EstadoCaixa &e)
{
    layoutConteudo->addWidget(
        rotulo(t(QStringLiteral("caixa.saldo_titulo")),
               QStringLiteral("font-size: 11px; letter-spacing: 1px; color: " COR_CINZA_400 ";")));
    QLabel *saldo = rotulo(AppFiscal::fmtMoeda(e.saldo), QStringLiteral("font-size: 40px; font-weight: bold; color: white;"));
    saldo->setObjectName(QStringLiteral("saldo"));
    layoutConteudo->addWidget(saldo);
    layoutConteudo->addWidget(
        rotulo(t(QStringLiteral("caixa.aberta_badge")),
               QStringLiteral("color: " COR_VERDE_CLARO "; font-size: 12px; font-weight: bold;")));
    // A session with no operator name shows a dash, so the sentence does not end up with a gap.
    QLabel *info = rotulo(t(QStringLiteral("caixa.aberta_por"),
                            {{QStringLiteral("operador"), e.operador.isEmpty() ? QStringLiteral("\u2014") : e.operador},
                             {QStringLiteral("data"), e.data_abertura},
                             {QStringLiteral("fundo"), AppFiscal::fmtMoeda(e.saldo_inicial)}}),
                          QStringLiteral("font-size: 13px; color: " COR_ARDOSIA_CLARO "; background: " COR_FUNDO_PAINEL
                                         "; border: 1px solid " COR_AZUL_BORDA ";"
                                         " border-radius: 8px; padding: 12px;"));
    info->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layoutConteudo->addWidget(info);

    auto *linha = new QHBoxLayout;
    // Makes one button, adds it to the row and returns it for connecting. It captures by
    // reference, which is fine because it is used only inside this method.
    const auto botaoMov = [&](const QString &chave, const char *nome, const QString &cor) {
        auto *b = new QPushButton(t(chave));
        b->setObjectName(QLatin1String(nome));
        b->setMinimumHeight(48);
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; border: none;"
                                        " border-radius: 8px; font-size: 14px; }")
                             .arg(cor));
        linha->addWidget(b);
        return b;
    };
    QPushButton *sangria = botaoMov(QStringLiteral("caixa.sangria"), "btnSangria", QStringLiteral(COR_AMBAR_TORRADO));
    QPushButton *saida = botaoMov(QStringLiteral("caixa.saida"), "btnSaida", QStringLiteral(COR_CASTANHO));
    // The type text is not a translated label: it is what caixaMovimento() receives and what the
    // slip prints in its heading. The flag decides whether a reason is asked for, here no and for
    // the next button yes.
    connect(sangria, &QPushButton::clicked, this, [this]() { registarMovimento(QStringLiteral("Sangria"), false); });
    connect(saida, &QPushButton::clicked, this, [this]() { registarMovimento(QStringLiteral("Saída"), true); });
    layoutConteudo->addLayout(linha);

    auto *fecharCx = new QPushButton(t(QStringLiteral("caixa.fechar_caixa")));
    fecharCx->setObjectName(QStringLiteral("btnFecharCaixa"));
    fecharCx->setMinimumHeight(54);
    fecharCx->setStyleSheet(QStringLiteral("QPushButton { background: " COR_VERMELHO_ESCURO
                                           "; color: white; font-weight: bold;"
                                           " font-size: 16px; border: none; border-radius: 8px; }"
                                           " QPushButton:pressed { background: " COR_VERMELHO "; }"));
    // Copied out of e because the click comes long after this method ends, when the state object
    // in atualizar() is gone. The close therefore asks about the balance the operator saw on the
    // page.
    const int sessao = e.sessao_id;
    const QString abertaPor = e.operador;
    const double saldoPagina = e.saldo;
    m_sessaoPagina = e.sessao_id;
    m_saldoPagina = e.saldo;
    connect(fecharCx, &QPushButton::clicked, this,
            [this, sessao, abertaPor, saldoPagina]() { fecharCaixa(sessao, abertaPor, saldoPagina); });
    layoutConteudo->addWidget(fecharCx);

    adicionarFecharJanela(this, layoutConteudo);
}

// Station label printed on the slips: a fixed word on the serving station, the station number on a
// terminal, for example POSTO 3 for number 3. Otherwise it is empty and the slip leaves the line
// out.
QString CaixaDialog::rotuloPosto() const
{
    if (!db)
        return QString();
    if (db->servidorAtivo())
        return QStringLiteral("SERVIDOR");
    if (db->modoTerminalQml())
        return QStringLiteral("POSTO %1").arg(db->postoAtual());
    return QString();
}

void CaixaDialog::abrirCaixa()
{
    CaixaValorDialog valor(t(QStringLiteral("caixa.abrir_caixa_titulo")), t(QStringLiteral("caixa.abrir_caixa_sub")),
                           false, this, true);
    if (valor.exec() != QDialog::Accepted)
        return;
    QString erro;
    // Without a database the call is skipped and erro stays empty, so the general message appears;
    // a specific error from the write takes precedence.
    if (!db || !db->caixaAbrir(operador_id, valor.valor(), erro, 1)) {
        aviso(this, erro.isEmpty() ? t(QStringLiteral("caixa.erro_abrir")) : erro);
        return;
    }
    avisarSeRepetida();
    const int sessao = db->caixaSessaoAtual(1);
    if (sessao <= 0) {
        // Open, but its number could not be read: no slip with a made-up one.
        aviso(this, t(QStringLiteral("caixa.talao_abertura_por_ler"), {{QStringLiteral("erro"), db->ultimoErro()}}));
        accept();
        return;
    }
    CaixaReciboDialog talao(sessao, operador_nome, agoraTexto(), valor.valor(), this, rotuloPosto());
    talao.db = db;
    talao.exec();
    accept();
}

// Asks first, writes second and shows the slip last. Leaving at one of the questions returns
// before anything is written, and the page stays as it was.
void CaixaDialog::fecharCaixa(int sessaoId, const QString &abertaPor, double saldo)
{
    if (!db)
        return;
    // Suspended sales do not forbid the close, but the operator has to accept them explicitly
    // before going on.
    const int suspensas = db->vendasSuspensasContagem();
    if (suspensas > 0
        && !I18n::perguntarSimNao(this, t(QStringLiteral("caixa.fechar_caixa_titulo")),
                                  t(QStringLiteral("retalho.fecho_com_suspensas"), {{QStringLiteral("n"), suspensas}}),
                                  false))
        return;
    // The setting chooses between two confirmations: entering the counted cash, or answering a
    // question that quotes the balance. Without a count contado stays 0.0, so comContagem goes
    // along to tell that apart from a drawer counted as empty.
    const bool comContagem = db->configBool(QStringLiteral("caixa_contagem_fecho"), false);
    double contado = 0.0;
    if (comContagem) {
        CaixaValorDialog valor(t(QStringLiteral("caixa.fecho_contagem_titulo")),
                               t(QStringLiteral("caixa.fecho_contagem_sub")), false, this, false);
        if (valor.exec() != QDialog::Accepted)
            return;
        contado = valor.valor();
    } else if (!I18n::perguntarSimNao(this, t(QStringLiteral("caixa.fechar_caixa_titulo")),
                                      t(QStringLiteral("caixa.fechar_pergunta"),
                                        {{QStringLiteral("valor"), AppFiscal::fmtMoeda(saldo)}}),
                                      false)) {
        return;
    }
    // Kept until the slip is shown: reads that fail now are made again later.
    TalaoFechoPendente pendente;
    pendente.sessaoId = sessaoId;
    pendente.abertaPor = abertaPor;
    pendente.fechadaPor = operador_nome;
    pendente.comContagem = comContagem;
    pendente.saldoContado = contado;
    QString erro;
    // Fills saldoEsperado and diferenca of the record directly, so the slip repeats the figures of
    // the close itself and not ones worked out here.
    if (!db->caixaFechar(operador_id, contado, comContagem, pendente.saldoEsperado, pendente.diferenca, erro, 1)) {
        ServidorRemoto *remoto = db->servidorRemoto();
        if (remoto && remoto->ultimoSemDesfecho()) {
            // The serving station may have closed it: its row tells.
            pendente.porConfirmar = true;
            // Stored before asking the server. If that question fails as well, the record survives
            // with porConfirmar set and the closed page can resume from there.
            guardarPendente(pendente);
            confirmarFecho(pendente);
            return;
        }
        aviso(this, erro.isEmpty() ? t(QStringLiteral("caixa.erro_fechar")) : erro);
        return;
    }
    avisarSeRepetida();
    concluirFecho(pendente);
}

void CaixaDialog::avisarSeRepetida()
{
    const ServidorRemoto *remoto = db ? db->servidorRemoto() : nullptr;
    if (remoto && remoto->ultimaCaixaRepetida())
        QMessageBox::information(this, t(QStringLiteral("caixa.titulo")), t(QStringLiteral("caixa.ja_registado")));
}

void CaixaDialog::concluirFecho(const TalaoFechoPendente &p)
{
    if (p.comContagem) {
        // The sign picks the wording and the amount is shown without it: 2.50 reads as a surplus
        // of 2.50, and -2.50 as a shortage of 2.50.
        QString dif;
        if (p.diferenca == 0.0)
            dif = t(QStringLiteral("caixa.sem_diferenca"));
        else if (p.diferenca > 0.0)
            dif = t(QStringLiteral("caixa.sobra"), {{QStringLiteral("valor"), AppFiscal::fmtMoeda(p.diferenca)}});
        else
            dif = t(QStringLiteral("caixa.quebra"), {{QStringLiteral("valor"), AppFiscal::fmtMoeda(-p.diferenca)}});
        QMessageBox::information(this, t(QStringLiteral("caixa.fechada_titulo")),
                                 t(QStringLiteral("caixa.fechada_msg"),
                                   {{QStringLiteral("esperado"), AppFiscal::fmtMoeda(p.saldoEsperado)},
                                    {QStringLiteral("contado"), AppFiscal::fmtMoeda(p.saldoContado)},
                                    {QStringLiteral("dif"), dif}}));
    }
    // Stored before the slip's reads because mostrarTalaoFecho() forgets it when they succeed. If
    // they fail, the record remains and the operator is told; the dialog closes either way, as the
    // drawer itself is closed.
    guardarPendente(p);
    QString erroTalao;
    if (!mostrarTalaoFecho(p, erroTalao))
        aviso(this, t(QStringLiteral("caixa.talao_fecho_por_ler"), {{QStringLiteral("erro"), erroTalao}}));
    accept();
}

// A failure to store is only logged: the close is already done or awaiting confirmation, and the
// slip can still be attempted right away.
void CaixaDialog::guardarPendente(const TalaoFechoPendente &p)
{
    if (!p.guardar(*db))
        qWarning().noquote() << "Caixa: talão de fecho por imprimir não guardado —" << db->ultimoErro();
}

// Takes the record by value because it replaces the figures with the recorded ones. Reached
// straight after a close without outcome, or later from the closed page's button.
void CaixaDialog::confirmarFecho(TalaoFechoPendente p)
{
    ServidorRemoto *remoto = db->servidorRemoto();
    // With a remote server the session is asked for there; otherwise the local connection is read.
    const Resultado<FechoSessao> f = remoto ? remoto->caixaFechoSessao(p.sessaoId) : lerFechoSessao(db->ligacao(), p.sessaoId);
    if (!f) {
        // Still unknown: the slip stays kept, and is offered on the closed page.
        aviso(this, t(QStringLiteral("caixa.fecho_incerto"), {{QStringLiteral("erro"), f.erro()}}));
        accept();
        return;
    }
    if (!f->fechada) {
        // The close never took effect, so there is no slip to owe. The record goes, and the page
        // is rebuilt from the current state so the operator can try again.
        if (!TalaoFechoPendente::esquecer(*db))
            qWarning().noquote() << "Caixa: talão de fecho por imprimir não esquecido —" << db->ultimoErro();
        aviso(this, t(QStringLiteral("caixa.fecho_nao_registado")));
        atualizar();
        return;
    }
    // What the close recorded there, not what this station asked.
    p.porConfirmar = false;
    p.saldoEsperado = f->saldoEsperado;
    p.comContagem = f->comContagem;
    p.saldoContado = f->saldoContado;
    p.diferenca = f->diferenca;
    QMessageBox::information(this, t(QStringLiteral("caixa.fechada_titulo")), t(QStringLiteral("caixa.fecho_confirmado")));
    concluirFecho(p);
}

// Both reads must succeed before the dialog is built. On failure the stored record is untouched,
// which is what makes another attempt possible.
bool CaixaDialog::mostrarTalaoFecho(const TalaoFechoPendente &p, QString &erro)
{
    QString abertura;
    QString fecho;
    bool periodoLido = false;
    bool resumoLido = false;
    db->caixaPeriodoSessao(p.sessaoId, abertura, fecho, &periodoLido);
    if (!periodoLido) {
        erro = db->ultimoErro();
        return false;
    }
    ResumoFechoCaixa resumo = db->resumoFechoCaixa(p.sessaoId, 1, &resumoLido);
    if (!resumoLido) {
        erro = db->ultimoErro();
        return false;
    }
    db->aplicarOpcoesTalaoFecho(resumo);
    // Forgotten once the data is in hand, just before the slip appears; whether the operator
    // prints it plays no part. If forgetting fails, the slip is still shown and the closed page
    // may offer it again.
    if (!TalaoFechoPendente::esquecer(*db))
        qWarning().noquote() << "Caixa: talão de fecho por imprimir não esquecido —" << db->ultimoErro();
    CaixaReciboDialog talao(p.sessaoId, p.abertaPor, abertura, p.fechadaPor, fecho, resumo, p.saldoEsperado,
                            p.comContagem, p.saldoContado, p.diferenca, this, rotuloPosto());
    talao.db = db;
    talao.exec();
    return true;
}

void CaixaDialog::imprimirTalaoPendente()
{
    // Read again at the click, not captured when the page was built. An unconfirmed record must go
    // through confirmarFecho(), since its figures may not be those that were recorded.
    const TalaoFechoPendente p = db ? TalaoFechoPendente::lerGuardado(*db) : TalaoFechoPendente();
    if (p.sessaoId <= 0)
        return;
    if (p.porConfirmar) {
        confirmarFecho(p);
        return;
    }
    QString erro;
    if (!mostrarTalaoFecho(p, erro)) {
        aviso(this, t(QStringLiteral("caixa.talao_fecho_ainda_por_ler"), {{QStringLiteral("erro"), erro}}));
        return;
    }
    atualizar();
}

// Takes money out of the drawer and shows the slip. Unlike opening and closing it stays in the
// dialog, ending with a rebuilt page that shows the new balance.
void CaixaDialog::registarMovimento(const QString &tipo, bool pedirMotivo)
{
    const QString sub = t(QStringLiteral("caixa.retirar_gaveta"))
                        + (pedirMotivo ? t(QStringLiteral("caixa.retirar_gaveta_motivo")) : QStringLiteral("."));
    CaixaValorDialog valor(tipo, sub, pedirMotivo, this, false);
    if (valor.exec() != QDialog::Accepted)
        return;
    QString erro;
    if (!db || !db->caixaMovimento(operador_id, tipo, valor.valor(), valor.motivo(), erro, 1)) {
        aviso(this, erro.isEmpty() ? t(QStringLiteral("caixa.erro_movimento")) : erro);
        return;
    }
    avisarSeRepetida();
    // The slip names the session of the page when the state cannot be read again.
    bool lido = false;
    // Read after the write so the slip carries the stored balance. If that fails it is worked out
    // from the page: 150.00 shown and 20.00 withdrawn gives 130.00, rounded to cents because
    // doubles can leave a tiny remainder. A readable state without a session number still uses the
    // page's session.
    const EstadoCaixa e = db->caixaEstado(1, &lido);
    const int sessao = lido && e.sessao_id > 0 ? e.sessao_id : m_sessaoPagina;
    const double saldoApos = lido ? e.saldo : arredondarCentimos(m_saldoPagina - valor.valor());
    CaixaReciboDialog talao(sessao, tipo, operador_nome, agoraTexto(), valor.valor(), valor.motivo(), saldoApos, this,
                            rotuloPosto());
    talao.db = db;
    talao.exec();
    atualizar();
}
