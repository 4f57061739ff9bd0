/*
 * Handles the demo-mode switch and the user, password and environment for the AT web service.
 * Credentials entered on this installation take the place of the general ones as soon as a local
 * user is stored. The local password is kept in the settings, ciphered under an installation key
 * that lives in a file of its own. Saving credentials may create that key; reading the password
 * never does. Related settings are written in one transaction, so a failure leaves the earlier
 * values.
 */
#include "db/DatabaseManager.h"

#include "app/Pastas.h"
#include "at/ATSeriesWebService.h"
#include "db/FicheiroPrivado.h"
#include "db/TransacaoBd.h"
#include "i18n/I18n.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryFile>

namespace {

const QString kUtilizadorLocal = QStringLiteral("at_ws_utilizador_local");
const QString kPasswordLocal = QStringLiteral("at_ws_password_local_enc");
// Read only to move an older key into the file; a new key is not stored here.
const QString kChaveLocal = QStringLiteral("at_ws_local_key");
const QString kAmbiente = QStringLiteral("at_ws_ambiente");
const QString kProducao = QStringLiteral("producao");

// Name of the installation key file in the data folder (same text as the
// setting that held it in older versions).
const QString kFicheiroChave = QStringLiteral("at_ws_local_key");

// In bytes. It must stay a multiple of 4, since the key is filled in 32-bit words.
constexpr int kTamanhoChave = 32;

// Only the decoded length is tested: 32 bytes take 44 base64 characters.
bool chaveValida(const QString &b64)
{
    return !b64.isEmpty() && QByteArray::fromBase64(b64.toUtf8()).size() == kTamanhoChave;
}

QString caminhoChave()
{
    return pastaDados() + QLatin1Char('/') + kFicheiroChave;
}

const QFile::Permissions kSoDono = QFile::ReadOwner | QFile::WriteOwner;

// Settings holding passwords ciphered under the installation key.
const char *const kCifradasComChave[] = {"at_ws_password_local_enc", "at_ws_cert_pfx_pass"};

// The key in the file (made owner-only when it is not); empty with the
// state when it is missing, refused or not 32 bytes.
QString lerChaveFicheiro(const QString &caminho, LeituraPrivada &estado, QString &erro)
{
    QByteArray dados;
    estado = lerFicheiroPrivado(caminho, dados, 4096, true, &erro);
    // Trimmed, so a line break at the end of the file does no harm.
    const QString chave = QString::fromLatin1(dados).trimmed();
    // Wipes the raw bytes once the text copy exists.
    dados.fill('\0');
    // A file that reads well but has the wrong length leaves estado at Ok, so chaveInstalacaoAt()
    // goes on as if there were no key instead of stopping as for a refused file.
    if (estado != LeituraPrivada::Ok || !chaveValida(chave))
        return QString();
    return chave;
}

// Writes the key to an owner-only file: a private temporary file renamed
// into place.
bool gravarChaveFicheiro(const QString &caminho, const QString &chave, QString &erro)
{
    // The temporary file sits beside the final one, so the rename stays within one folder.
    QTemporaryFile tmp(caminho + QStringLiteral(".XXXXXX"));
    if (!tmp.open()) {
        erro = tmp.errorString();
        return false;
    }
    tmp.setPermissions(kSoDono);
    const QByteArray dados = chave.toLatin1();
    // A short write or failed flush ends here, before the existing key file is touched.
    if (tmp.write(dados) != dados.size() || !tmp.flush()) {
        erro = tmp.errorString();
        return false;
    }
    // The rename does not overwrite, so an existing file has to go first.
    if (QFile::exists(caminho) && !QFile::remove(caminho)) {
        erro = QStringLiteral("Não foi possível substituir %1").arg(caminho);
        return false;
    }
    // Must be off before the rename: otherwise the destructor would delete the file under its new
    // name, which is the key itself. A failed rename therefore removes it by hand.
    tmp.setAutoRemove(false);
    if (!tmp.rename(caminho)) {
        erro = tmp.errorString();
        tmp.remove();
        return false;
    }
    QFile::setPermissions(caminho, kSoDono);
    return true;
}

QVariantMap recusa(const QString &erro)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), erro}};
}

} // namespace

