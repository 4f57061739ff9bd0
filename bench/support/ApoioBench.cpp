#include "ApoioBench.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "fiscal/FiscalManager.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>

bool execBench(DatabaseManager &db, const QString &sql)
{
    QSqlQuery q(db.ligacao());
    if (!q.exec(sql)) {
        std::fprintf(stderr, "falhou: %s — %s\n", qPrintable(sql.left(120)), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

EVP_PKEY *chaveBench(const QString &caminho)
{
    EVP_PKEY *k = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(1024));
    if (!k)
        return nullptr;
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, k, nullptr, nullptr, 0, nullptr, nullptr);
    char *dados = nullptr;
    const long n = BIO_get_mem_data(bio, &dados);
    QFile f(caminho);
    const bool ok = f.open(QIODevice::WriteOnly) && f.write(dados, n) == n;
    f.close();
    BIO_free(bio);
    if (!ok || !QFile::setPermissions(caminho, QFile::ReadOwner | QFile::WriteOwner)) {
        EVP_PKEY_free(k);
        return nullptr;
    }
    qputenv(FiscalManager::VAR_CHAVE_ASSINATURA, caminho.toLocal8Bit());
    return k;
}

bool lojaBench(DatabaseManager &db, const QList<QPair<int, QString>> &tipos)
{
    QSqlDatabase c = db.ligacao();
    if (!c.transaction())
        return false;
    const QString serie = db.serieAtual(db.postoAtual());
    QSqlQuery s(c);
    s.prepare("INSERT OR REPLACE INTO series_at (tipo_doc, doc_type, doc_serie, posto, cod_validacao, ano, ativa) "
              "VALUES (?, ?, ?, 1, ?, ?, 1)");
    for (const auto &t : tipos) {
        s.bindValue(0, t.first);
        s.bindValue(1, t.second);
        s.bindValue(2, serie);
        s.bindValue(3, QStringLiteral("BENCH%1CODE").arg(t.second));
        s.bindValue(4, Relogio::hoje().year());
        if (!s.exec()) {
            c.rollback();
            return false;
        }
    }
    if (!c.commit())
        return false;
    QString erro;
    return db.configSet(QStringLiteral("loja_nif"), QStringLiteral("509999999")) && db.caixaAbrir(1, 100, erro, 1)
        && execBench(db, "PRAGMA wal_checkpoint(TRUNCATE)");
}
