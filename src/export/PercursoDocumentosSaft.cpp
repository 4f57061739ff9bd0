/*
 * Writes the sales, consultation and receipt sections through one shared template, which takes a
 * reader and a writer for each kind of record. A section's head goes out through the XML stream
 * writer and its documents through m_docs, so each side is flushed before the other goes on. The
 * head's figures come from an earlier read, while m_n counts what is really written. m_gravado
 * gathers the result of the flushes and, once false, stays false.
 */
#include "export/PercursoDocumentosSaft.h"

#include "app/Progresso.h"
#include "export/DocumentosSaft.h"
#include "export/EscritaDocumentosSaft.h"
#include "export/EstadoSaft.h"
#include "export/LeituraPeriodoSaft.h"
#include "export/ResumoPrevioSaft.h"
#include "export/SaftDocumento.h"
#include "export/SaftFormatos.h"
#include "export/SaftRecibo.h"
#include "export/SaidaSaft.h"

#include <QXmlStreamWriter>

#include <cmath>

// Apart from the device pointer these are kept as references, the period included, so the caller's
// objects must outlive this one.
PercursoDocumentosSaft::PercursoDocumentosSaft(EstadoSaft &e, LeiturasDocumentos &l, const PeriodoSaft &periodo,
                                               QXmlStreamWriter &w, SaidaSaft &s, QIODevice *saida)
    : m_e(e), m_l(l), m_periodo(periodo), m_w(w), m_s(s), m_docs(saida, 3)
{
}

bool PercursoDocumentosSaft::escrever(const ResumoPrevio &previo)
{
    m_w.writeStartElement(QStringLiteral("SourceDocuments"));
    int semAssinatura = 0;
    // A cancelled document is counted in anulados and, since the reader still returns true, in
    // faturas as well; a row refused by lerDocumentoVenda enters neither count.
    const auto lerVenda = [&](const ConsultaSaft &q, SaftDocumento &d) {
        bool anulado = false;
        if (!lerDocumentoVenda(m_e, q, d, anulado))
            return false;
        if (anulado)
            ++m_n.anulados;
        if (d.hashAssinatura == QLatin1String("0"))
            ++semAssinatura;
        return true;
    };
    // The sales query is walked as it stands (porExecutar is false), whereas the other two are
    // bound to the period and run just before their walk. Totals held in millionths are divided
    // here: 12340000 becomes 12.34.
    escreverSeccao<SaftDocumento>({"SalesInvoices", previo.faturas, double(previo.debito) / 1e6,
                                   double(previo.credito) / 1e6, true},
                                  m_l.vendas, false, m_n.faturas, lerVenda, escreverFatura);
    // The number is complete only after the whole sales section has been walked, so a single
    // warning covers them all.
    if (semAssinatura)
        m_e.avisos.avisar(QStringLiteral("%1 documento(s) de venda sem assinatura (Hash = 0) — o validador vai "
                                         "rejeitá-los.")
                              .arg(semAssinatura));
    const auto lerCm = [&](const ConsultaSaft &q, SaftDocumento &d) { return lerConsulta(m_e, q, d); };
    escreverSeccao<SaftDocumento>({"WorkingDocuments", previo.cm, 0.0, double(previo.creditoCm) / 1e6, false},
                                  m_l.consultas, true, m_n.cm, lerCm, escreverConsulta);
    const auto lerRg = [&](const ConsultaSaft &q, SaftRecibo &r) { return lerRecibo(m_e, q, r); };
    escreverSeccao<SaftRecibo>({"Payments", previo.recibos, 0.0, previo.creditoRecibos, false}, m_l.recibos, true,
                               m_n.recibos, lerRg, escreverRecibo);
    m_w.writeEndElement();
    return m_gravado;
}

// A section without entries is left out (SalesInvoices excepted); its rows
// are still read for their warnings.
template <class Registo, class Ler, class Escrever>
void PercursoDocumentosSaft::escreverSeccao(const CabecaSeccao &c, ConsultaSaft &q, bool porExecutar,
                                            qint64 &escritos, Ler ler, Escrever escrever)
{
    const bool comElemento = c.sempre || c.entradas > 0;
    if (comElemento) {
        m_w.writeStartElement(QString::fromLatin1(c.nome));
        // The head precedes its documents, so the count cannot be taken from the walk below; the
        // earlier read must select the same documents as ler accepts.
        escreverElemento(m_w, "NumberOfEntries", QString::number(c.entradas));
        escreverElemento(m_w, "TotalDebit", saftDinheiro(std::fabs(c.debito)));
        escreverElemento(m_w, "TotalCredit", saftDinheiro(std::fabs(c.credito)));
        // The flush stands on the left of && so that it still runs after an earlier failure. It
        // pushes the head out before m_docs writes the first document.
        m_gravado = m_s.despejar(true) && m_gravado;
    }
    if (!porExecutar || executarNoPeriodo(q, m_periodo.deTxt, m_periodo.ateTxt))
        percorrer<Registo>(q, escritos, ler, escrever);
    // What m_docs still holds must go out before the stream writer closes the section, or the end
    // tag would land ahead of the last documents.
    m_gravado = m_docs.despejar(true) && m_gravado;
    if (comElemento)
        m_w.writeEndElement();
}

// Every document of the file passes here, in file order.
template <class Registo, class Ler, class Escrever>
void PercursoDocumentosSaft::percorrer(ConsultaSaft &q, qint64 &escritos, Ler ler, Escrever escrever)
{
    while (q.proxima()) {
        // A fresh record for each row keeps fields of the previous document from leaking into this
        // one.
        Registo d;
        // A refused row is neither written nor counted, and does not move the progress.
        if (!ler(q, d))
            continue;
        ++escritos;
        escrever(m_docs, d);
        if (m_progresso)
            m_progresso->avancar();
        m_gravado = m_docs.despejar(false) && m_gravado;
    }
}
