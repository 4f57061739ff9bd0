#include "db/DatabaseManager.h"

#include "app/FicheiroUtilizador.h"
#include "app/Pastas.h"
#include "backup/BackupFicheiros.h"
#include "backup/LimpezaLocal.h"
#include "db/ErroSql.h"
#include "db/TransacaoBd.h"
#include "i18n/I18n.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QSqlQuery>

#include <cerrno>
#include <cstring>

namespace {

const QString kFalhaCopia = QStringLiteral("Falha ao copiar %1 para %2");
const QString kSufixoParcial = QStringLiteral(".parcial");

// Emptied by the local reset, lines before their headers.
const char *const kTabelasReset[] = {
    "doc_linhas",        "doc_consultas",          "docs",           "consulta_linhas",  "consultas",
    "stock_movimentos",  "stock_armazem",          "caixa",          "caixa_sessao",     "pedido_anulacoes",
    "quebra_linhas",     "quebras",                "compra_linhas",  "compras",          "mov_armazem_linhas",
    "mov_armazem",       "inventario_linhas",      "inventarios",    "recibo_linhas",    "recibos",
    "clientes",          "fornecedores",           "mesa_comandas_enviadas", "contas_abertas", "artigo_componentes",
    "ficha_versoes",     "artigos",                "familias",       "mesas",            "zonas",
    "utilizadores",      "seccoes",                "impressoras",    "armazens",         "series_at",
    "tipos_docs",
};

const QString kApagarConfigReset = QStringLiteral(
    "DELETE FROM config WHERE chave LIKE 'loja_%' OR chave IN ("
    "'sync_cursor_docs', 'sync_cursor_consultas', 'sync_cursor_stockmov', 'sync_cursor_caixa', "
    "'sync_cursor_caixasessao', 'sync_cursor_anulacoes', 'sync_cursor_quebras', 'sync_cursor_compras', "
    "'sync_cursor_movarm', 'sync_cursor_recibos')");

// The failure of a copy of de (shown as mostrarDe) into para (shown as
// mostrarPara) with its cause for the staff: a missing file, no permission, a
// full disk, or else the system's own text (motivo).
QString falhaCopia(const QString &mostrarDe, const QString &mostrarPara, const QString &de, const QString &para,
                   const QString &motivo)
{
    QString causa = ficheiro_causaFalha(para, QFileInfo(de).size(), de);
    if (causa.isEmpty())
        causa = motivo;
    const QString texto = kFalhaCopia.arg(mostrarDe, mostrarPara);
    return causa.isEmpty() ? texto : texto + QStringLiteral(": ") + causa;
}

QString falhaCopia(const QString &de, const QString &para, const QString &motivo)
{
    return falhaCopia(de, para, de, para, motivo);
}

QString pastaBackups(const QString &caminhoBd)
{
    return QFileInfo(caminhoBd).absolutePath() + QStringLiteral("/backups");
}

// base + extensao, or base + "_N" + extensao with the first N that names no file.
QString nomeLivre(const QString &base, const QString &extensao = QString())
{
    QString nome = base + extensao;
    for (int n = 1; QFileInfo::exists(nome); ++n)
        nome = base + QLatin1Char('_') + QString::number(n) + extensao;
    return nome;
}

// Copy of the current database under a temporary name, renamed to destino
// only when complete: a killed or failed copy never shows as a backup.
bool copiarComoCompleto(DatabaseManager &db, const QString &destino, QString *motivo);

void checkpoint(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA wal_checkpoint(FULL)"));
}

// Copy of the current database: through the connection while it is open,
// as a file copy when it is closed (then the file is complete on its own).
bool copiarBdAtual(DatabaseManager &db, const QString &destino, QString *motivo)
{
    if (db.ligacao().isOpen())
        return db_copiarBdAberta(db.ligacao(), destino, motivo);
    return db_copiarFicheiroNovo(db.caminhoBd(), destino, motivo);
}

bool copiarComoCompleto(DatabaseManager &db, const QString &destino, QString *motivo)
{
    const QString parcial = destino + kSufixoParcial;
    QFile::remove(parcial); // left by a copy killed earlier
    if (!copiarBdAtual(db, parcial, motivo))
        return false;
    if (!QFile::rename(parcial, destino)) {
        if (motivo)
            *motivo = QStringLiteral("não foi possível dar o nome final à cópia");
        QFile::remove(parcial);
        return false;
    }
    return true;
}

// Writes settings together: all or none.
bool gravarDefinicoes(DatabaseManager &db, const QList<QPair<QString, QString>> &valores, QString &erro)
{
    TransacaoBd transacao(db.ligacao());
    if (!transacao.aberta()) {
        erro = transacao.erro();
        return false;
    }
    for (const auto &v : valores) {
        if (!db.configSet(v.first, v.second)) {
            erro = QStringLiteral("Falha ao gravar a definição %1").arg(v.first);
            return false;
        }
    }
    if (!transacao.confirmar()) {
        erro = transacao.erro();
        return false;
    }
    return true;
}

QVariantMap copiaEReset(DatabaseManager &db, bool *ok)
{
    QVariantMap r;
    *ok = false;
    QString caminho;
    QString erro;
    if (!db.backupSeguranca(caminho, erro)) {
        r.insert(QStringLiteral("ok"), false);
        r.insert(QStringLiteral("erro"), erro);
        return r;
    }
    r.insert(QStringLiteral("caminhoBackup"), caminho);
    if (!db.resetDadosLocais(erro)) {
        r.insert(QStringLiteral("ok"), false);
        r.insert(QStringLiteral("erro"), erro);
        return r;
    }
    *ok = true;
    r.insert(QStringLiteral("ok"), true);
    return r;
}

} // namespace

