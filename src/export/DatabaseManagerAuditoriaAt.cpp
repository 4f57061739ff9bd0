/*
 * Builds the audit report of the current day: its figures are read from the database, laid out as
 * text and returned in one map. The readers fill a single FigurasAuditoria one after another, and
 * the first failure ends the request, so text is composed only from a complete set. The functions
 * that write lines append to one shared list, which makes their call order the printed order. The
 * public method refuses terminal mode first and records the request once the text exists.
 */
#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "db/Arredondamento.h"
#include "db/ErroSql.h"
#include "db/Resultado.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "pagamento/MetodoPagamento.h"

#include <QDebug>
#include <QMap>
#include <QSqlQuery>

#include <cmath>

namespace {

// The VAT table's fixed widths are chosen against this number: 9 + 9 on the left and 9 + 11 on the
// right make 38, which leaves two blanks between the halves. Changing it moves that layout too.
const int kLargura = 40;

// Two decimals with a comma and no thousands separator: 1234.5 gives "1234,50".
QString valor(double v)
{
    double r = arredondarCasas(v, 2);
    // Negative zero compares equal to 0.0, so this replaces it with plain zero. Without it a tiny
    // negative sum such as -0.001 could be printed as "-0,00".
    if (r == 0.0)
        r = 0.0;
    return QString::number(r, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Text beyond the width is cut. The spare space is halved by integer division and only the left
// half is written: 33 characters leave 7, so 3 blanks go in front and nothing behind.
QString centrada(const QString &texto)
{
    const QString t = texto.left(kLargura);
    const int n = (kLargura - int(t.size())) / 2;
    return (n >= 1 ? QString(n, QLatin1Char(' ')) : QString()) + t;
}

// Pushes the value to the right edge by filling the gap with blanks, at least one. Label and value
// need to fit in 39 characters together for both to appear whole, because the finished line is cut
// at the width.
QString rotuloValor(const QString &rotulo, const QString &v)
{
    const int brancos = std::max(1, kLargura - int(rotulo.size()) - int(v.size()));
    return (rotulo + QString(brancos, QLatin1Char(' ')) + v).left(kLargura);
}

// Pasted into the SQL as text, since one placeholder cannot stand for a list. Every query here
// that reads docs uses it, so the counts, payments and VAT speak of the same document types.
const char *const kTipos = "('FT','FS','FR','NC','ND')";

// The day's figures of the report, each read whole or the report is not made.
struct FigurasAuditoria {
    QVariantMap primeiro; // first document of the day: id, ref, hora, total, anulado, atcud
    QVariantMap ultimo;   // last document of the day, the same keys
    int nDocs = 0;
    int nAnulados = 0;
    QMap<QString, double> recebimentos; // by method label: payments of documents and receipts
    int nRecibos = 0;
    // Already part of totalRecebido, never to be added to it.
    double totalRecibos = 0.0;
    double totalRecebido = 0.0;
    QVariantList mapaIva; // per rate: taxa, base, iva, total
    double totBase = 0.0;
    double totIva = 0.0;
    double totBruto = 0.0;
};

// The first or last document of the day; an empty map when there is none.
Resultado<QVariantMap> resumoDoc(const QSqlDatabase &db, const QString &dia, const QString &ordem)
{
    // Cancelled documents are not filtered out: one can be the first or last of the day, and is
    // marked by "anulado". The order is pasted into the SQL because a sort expression cannot be
    // bound, so callers must pass fixed text, as figurasDoDia does.
    QVariantMap m;
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("SELECT id, doc_type, doc_serie, numero, h_doc, tot_valor, anulado, atcud "
                                  "FROM docs WHERE d_doc = ? AND doc_type IN %1 ORDER BY %2 LIMIT 1")
                       .arg(QLatin1String(kTipos), ordem)))
        return Falha{textoErroSql(q)};
    q.addBindValue(dia);
    if (!q.exec())
        return Falha{textoErroSql(q)};
    // With no row the map stays empty, which blocoDocumento and linhasCabecalho take as a day
    // without documents.
    if (q.next()) {
        m.insert(QStringLiteral("id"), q.value(0).toInt());
        // Type FT, series A and number 12 give "FT A/12".
        m.insert(QStringLiteral("ref"), q.value(1).toString() + QLatin1Char(' ') + q.value(2).toString()
                                            + QLatin1Char('/') + QString::number(q.value(3).toLongLong()));
        m.insert(QStringLiteral("hora"), q.value(4).toString());
        // The sign is dropped, so the report shows a positive total whatever sign is stored.
        m.insert(QStringLiteral("total"), std::fabs(q.value(5).toDouble()));
        m.insert(QStringLiteral("anulado"), q.value(6).toInt() == 1);
        m.insert(QStringLiteral("atcud"), q.value(7).toString());
    }
    return m;
}

// An aggregate without GROUP BY gives one row even on an empty day, so a missing row counts as a
// failed read. On such a day SUM is null, which COALESCE turns into 0. The sum equals the number
// of cancelled documents as long as anulado holds 0 or 1.
Feito contarDocumentosDia(const QSqlDatabase &db, const QString &dia, FigurasAuditoria &f)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(anulado),0) FROM docs "
                                  "WHERE d_doc = ? AND doc_type IN %1")
                       .arg(QLatin1String(kTipos))))
        return Falha{textoErroSql(q)};
    q.addBindValue(dia);
    if (!q.exec() || !q.next())
        return Falha{textoErroSql(q)};
    f.nDocs = q.value(0).toInt();
    f.nAnulados = q.value(1).toInt();
    return {};
}

