/*
 * Drives the transport-document screens against a local fake of the Tax Authority's web service
 * and checks the message boxes, the list cell and the stored state that follow. The fake server,
 * its certificates and the settings are made once and shared, while init() gives each case a new
 * database and clears the recorded requests. A case adds credentials if it needs them, sets the
 * fake's reply with responder(), queues one action per expected modal dialog and only then opens
 * the screen, since that call blocks until its dialogs are closed. The requests recorded by the
 * fake then show whether anything was sent.
 */
#include "../at/FalsaAT.h"
#include "../guias/ApoioGuias.h"
#include "FiscalTeste.h"
#include "TestSupport.h"
#include "UiTeste.h"

#include "at/ATSeriesWebService.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "guias/Guia.h"
#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/guias/GuiasDialog.h"

#include <QApplication>
#include <QDateEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTextDocument>
#include <QtTest>

#include <memory>

using namespace ApoioGuias;

namespace {

const QString kPasswordAt = QStringLiteral("pw-AT-ecras-31");

// Wraps corpo in the service's response element and a SOAP envelope under HTTP status 200. The
// text goes in as raw XML, so a caller must escape any markup it wants read as text. The closing
// false is the flag that responder() sets to true for its silent case.
RespostaAT documento(const QByteArray &corpo)
{
    return {200, envelopeAT("<ns2:envioDocumentoTransporteResponseElem xmlns:ns2=\"urn:r\">" + corpo
                            + "</ns2:envioDocumentoTransporteResponseElem>"),
            false};
}

// Recognises a document communication by the request element in its body. Other requests, which
// responder() answers as a series registration, thus stay out of the count in comunicacoes().
bool ehComunicacao(const PedidoAT &p)
{
    return p.corpoSoap.contains("envioDocumentoTransporteRequestElem");
}

// Looks a button up by its "acao" property rather than its label, so the tests don't depend on the
// language shown. Gives nullptr when no button matches; the callers use the result directly, so
// nome must exist in the dialog.
QPushButton *acao(QDialog *d, const char *nome)
{
    for (auto *b : d->findChildren<QPushButton *>())
        if (b->property("acao").toString() == QLatin1String(nome))
            return b;
    return nullptr;
}

// A message box's icon and text, then closed.
std::function<void(QDialog *)> lerCaixa(QMessageBox::Icon &icone, QString &texto)
{
    // The function returned runs later, when the box appears, and writes through these references,
    // so the caller's variables must still be alive while the dialogs run. accept() closes the box
    // and lets the blocked screen go on.
    return [&icone, &texto](QDialog *d) {
        auto *m = qobject_cast<QMessageBox *>(d);
        // A failed check returns from this lambda only; the test body still runs on and then
        // compares the initial values.
        QVERIFY(m);
        icone = m->icon();
        texto = m->text();
        d->accept();
    };
}

// Gives the text a reader of the tool tip would see. An escaped "&lt;b&gt;" comes back as the
// literal "<b>", while an unescaped tag would vanish from the result, so comparing with the
// literal message proves that it was escaped.
QString textoDe(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

} // namespace

// The transport-document screens against the fake Tax Authority: the outcome
// box after an issue, and a communication sent from the list with what the
// list shows of it afterwards.
class TstGuiasEcrasAt : public QObject {
    Q_OBJECT

    MaterialAT m_material;
    QTemporaryDir m_definicoes;
    std::unique_ptr<FalsaAT> m_at;
    std::unique_ptr<BdTeste> m_bd;
    ChaveTeste *m_chave = nullptr;

