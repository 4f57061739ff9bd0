#pragma once

#include <QString>
#include <QStringList>

class DatabaseManager;
class QXmlStreamWriter;
struct PeriodoSaft;

// The company data of the header, from the settings.
struct EmpresaSaft {
    QString nif;        // digits of "loja_nif"
    QString nomeFiscal; // trimmed
    QString nomeLoja;   // trimmed
    QString morada, localidade;
    QString cpBruto;    // "loja_cp" as stored: the tax region comes from it
    QString cp;         // NNNN-NNN or empty
    QString modulo;     // fiscal module, "PT" by default
    QString telefone, email;
};

EmpresaSaft lerEmpresaSaft(DatabaseManager &db);
// The warnings about the company data, in order: module, tax number, postal code.
void avisarEmpresaSaft(const EmpresaSaft &empresa, QStringList &avisos);
// The document start, AuditFile with its namespaces, and the Header; AuditFile
// stays open.
void escreverCabecalho(QXmlStreamWriter &w, const EmpresaSaft &empresa, const PeriodoSaft &periodo);
