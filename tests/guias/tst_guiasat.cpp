/*
 * Issues, reports and cancels transport documents against a local fake Tax Authority, then checks
 * both what the fake received and what the shop database stored. The clock, key, certificates,
 * fake server and client settings are built once and shared by the whole run, while each data row
 * gets a fresh database with credentials and a responder that accepts everything. A test first
 * swaps the responder for the answer it needs, then calls emitirGuia, comunicarGuiaAt or
 * anularGuia, and finally reads the recorded requests and the stored document. The request list,
 * the time limit and the loaded fiscal module outlive a single row, so init and cleanup reset
 * them.
 */
#include "../at/FalsaAT.h"
#include "ApoioGuias.h"
#include "FiscalTeste.h"
#include "TestSupport.h"

#include "app/Relogio.h"
#include "at/ATSeriesWebService.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/SerieAt.h"
#include "guias/Guia.h"
#include "i18n/I18n.h"

#include <QRegularExpression>
#include <QSettings>
#include <QSqlQuery>
#include <QtTest>

using namespace ApoioGuias;

namespace {

const QString kPasswordAt = QStringLiteral("pw-AT-guias-77");
const QString kNs = QStringLiteral("https://teste.invalid/sgdtws/documentosTransporte/");
// Expected values are written out from this instant: the series start date 2026-03-10, the
// movement start 2026-03-10T10:00:05 and the stored 2026-03-10 10:00:05. Changing it means
// changing those texts too. The odd 5 seconds show that seconds are carried through.
const QDateTime kAgora(QDate(2026, 3, 10), QTime(10, 0, 5));

QDateTime relogioFixo()
{
    return kAgora;
}

// Tells a document message from a series call by the root element's name in the body. Whatever
// lacks that name is handled as a series call by responder and serieNoLocal.
bool ehComunicacao(const PedidoAT &p)
{
    return p.corpoSoap.contains("envioDocumentoTransporteRequestElem");
}

// Takes the first element with that local name, with or without a prefix, and returns its raw
// text: <x:serie>AB</x:serie> gives AB. A missing element and an empty one both give an empty
// string, an element with attributes or children does not match, and entities stay undecoded. Use
// Mensagem where those differences matter.
QString campo(const PedidoAT &p, const QString &nome)
{
    const QRegularExpression re(QStringLiteral("<(?:\\w+:)?%1>([^<]*)</").arg(nome));
    return re.match(QString::fromUtf8(p.corpoSoap)).captured(1);
}

// The HTTP status is 200 even for a refusal; only codResultOper tells the outcome. Codes below
// 4000 carry OK, while 4002 carries "Serie ja existe", the text serieNoLocal later expects inside
// the issuing error.
RespostaAT serie(int codigo, const QByteArray &series = QByteArray())
{
    return {200, envelopeAT("<r><codResultOper>" + QByteArray::number(codigo) + "</codResultOper><msgResultOper>"
                            + (codigo < 4000 ? "OK" : "Serie ja existe") + "</msgResultOper>" + series + "</r>"),
            false};
}

// Wraps the given body in the document reply element. The caller supplies ReturnCode itself, so a
// body without one serves as the unexpected answer in resultados.
RespostaAT documento(const QByteArray &corpo)
{
    return {200, envelopeAT("<ns2:envioDocumentoTransporteResponseElem xmlns:ns2=\"urn:r\">" + corpo
                            + "</ns2:envioDocumentoTransporteResponseElem>"),
            false};
}

// The message as the fake received it: the root's names, then each element
// below it as "parent/child" with its text, in document order.
struct Mensagem {
    QString raiz, nsRaiz, erro;
    // mensagem compares this whole list, so a missing, extra, repeated or misplaced child of the
    // root fails the test.
    QStringList filhos; // the root's children, in order
    QList<QPair<QString, QString>> elementos;
    // Any element below the root, at any depth, that has a namespace or a prefix lands here. It
    // must stay empty, because only the root may be qualified.
    QStringList nsFilhos;

    // Walks the XML with a stack of open element names. An entry is added at the end tag, so a
    // parent follows its children: for <Line><Quantity>1.500</Quantity></Line>, Line/Quantity gets
    // 1.500 first and Line itself comes after with empty text. The root has no parent and gets no
    // entry.
    explicit Mensagem(const QByteArray &xml)
    {
        QXmlStreamReader r(xml);
        QStringList pilha;
        QString texto;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement()) {
                if (pilha.isEmpty()) {
                    raiz = r.qualifiedName().toString();
                    nsRaiz = r.namespaceUri().toString();
                } else {
                    // The element is pushed only further down, so a stack of one here means that
                    // its parent is the root.
                    if (pilha.size() == 1)
                        filhos << r.name().toString();
                    if (!r.namespaceUri().isEmpty() || !r.prefix().isEmpty())
                        nsFilhos << r.qualifiedName().toString();
                }
                pilha << r.name().toString();
                // Text is cleared at every start and end tag, so whitespace or text around child
                // elements never leaks into the value of the next element.
                texto.clear();
            } else if (r.isCharacters()) {
                texto += r.text();
            } else if (r.isEndElement()) {
                if (pilha.size() >= 2)
                    elementos << qMakePair(pilha.at(pilha.size() - 2) + QLatin1Char('/') + pilha.last(), texto);
                pilha.removeLast();
                texto.clear();
            }
        }
        // A parse error also ends the loop, leaving the fields filled only up to that point. Tests
        // therefore check erro before they trust any value.
        if (r.hasError())
            erro = r.errorString();
    }
    // Returns the first match. The marker for a missing element keeps it apart from one that was
    // sent empty, which mensagemDeValoresGuardados relies on for MovementStartTime.
    QString valor(const QString &caminho) const
    {
        for (const auto &e : elementos)
            if (e.first == caminho)
                return e.second;
        return QStringLiteral("<ausente>");
    }
    // Collects every match, for paths that repeat, such as the fields of several Line elements. It
    // is empty when nothing matches, so calling first() on it needs at least one line in the
    // message.
    QStringList valores(const QString &caminho) const
    {
        QStringList r;
        for (const auto &e : elementos)
            if (e.first == caminho)
                r << e.second;
        return r;
    }
};

} // namespace

