/*
 * Issues one numbered document inside a database transaction, using statements that are prepared
 * once and cached by their SQL text. EmissorDocumento keeps the date, time, workstation, series,
 * number and signature as shared state, so order matters: iniciar opens the transaction that
 * numerar and confirmar insist on, and numerar sets the number that inserirDocumento may need to
 * find a fiscal row again. fecharConta deletes the open account being settled, and confirmar
 * commits. Failures come back as false with the reason in erro. PedidoUnico separately tells a
 * repeated request from a new one by its uid.
 */
#include "fiscal/EmissorDocumento.h"

#include "BuildConfig.h"
#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "db/DbDialeto.h"
#include "db/ErroSql.h"
#include "db/TransacaoBd.h"
#include "i18n/I18n.h"

#include <QDebug>
#include <QSqlQuery>

int numeroCertificadoSoftware()
{
    return TARVELO_NR_CERTIFICADO;
}

// WHERE 0 matches no row, so success depends only on whether the statement can be prepared and
// run. Any failure there counts as absent, not just a missing table. The name is spliced into the
// SQL text, since identifiers cannot be bound.
bool tabelaExiste(DatabaseManager &db, const QString &tabela)
{
    QString erro;
    QSqlQuery *q = db.consultaPreparada(QStringLiteral("SELECT 1 FROM %1 WHERE 0").arg(tabela), erro);
    if (!q)
        return false;
    const bool existe = q->exec();
    q->finish();
    return existe;
}

QSqlQuery *DatabaseManager::consultaPreparada(const QString &sql, QString &erro)
{
    // The cache is keyed by exact SQL text and owns the queries: callers finish() them but must
    // not delete them. Two users of the same text share one cursor, so the first must be done
    // before the second starts.
    if (QSqlQuery *q = m_preparadas.value(sql))
        return q;
    auto *q = new QSqlQuery(m_db);
    // Rows are read once, in order: no cache of rows behind the statement.
    q->setForwardOnly(true);
    // A failed statement is not cached, so a later call with the same text prepares it afresh.
    if (!q->prepare(sql)) {
        erro = textoErroSql(*q);
        delete q;
        return nullptr;
    }
    m_preparadas.insert(sql, q);
    return q;
}

// Every pointer handed out by consultaPreparada dangles after this; no caller may still hold one.
// The map is emptied too, or later lookups would return deleted queries.
void DatabaseManager::largarConsultasPreparadas()
{
    qDeleteAll(m_preparadas);
    m_preparadas.clear();
}

PedidoUnico::PedidoUnico(DatabaseManager &db, const QString &op, const QString &uid)
    : m_db(db)
    , m_op(op)
    , m_uid(uid)
{
}

PedidoUnico::Estado PedidoUnico::consultar(QJsonObject &anterior, QString &erro)
{
    // A request without a uid opts out of duplicate detection: it is reported as new without
    // consulting the register, and reservar likewise succeeds at once.
    if (m_uid.isEmpty())
        return Estado::Novo;
    switch (m_db.pedidoRegistoObter(m_uid, m_op, anterior, erro)) {
    case DatabaseManager::PedidoRegisto::Repetido:
        return Estado::Repetido;
    case DatabaseManager::PedidoRegisto::Erro:
        return Estado::Erro;
    case DatabaseManager::PedidoRegisto::Novo:
        break;
    }
    return Estado::Novo;
}

bool PedidoUnico::reservar(QString &erro)
{
    return m_uid.isEmpty() || m_db.pedidoRegistoReservar(m_uid, m_op, erro);
}

bool PedidoUnico::guardarJson(const QJsonObject &resposta, QString &erro)
{
    return m_db.pedidoRegistoGuardar(m_uid, resposta, erro);
}

EmissorDocumento::EmissorDocumento(DatabaseManager &db, const TipoEmissao &tipo)
    : m_db(db)
    , m_tipo(tipo)
    , m_instante(Relogio::agora())
{
    // Date, time and the series year all come from this one reading.
    m_dataDoc = m_instante.date().toString(QStringLiteral("yyyy-MM-dd"));
    m_horaDoc = m_instante.time().toString(QStringLiteral("HH:mm:ss"));
    m_posto = m_db.postoAtual();
    m_pt = m_db.moduloFiscal() == QLatin1String("PT");
    // Other types keep an empty series, and numerar then counts by workstation alone.
    if (m_tipo.fiscal)
        m_serie = m_db.nomeSerie(m_db.revisaoSerie(), m_posto, m_instante.date());
}

