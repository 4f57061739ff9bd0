/*
 * Writes the SAF-T XML of a period to a device, without holding the whole document in memory
 * unless the caller passes a buffer. Constructing ExportacaoSaft checks the request, gathers what
 * it needs from the manager and opens the reading source; escrever() then works from that stored
 * data. It first reads ahead the totals, customers and products into EstadoSaft, because they
 * stand before the documents in the file. The documents are then counted as they are written, and
 * the result is accepted only if those counts match the ones read ahead.
 */
#include "db/DatabaseManager.h"

#include "app/Progresso.h"
#include "db/Arredondamento.h"
#include "export/CabecalhoSaft.h"
#include "export/ClientesSaft.h"
#include "export/DocumentosSaft.h"
#include "export/EstadoSaft.h"
#include "export/ExportacaoSaft.h"
#include "export/FonteSaft.h"
#include "export/PercursoDocumentosSaft.h"
#include "export/ProdutosSaft.h"
#include "export/ResumoPrevioSaft.h"
#include "export/SaftFicheiro.h"
#include "export/SaftFormatos.h"
#include "export/SaftResultado.h"
#include "export/SaidaSaft.h"
#include "export/TaxasSaft.h"
#include "fiscal/MotivoIsencao.h"

#include <QBuffer>
#include <QXmlStreamWriter>

namespace {

// What the lines and customers need before the first read: the company's
// tax region, the exemption reasons and the shop's customer file.
void iniciarRegistos(EstadoSaft &e, const FonteSaft &fonte, const EmpresaSaft &empresa,
                     const QList<MotivoIsencao> &motivos)
{
    // Exemption codes are stored in upper case, so lookups must use upper case too.
    e.regiao = saftRegiaoFiscal(empresa.cpBruto);
    for (const MotivoIsencao &m : motivos)
        e.isencoes.insert(m.codigo.toUpper(), {m.mencao_saft, m.mencao});
    lerFichasClientes(fonte, e);
}

// Customers, products and tax table follow the order the SAF-T schema sets. Products are written
// through the output object and the device instead of the XML writer, so they share the output
// with what w has written and the calls must stay in sequence.
void escreverMestres(QXmlStreamWriter &w, SaidaSaft &s, QIODevice *saida, const EstadoSaft &e)
{
    w.writeStartElement(QStringLiteral("MasterFiles"));
    escreverClientes(w, s, e);
    escreverProdutos(s, saida, e);
    escreverTabelaTaxas(w, e);
    w.writeEndElement();
}

// Why the written file cannot stand, or empty: a read that failed part-way
// (documents left out), documents other than those the head announced (one
// read transaction should prevent it), or a write that failed.
QString erroDoFicheiro(EstadoSaft &e, LeiturasDocumentos &l, const ContagensSaft &n, const ResumoPrevio &previo,
                       qsizetype nClientes, size_t nProdutos, bool gravado, QIODevice *saida)
{
    // A failed statement ends its loop just as the last row does, so each one is asked here
    // whether it really reached the end.
    for (const ConsultaSaft *q : {&l.vendas, &l.consultas, &l.recibos, &e.linhasDoc.q, &e.linhasCm.q,
                                  &e.consultasDoc.q, &e.pagamentos.q})
        e.verLeitura(*q);
    if (!e.erroLeitura.isEmpty())
        return e.erroLeitura;
    // Checked after the read errors, since a broken read also upsets the counts and would be
    // reported as changed documents. Customers and products are compared by number: one first met
    // among the documents would be absent from the master files already written.
    if (n.faturas != previo.faturas || n.anulados != previo.anulados || n.cm != previo.cm
        || n.recibos != previo.recibos || e.ordemClientes.size() != nClientes || e.produtos.size() != nProdutos) {
        qWarning("DB: SAF-T com documentos diferentes das contagens (%lld/%lld faturas, %lld/%lld CM, %lld/%lld recibos)",
                 n.faturas, previo.faturas, n.cm, previo.cm, n.recibos, previo.recibos);
        return QStringLiteral("Os documentos do período mudaram durante a exportação. Repita a exportação.");
    }
    // The device may be null, as when only the counts and warnings are wanted.
    if (!gravado)
        return QStringLiteral("Não foi possível gravar o ficheiro: %1").arg(saida ? saida->errorString() : QString());
    return QString();
}

void preencherResumo(SaftResultado &r, const ContagensSaft &n, const ResumoPrevio &previo, const EstadoSaft &e)
{
    r.resumo.insert(QStringLiteral("faturas"), n.faturas);
    r.resumo.insert(QStringLiteral("anulados"), n.anulados);
    // The amounts are held in millionths: 12345678 becomes 12.345678 and is reported as 12.35.
    r.resumo.insert(QStringLiteral("total_credito"), arredondarCasas(double(previo.credito) / 1e6, 2));
    r.resumo.insert(QStringLiteral("total_debito"), arredondarCasas(double(previo.debito) / 1e6, 2));
    r.resumo.insert(QStringLiteral("cm"), n.cm);
    r.resumo.insert(QStringLiteral("recibos"), n.recibos);
    r.resumo.insert(QStringLiteral("clientes"), qint64(e.ordemClientes.size()));
    r.resumo.insert(QStringLiteral("artigos"), qint64(e.produtos.size()));
}

} // namespace

bool DatabaseManager::modoTerminalQml()
{
    return modoTerminal();
}

