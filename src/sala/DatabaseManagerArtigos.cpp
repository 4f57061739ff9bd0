/*
 * Reads the sales articles and families, and lets a screen keep its article list current without
 * reading it whole each time. Temporary triggers note changes made through this connection; a mark
 * held by the caller says how far it has read, and the notes after it select the rows to fetch
 * again. Those rows are then merged into the kept list in the order the full query gives. When a
 * remote server is set, the article list, the families and the changes are asked from it instead.
 */
#include "db/DatabaseManager.h"

#include "catalogo/ColunasArtigo.h"
#include "db/ServidorRemoto.h"
#include "sala/Artigo.h"

#include <QRandomGenerator>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>

namespace {
// The keys are plain strings, so a renamed one is not caught by the compiler and must be changed
// in its readers too.
QVariantMap artigoParaMapa(const Artigo &a)
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), a.id);
    m.insert(QStringLiteral("codigo"), a.codigo);
    m.insert(QStringLiteral("designacao"), a.designacao);
    m.insert(QStringLiteral("preco"), a.preco);
    m.insert(QStringLiteral("iva"), a.iva);
    m.insert(QStringLiteral("familia_id"), a.familia_id);
    m.insert(QStringLiteral("familia_nome"), a.familia_nome);
    m.insert(QStringLiteral("cor_hex"), a.cor_hex);
    m.insert(QStringLiteral("img"), a.img);
    m.insert(QStringLiteral("ativo"), a.ativo);
    m.insert(QStringLiteral("flg_venda"), a.flg_venda);
    m.insert(QStringLiteral("taxa_sdr"), a.taxa_sdr);
    m.insert(QStringLiteral("sdr_unidades"), a.sdr_unidades);
    m.insert(QStringLiteral("iva_takeaway_codigo"), a.iva_takeaway_codigo);
    m.insert(QStringLiteral("unidade"), a.unidade);
    m.insert(QStringLiteral("iva_codigo"), a.iva_codigo);
    return m;
}
} // namespace

namespace {

// The column order is a contract with artigoDaLinha, which reads by position. The text ends inside
// the WHERE clause, so callers can append further conditions with AND and then the ordering. The
// left join keeps articles whose family is missing.
const QString kSqlArtigosVenda = QStringLiteral(
    "SELECT a.id, a.codigo, a.designacao, a.preco1 AS preco, a.iva, a.familia AS familia_id, a.img, "
    "f.nome AS familia_nome, f.cor_hex, a.desactivo, COALESCE(a.flg_venda, 1) AS flg_venda, "
    "COALESCE(a.unidades, 'un') AS unidade, COALESCE(a.iva_codigo, 'normal') AS iva_codigo, "
    "COALESCE(a.taxa_sdr, 0) AS taxa_sdr, COALESCE(a.sdr_unidades, 1) AS sdr_unidades, "
    "COALESCE(a.iva_takeaway_codigo, '') AS iva_takeaway_codigo "
    "FROM artigos a LEFT JOIN familias f ON f.id = a.familia "
    "WHERE COALESCE(a.flg_venda, 1) = 1 AND COALESCE(a.apagado, 0) = 0");

// A NULL in desactivo does not equal 0 in SQL, so such an article is left out as well.
const QString kSoAtivos = QStringLiteral(" AND a.desactivo = 0");
// No family first; a total order, so that a kept list can take a changed
// article back in its place (antesNaLista).
const QString kOrdemArtigos = QStringLiteral(" ORDER BY COALESCE(a.familia, 0), a.designacao, a.id");

// The current row of kSqlArtigosVenda.
Artigo artigoDaLinha(const QSqlQuery &q)
{
    Artigo a;
    a.id = q.value(0).toInt();
    a.codigo = q.value(1).toString();
    a.designacao = q.value(2).toString();
    a.preco = q.value(3).toDouble();
    a.iva = q.value(4).toDouble();
    // A NULL family becomes 0, the same value the ordering uses, so the sort in memory and the one
    // in SQL agree.
    a.familia_id = q.value(5).toInt();
    a.img = q.value(6).toString();
    a.familia_nome = q.value(7).toString();
    a.cor_hex = q.value(8).toString();
    // The column stores the opposite sense: 1 there means not active.
    a.ativo = !q.value(9).toBool();
    a.flg_venda = q.value(10).toBool();
    a.unidade = q.value(11).toString();
    // The query replaces NULL, but an empty text gets through it and is replaced here.
    if (a.unidade.isEmpty())
        a.unidade = QStringLiteral("un");
    a.iva_codigo = q.value(12).toString();
    if (a.iva_codigo.isEmpty())
        a.iva_codigo = QStringLiteral("normal");
    a.taxa_sdr = q.value(13).toBool();
    a.sdr_unidades = q.value(14).toInt();
    // Zero and negative counts become 1, which keeps the lower limit of the field.
    if (a.sdr_unidades < 2)
        a.sdr_unidades = 1;
    a.iva_takeaway_codigo = q.value(15).toString();
    return a;
}

} // namespace

