#include "fiscal/FiscalManager.h"

#include "app/Pastas.h"

#include <QCryptographicHash>
#include <QLoggingCategory>

#include "db/FicheiroPrivado.h"

#include <openssl/crypto.h>

#include <cstring>
#include <mutex>

namespace FiscalManager {

const char *const VAR_CHAVE_ASSINATURA = "TARVELO_CHAVE_ASSINATURA";
const char *const FICHEIRO_CHAVE_ASSINATURA = "chave_assinatura.pem";

namespace {

constexpr int kPalavras = 32; // RSA-1024
constexpr qsizetype kMaxFicheiroChave = 16 * 1024;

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

// Big-endian bytes (at most 4k) to k words, least significant first.
void palavrasDeBytes(const uint8_t *be, int tamanho, uint32_t *w, int k)
{
    for (int i = 0; i < k; ++i)
        w[i] = 0;
    for (int b = 0; b < tamanho; ++b) {
        const int pos = tamanho - 1 - b; // byte position from the least significant end
        w[pos / 4] |= uint32_t(be[b]) << (8 * (pos % 4));
    }
}

// ---- PEM and DER reading of an RSA private key ----

int valorBase64(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Decodes Base64 text, skipping line breaks and blanks; -1 on anything else.
int deBase64(const char *texto, int tamanho, uint8_t *saida, int capacidade)
{
    uint32_t acc = 0;
    int bits = 0, n = 0, fim = 0;
    for (int i = 0; i < tamanho; ++i) {
        const char c = texto[i];
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t')
            continue;
        if (c == '=') {
            ++fim;
            continue;
        }
        const int v = valorBase64(c);
        if (v < 0 || fim)
            return -1;
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            if (n >= capacidade)
                return -1;
            saida[n++] = uint8_t(acc >> bits);
        }
    }
    acc = 0;
    return fim > 2 ? -1 : n;
}

// A DER element reader over a byte range.
struct LeitorDer {
    const uint8_t *p;
    const uint8_t *fim;

    // Reads the next element of the given tag; its contents go to conteudo.
    bool elemento(uint8_t tag, LeitorDer &conteudo)
    {
        if (fim - p < 2 || p[0] != tag)
            return false;
        size_t tamanho = p[1];
        const uint8_t *q = p + 2;
        if (tamanho & 0x80) {
            const int octetos = int(tamanho & 0x7f);
            if (octetos < 1 || octetos > 3 || fim - q < octetos)
                return false;
            tamanho = 0;
            for (int i = 0; i < octetos; ++i)
                tamanho = (tamanho << 8) | *q++;
        }
        if (size_t(fim - q) < tamanho)
            return false;
        conteudo = {q, q + tamanho};
        p = q + tamanho;
        return true;
    }

