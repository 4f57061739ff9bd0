#include "ui/impressao/EscolhaImpressora.h"

#include <QPrintDialog>
#include <QPrinter>

namespace {
EscolhaImpressora::Escolher &substituto()
{
    static EscolhaImpressora::Escolher f;
    return f;
}
} // namespace

bool EscolhaImpressora::escolher(QPrinter &impressora, QWidget *pai, const QString &titulo)
{
    if (const Escolher &f = substituto())
        return f(impressora, pai, titulo);
    QPrintDialog dlg(&impressora, pai);
    dlg.setWindowTitle(titulo);
    return dlg.exec() == QDialog::Accepted;
}

void EscolhaImpressora::definir(Escolher escolher)
{
    substituto() = std::move(escolher);
}
