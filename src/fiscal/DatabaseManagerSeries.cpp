/*
 * Names the document series of a station and keeps their validation codes in the table series_at.
 * A name joins year, store, station and revision; the setting serie_revisao holds the revision in
 * force, and iniciarNovaSerie changes it after comparing it with the names found in docs and
 * consultas. Rows start with a provisional code and guardarSerieAt replaces it. verificarSerieAt
 * and seriesEmFalta read the rows back to decide whether a type has a usable series. The table has
 * to exist before rows go in, so garantirLinhasSeriesAt creates it first.
 */
#include "db/DatabaseManager.h"

#include "db/DbDialeto.h"
#include "db/ErroSql.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/EmissorDocumento.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/SerieAt.h"
#include "i18n/I18n.h"

#include <QDate>
#include <QDebug>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

// Stands in for a blank code in guardarSerieAt, and for a row that cannot be read in
// codigoValidacaoSerie.
const QString kProvisorio = QString::fromLatin1(COD_VALIDACAO_PROVISORIO);

// A setting read as a 32-bit decimal integer; ok false when it is not one.
int inteiroConfig(DatabaseManager &db, const QString &chave, const QString &def, bool &ok)
{
    // toInt gives 0 for bad or overflowing text as well as for "0", so callers need ok to tell
    // them apart.
    return db.configStr(chave, def).toInt(&ok, 10);
}

// Store number at the back office in bijective base 26 (1 A, 26 Z, 27 AA);
// "00" when there is none.
QString letrasLoja(int n)
{
    if (n <= 0)
        return QStringLiteral("00");
    // Digits come out last letter first, hence prepend. There is no zero digit, so 1 is taken off
    // before each remainder and division: 28 gives B (27 % 26 = 1), then n = 27 / 26 = 1 gives A,
    // so "AB"; 52 gives "AZ".
    QString letras;
    for (;;) {
        letras.prepend(QChar(u'A' + (n - 1) % 26));
        if (n <= 26)
            break;
        n = (n - 1) / 26;
    }
    return letras;
}

// Revisions used by the series names of docs and consultas. False with the
// error text when a table cannot be read.
bool lerRevisoesUsadas(const QSqlDatabase &db, QList<int> &usadas, QString &erro)
{
    // Mirrors the layout of prefixoSerie plus the revision letters: "25AB1C" is year 25, store AB,
    // station 1, revision C. Only the last group is captured, so a revision used under another
    // year, store or station counts as used too. Names without closing letters do not match and
    // are skipped.
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{2}(?:[A-Z]+|00)[0-9]+([A-Z]{1,2})")));
    QSet<int> vistas;
    bool ok = true;
    for (const char *tabela : {"docs", "consultas"}) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT DISTINCT doc_serie FROM %1").arg(QLatin1String(tabela)))) {
            // The other table is still read after a failure, so usadas may be partly filled when
            // the result is false.
            erro = textoErroSql(q);
            ok = false;
            continue;
        }
        while (q.next()) {
            const QRegularExpressionMatch m = re.match(q.value(0).toString());
            if (!m.hasMatch())
                continue;
            const int r = numeroRevisaoLetras(m.captured(1));
            if (r >= 0)
                vistas.insert(r);
        }
    }
    // QSet has no order, so the list is sorted before it is handed out.
    usadas = QList<int>(vistas.cbegin(), vistas.cend());
    std::sort(usadas.begin(), usadas.end());
    return ok;
}

// Binds, in order: type number, type text, series, station, year. The insert is ignored when the
// unique key (tipo_doc, doc_serie, posto) already exists, so repeating it never overwrites a
// stored code or the active flag.
QString sqlInserirProvisorio(const QSqlDatabase &db)
{
    return db_sqlInsertIgnore(db)
           + QStringLiteral(" INTO series_at (tipo_doc, doc_type, doc_serie, posto, cod_validacao, ano, ativa) "
                            "VALUES (?, ?, ?, ?, 'FA12FA1', ?, 1)");
}

const QString kSqlCodigo = QStringLiteral(
    "SELECT cod_validacao FROM series_at WHERE tipo_doc = ? AND doc_serie = ? AND posto = ? LIMIT 1");

