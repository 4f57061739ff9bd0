#include "sync/DbSync.h"

#include "db/ErroSql.h"

#include <QDebug>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {

struct TabelaCursor {
    const char *tabela;
    const char *chave;
};

// Acknowledgement order.
const TabelaCursor kCursores[] = {
    {"docs", "sync_cursor_docs"},
    {"consultas", "sync_cursor_consultas"},
    {"stock_movimentos", "sync_cursor_stockmov"},
    {"caixa", "sync_cursor_caixa"},
    {"caixa_sessao", "sync_cursor_caixasessao"},
    {"pedido_anulacoes", "sync_cursor_anulacoes"},
    {"quebras", "sync_cursor_quebras"},
    {"recibos", "sync_cursor_recibos"},
    {"compras", "sync_cursor_compras"},
    {"mov_armazem", "sync_cursor_movarm"},
    {"liquidacoes", "sync_cursor_liquidacoes"},
};

struct Linhas {
    const char *tabela;
    const char *linhas;
    const char *pai;
};

const Linhas kLinhas[] = {
    {"docs", "doc_linhas", "doc_id"},
    {"consultas", "consulta_linhas", "consulta_id"},
    {"quebras", "quebra_linhas", "quebra_id"},
    {"recibos", "recibo_linhas", "recibo_id"},
    {"guias", "guia_linhas", "guia_id"},
    {"compras", "compra_linhas", "compra_id"},
    {"mov_armazem", "mov_armazem_linhas", "mov_id"},
    {"liquidacoes", "liquidacao_linhas", "liquidacao_id"},
    {"inventarios", "inventario_linhas", "inventario_id"},
};

using Conversor = QJsonObject (*)(const QSqlQuery &, const QSqlRecord &);

// A flag table's reader: its query (%1 takes the id filter), the column the
// filter names, and its row conversion.
struct LeitorFlag {
    const char *tabela;
    const char *sql;
    const char *colunaId;
    Conversor converter;
};

// guias and inventarios: every column but the flag; a guide's signature as
// "key_bin_b64" (empty text when there is none).
QJsonObject semFlag(const QSqlQuery &q, const QSqlRecord &r)
{
    QJsonObject o;
    for (int i = 0; i < r.count(); ++i) {
        const QString nome = r.fieldName(i);
        if (nome == QLatin1String("sync_pendente"))
            continue;
        if (nome == QLatin1String("key_bin")) {
            o.insert(QStringLiteral("key_bin_b64"), QString::fromLatin1(q.value(i).toByteArray().toBase64()));
            continue;
        }
        o.insert(nome, db_valorJson(q.value(i)));
    }
    return o;
}

// zonas_acesso NULL leaves the key out ("" stays: both mean every zone).
QJsonObject utilizador(const QSqlQuery &q, const QSqlRecord &r)
{
    QJsonObject o = db_linhaJson(q, r);
    if (o.value(QStringLiteral("zonas_acesso")).isNull())
        o.remove(QStringLiteral("zonas_acesso"));
    return o;
}

// "apagado": 1 only on a barcode marked deleted.
QJsonObject barcode(const QSqlQuery &q, const QSqlRecord &r)
{
    QJsonObject o = db_linhaJson(q, r);
    const bool apagado = o.value(QStringLiteral("apagado")).toInt() == 1;
    o.remove(QStringLiteral("apagado"));
    if (apagado)
        o.insert(QStringLiteral("apagado"), 1);
    return o;
}

// Fixed types; "eliminado": 1 alone, or the options (added afterwards).
QJsonObject grupo(const QSqlQuery &q, const QSqlRecord &)
{
    QJsonObject o{{QStringLiteral("id"), q.value(0).toLongLong()},
                  {QStringLiteral("uid"), q.value(1).toString()},
                  {QStringLiteral("nome"), q.value(2).toString()},
                  {QStringLiteral("selecao_min"), q.value(3).toInt()},
                  {QStringLiteral("selecao_max"), q.value(4).toInt()}};
    if (q.value(5).toInt() == 1)
        o.insert(QStringLiteral("eliminado"), 1);
    return o;
}

