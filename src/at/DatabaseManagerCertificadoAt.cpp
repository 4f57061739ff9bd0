/*
 * Stores the certificate paths and the encrypted container password in the settings, and reads
 * them back into a credentials record. The password is encrypted with the installation key before
 * the transaction opens, so a failed encryption leaves the stored settings untouched.
 */
#include "db/DatabaseManager.h"

#include "at/ATSeriesWebService.h"
#include "db/TransacaoBd.h"
#include "i18n/I18n.h"

#include <QDebug>

namespace {
const QString kPfxPath = QStringLiteral("at_ws_cert_pfx_path");
const QString kPfxPass = QStringLiteral("at_ws_cert_pfx_pass");
const QString kPubKeyPath = QStringLiteral("at_ws_pubkey_path");
} // namespace

QString DatabaseManager::atCertPfxPassEfetiva()
{
    const QString guardado = configStr(kPfxPass);
    if (guardado.isEmpty())
        return QString();
    const QString claro = ATSeriesWebService::decifrarPassword(guardado, chaveInstalacaoAt(false));
    // A value kept in clear by an earlier version is still the password.
    return claro.isEmpty() ? guardado : claro;
}

bool DatabaseManager::atGravarCertificado(const QString &pfxPath, const QString &pfxPass,
                                          const QString &pubKeyPath, QString &erro)
{
    // Stays empty when no password is given, so saving then clears the stored one.
    QString cifrado;
    if (!pfxPass.isEmpty()) {
        QString erroChave;
        const QString chave = chaveInstalacaoAt(true, &erroChave);
        if (!chave.isEmpty())
            cifrado = ATSeriesWebService::cifrarPassword(pfxPass, chave);
        // Covers both failures at once: without a key nothing is encrypted, and cifrado is still
        // empty.
        if (cifrado.isEmpty()) {
            if (chave.isEmpty())
                qWarning() << "Fiscal: chave de instalação indisponível:" << erroChave;
            erro = I18n::t(QStringLiteral("fis.at_cred_erro_cifra"));
            return false;
        }
    }
    // The three settings are stored together or not at all.
    TransacaoBd transacao(m_db);
    const bool ok = transacao.aberta() && configSet(kPfxPath, pfxPath) && configSet(kPfxPass, cifrado)
                    && configSet(kPubKeyPath, pubKeyPath) && transacao.confirmar();
    if (!ok)
        erro = I18n::t(QStringLiteral("fis.at_ws_config_erro_gravar"));
    return ok;
}

bool DatabaseManager::atPreencherCredenciaisCertificado(CredenciaisAT &cred)
{
    cred.pfx = configStr(kPfxPath);
    cred.pfxPass = atCertPfxPassEfetiva();
    cred.pubKey = configStr(kPubKeyPath);
    // Must come before aplicarPadroes(), which reads it to decide on the container.
    cred.producao = atAmbiente() == QLatin1String("producao") ? 1 : 0;
    cred.aplicarPadroes();
    // In test the defaults fill both paths, so false means production with no container path set.
    return !cred.pfx.isEmpty() && !cred.pubKey.isEmpty();
}
