#include "export/CabecalhoSaft.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "export/EstadoSaft.h"
#include "export/SaftFormatos.h"
#include "export/SaidaSaft.h"
#include "fiscal/ModuloFiscal.h"

#include <QXmlStreamWriter>

EmpresaSaft lerEmpresaSaft(DatabaseManager &db)
{
    EmpresaSaft c;
    c.nif = saftSoDigitos(db.configStr(QStringLiteral("loja_nif")));
    c.nomeFiscal = db.configStr(QStringLiteral("loja_nome_fiscal")).trimmed();
    c.nomeLoja = db.configStr(QStringLiteral("loja_nome")).trimmed();
    c.morada = db.configStr(QStringLiteral("loja_morada"));
    c.localidade = db.configStr(QStringLiteral("loja_localidade"));
    c.cpBruto = db.configStr(QStringLiteral("loja_cp"));
    // Stays empty when the stored text gives no NNNN-NNN code; both the warning and the header
    // test for that.
    c.cp = saftCodigoPostal(c.cpBruto);
    c.modulo = db.configStr(QStringLiteral("fiscal_modulo"), QStringLiteral("PT"));
    c.telefone = db.configStr(QStringLiteral("loja_telefone"));
    c.email = db.configStr(QStringLiteral("loja_email"));
    return c;
}

void avisarEmpresaSaft(const EmpresaSaft &empresa, QStringList &avisos)
{
    if (empresa.modulo != QLatin1String("PT"))
        saftAvisar(avisos, QStringLiteral("O módulo fiscal deste posto não é PT (%1) — o SAF-T (PT) só se aplica a "
                                          "Portugal.")
                               .arg(empresa.modulo));
    // This checks more than emptiness: a number that is filled in but invalid is warned about
    // here, and the header still carries it unchanged.
    if (!saftNifValido(empresa.nif))
        saftAvisar(avisos, QStringLiteral("NIF da empresa (%1) inválido ou em falta (Dados da Empresa) — o validador "
                                          "da AT vai rejeitar o ficheiro.")
                               .arg(empresa.nif.isEmpty() ? QStringLiteral("vazio") : empresa.nif));
    if (empresa.cp.isEmpty())
        saftAvisar(avisos, QStringLiteral("Código postal da empresa em falta ou fora do formato NNNN-NNN (Dados da "
                                          "Empresa)."));
}

void escreverCabecalho(QXmlStreamWriter &w, const EmpresaSaft &empresa, const PeriodoSaft &periodo)
{
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("AuditFile"));
    // Both declarations land on AuditFile because its start tag is still open. Moved below the
    // start of Header they would belong to Header, and AuditFile would be left outside the
    // namespace.
    w.writeDefaultNamespace(QStringLiteral("urn:OECD:StandardAuditFile-Tax:PT_1.04_01"));
    w.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"), QStringLiteral("xsi"));
    w.writeStartElement(QStringLiteral("Header"));
    // The generic number replaces an empty tax number only. The same value goes into CompanyID and
    // TaxRegistrationNumber, so the two cannot differ.
    const QString companyId = empresa.nif.isEmpty() ? kNifGenerico : empresa.nif;
    escreverElemento(w, "AuditFileVersion", QStringLiteral("1.04_01"));
    escreverElemento(w, "CompanyID", companyId);
    escreverElemento(w, "TaxRegistrationNumber", companyId);
    escreverElemento(w, "TaxAccountingBasis", QStringLiteral("F"));
    // The shop name stands in when there is no fiscal name; BusinessName below is left out when
    // the shop name is empty.
    escreverElemento(w, "CompanyName",
                     saftTexto(empresa.nomeFiscal.isEmpty() ? empresa.nomeLoja : empresa.nomeFiscal, 100, true));
    if (!empresa.nomeLoja.isEmpty())
        escreverElemento(w, "BusinessName", saftTexto(empresa.nomeLoja, 60, true));
    w.writeStartElement(QStringLiteral("CompanyAddress"));
    escreverElemento(w, "AddressDetail", saftTexto(empresa.morada, 210, true));
    escreverElemento(w, "City", saftTexto(empresa.localidade, 50, true));
    escreverElemento(w, "PostalCode", empresa.cp.isEmpty() ? QStringLiteral("0000-000") : empresa.cp);
    escreverElemento(w, "Country", QStringLiteral("PT"));
    w.writeEndElement();
    // The year comes from the start of the period: one running from December 2023 to January 2024
    // is written as 2023.
    escreverElemento(w, "FiscalYear", QString::number(periodo.de.year()));
    escreverElemento(w, "StartDate", periodo.deTxt);
    escreverElemento(w, "EndDate", periodo.ateTxt);
    escreverElemento(w, "CurrencyCode", QStringLiteral("EUR"));
    escreverElemento(w, "DateCreated", Relogio::hoje().toString(QStringLiteral("yyyy-MM-dd")));
    escreverElemento(w, "TaxEntity", QStringLiteral("Global"));
    // The producer's own tax number is not known yet: the header names the
    // producer by the generic number.
    escreverElemento(w, "ProductCompanyTaxID", kNifGenerico);
    escreverElemento(w, "SoftwareCertificateNumber", QStringLiteral("0"));
    escreverElemento(w, "ProductID", QStringLiteral("Tarvelo POS/Durvand"));
    escreverElemento(w, "ProductVersion", QStringLiteral("1"));
    // The test comes after the clean-up, so a telephone that is reduced to nothing leaves the
    // element out instead of writing it empty. The e-mail below works the same way.
    const QString tel = saftTexto(empresa.telefone, 20, false);
    if (!tel.isEmpty())
        escreverElemento(w, "Telephone", tel);
    const QString mail = saftTexto(empresa.email, 60, false);
    if (!mail.isEmpty())
        escreverElemento(w, "Email", mail);
    w.writeEndElement();
}
