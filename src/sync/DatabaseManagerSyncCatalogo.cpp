#include "db/DatabaseManager.h"

#include "db/ErroSql.h"
#include "db/TransacaoBd.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "sync/ValoresCatalogo.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSqlQuery>

#include <cmath>
#include <utility>

namespace {

using T = TipoColunaCatalogo;

// A local row as the uid-first rule sees it.
struct LinhaLocal {
    qint64 id = 0;
    QString uid;
    bool pendente = false;
    bool apagado = false; // barcodes: deleted here, the deletion not yet uploaded
    QVariantList valores; // the block's columns as stored (a row sent as stored is not written)
};

// One block of rows matched by uid first.
struct BlocoUid {
    QString tabela;
    QList<ColunaCatalogo> colunas;
    QString outro;       // "outra família", for the warning of a skipped row
    bool temApagado = false;
};

const QList<BlocoUid> &blocosUidIniciais()
{
    static const QList<BlocoUid> b = {
        {QStringLiteral("familias"),
         {{"id", T::Id}, {"uid", T::Texto}, {"nome", T::Texto}, {"cor_hex", T::Texto}, {"img", T::Texto},
          {"ativo", T::Inteiro}, {"familia_pai", T::Ref}},
         QStringLiteral("outra família"), false},
        {QStringLiteral("comentarios"), {{"id", T::Id}, {"uid", T::Texto}, {"descricao", T::Texto}},
         QStringLiteral("outro comentário"), false},
        {QStringLiteral("artigo_barcodes"),
         {{"id", T::Id}, {"uid", T::Texto}, {"artigo_uid", T::Texto}, {"codigo", T::Texto},
          {"quantidade", T::Quantidade}, {"preco_override", T::Valor}},
         QStringLiteral("outro código"), true},
        {QStringLiteral("artigos"),
         {{"id", T::Id},
          {"uid", T::Texto},
          {"codigo", T::Texto},
          {"designacao", T::Texto},
          {"preco1", T::Valor},
          {"iva", T::Taxa},
          {"familia", T::Ref},
          {"img", T::Texto},
          {"desactivo", T::Inteiro},
          {"baixa_stock", T::Inteiro},
          {"ficha_rendimento", T::Quantidade},
          {"unidades", T::Texto},
          {"flg_venda", T::Inteiro},
          {"seccao_id", T::Ref},
          {"flg_compra", T::Inteiro},
          {"iva_compra", T::Taxa},
          {"stock_minimo", T::Quantidade},
          {"iva_codigo", T::Texto},
          {"iva_compra_codigo", T::Texto},
          {"iva_isencao", T::Texto},
          {"taxa_sdr", T::Inteiro},
          {"sdr_unidades", T::Inteiro},
          {"iva_takeaway_codigo", T::Texto},
          {"saft_tipo", T::Texto},
          {"inv_categoria", T::Texto},
          {"conteudo_qtd", T::Quantidade},
          {"conteudo_un", T::Texto}},
         QStringLiteral("outro artigo"), false},
    };
    return b;
}

const QList<BlocoUid> &blocosUidDispositivos()
{
    static const QList<BlocoUid> b = {
        {QStringLiteral("seccoes"),
         {{"id", T::Id}, {"uid", T::Texto}, {"nome", T::Texto}, {"impressora_id", T::Ref}, {"ordem", T::Inteiro},
          {"ativo", T::Inteiro}, {"modo_envio", T::Texto}},
         QStringLiteral("outra secção"), false},
        {QStringLiteral("impressoras"),
         {{"id", T::Id}, {"uid", T::Texto}, {"nome", T::Texto}, {"tipo", T::Texto}, {"destino", T::Texto},
          {"ordem", T::Inteiro}, {"ativo", T::Inteiro}},
         QStringLiteral("outra impressora"), false},
        {QStringLiteral("balancas"),
         {{"id", T::Id}, {"uid", T::Texto}, {"nome", T::Texto}, {"tipo", T::Texto}, {"destino", T::Texto},
          {"protocolo", T::Texto}, {"modelo", T::Texto}, {"ordem", T::Inteiro}, {"ativo", T::Inteiro}},
         QStringLiteral("outra balança"), false},
    };
    return b;
}

const BlocoUid &blocoUtilizadores()
{
    static const BlocoUid b = {QStringLiteral("utilizadores"),
                               {{"id", T::Id},
                                {"uid", T::Texto},
                                {"nome", T::Texto},
                                {"email", T::Texto},
                                {"pin_code", T::Texto},
                                {"usa_pos", T::Inteiro},
                                {"ativo", T::Inteiro},
                                {"gestor_pos", T::Inteiro},
                                {"super_user", T::Inteiro},
                                {"idioma", T::Texto},
                                {"papel", T::Texto},
                                {"zonas_acesso", T::Texto},
                                {"pin_alterar", T::Inteiro}},
                               QStringLiteral("outro utilizador"), false};
    return b;
}

const QList<ColunaCatalogo> &colunasZonas()
{
    static const QList<ColunaCatalogo> c = {{"id", T::Id},        {"nome", T::Texto},     {"ordem", T::Inteiro},
                                            {"ativo", T::Inteiro}, {"armazem_id", T::Ref}, {"cobra_sdr", T::Inteiro},
                                            {"takeaway", T::Inteiro}};
    return c;
}

const QList<ColunaCatalogo> &colunasMesas()
{
    static const QList<ColunaCatalogo> c = {{"id", T::Id},         {"nome", T::Texto},    {"lugares", T::Inteiro},
                                            {"zona_id", T::Ref},    {"ordem", T::Inteiro}, {"ativo", T::Inteiro},
                                            {"multi_conta", T::Inteiro}};
    return c;
}

const QList<ColunaCatalogo> &colunasFichaVersoes()
{
    static const QList<ColunaCatalogo> c = {{"id", T::Id},         {"artigo_id", T::Ref},  {"data_inicio", T::Texto},
                                            {"rendimento", T::Quantidade}, {"criado_em", T::Texto},
                                            {"criado_por", T::Texto}, {"nota", T::Texto}};
    return c;
}

const QList<ColunaCatalogo> &colunasComponentes()
{
    static const QList<ColunaCatalogo> c = {{"id", T::Id},
                                            {"artigo_id", T::Ref},
                                            {"versao_id", T::Ref},
                                            {"ingrediente_id", T::Ref},
                                            {"quantidade", T::Quantidade}};
    return c;
}

const QList<ColunaCatalogo> &colunasGruposId()
{
    static const QList<ColunaCatalogo> c = {
        {"id", T::Id}, {"nome", T::Texto}, {"selecao_min", T::Inteiro}, {"selecao_max", T::Inteiro}};
    return c;
}

const QList<ColunaCatalogo> &colunasOpcoesId()
{
    static const QList<ColunaCatalogo> c = {{"id", T::Id},           {"grupo_id", T::Ref}, {"nome", T::Texto},
                                            {"preco_extra", T::Valor}, {"padrao", T::Inteiro}, {"ordem", T::Inteiro}};
    return c;
}

const QList<ColunaCatalogo> &colunasLigacoesId()
{
    static const QList<ColunaCatalogo> c = {
        {"id", T::Id}, {"artigo_id", T::Ref}, {"grupo_id", T::Ref}, {"ordem", T::Inteiro}};
    return c;
}

const QList<ColunaCatalogo> &colunasEtiquetas()
{
    static const QList<ColunaCatalogo> c = {
        {"id", T::Id},          {"nome", T::Texto},        {"tipo", T::Texto},        {"desenho", T::Texto},
        {"largura", T::Medida}, {"altura", T::Medida},      {"colunas", T::Inteiro},   {"linhas", T::Inteiro},
        {"margem_sup", T::Medida}, {"margem_esq", T::Medida}, {"espaco_h", T::Medida}, {"espaco_v", T::Medida},
        {"cortes", T::Inteiro}, {"barcode", T::Inteiro},    {"ativo", T::Inteiro},     {"ordem", T::Inteiro}};
    return c;
}

QString textoDe(const QJsonValue &v) { return v.isString() ? v.toString() : QString(); }

// Whether the values about to be written equal the stored ones (numbers by value).
bool iguais(const QVariantList &guardados, const QVariantList &novos)
{
    if (guardados.size() != novos.size())
        return false;
    for (int i = 0; i < novos.size(); ++i) {
        const QVariant &a = guardados.at(i);
        const QVariant &b = novos.at(i);
        if (a.isNull() || b.isNull()) {
            if (a.isNull() != b.isNull())
                return false;
            continue;
        }
        const bool numA = a.typeId() == QMetaType::LongLong || a.typeId() == QMetaType::Double || a.typeId() == QMetaType::Int;
        const bool numB = b.typeId() == QMetaType::LongLong || b.typeId() == QMetaType::Double || b.typeId() == QMetaType::Int;
        if (numA && numB) {
            if (a.toDouble() != b.toDouble())
                return false;
        } else if (numA != numB || a.toString() != b.toString()) {
            return false;
        }
    }
    return true;
}

// Inside the open transaction of syncAplicarCatalogo. Every failure sets erro
// and returns false; the caller rolls back.
class AplicacaoCatalogo {
public:
    AplicacaoCatalogo(const QSqlDatabase &db, const QJsonObject &pacote, QString &erro)
        : m_db(db)
        , m_pacote(pacote)
        , m_erro(erro)
        , m_manter(m_db)
    {
    }

