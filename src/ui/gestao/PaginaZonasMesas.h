#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class DatabaseManager;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class WebSyncClient;
struct MesaInfo;
struct ZonaInfo;

// The order a new zone or table is offered: one more than the largest of
// ordens, 1 when there is none or the largest is below 0.
int proximaOrdemZonasMesas(const QList<int> &ordens);

// The name offered for a table put in zone zonaId: "<zone name> <n>", n one
// more than the zone's tables in mesas, the table idEditada not counted (0
// for a new table). Empty when there is no zone, the zone is not in zonas or
// its name is empty.
QString propostaNomeMesa(const QList<ZonaInfo> &zonas, const QList<MesaInfo> &mesas, int zonaId, int idEditada);

// The zones and tables page of the configuration hub: two tabs listing the
// shop database's zones and tables. Every change is a request to the back
// office followed by a catalogue pull; the page itself writes nothing to
// the shop database, and without a configured back office it changes
// nothing. Dialogs and boxes are modal on this page.
class PaginaZonasMesas : public QWidget {
    Q_OBJECT
public:
    explicit PaginaZonasMesas(DatabaseManager *db, QWidget *parent = nullptr);

    void definirWebSync(WebSyncClient *cliente);
    void retraduzir();

    // Refill a list from the shop database; the current row stays as the list keeps it.
    void atualizarZonas();
    void atualizarMesas();

    void novaZona();
    void editarZona();
    void eliminarZona();
    void novaMesa();
    void editarMesa();
    void eliminarMesa();

    // Modal editors; true when the back office accepted the change (a
    // creation's new id is written into the argument).
    bool dialogoZona(ZonaInfo &zona);
    bool dialogoMesa(MesaInfo &mesa);

    QTabWidget *separadores() const { return m_separadores; }
    QTableWidget *tabelaZonas() const { return m_tabelaZonas; }
    QTableWidget *tabelaMesas() const { return m_tabelaMesas; }

private:
    QWidget *construirSeparador(bool zonas);
    // False (after the box) when there is no configured back office.
    bool guarda();
    // The id of the current row of tabela, or -1 (after the box) when none.
    int idAtual(QTableWidget *tabela, const char *titulo, const char *textoSelecionar);
    bool eliminar(bool zona);
    // After an accepted change: the pull; a failure warns.
    void receber();

    DatabaseManager *m_db = nullptr;
    QPointer<WebSyncClient> m_webSync;
    QTabWidget *m_separadores = nullptr;
    QLabel *m_infoZonas = nullptr;
    QLabel *m_infoMesas = nullptr;
    QPushButton *m_botaoNovaZona = nullptr;
    QPushButton *m_botaoEditarZona = nullptr;
    QPushButton *m_botaoEliminarZona = nullptr;
    QPushButton *m_botaoNovaMesa = nullptr;
    QPushButton *m_botaoEditarMesa = nullptr;
    QPushButton *m_botaoEliminarMesa = nullptr;
    QTableWidget *m_tabelaZonas = nullptr;
    QTableWidget *m_tabelaMesas = nullptr;
};