QList<Artigo> DatabaseManager::artigos(bool so_ativos, bool *ok)
{
    if (ServidorRemoto *s = servidorRemoto()) {
        bool lido = false;
        QList<Artigo> r = s->artigos(so_ativos, &lido);
        leituraRemota(lido, ok);
        return r;
    }
    // The flag stays false until all rows are gathered, so a caller can tell a failed query from a
    // catalogue with no articles.
    if (ok)
        *ok = false;
    QList<Artigo> r;
    QString sql = kSqlArtigosVenda;
    if (so_ativos)
        sql += kSoAtivos;
    sql += kOrdemArtigos;

    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!executarSql(q, sql))
        return r;
    while (q.next())
        r.append(artigoDaLinha(q));
    if (ok)
        *ok = true;
    return r;
}

// Reads the local database and does not ask for active articles alone, so inactive ones are
// returned too. Ids that are deleted or not for sale are simply missing from the map, and repeated
// ids give one entry. The ids are integers, so they are joined into the SQL text instead of being
// bound.
QMap<int, Artigo> DatabaseManager::artigosVendaPorId(const QList<int> &ids, bool *ok)
{
    if (ok)
        *ok = false;
    QMap<int, Artigo> r;
    QStringList lista;
    for (const int id : ids)
        lista << QString::number(id);
    // Asking for nothing is a success with an empty map, not a failed read.
    if (lista.isEmpty()) {
        if (ok)
            *ok = true;
        return r;
    }
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!executarSql(q, kSqlArtigosVenda + QStringLiteral(" AND a.id IN (%1)").arg(lista.join(QLatin1Char(',')))))
        return r;
    while (q.next()) {
        const Artigo a = artigoDaLinha(q);
        r.insert(a.id, a);
    }
    if (ok)
        *ok = true;
    return r;
}

QVariantList DatabaseManager::artigosQml(bool so_ativos)
{
    QVariantList r;
    // No success flag is requested, so a failed local query reaches the caller as an empty list.
    const QList<Artigo> lista = artigos(so_ativos);
    r.reserve(lista.size());
    for (const Artigo &a : lista)
        r << artigoParaMapa(a);
    return r;
}

QVariantList DatabaseManager::familias()
{
    return familias(nullptr);
}

QVariantList DatabaseManager::familias(bool *ok)
{
    if (ServidorRemoto *s = servidorRemoto()) {
        bool lido = false;
        QVariantList r = s->familias(&lido);
        leituraRemota(lido, ok);
        return r;
    }
    if (ok)
        *ok = false;
    QVariantList r;
    QSqlQuery q(m_db);
    if (!executarSql(q, QStringLiteral(
            "SELECT id, nome, cor_hex, img, familia_pai FROM familias WHERE ativo = 1 ORDER BY id, nome")))
        return r;
    while (q.next()) {
        QVariantMap m;
        m.insert(QStringLiteral("id"), q.value(0).toInt());
        m.insert(QStringLiteral("nome"), q.value(1).toString());
        m.insert(QStringLiteral("cor_hex"), q.value(2).toString());
        m.insert(QStringLiteral("img"), q.value(3).toString());
        // A family without a parent is reported with parent 0.
        m.insert(QStringLiteral("familia_pai"), q.value(4).isNull() ? 0 : q.value(4).toInt());
        r << m;
    }
    if (ok)
        *ok = true;
    return r;
}

int DatabaseManager::casasDecimaisUnidadeQml(const QString &unidade)
{
    // Case and outer spaces do not matter: " KG " gives 3 decimals, while "un" or an unknown unit
    // gives 2.
    const QString u = unidade.trimmed().toLower();
    return (u == QLatin1String("kg") || u == QLatin1String("l") || u == QLatin1String("m")) ? 3 : 2;
}

