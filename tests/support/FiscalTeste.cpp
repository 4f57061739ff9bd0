/*
 * Gives fiscal tests their signing key, their seeded shop data and their checks on stored
 * documents. A ChaveTeste writes a key file and names it in the environment, where FiscalManager
 * finds it; cadeiaValida later reads the signed rows back and verifies them with the same key. The
 * seeding helpers write through the BdTeste they are given and report failure by returning false.
 * Tests without a key run in a child process, because ChaveProcessoTeste cannot undo a key check
 * already made in its own process.
 */
#include "FiscalTeste.h"

#include "../pagamento/ApoioRecibo.h"

#include "app/Relogio.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "fiscal/ResultadoVenda.h"
#include "pagamento/DadosRecibo.h"
#include "pagamento/TalaoRecibo.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

// Each step depends on the one before, and m_ok becomes true only after the file is written in
// full and its permissions are set. A failure on the way leaves valida() false and the environment
// variable untouched.
ChaveTeste::ChaveTeste()
{
    if (!m_dir.isValid())
        return;
    m_chave = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(1024));
    if (!m_chave)
        return;
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, m_chave, nullptr, nullptr, 0, nullptr, nullptr);
    char *dados = nullptr;
    // dados points into the BIO's own memory and is not a copy, so the file has to be written
    // before BIO_free.
    const long n = BIO_get_mem_data(bio, &dados);
    QFile f(caminho());
    const bool escrito = f.open(QIODevice::WriteOnly) && f.write(dados, n) == n;
    f.close();
    BIO_free(bio);
    m_ok = escrito && QFile::setPermissions(caminho(), QFile::ReadOwner | QFile::WriteOwner);
    if (m_ok)
        qputenv(FiscalManager::VAR_CHAVE_ASSINATURA, caminho().toLocal8Bit());
}

ChaveTeste::~ChaveTeste()
{
    EVP_PKEY_free(m_chave);
}

// Gives false when no key was generated, so a test cannot pass by accident after a failed
// constructor.
bool ChaveTeste::verificar(const QByteArray &texto, const QByteArray &assinatura) const
{
    if (!m_chave)
        return false;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, m_chave);
    const int r = EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char *>(assinatura.constData()),
                                   size_t(assinatura.size()), reinterpret_cast<const unsigned char *>(texto.constData()),
                                   size_t(texto.size()));
    EVP_MD_CTX_free(ctx);
    // OpenSSL returns 1 for a match, 0 for a mismatch and possibly a negative value for other
    // errors; a plain test for non-zero would accept those errors.
    return r == 1;
}

ChaveProcessoTeste::~ChaveProcessoTeste()
{
    terminar();
}

// The presence of the variable decides, whatever its value; correrSemChave sets it for the child.
bool ChaveProcessoTeste::filhoSemChave() const
{
    return qEnvironmentVariableIsSet(m_variavel);
}

// In the child this succeeds without making a key, so m_chave stays null and chave(), which
// dereferences it, must not be called there.
bool ChaveProcessoTeste::iniciar()
{
    if (filhoSemChave())
        return true;
    // Frees the key of an earlier call, so iniciar can be repeated without a leak.
    terminar();
    m_chave = new ChaveTeste;
    // The order matters: the ChaveTeste constructor has to set the key path before FiscalManager
    // is asked, since its answer is kept for the process.
    return m_chave->valida() && FiscalManager::assinaturaDisponivel();
}

void ChaveProcessoTeste::terminar()
{
    delete m_chave;
    // Back to null, so that the destructor can call terminar again after an explicit call.
    m_chave = nullptr;
}

bool ChaveProcessoTeste::correrSemChave(const char *funcao, QByteArray &saida) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(m_variavel), QStringLiteral("1"));
    // A path derived from the real key file with a suffix added, or "/.nao_existe" when there is
    // no key here. The child inherits the rest of the environment, so this entry must replace the
    // valid path set by ChaveTeste.
    env.insert(QLatin1String(FiscalManager::VAR_CHAVE_ASSINATURA),
               (m_chave ? m_chave->caminho() : QStringLiteral("/")) + QStringLiteral(".nao_existe"));
    p.setProcessEnvironment(env);
    // Error output joins standard output, so saida also holds the warnings of a failed child.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The function name as sole argument makes Qt Test run just that test function, besides the
    // init and cleanup ones.
    p.start(QCoreApplication::applicationFilePath(), {QLatin1String(funcao)});
    const bool terminou = p.waitForFinished(120000);
    saida = p.readAll();
    // The exit code means something only after a normal exit, so a crash or the two-minute limit
    // counts as a failure too.
    return terminou && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Rebuilds the signed text of each row from its stored columns, so a value changed after signing
