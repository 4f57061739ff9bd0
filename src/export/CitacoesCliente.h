#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>
#include <vector>

class ConsultaSaft;
struct EstadoSaft;

// The customers the documents cite, each with the first document (in file
// order) that cites it. A stored NIF seen before costs one lookup.
class CitacoesCliente {
public:
    // The document of q's current row at posicao; its buyer fields are the
    // five columns from colNif on (NIF, name, address, postcode, town).
    void ver(const ConsultaSaft &q, int colNif, qint64 posicao);
    // Registers the customers in the order of their first citation.
    void registar(EstadoSaft &e) const;

private:
    struct Citacao {
        qint64 posicao;
        std::array<QString, 5> dados; // NIF, name, address, postcode, town
    };
    QHash<QByteArray, int> m_porNif;
    QHash<QString, int> m_porId;
    std::vector<Citacao> m_lista;
};
