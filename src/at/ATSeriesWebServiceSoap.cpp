/*
 * Encrypts the credentials, loads the client certificate and carries one SOAP request to its end.
 * enviarSoap checks the address, has cabecalhoSeguranca build the security header, opens the
 * PKCS#12 file for the TLS identity, wraps the body in an envelope and waits for the outcome. Its
 * boolean says whether the caller has something to interpret: true covers complete replies and
 * network errors, false means that erro explains why there is nothing to read. OpenSSL objects are
 * held in owning pointers, and buffers with key or password bytes are wiped after use. The only
 * state that outlives a call is the time limit for tests.
 */
#include "at/ATSeriesWebService.h"

#include "http/CabecalhoSeguro.h"
#include "http/EnderecoServidor.h"
#include "http/PedidoExterno.h"
#include "i18n/I18n.h"

#include <QDateTime>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QUrl>
#include <QXmlStreamWriter>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <memory>

namespace {

// Binds an OpenSSL release function to unique_ptr at compile time, so the pointers store no
// function pointer. The function must return void, which is why BIO uses BIO_free_all and not
// BIO_free, which returns an int.
template <typename T, void (*F)(T *)>
struct Libertar {
    void operator()(T *p) const { F(p); }
};
using Bio = std::unique_ptr<BIO, Libertar<BIO, BIO_free_all>>;
using Chave = std::unique_ptr<EVP_PKEY, Libertar<EVP_PKEY, EVP_PKEY_free>>;
using Certificado = std::unique_ptr<X509, Libertar<X509, X509_free>>;
using ContextoChave = std::unique_ptr<EVP_PKEY_CTX, Libertar<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using ContextoCifra = std::unique_ptr<EVP_CIPHER_CTX, Libertar<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;
using Pkcs12 = std::unique_ptr<PKCS12, Libertar<PKCS12, PKCS12_free>>;

// Zero means no override. It is shared by the whole process and can only shorten a call's limit,
// not extend it.
int g_limiteTestes = 0;

// The most a reply of the Tax Authority may take: its replies are kilobytes.
constexpr qint64 kMaxRespostaAT = 8LL * 1024 * 1024;
// The ceiling of a call, as a multiple of its time limit.
constexpr int kTetoATVezes = 3;

// The BIO reads the array's memory without copying it, so dados must outlive the returned object.
Bio bioDe(const QByteArray &dados)
{
    return Bio(BIO_new_mem_buf(dados.constData(), int(dados.size())));
}

// Public key from a PEM certificate, a DER certificate or a PEM
// SubjectPublicKeyInfo block, in that order.
Chave lerChavePublica(const QByteArray &dados)
{
    {
        Bio bio = bioDe(dados);
        // A failed attempt just leaves cert null and lets the next format be tried.
        // X509_get_pubkey returns a reference of its own, so the key outlives the certificate
        // released at the end of the block.
        Certificado cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
        if (cert)
            return Chave(X509_get_pubkey(cert.get()));
    }
    {
        // d2i_X509 advances the pointer it is given, hence the local p.
        const unsigned char *p = reinterpret_cast<const unsigned char *>(dados.constData());
        Certificado cert(d2i_X509(nullptr, &p, long(dados.size())));
        if (cert)
            return Chave(X509_get_pubkey(cert.get()));
    }
    // Only a "PUBLIC KEY" block: the PKCS#1 "RSA PUBLIC KEY" form is refused.
    Bio bio = bioDe(dados);
    unsigned char *der = nullptr;
    long tamanho = 0;
    if (!bio || PEM_bytes_read_bio(&der, &tamanho, nullptr, PEM_STRING_PUBLIC, bio.get(), nullptr, nullptr) != 1)
        return Chave();
    // d2i_PUBKEY moves p forward, while der must keep the start of the block for OPENSSL_free.
    const unsigned char *p = der;
    Chave chave(d2i_PUBKEY(nullptr, &p, tamanho));
    OPENSSL_free(der);
    return chave;
}

// OPENSSL_cleanse is used because a plain memset on memory about to be released may be optimised
// away. data() detaches a shared array, so only an array with no other copies is really wiped.
void apagar(QByteArray &dados)
{
    if (!dados.isEmpty())
        OPENSSL_cleanse(dados.data(), size_t(dados.size()));
}

// The password, nonce and created values arrive already encrypted and in Base64; the user name is
// written as given. The writer escapes the texts, and no XML declaration is written because the
// result goes inside the envelope.
QString cabecalhoXml(const QString &utilizador, const QString &password, const QString &nonce,
                     const QString &criado)
{
    QString xml;
    QXmlStreamWriter w(&xml);
    w.writeStartElement(QStringLiteral("wss:Security"));
    w.writeAttribute(QStringLiteral("xmlns:wss"), QStringLiteral("http://schemas.xmlsoap.org/ws/2002/12/secext"));
    w.writeStartElement(QStringLiteral("wss:UsernameToken"));
    w.writeTextElement(QStringLiteral("wss:Username"), utilizador);
    w.writeTextElement(QStringLiteral("wss:Password"), password);
    w.writeTextElement(QStringLiteral("wss:Nonce"), nonce);
    w.writeTextElement(QStringLiteral("wss:Created"), criado);
    w.writeEndElement();
    w.writeEndElement();
    return xml;
}

} // namespace