bool DatabaseManager::backupSeguranca(QString &caminho, QString &erro)
{
    caminho.clear();
    if (m_caminhoBd.isEmpty()) {
        erro = I18n::t(QStringLiteral("erro.backup_sem_caminho"));
        return false;
    }
    checkpoint(m_db);
    caminho = nomeLivre(m_caminhoBd + QStringLiteral(".bak_") + db_carimboBackup());
    QString motivo;
    if (!copiarComoCompleto(*this, caminho, &motivo)) {
        erro = falhaCopia(m_caminhoBd, caminho, motivo);
        qWarning() << "DB: backup de segurança falhou:" << caminho << motivo;
        return false;
    }
    qInfo() << "DB: backup de segurança em" << caminho;
    return true;
}

bool DatabaseManager::fazerBackupManual(const QString &nome, QString &caminho, QString &erro)
{
    caminho.clear();
    if (m_caminhoBd.isEmpty()) {
        erro = I18n::t(QStringLiteral("erro.backup_sem_caminho"));
        return false;
    }
    checkpoint(m_db);
    const QString limpo = db_nomeBackupLimpo(nome);
    const QString pasta = pastaBackups(m_caminhoBd);
    if (!criarPastaPrivada(pasta)) {
        erro = I18n::t(QStringLiteral("erro.backup_pasta_falhou"), {{QStringLiteral("pasta"), pasta}});
        if (QString causa = ficheiro_causaFalha(pasta); !causa.isEmpty()) {
            causa[0] = causa.at(0).toUpper();
            erro += QLatin1Char(' ') + causa + QLatin1Char('.');
        }
        return false;
    }
    caminho = nomeLivre(pasta + QLatin1Char('/') + limpo + QLatin1Char('_') + db_carimboBackup(),
                        QStringLiteral(".sqlite"));
    // The cleaned name is a plain file name; the path must stay in the folder.
    if (QFileInfo(caminho).absolutePath() != QFileInfo(pasta).absoluteFilePath()) {
        erro = kFalhaCopia.arg(m_caminhoBd, caminho);
        return false;
    }
    QString motivo;
    if (!copiarComoCompleto(*this, caminho, &motivo)) {
        erro = falhaCopia(m_caminhoBd, caminho, motivo);
        qWarning() << "DB: backup manual falhou:" << caminho << motivo;
        return false;
    }
    qInfo() << "DB: backup manual em" << caminho;
    return true;
}

QVariantMap DatabaseManager::fazerBackupManualQml(const QString &nome)
{
    QString caminho;
    QString erro;
    const bool ok = fazerBackupManual(nome, caminho, erro);
    return {{QStringLiteral("ok"), ok},
            {QStringLiteral("caminho"), caminho},
            {QStringLiteral("erro"), ok ? QString() : erro}};
}

