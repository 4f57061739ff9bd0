#pragma once

#include "TaxasTeste.h"
#include "TestSupport.h"

#include "comanda/ItemComanda.h"
#include "fiscal/Adquirente.h"
#include "sala/ContaLida.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QString>
#include <QTemporaryDir>

typedef struct evp_pkey_st EVP_PKEY;

// A fresh RSA-1024 signing key in an owner-only PEM file, announced to the
// program through its environment variable; the public half checks signatures.
class ChaveTeste {
public:
    ChaveTeste();
    ~ChaveTeste();
    ChaveTeste(const ChaveTeste &) = delete;
    ChaveTeste &operator=(const ChaveTeste &) = delete;

    bool valida() const { return m_ok; }
    QString caminho() const { return m_dir.path() + QStringLiteral("/chave.pem"); }
    // SHA-1 RSA signature of texto checked with the public key.
    bool verificar(const QByteArray &texto, const QByteArray &assinatura) const;

private:
    QTemporaryDir m_dir;
    EVP_PKEY *m_chave = nullptr;
    bool m_ok = false;
};

// The signing key of a test program. The key check is made once per process,
// so the cases that need no key run this program again as a child with
// variavelFilho set and the key path pointing nowhere.
class ChaveProcessoTeste {
public:
    explicit ChaveProcessoTeste(const char *variavelFilho) : m_variavel(variavelFilho) {}
    ~ChaveProcessoTeste();
    ChaveProcessoTeste(const ChaveProcessoTeste &) = delete;
    ChaveProcessoTeste &operator=(const ChaveProcessoTeste &) = delete;

    bool filhoSemChave() const;
    // For initTestCase: a fresh key that signs (nothing in the child).
    [[nodiscard]] bool iniciar();
    void terminar();
    const ChaveTeste &chave() const { return *m_chave; }
    // Runs one test function of this program in a child without a key; true
    // when it passed; saida gets what it printed.
    [[nodiscard]] bool correrSemChave(const char *funcao, QByteArray &saida) const;

private:
    const char *m_variavel;
    ChaveTeste *m_chave = nullptr;
};

// Number of documents of one chain, in number order: numbers 1..n without
// gaps, each signature verified over the previous one; -1 when broken.
int cadeiaValida(BdTeste &t, const ChaveTeste &chave, const QString &tabela, const QString &docType,
                 const QString &serie);

// A line at the mainland's normal rate unless iva says otherwise.
ItemComanda itemTeste(int artigoId, const QString &codigo, double preco, double qtd = 1.0,
                      double iva = taxaIva(QStringLiteral("normal")));

// Validation codes for this station's current series, one per (tipo_doc,
// doc_type); padrao gives the code with %1 the doc type and %2 the station.
[[nodiscard]] bool registarSeriesTeste(BdTeste &t, const QList<QPair<int, QString>> &tipos,
                                       const QString &padrao = QStringLiteral("COD%1X%2Z9"));
// Every document type a sale, credit note or consultation uses.
const QList<QPair<int, QString>> &tiposDocumentoTeste();

// A company tax number that passes the check digit, in place of the seeded one.
inline constexpr const char *kNifEmpresaTeste = "509999999";
[[nodiscard]] bool empresaTeste(BdTeste &t);

// An operator with that id (no PIN), unless one exists.
[[nodiscard]] bool operadorTeste(BdTeste &t, int id);

// Opens the shop's drawer (station 1) with fundo, by that operator (made when missing).
[[nodiscard]] bool abrirCaixaTeste(BdTeste &t, int operador = 1, double fundo = 50.0);

// A large shop for long work. n sales documents of the day dia in series "G"
// (ids from 100001): three lines each of 500 articles of their own (codes
// "GV1".."GV500"), payments, every fifth with a customer, one in 200
// cancelled, the credit notes without an origin.
[[nodiscard]] bool gerarVendasTeste(BdTeste &t, const QDate &dia, int n);
// n articles with stock under stock control, codes "GA1".."GAn".
[[nodiscard]] bool gerarArtigosTeste(BdTeste &t, int n);

// The customer's tax number on every output of the stored sale docId, in
// order: its row, its receipt (talaoVenda, the bytes printed), the second
// copy as reloaded and as printed, and a credit note issued on it by
// operador: its row and its receipt. A receipt gives the number of its last
// "NIF: " or "NUIT: " line, the customer's; a step that fails gives its reason.
QStringList nifNasSaidas(BdTeste &t, qint64 docId, const QByteArray &talaoVenda, int operador);
