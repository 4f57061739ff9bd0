#include "fiscal/FiscalManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

EVP_PKEY *gerarChave(int bits)
{
    return EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(bits));
}

enum class FormatoPem { Pkcs8, Tradicional, Pkcs8Cifrada, TradicionalCifrada };

bool gravarPem(EVP_PKEY *k, const QString &caminho, FormatoPem formato = FormatoPem::Pkcs8)
{
    BIO *bio = BIO_new(BIO_s_mem());
    unsigned char senha[] = "senha-de-teste";
    switch (formato) {
    case FormatoPem::Pkcs8:
        PEM_write_bio_PrivateKey(bio, k, nullptr, nullptr, 0, nullptr, nullptr);
        break;
    case FormatoPem::Tradicional:
        PEM_write_bio_PrivateKey_traditional(bio, k, nullptr, nullptr, 0, nullptr, nullptr);
        break;
    case FormatoPem::Pkcs8Cifrada:
        PEM_write_bio_PrivateKey(bio, k, EVP_aes_128_cbc(), senha, int(sizeof(senha) - 1), nullptr, nullptr);
        break;
    case FormatoPem::TradicionalCifrada:
        PEM_write_bio_PrivateKey_traditional(bio, k, EVP_aes_128_cbc(), senha, int(sizeof(senha) - 1), nullptr,
                                             nullptr);
        break;
    }
    char *dados = nullptr;
    const long n = BIO_get_mem_data(bio, &dados);
    QFile f(caminho);
    const bool ok = f.open(QIODevice::WriteOnly) && f.write(dados, n) == n;
    f.close();
    BIO_free(bio);
    QFile::setPermissions(caminho, QFile::ReadOwner | QFile::WriteOwner);
    return ok;
}

QByteArray assinarOpenSsl(EVP_PKEY *k, const QByteArray &texto)
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    size_t n = 0;
    EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, k);
    EVP_DigestSign(ctx, nullptr, &n, reinterpret_cast<const unsigned char *>(texto.constData()), size_t(texto.size()));
    QByteArray s(int(n), '\0');
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(s.data()), &n,
                   reinterpret_cast<const unsigned char *>(texto.constData()), size_t(texto.size()));
    EVP_MD_CTX_free(ctx);
    return s.left(int(n));
}

bool verificarOpenSsl(EVP_PKEY *k, const QByteArray &texto, const QByteArray &assinatura)
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, k);
    const int r = EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char *>(assinatura.constData()),
                                   size_t(assinatura.size()), reinterpret_cast<const unsigned char *>(texto.constData()),
                                   size_t(texto.size()));
    EVP_MD_CTX_free(ctx);
    return r == 1;
}

QVector<uint32_t> palavras(const BIGNUM *bn, int k)
{
    QVector<uint32_t> w(k, 0);
    QByteArray be(k * 4, '\0');
    BN_bn2binpad(bn, reinterpret_cast<unsigned char *>(be.data()), be.size());
    for (int i = 0; i < k; ++i) {
        const int p = (k - 1 - i) * 4;
        w[i] = (uint32_t(uint8_t(be[p])) << 24) | (uint32_t(uint8_t(be[p + 1])) << 16)
            | (uint32_t(uint8_t(be[p + 2])) << 8) | uint32_t(uint8_t(be[p + 3]));
    }
    return w;
}

} // namespace

class TstAssinatura : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void textoAssinado_data();
    void textoAssinado();
    void igualAoOpenSsl_data();
    void igualAoOpenSsl();
    void formaTradicional();
    void cadeiaVerifica();
    void montgomeryIgualAoBignum();
    void semChave_data();
    void semChave();
    void moduloCurtoRecusado();

private:
    QTemporaryDir m_dir;
    EVP_PKEY *m_chave = nullptr;
    QString m_pem;
};

void TstAssinatura::initTestCase()
{
    m_chave = gerarChave(1024);
    QVERIFY(m_chave);
    m_pem = m_dir.path() + "/chave.pem";
    QVERIFY(gravarPem(m_chave, m_pem));
    qputenv(FiscalManager::VAR_CHAVE_ASSINATURA, m_pem.toUtf8());
}

void TstAssinatura::cleanupTestCase()
{
    EVP_PKEY_free(m_chave);
}

void TstAssinatura::textoAssinado_data()
{
    QTest::addColumn<QByteArray>("anterior");
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("primeiro da cadeia") << QByteArray() << 12.5 << "2026-03-05;2026-03-05T14:07:09;FS 26A1A/12;12.50;";
    QTest::newRow("zero") << QByteArray() << 0.0 << "2026-03-05;2026-03-05T14:07:09;FS 26A1A/12;0.00;";
    QTest::newRow("negativo") << QByteArray("\x01\x02\x03", 3) << -3.456
                              << "2026-03-05;2026-03-05T14:07:09;FS 26A1A/12;-3.46;AQID";
}

