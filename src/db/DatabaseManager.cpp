#include "db/DatabaseManager.h"

#include "db/ServidorRemoto.h"

#include "db/ErroSql.h"
#include "operadores/LimitadorTentativas.h"

#include "db/DbSchema.h"
#include "db/EscritaPropria.h"
#include "db/ErroSql.h"
#include "db/PermissoesFicheiro.h"

#include <QFileInfo>

#include <QFile>
#include <QHash>
#include <QPair>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>

DatabaseManager::DatabaseManager(QObject *parent, const QString &nomeLigacao)
    : QObject(parent)
    , m_nomeLigacao(nomeLigacao)
{
}

DatabaseManager::~DatabaseManager()
{
    fecharLigacao();
}

void DatabaseManager::fecharLigacao()
{
    pararLeiturasServidor();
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
    m_caminhoBd = caminho;

    // An existing file is looked at before anything is written to it: only
    // this user's empty file or shop database is opened for writing.
    bool temTabelas = false;
    bool limparIncompleto = false;
    const QFileInfo info(caminho);
    if (info.exists() || info.isSymLink()) {
        QString motivo;
        if (!db_ficheiroDoUtilizador(caminho, &motivo))
            return recusarBd(motivo);
        // Shop files rest read-only; a refused file gets its rights back.
        const QFileDevice::Permissions direitos = QFile::permissions(caminho);
        db_permissoesEmUso(caminho);
        const auto recusar = [&](const QString &m) {
            QFile::setPermissions(caminho, direitos);
            return recusarBd(m);
        };
        switch (db_classificarFicheiro(caminho, &motivo)) {
        case EstadoFicheiroBd::Vazio:
            break;
        case EstadoFicheiroBd::Incompleto:
            limparIncompleto = true;
            break;
        case EstadoFicheiroBd::Loja:
            temTabelas = true;
            break;
        case EstadoFicheiroBd::Estranho:
            return recusar(QStringLiteral("o ficheiro tem dados de outro programa (tabelas sem a tabela config); "
                                            "não foi alterado"));
        case EstadoFicheiroBd::Ilegivel:
            return recusar(textoBdIlegivel(caminho, motivo));
        }
    }

    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_nomeLigacao);
    m_db.setDatabaseName(caminho);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
    if (!m_db.open()) {
        const QString motivo = textoErroSql(m_db);
        const QString disco = db_textoDiscoSemEscrita(QFileInfo(caminho).absolutePath(), motivo);
        m_ultimoErro = disco.isEmpty() ? motivo : disco;
        qWarning() << "DB: Erro ao ligar (SQLite):" << motivo;
        return false;
    }
    db_permissoesEmUso(caminho);

    {
        // A write lock taken and given back at once: a file held by another
        // process or that cannot be written is reported now, not waited on.
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")) || !q.exec(QStringLiteral("ROLLBACK"))) {
            const QString motivo = textoErroSql(q);
            q.finish();
            fecharLigacao();
            return recusarBd(textoBdIlegivel(caminho, motivo));
        }
        q.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        // A new file opens its log at the next read: taken here, before the
        // exclusive mode, its index lives in shared memory, so connections of
        // their own can read it meanwhile (PartilhaLoja); after it, until the
        // next start, the index would stay in this connection's memory.
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")))
            q.finish();
        // Its waits for the write lock make a write of its own give way.
        db_esperarComoLoja(m_db, 5000);
        q.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        q.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
        // The log is copied into the file inside the commit that takes it
        // past this many pages. A sale writes about 45: at SQLite's 1,000 one
        // sale in 20 waited for it; at 10,000 (40 MB of log) fewer than one
        // in 200 does.
        q.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 10000"));
    }

    QString erro;
    bool ok = true;
    if (temTabelas) {
        ok = db_autoMigrarSqlite(m_db, &erro);
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("INSERT OR IGNORE INTO config (chave, valor) VALUES ('setup_concluido', '1')"));
    } else {
        ok = db_provisionarSchemaSeVazio(m_db, caminho, &erro, limparIncompleto);
        ok = db_autoMigrarSqlite(m_db, ok ? &erro : nullptr) && ok;
        // A shop made here waits for the first-run wizard, at this start and
        // every later one, until the wizard finishes; a database from an older
        // version without the key is taken as set up (the branch above).
        QSqlQuery q(m_db);
        if (ok && !q.exec(QStringLiteral("INSERT OR IGNORE INTO config (chave, valor) VALUES ('setup_concluido', '0')"))) {
            erro = textoErroSql(q);
            ok = false;
        }
    }
    // The WAL companions exist only now.
    db_permissoesEmUso(caminho);

    if (!ok) {
        // The file is open but its layout is incomplete: report it rather than
        // let the program run on a half-built database.
        const QString disco = db_textoDiscoSemEscrita(QFileInfo(caminho).absolutePath(), erro);
        m_ultimoErro = disco.isEmpty() ? erro : disco;
        qWarning() << "DB: base de dados incompleta:" << erro;
        return false;
    }
    qDebug() << "DB: Ligado (SQLite) a" << caminho;
    return true;
}

bool DatabaseManager::recusarBd(const QString &motivo)
{
    m_ultimoErro = motivo;
    qWarning().noquote() << "DB: base de dados recusada:" << m_caminhoBd << "—" << motivo;
    return false;
}

QString DatabaseManager::textoBdIlegivel(const QString &caminho, const QString &motivo)
{
    const QString m = motivo.toLower();
    if (m.contains(QLatin1String("locked")) || m.contains(QLatin1String("busy")) || db_eTextoBdOcupada(motivo))
        return QStringLiteral("a base de dados está a ser usada por outro programa (outra cópia do Tarvelo POS?); "
                              "fecha-o e tenta de novo");
    // A write that failed because of the disk or the folder is said so: the
    // file itself is not to blame.
    const QString disco = db_textoDiscoSemEscrita(QFileInfo(caminho).absolutePath(), motivo);
    if (!disco.isEmpty())
        return disco;
    if (m.contains(QLatin1String("readonly")) || m.contains(QLatin1String("read-only")))
        return QStringLiteral("a base de dados é só de leitura; o Tarvelo POS precisa de a poder escrever");
    return QStringLiteral("o ficheiro não é uma base de dados legível (%1)").arg(motivo);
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

bool DatabaseManager::falhaDeLigacao() const
{
    const ServidorRemoto *s = servidorRemoto();
    return s && !s->ligado();
}

void DatabaseManager::leituraRemota(bool lido, bool *ok)
{
    if (ok)
        *ok = lido;
    if (!lido && servidorRemoto())
        m_ultimoErro = servidorRemoto()->ultimoErro();
}

bool DatabaseManager::executarSql(QSqlQuery &q, const QString &sql)
{
    if (q.exec(sql))
        return true;
    m_ultimoErro = m_db.isOpen() ? textoErroSql(q) : QStringLiteral("ligação à base de dados fechada");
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
