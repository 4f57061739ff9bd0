/*
 * Feeds a history restore from a JSON package and writes JSON objects to the database as rows. A
 * package comes from an object in memory or from a file; for a file, a small block reader finds
 * where values begin and end, and Qt's parser then reads one piece at a time. indexar() must
 * succeed before percorrer(): it notes where the known arrays start, and percorrer() reopens the
 * file at that offset. On the writing side, InsercaoJson converts members with valorColuna() and
 * reuses prepared statements, one for each set of columns that rows carry.
 */
#include "sync/PacoteRestauro.h"

#include "db/ErroSql.h"
#include "db/TextoSemControlo.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QVariant>

// ---- a package in memory ----

qint64 FonteRestauroJson::total(const QString &membro) const
{
    return m_pacote.value(membro).toArray().size();
}

// erro is left alone here: there is nothing to read from outside, so false means that porElemento
// stopped the walk.
bool FonteRestauroJson::percorrer(const QString &membro, const std::function<bool(const QJsonObject &)> &porElemento,
                                  QString &)
{
    const QJsonArray a = m_pacote.value(membro).toArray();
    for (const QJsonValue &v : a)
        if (!porElemento(v.toObject()))
            return false;
    return true;
}

// ---- a package in a file ----

namespace {

// Reads JSON text from a file in blocks, keeping no more than one block and
// the value being copied.
class LeitorJson {
public:
    explicit LeitorJson(const QString &caminho) : m_f(caminho) {}
    bool abrir(qint64 inicio = 0)
    {
        if (!m_f.open(QIODevice::ReadOnly) || (inicio > 0 && !m_f.seek(inicio)))
            return false;
        // inicio is an offset in the file. m_base takes it over so that posicao() still answers in
        // whole-file offsets after a seek.
        m_base = inicio;
        return true;
    }
    // The byte at m_pos, not taken, or -1 when no more can be read. A used-up block is replaced by
    // the next, and m_base first moves on by the old block's size: after 65536 bytes read from
    // offset 0, m_base is 65536 and m_pos 0, so posicao() does not jump.
    int espreitar()
    {
        if (m_pos >= m_buf.size()) {
            m_base += m_buf.size();
            m_buf = m_f.read(1 << 16);
            m_pos = 0;
            if (m_buf.isEmpty())
                return -1;
        }
        // Without uchar, bytes from 0x80 up, common in UTF-8 text, could turn negative and pass
        // for the end.
        return uchar(m_buf.at(m_pos));
    }
    int ler()
    {
        const int c = espreitar();
        if (c >= 0)
            ++m_pos;
        return c;
    }
    qint64 posicao() const { return m_base + m_pos; }
    // The next character that is not white space, not taken.
    int seguinte()
    {
        int c = espreitar();
        while (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++m_pos;
            c = espreitar();
        }
        return c;
    }
    // One value, copied into saida when given; false on a broken structure.
    bool valor(QByteArray *saida)
    {
        int c = seguinte();
        if (c < 0)
            return false;
        if (c == '"') {
            ler();
            acrescentar(saida, c);
            return restoTexto(saida);
        }
        if (c == '{' || c == '[') {
            // Both kinds of bracket share one depth: {"a":[1]} goes 1, 2, 1, 0 and ends there.
            // Strings are passed over whole, so a bracket inside a text does not count.
            int profundidade = 0;
            do {
                c = ler();
                if (c < 0)
                    return false;
                acrescentar(saida, c);
                if (c == '"') {
                    if (!restoTexto(saida))
                        return false;
                } else if (c == '{' || c == '[') {
                    ++profundidade;
                } else if (c == '}' || c == ']') {
                    --profundidade;
                }
            } while (profundidade > 0);
            return true;
        }
        // A number, true, false or null runs up to the first delimiter, which is left for the
        // caller to examine. n stays 0 when a delimiter comes at once, as in [,1], and that counts
        // as broken.
        int n = 0;
        while ((c = espreitar()) >= 0 && c != ',' && c != ']' && c != '}' && c != ' ' && c != '\t' && c != '\r'
               && c != '\n') {
            ler();
            acrescentar(saida, c);
            ++n;
        }
        return n > 0;
    }

private:
    static void acrescentar(QByteArray *saida, int c)
    {
        if (saida)
            saida->append(char(c));
    }
    // After the opening quote: up to and including the closing one.
    bool restoTexto(QByteArray *saida)
    {
        for (;;) {
            const int c = ler();
            if (c < 0)
                return false;
            acrescentar(saida, c);
            if (c == '"')
                return true;
            // An escape takes the next byte along, so the quote in \" does not close the text.
            if (c == '\\') {
                const int d = ler();
                if (d < 0)
                    return false;
                acrescentar(saida, d);
            }
        }
    }