    DatabaseManager &db() { return m_bd->db(); }
    // Counts the communications since init() emptied the list; each true from ehComunicacao() adds
    // 1.
    int comunicacoes() const
    {
        int n = 0;
        for (const PedidoAT &p : m_at->pedidos)
            n += ehComunicacao(p);
        return n;
    }
    // Makes the database able to communicate: first the client certificate with its container
    // password and the authority's certificate, then the user and password. The second call
    // returns its error text, which must be empty. Left uncalled, the screens have nothing to send
    // with, which the "sem credenciais" rows rely on.
    void credenciais()
    {
        QString erro;
        QVERIFY2(db().atGravarCertificado(m_material.f("cliente.p12"), QString::fromLatin1(MaterialAT::kPassContentor),
                                          m_material.f("at.pem"), erro),
                 qPrintable(erro));
        QCOMPARE(db().atGravarCredenciaisLocais("123456789/1", kPasswordAt, "teste"), QString());
    }
    // The fake's answer to a document: "aceite", "recusada" or "silencio".
    void responder(const QString &caso)
    {
        // The limit is in milliseconds: 300 here is the "0.3" seconds expected in the timeout
        // message. The other cases pass 0, as cleanup() does to undo it.
        ATSeriesWebService::limitarTempoParaTestes(caso == QLatin1String("silencio") ? 300 : 0);
        // caso is captured by value because the fake keeps calling this function after responder()
        // has returned.
        m_at->responder = [caso](const PedidoAT &p) {
            if (!ehComunicacao(p))
                return RespostaAT{200, envelopeAT("<r><codResultOper>2001</codResultOper><msgResultOper>OK"
                                                  "</msgResultOper><infoSerie><codValidacaoSerie>COD1"
                                                  "</codValidacaoSerie></infoSerie></r>"),
                                  false};
            if (caso == QLatin1String("silencio"))
                return RespostaAT{200, {}, true};
            // The entities are needed to keep the reply well formed. Once parsed, the message
            // reads "NIF <img src=x> & <b>", which the list test expects to see shown letter for
            // letter.
            if (caso == QLatin1String("recusada"))
                return documento("<ReturnCode>-3</ReturnCode><ReturnMessage>NIF &lt;img src=x&gt; &amp; &lt;b&gt;"
                                 "</ReturnMessage>");
            return documento("<ReturnCode>0</ReturnCode><ATDocCodeID>ATC7</ATDocCodeID>");
        };
    }

private slots:
    void initTestCase()
    {
        // A QSettings built without arguments takes its location from these two names, so they
        // must be set before the first one is created.
        QCoreApplication::setOrganizationName(QStringLiteral("Tarvelo"));
        QCoreApplication::setApplicationName(QStringLiteral("Tarvelo POS"));
        // Settings objects that already exist are not affected by setPath(), so it also has to
        // come before the first QSettings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_definicoes.path());
        m_chave = new ChaveTeste;
        QVERIFY(m_chave->valida());
        QVERIFY2(m_material.criar(), qPrintable(m_material.erro));
        m_material.confiarNaCa();
        m_at = std::make_unique<FalsaAT>();
        QVERIFY(m_at->iniciar(m_material));
        QSettings s;
        s.setValue(QStringLiteral("at_ws/host"), QStringLiteral("127.0.0.1"));
        s.setValue(QStringLiteral("at_ws/porta"), QString::number(m_at->porta()));
        s.setValue(QStringLiteral("at_ws/ns_guias"), QStringLiteral("https://teste.invalid/sgdtws/documentosTransporte/"));
    }
    void cleanupTestCase()
    {
        m_at.reset();
        delete m_chave;
    }
    void init()
    {
        // The fake outlives the cases, so requests left from the previous one would spoil the
        // counts.
        m_at->pedidos.clear();
        m_bd = std::make_unique<BdTeste>();
        QVERIFY(m_bd->valido());
        QVERIFY(prepararLoja(*m_bd));
        I18n::carregarIdioma(nullptr);
    }
    void cleanup()
    {
        // The time limit is not tied to any object here, so the 300 ms of a silent case would
        // otherwise last into later ones.
        ATSeriesWebService::limitarTempoParaTestes(0);
        m_bd.reset();
        AppFiscal::carregar(nullptr);
    }

