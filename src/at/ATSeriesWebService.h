#pragma once

#include "at/CredenciaisAT.h"
#include "at/FiltroSeriesAT.h"
#include "at/ResultadoDocTransporteAT.h"
#include "at/ResultadoSerieAT.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariantMap>

using CamposSerieAT = QList<QPair<QString, QString>>;

// Tax Authority web services: the SOAP transport with WS-Security and client
// certificate, the series operations, the transport-document call and the
// cipher of the passwords kept on this station. Keeps no state between calls.
class ATSeriesWebService : public QObject {
    Q_OBJECT
public:
    explicit ATSeriesWebService(QObject *parent = nullptr);

    Q_INVOKABLE QVariantMap registarSerieQml(const QVariantMap &cred, const QVariantMap &dados);
    Q_INVOKABLE QVariantMap consultarSeriesQml(const QVariantMap &cred, const QVariantMap &filtro);
    Q_INVOKABLE QVariantMap finalizarSerieQml(const QVariantMap &cred, const QVariantMap &dados);
    Q_INVOKABLE QVariantMap anularSerieQml(const QVariantMap &cred, const QVariantMap &dados);
    Q_INVOKABLE static QString classeDocPara(const QString &tipoDoc);
    Q_INVOKABLE static int numCertificadoSoftware();
    Q_INVOKABLE static QString validarIdentificadorSerie(const QString &serie);
    // The password back from the stored text; empty on any failure (wrong key,
    // bad padding, short data).
    Q_INVOKABLE static QString decifrarPassword(const QString &cifradoB64, const QString &chaveB64);

    // Base64 of a fresh 16-byte IV followed by the ciphertext (PKCS#7 padding)
    // of the password's UTF-8 bytes. Empty when the password is empty, the key
    // is not 32 bytes or the cipher fails.
    static QString cifrarPassword(const QString &password, const QString &chaveB64);

    // Fresh UsernameToken values: Nonce (the new AES key under the Tax
    // Authority's RSA key), Password and Created (AES-128-ECB).
    static bool cabecalhoSeguranca(const QString &password, const QString &caminhoChave, QString &nonce,
                                   QString &passwordCifrada, QString &criado, QString &erro);

    // Posts the body of the operation (its kind on the road of
    // http/PedidoExterno.h) in a secured envelope with the client
    // certificate. True when a whole reply arrived (resposta, redeOk and
    // erroRede then set; a reply cut short leaves resposta empty); false when
    // nothing was sent, nothing moved for limiteMs, the reply had not ended
    // at three times limiteMs, or it passed its bound (erro set).
    bool enviarSoap(const CredenciaisAT &cred, const QString &url, const QString &operacao,
                    const QByteArray &soapAction, const QString &corpo, int limiteMs, QByteArray &resposta,
                    bool &redeOk, QString &erroRede, QString &erro);

    ResultadoSerieAT chamarOperacaoSerie(const CredenciaisAT &cred, const QString &operacao,
                                         const CamposSerieAT &campos, int codigoSucesso);
    ResultadoDocTransporteAT comunicarDocumentoTransporte(const CredenciaisAT &cred, const QString &corpo,
                                                          const QString &soapAction);

    ResultadoSerieAT registarSerie(const CredenciaisAT &cred, const QString &serie, const QString &tipoSerie,
                                   const QString &classeDoc, const QString &tipoDoc, qint64 numInicialSeq,
                                   const QString &dataInicioPrevUtiliz, int numCertSWFatur,
                                   const QString &meioProcessamento);
    ResultadoSerieAT consultarSeries(const CredenciaisAT &cred, const FiltroSeriesAT &filtro);
    ResultadoSerieAT finalizarSerie(const CredenciaisAT &cred, const QString &serie, const QString &classeDoc,
                                    const QString &tipoDoc, const QString &codValidacaoSerie,
                                    qint64 seqUltimoDocEmitido, const QString &justificacao);
    ResultadoSerieAT anularSerie(const CredenciaisAT &cred, const QString &serie, const QString &classeDoc,
                                 const QString &tipoDoc, const QString &codValidacaoSerie, const QString &motivo,
                                 bool declaracaoNaoEmissao);

    // Tests only: caps every call's time limit (0 restores the normal limits).
    static void limitarTempoParaTestes(int ms);
};

// AES-128-ECB (PKCS#7) of the data, as Base64.
bool cifrarAes128Ecb(const QByteArray &chave, const QByteArray &dados, QString &b64, QString &erro);

// Field checks: the message of the first broken rule, empty when all hold.
QString validarClasseTipoDoc(const QString &classeDoc, const QString &tipoDoc);
QString validarCodigoValidacaoSerie(const QString &codigo);
bool dataIsoValida(const QString &texto);
QString validarRegistarSerie(const QString &serie, const QString &tipoSerie, const QString &classeDoc,
                             const QString &tipoDoc, qint64 numInicialSeq, const QString &dataInicioPrevUtiliz,
                             int numCertSWFatur, const QString &meioProcessamento);
QString validarFinalizarSerie(const QString &serie, const QString &classeDoc, const QString &tipoDoc,
                              const QString &codValidacaoSerie, qint64 seqUltimoDocEmitido,
                              const QString &justificacao);
QString validarAnularSerie(const QString &serie, const QString &classeDoc, const QString &tipoDoc,
                           const QString &codValidacaoSerie, const QString &motivo, bool declaracaoNaoEmissao);
QString validarConsultarSeries(const FiltroSeriesAT &filtro);