// breaks the chain as surely as a wrong signature. A series without documents gives 0, not -1;
// callers should compare with the number they expect. A failed query also gives -1.
int cadeiaValida(BdTeste &t, const ChaveTeste &chave, const QString &tabela, const QString &docType,
                 const QString &serie)
{
    QSqlQuery q(t.db().ligacao());
    // Transport documents sign their issue date as the system date too.
    const QString dSys = tabela == QLatin1String("guias") ? QStringLiteral("d_doc") : QStringLiteral("d_sys");
    // Table and column names cannot be bound, so they go in as text; type and series are bound.
    // The value indexes used below follow this column order.
    q.prepare(QStringLiteral("SELECT numero, d_doc, %2, h_doc, tot_valor, key_bin, key_chrs FROM %1 "
                             "WHERE doc_type = ? AND doc_serie = ? ORDER BY numero")
                  .arg(tabela, dSys));
    q.addBindValue(docType);
    q.addBindValue(serie);
    if (!q.exec())
        return -1;
    // Empty for the first document, which has no predecessor to sign over.
    QByteArray anterior;
    int n = 0;
    while (q.next()) {
        ++n;
        const QByteArray assinatura = q.value(5).toByteArray();
        const QByteArray texto = FiscalManager::textoAssinado(anterior, q.value(1).toString(), q.value(2).toString(),
                                                              q.value(3).toString(), docType, serie,
                                                              q.value(0).toInt(), q.value(4).toDouble());
        // n counts the rows read, so numbers 1, 2, 4 fail at the third row. An RSA-1024 signature
        // has 128 bytes, and key_chrs must agree with the characters derived from it.
        if (q.value(0).toInt() != n || assinatura.size() != 128 || !chave.verificar(texto, assinatura)
            || q.value(6).toString() != FiscalManager::caracteresAssinatura(assinatura)) {
            qWarning("cadeia quebrada em %s %s/%d", qPrintable(docType), qPrintable(serie), q.value(0).toInt());
            return -1;
        }
        anterior = assinatura;
    }
    return n;
}

ItemComanda itemTeste(int artigoId, const QString &codigo, double preco, double qtd, double iva)
{
    ItemComanda it;
    it.artigo_id = artigoId;
    it.codigo = codigo;
    it.designacao = QStringLiteral("Artigo ") + codigo;
    it.preco_unit = preco;
    it.quantidade = qtd;
    it.iva = iva;
    return it;
}

const QList<QPair<int, QString>> &tiposDocumentoTeste()
{
    static const QList<QPair<int, QString>> t{{1, QStringLiteral("FS")}, {2, QStringLiteral("FR")},
                                              {3, QStringLiteral("FT")}, {4, QStringLiteral("NC")},
                                              {10, QStringLiteral("CM")}};
    return t;
}

