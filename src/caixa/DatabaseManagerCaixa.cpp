/*
 * Opens and closes cash sessions in `caixa_sessao`, reports their state and writes cash taken out
 * of the drawer to `caixa`. Opening, closing, movements and the session lookups ask
 * servidorRemoto() first; when it returns a server, the whole call goes there and the local tables
 * are not touched. A local write checks station, operator and amount, takes EscritaBd, reads the
 * session under it, and counts only once confirmar() succeeds. The methods ending in Qml wrap the
 * results in maps, with refusals as text under "erro".
 */
#include "db/DatabaseManager.h"

#include "caixa/DbCaixa.h"
#include "caixa/EstadoCaixa.h"
#include "db/Arredondamento.h"
#include "db/DbDialeto.h"
#include "db/ErroSql.h"
#include "db/EscritaBd.h"
#include "db/ServidorRemoto.h"
#include "db/ValidacaoNumeros.h"
#include "fiscal/AppFiscal.h"
#include "db/TextoSemControlo.h"
#include "i18n/I18n.h"
#include "db/DbUid.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// The station and the operator of a cash operation must exist; erro holds the refusal.
bool postoEOperadorConhecidos(DatabaseManager &db, int posto, int operadorId, QString &erro)
{
    // Both checks answer with the refusal text, empty meaning accepted. The operator is looked up
    // only after the station passes, so erro carries the first refusal; on success erro is left as
    // it was.
    QString recusa = db.verificarPosto(posto);
    if (recusa.isEmpty())
        recusa = db.verificarOperador(operadorId);
    if (recusa.isEmpty())
        return true;
    erro = recusa;
    return false;
}

} // namespace

// A failed read and a station without an open session both return aberta false; only ok tells them
// apart. The balance is worked out on each call, not stored in the session row.
EstadoCaixa DatabaseManager::caixaEstado(int posto, bool *ok)
{
    if (ServidorRemoto *s = servidorRemoto()) {
        bool lido = false;
        const EstadoCaixa e = s->caixaEstado(posto, &lido);
        leituraRemota(lido, ok);
        return e;
    }
    // Set to false first, so that the early returns below report a failed read without repeating
    // it.
    if (ok)
        *ok = false;
    EstadoCaixa e;
    // Asked often (every terminal's cash screens): prepared once per connection.
    QString erro;
    // The LEFT JOIN keeps a session whose opening operator has no row in `utilizadores`: it still
    // counts as open, with an empty name.
    QSqlQuery *q = consultaPreparada(
        QStringLiteral("SELECT s.id, s.data_abertura, s.saldo_inicial, COALESCE(u.nome, '') "
                       "FROM caixa_sessao s LEFT JOIN utilizadores u ON u.id = s.operador_abertura "
                       "WHERE s.posto = ? AND s.estado = 'aberta' LIMIT 1"),
        erro);
    if (!q) {
        definirUltimoErro(erro);
        return e;
    }
    q->bindValue(0, posto);
    if (!q->exec()) {
        definirUltimoErro(textoErroSql(*q));
        return e;
    }
    if (ok)
        *ok = true;
    // No row is a valid answer, not an error: ok is already true and e goes back with aberta
    // false. The statement is kept for the next call, so finish() must release its result here
    // too.
    if (!q->next()) {
        q->finish();
        return e;
    }
    e.aberta = true;
    e.sessao_id = q->value(0).toInt();
    e.data_abertura = db_textoDataHora(q->value(1));
    e.saldo_inicial = q->value(2).toDouble();
    e.operador = q->value(3).toString();
    // Every column has to be read before this, as finish() drops the current row.
    q->finish();
    // The movements belong to the session id, the documents to a station number that may differ
    // from posto, hence the mapping.
    e.saldo = db_caixaSaldoEsperado(m_db, e.sessao_id, postoDocumentosCaixa(posto), e.data_abertura,
                                    e.saldo_inicial);
    return e;
}

