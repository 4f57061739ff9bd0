#include "db/DatabaseManager.h"

#include "db/DbSchema.h"
#include "db/PermissoesFicheiro.h"

#include <QFile>
#include <QHash>
#include <QPair>
#include <QLoggingCategory>
#include <QSqlError>

namespace {
const QString kNomeLigacao = QStringLiteral("pos_connection");
}

DatabaseManager::DatabaseManager(QObject *parent)
    : QObject(parent)
{
}

DatabaseManager::~DatabaseManager()
{
    fecharLigacao();
}

void DatabaseManager::fecharLigacao()
{
    largarConsultasPreparadas();
    if (!m_db.isValid())
        return;
    if (m_db.isOpen())
        m_db.close();
    const QString nome = m_db.connectionName();
    m_db = QSqlDatabase();
    if (!nome.isEmpty())
        QSqlDatabase::removeDatabase(nome);
}

bool DatabaseManager::ligarSqlite(const QString &caminho)
{
    fecharLigacao();
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kNomeLigacao);
    m_db.setDatabaseName(caminho);
    m_caminhoBd = caminho;
    if (QFile::exists(caminho))
        db_permissoesEmUso(caminho);

    if (!m_db.open()) {
        m_ultimoErro = m_db.lastError().text();
        qWarning() << "DB: Erro ao ligar (SQLite):" << m_ultimoErro;
        return false;
    }
    db_permissoesEmUso(caminho);

    {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        q.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
        q.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        q.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    }

    bool temTabelas = false;
    {
        QSqlQuery q(m_db);
        temTabelas = q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name='config'"))
            && q.next();
    }

    QString erro;
    bool ok = true;
    if (temTabelas) {
        ok = db_autoMigrarSqlite(m_db, &erro);
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("INSERT OR IGNORE INTO config (chave, valor) VALUES ('setup_concluido', '1')"));
    } else {
        ok = db_provisionarSchemaSeVazio(m_db, caminho, &erro);
        ok = db_autoMigrarSqlite(m_db, ok ? &erro : nullptr) && ok;
    }
    // The WAL companions exist only now.
    db_permissoesEmUso(caminho);

    if (!ok) {
        // The file is open but its layout is incomplete: report it rather than
        // let the program run on a half-built database.
        m_ultimoErro = erro;
        qWarning() << "DB: base de dados incompleta:" << erro;
        return false;
    }
    qDebug() << "DB: Ligado (SQLite) a" << caminho;
    return true;
}

void DatabaseManager::fechar()
{
    largarConsultasPreparadas();
    if (m_db.isOpen())
        m_db.close();
}

void DatabaseManager::protegerFicheiroBd()
{
    if (m_caminhoBd.isEmpty() || !QFile::exists(m_caminhoBd))
        return;
    db_permissoesEmRepouso(m_caminhoBd);
}

QString DatabaseManager::ultimoErro() const
{
    return m_ultimoErro;
}

bool DatabaseManager::executarSql(QSqlQuery &q, const QString &sql)
{
    if (q.exec(sql))
        return true;
    m_ultimoErro = q.lastError().text();
    if (m_ultimoErro.trimmed().isEmpty() && !m_db.isOpen())
        m_ultimoErro = QStringLiteral("ligação à base de dados fechada");
    qWarning() << "DB Query erro:" << m_ultimoErro << "\nSQL:" << sql;
    return false;
}

int DatabaseManager::proximoNumeroDoc(const QString &tipo, const QString &serie)
{
    // One above the highest number of that type and series issued by this
    // station, in the table that holds the type.
    static const QHash<QString, QPair<int, QString>> tipos = {
        {QStringLiteral("FS"), {1, QStringLiteral("docs")}},  {QStringLiteral("FR"), {2, QStringLiteral("docs")}},
        {QStringLiteral("FT"), {3, QStringLiteral("docs")}},  {QStringLiteral("NC"), {4, QStringLiteral("docs")}},
        {QStringLiteral("ND"), {5, QStringLiteral("docs")}},  {QStringLiteral("GT"), {6, QStringLiteral("guias")}},
        {QStringLiteral("GA"), {7, QStringLiteral("guias")}}, {QStringLiteral("CM"), {10, QStringLiteral("consultas")}},
        {QStringLiteral("RG"), {11, QStringLiteral("recibos")}},
    };
    const auto it = tipos.constFind(tipo.trimmed().toUpper());
    if (it == tipos.constEnd())
        return 1;
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT COALESCE(MAX(numero), 0) FROM %1 "
                                  "WHERE doc_serie = ? AND tipo_doc = ? AND posto = ?").arg(it->second)))
        return 1;
    q.addBindValue(serie);
    q.addBindValue(it->first);
    q.addBindValue(postoAtual());
    if (!q.exec() || !q.next())
        return 1;
    return qMax(1, q.value(0).toInt() + 1);
}
