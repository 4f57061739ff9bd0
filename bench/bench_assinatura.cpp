// Cost of one document signature with the own Montgomery code against
// OpenSSL's RSA-1024 signing of the same text.
#include "ApoioBench.h"
#include "fiscal/FiscalManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>

static void silencio(QtMsgType, const QMessageLogContext &, const QString &) {}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(silencio);
    QTemporaryDir dir;
    const QString caminho = dir.path() + "/k.pem";
    EVP_PKEY *k = chaveBench(caminho);
    if (!k)
        return 1;

    const int n = 300;
    const QByteArray texto = "2026-03-05;2026-03-05T14:07:09;FS 26A1A/12;12.50;";
    QElapsedTimer t;

    // Signature only (key already in memory), then the whole document call.
    ChaveAssinatura chave;
    FiscalManager::montarChaveEmbutida(chave);
    const QByteArray digest(20, '\x11');
    QByteArray s;
    t.start();
    for (int i = 0; i < n; ++i)
        FiscalManager::assinarRsa(chave, digest, s);
    const double proprio = t.nsecsElapsed() / 1e3 / n;
    FiscalManager::limparChave(chave);

    t.restart();
    for (int i = 0; i < n; ++i)
        FiscalManager::assinarDocumento(QByteArray(), "2026-03-05", "2026-03-05", "14:07:09", "FS", "A", i, 1.0);
    const double documento = t.nsecsElapsed() / 1e3 / n;

    t.restart();
    for (int i = 0; i < n; ++i) {
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        size_t len = 256;
        unsigned char out[256];
        EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, k);
        EVP_DigestSign(ctx, out, &len, reinterpret_cast<const unsigned char *>(texto.constData()), size_t(texto.size()));
        EVP_MD_CTX_free(ctx);
    }
    const double openssl = t.nsecsElapsed() / 1e3 / n;
    EVP_PKEY_free(k);

    std::printf("assinatura RSA-1024 (Montgomery proprio, com verificacao): %.1f us\n", proprio);
    std::printf("assinarDocumento completo (le a chave PEM): %.1f us\n", documento);
    std::printf("OpenSSL EVP_DigestSign SHA1/RSA-1024: %.1f us\n", openssl);
    std::printf("razao proprio/OpenSSL: %.1fx\n", proprio / openssl);
    return 0;
}
