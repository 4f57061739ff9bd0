#pragma once

#include "fiscal/FiscalManager.h"

#include <QDateTime>
#include <QJsonObject>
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

// Whether a table of the shop file exists (SQLite), asked through a statement
// on it kept prepared on the connection, which runs only while the table is
// there: cheap enough for every document. tabela is a name from the code.
bool tabelaExiste(DatabaseManager &db, const QString &tabela);

// A registering request named by its uid ("pedido_uid": a terminal sends one
// with every sale, consultation, waste record, credit note and receipt; empty
// for a call made on this station, which then skips every step). A repeat
// gets the first answer, whatever changed since; a new uid is claimed inside
// the document's transaction and its answer stored there just before the
// commit, so that the claim, the answer and the document commit or roll back
// together:
//   PedidoUnico p(db, op, uid);
//   if (p.respondido(r, &Resultado::deJson)) return r;   before the refusals
//   ... e.iniciar(erro) (or the caller's own transaction) ...
//   p.reservar(erro)
//   ... the document ...
//   p.guardar([&] { return r.paraJson(); }, erro)         before the commit
class PedidoUnico {
public:
    PedidoUnico(DatabaseManager &db, const QString &op, const QString &uid);

    // True when the call ends here: r is the first answer of a repeated
    // request, or a failure with the text of the uid that could not be read
    // (or that names another operation).
    template <class Resultado>
    bool respondido(Resultado &r, Resultado (*deJson)(const QJsonObject &))
    {
        QJsonObject anterior;
        QString erro;
        switch (consultar(anterior, erro)) {
        case Estado::Novo:
            return false;
        case Estado::Repetido:
            r = deJson(anterior);
            return true;
        case Estado::Erro:
            r = Resultado();
            r.erro = erro;
            return true;
        }
        return false;
    }
    // Inside the open transaction: claims the uid (fails when taken).
    [[nodiscard]] bool reservar(QString &erro);
    // Just before the commit: the answer a repeat will get (resposta() is
    // called only for a request with a uid).
    template <class Resposta>
    [[nodiscard]] bool guardar(Resposta resposta, QString &erro)
    {
        return m_uid.isEmpty() || guardarJson(resposta(), erro);
    }

private:
    enum class Estado { Novo, Repetido, Erro };
    Estado consultar(QJsonObject &anterior, QString &erro);
    bool guardarJson(const QJsonObject &resposta, QString &erro);

    DatabaseManager &m_db;
    QString m_op;
    QString m_uid;
};

// The steps every issued document shares, in this order:
//   EmissorDocumento e(db, tipo);  one clock reading: date, time, series year
//   e.verificar(erro)              refusals; nothing is written
//   e.iniciar(erro)                the transaction (then PedidoUnico::reservar)
//   e.numerar(total, erro)         number, ATCUD, signature over the previous one
//   e.inserirDocumento(sql, v, erro)  the document row and its id
//   ... the caller's own rows (e.preparada) ...
//   e.confirmar(erro)              commit (after PedidoUnico::guardar)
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
    // A transaction of its own takes the write lock at once (waiting the busy
    // time for another connection's write), so what the document reads from
    // then on is what it writes over. With a savepoint name the document
    // nests inside the caller's open transaction and commits with it.
    [[nodiscard]] bool iniciar(QString &erro, const QString &savepoint = QString());
    [[nodiscard]] bool numerar(double total, QString &erro);
    [[nodiscard]] bool inserirDocumento(const QString &sql, const QVariantList &valores, QString &erro);
    // Deletes the open account conta_id (> 0) that the document settles, only
    // while it still exists and, with versao >= 0, still has the version its
    // lines were read with. Otherwise false, with the cashier's refusal in
    // erro and alterada set: the caller rolls the document back.
    [[nodiscard]] bool fecharConta(int conta_id, int versao, QString &erro, bool &alterada);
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
