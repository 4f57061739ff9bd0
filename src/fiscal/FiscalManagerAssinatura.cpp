#include "fiscal/FiscalManager.h"

#include "app/Pastas.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <mutex>

namespace FiscalManager {

const char *const VAR_CHAVE_ASSINATURA = "TARVELO_CHAVE_ASSINATURA";
const char *const FICHEIRO_CHAVE_ASSINATURA = "chave_assinatura.pem";

namespace {

constexpr int kPalavras = 32; // RSA-1024

// a >= b over k words, most significant first.
bool maiorOuIgual(const uint32_t *a, const uint32_t *b, int k)
{
    for (int i = k - 1; i >= 0; --i) {
        if (a[i] != b[i])
            return a[i] > b[i];
    }
    return true;
}

void subtrair(uint32_t *a, const uint32_t *b, int k)
{
    uint64_t emprestimo = 0;
    for (int i = 0; i < k; ++i) {
        const uint64_t d = uint64_t(a[i]) - b[i] - emprestimo;
        a[i] = uint32_t(d);
        emprestimo = (d >> 63) & 1;
    }
}

// -n^-1 mod 2^32 for odd n0.
uint32_t inversoNegativo(uint32_t n0)
{
    uint32_t inv = 1;
    for (int i = 0; i < 5; ++i)
        inv *= 2 - n0 * inv;
    return uint32_t(0) - inv;
}

// R^2 mod n, R = 2^(32k), by doubling 1 modulo n.
QVector<uint32_t> calcularQuadradoR(const QVector<uint32_t> &n)
{
    const int k = n.size();
    QVector<uint32_t> x(k, 0);
    x[0] = 1;
    for (int bit = 0; bit < 64 * k; ++bit) {
        uint32_t transporte = 0;
        for (int i = 0; i < k; ++i) {
            const uint32_t novo = (x[i] << 1) | transporte;
            transporte = x[i] >> 31;
            x[i] = novo;
        }
        if (transporte || maiorOuIgual(x.constData(), n.constData(), k))
            subtrair(x.data(), n.constData(), k);
    }
    return x;
}

QVector<uint32_t> palavrasDeBn(const BIGNUM *bn, int k)
{
    QVector<uint32_t> w(k, 0);
    QByteArray be(k * 4, '\0');
    if (BN_bn2binpad(bn, reinterpret_cast<unsigned char *>(be.data()), be.size()) < 0)
        return {};
    for (int i = 0; i < k; ++i) {
        const int p = (k - 1 - i) * 4;
        w[i] = (uint32_t(uint8_t(be[p])) << 24) | (uint32_t(uint8_t(be[p + 1])) << 16)
            | (uint32_t(uint8_t(be[p + 2])) << 8) | uint32_t(uint8_t(be[p + 3]));
    }
    OPENSSL_cleanse(be.data(), be.size());
    return w;
}

void limparVetor(QVector<uint32_t> &v)
{
    if (!v.isEmpty())
        OPENSSL_cleanse(v.data(), size_t(v.size()) * sizeof(uint32_t));
    v.clear();
    v.squeeze();
}

} // namespace

QString caminhoChaveAssinatura()
{
    const QString var = qEnvironmentVariable(VAR_CHAVE_ASSINATURA);
    if (!var.isEmpty())
        return var;
    return raizInstalacao() + QLatin1Char('/') + QLatin1String(FICHEIRO_CHAVE_ASSINATURA);
}

bool carregarChavePem(const QString &caminho, ChaveAssinatura &chave, QString *erro)
{
    const auto falha = [erro](const QString &motivo) {
        if (erro)
            *erro = motivo;
        return false;
    };
    QFileInfo info(caminho);
    if (!info.exists())
        return falha(QStringLiteral("ficheiro da chave não existe"));
#ifndef Q_OS_WIN
    const auto p = QFile::permissions(caminho);
    if (p & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther))
        return falha(QStringLiteral("ficheiro da chave acessível a outros utilizadores"));
#endif
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return falha(QStringLiteral("ficheiro da chave ilegível"));
    QByteArray pem = f.readAll();
    f.close();

    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    EVP_PKEY *pkey = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    OPENSSL_cleanse(pem.data(), size_t(pem.size()));
    if (!pkey)
        return falha(QStringLiteral("chave PEM inválida"));

    BIGNUM *n = nullptr;
    BIGNUM *d = nullptr;
    bool ok = EVP_PKEY_is_a(pkey, "RSA") && EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &n)
        && EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_D, &d);
    QString motivo = QStringLiteral("chave não é RSA");
    if (ok && BN_num_bits(n) != 1024) {
        ok = false;
        motivo = QStringLiteral("a chave tem de ser RSA-1024");
    }
    if (ok) {
        chave.modulo = palavrasDeBn(n, kPalavras);
        chave.expoentePrivado = palavrasDeBn(d, kPalavras);
        ok = chave.modulo.size() == kPalavras && chave.expoentePrivado.size() == kPalavras && (chave.modulo[0] & 1);
        motivo = QStringLiteral("chave inválida");
    }
    BN_clear_free(d);
    BN_free(n);
    EVP_PKEY_free(pkey);
    if (!ok) {
        limparChave(chave);
        return falha(motivo);
    }
    chave.quadradoR = calcularQuadradoR(chave.modulo);
    chave.inversoMontgomery = inversoNegativo(chave.modulo[0]);
    chave.expoentePublico = 65537;
    return true;
}