QVariantList DatabaseManager::listarBackupsQml()
{
    QVariantList lista;
    if (m_caminhoBd.isEmpty())
        return lista;
    const QDir pasta(pastaBackups(m_caminhoBd));
    if (!pasta.exists())
        return lista;
    const QFileInfoList ficheiros =
        pasta.entryInfoList({QStringLiteral("*.sqlite")}, QDir::Files, QDir::Time);
    for (const QFileInfo &fi : ficheiros) {
        lista.append(QVariantMap{
            {QStringLiteral("nome"), fi.fileName()},
            {QStringLiteral("caminho"), fi.absoluteFilePath()},
            {QStringLiteral("dataHora"), fi.lastModified().toString(QStringLiteral("dd/MM/yyyy HH:mm"))},
        });
    }
    return lista;
}

bool DatabaseManager::reporBackup(const QString &caminho, QString &erro)
{
    if (m_caminhoBd.isEmpty()) {
        erro = I18n::t(QStringLiteral("erro.reposicao_sem_caminho"));
        return false;
    }
    if (caminho.isEmpty() || !QFileInfo(caminho).isFile()) {
        erro = I18n::t(QStringLiteral("erro.backup_nao_encontrado"), {{QStringLiteral("caminho"), caminho}});
        return false;
    }
    const QString bd = m_caminhoBd;
    const QString carimbo = db_carimboBackup();

    // The backup is copied beside the live file and made ready there (checked,
    // migrated, blocked) while the live database stays open and untouched
    // (checkpointed first, in case the chosen file is the live one).
    checkpoint(m_db);
    const QString novo = nomeLivre(bd + QStringLiteral(".reposicao_") + carimbo);
    QString motivo;
    if (!db_copiarFicheiroNovo(caminho, novo, &motivo)) {
        erro = falhaCopia(caminho, bd, caminho, novo, motivo);
        qWarning() << "DB: reposição: cópia falhou:" << novo << motivo;
        return false;
    }
    const ReposicaoPreparada preparada = db_prepararReposicao(novo, &motivo);
    if (preparada != ReposicaoPreparada::Pronta) {
        QFile::remove(novo);
        db_removerCompanheiros(novo);
        // Checking and migrating the copy writes beside it: a full disk or a
        // folder that cannot be written is said as such, not as a bad file.
        const QString causa = ficheiro_causaFalha(novo, QFileInfo(caminho).size());
        erro = !causa.isEmpty() ? kFalhaCopia.arg(caminho, bd) + QStringLiteral(": ") + causa
            : preparada == ReposicaoPreparada::MaisRecente
            ? QStringLiteral("O ficheiro %1 foi feito por uma versão mais recente do Tarvelo POS (%2). "
                             "Atualiza o programa antes de o repor.")
                  .arg(caminho, motivo)
            : QStringLiteral("O ficheiro %1 não é uma base de dados da loja válida (%2).").arg(caminho, motivo);
        qWarning() << "DB: reposição recusada:" << caminho << motivo;
        return false;
    }

    // The safety copy of the live database is made first, complete, while
    // the live file stays in place.
    const QString seguranca = nomeLivre(bd + QStringLiteral(".bak_") + carimbo);
    if (!copiarComoCompleto(*this, seguranca, &motivo)) {
        QFile::remove(novo);
        erro = falhaCopia(bd, seguranca, motivo);
        qWarning() << "DB: reposição: cópia de segurança falhou:" << seguranca << motivo;
        return false;
    }

    // The live file takes in its write-ahead log before it is closed: its
    // companions are removed next, and a stale log must never meet the
    // restored file.
    {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) || !q.next() || q.value(0).toInt() != 0) {
            q.finish();
            QFile::remove(novo);
            erro = falhaCopia(caminho, bd, QStringLiteral("a base atual não passou o registo para o ficheiro"));
            qWarning() << "DB: reposição: a base atual não passou o registo para o ficheiro";
            return false;
        }
    }

    // Then one atomic rename puts the ready copy over the live file: at every
    // instant the folder holds under its name either the old shop or the
    // restored one, already blocked.
    fecharLigacao();
    db_removerCompanheiros(bd);

    // Puts the previous database back in place and reopens it.
    auto reporAnterior = [this, &bd, &seguranca]() {
        fecharLigacao();
        const QString volta = nomeLivre(bd + QStringLiteral(".volta"));
        QString m;
        if (!db_copiarFicheiroNovo(seguranca, volta, &m) || !db_substituirFicheiro(volta, bd)) {
            QFile::remove(volta);
            qCritical() << "DB: reposição: a base anterior ficou em" << seguranca << m;
            return;
        }
        db_removerCompanheiros(bd);
        if (ligarSqlite(bd))
            QFile::remove(seguranca);
        else
            qCritical() << "DB: reposição: a base anterior não reabriu:" << ultimoErro();
    };

    if (!db_substituirFicheiro(novo, bd)) {
        const QString motivoTroca = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(novo);
        if (ligarSqlite(bd))
            QFile::remove(seguranca);
        erro = falhaCopia(caminho, bd, caminho, bd, motivoTroca);
        return false;
    }
    if (!ligarSqlite(bd)) {
        qWarning() << "DB: reposição: falhou religar à base reposta:" << m_ultimoErro;
        reporAnterior();
        erro = I18n::t(QStringLiteral("erro.backup_religar_falhou"));
        return false;
    }
    qInfo() << "DB: backup reposto de" << caminho << "- base anterior guardada em" << seguranca;
    return true;
}

