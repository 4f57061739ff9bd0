// Layout of a new shop database (schema script, seed, migrations) and the
// upgrade of databases made by older layouts.

#include "BuildConfig.h"
#include "catalogo/ColunasArtigo.h"
#include "db/DatabaseManager.h"
#include "db/DbSchema.h"
#include "db/Migracoes.h"

#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <iterator>

namespace {

// ---- log capture ----------------------------------------------------------

QStringList g_mensagens;
// Handler that was installed before the current capture. It is a single global slot, filled by the
// CapturaLog constructor and put back by its destructor, and it stays null until the first
// capture.
QtMessageHandler g_anterior = nullptr;

// Message handler used while a CapturaLog is alive. Qt takes only a plain function here, without
// an object to pass along, which is why the collected text and the earlier handler live in
// globals. Messages of each type are stored, but only warnings and criticals are handed on, so
// debug output from opening a database does not fill the test log.
void capturar(QtMsgType tipo, const QMessageLogContext &ctx, const QString &msg)
{
    // Only the text is kept, not the type, so a search in the list finds a debug line as readily
    // as a warning.
    g_mensagens << msg;
    if (g_anterior && (tipo == QtWarningMsg || tipo == QtCriticalMsg))
        g_anterior(tipo, ctx, msg);
}

// Collects the program's log messages for as long as the object lives. Only one may be alive at a
// time: a second one would save capturar itself as the earlier handler, and the next warning would
// then call itself without end. A test that opens several times declares a new one inside each
// pass of its loop.
struct CapturaLog {
    CapturaLog()
    {
        // Emptied when a capture starts and not when it ends, so the texts can still be read from
        // g_mensagens after the object is gone, until the next capture begins.
        g_mensagens.clear();
        g_anterior = qInstallMessageHandler(capturar);
    }
    ~CapturaLog() { qInstallMessageHandler(g_anterior); }
    // Case-sensitive search for a piece of text within each single message. A piece that runs over
    // two messages is not found.
    bool contem(const QString &parte) const
    {
        // The const view keeps the range loop from calling the non-const begin(), which could
        // detach the shared list and copy it.
        for (const QString &m : qAsConst(g_mensagens))
            if (m.contains(parte))
                return true;
        return false;
    }
};

// ---- direct connection to a database file, beside DatabaseManager's ------

class Ligacao {
public:
    // Opens the file under a connection name that no other Ligacao of this run has had: the first
    // is tst_schema_1, the next tst_schema_2. The distinct names let two files, or two views of
    // one file, be open together; adding a connection under a used name would replace the earlier
    // one. SQLite creates a missing file on opening, which is how the first-version test starts
    // from an empty folder.
    explicit Ligacao(const QString &caminho)
        : m_nome(QStringLiteral("tst_schema_%1").arg(++s_contador))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_nome);
        db.setDatabaseName(caminho);
        m_ok = db.open();
    }
    // Closes the connection and takes its name off Qt's list. Any QSqlDatabase copy or QSqlQuery a
    // caller got through db() has to be gone by then, or Qt warns that the connection is still in
    // use and its queries stop working.
    ~Ligacao()
    {
        {
            // The inner block ends this handle's life before removeDatabase runs, since the handle
            // itself would count as a use. The false argument stops database() from trying to open
            // a connection that failed to open.
            QSqlDatabase db = QSqlDatabase::database(m_nome, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_nome);
    }
    bool ok() const { return m_ok; }
    // Gives a new handle to the same named connection, without reopening it. A transaction begun
    // through one handle is therefore the one that exec() writes into and that a later handle
    // rolls back.
    QSqlDatabase db() const { return QSqlDatabase::database(m_nome, false); }

    // Runs one statement; scripts with several go through db_executarScript instead. The error
    // text is written only on failure, so after a success the caller's string still holds whatever
    // was there before.
    bool exec(const QString &sql, QString *erro = nullptr) const
    {
        QSqlQuery q(db());
        if (q.exec(sql))
            return true;
        if (erro)
            *erro = q.lastError().text();
        return false;
    }
    // First column of the first row. A failing query and one without rows both give an invalid
    // QVariant, which reads as 0 through toInt() and as empty through toString(), so the result
    // alone does not tell the two apart.
    QVariant valor(const QString &sql) const
    {
        QSqlQuery q(db());
        if (!q.exec(sql) || !q.next())
            return QVariant();
        return q.value(0);
    }
    // Every row as its values joined with "|".
    QStringList linhas(const QString &sql) const
    {
        // NULL is written as <null> so that it differs from an empty text: a loja_cp without a
        // value gives "loja_cp|", while a section without a uid gives
        // "1|Cozinha|1|1|1|<null>|0|impressora". A failing query gives a single row with the
        // SQLite error, so a comparison shows the cause and not just an empty list.
        QStringList out;
        QSqlQuery q(db());
        if (!q.exec(sql))
            return {QStringLiteral("ERRO: ") + q.lastError().text()};
        while (q.next()) {
            QStringList campos;
            for (int i = 0; i < q.record().count(); ++i)
                campos << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            out << campos.join(QLatin1Char('|'));
        }
        return out;
    }
    // First column of each row as text. NULL turns into an empty string here and a failing query
    // gives an empty list, unlike linhas(). The whole result is read before returning, so the
    // caller can change the database while it walks through the list.
    QStringList coluna(const QString &sql) const
    {
        QStringList out;
        QSqlQuery q(db());
        if (q.exec(sql))
            while (q.next())
                out << q.value(0).toString();
        return out;
    }

private:
    // Shared by all connections and never set back, so a name is not used twice in one run even
    // after its connection is closed.
    static int s_contador;
    QString m_nome;
    // Result of open(), kept because a constructor cannot return it. Tests check it through ok()
    // before relying on the connection.
    bool m_ok = false;
};
int Ligacao::s_contador = 0;

struct Coluna {
    // Counts from 0 in the order of the table. A value of -1 means the struct was never filled.
    int posicao = -1;
    QString tipo;
    bool notNull = false;
    // The default as SQL text, not as a value: a text default keeps its quotes, as in 'un', and an
    // explicit DEFAULT NULL arrives as the text NULL. A null QVariant means the column has no
    // DEFAULT clause.
    QVariant omissao;
    // Place of the column within the primary key, counted from 1, and 0 for a column outside it.
    int pk = 0;
};

QMap<QString, Coluna> colunasDe(const Ligacao &l, const QString &tabela)
{
    QMap<QString, Coluna> out;
    QSqlQuery q(l.db());
    q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(tabela));
    while (q.next())
        out.insert(q.value(1).toString(),
                   {q.value(0).toInt(), q.value(2).toString(), q.value(3).toInt() == 1, q.value(4), q.value(5).toInt()});
    return out;
}

// Indexes of a table as "origin unique columns", e.g. "u 1 doc_id,consulta_id";
// named ones (origin "c") keyed by name.
QMap<QString, QString> indices(const Ligacao &l, const QString &tabela)
{
    // A constraint's index is stored under its own description because SQLite numbers such names
    // by position, and two files may number them differently. A result for idx_familias_uid is "c
    // 1 uid" under that name; a UNIQUE on two columns is "u 1 doc_id,consulta_id" under the same
    // text. The sort direction and the WHERE of a partial index are not part of the description;
    // descricaoEsquema covers those.
    QMap<QString, QString> out;
    QSqlQuery q(l.db());
    q.exec(QStringLiteral("PRAGMA index_list(%1)").arg(tabela));
    while (q.next()) {
        const QString nome = q.value(1).toString();
        // SQLite's origin letter: "c" for CREATE INDEX, "u" for a UNIQUE constraint and "pk" for a
        // primary key.
        const QString origem = q.value(3).toString();
        QStringList cols;
        QSqlQuery qi(l.db());
        qi.exec(QStringLiteral("PRAGMA index_info(%1)").arg(nome));
        // index_info returns the columns in the order of the key, and that order is kept, since an
        // index on a,b does not serve the same lookups as one on b,a.
        while (qi.next())
            cols << qi.value(2).toString();
        const QString def = QStringLiteral("%1 %2 %3").arg(origem, q.value(2).toString(), cols.join(QLatin1Char(',')));
        out.insert(origem == QLatin1String("c") ? nome : def, def);
    }
    return out;
}

// Opens (creating or migrating) through the program's own open and closes it again.
bool abrir(const QString &caminho, QString *erro = nullptr)
{
    DatabaseManager dm;
    const bool ok = dm.ligarSqlite(caminho);
    // Written after success as well as failure, unlike the error of Ligacao::exec, so the string
    // always reflects this opening.
    if (erro)
        *erro = dm.ultimoErro();
    return ok;
}

// The same folder always gives the same file, so a test can open, alter and reopen its database by
// calling this again. Nothing is created here.
QString caminhoEm(const QTemporaryDir &dir)
{
    return dir.path() + QStringLiteral("/loja.sqlite");
}

// A layout script of the first version that shipped, kept as test data.
QString scriptPrimeiraVersao(const char *nome)
{
    // The macro is a string literal joined to the path when compiling. The scripts are read from
    // the source tree and not from the program's resources, so they do not change when the current
    // layout script does.
    QFile f(QStringLiteral(TARVELO_FONTE "/tests/db/primeira_versao/") + QLatin1String(nome));
    // A file that cannot be read gives an empty script and no error here. The count of six tables
    // after running the scripts is what makes that visible.
    return f.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(f.readAll()) : QString();
}

// SQL text with its white space made single and none inside parentheses.
QString sqlNormal(QString sql)
{
    // White space is folded to one blank first, so the second pattern needs to look for one
    // optional blank on each side of a parenthesis or comma. "tipo IN ( 'a',\n 'b' )" becomes
    // "tipo IN ( 'a', 'b' )" and then "tipo IN('a','b')". Letter case is kept, so two definitions
    // that differ in case do not compare as equal.
    static const QRegularExpression espacos(QStringLiteral("\\s+"));
    static const QRegularExpression parenteses(QStringLiteral(" ?([(),]) ?"));
    return sql.replace(espacos, QStringLiteral(" ")).replace(parenteses, QStringLiteral("\\1")).trimmed();
}

// The text after the first top-level keyword kw ("WHERE") of a statement, or "".
QString clausula(QString sql, const QString &kw)
{
    static const QRegularExpression espacos(QStringLiteral("\\s+"));
    // Line breaks and runs of blanks become one blank before the search, because the keyword is
    // looked for with a blank on both sides and often starts a new line in the script.
    sql.replace(espacos, QStringLiteral(" "));
    const int i = sql.indexOf(QLatin1Char(' ') + kw + QLatin1Char(' '), 0, Qt::CaseInsensitive);
    // The index is that of the blank before the keyword, so the text starts after the keyword and
    // both blanks, 7 characters on for WHERE. "... ON artigos(id) WHERE sync_pendente = 1" gives
    // "sync_pendente = 1".
    return i < 0 ? QString() : sqlNormal(sql.mid(i + kw.size() + 2));
}