bool DatabaseManager::modoDemo()
{
    // A missing setting counts as off; only "1" turns the mode on.
    return configStr(QStringLiteral("modo_demo"), QStringLiteral("0")) == QLatin1String("1");
}

QVariantMap DatabaseManager::modoDemoInfoQml()
{
    return {{QStringLiteral("demo"), modoDemo()},
            {QStringLiteral("editavel"), !m_terminal && !syncConfigurado()}};
}

// Repeats the test behind "editavel", so the change is refused on a terminal or with sync
// configured whatever the screen offers. The operator's rights are checked first.
QVariantMap DatabaseManager::definirModoDemoLocalQml(int operadorId, bool ativo)
{
    if (!operadorEhSuperUser(operadorId))
        return recusa(I18n::t(QStringLiteral("gestao.config_util_super_admin_aviso")));
    if (m_terminal || syncConfigurado())
        return recusa(I18n::t(QStringLiteral("demo.definido_central")));
    if (!configSet(QStringLiteral("modo_demo"), ativo ? QStringLiteral("1") : QStringLiteral("0")))
        return recusa(I18n::t(QStringLiteral("pagamento.erro_gravar_titulo")));
    return {{QStringLiteral("ok"), true}};
}

// The user alone decides. With a local user but no local password, atCredenciaisConfiguradas()
// says no and atPasswordEfetiva() gives an empty text; neither falls back to the general
// credentials.
bool DatabaseManager::atCredenciaisLocais()
{
    return !configStr(kUtilizadorLocal).trimmed().isEmpty();
}

bool DatabaseManager::atCredenciaisConfiguradas()
{
    if (atCredenciaisLocais())
        return !configStr(kPasswordLocal).isEmpty();
    return !configStr(QStringLiteral("at_password_enc")).isEmpty();
}

QString DatabaseManager::atUtilizadorConfigurado()
{
    const QString local = configStr(kUtilizadorLocal).trimmed();
    if (!local.isEmpty())
        return local;
    return configStr(QStringLiteral("at_utilizador"));
}

QString DatabaseManager::atPasswordEfetiva()
{
    if (atCredenciaisLocais()) {
        const QString cifrado = configStr(kPasswordLocal);
        if (cifrado.isEmpty())
            return QString();
        // Asks for the key without creating one: a new key would clear the very password being
        // read.
        return ATSeriesWebService::decifrarPassword(cifrado, chaveInstalacaoAt(false));
    }
    // The general password has its own key, kept in the settings.
    return ATSeriesWebService::decifrarPassword(configStr(QStringLiteral("at_password_enc")),
                                                configStr(QStringLiteral("crypto_key_v1")));
}

// Anything but exactly "producao", a missing setting included, means the test environment.
QString DatabaseManager::atAmbiente()
{
    return configStr(kAmbiente) == kProducao ? kProducao : QStringLiteral("teste");
}