    // A non-negative INTEGER without its sign octet.
    bool inteiro(const uint8_t *&dados, int &tamanho)
    {
        LeitorDer v{nullptr, nullptr};
        if (!elemento(0x02, v) || v.p == v.fim || (v.p[0] & 0x80))
            return false;
        while (v.fim - v.p > 1 && v.p[0] == 0)
            ++v.p;
        dados = v.p;
        tamanho = int(v.fim - v.p);
        return true;
    }
};

enum class ResultadoDer { Ok, NaoRsa, Tamanho, Invalida };

// RSAPrivateKey: version, n, e, d, ... Fills n, d and e.
ResultadoDer lerRsaPrivada(LeitorDer der, ChaveAssinatura &chave, uint32_t *n, uint32_t *d)
{
    LeitorDer seq{nullptr, nullptr};
    const uint8_t *v = nullptr, *bn = nullptr, *be = nullptr, *bd = nullptr;
    int tv = 0, tn = 0, te = 0, td = 0;
    if (!der.elemento(0x30, seq) || !seq.inteiro(v, tv) || tv != 1 || v[0] > 1 || !seq.inteiro(bn, tn)
        || !seq.inteiro(be, te) || !seq.inteiro(bd, td))
        return ResultadoDer::Invalida;
    if (tn != 4 * kPalavras || !(bn[0] & 0x80))
        return ResultadoDer::Tamanho;
    if (te > 4 || td > 4 * kPalavras)
        return ResultadoDer::Invalida;
    palavrasDeBytes(bn, tn, n, kPalavras);
    palavrasDeBytes(bd, td, d, kPalavras);
    uint32_t e = 0;
    for (int i = 0; i < te; ++i)
        e = (e << 8) | be[i];
    chave.expoentePublico = e;
    return ResultadoDer::Ok;
}

// PrivateKeyInfo: version, algorithm (rsaEncryption), OCTET STRING holding
// the RSAPrivateKey.
ResultadoDer lerPkcs8(LeitorDer der, ChaveAssinatura &chave, uint32_t *n, uint32_t *d)
{
    static const uint8_t rsaEncryption[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01};
    LeitorDer seq{nullptr, nullptr}, alg{nullptr, nullptr}, oid{nullptr, nullptr}, octetos{nullptr, nullptr};
    const uint8_t *v = nullptr;
    int tv = 0;
    if (!der.elemento(0x30, seq) || !seq.inteiro(v, tv) || !seq.elemento(0x30, alg) || !alg.elemento(0x06, oid))
        return ResultadoDer::Invalida;
    if (oid.fim - oid.p != qsizetype(sizeof(rsaEncryption))
        || std::memcmp(oid.p, rsaEncryption, sizeof(rsaEncryption)) != 0)
        return ResultadoDer::NaoRsa;
    if (!seq.elemento(0x04, octetos))
        return ResultadoDer::Invalida;
    return lerRsaPrivada(octetos, chave, n, d);
}

// Position of marca in [inicio, fim) of texto, or -1.
qsizetype procurar(const QByteArray &texto, const char *marca, qsizetype inicio = 0)
{
    return texto.indexOf(marca, inicio);
}

// R^2 mod n, R = 2^(32k), for a modulus with its top bit set: R mod n is
// R - n; 32 doublings give 2^32 R, and five Montgomery squarings give
// 2^1024 R = R^2.
void calcularQuadradoR(const uint32_t *n, uint32_t nl, uint32_t *r2);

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
    const auto falha = [erro, &chave](const QString &motivo) {
        limparChave(chave);
        if (erro)
            *erro = motivo;
        return false;
    };
    QByteArray pem;
    if (lerFicheiroPrivado(caminho, pem, kMaxFicheiroChave, false, erro) != LeituraPrivada::Ok)
        return falha(erro ? *erro : QString());

    uint8_t der[kMaxFicheiroChave];
    uint32_t n[kPalavras], d[kPalavras];
    int tamanhoDer = -1;
    ResultadoDer resultado = ResultadoDer::Invalida;
    QString motivo = QStringLiteral("chave PEM inválida");
    const auto bloco = [&pem](const char *inicio, const char *fimBloco, qsizetype &de, qsizetype &ate) {
        const qsizetype i = procurar(pem, inicio);
        if (i < 0)
            return false;
        de = i + qsizetype(std::strlen(inicio));
        ate = procurar(pem, fimBloco, de);
        return ate >= 0;
    };
    qsizetype de = 0, ate = 0;
    if (procurar(pem, "-----BEGIN ENCRYPTED PRIVATE KEY-----") >= 0) {
        motivo = QStringLiteral("chave PEM cifrada com palavra-passe: não suportada, guarde-a sem cifra");
    } else if (bloco("-----BEGIN RSA PRIVATE KEY-----", "-----END RSA PRIVATE KEY-----", de, ate)) {
        // Traditional form; headers (Proc-Type, DEK-Info) only come with a cipher.
        const QByteArray corpo = QByteArray::fromRawData(pem.constData() + de, ate - de);
        if (corpo.contains("ENCRYPTED") || corpo.contains("DEK-Info"))
            motivo = QStringLiteral("chave PEM cifrada com palavra-passe: não suportada, guarde-a sem cifra");
        else if ((tamanhoDer = deBase64(corpo.constData(), int(corpo.size()), der, int(sizeof(der)))) > 0)
            resultado = lerRsaPrivada({der, der + tamanhoDer}, chave, n, d);
    } else if (bloco("-----BEGIN PRIVATE KEY-----", "-----END PRIVATE KEY-----", de, ate)) {
        if ((tamanhoDer = deBase64(pem.constData() + de, int(ate - de), der, int(sizeof(der)))) > 0)
            resultado = lerPkcs8({der, der + tamanhoDer}, chave, n, d);
    } else if (procurar(pem, "PRIVATE KEY-----") >= 0) {
        motivo = QStringLiteral("chave não é RSA");
    }
    OPENSSL_cleanse(pem.data(), size_t(pem.size()));
    OPENSSL_cleanse(der, sizeof(der));

