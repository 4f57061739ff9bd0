/*
 * Collects the rows waiting to be sent and turns them into JSON. Some tables are read by cursor,
 * taking ids above the last one passed, and others by flag, taking rows with sync_pendente = 1.
 * Both ways go through ler, which applies the rules for single columns, and then attach child
 * lines or other related data. The result is a TabelaSync, which holds the column names once and
 * each row as a list in the same order, so whoever adds a column must add one value to every row.
 * A special marker value keeps a key out of the JSON, which is different from sending null.
 */
#include "sync/DbSync.h"

#include "catalogo/ColunasArtigo.h"
#include "db/ErroSql.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {

// Ties a table that is read by id to the config key of its cursor. The list of cursor tables and
// the key lookup are both derived from kCursores.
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

// A table, the table of its lines, and the column there that holds the parent's id. Tables not
// listed in kLinhas, such as caixa, are collected without lines.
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

// What the reader does with one column.
enum class Regra {
    Copiar,       // the value as read
    Saltar,       // not sent
    Base64,       // a guide's signature: "key_bin_b64", "" when there is none
    OmitirNulo,   // NULL leaves the key out (a user's zones)
    SoUm,         // the key only when the value is 1 ("apagado", "eliminado")
};

// Names are compared exactly as the query returns them, so an alias in a reader's SQL decides
// which rule applies. The table matters too: "key_bin" of docs is a plain copy under its own name
// and may be null, while for guias it is renamed and never null.
Regra regraDe(const QString &tabela, const QString &coluna)
{
    if (coluna == QLatin1String("sync_pendente")
        && (tabela == QLatin1String("guias") || tabela == QLatin1String("inventarios")))
        return Regra::Saltar;
    if (coluna == QLatin1String("key_bin") && tabela == QLatin1String("guias"))
        return Regra::Base64;
    if (coluna == QLatin1String("zonas_acesso") && tabela == QLatin1String("utilizadores"))
        return Regra::OmitirNulo;
    if ((coluna == QLatin1String("apagado") && tabela == QLatin1String("artigo_barcodes"))
        || (coluna == QLatin1String("eliminado") && tabela == QLatin1String("grupos_opcoes")))
        return Regra::SoUm;
    return Regra::Copiar;
}

// A column value as collected.
QVariant valorLido(const QVariant &v)
{
    // A typed NULL becomes an empty QVariant, so that NULLs compare equal whatever the column type
    // and come out as JSON null.
    if (v.isNull())
        return QVariant();
    // JSON has no binary type, so bytes travel as base64 text: 01 02 03 becomes "AQID".
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(v.toByteArray().toBase64());
    return v;
}

// A flag table's reader: its query (%1 takes the id filter; none: it is made
// from the table's columns) and the column the filter names.
struct LeitorFlag {
    const char *tabela;
    const char *sql;
    const char *colunaId;
};