// Every CHECK (...) of a table's definition, in order.
QStringList verificacoes(const QString &sql)
{
    QStringList out;
    // The pattern takes in the opening parenthesis, so the scan below starts already one level
    // deep. A regular expression alone could not find the matching end when the condition has
    // parentheses of its own.
    static const QRegularExpression check(QStringLiteral("\\bCHECK\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    for (auto it = check.globalMatch(sql); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        int nivel = 1, fim = m.capturedEnd();
        // Each "(" goes one level down and each ")" one up, until the level is back at 0 or the
        // text ends. For "CHECK (a IN (1,2))" the level goes 1, 2, 1, 0.
        while (fim < sql.size() && nivel > 0) {
            nivel += sql.at(fim) == QLatin1Char('(') ? 1 : sql.at(fim) == QLatin1Char(')') ? -1 : 0;
            ++fim;
        }
        // fim is one past the closing parenthesis, hence the -1. The example above leaves "a IN
        // (1,2)", stored as "a IN(1,2)" after the white space is made uniform.
        out << sqlNormal(sql.mid(m.capturedEnd(), fim - m.capturedEnd() - 1));
    }
    return out;
}

// A database's layout as sorted lines, one per table, column, index, CHECK
// and other object: what a shop's file must have whatever its history.
// Column order is left out: a column a migration adds comes last, and the
// program names every column it reads. Indexes that SQLite makes for a
// UNIQUE or PRIMARY KEY constraint are named by position, so they are
// described by their columns alone.
QStringList descricaoEsquema(const Ligacao &l)
{
    QStringList out;
    QSqlQuery q(l.db());
    // The name filter drops sqlite_sequence and the indexes SQLite makes itself. Those indexes
    // return further down, read through their table, where they can be described by columns.
    q.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"));
    while (q.next()) {
        const QString tipo = q.value(0).toString(), nome = q.value(1).toString();
        const QString sql = q.value(3).toString();
        if (tipo == QLatin1String("index")) {
            // Named indexes; those of constraints come with their table.
            const QString unico = sql.startsWith(QLatin1String("CREATE UNIQUE"), Qt::CaseInsensitive)
                                      ? QStringLiteral("unique ")
                                      : QString();
            QStringList cols;
            QSqlQuery qi(l.db());
            qi.exec(QStringLiteral("PRAGMA index_xinfo(%1)").arg(nome));
            // index_xinfo also lists the row id that SQLite appends to the key; field 5 is 1 only
            // for real key columns and leaves it out. Fields 2, 3 and 4 are the name, the
            // descending flag and the collation. A plain index i on t(c) with the default
            // collation ends up as "index i on t: (c BINARY)".
            while (qi.next())
                if (qi.value(5).toInt() == 1)
                    cols << qi.value(2).toString() + (qi.value(3).toInt() ? QStringLiteral(" desc") : QString())
                                + QStringLiteral(" ") + qi.value(4).toString();
            const QString onde = clausula(sql, QStringLiteral("WHERE"));
            out << QStringLiteral("index %1 on %2: %3(%4)%5")
                       .arg(nome, q.value(2).toString(), unico, cols.join(QLatin1Char(',')),
                            onde.isEmpty() ? QString() : QStringLiteral(" where ") + onde);
            continue;
        }
        // Views, triggers and other objects have no columns worth taking apart here, so their
        // whole definition is compared as text with its white space made uniform.
        if (tipo != QLatin1String("table")) {
            out << tipo + QLatin1Char(' ') + nome + QStringLiteral(": ") + sqlNormal(sql);
            continue;
        }
        // AUTOINCREMENT and the CHECK conditions below are taken from the CREATE text because
        // table_info does not report them.
        out << QStringLiteral("table %1%2").arg(nome, sql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive)
                                                       ? QStringLiteral(" autoincrement")
                                                       : QString());
        for (const QString &c : verificacoes(sql))
            out << QStringLiteral("table %1 check %2").arg(nome, c);
        const QMap<QString, Coluna> cols = colunasDe(l, nome);
        // lugares of mesas, if outside the primary key, gives "column mesas.lugares INTEGER not
        // null default 4 pk 0". A column without a default prints "-" and one with DEFAULT NULL
        // prints NULL, so here the two count as different. The number goes in through a second
        // arg() because the form with several arguments takes only strings.
        for (auto it = cols.cbegin(); it != cols.cend(); ++it)
            out << QStringLiteral("column %1.%2 %3%4 default %5 pk %6")
                       .arg(nome, it.key(), it->tipo, it->notNull ? QStringLiteral(" not null") : QString(),
                            it->omissao.isNull() ? QStringLiteral("-") : it->omissao.toString())
                       .arg(it->pk);
        QSqlQuery qi(l.db());
        qi.exec(QStringLiteral("PRAGMA index_list(%1)").arg(nome));
        while (qi.next()) {
            // Named indexes have their own line from the branch above. What is left are the "u"
            // and "pk" indexes; an INTEGER PRIMARY KEY has none and shows only through the pk
            // number of its column.
            if (qi.value(3).toString() == QLatin1String("c"))
                continue;
            QStringList ic;
            QSqlQuery qc(l.db());
            qc.exec(QStringLiteral("PRAGMA index_info(%1)").arg(qi.value(1).toString()));
            while (qc.next())
                ic << qc.value(2).toString();
            out << QStringLiteral("table %1 %2 (%3)")
                       .arg(nome, qi.value(3).toString() == QLatin1String("pk") ? QStringLiteral("primary key")
                                                                                 : QStringLiteral("unique"),
                            ic.join(QLatin1Char(',')));
        }
    }
    // The order matters beyond readability: std::set_difference in the first-version test gives
    // right answers only for sorted input.
    out.sort();
    return out;
}

// Tables of a new database in the order SQLite sorts names, where "_" comes before small letters:
// compra_linhas stands before compras. novaBd_tabelas compares the list as a whole, so a new table
// goes in at its sorted place and the count in that test goes up with it.
const QStringList kTabelas = {
    QStringLiteral("armazens"), QStringLiteral("artigo_barcodes"), QStringLiteral("artigo_componentes"),
    QStringLiteral("artigo_grupos_opcoes"), QStringLiteral("artigos"), QStringLiteral("autovenda_fechos"),
    QStringLiteral("balancas"), QStringLiteral("caixa"), QStringLiteral("caixa_sessao"), QStringLiteral("clientes"),
    QStringLiteral("comentarios"), QStringLiteral("compra_linhas"), QStringLiteral("compras"),
    QStringLiteral("config"), QStringLiteral("consulta_linhas"), QStringLiteral("consultas"),
    QStringLiteral("contas_abertas"), QStringLiteral("doc_consultas"), QStringLiteral("doc_linhas"),
    QStringLiteral("doc_pagamentos"), QStringLiteral("docs"), QStringLiteral("etiqueta_modelos"),
    QStringLiteral("etiquetas_impressas"), QStringLiteral("etiquetas_preco_ref"), QStringLiteral("familias"),
    QStringLiteral("ficha_versoes"), QStringLiteral("fiscal_isencoes"), QStringLiteral("fornecedores"),
    QStringLiteral("grupos_opcoes"), QStringLiteral("guia_linhas"), QStringLiteral("guias"),
    QStringLiteral("impressoras"), QStringLiteral("inventario_linhas"), QStringLiteral("inventarios"),
    QStringLiteral("liquidacao_linhas"), QStringLiteral("liquidacoes"), QStringLiteral("log_auditoria"),
    QStringLiteral("mesa_comandas_enviadas"), QStringLiteral("mesas"), QStringLiteral("mov_armazem"),
    QStringLiteral("mov_armazem_linhas"), QStringLiteral("opcoes_grupo_itens"), QStringLiteral("papel_permissoes"),
    QStringLiteral("pedido_anulacoes"), QStringLiteral("pedidos_mesa_lancados"), QStringLiteral("pedidos_registo"),
    QStringLiteral("postos_config"), QStringLiteral("postos_conhecidos"),
    QStringLiteral("producao_linhas"),
    QStringLiteral("producao_pedidos"), QStringLiteral("quebra_linhas"), QStringLiteral("quebras"),
    QStringLiteral("recibo_linhas"), QStringLiteral("recibos"), QStringLiteral("schema_migrations"),
    QStringLiteral("seccoes"), QStringLiteral("series_at"), QStringLiteral("stock_armazem"),
    QStringLiteral("stock_movimentos"), QStringLiteral("sync_log"), QStringLiteral("tipos_docs"),
    QStringLiteral("utilizadores"), QStringLiteral("zonas"),
};

// An index expected in a new database. Its fields are what novaBd_indices needs to rebuild the
// text that indices() produces.
struct Indice {
    const char *nome;
    const char *tabela;
    // Key columns in index order, joined by commas without blanks, exactly as indices() joins
    // them.
    const char *colunas;
    bool unico;
};

