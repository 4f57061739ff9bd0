#include "db/DbSchema.h"

#include "db/Migracoes.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

QString db_lerRecursoTexto(const QString &recurso)
{
    QFile f(recurso);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(f.readAll());
}

bool db_executarScript(const QSqlDatabase &db, const QString &script, QString &erro)
{
    QString limpo;
    limpo.reserve(script.size());
    const QStringList linhas = script.split(QLatin1Char('\n'));
    for (const QString &linha : linhas) {
        const int i = linha.indexOf(QLatin1String("--"));
        limpo += (i >= 0 ? linha.left(i) : linha);
        limpo += QLatin1Char('\n');
    }
    const QStringList pecas = limpo.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &peca : pecas) {
        const QString sql = peca.trimmed();
        if (sql.isEmpty())
            continue;
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            erro = q.lastError().text() + QStringLiteral(" — SQL: ") + sql.left(120);
            return false;
        }
    }
    return true;
}

bool db_provisionarSchemaSeVazio(const QSqlDatabase &db, const QString &caminho, QString *erroOut)
{
    qInfo().noquote() << "DB: loja.sqlite vazio em" << caminho
                      << "— a criar schema + dados de arranque automaticamente.";
    const QString schema = db_lerRecursoTexto(QStringLiteral(":/sql/sqlite_schema.sql"));
    const QString seed = db_lerRecursoTexto(QStringLiteral(":/sql/seed_inicial.sql"));
    if (schema.isEmpty()) {
        qWarning().noquote() << "DB: recurso :/sql/sqlite_schema.sql vazio ou em falta — verificar resources.qrc. "
                                "BD ficará sem tabelas.";
        if (erroOut)
            *erroOut = QStringLiteral("recurso :/sql/sqlite_schema.sql vazio ou em falta");
        return false;
    }
    QString erro;
    if (!db_executarScript(db, schema, erro)) {
        qWarning().noquote() << "DB: falha a criar schema inicial —" << erro;
        if (erroOut)
            *erroOut = erro;
        return false;
    }
    if (seed.isEmpty() || db_executarScript(db, seed, erro)) {
        qInfo().noquote() << "DB: schema + seed inicial criados com sucesso.";
        return true;
    }
    qWarning().noquote() << "DB: schema criado, mas falhou o seed inicial —" << erro;
    if (erroOut)
        *erroOut = erro;
    return false;
}

namespace {

// 1 when the column exists, 0 when the table exists without it, -1 when the
// table has no columns (missing table or failed query).
int colunaExiste(const QSqlDatabase &db, const char *tabela, const char *coluna)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(tabela))))
        return -1;
    bool algumaLinha = false;
    const QString alvo = QLatin1String(coluna);
    while (q.next()) {
        algumaLinha = true;
        if (q.value(1).toString() == alvo)
            return 1;
    }
    return algumaLinha ? 0 : -1;
}

} // namespace

bool db_autoMigrarSqlite(const QSqlDatabase &db, QString *erroOut)
{
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_migrations (versao INTEGER PRIMARY KEY, "
                              "descricao TEXT, aplicada_em TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)"));
    }
    QSqlDatabase ligacao = db;
    bool tudoOk = true;
    for (std::size_t i = 0; i < MIGRACOES_N; ++i) {
        const Migracao &m = MIGRACOES[i];
        const QString descricao = QString::fromUtf8(m.descricao);
        {
            QSqlQuery q(db);
            if (q.prepare(QStringLiteral("SELECT 1 FROM schema_migrations WHERE versao = ?"))) {
                q.addBindValue(m.versao);
                if (q.exec() && q.next())
                    continue;
            }
        }
        if (!ligacao.transaction()) {
            qWarning().noquote() << "DB: migration" << m.versao
                                 << "— não foi possível abrir transação, tenta no próximo arranque.";
            if (erroOut)
                *erroOut = QStringLiteral("migração %1: transação não aberta").arg(m.versao);
            tudoOk = false;
            continue;
        }
        bool jaFeita = false;
        if (m.tabela && m.coluna) {
            const int existe = colunaExiste(db, m.tabela, m.coluna);
            if (existe < 0) {
                ligacao.rollback();
                continue;
            }
            jaFeita = existe == 1;
        }
        if (!jaFeita) {
            QString erro;
            if (!db_executarScript(db, QString::fromUtf8(m.sql), erro)) {
                qWarning().noquote() << "DB: migration" << m.versao << "(" << descricao << ") falhou —" << erro;
                if (erroOut)
                    *erroOut = QStringLiteral("migração %1: ").arg(m.versao) + erro;
                ligacao.rollback();
                return false;
            }
        }
        QSqlQuery ins(db);
        bool gravou = ins.prepare(QStringLiteral("INSERT INTO schema_migrations (versao, descricao) VALUES (?, ?)"));
        if (gravou) {
            ins.addBindValue(m.versao);
            ins.addBindValue(descricao);
            gravou = ins.exec();
        }
        if (!gravou) {
            qWarning().noquote() << "DB: migration" << m.versao
                                 << "aplicada mas falhou a registar em schema_migrations:" << ins.lastError().text();
            if (erroOut)
                *erroOut = QStringLiteral("migração %1: ").arg(m.versao) + ins.lastError().text();
            ligacao.rollback();
            return false;
        }
        if (!ligacao.commit()) {
            const QString erroCommit = ligacao.lastError().text();
            qWarning().noquote() << "DB: migration" << m.versao << "não confirmada:" << erroCommit;
            if (erroOut)
                *erroOut = QStringLiteral("migração %1: ").arg(m.versao) + erroCommit;
            ligacao.rollback();
            return false;
        }
        qInfo().noquote() << "DB: migration" << m.versao << "(" << descricao << ") aplicada.";
    }
    return tudoOk;
}
