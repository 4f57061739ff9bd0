/*
 * Turns the events of a fingerprint reader into states and signals. The constructor hooks three
 * callbacks into the reader; they act according to the current state, which iniciar and parar move
 * between waiting and idle. Without an available reader no callback is set and iniciar only
 * reports NaoDisponivel.
 */
#include "devices/BiometricManager.h"

#include "devices/LeitorBiometrico.h"
#include "i18n/I18n.h"

#include <QDebug>

BiometricManager::BiometricManager(QObject *parent)
    : BiometricManager(LeitorBiometrico::daPlataforma(), parent)
{
}

BiometricManager::BiometricManager(std::unique_ptr<LeitorBiometrico> l, QObject *parent)
    : QObject(parent)
    , leitor(std::move(l))
{
    disponivel = leitor && leitor->disponivel();
    if (!disponivel) {
        qDebug().noquote() << QStringLiteral("BiometricManager: leitor biométrico não detectado (modo stub)");
        return;
    }
    leitor->aoLer = [this]() {
        if (estadoAtual == Aguardar || estadoAtual == Lendo)
            mudarEstado(Lendo, QString());
    };
    leitor->aoFalhar = [this](const QString &mensagem) {
        if (estadoAtual == Aguardar || estadoAtual == Lendo)
            mudarEstado(ErroLeitura, mensagem);
    };
    leitor->aoReconhecer = [this](int id, const QString &nome) {
        // A finger recognised once the reader has been stopped is dropped; after a failed reading
        // it is still reported.
        if (estadoAtual == Inativo || estadoAtual == NaoDisponivel)
            return;
        emit impressaoDetectada(id, nome);
    };
}

BiometricManager::~BiometricManager()
{
    parar();
    // The callbacks capture this, so they are cleared before the object goes. parar runs first,
    // while they are still set, and emits a last estadoMudou if the reader was active.
    if (leitor) {
        leitor->aoLer = nullptr;
        leitor->aoFalhar = nullptr;
        leitor->aoReconhecer = nullptr;
    }
}

void BiometricManager::iniciar()
{
    if (disponivel) {
        leitor->iniciar();
        mudarEstado(Aguardar, I18n::t(QStringLiteral("bio.aguardando")));
    } else {
        mudarEstado(NaoDisponivel, I18n::t(QStringLiteral("bio.indisponivel")));
    }
}

void BiometricManager::parar()
{
    if (estadoAtual != Aguardar && estadoAtual != Lendo)
        return;
    if (leitor)
        leitor->parar();
    mudarEstado(Inativo, QString());
}

void BiometricManager::mudarEstado(Estado e, const QString &mensagem)
{
    estadoAtual = e;
    emit estadoMudou(e, mensagem);
}