// Named indexes of a new database; the order is free because the test sorts the names. Conditions
// and sort directions are not listed, which is why two rows can look alike except for the name, as
// idx_docs_origem and idx_docs_origem_nc do.
const Indice kIndices[] = {
    {"idx_mesas_zona", "mesas", "zona_id", false},
    {"idx_familias_uid", "familias", "uid", true},
    {"idx_comentarios_uid", "comentarios", "uid", true},
    {"idx_artbarcodes_codigo", "artigo_barcodes", "codigo", true},
    {"idx_artbarcodes_uid", "artigo_barcodes", "uid", true},
    {"idx_artbarcodes_artigo_uid", "artigo_barcodes", "artigo_uid", false},
    {"idx_artigos_familia", "artigos", "familia", false},
    {"idx_artigos_codigo", "artigos", "codigo", false},
    {"idx_artigos_seccao", "artigos", "seccao_id", false},
    {"idx_artigos_uid", "artigos", "uid", true},
    {"idx_grupos_opcoes_uid", "grupos_opcoes", "uid", true},
    {"idx_opcgrupoitens_grupo", "opcoes_grupo_itens", "grupo_id", false},
    {"idx_artgrupopc_artigo", "artigo_grupos_opcoes", "artigo_id", false},
    {"idx_artgrupopc_grupo", "artigo_grupos_opcoes", "grupo_id", false},
    {"idx_fichaversoes_artigo", "ficha_versoes", "artigo_id,data_inicio", false},
    {"idx_artcomp_artigo", "artigo_componentes", "artigo_id", false},
    {"idx_artcomp_versao", "artigo_componentes", "versao_id", false},
    {"idx_artcomp_ing", "artigo_componentes", "ingrediente_id", false},
    {"idx_contas_mesa", "contas_abertas", "mesa_id", false},
    {"idx_docs_serie", "docs", "doc_serie,tipo_doc,posto,numero", false},
    {"idx_docs_data", "docs", "d_doc", false},
    {"idx_recibos_data", "recibos", "d_doc", false},
    {"idx_caixa_lid", "caixa", "lid", false},
    {"idx_docs_cliente_aberto", "docs", "contribuinte,pendente", false},
    {"idx_docs_gt_global", "docs", "gt_global_ref", false},
    {"idx_docs_origem", "docs", "doc_origem_uid", false},
    {"idx_docs_origem_nc", "docs", "doc_origem_uid", false},
    {"idx_docs_nc_origem", "docs", "doc_origem_uid,doc_type", false},
    {"idx_artigos_familia_estado", "artigos", "familia,apagado,desactivo", false},
    {"idx_docs_obs", "docs", "obs", false},
    {"idx_docs_cadeia", "docs", "doc_serie,tipo_doc,numero", false},
    {"idx_quebras_posto", "quebras", "posto,numero", false},
    {"idx_consultas_cadeia", "consultas", "doc_serie,tipo_doc,numero", false},
    {"idx_consultas_conta", "consultas", "conta_aberta_id", false},
    {"idx_consultas_data", "consultas", "d_doc", false},
    {"idx_docs_uid", "docs", "uid", true},
    {"idx_doclinhas_doc", "doc_linhas", "doc_id", false},
    {"idx_doccons_doc", "doc_consultas", "doc_id", false},
    {"idx_doccons_cm", "doc_consultas", "consulta_id", false},
    {"idx_docpag_doc", "doc_pagamentos", "doc_id", false},
    {"idx_consultas_serie", "consultas", "doc_serie,tipo_doc,posto,numero", false},
    {"idx_consultas_mesa", "consultas", "mesa_id", false},
    {"idx_consultas_uid", "consultas", "uid", true},
    {"idx_consultalinhas_consulta", "consulta_linhas", "consulta_id", false},
    {"idx_quebras_uid", "quebras", "uid", true},
    {"idx_quebralinhas_quebra", "quebra_linhas", "quebra_id", false},
    {"idx_caixasessao_posto", "caixa_sessao", "posto,estado", false},
    {"idx_caixasessao_uid", "caixa_sessao", "uid", true},
    {"idx_caixa_posto_data", "caixa", "posto,d", false},
    {"idx_caixa_sessao", "caixa", "sessao_id", false},
    {"idx_caixa_uid", "caixa", "uid", true},
    {"idx_clientes_nif", "clientes", "contribuinte", true},
    {"idx_recibos_uid", "recibos", "uid", true},
    {"idx_recibolinhas_recibo", "recibo_linhas", "recibo_id", false},
    {"idx_armazens_ativo", "armazens", "ativo", false},
    {"idx_stockarmazem_armazem", "stock_armazem", "armazem_id", false},
    {"idx_stockmov_artigo", "stock_movimentos", "artigo_id", false},
    {"idx_stockmov_armazem", "stock_movimentos", "armazem_id", false},
    {"idx_stockmov_tipo", "stock_movimentos", "tipo", false},
    {"idx_stockmov_doc", "stock_movimentos", "doc_id", false},
    {"idx_stockmov_uid", "stock_movimentos", "uid", true},
    {"idx_guias_uid", "guias", "uid", true},
    {"idx_guia_linhas_guia", "guia_linhas", "guia_id", false},
    {"idx_autovenda_fechos_ref", "autovenda_fechos", "gt_ref", false},
    {"idx_fornecedores_uid", "fornecedores", "uid", true},
    {"idx_compras_uid", "compras", "uid", true},
    {"idx_compra_linhas_compra", "compra_linhas", "compra_id", false},
    {"idx_mov_armazem_uid", "mov_armazem", "uid", true},
    {"idx_mov_armazem_linhas_mov", "mov_armazem_linhas", "mov_id", false},
    {"idx_inventarios_uid", "inventarios", "uid", true},
    {"idx_inventario_linhas_art", "inventario_linhas", "inventario_id,artigo_id", true},
    {"idx_liquidacoes_uid", "liquidacoes", "uid", true},
    {"idx_liquidacao_linhas_liq", "liquidacao_linhas", "liquidacao_id", false},
    {"idx_compras_posto", "compras", "posto,numero", false},
    {"idx_compras_abertas", "compras", "fornecedor_uid", false},
    {"idx_liquidacoes_posto", "liquidacoes", "posto,numero", false},
    {"idx_mov_armazem_posto", "mov_armazem", "posto,tipo,numero", false},
    {"idx_inventarios_posto", "inventarios", "posto,numero", false},
    {"idx_inventarios_aberto", "inventarios", "armazem_id", false},
    {"idx_recibos_serie", "recibos", "doc_serie,tipo_doc,posto,numero", false},
    {"idx_utilizadores_uid", "utilizadores", "uid", true},
    {"idx_seccoes_uid", "seccoes", "uid", true},
    {"idx_impressoras_uid", "impressoras", "uid", true},
    {"idx_balancas_uid", "balancas", "uid", true},
    {"idx_anulacoes_mesa", "pedido_anulacoes", "mesa_id", false},
    {"idx_anulacoes_uid", "pedido_anulacoes", "uid", true},
    {"idx_producao_uid", "producao_pedidos", "uid", true},
    {"idx_producao_seccao_estado", "producao_pedidos", "seccao_id,estado", false},
    {"idx_producao_linhas_pedido", "producao_linhas", "pedido_id", false},
    {"idx_pedidos_registo_criado", "pedidos_registo", "criado_em", false},
    {"idx_docs_saft", "docs", "doc_type,doc_serie,numero,id,d_doc", false},
    {"idx_consultas_saft", "consultas", "doc_type,doc_serie,numero,id,d_doc", false},
    {"idx_doclinhas_ordem", "doc_linhas", "doc_id,linha_f", false},
    {"idx_consultalinhas_ordem", "consulta_linhas", "consulta_id,linha_f", false},
    {"idx_doccons_ordem", "doc_consultas", "doc_id,cm_numero", false},
    {"idx_artigos_sync_pendente", "artigos", "id", false},
    {"idx_familias_sync_pendente", "familias", "id", false},
    {"idx_comentarios_sync_pendente", "comentarios", "id", false},
    {"idx_artigo_barcodes_sync_pendente", "artigo_barcodes", "id", false},
    {"idx_grupos_opcoes_sync_pendente", "grupos_opcoes", "id", false},
    {"idx_utilizadores_sync_pendente", "utilizadores", "id", false},
    {"idx_seccoes_sync_pendente", "seccoes", "id", false},
    {"idx_impressoras_sync_pendente", "impressoras", "id", false},
    {"idx_balancas_sync_pendente", "balancas", "id", false},
    {"idx_clientes_sync_pendente", "clientes", "id", false},
    {"idx_fornecedores_sync_pendente", "fornecedores", "id", false},
    {"idx_inventarios_sync_pendente", "inventarios", "id", false},
    {"idx_guias_sync_pendente", "guias", "id", false},
    {"idx_guias_cadeia", "guias", "doc_serie,numero,tipo_doc", false},
    {"idx_guias_global", "guias", "descarga_armazem_id,inicio_transporte", false},
    {"idx_stockmov_criado", "stock_movimentos", "criado_em", false},
    {"idx_inventario_linhas_ordem", "inventario_linhas", "inventario_id,contado_em,id", false},
};

// Number and description that a migration must have, written out by hand here so that a change in
// the program's own list is noticed.
struct Descricao {
    int versao;
    const char *texto;
};

// Compared with MIGRACOES entry by entry, so the rows must stand in the same order. The position
// is not the version less one throughout: up to 74 the numbers run on without a gap, and the next
// row, at index 74, is version 78. Texts are compared byte for byte, accents included, with the
// list and with the rows stored in the database.
const Descricao kDescricoes[] = {
    {1, "mesas.ativo"},
    {2, "mesas.ordem"},
    {3, "contas_abertas.atualizado_em"},
    {4, "zonas.ordem"},
    {5, "zonas.ativo"},
    {6, "artigos.flg_venda"},
    {7, "utilizadores.idioma"},
    {8, "artigos.seccao_id"},
    {9, "familias.ativo"},
    {10, "tabelas da comanda de produção (seccoes/impressoras/mesa_comandas_enviadas/pedido_anulacoes)"},
    {11, "caixa_sessao.uid"},
    {12, "artigos.uid"},
    {13, "artigos.flg_compra/iva_compra/stock_minimo"},
    {14, "seccoes.uid/sync_pendente"},
    {15, "impressoras.uid/sync_pendente"},
    {16, "familias.uid/sync_pendente"},
    {17, "utilizadores.email/uid/sync_pendente"},
    {18, "utilizadores.papel"},
    {19, "tabela papel_permissoes (cache local das permissões por papel)"},
    {20, "docs.cliente_morada/cliente_cp/cliente_localidade"},
    {21, "artigos.apagado"},
    {22, "impressoras.por_defeito"},
    {23, "tabela comentarios"},
    {24, "artigos.iva_codigo/iva_compra_codigo"},
    {25, "tabela balancas"},
    {26, "balancas.modelo"},
    {27, "familias.familia_pai"},
    {28, "tabela sync_log"},
    {29, "tabelas grupos_opcoes/opcoes_grupo_itens/artigo_grupos_opcoes"},
    {30, "tabela artigo_barcodes"},
    {31, "tabela log_auditoria"},
    {32, "doc_linhas.desconto/desconto_pct"},
    {33, "consulta_linhas.desconto/desconto_pct"},
    {34, "tabelas quebras/quebra_linhas"},
    {35, "tabelas clientes/recibos/recibo_linhas"},
    {36, "seccoes.modo_envio"},
    {37, "tabelas producao_pedidos/producao_linhas"},
    {38, "contas_abertas.cliente_fiscal"},
    {39, "contas_abertas.aberta_em"},
    {40, "utilizadores.zonas_acesso"},
    {41, "artigos.iva_isencao"},
    {42, "tabela fiscal_isencoes"},
    {43, "doc_linhas.iva_isencao/iva_isencao_mencao"},
    {44, "artigos.taxa_sdr/iva_takeaway_codigo/saft_tipo"},
    {45, "zonas.cobra_sdr/takeaway"},
    {46, "artigos.sdr_unidades"},
    {47, "artigo_barcodes.apagado"},
    {48, "doc_linhas.artigo_uid"},
    {49, "consulta_linhas.artigo_uid"},
    {50, "utilizadores.pin_alterar"},
    {51, "docs.doc_origem_uid/nc_motivo"},
    {52, "grupos_opcoes.uid/sync_pendente/eliminado"},
    {53, "tabelas guias/guia_linhas"},
    {54, "guias.doc_global"},
    {55, "docs.gt_global_ref/atcod/data"},
    {56, "tabela autovenda_fechos"},
    {57, "tabelas compras e stocks"},
    {58, "artigos.ultimo_custo"},
    {59, "fornecedores.fora_loja"},
    {60, "compras.pagamento/vencimento/pago"},
    {61, "fornecedores.prazo/cond_pag"},
    {62, "tabelas liquidacoes"},
    {63, "artigos.inv_categoria"},
    {64, "artigos.conteudo_qtd/conteudo_un + etiquetas"},
    {65, "etiquetas_preco_ref"},
    {66, "postos_config"},
    {67, "índices de desempenho (recibos, caixa, docs)"},
    {68, "índices do esquema em falta nas bases atualizadas"},
    {69, "índice do SAF-T (consultas por data)"},
    {70, "índices de desempenho (compras, liquidações, armazém, inventários)"},
    {71, "contas_abertas.versao"},
    {72, "índice da numeração dos recibos"},
    {73, "pedidos_registo"},
    {74, "índices do SAF-T (ordem dos documentos e das linhas)"},
    {78, "índices parciais das linhas por enviar (sync_pendente = 1)"},
    {80, "índice das notas de crédito pela origem"},
    {85, "índices das guias (cadeia e guia global da autovenda)"},
    {86, "índice do inventário anual (movimentos por instante)"},
    {89, "índice das páginas de linhas de um inventário"},
    {90, "índices por uid de docs, consultas e caixa (restauro do histórico)"},
    {91, "pedidos_mesa_lancados"},
    {92, "índice das compras em aberto (dívida em cêntimos)"},
    {93, "índice das notas de crédito pela origem e tipo (autovenda)"},
    {94, "índice dos artigos por família com o estado (contagens da lista de famílias)"},
    {95, "postos_conhecidos"},
};