    bool preparar()
    {
        // The kept ids of a block, for its clean-up: integers, never SQL text.
        return exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS sync_ids_mantidos (id INTEGER PRIMARY KEY)"))
            && exec(QStringLiteral("DELETE FROM temp.sync_ids_mantidos"))
            && preparar(m_manter, QStringLiteral("INSERT OR IGNORE INTO temp.sync_ids_mantidos (id) VALUES (?)"));
    }

    bool blocosIniciais()
    {
        for (const BlocoUid &b : blocosUidIniciais())
            if (!blocoUid(b))
                return false;
        return blocoPorId(QStringLiteral("zonas"), colunasZonas()) && blocoPorId(QStringLiteral("mesas"), colunasMesas());
    }

    bool blocosDispositivos()
    {
        for (const BlocoUid &b : blocosUidDispositivos())
            if (!blocoUid(b))
                return false;
        return true;
    }

    bool blocosRestantes()
    {
        return replicadoPorId(QStringLiteral("ficha_versoes"), colunasFichaVersoes())
            && replicadoPorId(QStringLiteral("artigo_componentes"), colunasComponentes()) && gruposOpcoes()
            && blocoUid(blocoUtilizadores()) && permissoes() && isencoes() && etiquetas() && clientes();
    }

private:
    bool exec(const QString &sql)
    {
        QSqlQuery q(m_db);
        if (!q.exec(sql)) {
            m_erro = textoErroSql(q);
            return false;
        }
        return true;
    }

