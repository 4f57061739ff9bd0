#pragma once

#include <QWidget>

class DatabaseManager;
class EtiquetaElidida;
class QLabel;
class QPushButton;
class QTabWidget;

// Tables page: the tables the operator may serve as large buttons, one tab
// with all of them and one per zone; a bottom bar leads to the counter sale,
// the till and the management screen. Reads only.
class MesasWidget : public QWidget {
    Q_OBJECT
public:
    explicit MesasWidget(DatabaseManager *db, QWidget *parent = nullptr);

    // Rebuilds every tab from the database; the "all" tab is current afterwards.
    // Tables that could not be read leave the tabs as they were (none the
    // first time), with the reason above them; they are read again once the
    // serving station answers.
    void carregar();
    // Applies the current language to the fixed texts and reloads.
    void retraduzir();

    // Columns of table buttons for a width: (width - 60) / 172, at least 1.
    static int colunasParaLargura(int largura);

    // The operator whose tables are shown; 0 shows every active table.
    // Set by the main window before retraduzir after each login.
    int operadorId = 0;

signals:
    // mesa_id 0 with "Balcão" announces the counter sale.
    void mesaSelecionada(int mesa_id, QString mesa_nome);
    void irGestao();
    void irCaixa();
    void logout();

public slots:
    void onMesaClicada(int mesa_id, QString mesa_nome);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    DatabaseManager *db;
    QTabWidget *abas = nullptr;
    int colunas = 0;
    QLabel *tituloLabel = nullptr;
    EtiquetaElidida *avisoLeitura = nullptr;
    bool m_leituraFalhou = false;
    QPushButton *atualizarBotao = nullptr;
    QPushButton *gestaoBotao = nullptr;
    QPushButton *caixaBotao = nullptr;
    QPushButton *mesasBotao = nullptr;
    QPushButton *balcaoBotao = nullptr;
};