// Rows of the seeded tables, to compare before and after running scripts again.
QStringList fotografiaSeed(const Ligacao &l)
{
    // Each table's name goes in before its rows, so a row that moved from one table to another
    // changes the result. All columns are read, which shows a changed value as well as an added
    // row, and sorting by the first column makes two pictures comparable.
    QStringList out;
    for (const char *t : {"config", "tipos_docs", "impressoras", "seccoes", "zonas", "mesas", "utilizadores",
                          "armazens"})
        out << QString::fromLatin1(t) << l.linhas(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(t)));
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and feeds each one from the slot
// of the same name ending in _data. The tests up to seed share the database made in initTestCase
// and leave it as they found it, and those after it make their own files because they alter them.
// A new test that writes without undoing it belongs in the second group.
class TstSchema : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void novaBd_abreSemAvisos();
    void novaBd_tabelas();
    void novaBd_indices();
    void colunas_data();
    void colunas();
    void ordemColunas_data();
    void ordemColunas();
    void restricoes_data();
    void restricoes();
    void listaDeMigracoes();
    void migracoesRegistadas_data();
    void migracoesRegistadas();
    void seed();
    void scriptsOutraVez_naoAcrescentamNada();
    void reabrir_naoCorreMigracoes();

    // From here on the tests prepare a file in an older or damaged state through a direct
    // connection, close that, and let the program open it again.
    void bdDaPrimeiraVersao_chegaAoEsquemaAtual();
    void semObjetosDasMigracoes_chegaAoEsquemaAtual();
    void versao64_colunaJaExiste_registaSemCriar();
    void versao11_semTabela_ficaPendente();
    void versao65_preencheReferencias();
    void migracaoFalhada_paraAsSeguintes();

private:
    // The folder and its files are deleted together with the test object, so the shared database
    // lives as long as the whole run.
    QTemporaryDir m_dir;
    QString m_caminho;
    QStringList m_avisosCriacao;
    // Outcome of the first opening, kept for novaBd_abreSemAvisos to report. A failed check inside
    // initTestCase would make Qt Test skip the other tests, including those that do not use the
    // shared file.
    bool m_criada = false;
};

// Makes the shared database and keeps what was logged meanwhile. Only the folder is checked here,
// as nothing can run without it.
void TstSchema::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_caminho = caminhoEm(m_dir);
    CapturaLog log;
    m_criada = abrir(m_caminho);
    // The stem "falh" matches several word forms, such as "falhou" in the migration error. The
    // messages must be picked out now, since the next capture empties the list.
    m_avisosCriacao = g_mensagens.filter(QStringLiteral("falh"));
}

void TstSchema::novaBd_abreSemAvisos()
{
    QVERIFY(m_criada);
    QVERIFY2(m_avisosCriacao.isEmpty(), qPrintable(m_avisosCriacao.join(QLatin1Char('\n'))));
}

void TstSchema::novaBd_tabelas()
{
    Ligacao l(m_caminho);
    QVERIFY(l.ok());
    // sqlite_sequence is left out because SQLite creates it itself as soon as a table uses
    // AUTOINCREMENT.
    const QStringList tabelas = l.coluna(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY name"));
    // The count comes first because a difference in size is easier to read than a difference
    // somewhere in a long list.
    QCOMPARE(tabelas.size(), 63);
    QCOMPARE(tabelas, kTabelas);
}

void TstSchema::novaBd_indices()
{
    // Checks in both directions: the loop finds an expected index that is absent or differs, and
    // the list of names at the end finds one in the database that kIndices does not mention.
    Ligacao l(m_caminho);
    QVERIFY(l.ok());
    QStringList esperados;
    for (const Indice &i : kIndices) {
        esperados << QString::fromLatin1(i.nome);
        const QMap<QString, QString> daTabela = indices(l, QString::fromLatin1(i.tabela));
        // Origin "c" marks a named index, so the row of idx_familias_uid expects "c 1 uid". An
        // absent index reads as an empty string and fails with the expected text in the message.
        const QString def = QStringLiteral("c %1 %2").arg(i.unico ? 1 : 0).arg(QLatin1String(i.colunas));
        QVERIFY2(daTabela.value(QString::fromLatin1(i.nome)) == def,
                 qPrintable(QStringLiteral("%1: \"%2\" em vez de \"%3\"")
                                .arg(QLatin1String(i.nome), daTabela.value(QString::fromLatin1(i.nome)), def)));
    }
    esperados.sort();
    // In LIKE an underscore matches any character; the ESCAPE makes it a real underscore. Both
    // lists are in plain character order, which the comparison below depends on.
    const QStringList nomes =
        l.coluna(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx\\_%' "
                                "ESCAPE '\\' ORDER BY name"));
    QCOMPARE(nomes.size(), 112);
    QCOMPARE(nomes, esperados);
}

// A selection of columns, chosen by type, NOT NULL and kind of default, and not the full layout.
// The two upgrade tests compare the columns of whole databases.
void TstSchema::colunas_data()
{
    QTest::addColumn<QString>("tabela");
    QTest::addColumn<QString>("coluna");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<bool>("notNull");
    QTest::addColumn<QVariant>("omissao"); // null = no default

    // An invalid QVariant, the same thing colunasDe returns for a column without a DEFAULT clause.
    const QVariant sem;
    struct Linha {
        const char *tabela, *coluna, *tipo;
        bool notNull;
        QVariant omissao;
    };
    // Defaults are given as SQLite reports them, as SQL text: a string carries its quotes, '' is
    // an empty string default, and NULL is a default written out as NULL. A default that is an
    // expression comes back without its outer parentheses, as in datetime('now','localtime').
    const Linha linhas[] = {
        {"zonas", "cobra_sdr", "TINYINT(1)", false, QStringLiteral("0")},
        {"mesas", "lugares", "INTEGER", true, QStringLiteral("4")},
        {"mesas", "ativo", "TINYINT(1)", true, QStringLiteral("1")},
        {"artigos", "codigo", "VARCHAR(50)", false, QStringLiteral("''")},
        {"artigos", "designacao", "VARCHAR(255)", true, sem},
        {"artigos", "iva", "DECIMAL(5,2)", true, QStringLiteral("23.00")},
        {"artigos", "unidades", "VARCHAR(10)", false, QStringLiteral("'un'")},
        {"artigos", "ultimo_custo", "DECIMAL(12,4)", true, QStringLiteral("0")},
        {"artigos", "saft_tipo", "CHAR(1)", false, sem},
        {"artigos", "conteudo_qtd", "DECIMAL(12,3)", false, sem},
        {"artigo_barcodes", "quantidade", "DECIMAL(10,3)", true, QStringLiteral("1")},
        {"grupos_opcoes", "selecao_max", "INTEGER", true, QStringLiteral("1")},
        {"ficha_versoes", "criado_em", "TEXT", true, QStringLiteral("CURRENT_TIMESTAMP")},
        {"contas_abertas", "itens", "TEXT", true, QStringLiteral("'[]'")},
        {"contas_abertas", "cliente_fiscal", "TEXT", false, sem},
        {"contas_abertas", "aberta_em", "TEXT", false, sem},
        {"tipos_docs", "limite_maxim", "DECIMAL(10,2)", false, QStringLiteral("100.00")},
        {"series_at", "cod_validacao", "VARCHAR(16)", true, QStringLiteral("'FA12FA1'")},
        {"docs", "nome_cf", "VARCHAR(120)", false, QStringLiteral("'Consumidor Final'")},
        {"docs", "contribuinte", "VARCHAR(20)", false, QStringLiteral("'999999990'")},
        {"docs", "key_bin", "BLOB", false, sem},
        {"docs", "doc_origem_uid", "VARCHAR(36)", false, QStringLiteral("NULL")},
        {"docs", "nc_motivo", "VARCHAR(255)", false, QStringLiteral("NULL")},
        {"docs", "gt_global_ref", "VARCHAR(60)", false, QStringLiteral("NULL")},
        {"docs", "gt_global_atcod", "VARCHAR(40)", false, QStringLiteral("NULL")},
        {"docs", "gt_global_data", "VARCHAR(10)", false, QStringLiteral("NULL")},
        {"consulta_linhas", "unidade", "VARCHAR(10)", false, QStringLiteral("'UN'")},
        {"quebras", "criado_em", "TEXT", true, QStringLiteral("datetime('now','localtime')")},
        {"caixa_sessao", "estado", "VARCHAR(10)", true, QStringLiteral("'aberta'")},
        {"caixa", "tm", "VARCHAR(1)", false, QStringLiteral("'S'")},
        {"clientes", "nome", "VARCHAR(120)", true, QStringLiteral("''")},
        {"armazens", "codigo", "VARCHAR(20)", true, sem},
        {"stock_movimentos", "tipo", "VARCHAR(20)", true, QStringLiteral("'ajuste'")},
        {"guias", "key_chrs", "CHAR(4)", true, QStringLiteral("''")},
        {"guias", "dest_pais", "CHAR(2)", true, QStringLiteral("'PT'")},
        {"guias", "at_estado", "VARCHAR(15)", true, QStringLiteral("'nao_comunicada'")},
        {"guias", "sync_pendente", "TINYINT(1)", true, QStringLiteral("1")},
        {"autovenda_fechos", "gt_ref", "VARCHAR(60)", true, sem},
        {"autovenda_fechos", "matricula", "VARCHAR(12)", true, QStringLiteral("''")},
        {"autovenda_fechos", "fechado_em", "TEXT", true, QStringLiteral("datetime('now','localtime')")},
        {"compras", "pagamento", "VARCHAR(10)", true, QStringLiteral("''")},
        {"liquidacoes", "meio", "VARCHAR(20)", true, QStringLiteral("'numerario'")},
        {"etiqueta_modelos", "largura", "DECIMAL(6,1)", true, sem},
        {"etiqueta_modelos", "desenho", "VARCHAR(12)", true, QStringLiteral("'prateleira'")},
        {"utilizadores", "pin_code", "VARCHAR(20)", true, sem},
        {"utilizadores", "pin_alterar", "TINYINT(1)", false, QStringLiteral("0")},
        {"postos_config", "valor", "VARCHAR(255)", true, QStringLiteral("''")},
        {"schema_migrations", "aplicada_em", "TEXT", true, QStringLiteral("CURRENT_TIMESTAMP")},
        {"seccoes", "modo_envio", "VARCHAR(10)", true, QStringLiteral("'impressora'")},
        {"impressoras", "tipo", "VARCHAR(10)", true, QStringLiteral("'fisica'")},
        {"balancas", "protocolo", "VARCHAR(20)", true, QStringLiteral("'generico'")},
        {"producao_pedidos", "origem", "VARCHAR(10)", true, QStringLiteral("'mesa'")},
        {"producao_pedidos", "estado", "VARCHAR(12)", true, QStringLiteral("'novo'")},
        {"producao_pedidos", "criado_em", "TEXT", true, sem},
        {"producao_linhas", "qtd", "DECIMAL(12,3)", true, QStringLiteral("0")},
        {"producao_linhas", "comentarios", "VARCHAR(500)", false, sem},
    };
    // The row name, such as zonas.cobra_sdr, is what a failure shows, and it allows one column to
    // be run alone from the command line.
    for (const Linha &l : linhas)
        QTest::addRow("%s.%s", l.tabela, l.coluna) << QString::fromLatin1(l.tabela) << QString::fromLatin1(l.coluna)
                                                   << QString::fromLatin1(l.tipo) << l.notNull << l.omissao;
}