// Transport documents and the Tax Authority: the series registered on the
// spot, the message as the fake Tax Authority receives it, the stored
// outcome, and the cancellation report.
class TstGuiasAt : public QObject {
    Q_OBJECT

    MaterialAT m;
    // Holds the settings written by this test, so that the real user settings are neither read nor
    // changed.
    QTemporaryDir pastaDefinicoes;
    // Owned by this class: created in initTestCase, deleted in cleanupTestCase and shared by all
    // tests, which is why init clears its recorded requests.
    FalsaAT *falsa = nullptr;
    // Replaced before each data row. The handler installed by responder reads it when a request
    // arrives, so it must exist for as long as requests can come in.
    std::unique_ptr<BdTeste> m_bd;
    ChaveTeste *m_chave = nullptr;
    // What the responder saw of the shop file when the message arrived.
    QStringList m_vistoNoEnvio;

    // Stores the certificate files and the local user and password, after which documents can be
    // sent. Tests that blank the certificate path call it again to make sending possible once
    // more. It needs the files made by initTestCase.
    void credenciais(BdTeste &t)
    {
        QString erro;
        QVERIFY2(t.db().atGravarCertificado(m.f("cliente.p12"), QString::fromLatin1(MaterialAT::kPassContentor),
                                            m.f("at.pem"), erro),
                 qPrintable(erro));
        QCOMPARE(t.db().atGravarCredenciaisLocais("123456789/1", kPasswordAt, "teste"), QString());
    }

    // Answers series registrations with a code and documents with the given reply.
    void responder(const std::function<RespostaAT(const PedidoAT &)> &doc)
    {
        // Series calls get NOVOCOD plus the requested type, so a GT registration yields NOVOCODGT.
        // Document messages first record the state of the shop database and only then get the
        // caller's reply.
        falsa->responder = [this, doc](const PedidoAT &p) {
            if (!ehComunicacao(p))
                return serie(2001, "<infoSerie><codValidacaoSerie>NOVOCOD" + campo(p, "tipoDoc").toUtf8()
                                       + "</codValidacaoSerie></infoSerie>");
            // The document is committed before it is sent: no transaction is open.
            QSqlDatabase c = m_bd->db().ligacao();
            // SQLite refuses to begin a transaction inside another on the same connection, so
            // success here proves none was open. The rollback at once leaves the connection as it
            // was found.
            const bool livre = c.transaction();
            if (livre)
                c.rollback();
            // Rebuilds each stored reference as type, space, series, slash, number and counts
            // those equal to the DocumentNumber sent. "livre 1" thus means that the row was there
            // exactly once with no transaction open, hence already committed.
            m_vistoNoEnvio << QStringLiteral("%1 %2").arg(livre ? "livre" : "em transacao")
                                  .arg(m_bd->valor(QStringLiteral("SELECT COUNT(*) FROM guias WHERE doc_type || ' ' "
                                                                  "|| doc_serie || '/' || numero = '%1'")
                                                       .arg(campo(p, "DocumentNumber")))
                                           .toInt());
            return doc(p);
        };
    }