const LeitorFlag kLeitores[] = {
    {"guias", "SELECT * FROM guias WHERE sync_pendente = 1 %1 ORDER BY id LIMIT ?", "id", semFlag},
    {"clientes",
     "SELECT id, contribuinte, nome, morada, cod_postal, localidade, telefone, email, limite_credito, ativo "
     "FROM clientes WHERE sync_pendente = 1 %1 ORDER BY id LIMIT ?",
     "id", db_linhaJson},
    {"inventarios",
     "SELECT * FROM inventarios WHERE sync_pendente = 1 AND estado <> 'aberto' %1 ORDER BY id LIMIT ?", "id",
     semFlag},
    {"fornecedores",
     "SELECT id, uid, numero, nome, contribuinte, telefone, telemovel, email, morada, cp, localidade, pais, obs, "
     "desactivo, prazo FROM fornecedores WHERE sync_pendente = 1 AND uid IS NOT NULL AND uid <> '' %1 "
     "ORDER BY id LIMIT ?",
     "id", db_linhaJson},
    {"artigos",
     "SELECT a.id AS id, a.uid AS uid, a.codigo AS codigo, a.designacao AS designacao, a.preco1 AS preco1, "
     "a.iva AS iva, a.familia AS familia, a.desactivo AS desactivo, a.seccao_id AS seccao_id, "
     "a.flg_venda AS flg_venda, a.flg_compra AS flg_compra, a.baixa_stock AS baixa_stock, "
     "a.stock_minimo AS stock_minimo, a.iva_compra AS iva_compra, a.img AS img, a.iva_codigo AS iva_codigo, "
     "a.iva_compra_codigo AS iva_compra_codigo, a.iva_isencao AS iva_isencao, "
     "COALESCE(a.taxa_sdr, 0) AS taxa_sdr, COALESCE(a.sdr_unidades, 1) AS sdr_unidades, "
     "a.iva_takeaway_codigo AS iva_takeaway_codigo, a.conteudo_qtd AS conteudo_qtd, "
     "a.conteudo_un AS conteudo_un, f.uid AS familia_uid "
     "FROM artigos a LEFT JOIN familias f ON f.id = a.familia WHERE a.sync_pendente = 1 %1 "
     "ORDER BY a.id LIMIT ?",
     "a.id", db_linhaJson},
    {"seccoes",
     "SELECT id, uid, nome, impressora_id, ordem, ativo, COALESCE(modo_envio, 'impressora') AS modo_envio "
     "FROM seccoes WHERE sync_pendente = 1 %1 ORDER BY id LIMIT ?",
     "id", db_linhaJson},
    {"impressoras",
     "SELECT id, uid, nome, tipo, destino, ordem, ativo FROM impressoras WHERE sync_pendente = 1 %1 "
     "ORDER BY id LIMIT ?",
     "id", db_linhaJson},
    {"balancas",
     "SELECT id, uid, nome, tipo, destino, protocolo, modelo, ordem, ativo FROM balancas "
     "WHERE sync_pendente = 1 %1 ORDER BY id LIMIT ?",
     "id", db_linhaJson},
    {"familias",
     "SELECT f.id AS id, f.uid AS uid, f.nome AS nome, f.cor_hex AS cor_hex, f.img AS img, f.ativo AS ativo, "
     "f.familia_pai AS familia_pai, COALESCE(p.uid, '') AS familia_pai_uid "
     "FROM familias f LEFT JOIN familias p ON p.id = f.familia_pai WHERE f.sync_pendente = 1 %1 "
     "ORDER BY f.id LIMIT ?",
     "f.id", db_linhaJson},
    {"utilizadores",
     "SELECT id, uid, nome, email, pin_code, idioma, ativo, usa_pos, gestor_pos, super_user, papel, zonas_acesso, "
     "COALESCE(pin_alterar, 0) AS pin_alterar FROM utilizadores WHERE sync_pendente = 1 %1 ORDER BY id LIMIT ?",
     "id", utilizador},
    {"comentarios", "SELECT id, uid, descricao FROM comentarios WHERE sync_pendente = 1 %1 ORDER BY id LIMIT ?",
     "id", db_linhaJson},
    {"grupos_opcoes",
     "SELECT id, uid, nome, selecao_min, selecao_max, COALESCE(eliminado, 0) FROM grupos_opcoes "
     "WHERE sync_pendente = 1 AND uid IS NOT NULL AND uid <> '' %1 ORDER BY id LIMIT ?",
     "id", grupo},
    {"artigo_barcodes",
     "SELECT id, uid, artigo_uid, codigo, quantidade, preco_override, COALESCE(apagado, 0) AS apagado "
     "FROM artigo_barcodes WHERE sync_pendente = 1 %1 ORDER BY id LIMIT ?",
     "id", barcode},
};