void TstSchema::colunas()
{
    QFETCH(QString, tabela);
    QFETCH(QString, coluna);
    QFETCH(QString, tipo);
    QFETCH(bool, notNull);
    QFETCH(QVariant, omissao);

    Ligacao l(m_caminho);
    QVERIFY(l.ok());
    const QMap<QString, Coluna> cols = colunasDe(l, tabela);
    // Checked first because value() returns an empty Coluna for an absent name, and the failure
    // would then speak of a wrong type.
    QVERIFY2(cols.contains(coluna), "coluna em falta");
    const Coluna c = cols.value(coluna);
    QCOMPARE(c.tipo, tipo);
    QCOMPARE(c.notNull, notNull);
    // This is the check that finds a default where none is expected, because the text comparison
    // below is skipped in that case.
    QCOMPARE(c.omissao.isNull(), omissao.isNull());
    if (!omissao.isNull())
        QCOMPARE(c.omissao.toString(), omissao.toString());
}

// Tables whose column order is fixed in a new database, given as one joined string so that a
// failure shows both orders in full.
void TstSchema::ordemColunas_data()
{
    QTest::addColumn<QString>("tabela");
    QTest::addColumn<QString>("nomes");

    QTest::newRow("mesas") << "mesas" << "id,nome,lugares,zona_id,multi_conta,ativo,ordem";
    QTest::newRow("zonas") << "zonas" << "id,nome,ordem,ativo,armazem_id,cobra_sdr,takeaway";
    QTest::newRow("seccoes") << "seccoes" << "id,nome,impressora_id,ordem,ativo,uid,sync_pendente,modo_envio";
    QTest::newRow("contas_abertas")
        << "contas_abertas"
        << "id,mesa_id,label,operador_id,itens,total,atualizado_em,cliente_fiscal,aberta_em,versao";
    // The expected order comes from the program's own column list, so that list and the layout
    // script cannot drift apart without failing here.
    QTest::newRow("artigos") << "artigos" << colunasArtigo(0).join(QLatin1Char(','));
    QTest::newRow("docs")
        << "docs"
        << "id,tipo_doc,posto,numero,emitido,d_doc,h_doc,d_venc,d_sys,num_operador,num_cf,nome_cf,contribuinte,"
           "cliente_morada,cliente_cp,cliente_localidade,num_form_pag,des_form_pag,nr_parcelas,n_dec,"
           "tot_material,tot_desconto,tot_liquido,tot_iva,tot_valor,suj_taxa1,suj_valor1,suj_iva1,suj_taxa2,"
           "suj_valor2,suj_iva2,suj_taxa3,suj_valor3,suj_iva3,suj_taxa4,suj_valor4,suj_iva4,recebido,pago,"
           "pendente,key_bin,key_chrs,key_version,nr_cert,doc_serie,doc_type,atcud,obs,anulado,n_reimp,"
           "motivo_reimp,uid,doc_origem_uid,nc_motivo,gt_global_ref,gt_global_atcod,gt_global_data";
    QTest::newRow("consultas")
        << "consultas"
        << "id,tipo_doc,doc_type,doc_serie,numero,posto,d_doc,h_doc,d_sys,mesa_id,mesa_nome,conta_aberta_id,"
           "num_operador,tot_liquido,tot_iva,tot_valor,key_bin,key_chrs,key_version,nr_cert,atcud,anulado,"
           "consolidada,doc_id_final,uid";
    QTest::newRow("producao_pedidos")
        << "producao_pedidos"
        << "id,uid,seccao_id,seccao_nome,mesa_id,mesa_nome,origem,operador_nome,posto,anulacao,estado,criado_em,"
           "preparacao_em,pronto_em";
    QTest::newRow("autovenda_fechos") << "autovenda_fechos" << "id,gt_ref,matricula,fechado_em,num_operador,resumo";
}