// Each query needs one %1 inside its WHERE and one ? for the limit, because db_pendentesPorFlag
// fills exactly these. Where tables are joined, the id column carries its alias: familias is
// joined to itself, so a bare id would be ambiguous. Inventories still 'aberto' are held back, as
// are suppliers and option groups without a uid.
const LeitorFlag kLeitores[] = {
    {"guias", "SELECT * FROM guias WHERE sync_pendente = 1 %1 ORDER BY id LIMIT ?", "id"},
    {"clientes",
     "SELECT id, contribuinte, nome, morada, cod_postal, localidade, telefone, email, limite_credito, ativo "
     "FROM clientes WHERE sync_pendente = 1 %1 ORDER BY id LIMIT ?",
     "id"},
    {"inventarios",
     "SELECT * FROM inventarios WHERE sync_pendente = 1 AND estado <> 'aberto' %1 ORDER BY id LIMIT ?", "id"},
    {"fornecedores",
     "SELECT id, uid, numero, nome, contribuinte, telefone, telemovel, email, morada, cp, localidade, pais, obs, "
     "desactivo, prazo FROM fornecedores WHERE sync_pendente = 1 AND uid IS NOT NULL AND uid <> '' %1 "
     "ORDER BY id LIMIT ?",
     "id"},
    // Its query is sqlArtigosPendentes().
    {"artigos", nullptr, "a.id"},
    {"seccoes",
     "SELECT id, uid, nome, impressora_id, ordem, ativo, COALESCE(modo_envio, 'impressora') AS modo_envio "
     "FROM seccoes WHERE sync_pendente = 1 %1 ORDER BY id LIMIT ?",
     "id"},
    {"impressoras",
     "SELECT id, uid, nome, tipo, destino, ordem, ativo FROM impressoras WHERE sync_pendente = 1 %1 "
     "ORDER BY id LIMIT ?",
     "id"},
    {"balancas",
     "SELECT id, uid, nome, tipo, destino, protocolo, modelo, ordem, ativo FROM balancas "
     "WHERE sync_pendente = 1 %1 ORDER BY id LIMIT ?",
     "id"},
    {"familias",
     "SELECT f.id AS id, f.uid AS uid, f.nome AS nome, f.cor_hex AS cor_hex, f.img AS img, f.ativo AS ativo, "
     "f.familia_pai AS familia_pai, COALESCE(p.uid, '') AS familia_pai_uid "
     "FROM familias f LEFT JOIN familias p ON p.id = f.familia_pai WHERE f.sync_pendente = 1 %1 "
     "ORDER BY f.id LIMIT ?",
     "f.id"},
    {"utilizadores",
     "SELECT id, uid, nome, email, pin_code, idioma, ativo, usa_pos, gestor_pos, super_user, papel, zonas_acesso, "
     "COALESCE(pin_alterar, 0) AS pin_alterar FROM utilizadores WHERE sync_pendente = 1 %1 ORDER BY id LIMIT ?",
     "id"},
    {"comentarios", "SELECT id, uid, descricao FROM comentarios WHERE sync_pendente = 1 %1 ORDER BY id LIMIT ?",
     "id"},
    {"grupos_opcoes",
     "SELECT id, uid, nome, selecao_min, selecao_max, COALESCE(eliminado, 0) AS eliminado FROM grupos_opcoes "
     "WHERE sync_pendente = 1 AND uid IS NOT NULL AND uid <> '' %1 ORDER BY id LIMIT ?",
     "id"},
    {"artigo_barcodes",
     "SELECT id, uid, artigo_uid, codigo, quantidade, preco_override, COALESCE(apagado, 0) AS apagado "
     "FROM artigo_barcodes WHERE sync_pendente = 1 %1 ORDER BY id LIMIT ?",
     "id"},
};

// The articles' reader: the columns sent up (ColunaArtigo::Envio), then the
// uid of the article's family.
QString sqlArtigosPendentes()
{
    // The columns follow the order of colunasArtigo(). One marked EnvioSemNulo gets its default in
    // SQL: a column x with default 0 is written as "COALESCE(a.x, 0) AS x".
    QStringList c;
    for (const ColunaArtigo &col : colunasArtigo()) {
        if (!(col.formas & ColunaArtigo::Envio))
            continue;
        const QString nome = QLatin1String(col.nome);
        c << ((col.formas & ColunaArtigo::EnvioSemNulo)
                  ? QStringLiteral("COALESCE(a.%1, %2) AS %1").arg(nome, QLatin1String(col.omissao))
                  : QStringLiteral("a.%1 AS %1").arg(nome));
    }
    // The %1 in this part stays in the returned text; db_pendentesPorFlag puts the id filter
    // there.
    return QStringLiteral("SELECT ") + c.join(QStringLiteral(", "))
        + QStringLiteral(", f.uid AS familia_uid FROM artigos a LEFT JOIN familias f ON f.id = a.familia "
                         "WHERE a.sync_pendente = 1 %1 ORDER BY a.id LIMIT ?");
}