    bool preparar(QSqlQuery &q, const QString &sql)
    {
        if (!q.prepare(sql)) {
            m_erro = textoErroSql(q);
            return false;
        }
        return true;
    }

    bool executar(QSqlQuery &q)
    {
        if (!q.exec()) {
            m_erro = textoErroSql(q);
            return false;
        }
        return true;
    }

    QJsonArray array(const QString &chave) const { return m_pacote.value(chave).toArray(); }

    bool recusar(const QString &tabela, const QString &campo, int linha)
    {
        m_erro = I18n::t(QStringLiteral("sync.erro_valor_recusado"), {{QStringLiteral("tabela"), tabela},
                                                                      {QStringLiteral("campo"), campo},
                                                                      {QStringLiteral("linha"), linha}});
        qWarning().noquote() << "DB: pull de" << tabela << "— valor recusado em" << campo << "na linha" << linha;
        return false;
    }

    bool novaLista() { return exec(QStringLiteral("DELETE FROM temp.sync_ids_mantidos")); }

    bool manter(qint64 id)
    {
        m_manter.addBindValue(id);
        return executar(m_manter);
    }

    // The clean-up: "%1" stands for the kept ids.
    bool limpar(const QString &sql, bool falhaAborta)
    {
        QSqlQuery q(m_db);
        QString texto = sql;
        texto.replace(QStringLiteral("%1"), QStringLiteral("SELECT id FROM temp.sync_ids_mantidos"));
        if (q.exec(texto))
            return true;
        if (!falhaAborta) {
            qWarning().noquote() << "DB: limpeza do pull falhou —" << textoErroSql(q);
            return true;
        }
        m_erro = textoErroSql(q);
        return false;
    }

    bool carregarLocais(const BlocoUid &b, QHash<QString, qint64> &porUid, QHash<qint64, LinhaLocal> &porId)
    {
        QSqlQuery q(m_db);
        const QString apagado = b.temApagado ? QStringLiteral("COALESCE(apagado,0)") : QStringLiteral("0");
        if (!q.exec(QStringLiteral("SELECT id, COALESCE(uid,''), COALESCE(sync_pendente,0), %1, %2 FROM %3")
                        .arg(apagado, db_nomesColunas(b.colunas).join(QLatin1Char(',')), b.tabela))) {
            // A failed look-up counts as "not found" for every row.
            qWarning().noquote() << "DB: pull de" << b.tabela << "— linhas locais ilegíveis:" << textoErroSql(q);
            return true;
        }
        while (q.next()) {
            LinhaLocal l;
            l.id = q.value(0).toLongLong();
            l.uid = q.value(1).toString();
            l.pendente = q.value(2).toInt() != 0;
            l.apagado = q.value(3).toInt() == 1;
            for (int i = 0; i < b.colunas.size(); ++i)
                l.valores << q.value(4 + i);
            if (!l.uid.isEmpty())
                porUid.insert(l.uid, l.id);
            porId.insert(l.id, l);
        }
        return true;
    }

    // The users' PIN values of a row matched by uid (pendente: the local row's flag).
    bool pinsLocais(qint64 id, QString &pin, int &alterar)
    {
        QSqlQuery q(m_db);
        if (!q.prepare(QStringLiteral("SELECT pin_code, COALESCE(pin_alterar,0) FROM utilizadores WHERE id = ?")))
            return false;
        q.addBindValue(id);
        if (!q.exec() || !q.next())
            return false;
        pin = q.value(0).toString();
        alterar = q.value(1).toInt();
        return true;
    }

