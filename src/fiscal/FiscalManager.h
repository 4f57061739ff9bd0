#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>

// Result of signing one fiscal document.
struct AssinaturaDocumento {
    QByteArray key_bin;
    QString key_chrs;
    int key_version = 1;
    int nr_cert = 0;
    bool assinado = false;
};

// The signing key in memory; filled for one signing and wiped after it.
struct ChaveAssinatura {
    QVector<uint32_t> modulo;
    QVector<uint32_t> expoentePrivado;
    QVector<uint32_t> quadradoR;
    uint32_t inversoMontgomery = 0;
    uint32_t expoentePublico = 65537;
};

namespace FiscalManager {

// Name of the environment variable with the path of the signing key (PEM),
// and the file looked for in the install root when it is not set.
extern const char *const VAR_CHAVE_ASSINATURA;
extern const char *const FICHEIRO_CHAVE_ASSINATURA;

AssinaturaDocumento assinarDocumento(const QByteArray &keyBinAnterior, const QString &dataDoc,
                                     const QString &dataEntrada, const QString &horaEntrada,
                                     const QString &docType, const QString &serie, int numero, double totalBruto);
// The text that a document's signature covers.
QByteArray textoAssinado(const QByteArray &keyBinAnterior, const QString &dataDoc, const QString &dataEntrada,
                         const QString &horaEntrada, const QString &docType, const QString &serie, int numero,
                         double totalBruto);
QString caracteresAssinatura(const QByteArray &keyBin);

bool assinaturaDisponivel();
bool testarChaveEmbutida();
bool montarChaveEmbutida(ChaveAssinatura &chave);
// Fills the key from a PEM file (RSA-1024 private key, "PRIVATE KEY" or "RSA
// PRIVATE KEY"). Reads only a regular file, not through a link, that group
// and others cannot access; a key ciphered with a pass phrase is refused.
// Returns false and the reason on failure.
bool carregarChavePem(const QString &caminho, ChaveAssinatura &chave, QString *erro = nullptr);
// Where the signing key is looked for.
QString caminhoChaveAssinatura();
void limparChave(ChaveAssinatura &chave);

bool assinarRsa(const ChaveAssinatura &chave, const QByteArray &digest, QByteArray &saida);
QVector<uint32_t> expModularMontgomery(const QVector<uint32_t> &base, const QVector<uint32_t> &expoente,
                                       int palavrasExpoente, const ChaveAssinatura &chave);
QVector<uint32_t> multiplicarMontgomery(const QVector<uint32_t> &a, const QVector<uint32_t> &b,
                                        const ChaveAssinatura &chave);

} // namespace FiscalManager

// ---- document series, revision letters and ATCUD (fiscal/FiscalManagerSeries.cpp) ----
class QDate;
// Revision number as letters in bijective base 26: 0 is A, 25 Z, 26 AA.
QString letrasRevisaoSerie(int revisao);
// One or two capital letters back to a revision number; -1 for anything else.
int numeroRevisaoLetras(const QString &letras);
// An AT validation code: 8 to 16 letters and digits once trimmed.
bool codigoValidacaoValido(const QString &codigo);
// The ATCUD of a document: validation code, "-" and the document number.
QString textoAtcud(const QString &codValidacao, int numero);
// Today by the program's clock (Relogio), as the series names see it.
QDate dataAtualSeries();

// ---- VAT summary and fiscal QR code text (fiscal/FiscalManagerIva.cpp) ----
struct ItemComanda;
struct ResultadoVenda;

// One VAT rate of a document: taxable base and VAT, each rounded to cents.
struct ResumoIvaTaxa {
    double taxa = 0.0; // percent
    double base = 0.0;
    double iva = 0.0;
};

// The totals of a document under its one rounding rule: each line's total
// rounded to cents as printed; per rate the base is that rate's total taken
// out of VAT once and rounded, the VAT the rest; the document's gross is the
// sum of its line totals = base + VAT.
struct TotaisDocumento {
    QList<ResumoIvaTaxa> resumo; // ascending rate
    double total = 0.0;          // gross, VAT included
    double base = 0.0;
    double iva = 0.0;
    double desconto = 0.0;       // the line discounts added up
};

namespace FiscalManager {
TotaisDocumento totaisDocumento(const QList<ItemComanda> &itens);
// Lines grouped by rate (rate x 100 rounded to an integer), ascending; per
// rate base + VAT = the sum of its line totals, each rounded to cents.
QList<ResumoIvaTaxa> resumoIva(const QList<ItemComanda> &itens);
// The taxable base, in cents, of a total with VAT at taxa percent.
qint64 baseCentimos(qint64 totalCentimos, double taxa);
// The fiscal QR code text of a sale document; dataDoc as "yyyyMMdd".
QString textoQrCode(const ResultadoVenda &venda, const QList<ResumoIvaTaxa> &resumo, const QString &dataDoc);
} // namespace FiscalManager
