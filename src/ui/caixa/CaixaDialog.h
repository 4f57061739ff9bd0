#pragma once

#include <QDialog>
#include <QString>

class DatabaseManager;
class QGraphicsScene;
class QLayout;
class QVBoxLayout;
struct EstadoCaixa;
struct TalaoFechoPendente;

// The shop's cash drawer: open with a float, withdraw, close with or without
// a count; each success shows its slip. A drawer whose state could not be
// read says so (never "closed"); a close slip whose reads failed is not
// printed, the closed page offers it again.
class CaixaDialog : public QDialog {
    Q_OBJECT
public:
    CaixaDialog(DatabaseManager *db, int operador_id, const QString &operador_nome, QWidget *parent = nullptr);

    void atualizar();

private:
    void construirPaginaFechada();
    void construirPaginaAberta(const EstadoCaixa &e);
    void construirPaginaIlegivel(const QString &erro);
    // The close slip from the session's times and takings; false (erro) when
    // a read failed, and nothing is shown.
    bool mostrarTalaoFecho(const TalaoFechoPendente &t, QString &erro);
    void imprimirTalaoPendente();
    // After a close that answered: the count's outcome, the slip kept and shown.
    void concluirFecho(const TalaoFechoPendente &p);
    // A terminal's close that got no answer (p.porConfirmar): the serving
    // station's row tells whether it was recorded and what it recorded.
    void confirmarFecho(TalaoFechoPendente p);
    void guardarPendente(const TalaoFechoPendente &p);
    // A terminal's write answered with what its first attempt recorded: said so.
    void avisarSeRepetida();
    void ajustarTamanho();
    void abrirCaixa();
    void fecharCaixa(int sessaoId, const QString &abertaPor, double saldo);
    void registarMovimento(const QString &tipo, bool pedirMotivo);
    QString rotuloPosto() const;

    DatabaseManager *db = nullptr;
    int operador_id = 0;
    QString operador_nome;
    QVBoxLayout *layoutConteudo = nullptr;
    QVBoxLayout *layoutRaiz = nullptr;
    QWidget *conteudo = nullptr;
    QGraphicsScene *cena = nullptr;
    // The open session the page shows (the movement slip's, should the state not read again).
    int m_sessaoPagina = 0;
    double m_saldoPagina = 0.0;
};

// Empties a layout: its widgets are deleted later, nested layouts emptied.
void limparLayout(QLayout *layout);