    bool blocoUid(const BlocoUid &b)
    {
        if (!m_pacote.contains(b.tabela))
            return true;
        const QJsonArray linhas = array(b.tabela);
        const bool utilizadores = b.tabela == QLatin1String("utilizadores");
        const bool seccoes = b.tabela == QLatin1String("seccoes");
        QHash<QString, qint64> porUid;
        QHash<qint64, LinhaLocal> porId;
        if (!novaLista() || !carregarLocais(b, porUid, porId))
            return false;
        QSqlQuery escreve(m_db);
        if (!preparar(escreve, db_sqlUpsertPorId(b.tabela, db_nomesColunas(b.colunas))))
            return false;

        int mantidos = 0;
        for (int i = 0; i < linhas.size(); ++i) {
            QJsonObject r = linhas.at(i).toObject();
            if (seccoes) {
                const QString modo = textoDe(r.value(QStringLiteral("modo_envio")));
                if (modo != QLatin1String("monitor") && modo != QLatin1String("ambos"))
                    r.insert(QStringLiteral("modo_envio"), QStringLiteral("impressora"));
            }
            QVariantList valores;
            QString campo;
            if (!db_valoresCatalogo(r, b.colunas, valores, campo))
                return recusar(b.tabela, campo, i + 1);
            const qint64 c = valores.at(0).toLongLong();
            const QString u = textoDe(r.value(QStringLiteral("uid")));

            qint64 destino = 0;
            const LinhaLocal *local = nullptr;
            if (!u.isEmpty() && porUid.value(u) > 0) {
                destino = porUid.value(u);
                local = &porId[destino];
                if (local->apagado || (local->pendente && !utilizadores)) {
                    // Deleted or changed here and not yet uploaded: the local row
                    // waits for its upload, and the clean-up spares it.
                    if (!manter(destino))
                        return false;
                    ++mantidos;
                    continue;
                }
            } else {
                const auto it = porId.constFind(c);
                if (it != porId.constEnd() && (it->pendente || (!it->uid.isEmpty() && it->uid != u))) {
                    qWarning().noquote() << "DB: pull de" << b.tabela << "— id" << c << "já usado localmente por"
                                         << b.outro
                                         << "(uid diferente/pendente) — linha central ignorada nesta sincronização.";
                    continue;
                }
                destino = c;
            }

            if (utilizadores) {
                const QJsonValue pa = r.value(QStringLiteral("pin_alterar"));
                const int iPin = 4;
                const int iAlterar = 12;
                if (local) {
                    QString pin;
                    int alterar = 0;
                    const bool lido = pinsLocais(destino, pin, alterar);
                    if (pa.isNull() || pa.isUndefined())
                        valores[iAlterar] = lido ? alterar : 0;
                    if (local->pendente && lido) {
                        // A PIN changed here and not yet uploaded survives the pull.
                        valores[iPin] = pin;
                        valores[iAlterar] = alterar;
                    }
                } else if (pa.isNull() || pa.isUndefined()) {
                    valores[iAlterar] = 0;
                }
            }

            valores[0] = destino;
            const auto guardada = porId.constFind(destino);
            if (guardada == porId.constEnd() || !iguais(guardada->valores, valores)) {
                for (const QVariant &v : valores)
                    escreve.addBindValue(v);
                if (!executar(escreve))
                    return false;
            }
            if (!manter(destino))
                return false;
            ++mantidos;
            LinhaLocal &l = porId[destino];
            l.id = destino;
            l.valores = valores;
            if (!u.isEmpty()) {
                l.uid = u;
                porUid.insert(u, destino);
            }
        }

        const QString &t = b.tabela;
        const bool vazio = linhas.isEmpty();
        if (t == QLatin1String("familias"))
            return mantidos == 0 || limpar(QStringLiteral("UPDATE familias SET ativo = 0 WHERE id NOT IN (%1) AND sync_pendente = 0 AND ativo <> 0"), false);
        if (t == QLatin1String("artigos"))
            return mantidos == 0 || limpar(QStringLiteral("UPDATE artigos SET desactivo = 1 WHERE id NOT IN (%1) AND sync_pendente = 0 AND desactivo <> 1"), false);
        if (t == QLatin1String("utilizadores"))
            return mantidos == 0
                || limpar(QStringLiteral("UPDATE utilizadores SET ativo = 0 WHERE id NOT IN (%1) AND sync_pendente = 0 "
                                         "AND ativo <> 0 AND id NOT IN (SELECT operador_abertura FROM caixa_sessao "
                                         "WHERE estado = 'aberta' AND operador_abertura IS NOT NULL)"),
                          false);
        const bool aborta = t != QLatin1String("comentarios") && t != QLatin1String("artigo_barcodes");
        if (mantidos > 0)
            return limpar(QStringLiteral("DELETE FROM %1 WHERE id NOT IN (%2) AND sync_pendente = 0").arg(t, QStringLiteral("%1")), aborta);
        if (!aborta && !vazio)
            return true; // every row skipped: comments and barcodes stay
        return limpar(QStringLiteral("DELETE FROM %1 WHERE sync_pendente = 0").arg(t), aborta);
    }