void TstAssinatura::textoAssinado()
{
    QFETCH(QByteArray, anterior);
    QFETCH(double, total);
    QFETCH(QString, esperado);
    QCOMPARE(FiscalManager::textoAssinado(anterior, "2026-03-05", "2026-03-05", "14:07:09", "FS", "26A1A", 12, total),
             esperado.toUtf8());
}

void TstAssinatura::igualAoOpenSsl_data()
{
    QTest::addColumn<QByteArray>("anterior");
    QTest::addColumn<double>("total");
    QTest::newRow("primeiro") << QByteArray() << 12.5;
    QTest::newRow("zero") << QByteArray() << 0.0;
    QTest::newRow("negativo com anterior") << QByteArray(128, '\x7f') << -19.99;
    QTest::newRow("digest anterior") << QByteArray(20, '\x01') << 1234567.89;
}

void TstAssinatura::igualAoOpenSsl()
{
    QFETCH(QByteArray, anterior);
    QFETCH(double, total);
    const AssinaturaDocumento a =
        FiscalManager::assinarDocumento(anterior, "2026-03-05", "2026-03-05", "14:07:09", "FR", "FR26P2", 7, total);
    QVERIFY(a.assinado);
    QCOMPARE(a.key_bin.size(), 128);
    QCOMPARE(a.key_version, 1);
    QCOMPARE(a.nr_cert, 0);
    const QByteArray texto =
        FiscalManager::textoAssinado(anterior, "2026-03-05", "2026-03-05", "14:07:09", "FR", "FR26P2", 7, total);
    QCOMPARE(a.key_bin, assinarOpenSsl(m_chave, texto));
    const QString b64 = QString::fromLatin1(a.key_bin.toBase64());
    QCOMPARE(a.key_chrs, QString(b64[0]) + b64[10] + b64[20] + b64[30]);
}

void TstAssinatura::formaTradicional()
{
    // The same key written as "RSA PRIVATE KEY" gives the same numbers.
    QTemporaryDir dir;
    const QString caminho = dir.path() + "/rsa.pem";
    QVERIFY(gravarPem(m_chave, caminho, FormatoPem::Tradicional));
    ChaveAssinatura a, b;
    QString erro;
    QVERIFY2(FiscalManager::carregarChavePem(caminho, a, &erro), qPrintable(erro));
    QVERIFY(FiscalManager::carregarChavePem(m_pem, b));
    QCOMPARE(a.modulo, b.modulo);
    QCOMPARE(a.expoentePrivado, b.expoentePrivado);
    QCOMPARE(a.quadradoR, b.quadradoR);
    QCOMPARE(a.expoentePublico, 65537u);
    const QByteArray digest = QCryptographicHash::hash("x", QCryptographicHash::Sha1);
    QByteArray s;
    QVERIFY(FiscalManager::assinarRsa(a, digest, s));
    FiscalManager::limparChave(a);
    FiscalManager::limparChave(b);
}

void TstAssinatura::cadeiaVerifica()
{
    QByteArray anterior;
    for (int n = 1; n <= 3; ++n) {
        const AssinaturaDocumento a = FiscalManager::assinarDocumento(anterior, "2026-01-02", "2026-01-02",
                                                                      "09:00:0" + QString::number(n), "FS", "A", n,
                                                                      n * 1.5);
        const QByteArray texto = FiscalManager::textoAssinado(anterior, "2026-01-02", "2026-01-02",
                                                              "09:00:0" + QString::number(n), "FS", "A", n, n * 1.5);
        QVERIFY(verificarOpenSsl(m_chave, texto, a.key_bin));
        anterior = a.key_bin;
    }
    QVERIFY(FiscalManager::assinaturaDisponivel());
}