void TstSchema::ordemColunas()
{
    QFETCH(QString, tabela);
    QFETCH(QString, nomes);

    Ligacao l(m_caminho);
    QVERIFY(l.ok());
    QCOMPARE(l.coluna(QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY cid").arg(tabela))
                 .join(QLatin1Char(',')),
             nomes);
}

// Each row has the statements that prepare the data, the one statement under test and whether
// SQLite must accept it. The preparing statements are required to succeed, so a refusal can come
// only from the last one.
void TstSchema::restricoes_data()
{
    QTest::addColumn<QStringList>("antes");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("aceite");

    // Only the uid is left open. With two different uids the second insert cannot clash on the
    // uid, which leaves the document number and its companions as the reason for the refusal.
    const QString guia = QStringLiteral(
        "INSERT INTO guias (uid, tipo_doc, doc_type, doc_serie, numero, d_doc, h_doc, inicio_transporte) "
        "VALUES ('%1', 6, 'GT', 'G2024', 7, '2024-05-02', '10:00:00', '2024-05-02 10:00:00')");

    QTest::newRow("caixa_sessao estado fora da lista")
        << QStringList() << "INSERT INTO caixa_sessao (estado) VALUES ('suspensa')" << false;
    QTest::newRow("caixa_sessao fechada") << QStringList() << "INSERT INTO caixa_sessao (estado) VALUES ('fechada')"
                                          << true;
    QTest::newRow("stock_movimentos tipo fora da lista")
        << QStringList() << "INSERT INTO stock_movimentos (artigo_id, tipo, qtd) VALUES (1, 'roubo', -1)" << false;
    QTest::newRow("stock_movimentos consumo")
        << QStringList() << "INSERT INTO stock_movimentos (artigo_id, tipo, qtd) VALUES (1, 'consumo', -1)" << true;
    // The default type has to pass the CHECK on the same column, or an insert that leaves tipo out
    // would be refused.
    QTest::newRow("stock_movimentos tipo por omissao")
        << QStringList() << "INSERT INTO stock_movimentos (artigo_id, qtd) VALUES (1, -1)" << true;
    QTest::newRow("clientes nif repetido")
        << QStringList{"INSERT INTO clientes (contribuinte, nome) VALUES ('501234567', 'A')"}
        << "INSERT INTO clientes (contribuinte, nome) VALUES ('501234567', 'B')" << false;
    QTest::newRow("barcode repetido")
        << QStringList{"INSERT INTO artigo_barcodes (artigo_uid, codigo) VALUES ('u1', '5601')"}
        << "INSERT INTO artigo_barcodes (artigo_uid, codigo) VALUES ('u2', '5601')" << false;
    // The uid index is unique, but SQLite treats NULLs as different from each other, so several
    // rows may still be waiting for a uid. The codes differ so that the unique index on codigo
    // plays no part.
    QTest::newRow("barcodes sem uid")
        << QStringList{"INSERT INTO artigo_barcodes (artigo_uid, codigo, uid) VALUES ('u1', '5601', NULL)"}
        << "INSERT INTO artigo_barcodes (artigo_uid, codigo, uid) VALUES ('u1', '5602', NULL)" << true;
    // The two rows differ only in the year, 2024 and 2025, and the second is still refused: the
    // year does not make a series distinct. The next case shows that the posto does.
    QTest::newRow("series_at repetida")
        << QStringList{"INSERT INTO series_at (tipo_doc, doc_type, doc_serie, posto, ano) VALUES (1, 'FS', 'A', 1, 2024)"}
        << "INSERT INTO series_at (tipo_doc, doc_type, doc_serie, posto, ano) VALUES (1, 'FS', 'A', 1, 2025)" << false;
    QTest::newRow("series_at outro posto")
        << QStringList{"INSERT INTO series_at (tipo_doc, doc_type, doc_serie, posto, ano) VALUES (1, 'FS', 'A', 1, 2024)"}
        << "INSERT INTO series_at (tipo_doc, doc_type, doc_serie, posto, ano) VALUES (1, 'FS', 'A', 2, 2024)" << true;
    QTest::newRow("guia com o mesmo numero") << QStringList{guia.arg(QLatin1String("g1"))} << guia.arg(QLatin1String("g2"))
                                             << false;
    QTest::newRow("doc_consultas repetida")
        << QStringList{"INSERT INTO doc_consultas (doc_id, consulta_id, cm_doc_type, cm_serie, cm_numero) "
                       "VALUES (1, 2, 'CM', 'C', 1)"}
        << "INSERT INTO doc_consultas (doc_id, consulta_id, cm_doc_type, cm_serie, cm_numero) VALUES (1, 2, 'CM', 'C', 1)"
        << false;
    // Needs no preparation, because the seed already has a warehouse with this code.
    QTest::newRow("armazem com codigo existente")
        << QStringList() << "INSERT INTO armazens (codigo, nome) VALUES ('ARM01', 'Outro')" << false;
    // The quantities differ, 2 and 3, so what clashes is the pair of article and warehouse. A
    // changed stock has to update the row and not add another.
    QTest::newRow("stock_armazem repetido")
        << QStringList{"INSERT INTO stock_armazem (artigo_id, armazem_id, stock) VALUES (1, 1, 2)"}
        << "INSERT INTO stock_armazem (artigo_id, armazem_id, stock) VALUES (1, 1, 3)" << false;
    QTest::newRow("inventario linha repetida")
        << QStringList{"INSERT INTO inventario_linhas (inventario_id, artigo_id) VALUES (1, 5)"}
        << "INSERT INTO inventario_linhas (inventario_id, artigo_id) VALUES (1, 5)" << false;
    QTest::newRow("papel_permissoes repetida")
        << QStringList{"INSERT INTO papel_permissoes (papel, grupo) VALUES ('caixa', 'stock')"}
        << "INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES ('caixa', 'stock', 0)" << false;
    // Only the value differs between the two rows, so each posto holds one value for a key.
    QTest::newRow("postos_config repetida")
        << QStringList{"INSERT INTO postos_config (posto, chave, valor) VALUES (2, 'modo_venda', 'retalho')"}
        << "INSERT INTO postos_config (posto, chave, valor) VALUES (2, 'modo_venda', 'restauracao')" << false;
    QTest::newRow("mesa_comandas_enviadas repetida")
        << QStringList{"INSERT INTO mesa_comandas_enviadas (mesa_id, artigo_id, qtd) VALUES (1, 1, 2)"}
        << "INSERT INTO mesa_comandas_enviadas (mesa_id, artigo_id, qtd) VALUES (1, 1, 3)" << false;
    // The times are five seconds apart, so the uid alone causes the refusal.
    QTest::newRow("pedido de producao com o mesmo uid")
        << QStringList{"INSERT INTO producao_pedidos (uid, criado_em) VALUES ('p1', '2024-01-01 10:00:00')"}
        << "INSERT INTO producao_pedidos (uid, criado_em) VALUES ('p1', '2024-01-01 10:00:05')" << false;
    QTest::newRow("mesa sem nome") << QStringList() << "INSERT INTO mesas (nome) VALUES (NULL)" << false;
}

// Runs one case inside a transaction on the shared database and undoes it, so the cases do not see
// each other's rows and the seed test later finds the data untouched.
void TstSchema::restricoes()
{
    QFETCH(QStringList, antes);
    QFETCH(QString, sql);
    QFETCH(bool, aceite);

    Ligacao l(m_caminho);
    QVERIFY(l.ok());
    QVERIFY(l.db().transaction());
    QString erro;
    // A failing QVERIFY2 leaves the function at once, before the rollback. The connection is then
    // closed by its destructor, and SQLite undoes an open transaction on closing.
    for (const QString &s : qAsConst(antes))
        QVERIFY2(l.exec(s, &erro), qPrintable(erro));
    const bool ok = l.exec(sql, &erro);
    // Comes before the check, so that the rows are gone whatever the result. Only ok and erro are
    // needed afterwards.
    l.db().rollback();
    // The message has SQLite's reason when a statement that should pass is refused. In the
    // opposite case nothing failed and the message is empty.
    QVERIFY2(ok == aceite, qPrintable(erro));
}

void TstSchema::listaDeMigracoes()
{
    // Comes before the loop because both arrays are read with the same index; with unequal lengths
    // the loop could run past the end of kDescricoes.
    QCOMPARE(MIGRACOES_N, std::size(kDescricoes));
    for (std::size_t i = 0; i < MIGRACOES_N; ++i) {
        const Migracao &m = MIGRACOES[i];
        // Ascending; numbers handed out to parallel work may leave a gap.
        QVERIFY(m.versao > (i == 0 ? 0 : MIGRACOES[i - 1].versao));
        QCOMPARE(m.versao, kDescricoes[i].versao);
        QCOMPARE(QByteArray(m.descricao), QByteArray(kDescricoes[i].texto));
        // A migration names both a table and a column or neither. With only one of them there
        // would be no complete column to look for in the file.
        QCOMPARE(m.tabela == nullptr, m.coluna == nullptr);
        QVERIFY(m.sql && *m.sql);
    }

    Ligacao l(m_caminho);
    QVERIFY(l.ok());
    // One text checks the number of recorded migrations and the first and last version. With the
    // rows listed above it is "85 1-95": 74 versions without a gap and 11 after them.
    QCOMPARE(l.valor(QStringLiteral("SELECT COUNT(*) || ' ' || MIN(versao) || '-' || MAX(versao) "
                                    "FROM schema_migrations")).toString(),
             QStringLiteral("%1 1-%2").arg(MIGRACOES_N).arg(MIGRACOES[MIGRACOES_N - 1].versao));
}

void TstSchema::migracoesRegistadas_data()
{
    QTest::addColumn<int>("versao");
    QTest::addColumn<QByteArray>("descricao");
    // One case per version, named v1, v2 and so on, so that a failure names the migration and the
    // other cases still run.
    for (const Descricao &d : kDescricoes)
        QTest::addRow("v%d", d.versao) << d.versao << QByteArray(d.texto);
}

void TstSchema::migracoesRegistadas()
{
    QFETCH(int, versao);
    QFETCH(QByteArray, descricao);

    Ligacao l(m_caminho);
    QVERIFY(l.ok());
    // A version that was not recorded gives an invalid value, which turns into an empty text and
    // so differs from its description.
    const QVariant guardada =
        l.valor(QStringLiteral("SELECT descricao FROM schema_migrations WHERE versao = %1").arg(versao));
    QCOMPARE(guardada.toString().toUtf8(), descricao);
}

// The first rows of a new shop, compared as whole rows. Most of the queries name their columns, so
// a column added later does not disturb these checks.
void TstSchema::seed()
{
    Ligacao l(m_caminho);
    QVERIFY(l.ok());

    QCOMPARE(l.linhas(QStringLiteral("SELECT chave, valor FROM config ORDER BY chave")),
             (QStringList{
                 "caixa_contagem_fecho|0", "fiscal_modulo|PT", "loja_cp|", "loja_email|", "loja_localidade|",
                 "loja_morada|", "loja_nif|999999990", QStringLiteral("loja_nome|Tarvelo — Loja 1"),
                 "loja_nome_fiscal|Tarvelo Lda", "loja_pais|Portugal", "loja_site|", "loja_slogan|",
                 "loja_telefone|", "setup_concluido|0", "sync_api_key|", "sync_intervalo_min|5", "sync_loja_id|", "sync_servidor_url|",
             }));

    // SQLite stores a DECIMAL value such as 100.00 as the whole number 100. Formatting it to two
    // places makes the comparison independent of that.
    QCOMPARE(l.linhas(QStringLiteral("SELECT numero, printf('%.2f', limite_maxim) FROM tipos_docs ORDER BY numero")),
             (QStringList{"1|100.00", "2|0.00", "3|0.00", "4|0.00", "5|0.00", "6|0.00", "10|0.00"}));

    QCOMPARE(l.linhas(QStringLiteral("SELECT id, nome, tipo, destino, ordem, ativo, uid, sync_pendente, por_defeito "
                                     "FROM impressoras")),
             QStringList{QStringLiteral("1|Ecrã|ecra|<null>|0|1|<null>|0|0")});
    QCOMPARE(l.linhas(QStringLiteral("SELECT id, nome, impressora_id, ordem, ativo, uid, sync_pendente, modo_envio "
                                     "FROM seccoes ORDER BY id")),
             (QStringList{"1|Cozinha|1|1|1|<null>|0|impressora", "2|Bar|1|2|1|<null>|0|impressora",
                          "3|Pastelaria|1|3|1|<null>|0|impressora"}));
    QCOMPARE(l.linhas(QStringLiteral("SELECT id, nome, ordem, ativo, cobra_sdr, takeaway FROM zonas")),
             QStringList{QStringLiteral("1|Salão|0|1|0|0")});

    QStringList mesas;
    // Both places marked %1 take the same number, so the first row reads "1|Salão 1|4|1|0|1|0".
    for (int i = 1; i <= 6; ++i)
        mesas << QStringLiteral("%1|Salão %1|4|1|0|1|0").arg(i);
    QCOMPARE(l.linhas(QStringLiteral("SELECT id, nome, lugares, zona_id, multi_conta, ativo, ordem FROM mesas "
                                     "ORDER BY id")),
             mesas);

    // The PIN is taken from the build setting and not written out, so the check holds for
    // whichever value the program was built with.
    QCOMPARE(l.linhas(QStringLiteral("SELECT nome, pin_code, usa_pos, ativo, gestor_pos, super_user, email, idioma, "
                                     "uid, papel, zonas_acesso, sync_pendente, pin_alterar FROM utilizadores")),
             QStringList{QStringLiteral("Gerente|%1|1|1|1|1|<null>|<null>|<null>|<null>|<null>|0|0")
                             .arg(QLatin1String(TARVELO_PIN_GESTOR_INICIAL))});

    QCOMPARE(l.linhas(QStringLiteral("SELECT codigo, nome, morada, localidade, principal, ativo, ordem FROM armazens")),
             QStringList{QStringLiteral("ARM01|Armazém Principal|||1|1|1")});
    // The time of creation cannot be known beforehand, so it is only required to be there.
    QVERIFY(!l.valor(QStringLiteral("SELECT criado_em FROM armazens")).toString().isEmpty());

    // Version 65 found no article to copy.
    QCOMPARE(l.valor(QStringLiteral("SELECT COUNT(*) FROM etiquetas_preco_ref")).toInt(), 0);
}

// Runs the layout and seed scripts a second time over a finished database and compares the seeded
// tables. The seed must therefore tell by itself that its rows exist, also in tables where no
// unique key would refuse a second copy.
void TstSchema::scriptsOutraVez_naoAcrescentamNada()
{
    QTemporaryDir dir;
    QVERIFY(abrir(caminhoEm(dir)));
    Ligacao l(caminhoEm(dir));
    QVERIFY(l.ok());
    const QStringList antes = fotografiaSeed(l);

    const QString schema = db_lerRecursoTexto(QStringLiteral(":/sql/sqlite_schema.sql"));
    const QString seed = db_lerRecursoTexto(QStringLiteral(":/sql/seed_inicial.sql"));
    // Besides fixing the first statement, this fails if the resource did not yield the script, in
    // which case the rest would run on the wrong text.
    QVERIFY(schema.startsWith(QLatin1String("PRAGMA foreign_keys = OFF")));
    // Placeholders in the seed are written between @ signs, as the first version's seed shows.
    // Finding none proves that they were filled in when the program was built.
    QVERIFY(!seed.contains(QLatin1Char('@')));
    QString erro;
    // The layout goes first, as the seed writes into its tables.
    QVERIFY2(db_executarScript(l.db(), schema, erro), qPrintable(erro));
    QVERIFY2(db_executarScript(l.db(), seed, erro), qPrintable(erro));

    QCOMPARE(fotografiaSeed(l), antes);
}

// Opening a database that is up to date must change nothing in schema_migrations and log no
// migration. The list before and after is read through separate connections, with none of them
// open while the program opens the file.
void TstSchema::reabrir_naoCorreMigracoes()
{
    QTemporaryDir dir;
    const QString caminho = caminhoEm(dir);
    QVERIFY(abrir(caminho));
    QStringList registos;
    {
        Ligacao l(caminho);
        registos = l.linhas(QStringLiteral("SELECT * FROM schema_migrations ORDER BY versao"));
    }
    // Makes sure a real list was read: an error would give one row and an empty table none, and
    // both could compare as equal at the end.
    QCOMPARE(registos.size(), int(MIGRACOES_N));

    // Started only after the first opening, which is free to log its migrations.
    CapturaLog log;
    QVERIFY(abrir(caminho));
    QVERIFY(!log.contem(QStringLiteral("DB: migration")));
    QVERIFY(!log.contem(QStringLiteral("vazio em")));
    Ligacao l(caminho);
    // All columns are compared, the time of application too, so the rows must be the ones written
    // by the first opening.
    QCOMPARE(l.linhas(QStringLiteral("SELECT * FROM schema_migrations ORDER BY versao")), registos);
}

// A shop made by the first version that shipped, from its own layout and seed
// scripts (kept as they shipped), opened by this program: the migrations alone
// must give it the layout of a shop made today, object by object.
void TstSchema::bdDaPrimeiraVersao_chegaAoEsquemaAtual()
{
    // A database made today serves as the model, so no expected layout has to be written out in
    // this test.
    QTemporaryDir dirNova;
    QTemporaryDir dirAntiga;
    QVERIFY(abrir(caminhoEm(dirNova)));
    {
        Ligacao l(caminhoEm(dirAntiga));
        QVERIFY(l.ok());
        // The seed's PIN was filled in when that program was built.
        const QString seed = scriptPrimeiraVersao("seed_inicial.sql")
                                 .replace(QLatin1String("@TARVELO_PIN_GESTOR_INICIAL@"),
                                          QLatin1String(TARVELO_PIN_GESTOR_INICIAL));
        QString erro;
        QVERIFY2(db_executarScript(l.db(), scriptPrimeiraVersao("sqlite_schema.sql"), erro), qPrintable(erro));
        QVERIFY2(db_executarScript(l.db(), seed, erro), qPrintable(erro));
        // Proves that the old scripts were found and ran. Without their rows the upgrade would
        // work on an empty file and the later comparison would mean something else.
        QCOMPARE(l.valor(QStringLiteral("SELECT COUNT(*) FROM mesas")).toInt(), 6);
        // With nothing recorded, each migration of the list is due when the program opens this
        // file.
        QCOMPARE(l.valor(QStringLiteral("SELECT COUNT(*) FROM schema_migrations")).toInt(), 0);
    }

    CapturaLog log;
    QString erro;
    QVERIFY2(abrir(caminhoEm(dirAntiga), &erro), qPrintable(erro));
    QVERIFY(!log.contem(QStringLiteral("vazio em")));
    QVERIFY2(!log.contem(QStringLiteral("falhou")), qPrintable(g_mensagens.join(QLatin1Char('\n'))));

    Ligacao nova(caminhoEm(dirNova));
    Ligacao antiga(caminhoEm(dirAntiga));
    // Versions and texts only: the time of application naturally differs between the two files.
    QCOMPARE(antiga.linhas(QStringLiteral("SELECT versao, descricao FROM schema_migrations ORDER BY versao")),
             nova.linhas(QStringLiteral("SELECT versao, descricao FROM schema_migrations ORDER BY versao")));
    // Both lists come back sorted, as set_difference requires. Something that exists in both but
    // differs, such as a column with another type, appears once in each result with its own
    // version of the line.
    const QStringList a = descricaoEsquema(antiga);
    const QStringList n = descricaoEsquema(nova);
    QStringList soNaAtualizada, soNaNova;
    std::set_difference(a.cbegin(), a.cend(), n.cbegin(), n.cend(), std::back_inserter(soNaAtualizada));
    std::set_difference(n.cbegin(), n.cend(), a.cbegin(), a.cend(), std::back_inserter(soNaNova));
    // Objects that the upgrade failed to make are reported first, each on its own line, so one run
    // shows everything that a missing or differing migration leaves behind.
    QVERIFY2(soNaNova.isEmpty(), qPrintable(QStringLiteral("só na loja nova:\n") + soNaNova.join(QLatin1Char('\n'))));
    QVERIFY2(soNaAtualizada.isEmpty(),
             qPrintable(QStringLiteral("só na loja atualizada:\n") + soNaAtualizada.join(QLatin1Char('\n'))));
    // Its backups are taken back as this program's own.
    QString motivo;
    QVERIFY2(db_compararColunas(antiga.db(), &motivo) == ColunasBd::Iguais, qPrintable(motivo));

    // The rows the first version seeded get the defaults of the columns added since.
    QCOMPARE(antiga.linhas(QStringLiteral("SELECT id, nome, modo_envio FROM seccoes ORDER BY id")),
             nova.linhas(QStringLiteral("SELECT id, nome, modo_envio FROM seccoes ORDER BY id")));
    // Values that the first version could not have written: they come from the defaults of the
    // added columns.
    QCOMPARE(antiga.linhas(QStringLiteral("SELECT nome, sync_pendente, pin_alterar FROM utilizadores")),
             QStringList{QStringLiteral("Gerente|0|0")});
}

// Every migration's own statements: a new shop stripped of what the
// migrations create and add (the layout of files older than the first shipped
// scripts), nothing recorded. The migrations alone must bring it to the
// layout of a new database.
void TstSchema::semObjetosDasMigracoes_chegaAoEsquemaAtual()
{
    // Tables to take away before the upgrade. One that is not listed stays in the file, and its
    // creation by a migration is then not exercised. schema_migrations is in the list too, so the
    // opening also has to make that table again.
    const QStringList tabelasDeMigracao = {
        "seccoes", "impressoras", "mesa_comandas_enviadas", "pedido_anulacoes", "papel_permissoes", "comentarios",
        "balancas", "sync_log", "grupos_opcoes", "opcoes_grupo_itens", "artigo_grupos_opcoes", "artigo_barcodes",
        "log_auditoria", "quebras", "quebra_linhas", "clientes", "recibos", "recibo_linhas", "producao_pedidos",
        "producao_linhas", "fiscal_isencoes", "guias", "guia_linhas", "autovenda_fechos", "fornecedores", "compras",
        "compra_linhas", "mov_armazem", "mov_armazem_linhas", "inventarios", "inventario_linhas", "liquidacoes",
        "liquidacao_linhas", "etiqueta_modelos", "etiquetas_impressas", "etiquetas_preco_ref", "postos_config",
        "pedidos_registo", "pedidos_mesa_lancados", "postos_conhecidos", "schema_migrations",
    };
    // Columns to take away from tables that remain. Those of tables dropped above need no mention,
    // since they go with their table.
    const QMap<QString, QStringList> colunasDeMigracao = {
        {"mesas", {"ativo", "ordem"}},
        {"contas_abertas", {"atualizado_em", "cliente_fiscal", "aberta_em"}},
        {"zonas", {"ordem", "ativo", "cobra_sdr", "takeaway"}},
        {"artigos",
         {"flg_venda", "seccao_id", "uid", "sync_pendente", "flg_compra", "iva_compra", "stock_minimo", "apagado",
          "iva_codigo", "iva_compra_codigo", "iva_isencao", "taxa_sdr", "iva_takeaway_codigo", "saft_tipo",
          "sdr_unidades", "ultimo_custo", "inv_categoria", "conteudo_qtd", "conteudo_un"}},
        {"utilizadores", {"idioma", "email", "uid", "sync_pendente", "papel", "zonas_acesso", "pin_alterar"}},
        {"familias", {"ativo", "uid", "sync_pendente", "familia_pai"}},
        {"caixa_sessao", {"uid"}},
        {"docs",
         {"cliente_morada", "cliente_cp", "cliente_localidade", "doc_origem_uid", "nc_motivo", "gt_global_ref",
          "gt_global_atcod", "gt_global_data"}},
        {"doc_linhas", {"desconto", "desconto_pct", "iva_isencao", "iva_isencao_mencao", "artigo_uid"}},
        {"consulta_linhas", {"desconto", "desconto_pct", "artigo_uid"}},
    };

    QTemporaryDir dirNova;
    QTemporaryDir dirAntiga;
    QVERIFY(abrir(caminhoEm(dirNova)));
    QVERIFY(abrir(caminhoEm(dirAntiga)));
    {
        Ligacao l(caminhoEm(dirAntiga));
        QVERIFY(l.ok());
        QString erro;
        // Dropping a table removes its indexes as well, so the next query finds only those of the
        // remaining tables.
        for (const QString &t : tabelasDeMigracao)
            QVERIFY2(l.exec(QStringLiteral("DROP TABLE %1").arg(t), &erro), qPrintable(t + QLatin1Char(' ') + erro));
        // These must go before the columns, because SQLite refuses to drop a column that an index
        // uses. The names are all read into the list first, so no query is reading sqlite_master
        // while the indexes are being dropped.
        for (const QString &i : l.coluna(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' "
                                                        "AND name LIKE 'idx%'")))
            QVERIFY2(l.exec(QStringLiteral("DROP INDEX %1").arg(i), &erro), qPrintable(erro));
        for (auto it = colunasDeMigracao.cbegin(); it != colunasDeMigracao.cend(); ++it)
            for (const QString &c : it.value())
                QVERIFY2(l.exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(it.key(), c), &erro),
                         qPrintable(it.key() + QLatin1Char('.') + c + QLatin1Char(' ') + erro));
        // The seeded rows are still there, so the migrations add their columns to tables with data
        // and the defaults can be checked at the end.
        QCOMPARE(l.valor(QStringLiteral("SELECT COUNT(*) FROM mesas")).toInt(), 6);
    }

    CapturaLog log;
    QString erro;
    QVERIFY2(abrir(caminhoEm(dirAntiga), &erro), qPrintable(erro));

    Ligacao nova(caminhoEm(dirNova));
    Ligacao antiga(caminhoEm(dirAntiga));
    // The count equals the length of the list only if each migration was carried through and
    // recorded, none left pending.
    QCOMPARE(antiga.valor(QStringLiteral("SELECT COUNT(*) FROM schema_migrations")).toInt(), int(MIGRACOES_N));
    QVERIFY(!log.contem(QStringLiteral("vazio em")));

    const QString sqlTabelas =
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY name");
    QCOMPARE(antiga.coluna(sqlTabelas), nova.coluna(sqlTabelas));
    // Walks the tables of the new database; the comparison above has shown that the upgraded file
    // has the same ones.
    for (const QString &t : nova.coluna(sqlTabelas)) {
        const QMap<QString, Coluna> a = colunasDe(antiga, t);
        const QMap<QString, Coluna> n = colunasDe(nova, t);
        // Compares names without their order, since the maps are sorted. It also makes sure that
        // each lookup in the loop below finds its column.
        QCOMPARE(QStringList(a.keys()).join(QLatin1Char(',')), QStringList(n.keys()).join(QLatin1Char(',')));
        for (auto it = n.cbegin(); it != n.cend(); ++it) {
            // The map is const, so the lookup returns a copy and adds nothing; the reference keeps
            // that copy alive for the pass.
            const Coluna &ca = a[it.key()];
            const Coluna &cn = it.value();
            // A NULL default and no default are the same thing.
            const auto omissao = [](const QVariant &v) {
                return v.isNull() ? QStringLiteral("NULL") : v.toString();
            };
            const QString onde = t + QLatin1Char('.') + it.key();
            QVERIFY2(ca.tipo == cn.tipo, qPrintable(onde + QStringLiteral(": ") + ca.tipo + QStringLiteral(" / ") + cn.tipo));
            QVERIFY2(ca.notNull == cn.notNull, qPrintable(onde));
            QVERIFY2(ca.pk == cn.pk, qPrintable(onde));
            // Defaults go through the lambda on both sides, so a column that a migration adds
            // without a default matches one declared DEFAULT NULL in the layout script.
            QVERIFY2(omissao(ca.omissao) == omissao(cn.omissao),
                     qPrintable(onde + QStringLiteral(": ") + omissao(ca.omissao) + QStringLiteral(" / ")
                                + omissao(cn.omissao)));
        }
        // Every index the upgrade made is as in a new database; UNIQUE and
        // PRIMARY KEY constraints are all there.
        const QMap<QString, QString> ia = indices(antiga, t);
        const QMap<QString, QString> in = indices(nova, t);
        // The uid lookups of an upgraded file are plain where a new one has the
        // unique index of the same name.
        static const QSet<QString> simplesNaAntiga = {QStringLiteral("idx_docs_uid"), QStringLiteral("idx_consultas_uid"),
                                                      QStringLiteral("idx_caixa_uid")};
        // From the upgraded file to the new one: an index that a new database lacks reads as an
        // empty text here and fails.
        for (auto it = ia.cbegin(); it != ia.cend(); ++it) {
            QString esperado = in.value(it.key());
            // For the three names, and only when the upgraded index is plain, the expected "c 1
            // uid" is turned into "c 0 uid". The columns still have to match, and if the upgraded
            // index is unique it is compared without this allowance.
            if (simplesNaAntiga.contains(it.key()) && it.value().startsWith(QLatin1String("c 0")))
                esperado.replace(0, 3, QStringLiteral("c 0"));
            QVERIFY2(esperado == it.value(), qPrintable(t + QLatin1Char(' ') + it.key() + QLatin1Char(' ') + it.value()));
        }
        // Every constraint and every lookup index of a new database is there
        // too; unique indexes of the layout script are the old file's own.
        for (auto it = in.cbegin(); it != in.cend(); ++it)
            if (!it.value().startsWith(QLatin1String("c 1")))
                QVERIFY2(ia.contains(it.key()), qPrintable(t + QLatin1Char(' ') + it.key()));
    }

    // Existing rows get the defaults of the new columns.
    QCOMPARE(antiga.linhas(QStringLiteral("SELECT DISTINCT ativo, ordem FROM mesas")), QStringList{"1|0"});
    QCOMPARE(antiga.linhas(QStringLiteral("SELECT nome, sync_pendente, pin_alterar FROM utilizadores")),
             QStringList{QStringLiteral("Gerente|0|0")});
}

