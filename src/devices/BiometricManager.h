#pragma once

#include <QObject>
#include <QString>

#include <memory>

class LeitorBiometrico;

// Drives the fingerprint reader for the login screen and reports its state
// and any finger it recognises.
class BiometricManager : public QObject {
    Q_OBJECT
public:
    enum Estado { Inativo = 0, Aguardar = 1, Lendo = 2, Sucesso = 3, ErroLeitura = 4, NaoDisponivel = 5 };
    Q_ENUM(Estado)

    explicit BiometricManager(QObject *parent = nullptr);
    // With a given reader (a device back end, or a stand-in).
    BiometricManager(std::unique_ptr<LeitorBiometrico> leitor, QObject *parent);
    ~BiometricManager() override;

    void iniciar();
    void parar();
    Estado estado() const { return estadoAtual; }

signals:
    void estadoMudou(BiometricManager::Estado estado, const QString &mensagem);
    void impressaoDetectada(int utilizador_id, const QString &nome);

private:
    void mudarEstado(Estado e, const QString &mensagem);

    std::unique_ptr<LeitorBiometrico> leitor;
    bool disponivel = false;
    Estado estadoAtual = Inativo;
};