void TstAssinatura::montgomeryIgualAoBignum()
{
    ChaveAssinatura chave;
    QVERIFY(FiscalManager::carregarChavePem(m_pem, chave));
    BIGNUM *n = nullptr;
    QVERIFY(EVP_PKEY_get_bn_param(m_chave, OSSL_PKEY_PARAM_RSA_N, &n));
    BN_CTX *ctx = BN_CTX_new();
    BIGNUM *b = BN_new(), *e = BN_new(), *r = BN_new();
    for (int i = 0; i < 300; ++i) {
        BN_rand_range(b, n);
        BN_rand(e, i % 3 == 0 ? 17 : 1024, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
        BN_mod_exp(r, b, e, n, ctx);
        const QVector<uint32_t> obtido =
            FiscalManager::expModularMontgomery(palavras(b, 32), palavras(e, 32), 32, chave);
        QCOMPARE(obtido, palavras(r, 32));
    }
    BN_free(b);
    BN_free(e);
    BN_free(r);
    BN_free(n);
    BN_CTX_free(ctx);
    FiscalManager::limparChave(chave);
    QVERIFY(chave.modulo.isEmpty() && chave.inversoMontgomery == 0);
}

void TstAssinatura::semChave_data()
{
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("motivo");
    QTest::newRow("ficheiro em falta") << "falta" << "não existe";
    QTest::newRow("legivel por outros") << "aberto" << "outros utilizadores";
    QTest::newRow("legivel pelo grupo") << "grupo" << "outros utilizadores";
    QTest::newRow("nao e PEM") << "lixo" << "PEM inválida";
    QTest::newRow("RSA-2048") << "2048" << "RSA-1024";
    QTest::newRow("chave EC") << "ec" << "não é RSA";
    QTest::newRow("PKCS#8 cifrada") << "cifrada8" << "palavra-passe";
    QTest::newRow("tradicional cifrada") << "cifradaT" << "palavra-passe";
    QTest::newRow("FIFO") << "fifo" << "não é um ficheiro normal";
    QTest::newRow("ligacao simbolica") << "ligacao" << "ligação simbólica";
    QTest::newRow("pasta") << "pasta" << "não é um ficheiro normal";
}

void TstAssinatura::semChave()
{
    QFETCH(QString, caso);
    QFETCH(QString, motivo);
    QTemporaryDir dir;
    const QString caminho = dir.path() + "/k.pem";
    if (caso == "aberto" || caso == "grupo") {
        QVERIFY(gravarPem(m_chave, caminho));
        QFile::setPermissions(caminho, QFile::ReadOwner | QFile::WriteOwner
                                           | (caso == "aberto" ? QFile::ReadOther : QFile::ReadGroup));
    } else if (caso == "lixo") {
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
        f.close();
        QFile::setPermissions(caminho, QFile::ReadOwner | QFile::WriteOwner);
    } else if (caso == "2048" || caso == "ec") {
        EVP_PKEY *k = caso == "ec" ? EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256") : gerarChave(2048);
        QVERIFY(k);
        QVERIFY(gravarPem(k, caminho));
        EVP_PKEY_free(k);
    } else if (caso == "cifrada8" || caso == "cifradaT") {
        QVERIFY(gravarPem(m_chave, caminho,
                          caso == "cifrada8" ? FormatoPem::Pkcs8Cifrada : FormatoPem::TradicionalCifrada));
    } else if (caso == "fifo") {
#ifdef Q_OS_WIN
        QSKIP("POSIX file kinds");
#else
        // Opening it for reading would wait for a writer for ever.
        QCOMPARE(::mkfifo(QFile::encodeName(caminho).constData(), 0600), 0);
#endif
    } else if (caso == "ligacao") {
        QVERIFY(QFile::link(m_pem, caminho));
    } else if (caso == "pasta") {
        QVERIFY(QDir().mkpath(caminho));
    }
    ChaveAssinatura chave;
    QString erro;
    QVERIFY(!FiscalManager::carregarChavePem(caminho, chave, &erro));
    QVERIFY2(erro.contains(motivo), qPrintable(erro));
    QVERIFY(chave.modulo.isEmpty() && chave.expoentePrivado.isEmpty());

    qputenv(FiscalManager::VAR_CHAVE_ASSINATURA, caminho.toUtf8());
    const AssinaturaDocumento a =
        FiscalManager::assinarDocumento(QByteArray(), "2026-01-02", "2026-01-02", "10:00:00", "FS", "A", 1, 1.0);
    QVERIFY(!FiscalManager::testarChaveEmbutida());
    // The availability found first stays for the life of the process.
    QVERIFY(FiscalManager::assinaturaDisponivel());
    qputenv(FiscalManager::VAR_CHAVE_ASSINATURA, m_pem.toUtf8());
    QVERIFY(!a.assinado);
    QCOMPARE(a.key_bin, QCryptographicHash::hash("2026-01-02;2026-01-02T10:00:00;FS A/1;1.00;",
                                                 QCryptographicHash::Sha1));
    QCOMPARE(a.key_chrs.size(), 4);
    QCOMPARE(a.key_chrs[3], QChar('0'));
}

void TstAssinatura::moduloCurtoRecusado()
{
    ChaveAssinatura chave;
    QVERIFY(FiscalManager::carregarChavePem(m_pem, chave));
    const QByteArray digest(20, '\x05');
    QByteArray s;
    QVERIFY(FiscalManager::assinarRsa(chave, digest, s));
    // 11 words = 44 bytes: an encoded message that short is refused.
    ChaveAssinatura curta = chave;
    curta.modulo.resize(11);
    curta.expoentePrivado.resize(11);
    curta.quadradoR.resize(11);
    QVERIFY(!FiscalManager::assinarRsa(curta, digest, s));
    // A wrong private exponent never yields a signature.
    ChaveAssinatura errada = chave;
    errada.expoentePrivado[0] ^= 2;
    QVERIFY(!FiscalManager::assinarRsa(errada, digest, s));
}

QTEST_GUILESS_MAIN(TstAssinatura)
#include "tst_assinatura.moc"