EmissorDocumento::~EmissorDocumento() = default;

bool EmissorDocumento::verificar(QString &erro)
{
    if (!m_tipo.fiscal)
        return true;
    m_db.garantirTabelaSeriesAt();
    m_db.garantirColunasDesconto();
    if (!m_db.verificarSerieAt(m_tipo.tipoDoc, m_tipo.docType, m_serie, m_posto, erro))
        return false;
    // The returned text is itself the verdict: empty means the company data passed.
    erro = m_db.verificarEmpresaEmissao();
    if (!erro.isEmpty())
        return false;
    if (m_pt && !FiscalManager::assinaturaDisponivel()) {
        erro = I18n::t(QStringLiteral("fis.assinatura_indisponivel_erro"));
        return false;
    }
    return true;
}

bool EmissorDocumento::iniciar(QString &erro, const QString &savepoint)
{
    // No transaction, no document: a part written alone could not be undone.
    m_transacao = std::make_unique<TransacaoBd>(m_db.ligacao(), savepoint);
    if (m_transacao->aberta())
        return true;
    // The error text must be taken before reset() destroys the transaction holding it. The null
    // pointer left behind is what numerar and confirmar test for.
    erro = db_erroGravar(m_transacao->erro());
    qWarning().noquote() << "DB:" << m_tipo.docType << "não emitido, transação recusada —" << m_transacao->erro();
    m_transacao.reset();
    return false;
}

QSqlQuery *EmissorDocumento::preparada(const QString &sql, QString &erro)
{
    return m_db.consultaPreparada(sql, erro);
}

// Values bind by position, so the list must match the placeholders in number and order. With
// resultado given, the caller receives an open cursor and must finish() it; otherwise it is
// finished here.
bool EmissorDocumento::executar(const QString &sql, const QVariantList &valores, QString &erro,
                                QSqlQuery **resultado)
{
    QSqlQuery *q = preparada(sql, erro);
    if (!q)
        return false;
    for (int i = 0; i < valores.size(); ++i)
        q->bindValue(i, valores.at(i));
    if (!q->exec()) {
        erro = textoErroSql(*q);
        q->finish();
        return false;
    }
    if (resultado)
        *resultado = q;
    else
        q->finish();
    return true;
}

bool EmissorDocumento::numerar(double total, QString &erro)
{
    if (!m_transacao) {
        erro = db_erroGravar(QStringLiteral("sem transação"));
        return false;
    }
    QSqlQuery *q = nullptr;
    // The next number is the highest stored plus one: 41 gives 42, while no rows give NULL, turned
    // into 0, hence 1. Fiscal types count per series, type and workstation.
    if (m_tipo.fiscal) {
        if (!executar(QStringLiteral("SELECT COALESCE(MAX(numero),0)+1 FROM %1 "
                                     "WHERE doc_serie = ? AND tipo_doc = ? AND posto = ?")
                              .arg(m_tipo.tabela)
                          + db_sqlForUpdate(m_db.ligacao()),
                      {m_serie, m_tipo.tipoDoc, m_posto}, erro, &q))
            return false;
    } else if (!executar(QStringLiteral("SELECT COALESCE(MAX(numero),0)+1 FROM %1 WHERE posto = ?").arg(m_tipo.tabela),
                         {m_posto}, erro, &q)) {
        return false;
    }
    // The value and any error are read before finish(), which releases the result.
    const bool lido = q->next();
    m_numero = lido ? q->value(0).toInt() : 0;
    if (!lido)
        erro = textoErroSql(*q);
    q->finish();
    if (!lido)
        return false;
    if (!m_tipo.fiscal)
        return true;

    m_atcud = textoAtcud(m_db.codigoValidacaoSerie(m_tipo.tipoDoc, m_tipo.docType, m_serie, m_posto), m_numero);

    // A chain that cannot be read is not signed over.
    QByteArray anterior;
    // Fetches the key of the nearest lower number, normally 41 for document 42. No row is not an
    // error: the signature then starts from an empty previous key.
    if (!executar(QStringLiteral("SELECT key_bin FROM %1 WHERE doc_type = ? AND doc_serie = ? AND tipo_doc = ? "
                                 "AND numero < ? ORDER BY numero DESC LIMIT 1")
                      .arg(m_tipo.tabela),
                  {m_tipo.docType, m_serie, m_tipo.tipoDoc, m_numero}, erro, &q))
        return false;
    if (q->next())
        anterior = q->value(0).toByteArray();
    q->finish();

    m_assinatura = FiscalManager::assinarDocumento(anterior, m_dataDoc, m_dataDoc, m_horaDoc, m_tipo.docType,
                                                   m_serie, m_numero, total);
    m_assinatura.nr_cert = numeroCertificadoSoftware();
    // In the Portuguese module nothing is stored without a verified RSA signature.
    if (!m_assinatura.assinado && m_pt) {
        erro = I18n::t(QStringLiteral("fis.assinatura_indisponivel_erro"));
        return false;
    }
    return true;
}

