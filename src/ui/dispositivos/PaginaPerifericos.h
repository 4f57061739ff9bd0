#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QTableWidget;

// A printer installed in the system's print spooler.
struct ImpressoraInstalada {
    QString nome;
    bool porDefeito = false;
};
using FonteImpressoras = std::function<QList<ImpressoraInstalada>()>;

// The peripherals page of the management screen: the installed printers,
// the serial ports with their kept parameters (editable per port), and a
// field to test any destination.
class PaginaPerifericos : public QWidget {
    Q_OBJECT
public:
    // Without a printer source, the system's printers are listed. Without
    // preencherJa the lists are filled when the page is first shown.
    explicit PaginaPerifericos(QWidget *pai = nullptr, FonteImpressoras fonte = FonteImpressoras(),
                               bool preencherJa = true);

    QListWidget *listaImpressoras() const { return impressorasLista; }
    QTableWidget *tabelaPortas() const { return portasTabela; }
    QLineEdit *campoTeste() const { return testeEdit; }
    QLabel *resultadoTeste() const { return resultadoLabel; }

public slots:
    void atualizarDispositivos();
    // The parameter dialog of the port listed at that row of the ports table.
    void configurarPortaCom(int linha);

signals:
    // The test button: the destination is in campoTeste(), the outcome goes
    // to resultadoTeste().
    void testarPedido();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void copiarPorta(int linha);

    bool m_preenchida = false;

    FonteImpressoras fonteImpressoras;
    QListWidget *impressorasLista = nullptr;
    QTableWidget *portasTabela = nullptr;
    QLineEdit *testeEdit = nullptr;
    QLabel *resultadoLabel = nullptr;
};