    bool blocoPorId(const QString &tabela, const QList<ColunaCatalogo> &colunas)
    {
        if (!m_pacote.contains(tabela))
            return true;
        if (!novaLista() || !escreverPorId(tabela, colunas))
            return false;
        if (tabela == QLatin1String("zonas"))
            return m_kept ? limpar(QStringLiteral("DELETE FROM zonas WHERE id NOT IN (%1)"), true)
                          : limpar(QStringLiteral("DELETE FROM zonas"), true);
        const QString base = QStringLiteral("DELETE FROM mesas WHERE id NOT IN (SELECT mesa_id FROM contas_abertas)");
        return limpar(m_kept ? base + QStringLiteral(" AND id NOT IN (%1)") : base, true);
    }

    // Every row by its id, the ids kept; m_kept tells whether any was written.
    bool escreverPorId(const QString &tabela, const QList<ColunaCatalogo> &colunas)
    {
        const QJsonArray linhas = array(tabela);
        QSqlQuery escreve(m_db);
        if (!preparar(escreve, db_sqlUpsertPorId(tabela, db_nomesColunas(colunas))))
            return false;
        m_kept = false;
        for (int i = 0; i < linhas.size(); ++i) {
            QVariantList valores;
            QString campo;
            if (!db_valoresCatalogo(linhas.at(i).toObject(), colunas, valores, campo))
                return recusar(tabela, campo, i + 1);
            for (const QVariant &v : valores)
                escreve.addBindValue(v);
            if (!executar(escreve) || !manter(valores.at(0).toLongLong()))
                return false;
            m_kept = true;
        }
        return true;
    }

    bool replicadoPorId(const QString &tabela, const QList<ColunaCatalogo> &colunas)
    {
        if (!m_pacote.contains(tabela))
            return true;
        if (!novaLista() || !escreverPorId(tabela, colunas))
            return false;
        return m_kept ? limpar(QStringLiteral("DELETE FROM %1 WHERE id NOT IN (%2)").arg(tabela, QStringLiteral("%1")), true)
                      : limpar(QStringLiteral("DELETE FROM %1").arg(tabela), true);
    }