const LeitorFlag *leitor(const QString &tabela)
{
    for (const LeitorFlag &l : kLeitores)
        if (tabela == QLatin1String(l.tabela))
            return &l;
    return nullptr;
}

// "1,5,9" of the rows' ids, formatted from integers.
QString listaIds(const QList<qint64> &ids)
{
    QStringList partes;
    partes.reserve(ids.size());
    for (qint64 id : ids)
        partes << QString::number(id);
    return partes.join(QLatin1Char(','));
}

QList<qint64> idsDe(const QJsonArray &linhas)
{
    QList<qint64> ids;
    ids.reserve(linhas.size());
    for (const QJsonValue &v : linhas)
        ids << v.toObject().value(QStringLiteral("id")).toInteger();
    return ids;
}

// The uids of each article's live option groups, in link order, joined by ",".
bool anexarGruposDosArtigos(const QSqlDatabase &db, QJsonArray &artigos)
{
    if (artigos.isEmpty())
        return true;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString sql = QStringLiteral(
        "SELECT l.artigo_id, g.uid FROM artigo_grupos_opcoes l JOIN grupos_opcoes g ON g.id = l.grupo_id "
        "WHERE l.artigo_id IN (%1) AND COALESCE(g.eliminado, 0) <> 1 AND g.uid IS NOT NULL AND g.uid <> '' "
        "ORDER BY l.artigo_id, l.ordem, l.id").arg(listaIds(idsDe(artigos)));
    QHash<qint64, QStringList> uids;
    const bool ok = q.exec(sql);
    if (ok)
        while (q.next())
            uids[q.value(0).toLongLong()] << q.value(1).toString();
    else
        qWarning().noquote() << "Sync: falha a ler os grupos dos artigos —" << textoErroSql(q);
    for (int i = 0; i < artigos.size(); ++i) {
        QJsonObject o = artigos.at(i).toObject();
        o.insert(QStringLiteral("grupos_opcoes_uids"),
                 uids.value(o.value(QStringLiteral("id")).toInteger()).join(QLatin1Char(',')));
        artigos.replace(i, o);
    }
    return ok;
}