// Three answers: the id of the open session, 0 when none is open, -1 when it could not be read
// (the reason is then in ultimoErro()). caixaAbrir depends on 0 and -1 staying distinct.
int DatabaseManager::caixaSessaoAtual(int posto)
{
    if (ServidorRemoto *s = servidorRemoto()) {
        const int id = s->caixaSessaoAbertaId(posto);
        if (id < 0)
            definirUltimoErro(s->ultimoErro());
        return id;
    }
    // Every sale asks: the statement is kept prepared.
    QString erro;
    QSqlQuery *q =
        consultaPreparada(QStringLiteral("SELECT id FROM caixa_sessao WHERE posto = ? AND estado = 'aberta' LIMIT 1"), erro);
    if (!q) {
        definirUltimoErro(erro);
        return -1;
    }
    q->bindValue(0, posto);
    if (!q->exec()) {
        definirUltimoErro(textoErroSql(*q));
        q->finish();
        return -1;
    }
    const int id = q->next() ? q->value(0).toInt() : 0;
    q->finish();
    return id;
}

// For a caller that already holds the session's data. It maps the station as caixaEstado does, so
// both reach the same balance.
double DatabaseManager::caixaSaldoEsperado(int sessaoId, int posto, const QString &dataAbertura,
                                           double saldoInicial)
{
    return db_caixaSaldoEsperado(m_db, sessaoId, postoDocumentosCaixa(posto), dataAbertura, saldoInicial);
}

// With postoAtual() at 4, station 1 gives 4, while station 2 stays 2.
int DatabaseManager::postoDocumentosCaixa(int posto)
{
    // Every station shares the session kept under station 1, while the
    // documents of all of them are numbered and stored by the serving station
    // under its own number.
    return posto == 1 ? postoAtual() : posto;
}

bool DatabaseManager::caixaAbrir(int operador_id, double fundo, QString &erro, int posto)
{
    if (ServidorRemoto *s = servidorRemoto())
        return s->caixaAbrir(operador_id, fundo, erro, posto);
    // Checked before the write lock is asked for, so refused input never makes other writers wait.
    if (!postoEOperadorConhecidos(*this, posto, operador_id, erro)
        || !validarNumero(CamposNumericos::FundoCaixa, fundo, erro))
        return false;
    // The open session is looked for under the write lock (and a history
    // restore that holds the connection refuses the opening).
    EscritaBd escrita(m_db, erro, {}, QStringLiteral("caixa_abrir"));
    if (!escrita.aberta())
        return false;
    const int aberta = caixaSessaoAtual(posto);
    if (aberta > 0) {
        erro = I18n::t(QStringLiteral("erro.caixa_ja_aberta"));
        return false;
    }
    if (aberta < 0) {
        // Without knowing whether a session is open, a second one could be made.
        erro = ultimoErro();
        return false;
    }
    const double saldo = arredondarCentimos(fundo);
    QSqlQuery q(m_db);
    // The current time is an SQL expression and cannot be bound as a value, so it goes in through
    // %1; the four placeholders are then bound in column order.
    if (!q.prepare(QStringLiteral("INSERT INTO caixa_sessao (posto, estado, data_abertura, operador_abertura, "
                                  "saldo_inicial, uid) VALUES (?, 'aberta', %1, ?, ?, ?)")
                       .arg(db_sqlAgora(m_db)))) {
        erro = textoErroSql(q);
        return false;
    }
    q.addBindValue(posto);
    q.addBindValue(operador_id);
    q.addBindValue(saldo);
    q.addBindValue(db_novoUid());
    if (!q.exec()) {
        erro = textoErroSql(q);
        return false;
    }
    return escrita.confirmar();
}