    // ---- option groups ----
    bool gruposOpcoes()
    {
        const QString kG = QStringLiteral("grupos_opcoes");
        const QString kO = QStringLiteral("opcoes_grupo_itens");
        const QString kL = QStringLiteral("artigo_grupos_opcoes");
        if (!m_pacote.contains(kG))
            return idMode(kO, kL);
        const QJsonArray grupos = array(kG);
        const bool modoUid = grupos.isEmpty()
            || (grupos.first().isObject() && grupos.first().toObject().contains(QStringLiteral("uid")));
        if (!modoUid)
            return replicadoPorId(kG, colunasGruposId()) && idMode(kO, kL);

        // Groups by uid.
        QHash<QString, qint64> mapa;
        QSet<qint64> manterSet;
        QSet<qint64> aplicados;
        QHash<qint64, bool> pendente;
        {
            QSqlQuery q(m_db);
            if (!q.exec(QStringLiteral("SELECT id, uid, COALESCE(sync_pendente,0) FROM grupos_opcoes "
                                       "WHERE COALESCE(uid,'') <> ''"))) {
                m_erro = textoErroSql(q);
                return false;
            }
            while (q.next()) {
                const qint64 id = q.value(0).toLongLong();
                mapa.insert(q.value(1).toString(), id);
                pendente.insert(id, q.value(2).toInt() == 1);
                if (q.value(2).toInt() == 1)
                    manterSet.insert(id);
            }
        }
        QSqlQuery atualiza(m_db);
        QSqlQuery insere(m_db);
        if (!preparar(atualiza, QStringLiteral("UPDATE grupos_opcoes SET nome = ?, selecao_min = ?, selecao_max = ?, "
                                               "eliminado = 0 WHERE id = ?"))
            || !preparar(insere, QStringLiteral("INSERT INTO grupos_opcoes (uid, nome, selecao_min, selecao_max, "
                                                "sync_pendente, eliminado) VALUES (?,?,?,?,0,0)")))
            return false;
        for (const QJsonValue &v : grupos) {
            const QJsonObject g = v.toObject();
            const QString uid = textoDe(g.value(QStringLiteral("uid")));
            if (uid.isEmpty())
                continue;
            const qint64 id = mapa.value(uid);
            const QVariant nome = g.value(QStringLiteral("nome")).isString() ? QVariant(g.value(QStringLiteral("nome")).toString()) : QVariant();
            const int min = jsonValorEstrito(g.value(QStringLiteral("selecao_min")));
            const int max = jsonValorEstrito(g.value(QStringLiteral("selecao_max")));
            if (id >= 1) {
                if (pendente.value(id)) {
                    manterSet.insert(id);
                    continue;
                }
                atualiza.addBindValue(nome);
                atualiza.addBindValue(min);
                atualiza.addBindValue(max);
                atualiza.addBindValue(id);
                if (!executar(atualiza))
                    return false;
                aplicados.insert(id);
                manterSet.insert(id);
            } else {
                insere.addBindValue(uid);
                insere.addBindValue(nome);
                insere.addBindValue(min);
                insere.addBindValue(max);
                if (!executar(insere))
                    return false;
                const qint64 novo = insere.lastInsertId().toLongLong();
                mapa.insert(uid, novo);
                aplicados.insert(novo);
                manterSet.insert(novo);
            }
        }
        if (!novaLista())
            return false;
        for (qint64 id : std::as_const(manterSet))
            if (!manter(id))
                return false;
        if (!limpar(manterSet.isEmpty() ? QStringLiteral("DELETE FROM grupos_opcoes WHERE sync_pendente = 0")
                                        : QStringLiteral("DELETE FROM grupos_opcoes WHERE sync_pendente = 0 AND id NOT IN (%1)"),
                    true))
            return false;

        // Options of the applied groups, replaced.
        if (m_pacote.contains(kO)) {
            QSqlQuery apaga(m_db);
            QSqlQuery opcao(m_db);
            if (!preparar(apaga, QStringLiteral("DELETE FROM opcoes_grupo_itens WHERE grupo_id = ?"))
                || !preparar(opcao, QStringLiteral("INSERT INTO opcoes_grupo_itens (grupo_id, nome, preco_extra, padrao, "
                                                   "ordem) VALUES (?,?,?,?,?)")))
                return false;
            for (qint64 id : std::as_const(aplicados)) {
                apaga.addBindValue(id);
                if (!executar(apaga))
                    return false;
            }
            const QJsonArray opcoes = array(kO);
            for (int i = 0; i < opcoes.size(); ++i) {
                const QJsonObject o = opcoes.at(i).toObject();
                const qint64 grupo = mapa.value(textoDe(o.value(QStringLiteral("grupo_uid"))));
                if (grupo < 1 || !aplicados.contains(grupo))
                    continue;
                QVariant preco;
                QVariant padrao;
                QVariant ordem;
                if (!db_valorCatalogo(o.value(QStringLiteral("preco_extra")), T::Valor, preco))
                    return recusar(kO, QStringLiteral("preco_extra"), i + 1);
                if (!db_valorCatalogo(o.value(QStringLiteral("padrao")), T::Inteiro, padrao))
                    return recusar(kO, QStringLiteral("padrao"), i + 1);
                if (!db_valorCatalogo(o.value(QStringLiteral("ordem")), T::Inteiro, ordem))
                    return recusar(kO, QStringLiteral("ordem"), i + 1);
                opcao.addBindValue(grupo);
                opcao.addBindValue(o.value(QStringLiteral("nome")).isString() ? QVariant(o.value(QStringLiteral("nome")).toString()) : QVariant());
                opcao.addBindValue(preco.isNull() ? 0.0 : preco.toDouble());
                opcao.addBindValue(padrao.isNull() ? 0 : padrao.toInt());
                opcao.addBindValue(ordem.isNull() ? 0 : ordem.toInt());
                if (!executar(opcao))
                    return false;
            }
        }
        (void)limpar(QStringLiteral("DELETE FROM opcoes_grupo_itens WHERE grupo_id NOT IN (SELECT id FROM grupos_opcoes)"), false);

        // Article links, replaced except those of articles pending here.
        if (m_pacote.contains(kL)) {
            QHash<QString, qint64> artigos;
            {
                QSqlQuery q(m_db);
                if (!q.exec(QStringLiteral("SELECT uid, id FROM artigos WHERE COALESCE(uid,'') <> '' "
                                           "AND COALESCE(sync_pendente,0) = 0"))) {
                    m_erro = textoErroSql(q);
                    return false;
                }
                while (q.next())
                    artigos.insert(q.value(0).toString(), q.value(1).toLongLong());
            }
            if (!exec(QStringLiteral("DELETE FROM artigo_grupos_opcoes WHERE artigo_id NOT IN "
                                     "(SELECT id FROM artigos WHERE COALESCE(sync_pendente, 0) = 1)")))
                return false;
            QSqlQuery liga(m_db);
            if (!preparar(liga, QStringLiteral("INSERT INTO artigo_grupos_opcoes (artigo_id, grupo_id, ordem) VALUES (?,?,?)")))
                return false;
            const QJsonArray ligacoes = array(kL);
            for (int i = 0; i < ligacoes.size(); ++i) {
                const QJsonObject l = ligacoes.at(i).toObject();
                const qint64 artigo = artigos.value(textoDe(l.value(QStringLiteral("artigo_uid"))));
                const qint64 grupo = mapa.value(textoDe(l.value(QStringLiteral("grupo_uid"))));
                if (artigo < 1 || grupo < 1)
                    continue;
                QVariant ordem;
                if (!db_valorCatalogo(l.value(QStringLiteral("ordem")), T::Inteiro, ordem))
                    return recusar(kL, QStringLiteral("ordem"), i + 1);
                liga.addBindValue(artigo);
                liga.addBindValue(grupo);
                liga.addBindValue(ordem.isNull() ? 0 : ordem.toInt());
                if (!executar(liga))
                    return false;
            }
        }
        (void)limpar(QStringLiteral("DELETE FROM artigo_grupos_opcoes WHERE grupo_id NOT IN (SELECT id FROM grupos_opcoes)"), false);
        return true;
    }