// Returns nullptr for a table that is not sent by flag, such as docs.
const LeitorFlag *leitor(const QString &tabela)
{
    for (const LeitorFlag &l : kLeitores)
        if (tabela == QLatin1String(l.tabela))
            return &l;
    return nullptr;
}

// "1,5,9" of the ids, formatted from integers.
QString listaIds(const QList<qint64> &ids)
{
    QStringList partes;
    partes.reserve(ids.size());
    for (qint64 id : ids)
        partes << QString::number(id);
    return partes.join(QLatin1Char(','));
}

QList<qint64> idsDe(const TabelaSync &t)
{
    QList<qint64> ids;
    ids.reserve(t.size());
    for (int i = 0; i < t.size(); ++i)
        ids << t.id(i);
    return ids;
}

// Runs the prepared query and appends its rows to t by the table's rules.
bool ler(QSqlQuery &q, const QString &tabela, TabelaSync &t)
{
    if (!q.exec()) {
        qWarning().noquote() << "Sync: falha a recolher" << tabela << "—" << textoErroSql(q);
        return false;
    }
    // The columns are settled once before the rows. indices keeps the query position of each
    // column that stays: from id, sync_pendente, estado in inventarios it holds 0 and 2, and
    // t.colunas holds two names.
    const QSqlRecord rec = q.record();
    QList<int> indices;
    QList<Regra> regras;
    for (int i = 0; i < rec.count(); ++i) {
        const Regra r = regraDe(tabela, rec.fieldName(i));
        if (r == Regra::Saltar)
            continue;
        t.colunas << (r == Regra::Base64 ? QStringLiteral("key_bin_b64") : rec.fieldName(i));
        indices << i;
        regras << r;
    }
    while (q.next()) {
        QVariantList v;
        v.reserve(indices.size());
        for (int k = 0; k < indices.size(); ++k) {
            const QVariant x = q.value(indices.at(k));
            switch (regras.at(k)) {
            case Regra::Base64:
                // NULL gives empty bytes and so an empty text; the key is always present.
                v << QString::fromLatin1(x.toByteArray().toBase64());
                break;
            case Regra::OmitirNulo:
                v << (x.isNull() ? db_semChave() : valorLido(x));
                break;
            case Regra::SoUm:
                // NULL and 0 both leave the key out. The stored 1 is always the same type, which
                // keeps comparisons between rows steady.
                v << (x.toInt() == 1 ? QVariant(qlonglong(1)) : db_semChave());
                break;
            default:
                v << valorLido(x);
            }
        }
        t.linhas << v;
    }
    return true;
}

// Each row's lines (every column, in id order), read with one query.
bool anexarLinhas(const QSqlDatabase &db, TabelaSync &t, const char *tabelaLinhas, const char *colunaPai)
{
    // Set before anything can return, so that the JSON has a "linhas" array even for rows without
    // lines, and linhasDe has one entry per row, as json and igual expect.
    t.temLinhas = true;
    t.linhasDe = QList<QList<QVariantList>>(t.size());
    if (t.isEmpty())
        return true;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM %1 WHERE %2 IN (%3) ORDER BY %2, id")
                    .arg(QLatin1String(tabelaLinhas), QLatin1String(colunaPai), listaIds(idsDe(t))))) {
        qWarning().noquote() << "Sync: falha a ler" << tabelaLinhas << "—" << textoErroSql(q);
        return false;
    }
    const QSqlRecord rec = q.record();
    // The parent column stays among the line's values as well; here it only tells which row the
    // line belongs to.
    const int pai = rec.indexOf(QLatin1String(colunaPai));
    for (int i = 0; i < rec.count(); ++i)
        t.colunasLinhas << rec.fieldName(i);
    QHash<qint64, QList<QVariantList>> porPai;
    while (q.next()) {
        QVariantList v;
        v.reserve(rec.count());
        for (int i = 0; i < rec.count(); ++i)
            v << valorLido(q.value(i));
        porPai[q.value(pai).toLongLong()] << v;
    }
    // Rows are matched by id, not by position. A parent without lines gets an empty list.
    for (int i = 0; i < t.size(); ++i)
        t.linhasDe[i] = porPai.value(t.id(i));
    return true;
}