// Returns the reason the export cannot start, or an empty string when it can. The terminal check
// comes first, before the state of the database matters. A period of a single day is accepted.
QString DatabaseManager::saftRecusa(const QDate &de, const QDate &ate)
{
    if (modoTerminal())
        return QStringLiteral("Este posto é um Terminal — os documentos estão no Servidor. Exporte o SAF-T no "
                              "posto Servidor.");
    if (!m_db.isOpen())
        return QStringLiteral("Base de dados não está aberta.");
    if (!de.isValid() || !ate.isValid() || de > ate)
        return QStringLiteral("Período inválido.");
    // 1 December to 31 January is refused even though the dates are in order.
    if (de.year() != ate.year())
        return QStringLiteral("O período tem de estar dentro do mesmo ano (FiscalYear).");
    return QString();
}

// Holds the complete file in memory. The bytes are handed over only on success, so a partial file
// never reaches the caller through xml.
SaftResultado DatabaseManager::saftGerar(const QDate &de, const QDate &ate)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    SaftResultado r = saftGerarPara(&buf, de, ate);
    if (r.ok)
        r.xml = buf.data();
    return r;
}

SaftResultado DatabaseManager::saftGerarPara(QIODevice *saida, const QDate &de, const QDate &ate)
{
    ExportacaoSaft exportacao(*this, de, ate);
    return exportacao.escrever(saida);
}

// What escrever() needs, kept between construction and writing. With a Progresso, the source
// receives its cancel signal and the pointer is stored, so that object must outlive the export. If
// recusa is not empty, the fields after it were not filled in and the source was not opened.
struct ExportacaoSaft::Dados {
    Dados(DatabaseManager &db, const QDate &de, const QDate &ate, Progresso *p)
        : periodo(de, ate), fonte(db.ligacao(), p ? &p->sinalCancelar() : nullptr), progresso(p)
    {
    }
    QString recusa;
    PeriodoSaft periodo;
    EmpresaSaft empresa;
    QStringList avisos;
    QList<MotivoIsencao> motivos;
    QString nomeFicheiro;
    FonteSaft fonte;
    Progresso *progresso;
};

ExportacaoSaft::ExportacaoSaft(DatabaseManager &db, const QDate &de, const QDate &ate, Progresso *progresso)
    : d(std::make_unique<Dados>(db, de, ate, progresso))
{
    // A refusal stops here, before anything is read; escrever() later returns the same text.
    d->recusa = db.saftRecusa(de, ate);
    if (!d->recusa.isEmpty())
        return;
    d->empresa = lerEmpresaSaft(db);
    avisarEmpresaSaft(d->empresa, d->avisos);
    d->motivos = db.motivosIsencao();
    d->nomeFicheiro = saftNomeFicheiro(db, de, ate);
    // One read transaction: the figures read ahead and the documents see the
    // same rows.
    d->fonte.abrir();
}

// Defined here because destroying the unique_ptr needs the complete Dados type.
ExportacaoSaft::~ExportacaoSaft() = default;

const QString &ExportacaoSaft::recusa() const
{
    return d->recusa;
}

// False means the rows come through the shop connection.
bool ExportacaoSaft::lePropria() const
{
    return d->fonte.propria() != nullptr;
}

// Returns a refusal or a failure in erro with ok false. By then part of the file may already be in
// the device, so the caller must discard the output unless ok is true.
SaftResultado ExportacaoSaft::escrever(QIODevice *saida)
{
    SaftResultado r;
    r.erro = d->recusa;
    if (!r.erro.isEmpty())
        return r;
    const PeriodoSaft &periodo = d->periodo;
    const FonteSaft &fonte = d->fonte;
    Progresso *progresso = d->progresso;
    if (progresso)
        progresso->etapa("gestao.saft_progresso_leitura");
    EstadoSaft e(d->avisos);
    iniciarRegistos(e, fonte, d->empresa, d->motivos);
    ResumoPrevio previo;
    LeiturasDocumentos leituras;
    // The read-ahead must run before the sizes are taken below, and both calls must succeed before
    // the first byte is written.
    if (!saftResumoPrevio(fonte, e, periodo, previo, r.erro)
        || !iniciarLeituras(fonte, e, leituras, periodo.deTxt, periodo.ateTxt, r.erro))
        return r;
    // Fixed before the documents are read, for erroDoFicheiro to compare with the final sizes.
    const qsizetype nClientes = e.ordemClientes.size();
    const size_t nProdutos = e.produtos.size();
    if (progresso)
        progresso->etapa("gestao.saft_progresso_documentos", previo.faturas + previo.cm + previo.recibos);

    // Header, master files and each section's counts come first; the
    // documents follow straight into the output as they are read.
    SaidaSaft s(saida);
    // The writer fills the text held by s, not the device itself, so nothing is complete until
    // despejar(true) has run.
    QXmlStreamWriter w(&s.texto);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    escreverCabecalho(w, d->empresa, periodo);
    escreverMestres(w, s, saida, e);
    PercursoDocumentosSaft documentos(e, leituras, periodo, w, s, saida);
    documentos.acompanhar(progresso);
    bool gravado = documentos.escrever(previo);
    w.writeEndElement(); // AuditFile
    w.writeEndDocument();
    // The flush stands on the left of && so that it runs even when writing the documents failed.
    gravado = s.despejar(true) && gravado;

    const ContagensSaft &n = documentos.contagens();
    r.erro = erroDoFicheiro(e, leituras, n, previo, nClientes, nProdutos, gravado, saida);
    if (!r.erro.isEmpty())
        return r;
    // An empty period still gives a valid result, with a warning.
    if (n.faturas == 0 && n.cm == 0 && n.recibos == 0)
        e.avisos.avisar(QStringLiteral("Não há documentos neste período."));
    // Must come before the warnings are copied into the result.
    e.avisos.concluir();
    r.ok = true;
    r.nomeFicheiro = d->nomeFicheiro;
    r.avisos = d->avisos;
    preencherResumo(r, n, previo, e);
    return r;
}