// The codes go to the station and series the database reports as current, so a test that changes
// either one has to register again. It stops at the first insert that fails, and the rows already
// written stay.
bool registarSeriesTeste(BdTeste &t, const QList<QPair<int, QString>> &tipos, const QString &padrao)
{
    DatabaseManager &db = t.db();
    AppFiscal::carregar(&db);
    const int posto = db.postoAtual();
    const QString serie = db.serieAtual(posto);
    QSqlQuery q(db.ligacao());
    if (!q.prepare(QStringLiteral("INSERT OR REPLACE INTO series_at (tipo_doc, doc_type, doc_serie, posto, "
                                  "cod_validacao, ano, ativa) VALUES (?, ?, ?, ?, ?, ?, 1)")))
        return false;
    // One prepared statement serves all types; each pass binds all six positions again.
    for (const auto &tipo : tipos) {
        q.bindValue(0, tipo.first);
        q.bindValue(1, tipo.second);
        q.bindValue(2, serie);
        q.bindValue(3, posto);
        // With the default pattern, type FS at station 1 gives "CODFSX1Z9". A pattern without
        // markers is stored as it stands, the same for every type.
        q.bindValue(4, QString(padrao).replace(QLatin1String("%1"), tipo.second).replace(QLatin1String("%2"), QString::number(posto)));
        q.bindValue(5, Relogio::hoje().year());
        if (!q.exec()) {
            qWarning("registarSeriesTeste: %s", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return true;
}

bool empresaTeste(BdTeste &t)
{
    return t.db().configSet(QStringLiteral("loja_nif"), QString::fromLatin1(kNifEmpresaTeste));
}

bool operadorTeste(BdTeste &t, int id)
{
    // No PIN: a login never picks it.
    return t.exec(QStringLiteral("INSERT OR IGNORE INTO utilizadores (id, nome, pin_code, usa_pos, ativo) "
                                 "VALUES (%1, 'Operador %1', '', 1, 1)")
                      .arg(id));
}

// The operator is made first, so the drawer is opened by one that exists. The reason for a refusal
// goes to the test log, as the caller gets only false.
bool abrirCaixaTeste(BdTeste &t, int operador, double fundo)
{
    if (!operadorTeste(t, operador))
        return false;
    QString erro;
    if (t.db().caixaAbrir(operador, fundo, erro, 1))
        return true;
    qWarning("abrirCaixaTeste: %s", qPrintable(erro));
    return false;
}

// Ids start above 100000 because the later statements pick the generated rows by id > 100000; the
// database must hold no other sales documents in that range. key_bin gets random bytes instead of
// signatures, so these documents serve for volume and not for cadeiaValida.
bool gerarVendasTeste(BdTeste &t, const QDate &dia, int n)
{
    // Counts from 1 to the limit put in for %1. The first row comes before the limit is tested, so
    // a limit of 0 still yields one row.
    const QString seq = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ");
    const QString uid = QStringLiteral("printf('%08x-0000-4000-8000-%012x', 100000 + %1, 100000 + %1)");
    // The order is articles, documents with zero totals, lines, totals from the lines, then
    // payments from the totals. The NC test comes first: document 60 is an NC although 60 is a
    // multiple of 3, while 1, 2 and 3 become FS, FR and FT. Document 100001 takes articles GV21,
    // GV34 and GV47 with values 5, 7.5 and 10, so 22.5 in total and 18.83 net. FT and NC get no
    // payment. ANALYZE comes last, to give the query planner statistics on the filled tables.
    return t.exec(QStringLiteral("BEGIN"))
           && t.exec(seq.arg(500)
                     + QStringLiteral("INSERT INTO artigos (id, codigo, designacao, familia, uid) SELECT 100000 + i, "
                                      "'GV' || i, 'Artigo gerado ' || i, 1, ")
                     + uid.arg(QStringLiteral("i")) + QStringLiteral(" FROM n"))
           && t.exec(seq.arg(n)
                     + QStringLiteral("INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, num_operador, contribuinte, "
                                      "nome_cf, tot_liquido, tot_valor, key_bin, key_version, doc_serie, doc_type, "
                                      "atcud, anulado, uid) SELECT 100000 + i, 1, i, '%1', '09:00:00', 1, "
                                      "CASE WHEN i % 5 = 0 THEN '509999999' ELSE '999999990' END, 'Consumidor Final', "
                                      "0, 0, randomblob(128), 1, 'G', CASE WHEN i % 20 = 0 THEN 'NC' WHEN i % 3 = 0 "
                                      "THEN 'FT' WHEN i % 3 = 1 THEN 'FS' ELSE 'FR' END, 'GGGG-' || i, CASE WHEN "
                                      "i % 200 = 0 THEN 1 ELSE 0 END, printf('gerado-%d', i) FROM n")
                           .arg(dia.toString(Qt::ISODate)))
           && t.exec(QStringLiteral("INSERT INTO doc_linhas (doc_id, linha_f, codigo, designacao, unidade, quantidade, "
                                    "com_iva, iva, valor, opr, artigo_uid) SELECT doc_id, k, 'GV' || a, "
                                    "'Artigo gerado ' || a, 'un', 1 + k, 1, CASE WHEN k = 2 THEN 13 ELSE 23 END, "
                                    "2.5 * (1 + k), 1, ")
                     + uid.arg(QStringLiteral("a"))
                     + QStringLiteral(" FROM (SELECT d.id AS doc_id, k.k AS k, (d.id * 7 + k.k * 13) % 500 + 1 AS a "
                                      "FROM docs d JOIN (SELECT 1 AS k UNION ALL SELECT 2 UNION ALL SELECT 3) k "
                                      "WHERE d.id > 100000) ORDER BY doc_id, k"))
           && t.exec(QStringLiteral("UPDATE docs SET tot_valor = (SELECT SUM(valor) FROM doc_linhas WHERE doc_id = "
                                    "docs.id), tot_liquido = (SELECT ROUND(SUM(valor / (1 + iva / 100.0)), 2) FROM "
                                    "doc_linhas WHERE doc_id = docs.id) WHERE id > 100000"))
           && t.exec(QStringLiteral("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor) SELECT id, 1, "
                                    "'Dinheiro', tot_valor FROM docs WHERE id > 100000 AND doc_type IN ('FS', 'FR')"))
           && t.exec(QStringLiteral("COMMIT")) && t.exec(QStringLiteral("ANALYZE"));
}

// Stock runs from 1 to 7 and is never zero: GA1 gets 2, GA6 gets 7 and GA7 gets 1. The ids are
// left to the database, so tests should find these articles by code. As above, n = 0 still makes
// one.
bool gerarArtigosTeste(BdTeste &t, int n)
{
    return t.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                 "INSERT INTO artigos (codigo, designacao, stock, uid, baixa_stock) SELECT 'GA' || i, "
                                 "'Artigo gerado ' || i, 1 + i % 7, 'uid-ga-' || i, 1 FROM n")
                      .arg(n));
}

namespace {

// Later matches overwrite earlier ones, so the issuer's number, printed above, gives way to the
// customer's. The result is empty when no line starts with either label.
QString nifDoTalao(const QByteArray &bytes)
{
    QString nif;
    for (const QString &linha : lerTalao(bytes).linhas()) {
        for (const QString &rotulo : {QStringLiteral("NIF: "), QStringLiteral("NUIT: ")})
            if (linha.startsWith(rotulo))
                nif = linha.mid(rotulo.size()).trimmed();
    }
    return nif;
}

// The receipt a stored document prints, reloaded by id.
QPair<ResultadoVenda, QByteArray> reimpressao(DatabaseManager &db, qint64 id, bool primeira)
{
    QList<ItemComanda> itens;
    QString nome, erro;
    const ResultadoVenda r = db.prepararReimpressao(int(id), itens, nome, erro, primeira);
    if (!r.ok)
        return {r, QByteArray("erro: ") + erro.toUtf8()};
    return {r, talaoReciboEscPos(prepararDadosRecibo(&db, nome, QString(), itens, r))};
}

} // namespace

// Gives six entries when all goes well, or five when the credit note is refused, the fifth being
// the reason; compare the whole list. It changes the database, as the credit note is really
// issued.
QStringList nifNasSaidas(BdTeste &t, qint64 docId, const QByteArray &talaoVenda, int operador)
{
    DatabaseManager &db = t.db();
    // Serves both the sale and its credit note, since both are rows of docs.
    const auto contribuinte = [&t](qint64 id) {
        return t.valor(QStringLiteral("SELECT contribuinte FROM docs WHERE id = %1").arg(id)).toString();
    };
    QStringList r{contribuinte(docId), nifDoTalao(talaoVenda)};
    // The copy is reloaded before the credit note exists, so the note cannot affect it.
    const auto via = reimpressao(db, docId, false);
    r << via.first.adq_nif << nifDoTalao(via.second);
    const ResultadoNotaCredito nc = db.emitirNotaCredito(int(docId), QStringLiteral("erro_preco"), QString(), operador);
    if (!nc.ok)
        return r << QStringLiteral("erro: ") + nc.erro;
    // primeira is true here, as this is the note's first print; the sale's copy above passed
    // false.
    r << contribuinte(nc.nc_id) << nifDoTalao(reimpressao(db, nc.nc_id, true).second);
    return r;
}