    bool idMode(const QString &kO, const QString &kL)
    {
        return replicadoPorId(kO, colunasOpcoesId()) && replicadoPorId(kL, colunasLigacoesId());
    }

    // A JSON number holding a whole 32-bit value; anything else 0.
    static int jsonValorEstrito(const QJsonValue &v)
    {
        if (!v.isDouble())
            return 0;
        const double d = v.toDouble();
        if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != std::floor(d))
            return 0;
        return static_cast<int>(d);
    }

    // ---- full replacements ----
    bool substituir(const QString &chave, const QString &tabela, const QList<ColunaCatalogo> &colunas, bool vazioMantem)
    {
        if (!m_pacote.contains(chave))
            return true;
        const QJsonArray linhas = array(chave);
        if (vazioMantem && linhas.isEmpty())
            return true;
        if (!exec(QStringLiteral("DELETE FROM %1").arg(tabela)))
            return false;
        QStringList marcas;
        for (int i = 0; i < colunas.size(); ++i)
            marcas << QStringLiteral("?");
        QSqlQuery q(m_db);
        if (!preparar(q, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(tabela, db_nomesColunas(colunas).join(QLatin1Char(',')), marcas.join(QLatin1Char(',')))))
            return false;
        for (int i = 0; i < linhas.size(); ++i) {
            QVariantList valores;
            QString campo;
            if (!db_valoresCatalogo(linhas.at(i).toObject(), colunas, valores, campo))
                return recusar(tabela, campo, i + 1);
            for (const QVariant &v : valores)
                q.addBindValue(v);
            if (!executar(q))
                return false;
        }
        return true;
    }

    bool permissoes()
    {
        static const QList<ColunaCatalogo> c = {{"papel", T::Texto}, {"grupo", T::Texto}, {"permitido", T::Inteiro}};
        return substituir(QStringLiteral("papel_permissoes"), QStringLiteral("papel_permissoes"), c, false);
    }

    bool isencoes()
    {
        static const QList<ColunaCatalogo> c = {
            {"codigo", T::Texto}, {"mencao", T::Texto}, {"mencao_saft", T::Texto}, {"ordem", T::Inteiro}};
        return substituir(QStringLiteral("fiscal_isencoes"), QStringLiteral("fiscal_isencoes"), c, true);
    }

    bool etiquetas()
    {
        return substituir(QStringLiteral("etiqueta_modelos"), QStringLiteral("etiqueta_modelos"), colunasEtiquetas(), true);
    }

