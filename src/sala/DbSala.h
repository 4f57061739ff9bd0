#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// Helpers of the sales-floor data code.

// Zone-access text ("1,4,7") to the list of distinct positive zone ids, in
// order of first appearance; an empty list means all zones.
QList<int> db_zonasDeTexto(const QString &texto);
// Zone ids above 0 joined with "," (duplicates kept).
QString db_zonasParaTexto(const QList<int> &zonas);

// Whether the bytes begin like a picture file (PNG, JPEG, GIF, BMP, WEBP, SVG).
bool db_conteudoImagemValido(const QByteArray &bytes);

// The picture folder: pastaDados() + "/images".
QString db_pastaImagens();
// Absolute path of a picture inside the folder, or empty when the name is not
// a plain file name (empty, a separator, "..", a drive, absolute) or would
// resolve outside the folder.
QString db_caminhoImagemSeguro(const QString &pasta, const QString &nome);

// Fetches one picture by name into the byte array; false on failure.
using ObterImagem = std::function<bool(const QString &nome, QByteArray *dados)>;

// Copies the named pictures into the folder at once, fetching those missing
// or whose first bytes are not a picture (a DescargaImagens run; "local_"
// names are fetched too). Result keys: "ok", "total", "referenciadas",
// "existentes", "falhas", "erro", "resumo".
QVariantMap db_descarregarImagens(const QString &pasta, const QStringList &nomes,
                                  const ObterImagem &obter);
