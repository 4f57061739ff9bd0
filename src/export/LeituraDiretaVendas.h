#pragma once

#include "export/ConsultaSaft.h"

#include <QPair>
#include <QString>

#include <vector>

class CitacoesCliente;
class CitacoesProduto;
class FonteSaft;

// How a read of the sales figures ended. Recusada: the period does not suit
// the read, and the walk in file order must do it.
enum class LeituraVendas { Feita, Recusada, Falhou };

// The sales figures of a period read in parts: the documents' places in file
// order from their index, then their rows and their lines each in storage
// order, put back into file order only where the file shows it (first
// citations). No line is looked up on its own.
class LeituraDiretaVendas {
public:
    LeituraDiretaVendas(const FonteSaft &f, const QString &de, const QString &ate) : m_f(f), m_de(de), m_ate(ate) {}

    // Cites the customers and products and collects the rates (in
    // hundredths) and the figures below; erro on Falhou.
    LeituraVendas ler(CitacoesCliente &clientes, CitacoesProduto &produtos, std::vector<qint64> &taxas, QString &erro);

    qint64 faturas = 0;
    int anulados = 0;
    qint64 debito = 0, credito = 0; // net totals of the valid documents, millionths

private:
    // Each slot of m_lugar: the document's place (from 1) and what the totals need.
    static constexpr quint32 kAnulado = 1u << 31, kNota = 1u << 30, kComLinhas = 1u << 29, kLugar = kComLinhas - 1;
    using Faixas = std::vector<QPair<qint64, qint64>>;

    LeituraVendas lerLugares();
    // periodo: how many documents of any type the period holds.
    LeituraVendas ordenarDocumentos(size_t periodo);
    LeituraVendas lerClientes(CitacoesCliente &clientes);
    LeituraVendas lerFaixasLinhas(Faixas &faixas);
    LeituraVendas marcarFaixas(qint64 deLinha, qint64 ateLinha, Faixas &faixas);
    LeituraVendas lerLinhas(const Faixas &faixas, CitacoesProduto &produtos, std::vector<qint64> &taxas);
    LeituraVendas falhou()
    {
        m_erro = m_q.erro();
        return LeituraVendas::Falhou;
    }

    const FonteSaft &m_f;
    const QString m_de, m_ate;
    ConsultaSaft m_q;
    qint64 m_primeiro = 0, m_ultimo = 0;
    std::vector<quint32> m_lugar; // one slot per id from m_primeiro to m_ultimo
    QString m_erro;
};
