/*
 * Declares the state behind the login page and the handlers that feed it: slots for the keys and
 * buttons, two slots for the fingerprint side, and one signal that hands an operator's id and name
 * to the listener. The mode and the chosen operator are shared state, combined in bloqueado() to
 * tell whether a tile is still missing.
 */
#pragma once

#include "operadores/LimitadorTentativas.h"
#include "devices/BiometricManager.h"

#include <QList>
#include <QString>
#include <QWidget>

// Forward declarations are enough here because these types appear only as pointers. The two
// headers included above are needed in full: limitador is held by value, and a slot signature uses
// the nested type BiometricManager::Estado.
class DatabaseManager;
class FingerprintWidget;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class VisorPin;

// Login page: PIN pad on the right; on the left the fingerprint panel ("pin"
// mode) or the operator tiles ("operador" mode, a tile must be chosen first).
class LoginWidget : public QWidget {
    Q_OBJECT
public:
    explicit LoginWidget(DatabaseManager *db, QWidget *parent = nullptr);
    ~LoginWidget() override;
    // Wrong PINs typed on this screen (replaceable, e.g. to drive its clock).
    LimitadorTentativas &limitadorPin() { return limitador; }

signals:
    void loginSucesso(int operador_id, QString operador_nome);

private slots:
    void onTeclaPin(QString tecla);
    void onApagar();
    void onConfirmar();
    void onBioEstado(BiometricManager::Estado estado, QString msg);
    void onImpressaoDetectada(int utilizador_id, QString nome);

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void construirPaginaBio();
    void construirPaginaOperadores();
    void construirCabecalhoPin(QWidget *painel, QVBoxLayout *layPin);
    void construirTecladoPin(QWidget *painel, QVBoxLayout *layPin);
    void construirBotoesPin(QWidget *painel, QVBoxLayout *layPin);
    void construirVistaPin(QWidget *painel, QHBoxLayout *raiz);
    void carregarOperadores();
    void selecionarOperador(int id, const QString &nome);
    void atualizarVisorPin();
    void atualizarBloqueioTeclado();
    void avisarSelecionarOperador();
    void concluirLogin(int id, const QString &nome, const QString &pinAtual);
    void bloquearDeNovo();
    void pararDesenho();
    void mostrarEstadoBio(const QString &texto, const QString &cor);
    void centrarAviso();
    // True only in operator mode with no positive id chosen: id 0 gives true, id 3 gives false.
    // Outside operator mode it is false whatever the id.
    bool bloqueado() const { return modoOperador && operadorSelecionadoId <= 0; }

    DatabaseManager *db;
    BiometricManager *biometria = nullptr;
    QString pinDigitado;
    FingerprintWidget *impressao = nullptr;
    QLabel *estadoBioLabel = nullptr;
    VisorPin *pinLabel = nullptr;
    QLabel *erroLabel = nullptr;
    bool modoOperador = false;
    int operadorSelecionadoId = 0;
    // The operators could not be read: read again once the serving station answers.
    bool m_operadoresPorLer = false;
    QStackedWidget *paginas = nullptr;
    QGridLayout *operadoresGrid = nullptr;
    QLabel *operadorNomeLabel = nullptr;
    QList<QPushButton *> botoesOperador;
    QWidget *tecladoWidget = nullptr;
    QPushButton *entrarBotao = nullptr;
    QLabel *avisoLabel = nullptr;
    QTimer *avisoTimer = nullptr;
    QPushButton *coberturas[2] = {nullptr, nullptr};
    // Held by value, so its state lasts as long as this widget, and the reference from
    // limitadorPin() must not outlive the widget.
    LimitadorTentativas limitador;
};