// esperado is filled once an open session is found. Without a count (comContagem false)
// saldoContado is ignored and not validated.
bool DatabaseManager::caixaFechar(int operador_id, double saldoContado, bool comContagem, double &esperado,
                                  double &diferenca, QString &erro, int posto)
{
    if (ServidorRemoto *s = servidorRemoto())
        return s->caixaFechar(operador_id, saldoContado, comContagem, esperado, diferenca, erro, posto);
    if (!postoEOperadorConhecidos(*this, posto, operador_id, erro)
        || (comContagem && !validarNumero(CamposNumericos::SaldoContado, saldoContado, erro)))
        return false;
    // The expected cash is read under the write lock, so the close stores
    // what the session holds when it ends.
    EscritaBd escrita(m_db, erro, {}, QStringLiteral("caixa_fechar"));
    if (!escrita.aberta())
        return false;
    const EstadoCaixa e = caixaEstado(posto);
    if (!e.aberta) {
        erro = I18n::t(QStringLiteral("erro.caixa_nao_aberta"));
        return false;
    }
    esperado = e.saldo;
    // Typed nulls: without a count they reach the row as NULL, which keeps "not counted" apart
    // from a difference of zero. The caller gets 0.0 in diferenca instead.
    QVariant contado(QMetaType::fromType<double>());
    QVariant dif(QMetaType::fromType<double>());
    if (comContagem) {
        const double c = arredondarCentimos(saldoContado);
        // Counted minus expected: 118.50 counted against 120.00 gives -1.50, so a shortage is
        // negative. Rounded again because subtracting doubles leaves a tail (100.10 - 100.00 is
        // not exactly 0.10).
        diferenca = arredondarCentimos(c - esperado);
        contado = c;
        dif = diferenca;
    } else {
        diferenca = 0.0;
    }
    QSqlQuery q(m_db);
    // The state is tested again in the WHERE, so a session that is already closed matches no row
    // and keeps its first closing figures.
    if (!q.prepare(QStringLiteral("UPDATE caixa_sessao SET estado = 'fechada', data_fecho = %1, operador_fecho = ?, "
                                  "saldo_esperado = ?, saldo_contado = ?, diferenca = ? "
                                  "WHERE id = ? AND estado = 'aberta'")
                       .arg(db_sqlAgora(m_db)))) {
        erro = textoErroSql(q);
        return false;
    }
    q.addBindValue(operador_id);
    q.addBindValue(esperado);
    q.addBindValue(contado);
    q.addBindValue(dif);
    q.addBindValue(e.sessao_id);
    if (!q.exec()) {
        erro = textoErroSql(q);
        return false;
    }
    if (q.numRowsAffected() != 1) {
        // Closed elsewhere between the read and the update.
        erro = I18n::t(QStringLiteral("erro.caixa_nao_aberta"));
        return false;
    }
    return escrita.confirmar();
}