// The uids of each article's live option groups, in link order, joined by ",".
bool anexarGruposDosArtigos(const QSqlDatabase &db, TabelaSync &artigos)
{
    QHash<qint64, QStringList> uids;
    bool ok = true;
    if (!artigos.isEmpty()) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        ok = q.exec(QStringLiteral(
            "SELECT l.artigo_id, g.uid FROM artigo_grupos_opcoes l JOIN grupos_opcoes g ON g.id = l.grupo_id "
            "WHERE l.artigo_id IN (%1) AND COALESCE(g.eliminado, 0) <> 1 AND g.uid IS NOT NULL AND g.uid <> '' "
            "ORDER BY l.artigo_id, l.ordem, l.id").arg(listaIds(idsDe(artigos))));
        if (ok)
            while (q.next())
                uids[q.value(0).toLongLong()] << q.value(1).toString();
        else
            qWarning().noquote() << "Sync: falha a ler os grupos dos artigos —" << textoErroSql(q);
    }
    // The column and its values are added even when the query failed or found nothing, so that
    // names and values stay aligned. An article without groups gets an empty text.
    artigos.colunas << QStringLiteral("grupos_opcoes_uids");
    for (int i = 0; i < artigos.size(); ++i)
        artigos.linhas[i] << uids.value(artigos.id(i)).join(QLatin1Char(','));
    return ok;
}

// The options of each live group ("nome", "preco_extra", "padrao"), by "ordem" then id.
bool anexarItensDosGrupos(const QSqlDatabase &db, TabelaSync &grupos)
{
    QList<qint64> vivos;
    for (int i = 0; i < grupos.size(); ++i)
        if (db_eSemChave(grupos.valor(i, QStringLiteral("eliminado"))))
            vivos << grupos.id(i);
    QHash<qint64, QVariantList> itens;
    bool ok = true;
    if (!vivos.isEmpty()) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        ok = q.exec(QStringLiteral("SELECT grupo_id, nome, preco_extra, padrao FROM opcoes_grupo_itens "
                                   "WHERE grupo_id IN (%1) ORDER BY grupo_id, ordem, id")
                        .arg(listaIds(vivos)));
        if (ok)
            while (q.next())
                itens[q.value(0).toLongLong()] << QVariantMap{{QStringLiteral("nome"), q.value(1).toString()},
                                                              {QStringLiteral("preco_extra"), q.value(2).toDouble()},
                                                              {QStringLiteral("padrao"), q.value(3).toLongLong()}};
        else
            qWarning().noquote() << "Sync: falha a ler as opções dos grupos —" << textoErroSql(q);
    }
    grupos.colunas << QStringLiteral("itens");
    // A live group without options sends an empty list, while a deleted group has no "itens" key
    // at all.
    for (int i = 0; i < grupos.size(); ++i)
        grupos.linhas[i] << (vivos.contains(grupos.id(i)) ? QVariant(itens.value(grupos.id(i))) : db_semChave());
    return ok;
}

// Pairs names and values by position and stops at the shorter list. Values that hold the
// absent-key marker are skipped.
QJsonObject objeto(const QStringList &colunas, const QVariantList &valores)
{
    QJsonObject o;
    for (int c = 0; c < colunas.size() && c < valores.size(); ++c)
        if (!db_eSemChave(valores.at(c)))
            o.insert(colunas.at(c), db_paraJson(valores.at(c)));
    return o;
}

} // namespace

// Gives 0 when the table has no "id" column or the row does not exist.
qint64 TabelaSync::id(int i) const
{
    return valor(i, QStringLiteral("id")).toLongLong();
}