// The options of each live group, by "ordem" then id.
bool anexarItensDosGrupos(const QSqlDatabase &db, QJsonArray &grupos)
{
    QList<qint64> vivos;
    for (const QJsonValue &v : grupos)
        if (!v.toObject().contains(QStringLiteral("eliminado")))
            vivos << v.toObject().value(QStringLiteral("id")).toInteger();
    QHash<qint64, QJsonArray> itens;
    bool ok = true;
    if (!vivos.isEmpty()) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        ok = q.exec(QStringLiteral("SELECT grupo_id, nome, preco_extra, padrao FROM opcoes_grupo_itens "
                                   "WHERE grupo_id IN (%1) ORDER BY grupo_id, ordem, id")
                        .arg(listaIds(vivos)));
        if (ok)
            while (q.next())
                itens[q.value(0).toLongLong()].append(QJsonObject{{QStringLiteral("nome"), q.value(1).toString()},
                                                                  {QStringLiteral("preco_extra"), q.value(2).toDouble()},
                                                                  {QStringLiteral("padrao"), q.value(3).toInt()}});
        else
            qWarning().noquote() << "Sync: falha a ler as opções dos grupos —" << textoErroSql(q);
    }
    for (int i = 0; i < grupos.size(); ++i) {
        QJsonObject o = grupos.at(i).toObject();
        if (o.contains(QStringLiteral("eliminado")))
            continue;
        o.insert(QStringLiteral("itens"), itens.value(o.value(QStringLiteral("id")).toInteger()));
        grupos.replace(i, o);
    }
    return ok;
}

QJsonArray executarLeitura(QSqlQuery &q, Conversor converter, bool *ok)
{
    QJsonArray r;
    if (!q.exec()) {
        qWarning().noquote() << "Sync: falha a recolher pendentes —" << textoErroSql(q);
        if (ok)
            *ok = false;
        return r;
    }
    const QSqlRecord rec = q.record();
    while (q.next())
        r.append(converter(q, rec));
    if (ok)
        *ok = true;
    return r;
}

} // namespace

const QStringList &db_tabelasPacoteSync()
{
    static const QStringList t{
        QStringLiteral("docs"),         QStringLiteral("consultas"),        QStringLiteral("quebras"),
        QStringLiteral("recibos"),      QStringLiteral("guias"),            QStringLiteral("clientes"),
        QStringLiteral("compras"),      QStringLiteral("mov_armazem"),      QStringLiteral("liquidacoes"),
        QStringLiteral("inventarios"),  QStringLiteral("fornecedores"),     QStringLiteral("stock_movimentos"),
        QStringLiteral("caixa"),        QStringLiteral("caixa_sessao"),     QStringLiteral("pedido_anulacoes"),
        QStringLiteral("artigos"),      QStringLiteral("seccoes"),          QStringLiteral("impressoras"),
        QStringLiteral("balancas"),     QStringLiteral("familias"),         QStringLiteral("utilizadores"),
        QStringLiteral("comentarios"),  QStringLiteral("grupos_opcoes"),    QStringLiteral("artigo_barcodes")};
    return t;
}

const QStringList &db_ordemConfirmacaoSync()
{
    static const QStringList t = db_tabelasCursorSync()
        + QStringList{QStringLiteral("guias"),        QStringLiteral("inventarios"),  QStringLiteral("fornecedores"),
                      QStringLiteral("clientes"),     QStringLiteral("artigos"),      QStringLiteral("seccoes"),
                      QStringLiteral("impressoras"),  QStringLiteral("balancas"),     QStringLiteral("familias"),
                      QStringLiteral("utilizadores"), QStringLiteral("comentarios"),  QStringLiteral("grupos_opcoes"),
                      QStringLiteral("artigo_barcodes")};
    return t;
}

const QStringList &db_tabelasCursorSync()
{
    static const QStringList t = [] {
        QStringList l;
        for (const TabelaCursor &c : kCursores)
            l << QLatin1String(c.tabela);
        return l;
    }();
    return t;
}

QString db_chaveCursorSync(const QString &tabela)
{
    for (const TabelaCursor &c : kCursores)
        if (tabela == QLatin1String(c.tabela))
            return QLatin1String(c.chave);
    return QString();
}

qint64 db_cursorDeTexto(const QString &texto)
{
    bool ok = false;
    const qint64 v = texto.toLongLong(&ok, 10);
    return ok ? v : 0;
}

QPair<QString, QString> db_linhasDaTabelaSync(const QString &tabela)
{
    for (const Linhas &l : kLinhas)
        if (tabela == QLatin1String(l.tabela))
            return {QLatin1String(l.linhas), QLatin1String(l.pai)};
    return {};
}

