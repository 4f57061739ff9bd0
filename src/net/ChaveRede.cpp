/*
 * Makes the shop key, keeps it in a file and derives the TLS secret from it. Text read from the
 * file or given to gravar() goes through normalizar(), so separators, lower case and the stored
 * line end all reduce to the same 28 characters. gravar() writes a temporary file first and
 * renames it into place, and obterOuCriar() makes a key only when no file stands there.
 */
#include "net/ChaveRede.h"

#include "db/FicheiroPrivado.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>

namespace {
const QLatin1String kAlfabeto("23456789ABCDEFGHJKMNPQRSTUVWXYZ"); // 31 symbols

QString alfabeto() { return QString(kAlfabeto); }
} // namespace

namespace ChaveRede {

QString gerar()
{
    QString r;
    r.reserve(kCaracteres);
    QRandomGenerator *g = QRandomGenerator::system();
    // bounded() excludes its limit, so the index runs from 0 to 30 and each of the 31 symbols is
    // equally likely.
    for (int i = 0; i < kCaracteres; ++i)
        r.append(kAlfabeto[g->bounded(kAlfabeto.size())]);
    return r;
}

QString normalizar(const QString &texto)
{
    QString r;
    for (QChar c : texto) {
        // isSpace() also drops the line end that gravar() adds after the key.
        if (c.isSpace() || c == QLatin1Char('-'))
            continue;
        c = c.toUpper();
        if (!alfabeto().contains(c))
            return QString();
        r.append(c);
    }
    // The length counts only what is left after the separators: "ABCD-EFGH" leaves 8 characters
    // and is refused.
    return r.size() == kCaracteres ? r : QString();
}

QString formatar(const QString &chave)
{
    QString r;
    for (int i = 0; i < chave.size(); i += 4) {
        if (i > 0)
            r.append(QLatin1Char('-'));
        r.append(chave.mid(i, 4));
    }
    return r;
}

// Hashes the text exactly as given. A key still holding hyphens or lower case would give another
// secret and the handshake would fail, so pass the normal form.
QByteArray psk(const QString &chave)
{
    return QCryptographicHash::hash("tarvelo-rede:" + chave.toLatin1(), QCryptographicHash::Sha256);
}

QString caminho(const QString &pastaDados)
{
    return pastaDados + QLatin1Char('/') + QLatin1String(kFicheiro);
}

QString ler(const QString &pastaDados, QString *erro)
{
    QByteArray dados;
    QString motivo;
    const LeituraPrivada estado = lerFicheiroPrivado(caminho(pastaDados), dados, 1024, true, &motivo);
    const QString chave = normalizar(QString::fromLatin1(dados));
    dados.fill('\0');
    if (estado != LeituraPrivada::Ok) {
        if (erro)
            *erro = motivo;
        return QString();
    }
    if (chave.isEmpty() && erro)
        *erro = QStringLiteral("chave de rede inválida em %1").arg(caminho(pastaDados));
    return chave;
}

bool gravar(const QString &pastaDados, const QString &chave, QString *erro)
{
    const auto falha = [erro](const QString &t) {
        if (erro)
            *erro = t;
        return false;
    };
    const QString normal = normalizar(chave);
    if (normal.isEmpty())
        return falha(QStringLiteral("chave de rede inválida"));
    const QString destino = caminho(pastaDados);
    QTemporaryFile tmp(destino + QStringLiteral(".XXXXXX"));
    if (!tmp.open())
        return falha(tmp.errorString());
    // Set before the key is written, so that its bytes go into an owner-only file.
    tmp.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray dados = normal.toLatin1() + '\n';
    if (tmp.write(dados) != dados.size() || !tmp.flush())
        return falha(tmp.errorString());
    // QTemporaryFile::rename() does not overwrite, so the previous key file has to go first.
    if (QFile::exists(destino) && !QFile::remove(destino))
        return falha(QStringLiteral("Não foi possível substituir %1").arg(destino));
    // With auto-removal on, tmp would delete the stored key under its new name when it goes out of
    // scope. A failed rename therefore has to remove the file by hand.
    tmp.setAutoRemove(false);
    if (!tmp.rename(destino)) {
        tmp.remove();
        return falha(tmp.errorString());
    }
    QFile::setPermissions(destino, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

QString obterOuCriar(const QString &pastaDados, QString *erro)
{
    QString motivo;
    // Empty covers both a missing file and a refused one, and the test below tells them apart.
    // isSymLink() catches a link whose target is gone, for which exists() is false.
    const QString existente = ler(pastaDados, &motivo);
    if (!existente.isEmpty())
        return existente;
    // A refused or damaged file is reported, never silently replaced:
    // terminals hold the key it had.
    if (QFile::exists(caminho(pastaDados)) || QFileInfo(caminho(pastaDados)).isSymLink()) {
        if (erro)
            *erro = motivo.isEmpty() ? QStringLiteral("chave de rede inválida em %1").arg(caminho(pastaDados)) : motivo;
        return QString();
    }
    const QString nova = gerar();
    if (!gravar(pastaDados, nova, erro))
        return QString();
    return nova;
}

} // namespace ChaveRede