// Merges two sources into one map by method label: payments attached to documents, then receipts.
// Cancelled ones are left out of both. A failure in the second block leaves f partly filled, so
// the caller must discard it.
Feito somarRecebimentos(const QSqlDatabase &db, const QString &dia, FigurasAuditoria &f)
{
    {
        QSqlQuery q(db);
        if (!q.prepare(QStringLiteral("SELECT p.metodo_label, SUM(p.valor) FROM doc_pagamentos p "
                                      "JOIN docs d ON d.id = p.doc_id WHERE d.d_doc = ? AND d.anulado = 0 "
                                      "AND d.doc_type IN %1 GROUP BY p.metodo_label")
                           .arg(QLatin1String(kTipos))))
            return Falha{textoErroSql(q)};
        q.addBindValue(dia);
        if (!q.exec())
            return Falha{textoErroSql(q)};
        // Labels that differ only in case are merged by the upper-case key: "Dinheiro" with 10 and
        // "DINHEIRO" with 5 give one entry of 15.
        while (q.next())
            f.recebimentos[q.value(0).toString().toUpper()] += q.value(1).toDouble();
    }
    {
        QSqlQuery q(db);
        if (!q.prepare(QStringLiteral("SELECT num_form_pag, SUM(valor), COUNT(*) FROM recibos "
                                      "WHERE d_doc = ? AND anulado = 0 GROUP BY num_form_pag")))
            return Falha{textoErroSql(q)};
        q.addBindValue(dia);
        if (!q.exec())
            return Falha{textoErroSql(q)};
        while (q.next()) {
            // A receipt's method by its stored label, as the documents' payment rows store it.
            const QString rotulo =
                q.value(0).isNull() ? metodoOutros().rotulo : metodoGuardadoOuOutros(q.value(0).toInt()).rotulo;
            const double soma = q.value(1).toDouble();
            // Adds instead of assigning, because a document payment or another method code may
            // already have created this label. The receipt label is used as it stands, so it
            // shares an entry with document payments only when it equals their upper-case key.
            f.recebimentos[rotulo] += soma;
            f.nRecibos += q.value(2).toInt();
            f.totalRecibos += soma;
        }
    }
    // Summed from the merged map, so receipts are counted once: 100 from documents and 30 from
    // receipts give 130 here, with 30 in totalRecibos.
    for (double v : f.recebimentos)
        f.totalRecebido += v;
    return {};
}

