#include "ApoioBench.h"

#include "app/Relogio.h"
#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "db/ErroSql.h"
#include "fiscal/FiscalManager.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QFile>
#include <QSqlQuery>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstdio>
#include <vector>

bool execBench(DatabaseManager &db, const QString &sql)
{
    QSqlQuery q(db.ligacao());
    if (!q.exec(sql)) {
        std::fprintf(stderr, "falhou: %s — %s\n", qPrintable(sql.left(120)), qPrintable(textoErroSql(q)));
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

void silenciarBench()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

LojaBench::LojaBench(const QString &ligacao) : db(nullptr, ligacao)
{
    ok = dir.isValid() && db.ligarSqlite(dir.path() + QStringLiteral("/loja.sqlite"));
    if (!ok)
        std::fprintf(stderr, "loja: %s\n", qPrintable(db.ultimoErro()));
}

ServidorBench::ServidorBench(const std::function<bool(DatabaseManager &)> &preparar)
{
    m_contexto = new QObject;
    m_contexto->moveToThread(&m_fio);
    QObject::connect(&m_fio, &QThread::finished, m_contexto, &QObject::deleteLater);
    m_fio.start();
    QMetaObject::invokeMethod(
        m_contexto,
        [&] {
            m_db = new DatabaseManager(nullptr, QStringLiteral("servidor"));
            QString erro;
            if (m_db->ligarSqlite(m_dir.path() + QStringLiteral("/loja.sqlite")) && (!preparar || preparar(*m_db))
                && m_db->iniciarServidor(0, erro)) {
                porta = m_db->portaServidor();
                chave = m_db->chaveRedeServidor();
            } else {
                std::fprintf(stderr, "servidor: %s\n", qPrintable(erro.isEmpty() ? m_db->ultimoErro() : erro));
            }
        },
        Qt::BlockingQueuedConnection);
}

ServidorBench::~ServidorBench()
{
    QMetaObject::invokeMethod(
        m_contexto, [this] { delete m_db; }, Qt::BlockingQueuedConnection);
    m_fio.quit();
    m_fio.wait();
}

double mediaMsBench(int n, const std::function<void()> &f)
{
    f();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        f();
    return t.nsecsElapsed() / 1e6 / n;
}

TemposBench temposBench(int n, const std::function<void()> &f)
{
    std::vector<double> t;
    t.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        QElapsedTimer c;
        c.start();
        f();
        t.push_back(c.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2], t[t.size() * 95 / 100]};
}

void planoBench(DatabaseManager &db, const QString &sql)
{
    QSqlQuery q(db.ligacao());
    if (!q.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + sql))
        return;
    std::printf("  %s\n", qPrintable(sql.left(90)));
    while (q.next())
        std::printf("      -> %s\n", qPrintable(q.value(3).toString()));
}

QList<ItemComanda> linhasContaBench(int n)
{
    QList<ItemComanda> linhas;
    for (int i = 0; i < n; ++i) {
        ItemComanda it;
        it.artigo_id = i + 1;
        it.codigo = QStringLiteral("A%1").arg(i);
        it.designacao = QStringLiteral("Artigo de teste %1").arg(i);
        it.preco_unit = 1.25 + i;
        it.quantidade = 1 + i % 3;
        if (i % 4 == 0)
            it.comentarios = QStringList{QStringLiteral("sem gelo"), QStringLiteral("Tamanho: Grande")};
        linhas << it;
    }
    return linhas;
}

QJsonObject pacoteCatalogoBench()
{
    QJsonArray familias, artigos, codigos, clientes;
    for (int i = 1; i <= kFamiliasBench; ++i)
        familias.append(QJsonObject{{"id", i}, {"uid", QStringLiteral("fam-%1").arg(i)},
                                    {"nome", QStringLiteral("Família %1").arg(i)}, {"ativo", 1}});
    for (int i = 1; i <= kArtigosBench; ++i) {
        artigos.append(QJsonObject{{"id", i},
                                   {"uid", QStringLiteral("art-%1").arg(i)},
                                   {"codigo", QStringLiteral("C%1").arg(i)},
                                   {"designacao", QStringLiteral("Artigo %1").arg(i)},
                                   {"preco1", (i % 50) + 0.5},
                                   {"iva", 23},
                                   {"familia", (i % kFamiliasBench) + 1},
                                   {"desactivo", 0},
                                   {"baixa_stock", 0},
                                   {"ficha_rendimento", 1},
                                   {"unidades", "un"},
                                   {"flg_venda", 1},
                                   {"flg_compra", 0},
                                   {"iva_compra", 23},
                                   {"stock_minimo", 0},
                                   {"iva_codigo", "normal"}});
        codigos.append(QJsonObject{{"id", i}, {"uid", QStringLiteral("cb-%1").arg(i)},
                                   {"artigo_uid", QStringLiteral("art-%1").arg(i)},
                                   {"codigo", QStringLiteral("560%1").arg(i, 10, 10, QLatin1Char('0'))},
                                   {"quantidade", 1}});
    }
    for (int i = 1; i <= kClientesBench; ++i)
        clientes.append(QJsonObject{{"contribuinte", QString::number(200000000 + i)},
                                    {"nome", QStringLiteral("Cliente %1").arg(i)},
                                    {"limite_credito", 100},
                                    {"ativo", 1}});
    return {{"ok", true}, {"familias", familias}, {"artigos", artigos}, {"artigo_barcodes", codigos},
            {"clientes", clientes}};
}
