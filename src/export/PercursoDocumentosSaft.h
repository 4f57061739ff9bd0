#pragma once

#include "export/EscritorSaft.h"

#include <QtGlobal>

class ConsultaSaft;
class Progresso;
class QIODevice;
class QXmlStreamWriter;
class SaidaSaft;
struct EstadoSaft;
struct LeiturasDocumentos;
struct PeriodoSaft;
struct ResumoPrevio;

// How many documents of each kind the file holds, as they were written.
struct ContagensSaft {
    qint64 faturas = 0, cm = 0, recibos = 0;
    int anulados = 0;
};

// Writes SourceDocuments: each section's head from the figures read ahead,
// then its documents one at a time, each read, written and flushed before
// the next (memory stays flat however long the period).
class PercursoDocumentosSaft {
public:
    PercursoDocumentosSaft(EstadoSaft &e, LeiturasDocumentos &l, const PeriodoSaft &periodo, QXmlStreamWriter &w,
                           SaidaSaft &s, QIODevice *saida);

    // Each document written counts one on p.
    void acompanhar(Progresso *p) { m_progresso = p; }
    // The whole element; false when a write failed.
    bool escrever(const ResumoPrevio &previo);
    const ContagensSaft &contagens() const { return m_n; }

private:
    // The head of a section: its name, counts and control totals.
    struct CabecaSeccao {
        const char *nome;
        qint64 entradas;
        double debito, credito;
        bool sempre; // written even without entries
    };
    template <class Registo, class Ler, class Escrever>
    void escreverSeccao(const CabecaSeccao &c, ConsultaSaft &q, bool porExecutar, qint64 &escritos, Ler ler,
                        Escrever escrever);
    template <class Registo, class Ler, class Escrever>
    void percorrer(ConsultaSaft &q, qint64 &escritos, Ler ler, Escrever escrever);

    EstadoSaft &m_e;
    LeiturasDocumentos &m_l;
    const PeriodoSaft &m_periodo;
    QXmlStreamWriter &m_w;
    SaidaSaft &m_s;
    EscritorSaft m_docs;
    ContagensSaft m_n;
    bool m_gravado = true;
    Progresso *m_progresso = nullptr;
};