QJsonValue db_valorJson(const QVariant &v)
{
    if (v.isNull())
        return QJsonValue(QJsonValue::Null);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return QJsonValue(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QJsonValue(v.toDouble());
    case QMetaType::QByteArray:
        return QJsonValue(QString::fromLatin1(v.toByteArray().toBase64()));
    default:
        return QJsonValue(v.toString());
    }
}

QJsonObject db_linhaJson(const QSqlQuery &q, const QSqlRecord &r)
{
    QJsonObject o;
    for (int i = 0; i < r.count(); ++i)
        o.insert(r.fieldName(i), db_valorJson(q.value(i)));
    return o;
}

QJsonArray db_pendentesPorCursor(const QSqlDatabase &db, const QString &tabela, qint64 cursor, int limite,
                                 const QString &condicaoExtra, bool *ok)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT * FROM %1 WHERE id > ? %2 ORDER BY id LIMIT ?").arg(tabela, condicaoExtra))) {
        qWarning().noquote() << "Sync: falha a preparar a recolha de" << tabela << "—" << textoErroSql(q);
        if (ok)
            *ok = false;
        return {};
    }
    q.addBindValue(cursor);
    q.addBindValue(limite);
    return executarLeitura(q, db_linhaJson, ok);
}

bool db_anexarLinhas(const QSqlDatabase &db, QJsonArray &pais, const QString &tabelaLinhas, const QString &colunaPai)
{
    if (pais.isEmpty())
        return true;
    QHash<qint64, QJsonArray> filhos;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const bool ok = q.exec(QStringLiteral("SELECT * FROM %1 WHERE %2 IN (%3) ORDER BY %2, id")
                               .arg(tabelaLinhas, colunaPai, listaIds(idsDe(pais))));
    if (ok) {
        const QSqlRecord rec = q.record();
        const int pai = rec.indexOf(colunaPai);
        while (q.next())
            filhos[q.value(pai).toLongLong()].append(db_linhaJson(q, rec));
    } else {
        qWarning().noquote() << "Sync: falha a ler" << tabelaLinhas << "—" << textoErroSql(q);
    }
    for (int i = 0; i < pais.size(); ++i) {
        QJsonObject o = pais.at(i).toObject();
        o.insert(QStringLiteral("linhas"), filhos.value(o.value(QStringLiteral("id")).toInteger()));
        pais.replace(i, o);
    }
    return ok;
}

QJsonArray db_pendentesPorFlag(const QSqlDatabase &db, const QString &tabela, int limite, const QList<qint64> &ids,
                               bool *ok)
{
    if (ok)
        *ok = false;
    const LeitorFlag *l = leitor(tabela);
    if (!l)
        return {};
    QString filtro;
    if (!ids.isEmpty()) {
        filtro = QStringLiteral("AND %1 IN (%2)").arg(QLatin1String(l->colunaId), listaIds(ids));
        limite = ids.size();
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QString::fromLatin1(l->sql).arg(filtro))) {
        qWarning().noquote() << "Sync: falha a preparar a recolha de" << tabela << "—" << textoErroSql(q);
        return {};
    }
    q.addBindValue(limite);
    bool lido = false;
    QJsonArray r = executarLeitura(q, l->converter, &lido);
    if (!lido)
        return {};
    if (tabela == QLatin1String("artigos"))
        lido = anexarGruposDosArtigos(db, r);
    else if (tabela == QLatin1String("grupos_opcoes"))
        lido = anexarItensDosGrupos(db, r);
    const QPair<QString, QString> linhas = db_linhasDaTabelaSync(tabela);
    if (!linhas.first.isEmpty())
        lido = db_anexarLinhas(db, r, linhas.first, linhas.second) && lido;
    if (ok)
        *ok = lido;
    return r;
}