QVariantMap DatabaseManager::reporBackupQml(const QString &caminho)
{
    QString erro;
    const bool ok = reporBackup(caminho, erro);
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("erro"), ok ? QString() : erro}};
}

QVariantMap DatabaseManager::desbloquearSincronismoQml(int operadorId)
{
    if (!operadorEhSuperUser(operadorId))
        return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), QStringLiteral("super_user")}};
    QString erro;
    if (!gravarDefinicoes(*this,
                          {{QStringLiteral("sync_bloqueado"), QStringLiteral("0")},
                           {QStringLiteral("sync_bloqueado_motivo"), QString()}},
                          erro))
        return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), erro}};
    return {{QStringLiteral("ok"), true}};
}

QVariantMap DatabaseManager::desbloquearComResetQml(int operadorId)
{
    if (!operadorEhSuperUser(operadorId))
        return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), QStringLiteral("super_user")}};
    bool ok = false;
    QVariantMap r = copiaEReset(*this, &ok);
    if (!ok)
        return r;
    QString erro;
    if (!gravarDefinicoes(*this,
                          {{QStringLiteral("sync_bloqueado"), QStringLiteral("0")},
                           {QStringLiteral("sync_bloqueado_motivo"), QString()},
                           {QStringLiteral("sync_historico_verificado"), QStringLiteral("0")}},
                          erro)) {
        r.insert(QStringLiteral("ok"), false);
        r.insert(QStringLiteral("erro"), erro);
    }
    return r;
}

QVariantMap DatabaseManager::limparParaRestaurarHistoricoQml()
{
    bool ok = false;
    return copiaEReset(*this, &ok);
}

bool DatabaseManager::resetDadosLocais(QString &erro)
{
    TransacaoBd transacao(m_db);
    if (!transacao.aberta()) {
        erro = transacao.erro();
        return false;
    }
    if (!limparDadosLocais(erro))
        return false;
    if (!transacao.confirmar()) {
        erro = transacao.erro();
        return false;
    }
    qInfo() << "DB: dados locais limpos";
    return true;
}

bool DatabaseManager::limparDadosLocais(QString &erro)
{
    if (db_limparDadosLocais(m_db, erro))
        return true;
    definirUltimoErro(erro);
    return false;
}

bool db_limparDadosLocais(const QSqlDatabase &db, QString &erro)
{
    const auto correr = [&](const QString &sql, const QString &onde) {
        QSqlQuery q(db);
        if (q.exec(sql))
            return true;
        erro = textoErroSql(q) + QStringLiteral(" (") + onde + QLatin1Char(')');
        qWarning() << "DB Query erro:" << erro << "\nSQL:" << sql;
        return false;
    };
    for (const char *tabela : kTabelasReset) {
        const QString nome = QString::fromLatin1(tabela);
        if (!correr(QStringLiteral("DELETE FROM %1").arg(nome), nome))
            return false;
    }
    // The one document-type row the system reads.
    return correr(QStringLiteral("INSERT INTO tipos_docs (numero, limite_maxim) VALUES (1, 100.00)"),
                  QStringLiteral("tipos_docs"))
        && correr(kApagarConfigReset, QStringLiteral("config"));
}