bool montarChaveEmbutida(ChaveAssinatura &chave)
{
    QString erro;
    if (!carregarChavePem(caminhoChaveAssinatura(), chave, &erro)) {
        qWarning().noquote() << "FiscalManager: chave de assinatura não carregada —" << erro;
        return false;
    }
    return chave.modulo.size() == kPalavras && chave.expoentePrivado.size() == chave.modulo.size()
        && chave.quadradoR.size() == chave.modulo.size();
}

void limparChave(ChaveAssinatura &chave)
{
    limparVetor(chave.modulo);
    limparVetor(chave.expoentePrivado);
    limparVetor(chave.quadradoR);
    chave.inversoMontgomery = 0;
}

namespace {

// out = a*b*R^-1 mod n over k words (word-serial Montgomery product). out may
// alias a or b.
void produtoMontgomery(const uint32_t *a, const uint32_t *b, const uint32_t *n, uint32_t nl, int k, uint32_t *out)
{
    uint32_t t[kPalavras + 2];
    for (int i = 0; i < k + 2; ++i)
        t[i] = 0;
    for (int i = 0; i < k; ++i) {
        const uint64_t bi = b[i];
        uint64_t c = 0;
        for (int j = 0; j < k; ++j) {
            const uint64_t s = uint64_t(t[j]) + uint64_t(a[j]) * bi + c;
            t[j] = uint32_t(s);
            c = s >> 32;
        }
        uint64_t s = uint64_t(t[k]) + c;
        t[k] = uint32_t(s);
        t[k + 1] += uint32_t(s >> 32);

        const uint64_t m = uint32_t(t[0] * nl);
        s = uint64_t(t[0]) + m * n[0];
        c = s >> 32;
        for (int j = 1; j < k; ++j) {
            s = uint64_t(t[j]) + m * n[j] + c;
            t[j - 1] = uint32_t(s);
            c = s >> 32;
        }
        s = uint64_t(t[k]) + c;
        t[k - 1] = uint32_t(s);
        t[k] = t[k + 1] + uint32_t(s >> 32);
        t[k + 1] = 0;
    }
    if (t[k] != 0 || maiorOuIgual(t, n, k))
        subtrair(t, n, k);
    for (int i = 0; i < k; ++i)
        out[i] = t[i];
    OPENSSL_cleanse(t, sizeof(t));
}

// Copies v into k words, zero-extended or cut.
void paraPalavras(const QVector<uint32_t> &v, int k, uint32_t *out)
{
    for (int i = 0; i < k; ++i)
        out[i] = i < v.size() ? v[i] : 0;
}

} // namespace

QVector<uint32_t> multiplicarMontgomery(const QVector<uint32_t> &a, const QVector<uint32_t> &b,
                                        const ChaveAssinatura &chave)
{
    const int k = chave.modulo.size();
    if (k < 1 || k > kPalavras)
        return {};
    uint32_t x[kPalavras], y[kPalavras];
    paraPalavras(a, k, x);
    paraPalavras(b, k, y);
    produtoMontgomery(x, y, chave.modulo.constData(), chave.inversoMontgomery, k, x);
    QVector<uint32_t> r(x, x + k);
    OPENSSL_cleanse(x, sizeof(x));
    OPENSSL_cleanse(y, sizeof(y));
    return r;
}

QVector<uint32_t> expModularMontgomery(const QVector<uint32_t> &base, const QVector<uint32_t> &expoente,
                                       int palavrasExpoente, const ChaveAssinatura &chave)
{
    const int k = chave.modulo.size();
    if (k < 1 || k > kPalavras || chave.quadradoR.size() != k)
        return {};
    const uint32_t *n = chave.modulo.constData();
    const uint32_t nl = chave.inversoMontgomery;
    uint32_t um[kPalavras] = {1};
    uint32_t r2[kPalavras], baseM[kPalavras], acc[kPalavras];
    paraPalavras(chave.quadradoR, k, r2);
    paraPalavras(base, k, baseM);
    produtoMontgomery(baseM, r2, n, nl, k, baseM);
    produtoMontgomery(um, r2, n, nl, k, acc);
    bool comecou = false;
    for (int w = palavrasExpoente - 1; w >= 0; --w) {
        const uint32_t palavra = w < expoente.size() ? expoente[w] : 0;
        for (int bit = 31; bit >= 0; --bit) {
            if (comecou)
                produtoMontgomery(acc, acc, n, nl, k, acc);
            if ((palavra >> bit) & 1) {
                produtoMontgomery(acc, baseM, n, nl, k, acc);
                comecou = true;
            }
        }
    }
    produtoMontgomery(acc, um, n, nl, k, acc);
    QVector<uint32_t> r(acc, acc + k);
    OPENSSL_cleanse(baseM, sizeof(baseM));
    OPENSSL_cleanse(acc, sizeof(acc));
    return r;
}

