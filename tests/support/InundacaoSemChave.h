#pragma once

#include <QByteArray>

#include <atomic>
#include <memory>
#include <vector>

class QThread;

// The first flight of a station that starts a handshake on the station
// network: its ClientHello, as the bytes a peer writes. Empty when it could
// not be captured.
QByteArray helloTls();

// Peers without the shop key, on threads of their own (fios, each with its
// share of the addresses): porEndereco sockets from each of enderecos
// loopback addresses (127.0.0.primeiro and up), every one connecting again as
// soon as it is closed, until parar. Silent TCP peers send nothing; hanging
// ones send a ClientHello and then nothing. Several threads, so that they come
// back as fast as a shop's devices would, each on its own.
class InundacaoSemChave {
public:
    enum class Modo { TcpCalado, HelloPendurado };

    InundacaoSemChave(quint16 porta, int enderecos, int porEndereco, Modo modo, int primeiro = 2, int fios = 8);
    ~InundacaoSemChave();
    InundacaoSemChave(const InundacaoSemChave &) = delete;
    InundacaoSemChave &operator=(const InundacaoSemChave &) = delete;

    void iniciar();
    // Closes every socket and waits for the threads.
    void parar();
    // Connections the peers got so far (the system's accept, not the server's).
    long ligacoes() const { return *m_ligacoes; }

private:
    quint16 m_porta;
    int m_enderecos;
    int m_porEndereco;
    int m_primeiro;
    QByteArray m_hello;
    std::vector<std::unique_ptr<QThread>> m_fios;
    std::shared_ptr<std::atomic<long>> m_ligacoes = std::make_shared<std::atomic<long>>(0);
};