void ATSeriesWebService::limitarTempoParaTestes(int ms)
{
    // Zero or a negative value brings back the limits passed by the callers.
    g_limiteTestes = ms;
}

// Encrypts with AES-128 in ECB mode and the default PKCS#7 padding, and returns Base64. b64 is
// written only on success; on failure erro names the step that failed.
bool cifrarAes128Ecb(const QByteArray &chave, const QByteArray &dados, QString &b64, QString &erro)
{
    if (chave.size() != 16) {
        erro = QStringLiteral("chave AES tem de ter 16 bytes");
        return false;
    }
    ContextoCifra ctx(EVP_CIPHER_CTX_new());
    if (!ctx) {
        erro = QStringLiteral("EVP_CIPHER_CTX_new falhou");
        return false;
    }
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr,
                           reinterpret_cast<const unsigned char *>(chave.constData()), nullptr) != 1) {
        erro = QStringLiteral("EVP_EncryptInit_ex falhou");
        return false;
    }
    // Padding adds between 1 and 16 bytes, so 16 spare bytes are enough for any input.
    QByteArray saida(dados.size() + 16, '\0');
    int n1 = 0, n2 = 0;
    if (EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(saida.data()), &n1,
                          reinterpret_cast<const unsigned char *>(dados.constData()), int(dados.size())) != 1) {
        erro = QStringLiteral("EVP_EncryptUpdate falhou");
        return false;
    }
    // Writes the padded last block right after the n1 bytes already produced. For a 24-byte input,
    // the update yields 16 bytes and this call 16 more, so the 40-byte buffer is cut to 32.
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(saida.data()) + n1, &n2) != 1) {
        erro = QStringLiteral("EVP_EncryptFinal_ex falhou");
        return false;
    }
    saida.truncate(n1 + n2);
    b64 = QString::fromLatin1(saida.toBase64());
    return true;
}