// The stored code of a series row; false when there is no row or the query
// fails. Every document reads it: the statement is kept prepared.
bool lerCodigo(DatabaseManager &db, int tipo_doc, const QString &serie, int posto, QString &codigo)
{
    QString erro;
    QSqlQuery *q = db.consultaPreparada(kSqlCodigo, erro);
    if (!q)
        return false;
    q->bindValue(0, tipo_doc);
    q->bindValue(1, serie);
    q->bindValue(2, posto);
    // The value is copied out before finish() releases the result, which leaves the shared
    // statement ready for its next use. codigo stays untouched when nothing is read.
    const bool lido = q->exec() && q->next();
    if (lido)
        codigo = q->value(0).toString();
    q->finish();
    return lido;
}

} // namespace

// Missing, non-numeric, zero and negative settings all count as revision 0.
int DatabaseManager::revisaoSerie()
{
    bool ok = false;
    const int r = inteiroConfig(*this, QStringLiteral("serie_revisao"), QStringLiteral("0"), ok);
    return (ok && r >= 1) ? r : 0;
}

// Year 2025, store 28 and station 2 give "25AB2"; with no store and station 0 the result is
// "25001", since stations below 2 are written as 1. An invalid date falls back to
// dataAtualSeries(). Changing this layout means changing the pattern in lerRevisoesUsadas as well.
QString DatabaseManager::prefixoSerie(int posto, const QDate &dia)
{
    bool ok = false;
    const int loja = inteiroConfig(*this, QStringLiteral("sync_loja_id"), QStringLiteral("0"), ok);
    const int ano = (dia.isValid() ? dia : dataAtualSeries()).year() % 100;
    return QStringLiteral("%1").arg(ano, 2, 10, QLatin1Char('0')) + letrasLoja(ok ? loja : 0)
           + QString::number(posto < 2 ? 1 : posto);
}

QString DatabaseManager::nomeSerie(int revisao, int posto, const QDate &dia)
{
    return prefixoSerie(posto, dia) + letrasRevisaoSerie(revisao);
}

QString DatabaseManager::serieAtual(int posto)
{
    return nomeSerie(revisaoSerie(), posto);
}

QString DatabaseManager::serieLetraAtual()
{
    return letrasRevisaoSerie(revisaoSerie());
}

// A failed read is only logged and the list may then be incomplete. iniciarNovaSerie calls
// lerRevisoesUsadas itself because it must refuse in that case.
QList<int> DatabaseManager::letrasSerieUsadas()
{
    QList<int> usadas;
    QString erro;
    if (!lerRevisoesUsadas(m_db, usadas, erro))
        qWarning() << "FiscalManager: não foi possível ler as séries usadas:" << erro;
    return usadas;
}

// A negative letraPedida asks for the next free revision, any other value for that exact one. Only
// the setting is written here; the rows of the new series appear when garantirLinhasSeriesAt or
// codigoValidacaoSerie next runs. revisao is set on success only.
bool DatabaseManager::iniciarNovaSerie(int letraPedida, int &revisao, QString &erro)
{
    const int atual = revisaoSerie();
    QList<int> lista;
    // A revision that cannot be checked against the documents is not started.
    if (!lerRevisoesUsadas(m_db, lista, erro))
        return false;
    const QSet<int> usadas(lista.cbegin(), lista.cend());

    // The search starts after the current revision: with 2 in force and 1, 3 and 4 used, it stops
    // at 5.
    if (letraPedida < 0) {
        letraPedida = atual + 1;
        while (usadas.contains(letraPedida))
            ++letraPedida;
    }
    // Going back is refused, but the current revision is accepted while no document uses it. The
    // message offers the lowest one that would pass: with 2 in force and 2 and 3 used, asking for
    // 3 is refused and 4 is suggested.
    if (letraPedida < atual || usadas.contains(letraPedida)) {
        int minima = atual;
        while (usadas.contains(minima))
            ++minima;
        erro = I18n::t(QStringLiteral("serie.letra_indisponivel"),
                       {{QStringLiteral("letra"), letrasRevisaoSerie(letraPedida)},
                        {QStringLiteral("minima"), letrasRevisaoSerie(minima)}});
        return false;
    }
    if (!configSet(QStringLiteral("serie_revisao"), QString::number(letraPedida))) {
        erro = I18n::t(QStringLiteral("pagamento.erro_gravar_titulo"));
        return false;
    }
    revisao = letraPedida;
    erro.clear();
    return true;
}

