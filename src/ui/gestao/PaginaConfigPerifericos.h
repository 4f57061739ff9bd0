#pragma once

#include "ui/dispositivos/PaginaPerifericos.h"

#include <QWidget>

class DatabaseManager;
class PaginaBalancas;
class PaginaImpressorasWidget;
class PaginaSeccoesWidget;
class QCheckBox;
class QLabel;
class QTabWidget;

// The peripherals page of the configuration hub: four tabs (sections,
// devices and ports, printers with the two receipt-printing switches under
// the table, scales) made of the device pages. The devices tab lists the
// system's printers and ports when it is first shown, not when it is built.
// The two switches show their settings as read when the page is built and
// store a change at once; a failed write puts the switch back and warns.
class PaginaConfigPerifericos : public QWidget {
    Q_OBJECT
public:
    // fonte: where the installed printers come from (the system's when empty).
    explicit PaginaConfigPerifericos(DatabaseManager *db, FonteImpressoras fonte = FonteImpressoras(),
                                     QWidget *parent = nullptr);

    // Every fixed text in the current language, in place: what was typed,
    // the shown tab and the switches stay. The rows of the three lists
    // follow at the next atualizar().
    void retraduzir();
    // The three lists again from the database.
    void atualizar();

    QTabWidget *abas() const { return m_abas; }
    PaginaSeccoesWidget *seccoes() const { return m_seccoes; }
    PaginaPerifericos *dispositivos() const { return m_dispositivos; }
    PaginaImpressorasWidget *impressoras() const { return m_impressoras; }
    PaginaBalancas *balancas() const { return m_balancas; }
    QCheckBox *chkImpressaoDireta() const { return m_chkImpressaoDireta; }
    QCheckBox *chkPrevisualizacao() const { return m_chkPrevisualizacao; }

private:
    void retextar();
    QCheckBox *interruptor(const QString &chave, bool marcado);

    DatabaseManager *m_db = nullptr;
    QTabWidget *m_abas = nullptr;
    PaginaSeccoesWidget *m_seccoes = nullptr;
    PaginaPerifericos *m_dispositivos = nullptr;
    PaginaImpressorasWidget *m_impressoras = nullptr;
    PaginaBalancas *m_balancas = nullptr;
    QCheckBox *m_chkImpressaoDireta = nullptr;
    QCheckBox *m_chkPrevisualizacao = nullptr;
    QLabel *m_infoImpressaoDireta = nullptr;
};
