/*
 * Turns a failed exchange with the serving station into one FalhaRede value, and that value into
 * the sentence shown. falhaDaLigacao classifies a socket error, using the socket's text and the
 * progress of the handshake where the error code alone is ambiguous. textoFalhaRede then picks a
 * translation key and fills in the address that enderecoServidor formats. The functions keep no
 * state, so they can be called in any order.
 */
#include "net/FalhaRede.h"

#include "i18n/I18n.h"
#include "net/CanalRede.h"

FalhaRede falhaDaLigacao(QAbstractSocket::SocketError erro, const QString &textoSocket, bool chavePedida)
{
    // Several socket errors share one outcome, and those not listed fall to Outra, so a result
    // always exists.
    switch (erro) {
    case QAbstractSocket::SslHandshakeFailedError:
        // Qt reports one error code for any failed handshake; only its text tells a missing common
        // cipher from a refused key.
        return CanalRede::semCifraComum(textoSocket) ? FalhaRede::SemCifraComum : FalhaRede::ChaveRecusada;
    case QAbstractSocket::RemoteHostClosedError:
        return chavePedida ? FalhaRede::ChaveRecusada : FalhaRede::Fechada;
    case QAbstractSocket::ConnectionRefusedError:
        return FalhaRede::LigacaoRecusada;
    case QAbstractSocket::HostNotFoundError:
        return FalhaRede::EnderecoDesconhecido;
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::TemporaryError:
        return FalhaRede::SemRede;
    case QAbstractSocket::SocketTimeoutError:
        return FalhaRede::SemResposta;
    default:
        return FalhaRede::Outra;
    }
}

QString enderecoServidor(const QString &host, quint16 porta)
{
    // A colon marks an IPv6 address: "::1" with port 5000 gives "[::1]:5000", while "caixa" gives
    // "caixa:5000". The host must come without brackets, or it would get a second pair.
    const QString h = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return h + QLatin1Char(':') + QString::number(porta);
}

QString textoFalhaRede(FalhaRede falha, const QString &host, quint16 porta)
{
    // Outra leaves this key as it is. Cases that return inside the switch need other parameters
    // than the address alone.
    const char *chave = "rede.falha_outra";
    switch (falha) {
    case FalhaRede::SemServidor:
        return I18n::t(QStringLiteral("rede.falha_sem_servidor"));
    case FalhaRede::SemChave:
        return I18n::t(QStringLiteral("rede.falha_sem_chave"));
    case FalhaRede::SemCifraComum:
        return I18n::t(QStringLiteral("rede.falha_sem_cifra"),
                       {{QStringLiteral("endereco"), enderecoServidor(host, porta)},
                        {QStringLiteral("cifra"), QLatin1String(CanalRede::kCifra)}});
    case FalhaRede::ChaveRecusada:
        chave = "rede.falha_chave_recusada";
        break;
    case FalhaRede::LigacaoRecusada:
        chave = "rede.falha_recusada";
        break;
    case FalhaRede::EnderecoDesconhecido:
        chave = "rede.falha_endereco";
        break;
    case FalhaRede::SemRede:
        chave = "rede.falha_sem_rede";
        break;
    case FalhaRede::Fechada:
        chave = "rede.falha_fechada";
        break;
    case FalhaRede::SemResposta:
        chave = "rede.falha_sem_resposta";
        break;
    case FalhaRede::FalhaEnvio:
        chave = "rede.falha_envio";
        break;
    case FalhaRede::PerdidaAMeio:
        chave = "rede.falha_a_meio";
        break;
    case FalhaRede::Lenta:
        chave = "rede.falha_lenta";
        break;
    case FalhaRede::Outra:
        break;
    }
    return I18n::t(QLatin1String(chave), {{QStringLiteral("endereco"), enderecoServidor(host, porta)}});
}
