/*
 * Writes a history package from the back office into the local tables, either on the shop
 * connection or through a background write. Both ways end in aplicarRestauro, which runs one
 * transaction over documents, consultations, cash sessions and cash movements, in that order,
 * because later rows need the local ids of earlier ones. g_aplicando lets one restore run at a
 * time, and a ReservaEscrita is held while it lasts. Once the rows are committed, restauroAplicado
 * moves the upload cursors past them so that they are not sent back.
 */
#include "db/DatabaseManager.h"

#include "app/EmFundo.h"
#include "backup/LimpezaLocal.h"
#include "db/ErroSql.h"
#include "db/EscritaPropria.h"
#include "db/TransacaoBd.h"
#include "i18n/I18n.h"
#include "sync/DbSync.h"
#include "sync/PacoteRestauro.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMap>
#include <QPointer>
#include <QSqlQuery>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

// Columns of each restored table, as the back office sends them.
const QStringList &colunasDocs()
{
    static const QStringList c = QStringLiteral(
        "tipo_doc,posto,numero,emitido,d_doc,h_doc,d_venc,d_sys,num_operador,num_cf,nome_cf,contribuinte,"
        "num_form_pag,des_form_pag,nr_parcelas,n_dec,tot_material,tot_desconto,tot_liquido,tot_iva,tot_valor,"
        "suj_taxa1,suj_valor1,suj_iva1,suj_taxa2,suj_valor2,suj_iva2,suj_taxa3,suj_valor3,suj_iva3,suj_taxa4,"
        "suj_valor4,suj_iva4,recebido,pago,pendente,key_bin,key_chrs,key_version,nr_cert,doc_serie,doc_type,atcud,"
        "obs,anulado,n_reimp,motivo_reimp,uid,doc_origem_uid,nc_motivo").split(QLatin1Char(','));
    return c;
}

// There is no "doc_id" here: the insert gets the local id of the document as the parent value, not
// a number from the package.
const QStringList &colunasDocLinhas()
{
    static const QStringList c = QStringLiteral(
        "tipo_doc,posto,numero,linha_f,codigo,designacao,unidade,quantidade,com_iva,preco_unit,iva,valor,opr,"
        "custo_unit,desconto,desconto_pct,iva_isencao,iva_isencao_mencao").split(QLatin1Char(','));
    return c;
}

const QStringList &colunasConsultas()
{
    static const QStringList c = QStringLiteral(
        "tipo_doc,doc_type,doc_serie,numero,posto,d_doc,h_doc,d_sys,mesa_id,mesa_nome,num_operador,tot_liquido,"
        "tot_iva,tot_valor,key_bin,key_chrs,key_version,nr_cert,atcud,anulado,consolidada,doc_id_final,uid")
                                     .split(QLatin1Char(','));
    return c;
}

const QStringList &colunasConsultaLinhas()
{
    static const QStringList c =
        QStringLiteral("linha_f,codigo,designacao,unidade,quantidade,preco_unit,iva,valor,desconto,desconto_pct")
            .split(QLatin1Char(','));
    return c;
}

const QStringList &colunasSessoes()
{
    static const QStringList c = QStringLiteral(
        "posto,estado,data_abertura,operador_abertura,saldo_inicial,data_fecho,operador_fecho,saldo_esperado,"
        "saldo_contado,diferenca,uid").split(QLatin1Char(','));
    return c;
}

// "sessao_id" is left out because the package's number is translated through mapaSessoes and
// passed as the parent value.
const QStringList &colunasMovimentos()
{
    static const QStringList c = QStringLiteral(
        "xid,lid,posto,d,cont,mp,h,tm,tipo,doc_mov,tipo_doc,numero,operador,descricao,valor,des_info,uid")
                                     .split(QLatin1Char(','));
    return c;
}