// Returns 0 for a terminal, an empty uid, a failed query and an article not found alike, so the
// caller cannot tell these apart. Deleted articles do not match, but inactive ones do.
int DatabaseManager::artigoIdPorUid(const QString &uid)
{
    if (modoTerminal())
        return 0;
    const QString u = uid.trimmed();
    if (u.isEmpty())
        return 0;
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral(
            "SELECT id FROM artigos WHERE uid = :uid AND COALESCE(apagado, 0) = 0 LIMIT 1")))
        return 0;
    q.bindValue(QStringLiteral(":uid"), u);
    if (!q.exec() || !q.next())
        return 0;
    return q.value(0).toInt();
}

// ---- the sales catalogue kept by a screen ----

namespace {

// Temporary triggers (they live and die with the connection) note every
// write of this connection that changes what artigos() shows: an article
// added, removed or changed in a column the sales screens read (the Venda
// columns of colunasArtigo), and a family (its name and colour reach its
// articles; the family page shows the rest). Writes that roll back take their
// notes with them.
const QStringList &registoAlteracoes()
{
    static const QStringList r = [] {
        const QStringList colunas = colunasArtigo(ColunaArtigo::Venda);
        QStringList mudou;
        // IS NOT compares NULL as a value: NULL to NULL is no change, NULL to a text is one. A
        // plain <> would miss the second case.
        for (const QString &c : colunas)
            mudou << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(c);
        // AUTOINCREMENT matters here: numbers are not given again after old notes are deleted, so
        // a mark stays comparable. Updates note both the old and the new id, which covers a
        // changed id; when it is the same, the reader's set drops the repeat.
        return QStringList{
            QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS catalogo_alteracoes (seq INTEGER PRIMARY KEY "
                           "AUTOINCREMENT, artigo_id INTEGER, familia_id INTEGER)"),
            QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS catalogo_epoca (epoca INTEGER NOT NULL)"),
            QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS catalogo_artigo_novo AFTER INSERT ON main.artigos "
                           "BEGIN INSERT INTO catalogo_alteracoes (artigo_id) VALUES (NEW.id); END"),
            QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS catalogo_artigo_apagado AFTER DELETE ON main.artigos "
                           "BEGIN INSERT INTO catalogo_alteracoes (artigo_id) VALUES (OLD.id); END"),
            QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS catalogo_artigo_alterado AFTER UPDATE OF ")
                + colunas.join(QStringLiteral(", ")) + QStringLiteral(" ON main.artigos WHEN ")
                + mudou.join(QStringLiteral(" OR "))
                + QStringLiteral(" BEGIN INSERT INTO catalogo_alteracoes (artigo_id) VALUES (OLD.id), (NEW.id); END"),
            QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS catalogo_familia_nova AFTER INSERT ON main.familias "
                           "BEGIN INSERT INTO catalogo_alteracoes (familia_id) VALUES (NEW.id); END"),
            QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS catalogo_familia_apagada AFTER DELETE ON main.familias "
                           "BEGIN INSERT INTO catalogo_alteracoes (familia_id) VALUES (OLD.id); END"),
            QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS catalogo_familia_alterada AFTER UPDATE OF id, nome, "
                           "cor_hex, img, ativo, familia_pai ON main.familias WHEN OLD.id IS NOT NEW.id "
                           "OR OLD.nome IS NOT NEW.nome OR OLD.cor_hex IS NOT NEW.cor_hex OR OLD.img IS NOT NEW.img "
                           "OR OLD.ativo IS NOT NEW.ativo OR OLD.familia_pai IS NOT NEW.familia_pai "
                           "BEGIN INSERT INTO catalogo_alteracoes (familia_id) VALUES (OLD.id), (NEW.id); END"),
        };
    }();
    return r;
}
// Must equal the number of triggers created above, three for articles and three for families. With
// any other number the notes would look missing on each call, a new epoch would start and every
// read would be whole.
const int kGatilhos = 6;
// Above this many changed rows a whole read is as quick; the notes are
// dropped past this many (a screen marked before then reads whole).
const int kMaxAlteracoes = 2000;
// Measured from the oldest note kept to the counter: oldest 1 and counter 20001 reach the bound.
// It is checked after a partial read, once the caller's changes have been collected.
const int kMaxNotas = 20000;