    if (resultado == ResultadoDer::NaoRsa)
        motivo = QStringLiteral("chave não é RSA");
    else if (resultado == ResultadoDer::Tamanho)
        motivo = QStringLiteral("a chave tem de ser RSA-1024");
    const bool ok = resultado == ResultadoDer::Ok && (n[0] & 1) && maiorOuIgual(n, d, kPalavras);
    if (resultado == ResultadoDer::Ok && !ok)
        motivo = QStringLiteral("chave inválida");
    if (ok) {
        chave.modulo = QVector<uint32_t>(n, n + kPalavras);
        chave.expoentePrivado = QVector<uint32_t>(d, d + kPalavras);
        chave.inversoMontgomery = inversoNegativo(n[0]);
        uint32_t r2[kPalavras];
        calcularQuadradoR(n, chave.inversoMontgomery, r2);
        chave.quadradoR = QVector<uint32_t>(r2, r2 + kPalavras);
    }
    OPENSSL_cleanse(d, sizeof(d));
    OPENSSL_cleanse(n, sizeof(n));
    if (!ok)
        return falha(motivo);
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

namespace {

void limparVetor(QVector<uint32_t> &v)
{
    if (!v.isEmpty())
        OPENSSL_cleanse(v.data(), size_t(v.size()) * sizeof(uint32_t));
    v.clear();
    v.squeeze();
}

} // namespace

void limparChave(ChaveAssinatura &chave)
{
    limparVetor(chave.modulo);
    limparVetor(chave.expoentePrivado);
    limparVetor(chave.quadradoR);
    chave.inversoMontgomery = 0;
}

namespace {

// Scratch space of one Montgomery product; the caller wipes it once.
struct Rascunho {
    uint64_t baixo[2 * kPalavras + 1];
    uint64_t alto[2 * kPalavras + 1];
};

// Best code for the word loops: full optimisation of these loops and, on
// x86-64, a clone for AVX2 chosen at load time.
#if defined(__GNUC__) && !defined(__clang__)
#define OTIMIZAR_PALAVRAS __attribute__((optimize("O3", "unroll-loops")))
#else
#define OTIMIZAR_PALAVRAS
#endif
#if defined(__GNUC__) && defined(__x86_64__) && defined(__ELF__) && !defined(__SANITIZE_ADDRESS__)
#define CLONES_PALAVRAS __attribute__((target_clones("avx2", "default")))
#else
#define CLONES_PALAVRAS
#endif

// Adds the final carries of the columns from word k up, subtracts n once when
// the result is not below it, and writes the k words to out.
void fecharProduto(const Rascunho &r, uint64_t transporte, const uint32_t *n, uint32_t *out)
{
    constexpr int k = kPalavras;
    uint32_t t[k + 1];
    for (int x = 0; x <= k; ++x) {
        const uint64_t v = r.baixo[k + x] + r.alto[k + x - 1] + transporte;
        t[x] = uint32_t(v);
        transporte = v >> 32;
    }
    if (t[k] != 0 || maiorOuIgual(t, n, k))
        subtrair(t, n, k);
    for (int i = 0; i < k; ++i)
        out[i] = t[i];
    OPENSSL_cleanse(t, sizeof(t));
}

// out = a*b*R^-1 mod n over 32 words (word-serial Montgomery product). out
// may alias a or b.
//
// The carries are deferred: the low and high halves of the 32x32-bit
// products pile up in 64-bit columns (baixo[x] at word x, alto[x] at word
// x + 1), so the word loop has no carry chain and vectorises. Only the word
// that fixes m is carried through at each step; m, and so the result, are
// those of the carried form.
OTIMIZAR_PALAVRAS CLONES_PALAVRAS
void produtoMontgomery(const uint32_t *a, const uint32_t *b, const uint32_t *__restrict n,
                       uint32_t nl, uint32_t *out, Rascunho &r)
{
    constexpr int k = kPalavras;
    uint64_t *__restrict baixo = r.baixo;
    uint64_t *__restrict alto = r.alto;
    for (int x = 0; x < 2 * k + 1; ++x) {
        baixo[x] = 0;
        alto[x] = 0;
    }
    uint64_t transporte = 0; // carry into word i from the words below it
    for (int i = 0; i < k; ++i) {
        const uint64_t bi = b[i];
        const uint64_t altoAnterior = i > 0 ? alto[i - 1] : 0;
        const uint32_t t0 = uint32_t(baixo[i] + altoAnterior + transporte + uint64_t(a[0]) * bi);
        const uint64_t m = uint32_t(t0 * nl);
        uint64_t *__restrict bx = baixo + i;
        uint64_t *__restrict al = alto + i;
        for (int j = 0; j < k; ++j) {
            const uint64_t p = uint64_t(a[j]) * bi;
            const uint64_t q = m * n[j];
            bx[j] += (p & 0xffffffffu) + (q & 0xffffffffu);
            al[j] += (p >> 32) + (q >> 32);
        }
        transporte = (baixo[i] + altoAnterior + transporte) >> 32;
    }
    fecharProduto(r, transporte, n, out);
}

void calcularQuadradoR(const uint32_t *n, uint32_t nl, uint32_t *r2)
{
    constexpr int k = kPalavras;
    // R - n, which is below n.
    uint64_t emprestimo = 0;
    for (int i = 0; i < k; ++i) {
        const uint64_t d = uint64_t(0) - n[i] - emprestimo;
        r2[i] = uint32_t(d);
        emprestimo = (d >> 63) & 1;
    }
    for (int bit = 0; bit < 32; ++bit) {
        uint32_t transporte = 0;
        for (int i = 0; i < k; ++i) {
            const uint32_t novo = (r2[i] << 1) | transporte;
            transporte = r2[i] >> 31;
            r2[i] = novo;
        }
        if (transporte || maiorOuIgual(r2, n, k))
            subtrair(r2, n, k);
    }
    Rascunho rascunho;
    for (int i = 0; i < 5; ++i)
        produtoMontgomery(r2, r2, n, nl, r2, rascunho);
    OPENSSL_cleanse(&rascunho, sizeof(rascunho));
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
    if (chave.modulo.size() != kPalavras)
        return {};
    uint32_t x[kPalavras], y[kPalavras];
    paraPalavras(a, kPalavras, x);
    paraPalavras(b, kPalavras, y);
    Rascunho rascunho;
    produtoMontgomery(x, y, chave.modulo.constData(), chave.inversoMontgomery, x, rascunho);
    QVector<uint32_t> r(x, x + kPalavras);
    OPENSSL_cleanse(x, sizeof(x));
    OPENSSL_cleanse(y, sizeof(y));
    OPENSSL_cleanse(&rascunho, sizeof(rascunho));
    return r;
}

namespace {

// base^expoente mod n into out, all in fixed arrays (left-to-right
// square-and-multiply in Montgomery form).
void expModular(const uint32_t *base, const uint32_t *expoente, int palavrasExpoente, const uint32_t *n,
                uint32_t nl, const uint32_t *r2, uint32_t *out)
{
    constexpr int k = kPalavras;
    uint32_t um[k] = {1};
    uint32_t baseM[k], acc[k];
    Rascunho rascunho;
    produtoMontgomery(base, r2, n, nl, baseM, rascunho);
    produtoMontgomery(um, r2, n, nl, acc, rascunho);
    bool comecou = false;
    for (int w = palavrasExpoente - 1; w >= 0; --w) {
        const uint32_t palavra = expoente[w];
        for (int bit = 31; bit >= 0; --bit) {
            if (comecou)
                produtoMontgomery(acc, acc, n, nl, acc, rascunho);
            if ((palavra >> bit) & 1) {
                produtoMontgomery(acc, baseM, n, nl, acc, rascunho);
                comecou = true;
            }
        }
    }
    produtoMontgomery(acc, um, n, nl, out, rascunho);
    OPENSSL_cleanse(baseM, sizeof(baseM));
    OPENSSL_cleanse(acc, sizeof(acc));
    OPENSSL_cleanse(&rascunho, sizeof(rascunho));
}

} // namespace

QVector<uint32_t> expModularMontgomery(const QVector<uint32_t> &base, const QVector<uint32_t> &expoente,
                                       int palavrasExpoente, const ChaveAssinatura &chave)
{
    if (chave.modulo.size() != kPalavras || chave.quadradoR.size() != kPalavras || palavrasExpoente < 0
        || palavrasExpoente > kPalavras)
        return {};
    uint32_t b[kPalavras], e[kPalavras], r[kPalavras];
    paraPalavras(base, kPalavras, b);
    paraPalavras(expoente, palavrasExpoente, e);
    expModular(b, e, palavrasExpoente, chave.modulo.constData(), chave.inversoMontgomery,
               chave.quadradoR.constData(), r);
    QVector<uint32_t> resultado(r, r + kPalavras);
    OPENSSL_cleanse(b, sizeof(b));
    OPENSSL_cleanse(e, sizeof(e));
    OPENSSL_cleanse(r, sizeof(r));
    return resultado;
}

bool assinarRsa(const ChaveAssinatura &chave, const QByteArray &digest, QByteArray &saida)
{
    constexpr int k = kPalavras;
    if (chave.modulo.size() != k || chave.expoentePrivado.size() != k || chave.quadradoR.size() != k
        || chave.inversoMontgomery == 0 || digest.size() != 20)
        return false;
    constexpr int tamanho = 4 * k;
    static const unsigned char prefixo[15] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                                              0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
    uint8_t em[tamanho];
    std::memset(em, 0xFF, sizeof(em));
    em[0] = 0x00;
    em[1] = 0x01;
    em[tamanho - 36] = 0x00;
    std::memcpy(em + tamanho - 35, prefixo, sizeof(prefixo));
    std::memcpy(em + tamanho - 20, digest.constData(), 20);

    const uint32_t *n = chave.modulo.constData();
    uint32_t m[k], s[k], v[k];
    palavrasDeBytes(em, tamanho, m, k);
    bool menor = false;
    for (int i = k - 1; i >= 0; --i) {
        if (m[i] != n[i]) {
            menor = m[i] < n[i];
            break;
        }
    }
    if (!menor)
        return false;

    expModular(m, chave.expoentePrivado.constData(), k, n, chave.inversoMontgomery, chave.quadradoR.constData(), s);
    expModular(s, &chave.expoentePublico, 1, n, chave.inversoMontgomery, chave.quadradoR.constData(), v);
    if (std::memcmp(v, m, sizeof(m)) != 0)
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
