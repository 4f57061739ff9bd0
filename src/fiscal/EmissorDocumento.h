#pragma once

#include "fiscal/FiscalManager.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <memory>

class DatabaseManager;
class QSqlQuery;
class TransacaoBd;

// What is issued: where its rows go and how it is numbered.
struct TipoEmissao {
    QString tabela;     // "docs", "consultas", "quebras"
    int tipoDoc = 0;    // tipo_doc of a fiscal document
    QString docType;    // "FS", "FR", "FT", "NC", "CM", "QB"
    // Fiscal: numbered per series, type and station, with ATCUD and the
    // signature chain. Otherwise an internal record numbered per station.
    bool fiscal = true;
    QString erroSemId;  // failure text when the new row's id cannot be read
};

// The certificate number the Tax Authority assigned to this software (a
// build setting); 0 while it runs on test keys.
int numeroCertificadoSoftware();

// The steps every issued document shares, in this order:
//   EmissorDocumento e(db, tipo);  one clock reading: date, time, series year
//   e.verificar(erro)              refusals; nothing is written
//   e.iniciar(erro)                the transaction
//   e.numerar(total, erro)         number, ATCUD, signature over the previous one
//   e.inserirDocumento(sql, v, erro)  the document row and its id
//   ... the caller's own rows (e.preparada) ...
//   e.confirmar(erro)              commit
// Leaving before confirmar() succeeds rolls everything back: the number is
// not used, the chain stays unbroken. Statements are kept prepared between
// documents. Failures return false with the text for the caller's result.
class EmissorDocumento {
public:
    EmissorDocumento(DatabaseManager &db, const TipoEmissao &tipo);
    ~EmissorDocumento();

    EmissorDocumento(const EmissorDocumento &) = delete;
    EmissorDocumento &operator=(const EmissorDocumento &) = delete;

    const QDateTime &instante() const { return m_instante; }
    const QString &dataDoc() const { return m_dataDoc; } // "yyyy-MM-dd"
    const QString &horaDoc() const { return m_horaDoc; } // "HH:mm:ss"
    int posto() const { return m_posto; }
    const QString &serie() const { return m_serie; }     // empty for internal records
    bool moduloPt() const { return m_pt; }

    [[nodiscard]] bool verificar(QString &erro);
    [[nodiscard]] bool iniciar(QString &erro);
    [[nodiscard]] bool numerar(double total, QString &erro);
    [[nodiscard]] bool inserirDocumento(const QString &sql, const QVariantList &valores, QString &erro);
    [[nodiscard]] bool confirmar(QString &erro);

    int numero() const { return m_numero; }
    const QString &atcud() const { return m_atcud; }
    const AssinaturaDocumento &assinatura() const { return m_assinatura; }
    qint64 id() const { return m_id; }

    // A statement kept prepared on the connection; nullptr and erro on failure.
    QSqlQuery *preparada(const QString &sql, QString &erro);
    // Runs a kept statement with the values bound in order; with resultado
    // the caller reads the rows and calls finish() on it.
    [[nodiscard]] bool executar(const QString &sql, const QVariantList &valores, QString &erro,
                                QSqlQuery **resultado = nullptr);

private:
    DatabaseManager &m_db;
    TipoEmissao m_tipo;
    QDateTime m_instante;
    QString m_dataDoc;
    QString m_horaDoc;
    int m_posto = 1;
    QString m_serie;
    bool m_pt = true;
    std::unique_ptr<TransacaoBd> m_transacao;
    int m_numero = 0;
    QString m_atcud;
    AssinaturaDocumento m_assinatura;
    qint64 m_id = 0;
};