// Makes a new random AES key on each call. The key, encrypted with the RSA public key, becomes the
// nonce, and the same AES key encrypts the password and the creation time, so the three outputs
// belong together and must not be mixed between calls. They are assigned only at the end, so a
// failure leaves them untouched.
bool ATSeriesWebService::cabecalhoSeguranca(const QString &password, const QString &caminhoChave, QString &nonce,
                                            QString &passwordCifrada, QString &criado, QString &erro)
{
    QFile f(caminhoChave);
    if (!f.open(QIODevice::ReadOnly)) {
        erro = I18n::t(QStringLiteral("fis.at_ws_erro_ficheiro_chave"), {{QStringLiteral("caminho"), caminhoChave}});
        return false;
    }
    const QByteArray dados = f.readAll();
    f.close();
    Chave chavePublica = lerChavePublica(dados);
    if (!chavePublica) {
        erro = I18n::t(QStringLiteral("fis.at_ws_erro_formato_chave"), {{QStringLiteral("caminho"), caminhoChave}});
        return false;
    }

    QByteArray simetrica(16, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(simetrica.data()), 16) != 1) {
        erro = QStringLiteral("RAND_bytes falhou");
        return false;
    }
    // Wipes the AES key on every return below. It is declared after the key, so it is destroyed
    // first, while the reference is still valid.
    struct Limpar {
        QByteArray &d;
        ~Limpar() { apagar(d); }
    } limpar{simetrica};

    ContextoChave ctx(EVP_PKEY_CTX_new(chavePublica.get(), nullptr));
    if (!ctx) {
        erro = QStringLiteral("EVP_PKEY_CTX_new falhou");
        return false;
    }
    // The padding can be set only after the encrypt initialisation. A key that is not RSA fails
    // here.
    if (EVP_PKEY_encrypt_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
        erro = QStringLiteral("EVP_PKEY_encrypt_init falhou");
        return false;
    }
    const auto *claro = reinterpret_cast<const unsigned char *>(simetrica.constData());
    size_t tamanho = 0;
    // With no output buffer the call only reports the largest size needed, for instance 256 bytes
    // for a 2048-bit key. The second call writes the data and sets the real length, to which the
    // buffer is then cut.
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &tamanho, claro, 16) <= 0) {
        erro = QStringLiteral("EVP_PKEY_encrypt (tamanho) falhou");
        return false;
    }
    QByteArray cifrado(int(tamanho), '\0');
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char *>(cifrado.data()), &tamanho, claro, 16) <= 0) {
        erro = QStringLiteral("EVP_PKEY_encrypt falhou");
        return false;
    }
    cifrado.truncate(int(tamanho));

    QByteArray pass = password.toUtf8();
    QString passB64;
    const bool passOk = cifrarAes128Ecb(simetrica, pass, passB64, erro);
    // Wiped before the result is checked, so the clear bytes do not survive a failed encryption
    // either.
    apagar(pass);
    if (!passOk)
        return false;
    // The time is in UTC, to match the literal Z at its end.
    const QString agora = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz'Z'"));
    QString criadoB64;
    if (!cifrarAes128Ecb(simetrica, agora.toUtf8(), criadoB64, erro))
        return false;
    nonce = QString::fromLatin1(cifrado.toBase64());
    passwordCifrada = passB64;
    criado = criadoB64;
    return true;
}