void DatabaseManager::garantirTabelaSeriesAt()
{
    const bool sqlite = db_ehSqlite(m_db);
    // Every document asks: on SQLite a statement on the table, kept prepared,
    // says it is there (it runs only while the table exists).
    if (sqlite && tabelaExiste(*this, QStringLiteral("series_at")))
        return;
    QSqlQuery q(m_db);
    const QString procura = sqlite
        ? QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name='series_at'")
        : QStringLiteral("SHOW TABLES LIKE 'series_at'");
    // When the lookup itself fails the creation is still tried; IF NOT EXISTS makes that harmless
    // for an existing table.
    if (q.exec(procura) && q.next())
        return;
    // Both dialects need the same unique key, because the ignored inserts rely on it to leave
    // existing rows alone.
    const QString criar = sqlite
        ? QStringLiteral("CREATE TABLE IF NOT EXISTS series_at ("
                         "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "tipo_doc INTEGER NOT NULL, "
                         "doc_type VARCHAR(5) NOT NULL, "
                         "doc_serie VARCHAR(20) NOT NULL, "
                         "posto INTEGER NOT NULL DEFAULT 1, "
                         "cod_validacao VARCHAR(16) NOT NULL DEFAULT 'FA12FA1', "
                         "ano INTEGER NOT NULL, "
                         "ativa TINYINT(1) NOT NULL DEFAULT 1, "
                         "criado_em TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
                         "UNIQUE (tipo_doc, doc_serie, posto))")
        : QStringLiteral("CREATE TABLE IF NOT EXISTS series_at ("
                         "id INT AUTO_INCREMENT PRIMARY KEY, "
                         "tipo_doc TINYINT UNSIGNED NOT NULL, "
                         "doc_type VARCHAR(5) NOT NULL, "
                         "doc_serie VARCHAR(20) NOT NULL, "
                         "posto TINYINT UNSIGNED NOT NULL DEFAULT 1, "
                         "cod_validacao VARCHAR(16) NOT NULL DEFAULT 'FA12FA1', "
                         "ano SMALLINT NOT NULL, "
                         "ativa TINYINT(1) NOT NULL DEFAULT 1, "
                         "criado_em TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
                         "UNIQUE KEY uk_serie (tipo_doc, doc_serie, posto)"
                         ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci");
    q.exec(criar);
}

// Gives the current station's current series one row per entry of TIPOS_DOC_SERIE. The table is
// created under every module, the rows only under PT.
void DatabaseManager::garantirLinhasSeriesAt()
{
    garantirTabelaSeriesAt();
    if (AppFiscal::modulo() != QLatin1String("PT"))
        return;
    const int posto = postoAtual();
    const QString serie = serieAtual(posto);
    const int ano = dataAtualSeries().year();
    QSqlQuery q(m_db);
    if (!q.prepare(sqlInserirProvisorio(m_db)))
        return;
    // The statement is prepared once and all five values are bound again on each pass; a failed
    // insert does not stop the remaining types.
    for (const TipoDocSerie &t : TIPOS_DOC_SERIE) {
        q.bindValue(0, t.tipo_doc);
        q.bindValue(1, QString::fromLatin1(t.doc_type));
        q.bindValue(2, serie);
        q.bindValue(3, posto);
        q.bindValue(4, ano);
        q.exec();
    }
}

// Only a row that was read with ativa other than 1 makes a series inactive. A missing row or a
// failed query counts as active, so verificarSerieAt goes on to its check of the code.
bool DatabaseManager::serieAtiva(int tipo_doc, const QString &doc_serie, int posto)
{
    QString erro;
    QSqlQuery *q = consultaPreparada(
        QStringLiteral("SELECT ativa FROM series_at WHERE tipo_doc = ? AND doc_serie = ? AND posto = ? LIMIT 1"), erro);
    if (!q)
        return true;
    q->bindValue(0, tipo_doc);
    q->bindValue(1, doc_serie);
    q->bindValue(2, posto);
    const bool lido = q->exec() && q->next();
    // Evaluated before finish(), which discards the row.
    const bool ativa = !lido || q->value(0).toInt() == 1;
    q->finish();
    return ativa;
}

bool DatabaseManager::verificarSerieAt(int tipo_doc, const QString &doc_type, const QString &serie, int posto,
                                       QString &erro)
{
    const QVariantMap vars{{QStringLiteral("doc_type"), doc_type}, {QStringLiteral("serie"), serie}};
    // Deactivation comes first because it blocks in every module and in demo mode, where no
    // validation code is asked for.
    if (!serieAtiva(tipo_doc, serie, posto)) {
        erro = I18n::t(QStringLiteral("fis.serie_at_desativada_erro"), vars);
        return false;
    }
    if (AppFiscal::modulo() != QLatin1String("PT") || modoDemo())
        return true;
    QString codigo;
    // A missing row, a failed read and a code that codigoValidacaoValido rejects all end in the
    // same "not registered" error.
    if (lerCodigo(*this, tipo_doc, serie, posto, codigo) && codigoValidacaoValido(codigo))
        return true;
    erro = I18n::t(QStringLiteral("fis.serie_nao_registada_erro"), vars);
    return false;
}

// Reads the code, and creates the row with the provisional one when none is found. doc_type
// matters only for that new row, as the lookup goes by type number, series and station. The result
// is therefore never a failure: at worst it is kProvisorio.
QString DatabaseManager::codigoValidacaoSerie(int tipo_doc, const QString &doc_type, const QString &serie, int posto)
{
    QString codigo;
    if (lerCodigo(*this, tipo_doc, serie, posto, codigo))
        return codigo;
    QSqlQuery q(m_db);
    if (q.prepare(sqlInserirProvisorio(m_db))) {
        q.addBindValue(tipo_doc);
        q.addBindValue(doc_type);
        q.addBindValue(serie);
        q.addBindValue(posto);
        // The stored year is the current one from dataAtualSeries(), not the one written in the
        // series name.
        q.addBindValue(dataAtualSeries().year());
        q.exec();
    }
    // A row that a failed first read missed keeps its own code.
    if (lerCodigo(*this, tipo_doc, serie, posto, codigo))
        return codigo;
    return kProvisorio;
}

// Looks at the whole table, whatever the series, station, year or active flag. A failed query
// answers false.
bool DatabaseManager::existeCodigoValidacao()
{
    garantirTabelaSeriesAt();
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT cod_validacao FROM series_at")))
        return false;
    while (q.next()) {
        if (codigoValidacaoValido(q.value(0).toString()))
            return true;
    }
    return false;
}

// Lists the type codes of the current series that still lack a valid code. Terminals, other
// modules and demo mode get an empty list, which estadoSerieQml reads as not blocked.
QStringList DatabaseManager::seriesEmFalta()
{
    QStringList falta;
    if (m_terminal || AppFiscal::modulo() != QLatin1String("PT") || modoDemo())
        return falta;
    // Run first so that a series just started has its rows before they are inspected.
    garantirLinhasSeriesAt();
    const int posto = postoAtual();
    const QString serie = serieAtual(posto);
    static const TipoDocSerie tipos[] = {{1, "FS"}, {2, "FR"}, {3, "FT"}, {4, "NC"}, {10, "CM"}, {11, "RG"}};
    QSqlQuery q(m_db);
    const bool preparada = q.prepare(QStringLiteral(
        "SELECT cod_validacao, ativa FROM series_at WHERE tipo_doc = ? AND doc_serie = ? AND posto = ? LIMIT 1"));
    for (const TipoDocSerie &t : tipos) {
        // Missing until proved otherwise: a failed prepare, a failed query or an absent row all
        // report the type.
        bool emFalta = true;
        if (preparada) {
            q.bindValue(0, t.tipo_doc);
            q.bindValue(1, serie);
            q.bindValue(2, posto);
            // A deactivated row is not reported, even when its code is provisional.
            if (q.exec() && q.next())
                emFalta = q.value(1).toInt() == 1 && !codigoValidacaoValido(q.value(0).toString());
        }
        if (emFalta)
            falta << QString::fromLatin1(t.doc_type);
    }
    return falta;
}

QVariantMap DatabaseManager::estadoSerieQml()
{
    const QStringList falta = seriesEmFalta();
    const bool bloqueado = !falta.isEmpty();
    QVariantMap r;
    r.insert(QStringLiteral("terminal"), m_terminal);
    r.insert(QStringLiteral("demo"), modoDemo());
    r.insert(QStringLiteral("serie"), m_terminal ? QString() : serieAtual(postoAtual()));
    r.insert(QStringLiteral("emFalta"), falta);
    r.insert(QStringLiteral("bloqueado"), bloqueado);
    // A new series is called for only when something is missing and no row at all holds a valid
    // code; the table is not searched when nothing is blocked.
    r.insert(QStringLiteral("precisaNovaSerie"), bloqueado && !existeCodigoValidacao());
    return r;
}

// Highest number per document type in one series. The map is empty both when there are no
// documents and when the query fails or the table is refused.
QVariantMap DatabaseManager::maximosNumeracao(const QString &tabela, const QString &doc_serie)
{
    QVariantMap r;
    // The table name goes into the SQL text: only the numbered tables.
    static const QSet<QString> tabelas = {QStringLiteral("docs"), QStringLiteral("consultas"),
                                          QStringLiteral("recibos"), QStringLiteral("guias")};
    if (!tabelas.contains(tabela)) {
        qWarning() << "FiscalManager: tabela de numeração desconhecida:" << tabela;
        return r;
    }
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT tipo_doc, MAX(numero) AS mx FROM %1 WHERE doc_serie = ? GROUP BY tipo_doc")
                       .arg(tabela)))
        return r;
    q.addBindValue(doc_serie);
    if (!q.exec())
        return r;
    // Map keys must be text, so type 1 with maximum 57 becomes "1": 57. Types without documents
    // have no key.
    while (q.next())
        r.insert(QString::number(q.value(0).toInt()), q.value(1).toInt());
    return r;
}