QString TabelaSync::uid(int i) const
{
    const QVariant v = valor(i, QStringLiteral("uid"));
    return db_eSemChave(v) ? QString() : v.toString();
}

// The one accessor here that checks its bounds. An unknown column, a row out of range and a NULL
// in the database all give the same empty QVariant, so the caller cannot tell them apart.
QVariant TabelaSync::valor(int i, const QString &coluna) const
{
    const int c = int(colunas.indexOf(coluna));
    if (c < 0 || i < 0 || i >= linhas.size() || c >= linhas.at(i).size())
        return QVariant();
    return linhas.at(i).at(c);
}

// Compares row i with row j of the other table, lines included. Column names must match in the
// same order, since equal values under other names are not the same row. Both indexes must be in
// range.
bool TabelaSync::igual(int i, const TabelaSync &outra, int j) const
{
    if (colunas != outra.colunas || linhas.at(i) != outra.linhas.at(j) || temLinhas != outra.temLinhas)
        return false;
    return !temLinhas || (colunasLinhas == outra.colunasLinhas && linhasDe.at(i) == outra.linhasDe.at(j));
}

// Copies the chosen rows with their lines, in the order of the indices; an index given twice gives
// the row twice. The indices must be in range.
TabelaSync TabelaSync::so(const QList<int> &indices) const
{
    TabelaSync r;
    r.colunas = colunas;
    r.temLinhas = temLinhas;
    r.colunasLinhas = colunasLinhas;
    for (int i : indices) {
        r.linhas << linhas.at(i);
        if (temLinhas)
            r.linhasDe << linhasDe.at(i);
    }
    return r;
}

// Child lines use their own column list, separate from that of the row, and are nested under
// "linhas".
QJsonObject TabelaSync::json(int i) const
{
    QJsonObject o = objeto(colunas, linhas.at(i));
    if (temLinhas) {
        QJsonArray filhas;
        for (const QVariantList &l : linhasDe.at(i))
            filhas.append(objeto(colunasLinhas, l));
        o.insert(QStringLiteral("linhas"), filhas);
    }
    return o;
}

QJsonArray TabelaSync::json() const
{
    QJsonArray a;
    for (int i = 0; i < size(); ++i)
        a.append(json(i));
    return a;
}

// A variant holding nullptr, which stays distinct from the empty QVariant used for NULL. The first
// leaves the key out of the JSON, the second writes it as null.
QVariant db_semChave()
{
    return QVariant::fromValue(nullptr);
}

bool db_eSemChave(const QVariant &v)
{
    return v.typeId() == QMetaType::Nullptr;
}

// Recursive, because the options of a group arrive as a list of maps. The marker has to be
// filtered out by the caller first, as objeto does.
QJsonValue db_paraJson(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return QJsonValue(QJsonValue::Null);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    // Booleans go out as the numbers 0 and 1, together with the integers.
    case QMetaType::Bool:
        return QJsonValue(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QJsonValue(v.toDouble());
    case QMetaType::QVariantMap: {
        QJsonObject o;
        const QVariantMap m = v.toMap();
        for (auto it = m.constBegin(); it != m.constEnd(); ++it)
            o.insert(it.key(), db_paraJson(it.value()));
        return o;
    }
    case QMetaType::QVariantList: {
        QJsonArray a;
        for (const QVariant &e : v.toList())
            a.append(db_paraJson(e));
        return a;
    }
    // Texts and the remaining types are sent as text. Bytes from the collected columns have become
    // base64 in valorLido before they get here.
    default:
        return v.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(v.toString());
    }
}

// Holds the same tables as db_ordemConfirmacaoSync in another order. A new table belongs in both,
// and in kCursores or kLeitores depending on how it is read.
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

// Tables with a cursor come first, in the order of kCursores, followed by those sent by flag.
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