    bool clientes()
    {
        if (!m_pacote.contains(QStringLiteral("clientes")))
            return true;
        static const QList<ColunaCatalogo> c = {{"nome", T::Texto},     {"morada", T::Texto},
                                                {"cod_postal", T::Texto}, {"localidade", T::Texto},
                                                {"telefone", T::Texto}, {"email", T::Texto},
                                                {"limite_credito", T::Valor}, {"ativo", T::Inteiro}};
        QSqlQuery atualiza(m_db);
        QSqlQuery insere(m_db);
        if (!preparar(atualiza, QStringLiteral("UPDATE clientes SET nome=?, morada=?, cod_postal=?, localidade=?, "
                                                  "telefone=?, email=?, limite_credito=?, ativo=?, sincronizado=1 "
                                                  "WHERE id=?"))
            || !preparar(insere, QStringLiteral("INSERT INTO clientes (nome, morada, cod_postal, localidade, telefone, "
                                                "email, limite_credito, ativo, contribuinte, sincronizado, sync_pendente) "
                                                "VALUES (?,?,?,?,?,?,?,?,?,1,0)")))
            return false;
        // The stored customers by tax number, read once: a customer sent as
        // it is stored is not written again.
        struct ClienteLocal {
            qint64 id = 0;
            bool pendente = false;
            bool sincronizado = false;
            QVariantList valores;
        };
        QHash<QString, ClienteLocal> locais;
        {
            QSqlQuery q(m_db);
            if (q.exec(QStringLiteral("SELECT id, contribuinte, COALESCE(sync_pendente,0), COALESCE(sincronizado,0), "
                                      "nome, morada, cod_postal, localidade, telefone, email, limite_credito, ativo "
                                      "FROM clientes")))
                while (q.next()) {
                    ClienteLocal l;
                    l.id = q.value(0).toLongLong();
                    l.pendente = q.value(2).toInt() != 0;
                    l.sincronizado = q.value(3).toInt() == 1;
                    for (int i = 4; i < 12; ++i)
                        l.valores << q.value(i);
                    locais.insert(q.value(1).toString(), l);
                }
        }
        const QJsonArray linhas = array(QStringLiteral("clientes"));
        for (int i = 0; i < linhas.size(); ++i) {
            const QJsonObject o = linhas.at(i).toObject();
            const QString nif = textoDe(o.value(QStringLiteral("contribuinte"))).trimmed();
            if (nif.isEmpty())
                continue;
            QVariantList valores;
            QString campo;
            if (!db_valoresCatalogo(o, c, valores, campo))
                return recusar(QStringLiteral("clientes"), campo, i + 1);
            for (int k : {6, 7}) // numbers: an absent one reads 0
                if (valores.at(k).isNull())
                    valores[k] = 0;
            const auto local = locais.constFind(nif);
            const qint64 id = local != locais.constEnd() ? local->id : 0;
            if (id >= 1 && local->pendente)
                continue; // local changes win
            if (id >= 1 && local->sincronizado && iguais(local->valores, valores))
                continue;
            QSqlQuery &q = id >= 1 ? atualiza : insere;
            for (const QVariant &v : valores)
                q.addBindValue(v);
            q.addBindValue(id >= 1 ? QVariant(id) : QVariant(nif));
            if (!q.exec())
                qWarning().noquote() << "DB: pull de clientes — cliente da linha" << i + 1 << "não gravado —"
                                     << textoErroSql(q);
        }
        return true;
    }

    QSqlDatabase m_db;
    const QJsonObject &m_pacote;
    QString &m_erro;
    QSqlQuery m_manter;
    bool m_kept = false;
};

} // namespace

bool DatabaseManager::syncAplicarCatalogo(const QJsonObject &pull, QString &erro)
{
    TransacaoBd t(m_db);
    if (!t.aberta()) {
        erro = t.erro();
        return false;
    }
    QString falha;
    AplicacaoCatalogo a(m_db, pull, falha);
    if (!a.preparar() || !a.blocosIniciais() || !a.blocosDispositivos() || !a.blocosRestantes()) {
        t.desfazer();
        erro = falha;
        return false;
    }

    // Settings, then the suppliers; the configuration pairs last.
    QList<QPair<QString, QVariant>> pares;
    if (pull.contains(QStringLiteral("autovenda_gt_global"))) {
        const QJsonValue gt = pull.value(QStringLiteral("autovenda_gt_global"));
        pares.append({QStringLiteral("autovenda_gt_global_json"),
                      gt.isObject() ? QVariant(QString::fromUtf8(QJsonDocument(gt.toObject()).toJson(QJsonDocument::Compact)))
                                    : QVariant()});
    }
    if (pull.contains(QStringLiteral("fornecedores")))
        syncAplicarFornecedores(pull.value(QStringLiteral("fornecedores")).toArray(),
                                pull.value(QStringLiteral("fornecedores_completo")).toDouble() == 1.0
                                    || pull.value(QStringLiteral("fornecedores_completo")).toBool());
    if (pull.contains(QStringLiteral("armazens_rede")))
        pares.append({QStringLiteral("armazens_rede_json"),
                      QString::fromUtf8(QJsonDocument(pull.value(QStringLiteral("armazens_rede")).toArray())
                                            .toJson(QJsonDocument::Compact))});
    if (pull.contains(QStringLiteral("config"))) {
        const QJsonArray lista = pull.value(QStringLiteral("config")).toArray();
        for (const QJsonValue &p : lista) {
            const QJsonObject o = p.toObject();
            const QJsonValue chave = o.value(QStringLiteral("chave"));
            const QJsonValue valor = o.value(QStringLiteral("valor"));
            pares.append({chave.isString() ? chave.toString() : QString(),
                          valor.isString() ? QVariant(valor.toString()) : QVariant()});
        }
    }
    // A setting that cannot be written fails the apply.
    if (!db_escreverConfigs(m_db, pares, erro))
        return false;

    if (!t.confirmar()) {
        erro = t.erro();
        return false;
    }
    // The next sale reads articles and zones afresh; fiscal state from the new settings.
    m_sdrCarregadoEm = 0;
    m_sdrZonaEm = 0;
    m_sdrZonaMesaId = 0;
    AppFiscal::carregar(this);
    emit catalogoAlterado();
    return true;
}