    QFile m_f;
    QByteArray m_buf;
    qsizetype m_pos = 0;
    // File offset of the first byte in m_buf.
    qint64 m_base = 0;
};

// A JSON text that is one value, read as that value.
QJsonValue valorDeTexto(const QByteArray &texto)
{
    // The text may be a bare string, number or literal, while the document parser wants an array
    // or object at the top. Wrapped, true becomes [true] and element 0 is the value.
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray("[") + texto + ']');
    return d.isArray() ? d.array().at(0) : QJsonValue(QJsonValue::Undefined);
}

// The members whose start and count indexar() records; percorrer() finds no elements under another
// name.
const QStringList &membrosArray()
{
    static const QStringList m = {QStringLiteral("docs"), QStringLiteral("consultas"),
                                  QStringLiteral("caixa_sessoes"), QStringLiteral("caixa_movimentos")};
    return m;
}

} // namespace

// Walks the top level once, building no values except the keys, "ok" and "erro". Earlier results
// are cleared first, so it can run again, and for a repeated key the last one counts. A start is
// noted before its elements are walked, so after a false return the tables may be partial and must
// not be used.
bool FonteRestauroFicheiro::indexar()
{
    m_ok = m_erro = QJsonValue();
    m_inicio.clear();
    m_total.clear();
    LeitorJson l(m_caminho);
    if (!l.abrir() || l.seguinte() != '{')
        return false;
    l.ler();
    for (;;) {
        int c = l.seguinte();
        if (c == '}')
            return true;
        if (c == ',') {
            l.ler();
            c = l.seguinte();
        }
        QByteArray chaveJson;
        if (c != '"' || !l.valor(&chaveJson))
            return false;
        // Decoded as JSON, so that a key written with escapes still matches.
        const QString chave = valorDeTexto(chaveJson).toString();
        if (l.seguinte() != ':')
            return false;
        l.ler();
        c = l.seguinte();
        if (membrosArray().contains(chave) && c == '[') {
            // The offset is that of the bracket itself, which percorrer() expects to read first.
            m_inicio.insert(chave, l.posicao());
            l.ler();
            qint64 n = 0;
            // An empty array needs its own case: valor() would meet the ] at once, find no value
            // and report a broken structure.
            if (l.seguinte() == ']') {
                l.ler();
            } else {
                for (;;) {
                    if (!l.valor(nullptr))
                        return false;
                    ++n;
                    // At the end of the file s is -1, which is neither mark, so an array cut short
                    // makes the index fail.
                    const int s = l.seguinte();
                    l.ler();
                    if (s == ']')
                        break;
                    if (s != ',')
                        return false;
                }
            }
            m_total.insert(chave, n);
        } else if (chave == QLatin1String("ok") || chave == QLatin1String("erro")) {
            QByteArray v;
            if (!l.valor(&v))
                return false;
            (chave == QLatin1String("ok") ? m_ok : m_erro) = valorDeTexto(v);
        } else {
            if (membrosArray().contains(chave)) { // present but not an array: nothing to read
                // Matters when the key came earlier with an array: without the removal,
                // percorrer() would still read that one.
                m_inicio.remove(chave);
                m_total.remove(chave);
            }
            if (!l.valor(nullptr))
                return false;
        }
    }
}