// An empty result means that the table has no cursor, as with guias, which is sent by flag.
QString db_chaveCursorSync(const QString &tabela)
{
    for (const TabelaCursor &c : kCursores)
        if (tabela == QLatin1String(c.tabela))
            return QLatin1String(c.chave);
    return QString();
}

// "120" gives 120. Empty or unreadable text gives 0, which makes the reading start from the first
// row instead of skipping any.
qint64 db_cursorDeTexto(const QString &texto)
{
    bool ok = false;
    const qint64 v = texto.toLongLong(&ok, 10);
    return ok ? v : 0;
}

// Reads up to limite rows above the cursor in id order, so the last row collected has the highest
// id and can serve as the next cursor. The caller must look at ok before using the rows.
TabelaSync db_pendentesPorCursor(const QSqlDatabase &db, const QString &tabela, qint64 cursor, int limite,
                                 const QString &condicaoExtra, bool *ok)
{
    TabelaSync t;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The table name and the extra condition are placed in the SQL text. condicaoExtra must be
    // empty or begin with AND, because it follows the id test directly.
    bool lido = q.prepare(QStringLiteral("SELECT * FROM %1 WHERE id > ? %2 ORDER BY id LIMIT ?").arg(tabela, condicaoExtra));
    if (lido) {
        q.addBindValue(cursor);
        q.addBindValue(limite);
        lido = ler(q, tabela, t);
    } else {
        qWarning().noquote() << "Sync: falha a preparar a recolha de" << tabela << "—" << textoErroSql(q);
    }
    // Skipped if the rows could not be read. If reading the lines fails, t still holds the parents
    // with empty line lists, and only ok tells that from rows that truly have none.
    for (const Linhas &l : kLinhas)
        if (lido && tabela == QLatin1String(l.tabela))
            lido = anexarLinhas(db, t, l.linhas, l.pai);
    if (ok)
        *ok = lido;
    return t;
}

// With ids given, only those rows are read, and only while their flag is still 1, so fewer rows
// than ids may come back.
TabelaSync db_pendentesPorFlag(const QSqlDatabase &db, const QString &tabela, int limite, const QList<qint64> &ids,
                               bool *ok)
{
    // Starts as false so that each early return below reports failure, including the one for an
    // unknown table.
    if (ok)
        *ok = false;
    TabelaSync t;
    const LeitorFlag *l = leitor(tabela);
    if (!l)
        return t;
    QString filtro;
    if (!ids.isEmpty()) {
        filtro = QStringLiteral("AND %1 IN (%2)").arg(QLatin1String(l->colunaId), listaIds(ids));
        // The ids replace the caller's limit: three ids with a limit of 1 still allow three rows,
        // so none of those asked for is cut off.
        limite = int(ids.size());
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    static const QString sqlArtigos = sqlArtigosPendentes();
    // An empty filtro simply removes the %1. Only artigos has no SQL of its own and uses the text
    // built once above.
    if (!q.prepare((l->sql ? QString::fromLatin1(l->sql) : sqlArtigos).arg(filtro))) {
        qWarning().noquote() << "Sync: falha a preparar a recolha de" << tabela << "—" << textoErroSql(q);
        return t;
    }
    q.addBindValue(limite);
    // Returns a fresh table, so nothing half read reaches the caller.
    if (!ler(q, tabela, t))
        return TabelaSync();
    bool lido = true;
    if (tabela == QLatin1String("artigos"))
        lido = anexarGruposDosArtigos(db, t);
    else if (tabela == QLatin1String("grupos_opcoes"))
        lido = anexarItensDosGrupos(db, t);
    // anexarLinhas stands before the && so that it runs even when lido is already false; an
    // earlier failure is still kept in the result.
    for (const Linhas &f : kLinhas)
        if (tabela == QLatin1String(f.tabela))
            lido = anexarLinhas(db, t, f.linhas, f.pai) && lido;
    if (ok)
        *ok = lido;
    return t;
}