    // After the form: the outcome box (information unless a tried
    // communication failed), then the print choice.
    void desfecho_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<int>("icone");
        QTest::addColumn<QString>("linhaAt"); // the box's second paragraph; empty: none
        QTest::newRow("not attempted (no credentials)") << "sem credenciais" << int(QMessageBox::Information) << "";
        QTest::newRow("accepted") << "aceite" << int(QMessageBox::Information)
                                  << I18n::t("guia.comunicada_ok", {{"cod", "ATC7"}});
        // The data function runs after initTestCase(), so the port of the running fake can already
        // be built into the expected address.
        QTest::newRow("timeout: a warning") << "silencio" << int(QMessageBox::Warning)
                                            << I18n::t("guia.at_falhou",
                                                       {{"msg", I18n::t("fis.at_ws_erro_timeout",
                                                                        {{"segundos", "0.3"},
                                                                         {"url", QStringLiteral("https://127.0.0.1:%1"
                                                                                                "/sgdtws/documentosTransporte")
                                                                                     .arg(m_at->porta())}})}});
    }
    void desfecho()
    {
        QFETCH(QString, caso);
        QFETCH(int, icone);
        QFETCH(QString, linhaAt);
        if (caso != QLatin1String("sem credenciais"))
            credenciais();
        // "sem credenciais" matches no special reply, so the fake would accept the document. A
        // request sent by mistake would therefore succeed, and both the box text and the count
        // would give it away.
        responder(caso);
        QMessageBox::Icon visto = QMessageBox::NoIcon;
        QString texto;
        ModaisPorOrdem modais;
        // Four actions in the order the dialogs appear: the form, the confirmation, the outcome
        // box and the print choice. They must be queued before novaGuia(), which does not return
        // until the dialogs are closed.
        modais.acoes << [](QDialog *d) { acao(d, "emitir")->click(); }
                     << [](QDialog *d) {
                            // The confirmation before issuing.
                            auto *m = qobject_cast<QMessageBox *>(d);
                            QVERIFY(m);
                            // The affirmative button is found by its role, so a translated label
                            // or another button order makes no difference.
                            for (QAbstractButton *b : m->buttons())
                                if (m->buttonRole(b) == QMessageBox::YesRole || m->buttonRole(b) == QMessageBox::AcceptRole) {
                                    b->click();
                                    return;
                                }
                        }
                     << lerCaixa(visto, texto) << [](QDialog *d) { d->reject(); };
        const QVariantMap cliente{{"nome", "Cliente Lda"}, {"nif", "123456789"}, {"morada", "Rua do Cliente 5"},
                                  {"cp", "4100-200"}, {"localidade", "Gaia"}};
        QVERIFY(GuiasDialog::novaGuia(nullptr, &db(), 1, QStringLiteral("GT"), {linha(1, 1)}, nullptr, cliente));
        QVERIFY(modais.inesperados.isEmpty());
        // Index 3 is the print choice, closed with reject(). Declining to print doesn't undo the
        // issue: the document is still loaded from the database below.
        QCOMPARE(modais.vistos.size(), 4);
        QCOMPARE(modais.vistos.at(3).texto, I18n::t("guia.imprimir_como"));
        Guia g;
        // The database is new for each row, so the single document needs no WHERE clause.
        QVERIFY(db().carregarGuia(m_bd->valor("SELECT id FROM guias").toLongLong(), g));
        QString esperado = I18n::t("guia.emitida", {{"ref", referenciaGuia(g)}});
        if (!linhaAt.isEmpty())
            esperado += QStringLiteral("\n\n") + linhaAt;
        QCOMPARE(texto, esperado);
        QCOMPARE(int(visto), icone);
        // A timeout counts as 1 too: the request reached the fake and only the answer was missing.
        QCOMPARE(comunicacoes(), caso == QLatin1String("sem credenciais") ? 0 : 1);
    }

