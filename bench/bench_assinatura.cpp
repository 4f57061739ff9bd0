// Cost of one document signature with the own Montgomery code against
// OpenSSL's RSA-1024 signing of the same text.
#include "ApoioBench.h"
#include "fiscal/FiscalManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstdio>

// Prints the time of one signature made by FiscalManager beside three related costs: loading the
// key from a PEM file, a whole assinarDocumento call, and a signature through OpenSSL's EVP calls.
// Signing, loading and OpenSSL run in ten rounds and keep the best one, while assinarDocumento
// gives a plain mean. The last step runs the openssl command and sets its speed figure against the
// first result.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    silenciarBench();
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
    // Twenty bytes is the length of a SHA-1 digest. It is ready made here, whereas the OpenSSL
    // loop also hashes the text inside its timing.
    const QByteArray digest(20, '\x11');
    QByteArray s;
    // Best of ten rounds: the machine is shared and the mean of one round drifts.
    double proprio = 1e12;
    for (int volta = 0; volta < 10; ++volta) {
        t.restart();
        for (int i = 0; i < n / 10; ++i)
            FiscalManager::assinarRsa(chave, digest, s);
        // Each round makes 30 signatures, so a round of 6,000,000 ns counts as 6,000,000 / 1e3 /
        // 30 = 200 us per signature.
        proprio = std::min(proprio, t.nsecsElapsed() / 1e3 / (n / 10));
    }
    FiscalManager::limparChave(chave);

    double leitura = 1e12;
    for (int volta = 0; volta < 10; ++volta) {
        t.restart();
        for (int i = 0; i < n / 10; ++i) {
            FiscalManager::carregarChavePem(caminho, chave);
            // Clearing is part of the loop, so its cost is in the loading figure.
            FiscalManager::limparChave(chave);
        }
        leitura = std::min(leitura, t.nsecsElapsed() / 1e3 / (n / 10));
    }

    t.restart();
    for (int i = 0; i < n; ++i)
        FiscalManager::assinarDocumento(QByteArray(), "2026-03-05", "2026-03-05", "14:07:09", "FS", "A", i, 1.0);
    const double documento = t.nsecsElapsed() / 1e3 / n;

    double openssl = 1e12;
    for (int volta = 0; volta < 10; ++volta) {
        t.restart();
        for (int i = 0; i < n / 10; ++i) {
            EVP_MD_CTX *ctx = EVP_MD_CTX_new();
            // EVP_DigestSign reads len as the room in out and writes the signature's length back,
            // so it must be set to 256 again on every pass.
            size_t len = 256;
            unsigned char out[256];
            EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, k);
            EVP_DigestSign(ctx, out, &len, reinterpret_cast<const unsigned char *>(texto.constData()),
                           size_t(texto.size()));
            EVP_MD_CTX_free(ctx);
        }
        openssl = std::min(openssl, t.nsecsElapsed() / 1e3 / (n / 10));
    }
    EVP_PKEY_free(k);

    std::printf("assinatura RSA-1024 (Montgomery proprio, com verificacao): %.1f us\n", proprio);
    std::printf("leitura e descodificacao da chave PEM (com R^2 mod n): %.1f us\n", leitura);
    std::printf("assinarDocumento completo (le a chave PEM): %.1f us\n", documento);
    std::printf("OpenSSL EVP_DigestSign SHA1/RSA-1024: %.1f us\n", openssl);
    std::printf("razao proprio/OpenSSL: %.1fx\n", proprio / openssl);

    // The command-line figure, measured now on the same machine.
    QProcess speed;
    speed.start(QStringLiteral("openssl"), {QStringLiteral("speed"), QStringLiteral("-seconds"), QStringLiteral("2"),
                                            QStringLiteral("rsa1024")});
    // Also false when the program could not be started or ran past 60 seconds; the benchmark still
    // ends with 0.
    if (speed.waitForFinished(60000)) {
        static const QRegularExpression linha(QStringLiteral("rsa\\s+1024\\s+bits\\s+([0-9.]+)s"));
        const QRegularExpressionMatch m = linha.match(QString::fromLatin1(speed.readAllStandardOutput()));
        if (m.hasMatch()) {
            // The captured column is in seconds per signature: 0.000100s becomes 100 us.
            const double us = m.captured(1).toDouble() * 1e6;
            std::printf("openssl speed rsa1024 (assinatura): %.1f us; razao proprio/openssl speed: %.1fx\n", us,
                        proprio / us);
        }
    } else {
        std::printf("openssl speed indisponivel\n");
    }
    return 0;
}
