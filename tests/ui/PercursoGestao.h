#pragma once

#include "ui/MainWindow.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/login/LoginWidget.h"
#include "ui/mesas/MesasWidget.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QString>

// The walk of a shown main window into the back office: operador logs in and
// the tables page's button opens management. The management screen comes back
// whether it opened or not (a refused operator leaves it hidden).
inline GestaoWidget *entrarNaGestao(MainWindow &w, int operador, const QString &nome)
{
    emit w.findChild<LoginWidget *>()->loginSucesso(operador, nome);
    w.findChild<MesasWidget *>()->findChild<QPushButton *>(QStringLiteral("gestaoBotao"))->click();
    return w.findChild<GestaoWidget *>();
}

// The same walk on to the configuration hub: its page stack, or null when
// management did not open. *gestao, when given, gets the management screen.
inline QStackedWidget *abrirConfiguracoes(MainWindow &w, int operador, const QString &nome,
                                          GestaoWidget **gestao = nullptr)
{
    GestaoWidget *g = entrarNaGestao(w, operador, nome);
    if (gestao)
        *gestao = g;
    if (!g || !g->isVisible())
        return nullptr;
    g->findChild<QPushButton *>(QStringLiteral("btnConfiguracoes"))->click();
    return g->findChild<QStackedWidget *>(QStringLiteral("pilhaConfiguracoes"));
}