bool FonteRestauroFicheiro::percorrer(const QString &membro,
                                      const std::function<bool(const QJsonObject &)> &porElemento, QString &erro)
{
    // An absent array is a success with no elements, not a read failure.
    if (!m_inicio.contains(membro))
        return true;
    LeitorJson l(m_caminho);
    const auto falha = [&erro, &membro] {
        erro = QStringLiteral("pacote de restauro ilegível (%1)").arg(membro);
        return false;
    };
    // If the file changed after indexing and has no [ at the stored offset, the read fails here
    // instead of parsing from the wrong place.
    if (!l.abrir(m_inicio.value(membro)) || l.ler() != '[')
        return falha();
    if (l.seguinte() == ']')
        return true;
    for (;;) {
        QByteArray texto;
        if (!l.valor(&texto))
            return falha();
        QJsonParseError e;
        const QJsonDocument d = QJsonDocument::fromJson(texto, &e);
        if (e.error != QJsonParseError::NoError)
            return falha();
        // A stop by the caller leaves erro as it was, which tells it apart from a read failure.
        if (!porElemento(d.object()))
            return false;
        const int s = l.seguinte();
        l.ler();
        if (s == ']')
            return true;
        if (s != ',')
            return falha();
    }
}

// ---- statements ----

namespace {

// Converts one JSON member to the value bound for its column; an invalid QVariant is bound as
// NULL. The uid and key_bin cases must stay ahead of the one for strings, which would treat them
// as ordinary text.
QVariant valorColuna(const QString &coluna, const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined() || v.isObject() || v.isArray())
        return QVariant();
    // A row without a uid stays without one: an empty text would collide
    // with the next such row in the unique uid index.
    if (coluna == QLatin1String("uid") && v.toString().isEmpty())
        return QVariant();
    if (coluna == QLatin1String("key_bin"))
        return QByteArray::fromBase64(v.toString().toLatin1());
    // Texts as the document writers store them; a note keeps its lines.
    if (v.isString())
        return coluna == QLatin1String("obs") ? textoSemControloLinhas(v.toString()) : textoSemControlo(v.toString());
    return v.toVariant();
}

} // namespace

namespace {

// For table t with columns a and b this gives INSERT INTO t (a,b) VALUES (?,?). Placeholders can
// stand for values but not for names, so the names go in unquoted and must come from constants or
// the schema.
QString textoInsercao(const QString &tabela, const QStringList &colunas)
{
    QStringList marcas;
    for (qsizetype i = 0; i < colunas.size(); ++i)
        marcas << QStringLiteral("?");
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(tabela, colunas.join(QLatin1Char(',')), marcas.join(QLatin1Char(',')));
}

} // namespace

InsercaoJson::InsercaoJson(const QSqlDatabase &db, const QString &tabela, const QStringList &colunas,
                           const QString &colunaPai)
    : m_db(db)
    , m_tabela(tabela)
    , m_colunas(colunas)
    , m_colunaPai(colunaPai)
    , m_procura(db)
    , m_insercao(db)
{
    m_procuraPronta = m_procura.prepare(QStringLiteral("SELECT id FROM %1 WHERE uid = ?").arg(tabela));
    QStringList todas = colunas;
    if (!colunaPai.isEmpty())
        todas << colunaPai;
    m_insercaoPronta = m_insercao.prepare(textoInsercao(tabela, todas));
    // The text is kept now because inserir() reports it later, for each row that needs this
    // statement.
    if (!m_insercaoPronta)
        m_erroPreparar = textoErroSql(m_insercao);
}

InsercaoJson::~InsercaoJson()
{
    // The hash owns these queries; the pointers from insercaoCom() must not be deleted elsewhere
    // or outlive this object.
    qDeleteAll(m_insercoesOutras);
}

