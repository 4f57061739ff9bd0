#pragma once

#include <QDialog>
#include <QString>

class DatabaseManager;
class QGraphicsScene;
class QLayout;
class QVBoxLayout;
struct EstadoCaixa;

// The shop's cash drawer: open with a float, withdraw, close with or without
// a count; each success shows its slip.
class CaixaDialog : public QDialog {
    Q_OBJECT
public:
    CaixaDialog(DatabaseManager *db, int operador_id, const QString &operador_nome, QWidget *parent = nullptr);

    void atualizar();

private:
    void construirPaginaFechada();
    void construirPaginaAberta(const EstadoCaixa &e);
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
};

// Empties a layout: its widgets are deleted later, nested layouts emptied.
void limparLayout(QLayout *layout);