bool EmissorDocumento::inserirDocumento(const QString &sql, const QVariantList &valores, QString &erro)
{
    QSqlQuery *q = nullptr;
    if (!executar(sql, valores, erro, &q))
        return false;
    m_id = q->lastInsertId().toLongLong();
    q->finish();
    // When the driver gives no usable insert id, the fiscal row is found again by its numbering
    // key. This works only if the caller's INSERT stored the same series, type, workstation and
    // number held here.
    if (m_id < 1 && m_tipo.fiscal) {
        QSqlQuery *l = nullptr;
        // The lookup's own error is dropped because erroSemId is reported below if no id turns up.
        QString ignorado;
        if (executar(QStringLiteral("SELECT id FROM %1 WHERE doc_serie=? AND tipo_doc=? AND posto=? AND numero=?")
                         .arg(m_tipo.tabela),
                     {m_serie, m_tipo.tipoDoc, m_posto, m_numero}, ignorado, &l)) {
            if (l->next())
                m_id = l->value(0).toLongLong();
            l->finish();
        }
    }
    if (m_id < 1) {
        erro = m_tipo.erroSemId;
        return false;
    }
    return true;
}

bool EmissorDocumento::fecharConta(int conta_id, int versao, QString &erro, bool &alterada)
{
    alterada = false;
    // No account is attached to this document, so there is nothing to close.
    if (conta_id <= 0)
        return true;
    QSqlQuery *q = nullptr;
    // A negative versao skips the version check. Otherwise, if version 3 was read and the row now
    // holds 4, the DELETE matches nothing and the document is refused.
    const bool ok = versao >= 0
        ? executar(QStringLiteral("DELETE FROM contas_abertas WHERE id = ? AND versao = ?"), {conta_id, versao}, erro, &q)
        : executar(QStringLiteral("DELETE FROM contas_abertas WHERE id = ?"), {conta_id}, erro, &q);
    if (!ok)
        return false;
    const int apagadas = q->numRowsAffected();
    q->finish();
    if (apagadas > 0)
        return true;
    // Paid, closed or changed elsewhere since the lines were read.
    qWarning().noquote() << QStringLiteral("DB: %1 recusado — conta aberta %2 (%3) já não está como foi lida")
                                .arg(m_tipo.docType)
                                .arg(conta_id)
                                .arg(versao >= 0 ? QStringLiteral("versão %1").arg(versao)
                                                 : QStringLiteral("sem versão"));
    // Lets the caller tell a changed account from an SQL failure, as both return false.
    alterada = true;
    erro = I18n::t(QStringLiteral("erro.conta_paga_noutro_posto"));
    return false;
}

// The number, the inserted row and the account deletion share this transaction, so they are kept
// or lost together.
bool EmissorDocumento::confirmar(QString &erro)
{
    if (!m_transacao) {
        erro = db_erroGravar(QStringLiteral("sem transação"));
        return false;
    }
    if (!m_transacao->confirmar()) {
        erro = db_erroGravar(m_transacao->erro());
        return false;
    }
    return true;
}