    // Copies of the document messages only, in order of arrival. Series calls are left out so that
    // counts and last() speak of documents alone.
    QList<PedidoAT> comunicacoes() const
    {
        QList<PedidoAT> r;
        for (const PedidoAT &p : falsa->pedidos)
            if (ehComunicacao(p))
                r << p;
        return r;
    }

private slots:
    void initTestCase()
    {
        Relogio::definir(relogioFixo);
        // QSettings built without arguments takes its location from these names, and setPath
        // affects only objects created afterwards. All three calls must therefore come before the
        // first QSettings is used.
        QCoreApplication::setOrganizationName(QStringLiteral("Tarvelo"));
        QCoreApplication::setApplicationName(QStringLiteral("Tarvelo POS"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, pastaDefinicoes.path());
        m_chave = new ChaveTeste;
        QVERIFY(m_chave->valida());
        QVERIFY2(m.criar(), qPrintable(m.erro));
        m.confiarNaCa();
        falsa = new FalsaAT;
        QVERIFY(falsa->iniciar(m));
        // The port is read only after iniciar has succeeded. Host and port lead the client to the
        // fake, and ns_guias becomes both the root namespace of the message and the SOAPAction
        // used when no valid one is configured.
        QSettings s;
        s.setValue(QStringLiteral("at_ws/host"), QStringLiteral("127.0.0.1"));
        s.setValue(QStringLiteral("at_ws/porta"), QString::number(falsa->porta()));
        s.setValue(QStringLiteral("at_ws/ns_guias"), kNs);
    }
    void cleanupTestCase()
    {
        // Both pointers start as null, so these deletes do no harm when initTestCase stops before
        // creating the objects.
        delete falsa;
        delete m_chave;
        Relogio::definir(nullptr);
    }
    void init()
    {
        falsa->pedidos.clear();
        m_vistoNoEnvio.clear();
        // Undoes the 300 that the "silencio" row of resultados sets, so that a short limit cannot
        // make later rows time out.
        ATSeriesWebService::limitarTempoParaTestes(0);
        m_bd = std::make_unique<BdTeste>();
        QVERIFY(m_bd->valido());
        QVERIFY(prepararLoja(*m_bd));
        credenciais(*m_bd);
        // The default answer accepts the document with code ATC1 and no message text. Tests that
        // do not set their own responder rely on that code.
        responder([](const PedidoAT &) { return documento("<ReturnCode>0</ReturnCode><ATDocCodeID>ATC1</ATDocCodeID>"); });
    }
    void cleanup()
    {
        m_bd.reset();
        // The MZ row loads the fiscal module from its own database. Unloading it here keeps that
        // choice from reaching the next row.
        AppFiscal::carregar(nullptr);
    }

    // ---- series registered on the spot ----

    void serieNoLocal_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("codigo");  // the series code afterwards
        QTest::addColumn<QString>("erro");    // empty: issued
        QTest::addColumn<QStringList>("chamadas");
        // The chamadas column is the full, ordered list of requests, so a row also proves that
        // nothing else was sent.
        QTest::newRow("registo guarda o codigo") << "registo" << "NOVOCODGT" << ""
                                                 << QStringList{"registarSerie", "envio"};
        QTest::newRow("consulta quando ja registada") << "consulta" << "CODATIVO1" << ""
                                                      << QStringList{"registarSerie", "consultarSeries", "envio"};
        // The series is settled before the document exists: with no code obtained there is no
        // "envio", and the provisional code stays in place.
        QTest::newRow("nem registo nem consulta") << "nenhum" << COD_VALIDACAO_PROVISORIO << "guia.erro_serie_at"
                                                  << QStringList{"registarSerie", "consultarSeries"};
        QTest::newRow("sem credenciais") << "sem credenciais" << COD_VALIDACAO_PROVISORIO
                                         << "fis.serie_nao_registada_erro" << QStringList{};
        // In demonstration mode, as under the MZ module, issuing succeeds with the provisional
        // code and contacts nobody.
        QTest::newRow("demonstracao") << "demo" << COD_VALIDACAO_PROVISORIO << "" << QStringList{};
        QTest::newRow("MZ") << "MZ" << COD_VALIDACAO_PROVISORIO << "" << QStringList{};
    }
    void serieNoLocal()
    {
        QFETCH(QString, caso);
        QFETCH(QString, codigo);
        QFETCH(QString, erro);
        QFETCH(QStringList, chamadas);
        BdTeste &t = *m_bd;
        // Removing the series rows makes issuing obtain a code again. The later query for type 6
        // expects a row in all cases, so issuing must recreate it even when the document is
        // refused.
        QVERIFY(t.exec("DELETE FROM series_at WHERE tipo_doc IN (6, 7)"));
        if (caso == QLatin1String("consulta") || caso == QLatin1String("nenhum")) {
            const QByteArray ativa = caso == QLatin1String("consulta")
                ? "<infoSerie><estado>A</estado><codValidacaoSerie>CODATIVO1</codValidacaoSerie></infoSerie>"
                : "";
            // Set directly rather than through responder, because here the series calls need
            // answers of their own. Registration is refused with 4002, which leads to a query. The
            // query lists a series in state F first, so picking CODFINDO1 would show up as a wrong
            // code; only the "consulta" case adds one in state A.
            falsa->responder = [ativa](const PedidoAT &p) {
                if (p.corpoSoap.contains("registarSerie"))
                    return serie(4002);
                if (p.corpoSoap.contains("consultarSeries"))
                    return serie(2002, "<infoSerie><estado>F</estado><codValidacaoSerie>CODFINDO1</codValidacaoSerie>"
                                       "</infoSerie>" + ativa);
                return documento("<ReturnCode>0</ReturnCode>");
            };
        } else if (caso == QLatin1String("sem credenciais")) {
            QVERIFY(t.db().configSet("at_ws_cert_pfx_path", ""));
        } else if (caso == QLatin1String("demo")) {
            QVERIFY(t.db().configSet("modo_demo", "1"));
        } else if (caso == QLatin1String("MZ")) {
            QVERIFY(t.db().configSet("fiscal_modulo", "MZ"));
            AppFiscal::carregar(&t.db());
        }
        const ResultadoEmissaoGuia r = t.db().emitirGuia(pedido(), 1);
        QStringList feitas;
        for (const PedidoAT &p : falsa->pedidos)
            feitas << (ehComunicacao(p) ? QStringLiteral("envio")
                       : p.corpoSoap.contains("registarSerie") ? QStringLiteral("registarSerie")
                                                               : QStringLiteral("consultarSeries"));
        QCOMPARE(feitas, chamadas);
        QCOMPARE(t.valor("SELECT cod_validacao FROM series_at WHERE tipo_doc = 6").toString(), codigo);
        if (!erro.isEmpty()) {
            QVERIFY(!r.ok);
            const QVariantMap vars{{"doc_type", "GT"}, {"serie", t.db().serieAtual(1)}};
            // The message shown must be that of the refused registration, code 4002, and not
            // something drawn from the query that followed it.
            if (erro == QLatin1String("guia.erro_serie_at"))
                QCOMPARE(r.erro, I18n::t(erro, {{"msg", I18n::t("fis.at_ws_erro_codigo",
                                                              {{"msg", "Serie ja existe"}, {"codigo", "4002"}})}}));
            else
                QCOMPARE(r.erro, I18n::t(erro, vars));
            // A refusal over the series must leave no document behind, since a stored row would
            // have used up a number.
            QCOMPARE(t.valor("SELECT COUNT(*) FROM guias").toInt(), 0);
            return;
        }
        QVERIFY2(r.ok, qPrintable(r.erro));
        Guia g;
        QVERIFY(t.db().carregarGuia(r.id, g));
        // The ATCUD is the series code, a hyphen and the document number. The first document after
        // a registration therefore gets NOVOCODGT-1.
        QCOMPARE(g.atcud, codigo + "-1");
        if (caso == QLatin1String("registo")) {
            // Registration is the first request in this case. The series must match the one on the
            // document, the sequence starts at 1 and the start date comes from the fixed clock.
            const PedidoAT &p = falsa->pedidos.first();
            QCOMPARE((QStringList{campo(p, "serie"), campo(p, "tipoSerie"), campo(p, "classeDoc"),
                                  campo(p, "tipoDoc"), campo(p, "numInicialSeq"), campo(p, "dataInicioPrevUtiliz"),
                                  campo(p, "numCertSWFatur"), campo(p, "meioProcessamento")}),
                     (QStringList{g.doc_serie, "N", "MG", "GT", "1", "2026-03-10", "0", "PI"}));
        }
        QCOMPARE(r.atTentada, chamadas.contains("envio"));
        QCOMPARE(g.at_estado, chamadas.contains("envio") ? QStringLiteral("comunicada")
                                                         : QStringLiteral("nao_comunicada"));
    }