// Uses the station passed in, which need not be the current one, with the revision in force here.
QVariantMap DatabaseManager::numeracaoLocalInfo(int posto)
{
    const QString serie = nomeSerie(revisaoSerie(), posto);
    QVariantMap r;
    r.insert(QStringLiteral("doc_serie"), serie);
    r.insert(QStringLiteral("docs"), maximosNumeracao(QStringLiteral("docs"), serie));
    r.insert(QStringLiteral("consultas"), maximosNumeracao(QStringLiteral("consultas"), serie));
    return r;
}

QList<SerieAt> DatabaseManager::listarSeriesAt()
{
    garantirTabelaSeriesAt();
    garantirLinhasSeriesAt();
    QList<SerieAt> lista;
    QSqlQuery q(m_db);
    // Covers every station and year, newest year first; a failed query gives an empty list.
    if (!q.exec(QStringLiteral("SELECT id, doc_type, doc_serie, posto, ano, cod_validacao, ativa FROM series_at "
                               "ORDER BY ano DESC, doc_serie DESC, posto, tipo_doc")))
        return lista;
    while (q.next()) {
        SerieAt s;
        s.id = q.value(0).toInt();
        s.doc_type = q.value(1).toString();
        s.doc_serie = q.value(2).toString();
        s.posto = q.value(3).toInt();
        s.ano = q.value(4).toInt();
        s.cod_validacao = q.value(5).toString();
        s.ativa = q.value(6).toInt() == 1;
        lista << s;
    }
    return lista;
}