// Gross amount per rate; lines priced without VAT are brought to gross.
Feito mapaIva(const QSqlDatabase &db, const QString &dia, FigurasAuditoria &f)
{
    // A floating-point key works here only because each rate is rounded before the lookup. The map
    // also keeps the rates in ascending order for the printed table.
    QMap<double, double> porTaxa;
    {
        QSqlQuery q(db);
        // A line of 100 at 23% stored without VAT counts as 123; a null com_iva falls to the ELSE
        // and counts as gross. Dividing by 100.0 keeps the fraction, which SQLite would drop
        // between two integers. ABS removes the stored sign, so the document type alone decides it
        // below. Lines whose opr is neither 1 nor null are left out.
        if (!q.prepare(QStringLiteral("SELECT d.doc_type, l.iva, SUM(CASE WHEN l.com_iva = 0 THEN ABS(l.valor) * "
                                      "(1 + l.iva / 100.0) ELSE ABS(l.valor) END) FROM doc_linhas l JOIN docs d ON "
                                      "d.id = l.doc_id WHERE d.d_doc = ? AND d.anulado = 0 AND d.doc_type IN %1 AND "
                                      "(l.opr = 1 OR l.opr IS NULL) GROUP BY d.doc_type, l.iva")
                           .arg(QLatin1String(kTipos))))
            return Falha{textoErroSql(q)};
        q.addBindValue(dia);
        if (!q.exec())
            return Falha{textoErroSql(q)};
        while (q.next()) {
            const double taxa = arredondarCasas(q.value(1).toDouble(), 2);
            const double soma = q.value(2).toDouble();
            // Credit notes reduce the rate's gross and the other types raise it: 123.00 invoiced
            // and 24.60 credited at 23% leave 98.40.
            porTaxa[taxa] += q.value(0).toString() == QLatin1String("NC") ? -soma : soma;
        }
    }
    for (auto it = porTaxa.cbegin(); it != porTaxa.cend(); ++it) {
        const double taxa = it.key();
        const double t = it.value();
        // The base is worked back from the gross and rounded to cents; the VAT is what remains,
        // not a second calculation from the rate, so the two add up to the gross in cents. A gross
        // of 10.00 at 23% gives a base of 8.13 and VAT of 1.87.
        const double baseCent = double(emCentimos(t / (taxa / 100.0 + 1.0)));
        const double ivaCent = double(emCentimos(t - baseCent / 100.0));
        QVariantMap linha;
        linha.insert(QStringLiteral("taxa"), taxa);
        linha.insert(QStringLiteral("base"), baseCent / 100.0);
        linha.insert(QStringLiteral("iva"), ivaCent / 100.0);
        // Kept unrounded; valor() rounds it when it is printed.
        linha.insert(QStringLiteral("total"), t);
        f.mapaIva.append(linha);
        // Base and VAT totals add the rounded amounts of each rate, so the footer agrees with the
        // rows above it.
        f.totBase += baseCent / 100.0;
        f.totIva += ivaCent / 100.0;
        f.totBruto += t;
    }
    return {};
}

// Every figure of the day, or the reason of the first read that failed.
Resultado<FigurasAuditoria> figurasDoDia(const QSqlDatabase &db, const QString &dia)
{
    FigurasAuditoria f;
    // The id settles the order of documents with the same h_doc. On a day with one document, both
    // reads return that document.
    const Resultado<QVariantMap> primeiro = resumoDoc(db, dia, QStringLiteral("h_doc ASC, id ASC"));
    if (!primeiro)
        return Falha{primeiro.erro()};
    const Resultado<QVariantMap> ultimo = resumoDoc(db, dia, QStringLiteral("h_doc DESC, id DESC"));
    if (!ultimo)
        return Falha{ultimo.erro()};
    f.primeiro = *primeiro;
    f.ultimo = *ultimo;
    // The helpers write straight into the local f. On failure only the reason is returned, so
    // half-filled figures do not leave this function.
    if (const Feito n = contarDocumentosDia(db, dia, f); !n)
        return Falha{n.erro()};
    if (const Feito rec = somarRecebimentos(db, dia, f); !rec)
        return Falha{rec.erro()};
    if (const Feito iva = mapaIva(db, dia, f); !iva)
        return Falha{iva.erro()};
    return f;
}