    // ---- the message ----

    void mensagem_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QStringList>("filhos");
        // The children shared by all three cases, in the order they must be sent. Each row adds
        // its own tail.
        const QStringList inicio{"TaxRegistrationNumber", "CompanyName", "CompanyAddress", "DocumentNumber", "ATCUD",
                                 "MovementStatus", "MovementDate", "MovementType", "CustomerTaxID"};
        // With a valid tax number the recipient's name is not sent; the other two rows fall to
        // 999999990 and do carry CustomerName.
        QTest::newRow("cliente com NIF") << "nif" << inicio + QStringList{"CustomerAddress", "AddressTo", "AddressFrom",
                                                                         "MovementStartTime", "VehicleID", "Line"};
        // This case clears the plate and adds a second line, so VehicleID disappears and Line
        // appears twice.
        QTest::newRow("cliente sem NIF") << "sem nif"
                                         << inicio + QStringList{"CustomerAddress", "CustomerName", "AddressTo",
                                                                 "AddressFrom", "MovementStartTime", "Line", "Line"};
        // A global document has no fixed destination, so neither CustomerAddress nor AddressTo may
        // appear.
        QTest::newRow("GT global") << "global" << inicio + QStringList{"CustomerName", "AddressFrom",
                                                                      "MovementStartTime", "VehicleID", "Line"};
    }
    void mensagem()
    {
        QFETCH(QString, caso);
        QFETCH(QStringList, filhos);
        BdTeste &t = *m_bd;
        NovaGuia p = pedidoCliente();
        // Entered in lower case on purpose: the message must carry AA-00-BB.
        p.matricula = QStringLiteral("aa-00-bb");
        p.linhas = {linha(2, 1.5)};
        if (caso == QLatin1String("sem nif")) {
            p.tipo = QStringLiteral("GA");
            // A recipient number without digits must go out as 999999990 rather than as typed.
            p.dest_nif = QStringLiteral("PT-sem");
            p.matricula.clear();
            GuiaLinha l = linha(2, 2);
            // Inventory and serial numbers have no element of their own in this message. They are
            // appended to the product description, as "Farinha (Inv. INV-9 / S/N SN-1)".
            l.num_inventario = QStringLiteral("INV-9");
            l.num_serie = QStringLiteral("SN-1");
            p.linhas << l;
        } else if (caso == QLatin1String("global")) {
            p = pedido();
            p.global = true;
            // A destination warehouse is filled in although the document is global, and the
            // expected children still leave AddressTo out.
            p.descarga.armazem_id = 9;
            p.linhas = {linha(2, 1.5)};
        }
        const ResultadoEmissaoGuia r = t.db().emitirGuia(p, 1);
        QVERIFY2(r.ok, qPrintable(r.erro));
        QVERIFY(r.atTentada);
        QVERIFY(r.atOk);
        QCOMPARE(r.atMsg, QStringLiteral("[0] OK"));
        QCOMPARE(r.atCodigo, QStringLiteral("ATC1"));
        // One entry means one message, sent outside a transaction with its document already
        // stored.
        QCOMPARE(m_vistoNoEnvio, QStringList{"livre 1"});
        const QList<PedidoAT> envios = comunicacoes();
        QCOMPARE(envios.size(), 1);
        QCOMPARE(envios[0].cabecalhos.value("soapaction"), '"' + kNs.toUtf8() + '"');
        QCOMPARE(envios[0].password, kPasswordAt);
        QVERIFY(!envios[0].corpoSoap.startsWith("<?xml"));
        const Mensagem msg(envios[0].corpoSoap);
        QVERIFY2(msg.erro.isEmpty(), qPrintable(msg.erro));
        QCOMPARE(msg.raiz, QStringLiteral("dt:envioDocumentoTransporteRequestElem"));
        QCOMPARE(msg.nsRaiz, kNs);
        QCOMPARE(msg.nsFilhos, QStringList());
        QCOMPARE(msg.filhos, filhos);
        QCOMPARE(msg.valor("envioDocumentoTransporteRequestElem/TaxRegistrationNumber"), QStringLiteral("509999999"));
        QCOMPARE(msg.valor("envioDocumentoTransporteRequestElem/CompanyName"), QStringLiteral("Padaria Central Lda"));
        QCOMPARE(msg.valor("CompanyAddress/Addressdetail"), QStringLiteral("Av. Central 10"));
        QCOMPARE(msg.valor("AddressFrom/Addressdetail"), QStringLiteral("Rua A 1"));
        QCOMPARE(msg.valor("AddressFrom/PostalCode"), QStringLiteral("4000-001"));
        QCOMPARE(msg.valor("AddressFrom/Country"), QStringLiteral("PT"));
        QCOMPARE(msg.valor("envioDocumentoTransporteRequestElem/DocumentNumber"), r.ref);
        QCOMPARE(msg.valor("envioDocumentoTransporteRequestElem/MovementStatus"), QStringLiteral("N"));
        QCOMPARE(msg.valor("envioDocumentoTransporteRequestElem/MovementDate"), QStringLiteral("2026-03-10"));
        QCOMPARE(msg.valor("envioDocumentoTransporteRequestElem/MovementStartTime"),
                 QStringLiteral("2026-03-10T10:00:05"));
        // Quantities go out with three decimals, so 1.5 becomes 1.500, while the unit price has
        // two.
        QCOMPARE(msg.valores("Line/Quantity").first(), QStringLiteral("1.500"));
        QCOMPARE(msg.valores("Line/UnitPrice").first(), QStringLiteral("0.00"));
        QCOMPARE(msg.valores("Line/UnitOfMeasure").first(), QStringLiteral("kg"));
        if (caso == QLatin1String("nif")) {
            QCOMPARE(msg.valor("envioDocumentoTransporteRequestElem/CustomerTaxID"), QStringLiteral("123456789"));
            QCOMPARE(msg.valor("envioDocumentoTransporteRequestElem/VehicleID"), QStringLiteral("AA-00-BB"));
            QCOMPARE(msg.valor("AddressTo/City"), QStringLiteral("Gaia"));
            QCOMPARE(msg.valor("AddressTo/PostalCode"), QStringLiteral("0000-000"));
        } else if (caso == QLatin1String("sem nif")) {
            QCOMPARE(msg.valor("envioDocumentoTransporteRequestElem/MovementType"), QStringLiteral("GA"));
            QCOMPARE(msg.valor("envioDocumentoTransporteRequestElem/CustomerTaxID"), QStringLiteral("999999990"));
            QCOMPARE(msg.valor("envioDocumentoTransporteRequestElem/CustomerName"), QStringLiteral("Cliente Lda"));
            QCOMPARE(msg.valores("Line/ProductDescription"),
                     (QStringList{"Farinha", "Farinha (Inv. INV-9 / S/N SN-1)"}));
        } else {
            QCOMPARE(msg.valor("envioDocumentoTransporteRequestElem/CustomerTaxID"), QStringLiteral("999999990"));
            QCOMPARE(msg.valor("envioDocumentoTransporteRequestElem/CustomerName"),
                     QStringLiteral("Diversos (venda ambulante)"));
            QCOMPARE(msg.valor("envioDocumentoTransporteRequestElem/VehicleID"), QStringLiteral("AA-00-BB"));
        }
    }

    // What the stored document may hold beyond what issuing writes: a long
    // plate is cut at 32, a start in another form sends an empty time, empty
    // places send their defaults, and a recipient with markup and a control
    // character arrives as its text in well-formed XML.
    void mensagemDeValoresGuardados()
    {
        BdTeste &t = *m_bd;
        QVERIFY(t.db().configSet("at_ws_cert_pfx_path", "")); // issue without sending
        const ResultadoEmissaoGuia r = t.db().emitirGuia(pedidoCliente(), 1);
        QVERIFY2(r.ok, qPrintable(r.erro));
        QVERIFY(!r.atTentada);
        // Puts back the certificate path blanked above; without it the direct call to
        // comunicarGuiaAt would be refused before anything is sent.
        credenciais(t);
        // No WHERE is needed, as the fresh database holds just this document. The start lacks its
        // seconds, the plate has 40 letters, and char(7) is a control character that XML 1.0 does
        // not allow.
        QVERIFY(t.exec(QStringLiteral("UPDATE guias SET matricula = '%1', inicio_transporte = '2026-03-10T10:00', "
                                      "dest_nif = '', dest_nome = '<&>' || char(7), carga_morada = '', "
                                      "carga_localidade = '', carga_cp = ''")
                           .arg(QString(40, QLatin1Char('M')))));
        QString mensagem;
        QVERIFY2(t.db().comunicarGuiaAt(r.id, "N", mensagem), qPrintable(mensagem));
        const Mensagem msg(comunicacoes().last().corpoSoap);
        QVERIFY2(msg.erro.isEmpty(), qPrintable(msg.erro));
        QCOMPARE(msg.valor("envioDocumentoTransporteRequestElem/VehicleID"), QString(32, QLatin1Char('M')));
        // Empty but present: valor would give its marker for a missing element, so this also
        // proves that MovementStartTime was still sent.
        QCOMPARE(msg.valor("envioDocumentoTransporteRequestElem/MovementStartTime"), QString());
        QCOMPARE(msg.valor("envioDocumentoTransporteRequestElem/CustomerName"), QStringLiteral("<&>"));
        QCOMPARE(msg.valor("AddressFrom/Addressdetail"), QStringLiteral("Desconhecido"));
        QCOMPARE(msg.valor("AddressFrom/City"), QStringLiteral("Desconhecido"));
        QCOMPARE(msg.valor("AddressFrom/PostalCode"), QStringLiteral("0000-000"));
    }

    void definicoes_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("acao");
        QTest::addColumn<QString>("tagUsada");
        QTest::addColumn<QString>("acaoUsada");
        QTest::addColumn<bool>("aviso");
        QTest::newRow("Morada e acao propria") << "Morada" << "urn:acao-guias" << "Morada" << "urn:acao-guias" << false;
        // A value that cannot be an element name is replaced by Addressdetail, and an unusable
        // action by the namespace. The document is still accepted, and the log carries a warning.
        QTest::newRow("nome com espaco") << "a b" << "urn:x" << "Addressdetail" << "urn:x" << true;
        QTest::newRow("nome com <") << "<x" << "urn:x" << "Addressdetail" << "urn:x" << true;
        // A line break inside the action would begin a new HTTP header, so the whole value is
        // dropped instead of being trimmed.
        QTest::newRow("acao com CR LF") << "Morada" << "urn:x\r\nX-Injetado: 1" << "Morada" << kNs << true;
        QTest::newRow("acao com aspas") << "Morada" << "urn:\"x" << "Morada" << kNs << true;
    }
    // Settings that may come from a station file or the back office shape the
    // message only when they cannot break it.
    void definicoes()
    {
        QFETCH(QString, tag);
        QFETCH(QString, acao);
        QFETCH(QString, tagUsada);
        QFETCH(QString, acaoUsada);
        QFETCH(bool, aviso);
        BdTeste &t = *m_bd;
        QVERIFY(t.db().configSet("at_ws_dt_tag_morada", tag));
        QVERIFY(t.db().configSet("at_ws_dt_soapaction", acao));
        // Must exist before issuing, since the warning is expected while the message is being
        // built and sent.
        CapturaLog log;
        const ResultadoEmissaoGuia r = t.db().emitirGuia(pedidoCliente(), 1);
        QVERIFY2(r.atOk, qPrintable(r.atMsg));
        const PedidoAT p = comunicacoes().last();
        QCOMPARE(p.cabecalhos.value("soapaction"), '"' + acaoUsada.toUtf8() + '"');
        QVERIFY(!p.cabecalhos.contains("x-injetado"));
        const Mensagem msg(p.corpoSoap);
        QVERIFY2(msg.erro.isEmpty(), qPrintable(msg.erro));
        // The configured name applies to all four address blocks, so each is checked and the
        // failing one is named.
        for (const char *bloco : {"CompanyAddress", "CustomerAddress", "AddressTo", "AddressFrom"})
            QVERIFY2(msg.valor(QLatin1String(bloco) + '/' + tagUsada) != QLatin1String("<ausente>"), bloco);
        QCOMPARE(log.contem("AT guia: at_ws_dt"), aviso);
    }

    // ---- outcomes ----

    void resultados_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<bool>("aceite");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<QString>("atEstado");
        QTest::addColumn<QString>("atCodigo");
        QTest::addColumn<int>("pedidos");
        // An empty ReturnMessage is shown as OK after the code in brackets.
        QTest::newRow("0 sem mensagem") << "0" << true << "[0] OK" << "comunicada" << "ATC9" << 1;
        // Counts as accepted although the code is not 0: the document had already been reported.
        // The reply brings no ATDocCodeID, so the stored code stays empty.
        QTest::newRow("-100") << "-100" << true << "[-100] J\u00E1 comunicado" << "comunicada" << "" << 1;
        QTest::newRow("outro codigo") << "-3" << false
                                      << I18n::t("fis.at_ws_erro_codigo", {{"msg", "NIF inv\u00E1lido"}, {"codigo", "-3"}})
                                      << "erro" << "" << 1;
        QTest::newRow("fault") << "fault" << false
                               << I18n::t("fis.at_ws_erro_codigo", {{"msg", "Falha"}, {"codigo", "S:Server"}})
                               << "erro" << "" << 1;
        QTest::newRow("inesperada") << "inesperada" << false << I18n::t("fis.at_ws_erro_resposta_inesperada") << "erro"
                                    << "" << 1;
        // The wait and the address.
        QTest::newRow("tempo esgotado")
            << "silencio" << false
            << I18n::t("fis.at_ws_erro_timeout",
                       {{"segundos", "0.3"},
                        {"url", QStringLiteral("https://127.0.0.1:%1/sgdtws/documentosTransporte").arg(falsa->porta())}})
            << "erro" << "" << 1;
        QTest::newRow("sem certificado") << "sem certificado" << false << I18n::t("fis.at_ws_erro_sem_certificado")
                                         << "nao_comunicada" << "" << 0;
        QTest::newRow("sem password") << "sem password" << false << I18n::t("fis.at_ws_erro_sem_credenciais")
                                      << "nao_comunicada" << "" << 0;
    }
    // What each answer stores on the document, and that no secret reaches a
    // log line, the stored message or the text shown.
    void resultados()
    {
        QFETCH(QString, caso);
        QFETCH(bool, aceite);
        QFETCH(QString, mensagem);
        QFETCH(QString, atEstado);
        QFETCH(QString, atCodigo);
        QFETCH(int, pedidos);
        BdTeste &t = *m_bd;
        // Only the silent case gets a short limit, so that the test does not wait for the normal
        // one.
        ATSeriesWebService::limitarTempoParaTestes(caso == QLatin1String("silencio") ? 300 : 0);
        responder([caso](const PedidoAT &) {
            if (caso == QLatin1String("0"))
                return documento("<ReturnCode>0</ReturnCode><ReturnMessage/><ATDocCodeID>ATC9</ATDocCodeID>");
            if (caso == QLatin1String("-100"))
                return documento("<ReturnCode>-100</ReturnCode><ReturnMessage>J\xC3\xA1 comunicado</ReturnMessage>");
            if (caso == QLatin1String("-3"))
                return documento("<ReturnCode>-3</ReturnCode><ReturnMessage>NIF inv\xC3\xA1lido</ReturnMessage>");
            if (caso == QLatin1String("fault"))
                return RespostaAT{500, faultAT("S:Server", "Falha"), false};
            // The last member is true only here: the fake takes the request and leaves it without
            // an answer.
            if (caso == QLatin1String("silencio"))
                return RespostaAT{200, {}, true};
            return documento("<Outra>1</Outra>");
        });
        if (caso == QLatin1String("sem certificado"))
            QVERIFY(t.db().configSet("at_ws_cert_pfx_path", m.f("nao_existe.p12")));
        if (caso == QLatin1String("sem password"))
            QVERIFY(t.db().configSet("at_ws_password_local_enc", ""));
        CapturaLog log;
        const ResultadoEmissaoGuia r = t.db().emitirGuia(pedidoCliente(), 1);
        QVERIFY2(r.ok, qPrintable(r.erro));
        QString texto = r.atMsg;
        if (pedidos == 0) {
            // Not configured: issuing does not try; a request to send says why.
            QVERIFY(!r.atTentada);
            // Cleared so that the check after the failed call can tell whether that call marked
            // the document for synchronising. An attempt that sends nothing must not.
            QVERIFY(t.exec("UPDATE guias SET sync_pendente = 0"));
            QVERIFY(!t.db().comunicarGuiaAt(r.id, "N", texto));
            QCOMPARE(t.valor("SELECT sync_pendente FROM guias").toInt(), 0);
        } else {
            QVERIFY(r.atTentada);
            QCOMPARE(r.atOk, aceite);
            QCOMPARE(r.atCodigo, atCodigo);
        }
        QCOMPARE(texto, mensagem);
        QCOMPARE(comunicacoes().size(), pedidos);
        Guia g;
        QVERIFY(t.db().carregarGuia(r.id, g));
        QCOMPARE(g.at_estado, atEstado);
        QCOMPARE(g.at_codigo, atCodigo);
        // The stored message is the shown text cut at 255 characters, and it stays empty when no
        // request was made.
        QCOMPARE(g.at_msg, pedidos ? mensagem.left(255) : QString());
        QCOMPARE(g.at_comunicada_em, aceite ? QStringLiteral("2026-03-10 10:00:05") : QString());
        if (pedidos && !aceite)
            QVERIFY(log.contem(QStringLiteral("AT guia %1 N falhou: ").arg(r.ref)));
        for (const QString &segredo : {kPasswordAt, QString::fromLatin1(MaterialAT::kPassContentor)}) {
            QVERIFY(!log.contem(segredo));
            QVERIFY(!texto.contains(segredo));
            QVERIFY(!g.at_msg.contains(segredo));
        }
    }

    // A later failure keeps the code the Tax Authority gave; the status
    // letter is "A" only for exactly "A"; an accepted cancellation report
    // stores only its message, a refused one nothing.
    void estadosDoEnvio()
    {
        BdTeste &t = *m_bd;
        const ResultadoEmissaoGuia r = t.db().emitirGuia(pedidoCliente(), 1);
        QVERIFY(r.atOk);
        QString texto;
        // Near misses of "A" must be sent as an ordinary report. The document already has ATC1,
        // yet these messages must not contain it, because ATDocCodeID goes only with a
        // cancellation.
        for (const char *estado : {"a", "AA", ""}) {
            QVERIFY(t.db().comunicarGuiaAt(r.id, QLatin1String(estado), texto));
            QCOMPARE(campo(comunicacoes().last(), "MovementStatus"), QStringLiteral("N"));
            QVERIFY(!comunicacoes().last().corpoSoap.contains("ATDocCodeID"));
        }
        // The refusal sets the state to "erro", but the code and the time of the earlier
        // acceptance must survive, since a later cancellation report has to quote that code.
        responder([](const PedidoAT &) { return documento("<ReturnCode>-7</ReturnCode><ReturnMessage>X</ReturnMessage>"); });
        QVERIFY(!t.db().comunicarGuiaAt(r.id, "N", texto));
        Guia g;
        QVERIFY(t.db().carregarGuia(r.id, g));
        QCOMPARE(g.at_estado, QStringLiteral("erro"));
        QCOMPARE(g.at_codigo, QStringLiteral("ATC1"));
        QCOMPARE(g.at_comunicada_em, QStringLiteral("2026-03-10 10:00:05"));

        responder([](const PedidoAT &) { return documento("<ReturnCode>0</ReturnCode>"); });
        QVERIFY(t.db().comunicarGuiaAt(r.id, "N", texto));
        // Cleared before the snapshot, so that the 1 checked at the end can only come from the
        // accepted cancellation report.
        QVERIFY(t.exec("UPDATE guias SET sync_pendente = 0"));
        const QStringList antes = fotografia(t);
        responder([](const PedidoAT &) { return documento("<ReturnCode>-7</ReturnCode>"); });
        QVERIFY(!t.db().comunicarGuiaAt(r.id, "A", texto));
        // Compares the snapshots taken before and after, so any stored change caused by the
        // refused report would show.
        QCOMPARE(fotografia(t), antes);
        responder([](const PedidoAT &) { return documento("<ReturnCode>0</ReturnCode><ReturnMessage>Anulado</ReturnMessage>"); });
        QVERIFY(t.db().comunicarGuiaAt(r.id, "A", texto));
        QCOMPARE(campo(comunicacoes().last(), "MovementStatus"), QStringLiteral("A"));
        QCOMPARE(campo(comunicacoes().last(), "ATDocCodeID"), QStringLiteral("ATC1"));
        QVERIFY(t.db().carregarGuia(r.id, g));
        QCOMPARE(g.at_msg, QStringLiteral("Anula\u00E7\u00E3o comunicada [0] Anulado"));
        QCOMPARE(g.at_estado, QStringLiteral("comunicada"));
        QCOMPARE(g.at_codigo, QStringLiteral("ATC1"));
        QCOMPARE(t.valor("SELECT sync_pendente FROM guias").toInt(), 1);
        // Reporting status "A" does not cancel the document in the shop; anularGuia is what does
        // both.
        QVERIFY(!g.anulado);
    }

    // ---- cancelling an accepted document ----

    // A document whose transport starts a minute from now is reported and
    // cancelled; a refused report changes nothing; after an accepted report
    // whose local step failed, a new attempt reports again and cancels.
    void anularComunicada()
    {
        BdTeste &t = *m_bd;
        NovaGuia p = pedido();
        // The clock stands still at kAgora, so the start stays 60 seconds ahead however long the
        // steps below take.
        p.inicio = kAgora.addSecs(60);
        const ResultadoEmissaoGuia r = t.db().emitirGuia(p, 1);
        QVERIFY(r.atOk);
        responder([](const PedidoAT &) { return documento("<ReturnCode>-5</ReturnCode><ReturnMessage>Nao</ReturnMessage>"); });
        const QStringList antes = fotografia(t);
        QString erro;
        QVERIFY(!t.db().anularGuia(r.id, "Troca", 1, erro));
        QCOMPARE(erro, I18n::t("guia.erro_anular_at",
                               {{"msg", I18n::t("fis.at_ws_erro_codigo", {{"msg", "Nao"}, {"codigo", "-5"}})}}));
        QCOMPARE(fotografia(t), antes);

        responder([](const PedidoAT &) { return documento("<ReturnCode>0</ReturnCode>"); });
        // SQLite fires this trigger only for an UPDATE that sets anulado. Storing the report's
        // message still works, and the local cancellation right after it aborts.
        QVERIFY(t.exec("CREATE TRIGGER falhar BEFORE UPDATE OF anulado ON guias BEGIN "
                       "SELECT RAISE(ABORT, 'local falhou'); END"));
        QVERIFY(!t.db().anularGuia(r.id, "Troca", 1, erro));
        QVERIFY2(erro.contains("local falhou"), qPrintable(erro));
        Guia g;
        QVERIFY(t.db().carregarGuia(r.id, g));
        QVERIFY(!g.anulado);
        // The accepted report stays recorded although the local step failed, so the two are not
        // undone together. The document is still valid and its 5.0 of stock has not moved.
        QCOMPARE(g.at_msg, QStringLiteral("Anula\u00E7\u00E3o comunicada [0] OK"));
        QCOMPARE(stockArmazem(t, 1, 2), 5.0);

        QVERIFY(t.exec("DROP TRIGGER falhar"));
        // Counted before the retry to prove that exactly one more message goes out: the earlier
        // accepted report does not let the new attempt skip its own.
        const int antesDoNovo = comunicacoes().size();
        QVERIFY2(t.db().anularGuia(r.id, "Troca", 1, erro), qPrintable(erro));
        QCOMPARE(comunicacoes().size(), antesDoNovo + 1);
        QCOMPARE(campo(comunicacoes().last(), "MovementStatus"), QStringLiteral("A"));
        QVERIFY(t.db().carregarGuia(r.id, g));
        QVERIFY(g.anulado);
        QCOMPARE(g.at_estado, QStringLiteral("comunicada"));
        // Once the cancellation goes through, the 5.0 that the failed attempt had left in place is
        // gone.
        QCOMPARE(stockArmazem(t, 1, 1), 0.0);
        QCOMPARE(stockArmazem(t, 1, 2), 0.0);
    }
};

// The class declares Q_OBJECT inside a .cpp file, so its generated moc code has to be included
// here, after the full class definition.
QTEST_MAIN(TstGuiasAt)
#include "tst_guiasat.moc"