// Takes cash out of the drawer: valor comes in positive and is stored negative.
bool DatabaseManager::caixaMovimento(int operador_id, const QString &tipo, double valor, const QString &motivo,
                                     QString &erro, int posto)
{
    if (ServidorRemoto *s = servidorRemoto())
        return s->caixaMovimento(operador_id, tipo, valor, motivo, erro, posto);
    if (!postoEOperadorConhecidos(*this, posto, operador_id, erro)
        || !validarNumero(CamposNumericos::ValorMovimentoCaixa, valor, erro))
        return false;
    // The session, its balance and the counters are read under the write
    // lock; inside a caller's transaction (a purchase paid from the drawer)
    // the movement joins it.
    EscritaBd escrita(m_db, erro, {}, QStringLiteral("caixa_movimento"));
    if (!escrita.aberta())
        return false;
    const EstadoCaixa e = caixaEstado(posto);
    if (!e.aberta) {
        erro = I18n::t(QStringLiteral("erro.caixa_nao_aberta"));
        return false;
    }
    const double montante = arredondarCentimos(valor);
    // Tested after rounding, because a small positive amount such as 0.004 can become zero.
    if (montante <= 0.0) {
        erro = I18n::t(QStringLiteral("caixa.valor_msg"));
        return false;
    }
    // No more can leave than the session should hold: with 80.00 expected, 95.00 is refused and
    // the message shows 80.00.
    if (valorMaior(montante, e.saldo)) {
        erro = I18n::t(QStringLiteral("erro.valor_superior_saldo"),
                       {{QStringLiteral("valor"), AppFiscal::fmtMoeda(e.saldo)}});
        return false;
    }
    // Kind and reason may come from a terminal: stored without control or bidi characters.
    const QString tipoGravado = textoSemControlo(tipo).trimmed();
    QString descricao = textoSemControlo(motivo).trimmed();
    if (descricao.isEmpty())
        descricao = tipoGravado;
    // Cut last, so the limit also holds when the kind stands in for an empty reason.
    descricao = descricao.left(255);

    // A counter that cannot be read is not guessed: the movement is not written.
    int lid = 1;
    {
        QSqlQuery q(m_db);
        // MAX over an empty table still returns one row, holding NULL, so the first movement gets
        // 1. Otherwise the number follows the highest in the whole table, whatever the station or
        // day: 41 gives 42.
        if (!q.exec(QStringLiteral("SELECT MAX(lid) FROM caixa")) || !q.next()) {
            erro = textoErroSql(q);
            return false;
        }
        if (!q.value(0).isNull())
            lid = q.value(0).toInt() + 1;
    }
    int cont = 1;
    {
        QSqlQuery q(m_db);
        // Unlike lid, this counter runs per station and day, so it starts at 1 again each morning.
        // It filters on the same posto that is stored in the row.
        if (!q.prepare(QStringLiteral("SELECT MAX(cont) FROM caixa WHERE posto = ? AND d = %1").arg(db_sqlHoje(m_db)))) {
            erro = textoErroSql(q);
            return false;
        }
        q.addBindValue(posto);
        if (!q.exec() || !q.next()) {
            erro = textoErroSql(q);
            return false;
        }
        if (!q.value(0).isNull())
            cont = q.value(0).toInt() + 1;
    }

    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("INSERT INTO caixa (xid, lid, posto, d, cont, mp, h, tm, tipo, doc_mov, tipo_doc, "
                                  "numero, operador, sessao_id, descricao, valor, des_info, uid) "
                                  "VALUES (?, ?, ?, %1, ?, 1, %2, 'S', ?, 'M', 0, 0, ?, ?, ?, ?, '', ?)")
                       .arg(db_sqlHoje(m_db), db_sqlHoraAtual(m_db)))) {
        erro = textoErroSql(q);
        return false;
    }
    // The session id is bound twice, here for xid and again below for sessao_id; the binds must
    // keep the order of the placeholders.
    q.addBindValue(e.sessao_id);
    q.addBindValue(lid);
    q.addBindValue(posto);
    q.addBindValue(cont);
    q.addBindValue(tipoGravado);
    q.addBindValue(operador_id);
    q.addBindValue(e.sessao_id);
    q.addBindValue(descricao);
    // The sign marks money leaving: 25.00 taken out is stored as -25.00.
    q.addBindValue(-montante);
    q.addBindValue(db_novoUid());
    if (!q.exec()) {
        erro = textoErroSql(q);
        return false;
    }
    return escrita.confirmar();
}

bool DatabaseManager::caixaAbertaQml(int posto)
{
    return caixaEstado(posto).aberta;
}

// The keys are present even with no open session; aberta says whether the others mean anything.
QVariantMap DatabaseManager::caixaEstadoQml(int posto)
{
    const EstadoCaixa e = caixaEstado(posto);
    return {{QStringLiteral("aberta"), e.aberta},
            {QStringLiteral("sessao_id"), e.sessao_id},
            {QStringLiteral("data_abertura"), e.data_abertura},
            {QStringLiteral("operador"), e.operador},
            {QStringLiteral("saldo_inicial"), e.saldo_inicial},
            {QStringLiteral("saldo"), e.saldo}};
}

QVariantMap DatabaseManager::caixaAbrirQml(int operador_id, double fundo, int posto)
{
    QString erro;
    const bool ok = caixaAbrir(operador_id, fundo, erro, posto);
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), ok ? QString() : erro}};
}

// The figures start at zero and stay so when the close is refused before a session is found, while
// a later failure can return them filled. Only ok says that the session was closed.
QVariantMap DatabaseManager::caixaFecharQml(int operador_id, double saldoContado, bool comContagem, int posto)
{
    QString erro;
    double esperado = 0.0, diferenca = 0.0;
    const bool ok = caixaFechar(operador_id, saldoContado, comContagem, esperado, diferenca, erro, posto);
    return {{QStringLiteral("ok"), ok},
            {QStringLiteral("erro"), ok ? QString() : erro},
            {QStringLiteral("esperado"), esperado},
            {QStringLiteral("diferenca"), diferenca}};
}

QVariantMap DatabaseManager::caixaMovimentoQml(int operador_id, const QString &tipo, double valor,
                                               const QString &motivo, int posto)
{
    QString erro;
    const bool ok = caixaMovimento(operador_id, tipo, valor, motivo, erro, posto);
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), ok ? QString() : erro}};
}
