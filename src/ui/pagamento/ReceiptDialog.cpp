/*
 * Shows a registered sale as a receipt page and prints it, along one of two paths. The constructor
 * gathers the receipt data once, draws the QR image from it, and only then builds the window,
 * because the page text depends on both. Preview and system printing share prepararDocumento, so
 * they get the same page, while raw printing turns the same data into printer bytes. caminhoBruto
 * picks the path from the default printer and a setting, and impressaoDireta adds the preview
 * setting, so that callers know whether to show the window at all.
 */
#include "ui/pagamento/ReceiptDialog.h"

#include "db/DatabaseManager.h"
#include "devices/ImpressoraInfo.h"
#include "devices/PrinterManager.h"
#include "fiscal/QrCodigo.h"
#include "i18n/I18n.h"
#include "pagamento/PaginaRecibo.h"
#include "pagamento/TalaoRecibo.h"
#include "ui/CoresTema.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/impressao/EscolhaImpressora.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPagedPaintDevice>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The content height of 42 px plus a 1 px border above and below gives 44 px, the fixed height set
// on the button in montarInterface. Change them together. The colour macros have to stay string
// literals, since they are joined to their neighbours at compile time.
const QString kBotaoEscuro = QStringLiteral(
    "QPushButton { background: " COR_FUNDO_ARDOSIA "; border: 1px solid " COR_CINZA_700 "; color: " COR_CINZA_300
    "; border-radius: 6px; font-size: 13px; padding: 0 14px; min-height: 42px; max-height: 42px; }"
    "QPushButton:hover { background: " COR_CINZA_700 "; color: " COR_BRANCO "; }");

const QString kBotaoFechar = QStringLiteral(
    "QPushButton { background: " COR_FUNDO_ARDOSIA "; border: 1px solid " COR_CINZA_700 "; color: " COR_CINZA_300
    "; border-radius: 6px; font-size: 18px; font-weight: bold; padding: 0;"
    " min-width: 42px; max-width: 42px; min-height: 42px; max-height: 42px; }"
    "QPushButton:hover { background: " COR_CARMIM "; color: " COR_BRANCO "; }");

// Resource name under which prepararDocumento registers the QR image in a document.
const QString kRecursoQr = QStringLiteral("qr");

} // namespace

bool impressoraPorDefeitoEcra(DatabaseManager *db)
{
    if (!db)
        return false;
    const QList<ImpressoraInfo> lista = db->listarImpressorasInfo();
    for (const ImpressoraInfo &i : lista) {
        // Both flags are needed: an inactive printer marked as default is passed over and the
        // search goes on. The first match settles the answer, so a later default printer of type
        // "ecra" does not count.
        if (i.ativo && i.por_defeito)
            return i.tipo == QLatin1String("ecra");
    }
    return false;
}

