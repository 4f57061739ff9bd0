/*
 * Saves test pictures as files, with one template serving both QPixmap and QImage.
 */
#include "Capturas.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>

namespace {

template <class Imagem> void guardar(const Imagem &imagem, const QString &nome)
{
    // Comes before the folder check, so a null picture fails even when nothing is saved. The macro
    // returns from guardar only; the calling test goes on.
    QVERIFY2(!imagem.isNull(), qPrintable(nome));
    const QString pasta = qEnvironmentVariable("TARVELO_CAPTURAS");
    if (pasta.isEmpty())
        return;
    QVERIFY(QDir().mkpath(pasta));
    QVERIFY2(imagem.save(pasta + QLatin1Char('/') + nome), qPrintable(nome));
}

} // namespace

void guardarCaptura(const QPixmap &pm, const QString &nome)
{
    guardar(pm, nome);
}

void guardarCaptura(const QImage &img, const QString &nome)
{
    guardar(img, nome);
}

void guardarCaptura(QWidget *w, const QString &nome)
{
    QCoreApplication::processEvents();
    guardar(w->grab(), nome);
}