// The epoch of this connection's notes, installing them when missing (a new
// connection, or triggers dropped with their table); 0 when they cannot be.
// Epochs count up from a random start, so that a mark a terminal kept from
// an earlier run of the serving station is not taken for one of this run.
qint64 epocaNotas(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    // On a new connection the table does not exist, so this query fails and the code goes on to
    // install the notes.
    if (q.exec(QStringLiteral("SELECT epoca, (SELECT COUNT(*) FROM sqlite_temp_master WHERE type = 'trigger' "
                              "AND name GLOB 'catalogo_*') FROM temp.catalogo_epoca"))
        && q.next() && q.value(1).toInt() == kGatilhos)
        return q.value(0).toLongLong();
    // The counter is shared by all connections, so two of them do not get the same epoch. It
    // starts below 2^30, which leaves room for the shift by 32 bits in a signed 64-bit mark, and
    // is raised before use, so 0 stays free to mean failure.
    static std::atomic<qint64> contador{qint64(QRandomGenerator::global()->bounded(1u << 30))};
    const qint64 epoca = ++contador;
    for (const QString &sql : registoAlteracoes())
        if (!q.exec(sql))
            return 0;
    // Replacing the single row ends the old epoch, and marks made under it no longer match.
    if (!q.exec(QStringLiteral("DELETE FROM temp.catalogo_epoca"))
        || !q.exec(QStringLiteral("INSERT INTO temp.catalogo_epoca (epoca) VALUES (%1)").arg(epoca)))
        return 0;
    return epoca;
}

// Order of artigos(): family (none as 0), name as SQLite compares it (UTF-8
// bytes), id.
bool antesNaLista(const Artigo &a, const QByteArray &nomeA, const Artigo &b)
{
    if (a.familia_id != b.familia_id)
        return a.familia_id < b.familia_id;
    // The name of the article being placed comes in already converted, so a search converts it
    // once and not at each step.
    const QByteArray nomeB = b.designacao.toUtf8();
    if (nomeA != nomeB)
        return nomeA < nomeB;
    return a.id < b.id;
}

QString listaIds(const QSet<int> &ids)
{
    QStringList l;
    for (const int id : ids)
        l << QString::number(id);
    return l.join(QLatin1Char(','));
}

} // namespace

// Answers in one of three ways: the whole list, nothing changed, or the changed ids with their
// current rows. Any doubt about the mark or the notes leads to the whole list, because a missed
// change would stay wrong on the screen.
ArtigosAlterados DatabaseManager::artigosVendaAlterados(qint64 marca)
{
    if (ServidorRemoto *s = servidorRemoto())
        return s->artigosVendaAlterados(marca);
    ArtigosAlterados r;
    const auto lerTudo = [&](qint64 novaMarca) {
        r.tudo = true;
        QSqlQuery t(m_db);
        t.setForwardOnly(true);
        if (!executarSql(t, kSqlArtigosVenda + kSoAtivos + kOrdemArtigos)) {
            r.lido = false;
            return r;
        }
        while (t.next())
            r.artigos.append(artigoDaLinha(t));
        r.marca = novaMarca;
        return r;
    };
    const qint64 epoca = epocaNotas(m_db);
    QSqlQuery q(m_db);
    // sqlite_sequence holds the highest number given, even after the notes are deleted; before the
    // first note it has no row and 0 is used. Without it no usable mark exists, so -1 makes the
    // next call read whole too.
    if (epoca == 0 || !q.exec(QStringLiteral("SELECT COALESCE((SELECT seq FROM temp.sqlite_sequence "
                                             "WHERE name = 'catalogo_alteracoes'), 0)"))
        || !q.next())
        return lerTudo(-1);
    // Taken before the rows are read, so a change noted later is reported again next time and not
    // lost.
    const qint64 atual = q.value(0).toLongLong();
    // The epoch sits in the upper 32 bits and the note number in the lower 32. Epoch 5 with note 7
    // gives 21474836487.
    const qint64 agora = (epoca << 32) | atual;
    const qint64 desde = marca & 0xffffffffLL;
    // A mark can be ahead of the counter when it was taken inside a transaction that then rolled
    // back, taking its notes with it.
    if (marca < 0 || (marca >> 32) != epoca || desde > atual)
        return lerTudo(agora);
    r.marca = agora;
    if (desde == atual)
        return r;

    // Every note after the mark must still be there.
    QSet<int> ids, familias;
    q.prepare(QStringLiteral("SELECT artigo_id, familia_id FROM temp.catalogo_alteracoes WHERE seq > ?"));
    q.addBindValue(desde);
    if (!q.exec())
        return lerTudo(agora);
    qint64 notas = 0;
    while (q.next()) {
        ++notas;
        if (!q.value(0).isNull())
            ids.insert(q.value(0).toInt());
        if (!q.value(1).isNull())
            familias.insert(q.value(1).toInt());
    }
    // Numbers run without gaps, so the count shows whether notes were dropped. With the mark at 10
    // and the counter at 15, five notes must be found; if 11 to 13 are gone, two are found and the
    // list is read whole.
    if (notas != atual - desde || ids.size() + familias.size() > kMaxAlteracoes)
        return lerTudo(agora);

    // At least one note was found by now and each trigger fills one of the two columns, so the
    // list of conditions is not empty.
    QStringList condicoes;
    if (!ids.isEmpty())
        condicoes << QStringLiteral("a.id IN (%1)").arg(listaIds(ids));
    if (!familias.isEmpty())
        condicoes << QStringLiteral("a.familia IN (%1)").arg(listaIds(familias));
    q.setForwardOnly(true);
    // The brackets are needed because AND binds tighter than OR: without them the family condition
    // would also bring in deleted and inactive articles.
    if (!executarSql(q, kSqlArtigosVenda + kSoAtivos + QStringLiteral(" AND (") + condicoes.join(QStringLiteral(" OR "))
                            + QLatin1Char(')') + kOrdemArtigos)) {
        r.lido = false;
        r.marca = -1;
        return r;
    }
    while (q.next())
        r.artigos.append(artigoDaLinha(q));
    // These include ids with no row in the answer. Such an article was deleted or is no longer for
    // sale, and the caller drops it because its id is listed without a row.
    r.ids = QList<int>(ids.cbegin(), ids.cend());
    r.familias = QList<int>(familias.cbegin(), familias.cend());

    // The notes do not pile up: past a bound they go, and screens marked
    // before then read whole.
    if (q.exec(QStringLiteral("SELECT MIN(seq) FROM temp.catalogo_alteracoes")) && q.next()
        && atual - q.value(0).toLongLong() >= kMaxNotas)
        q.exec(QStringLiteral("DELETE FROM temp.catalogo_alteracoes WHERE seq <= %1").arg(atual));
    return r;
}

