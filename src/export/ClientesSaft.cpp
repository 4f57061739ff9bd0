/*
 * Decides which customer a document cites, gathers that customer's data and writes the Customer
 * elements. lerFichasClientes() fills e.fichaClientes, which saftRegistarCliente() consults, so it
 * has to run before the first registration. A registration puts the data in e.clientes and the id
 * in e.ordemClientes; escreverClientes() walks the second and looks up the first, so both must
 * gain an id together.
 */
#include "export/ClientesSaft.h"

#include "export/ConsultaSaft.h"
#include "export/EstadoSaft.h"
#include "export/SaftFormatos.h"
#include "export/SaidaSaft.h"
#include "fiscal/ModuloFiscal.h"

#include <QRegularExpression>
#include <QXmlStreamWriter>

namespace {

const QString kCf = QStringLiteral("CF");

} // namespace

QString idCliente(const QString &nif)
{
    const QString t = nif.trimmed();
    const QString d = saftSoDigitos(t);
    // An empty number, the generic one or a lone 0 means the final consumer. Digits decide this,
    // but the id keeps its letters: " PT 123 456 789 " gives "PT123456789".
    if (t.isEmpty() || d == kNifGenerico || d == QLatin1String("0"))
        return QString();
    QString id;
    id.reserve(t.size());
    for (const QChar c : t)
        if (!c.isSpace())
            id.append(c);
    id.truncate(30);
    return id;
}

QString saftRegistarCliente(EstadoSaft &e, const QString &nif, const QString &nome, const QString &morada,
                            const QString &cp, const QString &localidade)
{
    const QString id = idCliente(nif);
    if (id.isEmpty()) {
        if (!e.clientes.contains(kCf)) {
            SaftCliente c;
            c.nif = kNifGenerico;
            c.nome = QStringLiteral("Consumidor final");
            c.pais = SAFT_DESCONHECIDO;
            e.clientes.insert(kCf, c);
            e.ordemClientes.append(kCf);
        }
        return kCf;
    }
    // The first registration wins: later documents with this id get it back and their name and
    // address are ignored.
    if (e.clientes.contains(id))
        return id;
    const auto it = e.fichaClientes.constFind(saftSoDigitos(nif.trimmed()));
    const bool temFicha = it != e.fichaClientes.constEnd();
    // Each field falls back on its own: a customer file with a name but a blank town gives its
    // name and the document's town.
    const auto escolher = [&](const QString &daFicha, const QString &doDoc) {
        const QString f = temFicha ? daFicha.trimmed() : QString();
        return f.isEmpty() ? doDoc.trimmed() : f;
    };
    SaftCliente c;
    c.nif = id;
    c.nome = escolher(temFicha ? it->nome : QString(), nome);
    c.morada = escolher(temFicha ? it->morada : QString(), morada);
    c.cp = escolher(temFicha ? it->cp : QString(), cp);
    c.localidade = escolher(temFicha ? it->localidade : QString(), localidade);
    static const QRegularExpression noveDigitos(QStringLiteral("^\\d{9}$"));
    c.pais = noveDigitos.match(id).hasMatch() ? QStringLiteral("PT") : SAFT_DESCONHECIDO;
    if (temFicha) {
        c.telefone = it->telefone.trimmed();
        c.email = it->email.trimmed();
    }
    e.clientes.insert(id, c);
    e.ordemClientes.append(id);
    return id;
}

void lerFichasClientes(const FonteSaft &fonte, EstadoSaft &e)
{
    ConsultaSaft q;
    // Returning quietly is enough, as registration then takes the buyer fields of the documents.
    if (!q.preparar(fonte, "SELECT contribuinte, nome, morada, cod_postal, localidade, telefone, email FROM clientes")
        || !q.executar())
        return;
    while (q.proxima()) {
        FichaCliente f;
        f.nome = q.texto(1);
        f.morada = q.texto(2);
        f.cp = q.texto(3);
        f.localidade = q.texto(4);
        f.telefone = q.texto(5);
        f.email = q.texto(6);
        e.fichaClientes.insert(saftSoDigitos(q.texto(0)), f);
    }
}

void escreverClientes(QXmlStreamWriter &w, SaidaSaft &s, const EstadoSaft &e)
{
    static const QRegularExpression email(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    for (const QString &id : e.ordemClientes) {
        const SaftCliente &c = e.clientes[id];
        // The SAF-T schema fixes the sequence of the child elements, so optional ones may be left
        // out but not moved.
        w.writeStartElement(QStringLiteral("Customer"));
        escreverElemento(w, "CustomerID", id);
        escreverElemento(w, "AccountID", SAFT_DESCONHECIDO);
        escreverElemento(w, "CustomerTaxID", c.nif);
        escreverElemento(w, "CompanyName", saftTexto(c.nome, 100, true));
        w.writeStartElement(QStringLiteral("BillingAddress"));
        escreverElemento(w, "AddressDetail", saftTexto(c.morada, 210, true));
        escreverElemento(w, "City", saftTexto(c.localidade, 50, true));
        // Only Portuguese codes go through saftCodigoPostal(); others are kept as text of up to 20
        // characters. An empty result becomes SAFT_DESCONHECIDO, so the element is written either
        // way.
        QString cp = c.pais == QLatin1String("PT") ? saftCodigoPostal(c.cp) : saftTexto(c.cp, 20, false);
        escreverElemento(w, "PostalCode", cp.isEmpty() ? SAFT_DESCONHECIDO : cp);
        escreverElemento(w, "Country", c.pais);
        w.writeEndElement();
        if (!c.telefone.isEmpty())
            escreverElemento(w, "Telephone", saftTexto(c.telefone, 20, true));
        if (email.match(c.email).hasMatch())
            escreverElemento(w, "Email", saftTexto(c.email, 254, true));
        escreverElemento(w, "SelfBillingIndicator", QStringLiteral("0"));
        w.writeEndElement();
        s.despejar(false);
    }
}
