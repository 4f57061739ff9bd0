#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

// A printer installed in the system's print spooler.
struct ImpressoraInstalada {
    ImpressoraInstalada() = default;
    // By field, in order; a field added later keeps its default.
    ImpressoraInstalada(const QString &nome, bool porDefeito) : nome(nome), porDefeito(porDefeito) {}

    QString nome;
    bool porDefeito = false;
};
using FonteImpressoras = std::function<QList<ImpressoraInstalada>()>;

// The devices tab of the peripherals page: the installed printers, the
// serial ports with their kept parameters (editable per port), and a frame
// that sends a test ticket to any destination.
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

    // The fixed texts again in the current language; what was typed and the
    // listed devices stay.
    void retraduzir();

public slots:
    void atualizarDispositivos();
    // The parameter dialog of the port listed at that row of the ports table.
    void configurarPortaCom(int linha);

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
    QLabel *infoLabel = nullptr;
    QLabel *portasTitulo = nullptr;
    QLabel *testeTitulo = nullptr;
    QPushButton *atualizarBotao = nullptr;
    QPushButton *testarBotao = nullptr;
};
