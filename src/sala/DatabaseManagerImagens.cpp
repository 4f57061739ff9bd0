/*
 * Turns picture names into local file URLs for the interface and, on a terminal, gathers the names
 * used by families and articles to download those pictures from the server. Both sides work on the
 * folder given by db_pastaImagens(), so a downloaded picture is later found by its name.
 */
#include "db/DatabaseManager.h"

#include "db/ServidorRemoto.h"
#include "sala/Artigo.h"
#include "sala/DbSala.h"

#include <QFileInfo>
#include <QUrl>

QString DatabaseManager::caminhoImagemQml(const QString &nome)
{
    // Picture names come from the catalogue (back office, sync): only plain
    // names inside the picture folder are resolved.
    const QString caminho = db_caminhoImagemSeguro(db_pastaImagens(), nome);
    // A refused name and a missing file both give an empty string.
    if (caminho.isEmpty() || !QFileInfo(caminho).isFile())
        return QString();
    return QUrl::fromLocalFile(caminho).toString();
}

QVariantMap DatabaseManager::descarregarImagensTerminalQml()
{
    ServidorRemoto *remoto = servidorRemoto();
    if (!remoto) {
        QVariantMap r;
        r.insert(QStringLiteral("ok"), false);
        r.insert(QStringLiteral("total"), 0);
        r.insert(QStringLiteral("erro"), QStringLiteral("este posto não está em modo Terminal"));
        return r;
    }

    // Names are collected as they stand, so the list may contain empty entries and repeats when
    // articles share a picture.
    QStringList nomes;
    const QVariantList fams = familias();
    for (const QVariant &f : fams)
        nomes << f.toMap().value(QStringLiteral("img")).toString();
    const QList<Artigo> arts = artigos(false);
    for (const Artigo &a : arts)
        nomes << a.img;

    // The helper receives the folder and names; this callback fetches the bytes of one picture
    // from the server.
    return db_descarregarImagens(db_pastaImagens(), nomes, [remoto](const QString &nome, QByteArray *dados) {
        return remoto->imagem(nome, *dados);
    });
}