ReceiptDialog::ReceiptDialog(DatabaseManager *db, const QString &mesaNome, const QString &operadorNome,
                             const QList<ItemComanda> &itens, const ResultadoVenda &venda, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , db(db)
    , m_dados(prepararDadosRecibo(db, mesaNome, operadorNome, itens, venda))
{
    setObjectName(QStringLiteral("receiptDialog"));
    setModal(true);
    setMinimumSize(580, 680);
    // The leading :: reaches the free function, which the member of the same name would otherwise
    // hide. The flag on the next line records whether an image came out, and has to be set before
    // montarInterface, which already renders the page from m_dados.
    qrImagem = ::qrImagem(m_dados.textoQr, 4, 4);
    m_dados.temImagemQr = !qrImagem.isNull();
    montarInterface();
}

void ReceiptDialog::montarInterface()
{
    setStyleSheet(QStringLiteral("QDialog { background: " COR_CINZA_800 "; }"));
    auto *lv = new QVBoxLayout(this);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(0);

    auto *barra = new QWidget(this);
    barra->setObjectName(QStringLiteral("receiptBarra"));
    barra->setAttribute(Qt::WA_StyledBackground, true);
    barra->setFixedHeight(52);
    // The selector by object name keeps the background and bottom border on the bar itself, so the
    // labels and buttons inside do not inherit them.
    barra->setStyleSheet(QStringLiteral("#receiptBarra { background: " COR_FUNDO_CAMPO "; border-bottom: 1px solid "
                                        COR_CINZA_700 "; }"));
    auto *lh = new QHBoxLayout(barra);
    lh->setContentsMargins(16, 0, 16, 0);
    auto *icone = new QLabel(QStringLiteral("🧾"), barra);
    icone->setStyleSheet(QStringLiteral("font-size: 20px; background: transparent;"));
    lh->addWidget(icone);
    lh->addSpacing(8);
    auto *titulo = new QLabel(I18n::t(QStringLiteral("receipt.titulo")), barra);
    titulo->setObjectName(QStringLiteral("receiptTitulo"));
    titulo->setTextFormat(Qt::PlainText);
    titulo->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold; color: " COR_CINZA_50
                                         "; background: transparent;"));
    lh->addWidget(titulo);
    lh->addStretch(1);
    auto *imprimirBotao = new QPushButton(I18n::t(QStringLiteral("receipt.imprimir")), barra);
    imprimirBotao->setObjectName(QStringLiteral("receiptImprimir"));
    imprimirBotao->setFixedHeight(44); // printed and closed with a finger during service
    imprimirBotao->setStyleSheet(kBotaoEscuro);
    connect(imprimirBotao, &QPushButton::clicked, this, &ReceiptDialog::imprimir);
    lh->addWidget(imprimirBotao);
    lh->addSpacing(8);
    auto *fechar = new QPushButton(QStringLiteral("✕"), barra);
    fechar->setObjectName(QStringLiteral("receiptFechar"));
    fechar->setFixedSize(44, 44);
    fechar->setStyleSheet(kBotaoFechar);
    connect(fechar, &QPushButton::clicked, this, &QDialog::accept);
    lh->addWidget(fechar);
    lv->addWidget(barra);

    browser = new QTextBrowser(this);
    browser->setObjectName(QStringLiteral("receiptBrowser"));
    browser->setStyleSheet(QStringLiteral("QTextBrowser { background: white; border: none; }"));
    // A click on a link must not navigate, as that would replace the receipt in the view with
    // another page.
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    prepararDocumento(browser->document());
    browser->moveCursor(QTextCursor::Start);
    lv->addWidget(browser, 1);
}

void ReceiptDialog::prepararDocumento(QTextDocument *doc) const
{
    // The image goes in before the HTML, so it is already there when the page is laid out.
    // Resources belong to one document, which is why the preview and the printed copy each pass
    // through here.
    if (!qrImagem.isNull())
        doc->addResource(QTextDocument::ImageResource, QUrl(kRecursoQr), qrImagem);
    doc->setHtml(html());
}

QString ReceiptDialog::html() const
{
    return paginaReciboHtml(m_dados);
}

QByteArray ReceiptDialog::textoEscPos() const
{
    return talaoReciboEscPos(m_dados);
}

bool ReceiptDialog::caminhoBruto() const
{
    // The test of db comes first and protects the two calls after it. A missing setting counts as
    // "0", so raw printing has to be switched on explicitly.
    return db && !impressoraPorDefeitoEcra(db)
        && db->configStr(QStringLiteral("receipt_impressao_direta"), QStringLiteral("0")) == QLatin1String("1");
}

bool ReceiptDialog::impressaoDireta() const
{
    // A missing preview setting counts as "1". With direct printing "1" and no preview setting,
    // this returns false although caminhoBruto is true: the window is shown, and its print button
    // still sends raw bytes.
    return caminhoBruto()
        && db->configStr(QStringLiteral("receipt_mostrar_previsualizacao"), QStringLiteral("1")) != QLatin1String("1");
}

void ReceiptDialog::imprimir()
{
    // db is not null inside this branch, because caminhoBruto has already tested it. Both ways out
    // return, so a failed raw print does not fall through to the system printer.
    if (caminhoBruto()) {
        const QString destino = db->destinoImpressoraPorDefeito();
        if (destino.isEmpty()) {
            I18n::avisar(this, I18n::t(QStringLiteral("receipt.titulo")),
                         I18n::t(QStringLiteral("receipt.erro_sem_impressora_defeito")));
            return;
        }
        QString erro;
        if (!PrinterManager::enviar(destino, textoEscPos(), &erro))
            I18n::avisar(this, I18n::t(QStringLiteral("receipt.titulo")), erro);
        return;
    }
    QTextDocument doc;
    prepararDocumento(&doc);
    QString erro;
    // The lambda borrows the local doc, so it may run only while this call lasts. A false result
    // with an empty erro ends silently; a warning needs a text to show.
    if (!EscolhaImpressora::imprimir(this, I18n::t(QStringLiteral("receipt.titulo")),
                                     [&doc](QPagedPaintDevice *p) { doc.print(p); }, &erro)
        && !erro.isEmpty())
        I18n::avisar(this, I18n::t(QStringLiteral("receipt.titulo")), erro);
}
