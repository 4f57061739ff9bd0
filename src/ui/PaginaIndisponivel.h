#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;

// Stands in the page stack for a screen that this build does not have yet:
// names the screen, says plainly that it is not available, and offers the
// way back.
class PaginaIndisponivel : public QWidget {
    Q_OBJECT
public:
    // The screen's name comes from chaveTitulo when given, else from
    // tituloPtEnNl (Portuguese, English, Dutch); chaveVoltar names the back button.
    PaginaIndisponivel(const QString &chaveTitulo, const QStringList &tituloPtEnNl, const QString &chaveVoltar,
                       QWidget *parent = nullptr);

    // A line under the title, e.g. the table the page was opened for (plain text).
    void definirDetalhe(const QString &texto);
    void definirVoltarVisivel(bool visivel);
    void retraduzir();

    // The text in the current language out of its Portuguese, English and Dutch forms.
    static QString textoIdioma(const QStringList &ptEnNl);
    // "Not available yet in this version", for a function this build lacks.
    static QString textoIndisponivel();

signals:
    void voltar();

private:
    const QString chaveTitulo;
    const QStringList tituloLiteral;
    const QString chaveVoltar;
    QLabel *tituloLabel = nullptr;
    QLabel *detalheLabel = nullptr;
    QLabel *mensagemLabel = nullptr;
    QPushButton *voltarBotao = nullptr;
};