// The first or last document of the day: its reference and time, its total.
void blocoDocumento(QStringList &l, const QString &chave, const QVariantMap &doc, const QString &moeda)
{
    l << I18n::t(chave);
    if (doc.isEmpty()) {
        l << QStringLiteral("  ") + I18n::t(QStringLiteral("gestao.aud_sem_docs"));
        return;
    }
    l << rotuloValor(QStringLiteral("  ") + doc.value(QStringLiteral("ref")).toString(),
                     doc.value(QStringLiteral("hora")).toString());
    // For a document that is not cancelled the label is only the indent, and the total still lands
    // at the right edge.
    l << rotuloValor(QStringLiteral("  ") + (doc.value(QStringLiteral("anulado")).toBool()
                                                 ? I18n::t(QStringLiteral("gestao.aud_anulado"))
                                                 : QString()),
                     valor(doc.value(QStringLiteral("total")).toDouble()) + moeda);
}

// The shop, the moment of the request, the period and the station.
void linhasCabecalho(QStringList &l, DatabaseManager &db, const QDateTime &agora, const FigurasAuditoria &f)
{
    const QString igual(kLargura, QLatin1Char('='));
    // The second name is used when the fiscal one is empty or only blanks.
    QString nomeLoja = db.configStr(QStringLiteral("loja_nome_fiscal"));
    if (nomeLoja.trimmed().isEmpty())
        nomeLoja = db.configStr(QStringLiteral("loja_nome"));
    l << centrada(nomeLoja);
    l << centrada(QStringLiteral("NIF: ") + db.configStr(QStringLiteral("loja_nif")));
    l << igual << centrada(I18n::t(QStringLiteral("gestao.aud_titulo"))) << igual;
    l << rotuloValor(I18n::t(QStringLiteral("gestao.aud_pedido")), agora.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    // The period starts at the first document's time, not at midnight, and ends at the moment of
    // the request. Without documents the start is shown as dashes.
    l << rotuloValor(I18n::t(QStringLiteral("gestao.aud_periodo")),
                     (f.primeiro.isEmpty() ? QStringLiteral("--:--:--") : f.primeiro.value(QStringLiteral("hora")).toString())
                         + QStringLiteral(" - ") + agora.time().toString(QStringLiteral("HH:mm:ss")));
    l << rotuloValor(I18n::t(QStringLiteral("gestao.aud_posto")), QString::number(db.postoAtual()));
}

// Methods come out in label order, as QMap iterates. The receipts line is an "of which" note under
// them: its amount is already inside the methods and the total.
void linhasRecebimentos(QStringList &l, const FigurasAuditoria &f, const QString &moeda)
{
    l << I18n::t(QStringLiteral("gestao.aud_recebimentos"));
    if (f.recebimentos.isEmpty())
        l << QStringLiteral("  ") + I18n::t(QStringLiteral("gestao.aud_sem_recebimentos"));
    for (auto it = f.recebimentos.cbegin(); it != f.recebimentos.cend(); ++it)
        l << rotuloValor(QStringLiteral("  ") + it.key(), valor(it.value()));
    if (f.nRecibos > 0)
        l << rotuloValor(QStringLiteral("  ")
                             + I18n::t(QStringLiteral("gestao.aud_dos_quais_recibos"),
                                       {{QStringLiteral("n"), f.nRecibos}}),
                         valor(f.totalRecibos));
    l << rotuloValor(QStringLiteral("  TOTAL"), valor(f.totalRecebido) + moeda);
}

// Rate and base form the left half, VAT and gross the right half. "  23,00%" has 8 characters and
// is padded to 9, followed by the base in 9. Justifying pads but does not cut, so a wider number
// shifts its row.
void linhasMapaIva(QStringList &l, const FigurasAuditoria &f)
{
    l << I18n::t(QStringLiteral("gestao.aud_mapa_iva"));
    l << rotuloValor(QStringLiteral("  Taxa      Base"), QStringLiteral("IVA        Total"));
    for (const QVariant &v : f.mapaIva) {
        const QVariantMap m = v.toMap();
        const QString rotulo = QStringLiteral("  %1%").arg(valor(m.value(QStringLiteral("taxa")).toDouble()))
                                   .leftJustified(9, QLatin1Char(' '))
                               + valor(m.value(QStringLiteral("base")).toDouble()).rightJustified(9, QLatin1Char(' '));
        const QString val = valor(m.value(QStringLiteral("iva")).toDouble()).rightJustified(9, QLatin1Char(' '))
                            + valor(m.value(QStringLiteral("total")).toDouble()).rightJustified(11, QLatin1Char(' '));
        l << rotuloValor(rotulo, val);
    }
    // "  TOTAL  " is nine characters long, the width of the padded rate column, which keeps the
    // totals under their columns.
    l << rotuloValor(QStringLiteral("  TOTAL  ") + valor(f.totBase).rightJustified(9, QLatin1Char(' ')),
                     valor(f.totIva).rightJustified(9, QLatin1Char(' ')) + valor(f.totBruto).rightJustified(11, QLatin1Char(' ')));
}

// The report's 40-column text.
QString textoAuditoria(DatabaseManager &db, const QDateTime &agora, const FigurasAuditoria &f)
{
    const QString moeda = AppFiscal::moedaSufixo();
    const QString traco(kLargura, QLatin1Char('-'));
    QStringList l;
    linhasCabecalho(l, db, agora, f);
    l << traco;
    blocoDocumento(l, QStringLiteral("gestao.aud_primeiro"), f.primeiro, moeda);
    blocoDocumento(l, QStringLiteral("gestao.aud_ultimo"), f.ultimo, moeda);
    l << rotuloValor(I18n::t(QStringLiteral("gestao.aud_n_docs")),
                     QStringLiteral("%1 (%2 %3)").arg(f.nDocs).arg(f.nAnulados).arg(I18n::t(QStringLiteral("gestao.aud_anulados"))));
    l << traco;
    linhasRecebimentos(l, f, moeda);
    l << traco;
    linhasMapaIva(l, f);
    l << QString(kLargura, QLatin1Char('='));
    l << centrada(I18n::t(QStringLiteral("gestao.aud_nota")));
    // Two empty entries make the joined text end in two line breaks.
    l << QString() << QString();
    return l.join(QLatin1Char('\n'));
}

} // namespace