QVariantList DatabaseManager::listarSeriesAtQml()
{
    QVariantList r;
    const QList<SerieAt> lista = listarSeriesAt();
    for (const SerieAt &s : lista) {
        r << QVariantMap{{QStringLiteral("id"), s.id},
                         {QStringLiteral("doc_type"), s.doc_type},
                         {QStringLiteral("doc_serie"), s.doc_serie},
                         {QStringLiteral("posto"), s.posto},
                         {QStringLiteral("ano"), s.ano},
                         {QStringLiteral("cod_validacao"), s.cod_validacao},
                         {QStringLiteral("ativa"), s.ativa}};
    }
    return r;
}

// Validity of the code is not judged here but when it is read, by verificarSerieAt and
// seriesEmFalta. A blank code puts the row back to the provisional one.
bool DatabaseManager::guardarSerieAt(int id, const QString &codValidacao, bool ativa, QString &erro)
{
    QString codigo = codValidacao.trimmed();
    if (codigo.isEmpty())
        codigo = kProvisorio;
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("UPDATE series_at SET cod_validacao = ?, ativa = ? WHERE id = ?"))) {
        erro = textoErroSql(q);
        return false;
    }
    q.addBindValue(codigo);
    q.addBindValue(ativa ? 1 : 0);
    q.addBindValue(id);
    if (!q.exec()) {
        erro = textoErroSql(q);
        return false;
    }
    // The screens rely on the code being kept: a row that is gone is an error.
    if (q.numRowsAffected() < 1) {
        erro = QStringLiteral("Série AT inexistente (id %1)").arg(id);
        return false;
    }
    erro.clear();
    return true;
}

// Folds the result and the error text into one map; erro is empty on success.
QVariantMap DatabaseManager::guardarSerieAtQml(int id, const QString &codValidacao, bool ativa)
{
    QString erro;
    const bool ok = guardarSerieAt(id, codValidacao, ativa, erro);
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), ok ? QString() : erro}};
}