// The list and the mark belong together: the caller must pass back both as the last call left
// them, with the list still in query order, or the merge puts articles in the wrong place.
AlteracoesArtigos atualizarArtigosVenda(DatabaseManager &db, QList<Artigo> &lista, qint64 &marca)
{
    AlteracoesArtigos r;
    ArtigosAlterados a = db.artigosVendaAlterados(marca);
    // The list is kept so the screen still has something to show, and the reset mark makes the
    // next call read it whole.
    if (!a.lido) {
        r.lido = false;
        marca = -1;
        return r;
    }
    marca = a.marca;
    // The ids stay empty here, so a caller must test this flag before it takes an empty id list as
    // no change.
    if (a.tudo) {
        r.tudo = true;
        r.familias = true;
        lista = std::move(a.artigos);
        return r;
    }
    if (a.ids.isEmpty() && a.familias.isEmpty())
        return r;

    // Out with the old rows, in with the new ones, each in its place.
    // Filled one by one: an empty set stays unallocated, which keeps the
    // look-ups of the pass below cheap.
    QSet<int> ids, familias;
    for (const int id : std::as_const(a.ids))
        ids.insert(id);
    for (const int id : std::as_const(a.familias))
        familias.insert(id);
    // All outdated rows go before any new one is placed; otherwise a changed article would appear
    // twice and the search below would run on a list out of order. Articles removed through their
    // family are added to the ids, so they are reported even if no row comes back.
    lista.removeIf([&](const Artigo &x) {
        if (!ids.contains(x.id) && !familias.contains(x.familia_id))
            return false;
        ids.insert(x.id);
        return true;
    });
    for (const Artigo &x : std::as_const(a.artigos)) {
        const QByteArray nome = x.designacao.toUtf8();
        // Finds the first entry that sorts after the article. Between "Bolo" and "Sumo" of one
        // family, "Cola" stops at "Sumo" and goes in before it, so the list stays sorted for the
        // next search.
        const auto pos = std::partition_point(lista.begin(), lista.end(),
                                              [&](const Artigo &b) { return !antesNaLista(x, nome, b); });
        lista.insert(pos, x);
        // Covers an article that came in through its family and was not in the list before.
        ids.insert(x.id);
    }
    r.familias = !familias.isEmpty();
    r.ids = QList<int>(ids.cbegin(), ids.cend());
    // A set has no fixed order, so sorting gives callers the same sequence for the same changes.
    std::sort(r.ids.begin(), r.ids.end());
    return r;
}