// The movement tables a restore fills, with their upload cursors.
const QList<QPair<QString, QString>> &cursoresRestauro()
{
    static const QList<QPair<QString, QString>> c = {
        {QStringLiteral("docs"), QStringLiteral("sync_cursor_docs")},
        {QStringLiteral("consultas"), QStringLiteral("sync_cursor_consultas")},
        {QStringLiteral("caixa_sessao"), QStringLiteral("sync_cursor_caixasessao")},
        {QStringLiteral("caixa"), QStringLiteral("sync_cursor_caixa")},
    };
    return c;
}

// Gives 0 when the value is missing, null, text or a number with a fraction. Callers read 0 as "no
// id".
qint64 inteiro64(const QJsonValue &v)
{
    return v.isDouble() ? v.toInteger() : 0;
}

// A restore applying now (re-entry through the event loop is refused).
bool g_aplicando = false;

} // namespace

bool DatabaseManager::escritaReservada() const
{
    return ReservaEscrita::ativa(m_db);
}

// Adds up the rows beyond each cursor: with the docs cursor at 40, documents 41 and 42, and the
// other tables up to date, the result is 2. It returns -1 when a query fails, which must not be
// taken for "nothing pending". Only the tables of cursoresRestauro are counted, so stock
// movements, for example, are not.
int DatabaseManager::syncMovimentosPorEnviar()
{
    int n = 0;
    for (const auto &[tabela, chave] : cursoresRestauro()) {
        QSqlQuery q(m_db);
        if (!q.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id > ?").arg(tabela)))
            return -1;
        q.addBindValue(db_cursorDeTexto(configStr(chave, QStringLiteral("0"))));
        if (!q.exec() || !q.next())
            return -1;
        n += q.value(0).toInt();
    }
    return n;
}

// Moves a cursor up to the highest id of its table and never back: cursor 10 with maximum 25
// becomes 25, cursor 30 stays 30. An empty table gives 0 and changes nothing.
void DatabaseManager::syncAvancarCursor(const QString &tabela, const QString &chave)
{
    bool conhecida = false;
    // The name goes into the SQL text below, so only the tables of cursoresRestauro are accepted;
    // any other is ignored without a message.
    for (const auto &par : cursoresRestauro())
        conhecida = conhecida || par.first == tabela;
    if (!conhecida)
        return;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT COALESCE(MAX(id),0) FROM %1").arg(tabela)) || !q.next())
        return;
    const qint64 maximo = q.value(0).toLongLong();
    if (db_cursorDeTexto(configStr(chave, QStringLiteral("0"))) < maximo && !configSet(chave, QString::number(maximo)))
        qWarning().noquote() << "Sync: cursor" << chave << "não avançou";
}

// Wraps the JSON object in a source that lives for the length of this call, which is enough
// because the other overload finishes its work before it returns.
bool DatabaseManager::syncAplicarRestauro(const QJsonObject &restauro, QString &erro)
{
    FonteRestauroJson fonte(restauro);
    return syncAplicarRestauro(fonte, erro);
}

namespace {

// The restore's rows written on db in one transaction, all or nothing, which
// takes the write lock first: when propria a plain one, else the restore's
// own on the shop connection (which the caller holds). pronta runs once it is
// open, or could not be opened; cada25 every 25 rows; *totalOut gets the rows
// of the package. Between rows it gives way to a write of the shop
// connection (EscritaPropria::ceder): nothing of it stays, and it runs again.
bool aplicarRestauro(const QSqlDatabase &db, bool propria, FonteRestauro &fonte, QString &erro,
                     bool esvaziarPrimeiro, const std::function<void(qint64, qint64)> &cada25,
                     const std::function<void()> &pronta, qint64 *totalOut)
{
    // The kind of transaction is chosen at run time, yet the object must outlive the branch that
    // creates it and cover every insert below.
    std::optional<TransacaoBd> transacao;
    if (propria)
        transacao.emplace(db);
    else
        transacao.emplace(db, TransacaoBd::DoRestauro{});
    pronta();
    if (!transacao->aberta()) {
        erro = transacao->erro();
        return false;
    }
    // Emptying happens inside the transaction, so the old rows go only if the new ones are
    // committed with them.
    if (esvaziarPrimeiro && !db_limparDadosLocais(db, erro))
        return false;

    const QString kDocs = QStringLiteral("docs"), kConsultas = QStringLiteral("consultas"),
                  kSessoes = QStringLiteral("caixa_sessoes"), kMovimentos = QStringLiteral("caixa_movimentos"),
                  kLinhas = QStringLiteral("linhas"), kUid = QStringLiteral("uid");
    // Counts top-level rows only: two documents with five lines each add 2, not 12. Progress is
    // measured in the same unit.
    const qint64 total = fonte.total(kDocs) + fonte.total(kConsultas) + fonte.total(kSessoes) + fonte.total(kMovimentos);
    *totalOut = total;
    qint64 feitos = 0;
    // False when the attempt gives way to the shop.
    const auto passo = [&] {
        // Asked before each row, so a waiting shop write is delayed by one row and its lines at
        // most. The error text set here ends the attempt through percorrer.
        if (EscritaPropria::ceder()) {
            erro = I18n::t(QStringLiteral("erro.escrita_recomecada"));
            return false;
        }
        // feitos counts rows already passed, so the first call comes on entering row 26, with 25
        // done. A package of exactly 50 rows reports only 25 here; restauroAplicado reports the
        // end.
        if (feitos > 0 && feitos % 25 == 0)
            cada25(feitos, total);
        ++feitos;
        return true;
    };
    // Inserts the "linhas" of one object under the local id pai. A missing or empty array inserts
    // nothing and counts as success.
    const auto inserirLinhas = [&erro, &kLinhas](InsercaoJson &ins, const QJsonObject &o, qint64 pai) {
        const QJsonArray linhas = o.value(kLinhas).toArray();
        for (const QJsonValue &l : linhas)
            if (ins.inserir(l.toObject(), pai, erro) < 0)
                return false;
        return true;
    };

    // Translate ids of the package into ids of this database. If package document 812 is stored
    // here as 15, a consultation whose "doc_id_final" is 812 is written with 15.
    QMap<qint64, qint64> mapaDocs, mapaSessoes;
    {
        // Documents come first because the consultations look up their final document in mapaDocs.
        InsercaoJson docs(db, kDocs, colunasDocs());
        InsercaoJson linhas(db, QStringLiteral("doc_linhas"), colunasDocLinhas(), QStringLiteral("doc_id"));
        docs.incluirOutrasColunas();
        linhas.incluirOutrasColunas();
        if (!fonte.percorrer(kDocs, [&](const QJsonObject &o) {
                if (!passo())
                    return false;
                const qint64 idPacote = inteiro64(o.value(QStringLiteral("id")));
                // A uid already present means the document was restored or created before: it and
                // its lines are left alone, but its id still enters the map so that consultations
                // can refer to it. This is what lets the same package be applied twice without
                // duplicates.
                qint64 local = docs.idPorUid(o.value(kUid).toString());
                if (local >= 0) {
                    mapaDocs.insert(idPacote, local);
                    return true;
                }
                local = docs.inserir(o, 0, erro);
                if (local < 0)
                    return false;
                mapaDocs.insert(idPacote, local);
                return inserirLinhas(linhas, o, local);
            }, erro))
            return false;
    }
    {
        InsercaoJson consultas(db, kConsultas, colunasConsultas());
        InsercaoJson linhas(db, QStringLiteral("consulta_linhas"), colunasConsultaLinhas(),
                            QStringLiteral("consulta_id"));
        // The open account it was taken from is a row of the old installation.
        consultas.incluirOutrasColunas({QStringLiteral("conta_aberta_id")});
        linhas.incluirOutrasColunas();
        const QString kFinal = QStringLiteral("doc_id_final");
        if (!fonte.percorrer(kConsultas, [&](const QJsonObject &original) {
                if (!passo())
                    return false;
                // Already here: the consultation keeps its present link to a final document, and
                // its lines are not added again.
                if (consultas.idPorUid(original.value(kUid).toString()) >= 0)
                    return true;
                QJsonObject o = original;
                // A document that is not in the map leaves the link null. Keeping the package's
                // number could point at an unrelated local document that happens to have the same
                // id.
                const auto final = mapaDocs.constFind(inteiro64(o.value(kFinal)));
                o.insert(kFinal, final == mapaDocs.constEnd() ? QJsonValue() : QJsonValue(*final));
                const qint64 local = consultas.inserir(o, 0, erro);
                return local >= 0 && inserirLinhas(linhas, o, local);
            }, erro))
            return false;
    }
    {
        // Sessions must be written before the movements, which take their session from
        // mapaSessoes.
        InsercaoJson sessoes(db, QStringLiteral("caixa_sessao"), colunasSessoes());
        sessoes.incluirOutrasColunas();
        if (!fonte.percorrer(kSessoes, [&](const QJsonObject &o) {
                if (!passo())
                    return false;
                // An existing session is reused, not updated, and goes on to the mapping below
                // like a new one.
                qint64 local = sessoes.idPorUid(o.value(kUid).toString());
                if (local < 0)
                    local = sessoes.inserir(o, 0, erro);
                if (local < 0)
                    return false;
                // This is the number that the movements carry in "sessao_id", not the package's
                // own "id". Sessions without a positive one are stored but cannot be found by any
                // movement.
                const qint64 daLoja = inteiro64(o.value(QStringLiteral("sessao_local_id")));
                if (daLoja > 0)
                    mapaSessoes.insert(daLoja, local);
                return true;
            }, erro))
            return false;
    }
    {
        InsercaoJson movimentos(db, QStringLiteral("caixa"), colunasMovimentos(), QStringLiteral("sessao_id"));
        movimentos.incluirOutrasColunas();
        if (!fonte.percorrer(kMovimentos, [&](const QJsonObject &o) {
                if (!passo())
                    return false;
                if (movimentos.idPorUid(o.value(kUid).toString()) >= 0)
                    return true;
                // A movement whose session is not in the map is still stored, with parent value 0.
                const qint64 sessao = mapaSessoes.value(inteiro64(o.value(QStringLiteral("sessao_id"))), 0);
                return movimentos.inserir(o, sessao, erro) >= 0;
            }, erro))
            return false;
    }
    // Nothing written above counts until this succeeds. Each earlier return leaves the transaction
    // unconfirmed.
    if (!transacao->confirmar()) {
        erro = transacao->erro();
        return false;
    }
    return true;
}

} // namespace

// Runs the whole restore on the shop connection before returning. The event loop still turns every
// 25 rows, so timers and queued calls may run in the middle; the g_aplicando check turns away a
// second restore started that way.
bool DatabaseManager::syncAplicarRestauro(FonteRestauro &fonte, QString &erro, bool esvaziarPrimeiro)
{
    if (g_aplicando) {
        erro = I18n::t(QStringLiteral("sync.erro_restauro_em_curso"));
        return false;
    }
    g_aplicando = true;
    // Clears the flag on every way out, including the early return on failure; a flag left set
    // would refuse all later restores.
    struct Fim {
        ~Fim() { g_aplicando = false; }
    } fimAplicacao;
    // Held here when the caller holds nothing (the client holds it from the download on).
    const ReservaEscrita reserva(m_db);
    qint64 total = 0;
    // Every 25 rows the screen paints and the progress moves; no user input.
    const auto cada25 = [this](qint64 feitos, qint64 total) {
        emit progressoRestauro(int(feitos), int(total));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    if (!aplicarRestauro(m_db, false, fonte, erro, esvaziarPrimeiro, cada25, [] {}, &total))
        return false;
    // Only after the commit: moving the cursors for rows that were not kept would hide real
    // pending rows from the upload.
    restauroAplicado(total);
    return true;
}

// Starts the restore through EmFundo and reports to fim afterwards. The source and the result are
// held by shared pointers because the work and its ending run after this method has returned. fim
// is called only if dono still exists by then.
void DatabaseManager::syncAplicarRestauroEmFundo(const std::shared_ptr<FonteRestauro> &fonte, bool esvaziarPrimeiro,
                                                 QObject *dono, std::function<void(bool ok, const QString &erro)> fim)
{
    if (g_aplicando) {
        // The refusal is delivered from the event loop, so the caller does not get fim while still
        // inside this call. With dono as context, it is dropped if dono is destroyed first.
        QTimer::singleShot(0, dono, [fim = std::move(fim)] {
            fim(false, I18n::t(QStringLiteral("sync.erro_restauro_em_curso")));
        });
        return;
    }
    g_aplicando = true;
    struct Resultado {
        bool ok = false;
        QString erro;
        qint64 total = 0;
    };
    // Filled by the work and read by the closing step; both lambdas hold it, so it lives as long
    // as either needs it.
    auto r = std::make_shared<Resultado>();
    // The shop connection's writers refuse until the end (the client holds it too).
    auto reserva = std::make_shared<ReservaEscrita>(m_db);
    // Taken now so that the work can tell by name whether it was handed the shop connection or one
    // of its own.
    const QString ligacao = m_db.connectionName();
    QPointer<DatabaseManager> eu(this);
    // Owned by this manager, not by dono: a committed restore moves the
    // cursors and ends even when dono has gone meanwhile; only fim needs dono.
    EmFundo::Ligacao escrita = EmFundo::escrita(m_db, I18n::t(QStringLiteral("sync.ocupante_restauro")));
    escrita.apesarDaReserva = true;
    EmFundo::lancar(
        this, escrita,
        [r, fonte, esvaziarPrimeiro, ligacao, eu](const QSqlDatabase &bd) {
            // False means that the work runs on the shop connection, which calls for the other
            // kind of transaction and for painting between rows.
            const bool propria = bd.connectionName() != ligacao;
            const auto cada25 = [eu, propria](qint64 feitos, qint64 total) {
                if (!propria) {
                    // Here on the shop connection (a file made in this run is not shared):
                    // as syncAplicarRestauro, the screen paints between the rows.
                    if (eu)
                        emit eu->progressoRestauro(int(feitos), int(total));
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                    return;
                }
                // Queued, so the signal is emitted from the manager's event loop and not from
                // inside the row loop.
                QMetaObject::invokeMethod(
                    eu, [eu, feitos, total] { emit eu->progressoRestauro(int(feitos), int(total)); },
                    Qt::QueuedConnection);
            };
            // The work can run again after giving way to the shop, so the message left by the
            // earlier attempt is cleared first.
            r->erro.clear();
            r->ok = aplicarRestauro(bd, propria, *fonte, r->erro, esvaziarPrimeiro, cada25, EmFundo::pronta,
                                    &r->total);
        },
        [this, r, reserva, vivo = QPointer<QObject>(dono), fim = std::move(fim)]() mutable {
            // Flag and reservation are released before fim is called, so fim may start another
            // restore or write to the database straight away.
            g_aplicando = false;
            reserva.reset();
            if (r->ok)
                restauroAplicado(r->total);
            if (vivo)
                fim(r->ok, r->erro);
        });
}

// Sends the closing progress, total of total, which the step of 25 does not reach by itself. The
// cursors then move to the highest id of each table, so rows still unsent at that moment are
// passed over too; syncMovimentosPorEnviar tells beforehand how many there are.
void DatabaseManager::restauroAplicado(qint64 total)
{
    emit progressoRestauro(int(total), int(total));
    for (const auto &[tabela, chave] : cursoresRestauro())
        syncAvancarCursor(tabela, chave);
    qInfo().noquote() << "Sync: histórico restaurado," << total << "registos no pacote";
}