    // "Comunicar" on a stored, not yet communicated document: accepted turns
    // its cell green with the code; refused orange with the message as its
    // tool tip, shown literally; without credentials nothing is sent and the
    // cell stays as it was.
    void comunicarDaLista_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("celula");
        QTest::addColumn<QString>("cor");
        QTest::addColumn<QString>("dica");
        QTest::addColumn<bool>("aindaComunicavel");
        const QString recusa = QStringLiteral("NIF <img src=x> & <b>");
        // In the tool tip "[0] OK", the 0 is the reply's ReturnCode; the accepted reply carries no
        // ReturnMessage, so the "OK" doesn't come from the fake.
        QTest::newRow("accepted") << "aceite" << I18n::t("guia.at_comunicada") + QStringLiteral(" · ATC7")
                                  << QStringLiteral(COR_VERDE) << "[0] OK" << false;
        QTest::newRow("refused") << "recusada" << I18n::t("guia.at_erro") << QStringLiteral(COR_LARANJA)
                                 << I18n::t("fis.at_ws_erro_codigo", {{"msg", recusa}, {"codigo", "-3"}}) << true;
        QTest::newRow("no credentials") << "sem credenciais" << I18n::t("guia.at_nao_comunicada")
                                        << QStringLiteral(COR_CINZA_400) << "" << true;
    }
    void comunicarDaLista()
    {
        QFETCH(QString, caso);
        QFETCH(QString, celula);
        QFETCH(QString, cor);
        QFETCH(QString, dica);
        QFETCH(bool, aindaComunicavel);
        // Issued without credentials: stored, never tried.
        const ResultadoEmissaoGuia r = db().emitirGuia(pedidoCliente(), 1);
        QVERIFY2(r.ok, qPrintable(r.erro));
        QVERIFY(!r.atTentada);
        // Credentials come only after the issue. Had they been there earlier, the issue itself
        // could have tried the communication, as desfecho() shows for the form, and nothing would
        // be left to send from the list.
        if (caso != QLatin1String("sem credenciais"))
            credenciais();
        responder(caso);

        QMessageBox::Icon icone = QMessageBox::NoIcon;
        QString texto, vistaCelula, vistaCor, vistaDica;
        bool comunicavel = false;
        ModaisPorOrdem modais;
        // The click on "comunicar" blocks inside this action until the second one, lerCaixa(), has
        // closed the box. What the list shows is copied out before reject(), because the checks
        // run after the dialog has ended.
        modais.acoes << [&](QDialog *d) {
            auto *tbl = d->findChild<QTableWidget *>(QStringLiteral("tblGuias"));
            QCOMPARE(tbl->rowCount(), 1);
            tbl->setCurrentCell(0, 0);
            acao(d, "comunicar")->click();
            // The list is read again after the box.
            tbl->setCurrentCell(0, 0);
            // The item is fetched again for each reading instead of being held across the click,
            // since the reload replaces the list's entries. Column 5 holds the communication
            // state.
            vistaCelula = tbl->item(0, 5)->text();
            vistaCor = tbl->item(0, 5)->foreground().color().name();
            vistaDica = textoDe(tbl->item(0, 5)->toolTip());
            comunicavel = acao(d, "comunicar")->isEnabled();
            d->reject();
        } << lerCaixa(icone, texto);
        GuiasDialog::abrirLista(nullptr, &db(), 1, QStringLiteral("Ana"));
        QVERIFY(modais.inesperados.isEmpty());
        QCOMPARE(vistaCelula, celula);
        QCOMPARE(vistaCor, cor);
        QCOMPARE(vistaDica, dica);
        QCOMPARE(comunicavel, aindaComunicavel);
        QCOMPARE(comunicacoes(), caso == QLatin1String("sem credenciais") ? 0 : 1);
        Guia g;
        QVERIFY(db().carregarGuia(r.id, g));
        if (caso == QLatin1String("aceite")) {
            QCOMPARE(int(icone), int(QMessageBox::Information));
            QCOMPARE(texto, I18n::t("guia.comunicada_ok", {{"cod", "ATC7"}}));
        } else {
            QCOMPARE(int(icone), int(QMessageBox::Warning));
            // The box and the tool tip must give the same reason, so the row's dica serves as the
            // expected message for both.
            if (caso == QLatin1String("recusada"))
                QCOMPARE(texto, I18n::t("guia.at_falhou", {{"msg", dica}}));
            else
                QCOMPARE(texto, I18n::t("guia.at_falhou", {{"msg", I18n::t("fis.at_ws_erro_sem_certificado")}}));
            // A refusal is stored as an error, whereas a missing certificate leaves the document
            // as never communicated, because no attempt reached the service.
            QCOMPARE(g.at_estado, caso == QLatin1String("recusada") ? QStringLiteral("erro") : QStringLiteral("nao_comunicada"));
        }
    }

    // While the Tax Authority call waits, the list is read again (its
    // entries freed) and the document can no longer be read back: the box
    // still names the document, from what the handler kept of it, never from
    // the list's old entry.
    void comunicarComListaRelida()
    {
        const ResultadoEmissaoGuia r = db().emitirGuia(pedidoCliente(), 1);
        QVERIFY2(r.ok, qPrintable(r.erro));
        // Loaded before the table is renamed, so that the reference expected in the box title can
        // still be worked out at the end.
        Guia emitida;
        QVERIFY(db().carregarGuia(r.id, emitida));
        credenciais();
        responder(QStringLiteral("aceite"));
        // A copy of the accepting reply is kept because the next assignment replaces it; the
        // wrapper hands each request on to this copy.
        const auto aceite = m_at->responder;
        bool relida = false;
        bool fora = false;
        // Runs while the dialog is still waiting for its answer, which is the moment under test.
        // It touches widgets, so it counts on being called in the GUI thread.
        m_at->responder = [this, aceite, &relida, &fora](const PedidoAT &p) {
            if (ehComunicacao(p)) {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *de = w->findChild<QDateEdit *>(QStringLiteral("dtDe"))) {
                        // Moving the start date back one day makes the list read its entries again
                        // and only widens the range, so the document stays within it.
                        de->setDate(de->date().addDays(-1));
                        relida = true;
                    }
                // With the table renamed, loading the document fails from here on, and the handler
                // has only what it kept before the call.
                fora = m_bd->exec(QStringLiteral("ALTER TABLE guias RENAME TO guias_fora"));
            }
            return aceite(p);
        };
        ModaisPorOrdem modais;
        modais.acoes << [&](QDialog *d) {
            auto *tbl = d->findChild<QTableWidget *>(QStringLiteral("tblGuias"));
            QCOMPARE(tbl->rowCount(), 1);
            tbl->setCurrentCell(0, 0);
            acao(d, "comunicar")->click();
            d->reject();
        } << [](QDialog *d) { d->accept(); };
        GuiasDialog::abrirLista(nullptr, &db(), 1, QStringLiteral("Ana"));
        // Replaces the wrapper, which holds references to relida and fora; both end with this
        // function, while the fake lives on.
        responder(QStringLiteral("aceite"));
        QVERIFY(relida);
        QVERIFY(fora);
        QVERIFY2(modais.inesperados.isEmpty(), qPrintable(modais.inesperados.join(',')));
        QCOMPARE(modais.vistos.size(), 2);
        QCOMPARE(modais.vistos.at(1).titulo, referenciaGuia(emitida));
        QVERIFY(m_bd->exec(QStringLiteral("ALTER TABLE guias_fora RENAME TO guias")));
    }
};

QTEST_MAIN(TstGuiasEcrasAt)
#include "tst_guiasecrasat.moc"
