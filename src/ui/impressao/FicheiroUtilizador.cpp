/*
 * Asks for a path to save to and opens a local file with the desktop's own application for it.
 * Both first look for a replacement function kept for the whole process and fall back to Qt when
 * it is empty.
 */
#include "ui/impressao/FicheiroUtilizador.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace {
// Built at the first call, so setting a replacement does not depend on the order of static
// initialisation.
FicheiroUtilizador::EscolherGravar &escolherSubstituto()
{
    static FicheiroUtilizador::EscolherGravar f;
    return f;
}
FicheiroUtilizador::Abrir &abrirSubstituto()
{
    static FicheiroUtilizador::Abrir f;
    return f;
}
} // namespace

QString FicheiroUtilizador::escolherGravar(QWidget *pai, const QString &titulo, const QString &proposto,
                                           const QString &filtro)
{
    if (const EscolherGravar &f = escolherSubstituto())
        return f(pai, titulo, proposto, filtro);
    return QFileDialog::getSaveFileName(pai, titulo, proposto, filtro);
}

bool FicheiroUtilizador::abrir(const QString &caminho)
{
    if (const Abrir &f = abrirSubstituto())
        return f(caminho);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(caminho));
}

void FicheiroUtilizador::definirEscolherGravar(EscolherGravar f)
{
    escolherSubstituto() = std::move(f);
}

void FicheiroUtilizador::definirAbrir(Abrir f)
{
    abrirSubstituto() = std::move(f);
}
