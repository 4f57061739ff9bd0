/*
 * Asks the user for a file to read or write, and opens files with the desktop. Saving and opening
 * first look for a stored replacement function and use it if one is set. Otherwise saving shows a
 * dialog through correr, the path that choosing an existing file always takes.
 */
#include "ui/impressao/EscolhaFicheiro.h"

#include "ui/impressao/DialogoQtToque.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace {
// Returns a reference to one static object, so the setter and escolherGravar share it. It starts
// empty, which means no replacement.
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

// Runs the program's own file dialog, touch-sized; the chosen path or empty.
QString correr(QFileDialog &dlg, const QString &nomeObjeto)
{
    dlg.setObjectName(nomeObjeto);
    // Has to come before preparar, which works on the dialog's Qt child widgets; a native dialog
    // would not show them.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    // The computer's drives, the home folder and the documents, whatever an
    // earlier dialog kept.
    dlg.setSidebarUrls({QUrl(QStringLiteral("file:")), QUrl::fromLocalFile(QDir::homePath()),
                        QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))});
    DialogoQtToque::preparar(&dlg, true);
    // Cancelling and an empty selection both give an empty string, so callers have one case to
    // test.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().constFirst();
}
} // namespace

QString EscolhaFicheiro::escolherFicheiro(QWidget *pai, const QString &titulo, const QString &filtro,
                                          const QString &pasta, const QString &nomeObjeto)
{
    QFileDialog dlg(pai, titulo, pasta, filtro);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    return correr(dlg, nomeObjeto);
}

QString EscolhaFicheiro::escolherGravar(QWidget *pai, const QString &titulo, const QString &proposto,
                                        const QString &filtro, const QString &nomeObjeto)
{
    if (const EscolherGravar &f = escolherSubstituto())
        return f(pai, titulo, proposto, filtro);
    QFileDialog dlg(pai, titulo, proposto, filtro);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Puts only the name in the field: "/docs/a.pdf" gives "a.pdf".
    if (!proposto.isEmpty())
        dlg.selectFile(QFileInfo(proposto).fileName());
    return correr(dlg, nomeObjeto);
}

bool EscolhaFicheiro::abrir(const QString &caminho)
{
    if (const Abrir &f = abrirSubstituto())
        return f(caminho);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(caminho));
}

void EscolhaFicheiro::definirEscolherGravar(EscolherGravar f)
{
    // Holds for every later call in the process until it is set again.
    escolherSubstituto() = std::move(f);
}

void EscolhaFicheiro::definirAbrir(Abrir f)
{
    abrirSubstituto() = std::move(f);
}
