/*
 * Encrypts and decrypts a password with AES-256-CBC under a 32-byte key given as Base64.
 * cifrarPassword() joins a random IV and the ciphertext into one Base64 text, and
 * decifrarPassword() splits it again at kTamanhoIv, so the two must change together. Both report
 * failure as an empty string and wipe their byte arrays of key and plain text before returning.
 */
#include "at/ATSeriesWebService.h"

#include <QByteArray>
#include <QStringDecoder>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

constexpr int kTamanhoChave = 32;
constexpr int kTamanhoIv = 16;

struct LibertarContexto {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using Contexto = std::unique_ptr<EVP_CIPHER_CTX, LibertarContexto>;

// Base64 decoding that skips characters outside the alphabet.
QByteArray deBase64(const QString &texto)
{
    return QByteArray::fromBase64(texto.toUtf8());
}

// OPENSSL_cleanse() is not optimised away as a memset() on a dying buffer may be. data() detaches
// a shared QByteArray, so the array must not be shared, or only a copy is wiped.
void apagar(QByteArray &dados)
{
    if (!dados.isEmpty())
        OPENSSL_cleanse(dados.data(), size_t(dados.size()));
}

} // namespace

ATSeriesWebService::ATSeriesWebService(QObject *parent) : QObject(parent) {}

QString ATSeriesWebService::cifrarPassword(const QString &password, const QString &chaveB64)
{
    QByteArray chave = deBase64(chaveB64);
    // The length is checked after decoding, since EVP reads 32 key bytes whatever the array holds.
    if (password.isEmpty() || chave.size() != kTamanhoChave) {
        apagar(chave);
        return QString();
    }

    QByteArray iv(kTamanhoIv, '\0');
    QByteArray claro = password.toUtf8();
    // Padding adds 1 to 16 bytes, so 32 spare bytes are enough.
    QByteArray cifrado(claro.size() + 32, '\0');
    // A fresh IV each time makes the same password give a different text at every call.
    bool ok = RAND_bytes(reinterpret_cast<unsigned char *>(iv.data()), kTamanhoIv) == 1;
    int n1 = 0, n2 = 0;
    if (ok) {
        Contexto ctx(EVP_CIPHER_CTX_new());
        // The chain stops at the first failure, and Final writes right after the n1 bytes of
        // Update. A 20-byte password gives n1 = 16 and n2 = 16; with the IV that is 48 bytes, or
        // 64 Base64 characters.
        ok = ctx
             && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                                   reinterpret_cast<const unsigned char *>(chave.constData()),
                                   reinterpret_cast<const unsigned char *>(iv.constData())) == 1
             && EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(cifrado.data()), &n1,
                                  reinterpret_cast<const unsigned char *>(claro.constData()), int(claro.size())) == 1
             && EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(cifrado.data()) + n1, &n2) == 1;
    }
    apagar(chave);
    apagar(claro);
    if (!ok)
        return QString();
    // Cuts off the unused zeros of the buffer, which would otherwise be stored as ciphertext.
    cifrado.truncate(n1 + n2);
    return QString::fromLatin1((iv + cifrado).toBase64());
}

QString ATSeriesWebService::decifrarPassword(const QString &cifradoB64, const QString &chaveB64)
{
    if (cifradoB64.isEmpty() || chaveB64.isEmpty())
        return QString();
    const QByteArray dados = deBase64(cifradoB64);
    QByteArray chave = deBase64(chaveB64);
    // The IV alone is not enough: even the shortest password adds one 16-byte block after it.
    if (dados.size() <= kTamanhoIv || chave.size() != kTamanhoChave) {
        apagar(chave);
        return QString();
    }

    const QByteArray iv = dados.left(kTamanhoIv);
    const QByteArray cifrado = dados.mid(kTamanhoIv);
    QByteArray claro(cifrado.size() + 32, '\0');
    int n1 = 0, n2 = 0;
    Contexto ctx(EVP_CIPHER_CTX_new());
    // Update holds back the last block until Final has checked its padding. For the 32 cipher
    // bytes of a 20-byte password n1 is 16 and n2 is 4. Final fails on bad padding or a length
    // that is not a multiple of 16.
    const bool ok = ctx
                    && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                                          reinterpret_cast<const unsigned char *>(chave.constData()),
                                          reinterpret_cast<const unsigned char *>(iv.constData())) == 1
                    && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(claro.data()), &n1,
                                         reinterpret_cast<const unsigned char *>(cifrado.constData()),
                                         int(cifrado.size())) == 1
                    && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(claro.data()) + n1, &n2) == 1;
    apagar(chave);
    QString resultado;
    if (ok) {
        // A wrong key can still pass the padding check: bytes that are not
        // UTF-8 are not a password.
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        // Stateless makes a sequence cut off at the end an error, and ConvertInitialBom keeps a
        // leading byte order mark as part of the password. The conversion runs on assignment, so
        // hasError() is asked only afterwards.
        resultado = utf8.decode(QByteArrayView(claro.constData(), n1 + n2));
        if (utf8.hasError())
            resultado.clear();
    }
    // Done after a failure too, as Update may already have written part of the plain text.
    apagar(claro);
    return resultado;
}