// Returns an empty text on success, otherwise the message to show.
QString DatabaseManager::atGravarCredenciaisLocais(const QString &utilizador, const QString &password,
                                                   const QString &ambiente)
{
    // Nine digits, a slash and one to five digits, over the whole text: "123456789/12" passes,
    // "123456789" does not.
    static const QRegularExpression formato(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{9}/[0-9]{1,5}")));
    const QString user = utilizador.trimmed();
    if (!formato.match(user).hasMatch())
        return I18n::t(QStringLiteral("fis.at_cred_erro_formato"));

    QString erroChave;
    // Fetched before the stored password is looked at: creating a key clears that password, and a
    // blank password field must then be refused below.
    const QString chave = chaveInstalacaoAt(true, &erroChave);
    if (chave.isEmpty()) {
        qWarning() << "Fiscal: chave de instalação indisponível:" << erroChave;
        return I18n::t(QStringLiteral("fis.at_cred_erro_cifra"));
    }

    QString cifrado;
    // A blank field keeps the stored password; cifrado then stays empty and the password is not
    // written again.
    if (!password.isEmpty()) {
        cifrado = ATSeriesWebService::cifrarPassword(password, chave);
        if (cifrado.isEmpty())
            return I18n::t(QStringLiteral("fis.at_cred_erro_cifra"));
    } else if (configStr(kPasswordLocal).isEmpty()) {
        return I18n::t(QStringLiteral("fis.at_cred_erro_password"));
    }

    // User, password and environment are stored together or not at all.
    // Nothing is written when the transaction does not open; leaving the
    // scope unconfirmed undoes what was.
    TransacaoBd transacao(m_db);
    // The chain stops at the first failure, so confirmar() is reached only when every write before
    // it worked.
    const bool ok = transacao.aberta() && (cifrado.isEmpty() || configSet(kPasswordLocal, cifrado))
                    && configSet(kUtilizadorLocal, user)
                    && configSet(kAmbiente, ambiente == kProducao ? kProducao : QStringLiteral("teste"))
                    && transacao.confirmar();
    if (!ok) {
        qWarning() << "Fiscal: falha ao gravar as credenciais AT";
        return I18n::t(QStringLiteral("pagamento.erro_gravar_titulo"));
    }
    return QString();
}

// With the user empty, atCredenciaisLocais() turns false and the general credentials apply again.
// The key file and the environment stay.
bool DatabaseManager::atLimparCredenciaisLocais()
{
    TransacaoBd transacao(m_db);
    const bool ok = transacao.aberta() && configSet(kUtilizadorLocal, QString())
                    && configSet(kPasswordLocal, QString()) && transacao.confirmar();
    if (!ok)
        qWarning() << "Fiscal: falha ao limpar as credenciais AT";
    return ok;
}

// Tries the key file, then the older setting, then, if criar is true, makes a new key. An empty
// result means there is no usable key.
QString DatabaseManager::chaveInstalacaoAt(bool criar, QString *erro)
{
    const QString caminho = caminhoChave();
    LeituraPrivada estado = LeituraPrivada::Ausente;
    QString motivo;
    const QString chave = lerChaveFicheiro(caminho, estado, motivo);
    if (!chave.isEmpty())
        return chave;
    if (estado == LeituraPrivada::Recusado) {
        // Never replaced: the key may be good once the file is put right.
        qWarning().noquote() << "Fiscal: chave de instalação recusada —" << motivo;
        if (erro)
            *erro = motivo;
        return QString();
    }

    // A key still kept in the settings by an older version moves to the file.
    const QString antiga = configStr(kChaveLocal);
    if (chaveValida(antiga)) {
        QString e;
        // The setting is deleted only once the file is written. If writing fails, the key still
        // comes from the setting and the next call tries again; if only the delete fails, the file
        // is read first from then on.
        if (gravarChaveFicheiro(caminho, antiga, e)) {
            QSqlQuery q(m_db);
            const bool apagou = q.prepare(QStringLiteral("DELETE FROM config WHERE chave = ?"))
                                && (q.addBindValue(kChaveLocal), q.exec());
            if (!apagou)
                qWarning() << "Fiscal: não foi possível retirar a chave de instalação da configuração";
        } else {
            qWarning() << "Fiscal: não foi possível gravar o ficheiro da chave de instalação:" << e;
        }
        return antiga;
    }
    // erro is left as it was here: with criar false, a missing key is only an empty result.
    if (!criar)
        return QString();

    // A new key: what was ciphered under the old one can never be read again,
    // so it is cleared in the same step (the user types it again).
    TransacaoBd transacao(m_db);
    bool ok = transacao.aberta();
    for (const char *nome : kCifradasComChave) {
        if (!ok)
            break;
        const QString chaveConfig = QString::fromLatin1(nome);
        if (!configStr(chaveConfig).isEmpty())
            ok = configSet(chaveConfig, QString()) && ok;
    }
    QString e = ok ? QString() : QStringLiteral("Não foi possível apagar as passwords da chave anterior");
    QString nova;
    if (ok) {
        QByteArray bytes(kTamanhoChave, '\0');
        // Fills 32 / 4 = 8 words from the system's random source.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), kTamanhoChave / 4);
        nova = QString::fromLatin1(bytes.toBase64());
        bytes.fill('\0');
        // Written while the clearing is still unconfirmed, so if the file fails the old passwords
        // are kept.
        ok = gravarChaveFicheiro(caminho, nova, e);
    }
    if (ok && !transacao.confirmar()) {
        ok = false;
        e = QStringLiteral("Não foi possível apagar as passwords da chave anterior");
        // The clearing did not go through, so the new file goes too; the stored passwords were not
        // ciphered under this key.
        QFile::remove(caminho);
    }
    if (!ok) {
        if (erro)
            *erro = e;
        return QString();
    }
    return nova;
}