bool assinarRsa(const ChaveAssinatura &chave, const QByteArray &digest, QByteArray &saida)
{
    const int k = chave.modulo.size();
    if (k < 1 || chave.expoentePrivado.size() != k || chave.quadradoR.size() != k || chave.inversoMontgomery == 0
        || 4 * k <= 45 || digest.size() != 20)
        return false;
    const int tamanho = 4 * k;
    static const unsigned char prefixo[15] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                                              0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
    QByteArray em(tamanho, char(0xFF));
    em[0] = 0x00;
    em[1] = 0x01;
    em[tamanho - 36] = 0x00;
    for (int i = 0; i < 15; ++i)
        em[tamanho - 35 + i] = char(prefixo[i]);
    for (int i = 0; i < 20; ++i)
        em[tamanho - 20 + i] = digest[i];

    QVector<uint32_t> m(k, 0);
    for (int i = 0; i < k; ++i) {
        const int p = (k - 1 - i) * 4;
        m[i] = (uint32_t(uint8_t(em[p])) << 24) | (uint32_t(uint8_t(em[p + 1])) << 16)
            | (uint32_t(uint8_t(em[p + 2])) << 8) | uint32_t(uint8_t(em[p + 3]));
    }
    bool menor = false;
    for (int i = k - 1; i >= 0; --i) {
        if (m[i] != chave.modulo[i]) {
            menor = m[i] < chave.modulo[i];
            break;
        }
    }
    if (!menor)
        return false;

    const QVector<uint32_t> s = expModularMontgomery(m, chave.expoentePrivado, k, chave);
    const QVector<uint32_t> v = expModularMontgomery(s, QVector<uint32_t>{chave.expoentePublico}, 1, chave);
    if (v != m)
        return false;

    saida.resize(tamanho);
    for (int i = 0; i < k; ++i) {
        const int p = (k - 1 - i) * 4;
        saida[p] = char(s[i] >> 24);
        saida[p + 1] = char(s[i] >> 16);
        saida[p + 2] = char(s[i] >> 8);
        saida[p + 3] = char(s[i]);
    }
    return true;
}

QByteArray textoAssinado(const QByteArray &keyBinAnterior, const QString &dataDoc, const QString &dataEntrada,
                         const QString &horaEntrada, const QString &docType, const QString &serie, int numero,
                         double totalBruto)
{
    const QString texto = dataDoc + QLatin1Char(';') + dataEntrada + QLatin1Char('T') + horaEntrada
        + QLatin1Char(';') + docType + QLatin1Char(' ') + serie + QLatin1Char('/') + QString::number(numero)
        + QLatin1Char(';') + QString::number(totalBruto, 'f', 2) + QLatin1Char(';')
        + QString::fromLatin1(keyBinAnterior.toBase64());
    return texto.toUtf8();
}

QString caracteresAssinatura(const QByteArray &keyBin)
{
    const QString b64 = QString::fromLatin1(keyBin.toBase64());
    QString r;
    for (int pos : {1, 11, 21, 31})
        r += pos <= b64.size() ? b64.at(pos - 1) : QLatin1Char('0');
    return r;
}

AssinaturaDocumento assinarDocumento(const QByteArray &keyBinAnterior, const QString &dataDoc,
                                     const QString &dataEntrada, const QString &horaEntrada,
                                     const QString &docType, const QString &serie, int numero, double totalBruto)
{
    AssinaturaDocumento r;
    const QByteArray texto =
        textoAssinado(keyBinAnterior, dataDoc, dataEntrada, horaEntrada, docType, serie, numero, totalBruto);
    const QByteArray digest = QCryptographicHash::hash(texto, QCryptographicHash::Sha1);
    ChaveAssinatura chave;
    if (montarChaveEmbutida(chave)) {
        QByteArray assinatura;
        if (assinarRsa(chave, digest, assinatura)) {
            r.key_bin = assinatura;
            r.assinado = true;
        }
    }
    limparChave(chave);
    if (r.key_bin.isEmpty()) {
        r.key_bin = digest;
        qWarning().noquote() << "FiscalManager: chave AT embutida indisponível — sem assinatura RSA";
    }
    r.key_chrs = caracteresAssinatura(r.key_bin);
    return r;
}

bool testarChaveEmbutida()
{
    ChaveAssinatura chave;
    bool ok = false;
    if (montarChaveEmbutida(chave)) {
        QByteArray s;
        ok = assinarRsa(chave, QCryptographicHash::hash("teste", QCryptographicHash::Sha1), s);
    }
    limparChave(chave);
    return ok;
}

bool assinaturaDisponivel()
{
    static std::once_flag uma;
    static bool disponivel = false;
    std::call_once(uma, [] { disponivel = testarChaveEmbutida(); });
    return disponivel;
}

} // namespace FiscalManager