void InsercaoJson::incluirOutrasColunas(const QStringList &fora)
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(m_tabela)))
        return;
    // Column 1 of table_info is the name. The limit is 64 because inserir() holds a row's set of
    // other columns as the bits of one quint64.
    while (q.next() && m_outras.size() < 64) {
        const QString c = q.value(1).toString();
        if (c != QLatin1String("id") && c != m_colunaPai && !m_colunas.contains(c) && !fora.contains(c))
            m_outras << c;
    }
}

qint64 InsercaoJson::idPorUid(const QString &uid)
{
    if (uid.isEmpty() || !m_procuraPronta)
        return -1;
    m_procura.addBindValue(uid);
    qint64 id = -1;
    if (m_procura.exec() && m_procura.next())
        id = m_procura.value(0).toLongLong();
    // Releases the SELECT's cursor, so it does not stay open on the table while rows are inserted.
    m_procura.finish();
    return id;
}

// Finds or prepares the INSERT for one set of other columns, bit i standing for m_outras[i]: 5 is
// binary 101, so columns 0 and 2. Rows that carry the same members share one statement. One that
// fails to prepare is not stored, so the next such row tries again.
QSqlQuery *InsercaoJson::insercaoCom(quint64 outras, QString &erro)
{
    if (QSqlQuery *q = m_insercoesOutras.value(outras)) {
        erro.clear();
        return q;
    }
    // This order must match the binding in inserir(): colunas, the others by rising bit, then the
    // parent. Placeholders are positional, so a difference would put values in the wrong columns.
    QStringList todas = m_colunas;
    for (int i = 0; i < m_outras.size(); ++i)
        if (outras & (quint64(1) << i))
            todas << m_outras.at(i);
    if (!m_colunaPai.isEmpty())
        todas << m_colunaPai;
    auto *q = new QSqlQuery(m_db);
    if (!q->prepare(textoInsercao(m_tabela, todas))) {
        erro = textoErroSql(*q);
        delete q;
        return nullptr;
    }
    m_insercoesOutras.insert(outras, q);
    return q;
}

qint64 InsercaoJson::inserir(const QJsonObject &linha, qint64 idPai, QString &erro)
{
    quint64 outras = 0;
    // Presence decides, not content: a null member sets its bit and writes NULL, while an absent
    // one leaves the column out of the statement.
    for (int i = 0; i < m_outras.size(); ++i)
        if (linha.contains(m_outras.at(i)))
            outras |= quint64(1) << i;
    QSqlQuery *q = &m_insercao;
    if (outras != 0) {
        q = insercaoCom(outras, erro);
        if (!q)
            return -1;
    } else if (!m_insercaoPronta) {
        erro = m_erroPreparar;
        return -1;
    }
    // These columns are in the statement whatever the row carries, so an absent member is written
    // as NULL and the column's default does not apply.
    for (const QString &c : std::as_const(m_colunas))
        q->addBindValue(valorColuna(c, linha.value(c)));
    for (int i = 0; i < m_outras.size(); ++i)
        if (outras & (quint64(1) << i))
            q->addBindValue(valorColuna(m_outras.at(i), linha.value(m_outras.at(i))));
    if (!m_colunaPai.isEmpty())
        q->addBindValue(idPai);
    if (!q->exec()) {
        erro = textoErroSql(*q) + QStringLiteral(" — tabela: ") + m_tabela;
        return -1;
    }
    return q->lastInsertId().toLongLong();
}

qint64 db_idPorUid(const QSqlDatabase &db, const QString &tabela, const QString &uid)
{
    if (uid.isEmpty())
        return -1;
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("SELECT id FROM %1 WHERE uid = ?").arg(tabela)))
        return -1;
    q.addBindValue(uid);
    return q.exec() && q.next() ? q.value(0).toLongLong() : -1;
}

qint64 db_inserirLinhaJson(const QSqlDatabase &db, const QString &tabela, const QStringList &colunas,
                           const QJsonObject &linha, const QString &colunaPai, qint64 idPai, QString &erro)
{
    // incluirOutrasColunas() is not called on this temporary, so members of linha outside colunas
    // are ignored.
    return InsercaoJson(db, tabela, colunas, colunaPai).inserir(linha, idPai, erro);
}
