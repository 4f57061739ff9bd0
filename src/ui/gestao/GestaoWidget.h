#pragma once

#include <QWidget>

class DatabaseManager;
class QPushButton;

// A card button of the management screen: icon and title, then a description.
QPushButton *criarBotaoCartao(const QString &icone, const QString &titulo, const QString &descricao);

// Management screen. Each tab lives in a feature file of its own
// (GestaoWidgetAt.cpp: the Tax Authority tab).
class GestaoWidget : public QWidget {
    Q_OBJECT
public:
    explicit GestaoWidget(DatabaseManager *db, QWidget *parent = nullptr);

    void definirOperador(int operadorId);
    int operadorId() const { return m_operadorId; }

    // ---- Tax Authority tab (GestaoWidgetAt.cpp) ----
    QWidget *construirAt();
    void dialogoSaft();
    void dialogoAuditoriaAt();
    void imprimirTextoPre(const QString &titulo, const QString &texto);

    // Second copy of a document and refresh of the documents tab; hooks that
    // the documents tab fills in.
    virtual void reimprimirDocumento(int docId);
    virtual void atualizarDocumentos();

private:
    DatabaseManager *m_db = nullptr;
    int m_operadorId = 0;
};