// A true return does not mean success: the caller must look at redeOk, resposta and erroRede.
// After false, only erro matters. corpo is placed in the envelope unescaped and must be
// well-formed XML.
bool ATSeriesWebService::enviarSoap(const CredenciaisAT &cred, const QString &url, const QString &operacao,
                                    const QByteArray &soapAction, const QString &corpo, int limiteMs,
                                    QByteArray &resposta, bool &redeOk, QString &erroRede, QString &erro)
{
    // The host is a setting: one with a line break or no host at all never
    // becomes a request.
    const QUrl endereco(url, QUrl::TolerantMode);
    if (!endereco.isValid() || endereco.host().isEmpty() || !valorCabecalhoSeguro(url)) {
        erro = I18n::t(QStringLiteral("fis.at_ws_erro_endereco"));
        return false;
    }
    QString nonce, passB64, criado;
    if (!cabecalhoSeguranca(cred.password, cred.pubKey, nonce, passB64, criado, erro))
        return false;

    QFile f(cred.pfx);
    if (!f.open(QIODevice::ReadOnly)) {
        erro = I18n::t(QStringLiteral("fis.at_ws_erro_ficheiro_cert"), {{QStringLiteral("caminho"), cred.pfx}});
        return false;
    }
    const QByteArray contentor = f.readAll();
    f.close();

    QSslCertificate certificado;
    QSslKey chavePrivada;
    {
        Bio bio = bioDe(contentor);
        Pkcs12 p12(bio ? d2i_PKCS12_bio(bio.get(), nullptr) : nullptr);
        if (!p12) {
            erro = I18n::t(QStringLiteral("fis.at_ws_erro_formato_cert"));
            return false;
        }
        QByteArray pass = cred.pfxPass.toUtf8();
        EVP_PKEY *pkeyBruta = nullptr;
        X509 *certBruto = nullptr;
        const int aberto = PKCS12_parse(p12.get(), pass.constData(), &pkeyBruta, &certBruto, nullptr);
        apagar(pass);
        // The raw pointers are given owners before the result is checked, so the failure return
        // releases them too. A container that opens but lacks a key or a certificate gets the same
        // error as a wrong password.
        Chave pkey(pkeyBruta);
        Certificado cert(certBruto);
        if (aberto != 1 || !pkey || !cert) {
            erro = I18n::t(QStringLiteral("fis.at_ws_erro_password_cert"));
            return false;
        }
        unsigned char *buf = nullptr;
        int n = i2d_X509(cert.get(), &buf);
        const QByteArray certDer = n > 0 ? QByteArray(reinterpret_cast<const char *>(buf), n) : QByteArray();
        OPENSSL_free(buf);
        // With a null pointer, i2d_PrivateKey allocates its own buffer; otherwise it would write
        // into the memory just freed.
        buf = nullptr;
        n = i2d_PrivateKey(pkey.get(), &buf);
        QByteArray chaveDer = n > 0 ? QByteArray(reinterpret_cast<const char *>(buf), n) : QByteArray();
        // These bytes are the private key, so they are wiped as they are released; the certificate
        // above needs no such care.
        if (buf)
            OPENSSL_clear_free(buf, size_t(n > 0 ? n : 0));
        if (!certDer.isEmpty() && !chaveDer.isEmpty()) {
            certificado = QSslCertificate(certDer, QSsl::Der);
            chavePrivada = QSslKey(chaveDer, QSsl::Rsa, QSsl::Der, QSsl::PrivateKey);
        }
        // Done before the null check, so both ways out leave the copy of the key wiped.
        apagar(chaveDer);
        if (certificado.isNull() || chavePrivada.isNull()) {
            erro = I18n::t(QStringLiteral("fis.at_ws_erro_formato_cert"));
            return false;
        }
    }

    const QString envelope = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                            "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                            "<S:Header>")
                             + cabecalhoXml(cred.nif, passB64, nonce, criado)
                             + QStringLiteral("</S:Header><S:Body>") + corpo
                             + QStringLiteral("</S:Body></S:Envelope>");

    PedidoExterno pedido;
    pedido.par = ParExterno::AT;
    pedido.metodo = "POST";
    pedido.url = endereco;
    pedido.acao = operacao;
    pedido.cabecalhos = {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", soapAction}};
    pedido.corpo = envelope.toUtf8();
    // Works on a copy of the default configuration, so the client certificate applies to this
    // request alone.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificado);
    tls.setPrivateKey(chavePrivada);
    pedido.tls = tls;

    // The time limit counts from the last byte that moved, the ceiling from
    // the start; the reply is read within its bound.
    RegrasLeitura regras;
    regras.inatividadeMs = g_limiteTestes > 0 ? qMin(limiteMs, g_limiteTestes) : limiteMs;
    // A limit of 20000 ms gives a ceiling of 60000 ms. With a test limit of 200 ms the two become
    // 200 and 600.
    regras.totalMs = kTetoATVezes * regras.inatividadeMs;
    regras.maxBytes = kMaxRespostaAT;
    const LeituraFeita l = esperarPedidoExterno(std::move(pedido), regras);
    switch (l.fim) {
    case LeituraFeita::Completa:
    case LeituraFeita::ErroRede:
        // A network error keeps whatever body came with it, because the callers look for a SOAP
        // fault there before they fall back on erroRede.
        resposta = l.partes.join();
        redeOk = l.fim == LeituraFeita::Completa;
        erroRede = l.textoRede;
        return true;
    case LeituraFeita::Cortada:
        // Half a reply is no reply: nothing of it is read. Qt would only say
        // "Connection closed".
        resposta.clear();
        // With an empty reply and redeOk false, both callers return erroRede as it is, without
        // parsing.
        redeOk = false;
        erroRede = I18n::t(QStringLiteral("fis.at_ws_erro_resposta_cortada"),
                           {{QStringLiteral("recebidos"), l.recebidos}, {QStringLiteral("url"), urlSemCredenciais(endereco)}});
        return true;
    case LeituraFeita::Silencio:
    case LeituraFeita::Teto: {
        // The wait that ran out: the silence, or the ceiling of the whole reply.
        const int esperaMs = l.fim == LeituraFeita::Silencio ? l.regras.inatividadeMs : l.regras.totalMs;
        // Four significant digits keep short waits readable: 20000 ms is shown as 20 and 1500 ms
        // as 1.5.
        erro = I18n::t(QStringLiteral("fis.at_ws_erro_timeout"),
                       {{QStringLiteral("segundos"), QString::number(esperaMs / 1000.0, 'g', 4)},
                        {QStringLiteral("url"), urlSemCredenciais(endereco)}});
        return false;
    }
    case LeituraFeita::Excedeu:
        erro = I18n::t(QStringLiteral("fis.at_ws_erro_resposta_grande"),
                       {{QStringLiteral("limite"), l.regras.maxBytes / (1024 * 1024)}});
        return false;
    case LeituraFeita::FalhaEscrita:
    case LeituraFeita::Recusado:
        break;
    }
    // Reached when the request was refused or writing failed; the text comes ready in l.recusa.
    erro = l.recusa;
    return false;
}
