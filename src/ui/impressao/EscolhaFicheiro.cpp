#include "ui/impressao/EscolhaFicheiro.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace {
EscolhaFicheiro::EscolherGravar &escolherSubstituto()
{
    static EscolhaFicheiro::EscolherGravar f;
    return f;
}
EscolhaFicheiro::Abrir &abrirSubstituto()
{
    static EscolhaFicheiro::Abrir f;
    return f;
}
} // namespace

QString EscolhaFicheiro::escolherFicheiro(QWidget *pai, const QString &titulo, const QString &filtro)
{
    QFileDialog dlg(pai, titulo, QString(), filtro);
    dlg.setObjectName(QStringLiteral("escolherFicheiro"));
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().constFirst();
}

QString EscolhaFicheiro::escolherGravar(QWidget *pai, const QString &titulo, const QString &proposto,
                                           const QString &filtro)
{
    if (const EscolherGravar &f = escolherSubstituto())
        return f(pai, titulo, proposto, filtro);
    return QFileDialog::getSaveFileName(pai, titulo, proposto, filtro);
}

bool EscolhaFicheiro::abrir(const QString &caminho)
{
    if (const Abrir &f = abrirSubstituto())
        return f(caminho);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(caminho));
}

void EscolhaFicheiro::definirEscolherGravar(EscolherGravar f)
{
    escolherSubstituto() = std::move(f);
}

void EscolhaFicheiro::definirAbrir(Abrir f)
{
    abrirSubstituto() = std::move(f);
}