// The answer has "ok" false and a message in "erro", or "ok" true with the figures and the text.
// The figures are raw numbers; only "texto" is formatted.
QVariantMap DatabaseManager::auditoriaAtQml(int operadorId)
{
    QVariantMap r;
    if (modoTerminal()) {
        r.insert(QStringLiteral("ok"), false);
        r.insert(QStringLiteral("erro"), I18n::t(QStringLiteral("gestao.saft_terminal")));
        return r;
    }
    // One clock reading gives the day queried, the printed moment and the end of the period. With
    // separate readings, a request around midnight could read one day and print another.
    const QDateTime agora = Relogio::agora();
    const QString dia = agora.date().toString(QStringLiteral("yyyy-MM-dd"));
    const Resultado<FigurasAuditoria> lidas = figurasDoDia(m_db, dia);
    if (!lidas) {
        // A figure that could not be read is never printed as nothing.
        qWarning().noquote() << "Auditoria AT: relatório não feito —" << lidas.erro();
        r.insert(QStringLiteral("ok"), false);
        r.insert(QStringLiteral("erro"),
                 I18n::t(QStringLiteral("gestao.aud_erro_leitura"), {{QStringLiteral("erro"), lidas.erro()}}));
        return r;
    }
    const FigurasAuditoria &f = *lidas;
    const QString texto = textoAuditoria(*this, agora, f);

    // Reached only after every figure was read, so a failed request makes no entry here. On a day
    // without documents both references are empty. The arguments go in one arg() call, so a
    // percent sign inside a reference is not taken for a placeholder.
    auditoriaGravarQml(QStringLiteral("auditoria_at"), operadorId, QStringLiteral("docs"), 0, QString(),
                       QStringLiteral("%1 docs, %2 a %3")
                           .arg(QString::number(f.nDocs), f.primeiro.value(QStringLiteral("ref")).toString(),
                                f.ultimo.value(QStringLiteral("ref")).toString()),
                       QStringLiteral("Pedido de auditoria AT"));

    r.insert(QStringLiteral("ok"), true);
    r.insert(QStringLiteral("primeiro"), f.primeiro);
    r.insert(QStringLiteral("ultimo"), f.ultimo);
    r.insert(QStringLiteral("n_docs"), f.nDocs);
    r.insert(QStringLiteral("recebimentos"), f.totalRecebido);
    r.insert(QStringLiteral("mapa_iva"), f.mapaIva);
    r.insert(QStringLiteral("texto"), texto);
    return r;
}