// Version 64 names a column of artigos that is still there, while a table its statements would
// create has been dropped. The column alone decides: on reopening the version is recorded, its
// statements are not run, and the table stays away.
void TstSchema::versao64_colunaJaExiste_registaSemCriar()
{
    QTemporaryDir dir;
    const QString caminho = caminhoEm(dir);
    QVERIFY(abrir(caminho));
    {
        Ligacao l(caminho);
        QVERIFY(l.exec(QStringLiteral("DROP TABLE etiqueta_modelos")));
        // Makes the version due again. Without this the reopening would have nothing to decide
        // about.
        QVERIFY(l.exec(QStringLiteral("DELETE FROM schema_migrations WHERE versao = 64")));
    }
    QVERIFY(abrir(caminho));
    Ligacao l(caminho);
    QCOMPARE(l.valor(QStringLiteral("SELECT descricao FROM schema_migrations WHERE versao = 64")).toString(),
             QStringLiteral("artigos.conteudo_qtd/conteudo_un + etiquetas"));
    QCOMPARE(l.valor(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'etiqueta_modelos'")).toInt(), 0);
}

// Version 11 adds a column to a table that no longer exists. Unlike a failed migration this does
// not stop the opening: the version stays unrecorded and the later version 66, due as well, is
// still carried out.
void TstSchema::versao11_semTabela_ficaPendente()
{
    QTemporaryDir dir;
    const QString caminho = caminhoEm(dir);
    QVERIFY(abrir(caminho));
    {
        Ligacao l(caminho);
        QVERIFY(l.exec(QStringLiteral("DROP TABLE caixa_sessao")));
        QVERIFY(l.exec(QStringLiteral("DROP TABLE postos_config")));
        QVERIFY(l.exec(QStringLiteral("DELETE FROM schema_migrations WHERE versao IN (11, 66)")));
    }
    // The second opening shows that the state is stable: version 11 is passed over again, and the
    // other versions stay recorded.
    for (int abertura = 1; abertura <= 2; ++abertura) {
        QVERIFY(abrir(caminho));
        Ligacao l(caminho);
        QCOMPARE(l.valor(QStringLiteral("SELECT COUNT(*) FROM schema_migrations WHERE versao = 11")).toInt(), 0);
        // One less than the list: version 66 has been recorded again and only version 11 is open.
        QCOMPARE(l.valor(QStringLiteral("SELECT COUNT(*) FROM schema_migrations")).toInt(), int(MIGRACOES_N) - 1);
        QCOMPARE(l.valor(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'postos_config'")).toInt(), 1);
        QCOMPARE(l.valor(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'caixa_sessao'")).toInt(), 0);
    }
}

// Version 65 fills etiquetas_preco_ref from the articles. The four articles stand for the four
// cases: a logged price change, no such change, a reference that already exists, and an article
// marked as deleted.
void TstSchema::versao65_preencheReferencias()
{
    QTemporaryDir dir;
    const QString caminho = caminhoEm(dir);
    QVERIFY(abrir(caminho));
    {
        Ligacao l(caminho);
        QString erro;
        // Article 1 has two price changes and the later one must win. Article 2 has only a log row
        // of another type, which must not count. Article 3 gets a reference with a price unlike
        // its own, so that overwriting it would show. The record of version 65 goes last, which
        // makes the migration due at the next opening.
        for (const char *sql : {
                 "INSERT INTO artigos (id, designacao, preco1) VALUES (1, 'Bica', 1.499)",
                 "INSERT INTO artigos (id, designacao, preco1) VALUES (2, 'Tosta', 2.5)",
                 "INSERT INTO artigos (id, designacao, preco1) VALUES (3, 'Antigo', 3.0)",
                 "INSERT INTO artigos (id, designacao, preco1, apagado) VALUES (4, 'Apagado', 4.006, 1)",
                 "INSERT INTO log_auditoria (criado_em, tipo, entidade_id) "
                 "VALUES ('2024-01-10 10:00:00', 'artigo_preco_alterado', 1)",
                 "INSERT INTO log_auditoria (criado_em, tipo, entidade_id) "
                 "VALUES ('2024-07-01 12:00:00', 'artigo_preco_alterado', 1)",
                 "INSERT INTO log_auditoria (criado_em, tipo, entidade_id) "
                 "VALUES ('2024-08-01 12:00:00', 'artigo_criado', 2)",
                 "INSERT INTO etiquetas_preco_ref (artigo_id, preco, alterado_em) VALUES (3, 9.99, 'antes')",
                 "DELETE FROM schema_migrations WHERE versao = 65",
             })
            QVERIFY2(l.exec(QString::fromLatin1(sql), &erro), qPrintable(erro));
    }
    QVERIFY(abrir(caminho));

    const QString formato = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    QDateTime utc = QDateTime::fromString(QStringLiteral("2024-07-01 12:00:00"), formato);
    // Keeps the clock reading and only declares it to be UTC, without converting. The step to
    // local time comes after that: on a machine one hour ahead, 12:00 becomes 13:00. Working it
    // out here lets the test pass in any time zone.
    utc.setTimeSpec(Qt::UTC);
    const QString local = utc.toLocalTime().toString(formato);

    Ligacao l(caminho);
    // Prices are compared to two places, so 1.499 reads 1.50 and 4.006 reads 4.01. Article 1 has
    // the time of its July change in local time, articles 2 and 4 have no change and so NULL, and
    // article 3 keeps its 9.99 and its text.
    QCOMPARE(l.linhas(QStringLiteral("SELECT artigo_id, printf('%.2f', preco), alterado_em FROM etiquetas_preco_ref "
                                     "ORDER BY artigo_id")),
             (QStringList{QStringLiteral("1|1.50|") + local, "2|2.50|<null>", "3|9.99|antes", "4|4.01|<null>"}));
}

// A migration whose statement fails must stop the ones after it and make the opening itself fail.
// The failure is caused by putting a view in the place of the table, because SQLite does not allow
// an insert into a plain view.
void TstSchema::migracaoFalhada_paraAsSeguintes()
{
    QTemporaryDir dir;
    const QString caminho = caminhoEm(dir);
    QVERIFY(abrir(caminho));
    {
        // A view where version 65 expects its table: the fill cannot write it.
        Ligacao l(caminho);
        QString erro;
        QVERIFY2(l.exec(QStringLiteral("DROP TABLE etiquetas_preco_ref"), &erro), qPrintable(erro));
        QVERIFY2(l.exec(QStringLiteral("CREATE VIEW etiquetas_preco_ref AS "
                                       "SELECT 1 AS artigo_id, 1.0 AS preco, NULL AS alterado_em"),
                        &erro),
                 qPrintable(erro));
        // Version 66 would create this table again, so its absence at the end proves that the run
        // stopped before that version.
        QVERIFY(l.exec(QStringLiteral("DROP TABLE postos_config")));
        // Leaves 64 as the last recorded version, so 65 is the first one due and has later ones
        // waiting behind it.
        QVERIFY(l.exec(QStringLiteral("DELETE FROM schema_migrations WHERE versao >= 65")));
    }

    // Twice, because a failed version must not be recorded: the second opening has to try it again
    // and fail in the same way. Each pass has its own capture, so messages of the first cannot
    // satisfy the checks of the second.
    for (int abertura = 1; abertura <= 2; ++abertura) {
        CapturaLog log;
        QVERIFY(!abrir(caminho));
        QVERIFY(log.contem(QStringLiteral("DB: migration 65 ( etiquetas_preco_ref ) falhou")));
        // The log also has the statement that failed, which tells a maintainer where in a
        // migration with several statements it stopped.
        QVERIFY(log.contem(QStringLiteral("SQL: INSERT OR IGNORE INTO etiquetas_preco_ref (artigo_id, preco, "
                                          "alterado_em) SELECT a.id")));
        QVERIFY(!log.contem(QStringLiteral("DB: migration 66")));
        QVERIFY(!log.contem(QStringLiteral("DB: migration 67")));
        QVERIFY(!log.contem(QStringLiteral("DB: migration 68")));
        QVERIFY(!log.contem(QStringLiteral("DB: migration 69")));
        QVERIFY(!log.contem(QStringLiteral("DB: migration 70")));

        Ligacao l(caminho);
        // Neither the failed version nor any after it was recorded, so a repaired file would take
        // up the work at 65.
        QCOMPARE(l.coluna(QStringLiteral("SELECT versao FROM schema_migrations WHERE versao >= 64 ORDER BY versao")),
                 QStringList{QStringLiteral("64")});
        QCOMPARE(l.valor(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'postos_config'")).toInt(), 0);
    }
}

// Runs with a QCoreApplication and no window system, which is enough for loading the SQLite
// driver. The moc file is included below because the class with Q_OBJECT is declared in this
// source and not in a header.
QTEST_GUILESS_MAIN(TstSchema)
#include "tst_schema.moc"
