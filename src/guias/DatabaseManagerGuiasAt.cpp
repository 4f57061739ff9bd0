/*
 * Reports a transport document to the Tax Authority web service and keeps the answer in the
 * document's row. comunicarGuiaAt loads the document, gathers the credentials, settles the two
 * configurable names of the message, has the body built as one XML string and sends it, then
 * updates guias according to the result. The credentials check is shared with
 * comunicacaoAtGuiasConfigurada, so asking whether reporting is possible and reporting itself
 * apply the same conditions. A missing document or missing credentials end the call before
 * anything is sent or written.
 */
#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "at/ATSeriesWebService.h"
#include "at/ConfiguracaoAT.h"
#include "at/CredenciaisAT.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ModuloFiscal.h"
#include "db/TextoSemControlo.h"
#include "guias/Guia.h"
#include "i18n/I18n.h"

#include <QDebug>
#include <QFile>
#include <QSqlQuery>
#include <QXmlStreamWriter>

namespace {


// An element name of our own choosing (no prefix): a letter or "_", then
// letters, digits, ".", "-" or "_".
bool nomeXmlValido(const QString &nome)
{
    // The emptiness test has to come first, because at(0) needs a character. "Address.detail"
    // passes, "1Address" fails on its first character and "dt:Address" fails in the loop on the
    // colon.
    if (nome.isEmpty() || !(nome.at(0).isLetter() || nome.at(0) == QLatin1Char('_')))
        return false;
    for (const QChar c : nome) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    }
    return true;
}

// A header value that cannot break out of its quotes or its line.
bool acaoSoapValida(const QString &acao)
{
    // An empty action passes, as it holds nothing to reject. Line breaks and tabs belong to the
    // control category, so they are refused along with the quote.
    for (const QChar c : acao) {
        if (c == QLatin1Char('"') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// The body of one transport-document message (no declaration, no indentation).
class CorpoGuia {
public:
    // The writer appends straight to the caller's string and keeps the pointer, so that string
    // must outlive this object.
    CorpoGuia(QString *destino, const QString &tagMorada)
        : m_xml(destino)
        , m_tagMorada(tagMorada)
    {
        m_xml.setAutoFormatting(false);
    }

    void elemento(const QString &nome, const QString &valor)
    {
        // The writer escapes markup characters by itself, so callers pass plain text. Control
        // characters are taken out here because XML 1.0 does not admit most of them even when
        // escaped.
        m_xml.writeTextElement(nome, textoSemControlo(valor));
    }

    void morada(const QString &bloco, const QString &rua, const QString &cidade, const QString &cp)
    {
        // Each address block carries its four elements whatever is missing, with a placeholder in
        // place of an empty part. Texts are cleaned before they are cut, so the limits of 210 and
        // 50 count characters that are really sent.
        const QString desconhecido = QStringLiteral("Desconhecido");
        const QString r = textoSemControlo(rua).left(210);
        const QString c = textoSemControlo(cidade).left(50);
        const QString p = textoSemControlo(cp);
        m_xml.writeStartElement(bloco);
        elemento(m_tagMorada, r.isEmpty() ? desconhecido : r);
        elemento(QStringLiteral("City"), c.isEmpty() ? desconhecido : c);
        elemento(QStringLiteral("PostalCode"), p.isEmpty() ? QStringLiteral("0000-000") : p);
        elemento(QStringLiteral("Country"), QStringLiteral("PT"));
        m_xml.writeEndElement();
    }

    // Gives access to what elemento cannot write: the namespace, the root and the Line wrappers.
    // Both ways write to the same stream, so call order is element order.
    QXmlStreamWriter &xml() { return m_xml; }

private:
    QXmlStreamWriter m_xml;
    QString m_tagMorada;
};

QString corpoDocumentoTransporte(const Guia &g, const QString &estado, const QString &ns, const QString &tagMorada)
{
    QString corpo;
    CorpoGuia c(&corpo, tagMorada);
    QXmlStreamWriter &x = c.xml();
    // Declared before the root is opened, so the declaration lands on the root with the prefix dt.
    // The children are written without a namespace and therefore carry no prefix.
    x.writeNamespace(ns, QStringLiteral("dt"));
    x.writeStartElement(ns, QStringLiteral("envioDocumentoTransporteRequestElem"));

    QString nomeLoja = AppFiscal::dadoLoja(QStringLiteral("nome_fiscal"));
    if (nomeLoja.isEmpty())
        nomeLoja = AppFiscal::dadoLoja(QStringLiteral("nome"));
    c.elemento(QStringLiteral("TaxRegistrationNumber"), soDigitos(AppFiscal::dadoLoja(QStringLiteral("nif"))));
    c.elemento(QStringLiteral("CompanyName"), textoSemControlo(nomeLoja).left(100));
    c.morada(QStringLiteral("CompanyAddress"), AppFiscal::dadoLoja(QStringLiteral("morada")),
             AppFiscal::dadoLoja(QStringLiteral("localidade")), AppFiscal::dadoLoja(QStringLiteral("cp")));
    c.elemento(QStringLiteral("DocumentNumber"), referenciaGuia(g));
    if (!g.atcud.isEmpty())
        c.elemento(QStringLiteral("ATCUD"), g.atcud);
    // The code goes out only with status A. A document sent as N leaves it out even when its row
    // already holds one.
    if (estado == QLatin1String("A") && !g.at_codigo.isEmpty())
        c.elemento(QStringLiteral("ATDocCodeID"), g.at_codigo);
    c.elemento(QStringLiteral("MovementStatus"), estado);
    c.elemento(QStringLiteral("MovementDate"), g.d_doc);
    c.elemento(QStringLiteral("MovementType"), g.doc_type);
    // The digits decide two elements: with none, the generic number is sent and CustomerName is
    // added further down; with a number, the name is left out.
    const QString nifDest = soDigitos(g.dest_nif);
    c.elemento(QStringLiteral("CustomerTaxID"), nifDest.isEmpty() ? kNifGenerico : nifDest);
    // A global document has no single customer or destination, so both CustomerAddress and
    // AddressTo are omitted, while AddressFrom is still written.
    if (!g.doc_global)
        c.morada(QStringLiteral("CustomerAddress"), g.dest_morada, g.dest_localidade, g.dest_cp);
    if (nifDest.isEmpty())
        c.elemento(QStringLiteral("CustomerName"), textoSemControlo(g.dest_nome).left(100));
    if (!g.doc_global)
        c.morada(QStringLiteral("AddressTo"), g.descarga_morada, g.descarga_localidade, g.descarga_cp);
    c.morada(QStringLiteral("AddressFrom"), g.carga_morada, g.carga_localidade, g.carga_cp);
    // A stored "2025-03-01 09:30:00" is sent as "2025-03-01T09:30:00". A text that does not parse
    // gives an empty element instead of a wrong time.
    const QDateTime inicio = QDateTime::fromString(g.inicio_transporte, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    c.elemento(QStringLiteral("MovementStartTime"),
               inicio.isValid() ? inicio.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) : QString());
    if (!g.matricula.isEmpty())
        c.elemento(QStringLiteral("VehicleID"), textoSemControlo(g.matricula).left(32));
    for (const GuiaLinha &l : g.linhas) {
        // Inventory and serial numbers have no element of their own in this message, so they are
        // appended to the description, as in "Drill (Inv. 12 / S/N 9)". With neither, no brackets
        // are added.
        QStringList partes;
        if (!l.num_inventario.isEmpty())
            partes << QStringLiteral("Inv. ") + l.num_inventario;
        if (!l.num_serie.isEmpty())
            partes << QStringLiteral("S/N ") + l.num_serie;
        QString descricao = textoSemControlo(l.descricao);
        if (!partes.isEmpty())
            descricao += QStringLiteral(" (") + textoSemControlo(partes.join(QStringLiteral(" / "))) + QLatin1Char(')');
        const QString unidade = textoSemControlo(l.unidade).left(20);
        x.writeStartElement(QStringLiteral("Line"));
        c.elemento(QStringLiteral("ProductDescription"), descricao.left(200));
        c.elemento(QStringLiteral("Quantity"), QString::number(l.quantidade, 'f', 3));
        c.elemento(QStringLiteral("UnitOfMeasure"), unidade.isEmpty() ? QStringLiteral("un") : unidade);
        // Lines are sent without a value, in step with the 0 stored as their unit price at issue.
        c.elemento(QStringLiteral("UnitPrice"), QStringLiteral("0.00"));
        x.writeEndElement();
    }
    x.writeEndElement();
    return corpo;
}

} // namespace

bool DatabaseManager::credenciaisAtGuias(CredenciaisAT &cred, QString &erro)
{
    // Container, its password (deciphered by its reader), public key and
    // environment, then the embedded test material where the settings allow.
    CredenciaisAT c;
    atPreencherCredenciaisCertificado(c);
    // The paths must be set and the files must exist. Their contents are not opened here, so a
    // wrong file passes this test.
    if (c.pfx.isEmpty() || c.pubKey.isEmpty() || !QFile::exists(c.pfx) || !QFile::exists(c.pubKey)) {
        erro = I18n::t(QStringLiteral("fis.at_ws_erro_sem_certificado"));
        return false;
    }
    c.nif = atUtilizadorConfigurado();
    c.password = atPasswordEfetiva();
    if (c.nif.isEmpty() || c.password.isEmpty()) {
        erro = I18n::t(QStringLiteral("fis.at_ws_erro_sem_credenciais"));
        return false;
    }
    // Any environment other than the exact text "producao" gives 0.
    c.producao = atAmbiente() == QLatin1String("producao") ? 1 : 0;
    // The caller's object is assigned only after all checks, so a refusal changes erro and leaves
    // cred as it was.
    cred = c;
    return true;
}

bool DatabaseManager::comunicacaoAtGuiasConfigurada()
{
    // No request is made. True means that the credentials could be gathered, not that the service
    // accepts them, and the reason for a refusal is dropped.
    CredenciaisAT cred;
    QString erro;
    return credenciaisAtGuias(cred, erro);
}

bool DatabaseManager::comunicarGuiaAt(qint64 id, const QString &estado, QString &mensagem)
{
    // Anything but "A" is treated as "N", so the message and the choice of UPDATE below depend on
    // the same two values.
    const QString letra = estado == QLatin1String("A") ? QStringLiteral("A") : QStringLiteral("N");
    Guia g;
    if (!carregarGuia(id, g)) {
        mensagem = I18n::t(QStringLiteral("guia.erro_nao_existe"));
        return false;
    }
    CredenciaisAT cred;
    if (!credenciaisAtGuias(cred, mensagem))
        return false;

    // Settings that may come from a station file or the back office: used
    // only when they cannot change the message's shape.
    const QString ns = ConfiguracaoAT::namespaceGuias();
    QString tagMorada = configStr(QStringLiteral("at_ws_dt_tag_morada"), QStringLiteral("Addressdetail"));
    if (!nomeXmlValido(tagMorada)) {
        qWarning().noquote() << "AT guia: at_ws_dt_tag_morada não é um nome XML; usado Addressdetail.";
        tagMorada = QStringLiteral("Addressdetail");
    }
    // The namespace doubles as the default action, both when the setting is absent and when its
    // value is refused.
    QString acao = configStr(QStringLiteral("at_ws_dt_soapaction"), ns);
    if (!acaoSoapValida(acao)) {
        qWarning().noquote() << "AT guia: at_ws_dt_soapaction inválida; usada a ação por omissão.";
        acao = ns;
    }

    const QString ref = referenciaGuia(g);
    ATSeriesWebService ws;
    const ResultadoDocTransporteAT res =
        ws.comunicarDocumentoTransporte(cred, corpoDocumentoTransporte(g, letra, ns, tagMorada), acao);
    if (res.ok) {
        // On success the text joins the return code and the service's message, with "OK" standing
        // in for an empty one; on failure it is the error alone.
        mensagem = QStringLiteral("[%1] %2")
                       .arg(res.returnCode)
                       .arg(res.returnMessage.isEmpty() ? QStringLiteral("OK") : res.returnMessage);
    } else {
        mensagem = res.erro;
        qWarning().noquote() << "AT guia" << ref << letra << "falhou:" << res.erro << "|"
                             << textoSemControlo(res.respostaBruta.left(600));
    }

    const QString agora = Relogio::agora().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QSqlQuery u(m_db);
    if (letra == QLatin1String("N")) {
        // An answer without a code keeps the one the document already has.
        const QString codigo = res.atDocCodeId.isNull() ? QStringLiteral("") : res.atDocCodeId;
        // The code is bound twice, once for the test and once as the value. at_comunicada_em
        // changes only when the flag is 1, so a failed attempt keeps an earlier time.
        if (u.prepare(QStringLiteral(
                "UPDATE guias SET at_estado = ?, at_codigo = CASE WHEN ? <> '' THEN ? ELSE at_codigo END, "
                "at_msg = ?, at_comunicada_em = CASE WHEN ? = 1 THEN ? ELSE at_comunicada_em END, "
                "sync_pendente = 1 WHERE id = ?"))) {
            u.addBindValue(res.ok ? QStringLiteral("comunicada") : QStringLiteral("erro"));
            u.addBindValue(codigo);
            u.addBindValue(codigo);
            u.addBindValue(mensagem.left(255));
            u.addBindValue(res.ok ? 1 : 0);
            u.addBindValue(agora);
            u.addBindValue(id);
            // A failed write is only logged. The service has already answered, and the return
            // value must still say what it answered.
            if (!u.exec())
                qWarning().noquote() << "AT guia" << ref << ": resposta não guardada.";
        }
    } else if (res.ok) {
        // A successful annulment changes the message and the sync mark, leaving at_estado,
        // at_codigo and at_comunicada_em alone. A failed one writes nothing to the row.
        if (u.prepare(QStringLiteral("UPDATE guias SET at_msg = ?, sync_pendente = 1 WHERE id = ?"))) {
            u.addBindValue((QStringLiteral("Anula\u00E7\u00E3o comunicada ") + mensagem).left(255));
            u.addBindValue(id);
            if (!u.exec())
                qWarning().noquote() << "AT guia" << ref << ": anulação comunicada não guardada.";
        }
    }
    return res.ok;
}
