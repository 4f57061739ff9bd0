/*
 * Records payments to a supplier against its purchases marked 'cc', and lists and prints the
 * resulting notes. Saving runs in one transaction: lerAlocacoes turns the requested lines into one
 * allocation per purchase, then come the number, the note, its lines with the raised paid amounts,
 * the cash payment if there is one, and the audit line. The confirmation comes last, and a return
 * before it answers ok=false with a reason. The printed text is built from the stored rows, so a
 * new note and a later reprint go through the same code.
 */
#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "caixa/DbCaixa.h"
#include "caixa/EstadoCaixa.h"
#include "db/Arredondamento.h"
#include "db/DbTexto.h"
#include "db/ErroSql.h"
#include "db/TransacaoBd.h"
#include "db/ValidacaoNumeros.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/TextoTalao.h"
#include "i18n/I18n.h"
#include "stock/DocumentosStock.h"
#include "stock/NumeroDocumentoStock.h"
#include "db/DbUid.h"

#include <QDate>
#include <QDebug>
#include <QSqlQuery>

namespace {

// Width of the printed note in characters. The fixed widths in liquidacaoTextoQml add up to it: 21
// + 14 + 7 for a purchase line, 10 + 32 for the total.
constexpr int kColunasNota = 42;

// One purchase and what this note pays of it. The identifying fields are read once from compras;
// valor grows when further lines name the same purchase.
struct Alocacao {
    qint64 compraId = 0;
    QString uid;
    QString ref;
    QString referencia;
    double valor = 0.0;
    // What was owed before this note, total - pago as read; rounding is left to the comparison.
    double divida = 0.0;
};

// The purchases of fornUid that linhas pay, each once: amounts for one
// purchase named more than once are added up before the comparison with what
// it owes. The refusal, or empty; fornNome takes a purchase's supplier name
// when it is empty.
QString lerAlocacoes(const QSqlDatabase &db, const QVariantList &linhas, const QString &fornUid, QString &fornNome,
                     QList<Alocacao> &alocacoes)
{
    QSqlQuery compra(db);
    compra.prepare(QStringLiteral("SELECT COALESCE(uid,''), posto, numero, COALESCE(referencia,''), total - pago, "
                                  "COALESCE(fornecedor_nome,'') FROM compras "
                                  "WHERE id = ? AND fornecedor_uid = ? AND pagamento = 'cc'"));
    for (const QVariant &v : linhas) {
        const QVariantMap l = v.toMap();
        const qint64 id = l.value(QStringLiteral("compra_id")).toLongLong();
        QString erroValor;
        // Checked before the skip below, so a bad amount refuses the note even on a line without a
        // purchase id.
        if (!numeroValido(CamposNumericos::ValorLiquidacao, l.value(QStringLiteral("valor")).toDouble(), erroValor))
            return erroValor;
        const double valor = arredondarCentimos(l.value(QStringLiteral("valor")).toDouble());
        // A line whose amount rounds to zero pays nothing and is left out, for example 0.004.
        if (id < 1 || valor <= 0.0)
            continue;
        int indice = -1;
        // The list holds an id at most once, so there is one match or none and the scan need not
        // stop early.
        for (int i = 0; i < alocacoes.size(); ++i)
            if (alocacoes.at(i).compraId == id)
                indice = i;
        if (indice < 0) {
            // The supplier is part of the condition: an id that belongs to another supplier, or a
            // purchase not marked 'cc', finds no row and stays out of the note.
            compra.addBindValue(id);
            compra.addBindValue(fornUid);
            if (!compra.exec() || !compra.next())
                continue;
            Alocacao a;
            a.compraId = id;
            a.uid = compra.value(0).toString();
            a.ref = referenciaDocStock(QStringLiteral("CP"), compra.value(1).toInt(), compra.value(2).toInt());
            a.referencia = compra.value(3).toString();
            a.divida = compra.value(4).toDouble();
            if (fornNome.isEmpty())
                fornNome = compra.value(5).toString();
            // The values are copied by now; this ends the read so that no row stays open while the
            // remaining lines are handled.
            compra.finish();
            alocacoes.append(a);
            indice = int(alocacoes.size()) - 1;
        }
        // Taken after the append, which may move the list's elements and would invalidate an
        // earlier reference.
        Alocacao &a = alocacoes[indice];
        // With 50.00 owed, lines of 30.00 and 20.00 reach 50.00 and pass; lines of 30.00 and 25.00
        // reach 55.00 and refuse the whole note, though neither exceeds the debt alone.
        const double novo = arredondarCentimos(a.valor + valor);
        if (valorMaior(novo, arredondarCentimos(a.divida))) {
            return I18n::t(QStringLiteral("cs.liq_erro_excede"),
                           {{QStringLiteral("ref"), a.ref}, {QStringLiteral("divida"), AppFiscal::fmtMoeda(a.divida)}});
        }
        a.valor = novo;
    }
    return QString();
}

} // namespace

// On success the answer holds ok, id, ref, total and the printable texto. An operador_id of zero
// or less means no operator: it is not checked, and the note stores NULL.
QVariantMap DatabaseManager::liquidacaoGravarQml(const QVariantMap &dados, int operador_id)
{
    QVariantMap r{{QStringLiteral("ok"), false}};
    // ok is already false in r, so a refusal needs only its text.
    auto recusar = [&](const QString &texto) {
        r.insert(QStringLiteral("erro"), texto);
        return r;
    };
    if (modoTerminal())
        return recusar(I18n::t(QStringLiteral("stock.erro_terminal")));
    if (operador_id > 0) {
        const QString erro = verificarOperador(operador_id);
        if (!erro.isEmpty())
            return recusar(erro);
    }

    const QString fornUid = dados.value(QStringLiteral("fornecedor_uid")).toString();
    // A missing or empty means is cash; an unknown code is refused rather than
    // taken out of the till.
    QString meio = dados.value(QStringLiteral("meio")).toString();
    if (meio.isEmpty())
        meio = QStringLiteral("numerario");
    // The code is stored as it stands, and liquidacaoTextoQml looks up the text cs.meio_ plus the
    // code, so a new entry here needs a text under that key.
    static const QStringList meios{QStringLiteral("numerario"), QStringLiteral("transferencia"),
                                   QStringLiteral("cheque"), QStringLiteral("mb")};
    if (!meios.contains(meio))
        return recusar(I18n::t(QStringLiteral("cs.liq_erro_meio")));

    // What each purchase still owes is read under the note's write lock, so
    // no other writer pays it between the check and the note.
    TransacaoBd transacao(m_db);
    if (!transacao.aberta())
        return recusar(transacao.erro());
    const bool numerario = meio == QLatin1String("numerario");
    // Cash needs both the setting and an open till. Both are asked before anything is written,
    // although the till payment itself comes after the note and its lines.
    if (numerario) {
        if (!comprasPagCaixaPermitido())
            return recusar(I18n::t(QStringLiteral("cs.pag_caixa_desligado")));
        if (!caixaEstado(1).aberta)
            return recusar(I18n::t(QStringLiteral("erro.caixa_nao_aberta")));
    }

    // Without a row in fornecedores both stay empty. lerAlocacoes can then take the name from a
    // purchase; fornNif has no such second source.
    QString fornNome;
    QString fornNif;
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("SELECT nome, COALESCE(contribuinte,'') FROM fornecedores WHERE uid = ?"));
        q.addBindValue(fornUid);
        if (q.exec() && q.next()) {
            fornNome = q.value(0).toString();
            fornNif = q.value(1).toString();
        }
    }
    if (fornUid.isEmpty())
        return recusar(I18n::t(QStringLiteral("compras.erro_fornecedor")));

    QList<Alocacao> alocacoes;
    if (const QString recusa = lerAlocacoes(m_db, dados.value(QStringLiteral("linhas")).toList(), fornUid, fornNome,
                                            alocacoes);
        !recusa.isEmpty())
        return recusar(recusa);
    double soma = 0.0;
    for (const Alocacao &a : qAsConst(alocacoes))
        soma += a.valor;
    // Rounded again because adding doubles leaves a residue: 0.10 + 0.20 gives
    // 0.30000000000000004, and this total is stored, paid from the till and audited.
    const double total = arredondarCentimos(soma);
    if (alocacoes.isEmpty() || total <= 0.0)
        return recusar(I18n::t(QStringLiteral("cs.liq_erro_sem_linhas")));

    const int posto = postoAtual();
    // One reading of the clock serves date and time, so a note saved around midnight cannot pair
    // one day's date with the other day's time.
    const QDateTime agora = Relogio::agora();

    // From here on a failure is logged as well as returned, and the transaction is left
    // unconfirmed.
    auto falhar = [&](const QString &erro) {
        qWarning().noquote() << "Liquidações: nota não gravada —" << erro;
        return recusar(erro);
    };

    // A number that cannot be read is not guessed: the note is not saved.
    QString erroNumero;
    // Read in the same transaction that inserts the note, so the number and the row using it
    // belong to one unit of work.
    const int numero = proximoNumeroStock(m_db, QStringLiteral("liquidacoes"), posto, QString(), &erroNumero);
    if (numero <= 0)
        return falhar(erroNumero);

    qint64 liqId = 0;
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral(
            "INSERT INTO liquidacoes (uid, posto, numero, data, hora, fornecedor_uid, fornecedor_nome, fornecedor_nif, "
            "total, meio, referencia, obs, num_operador) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        q.addBindValue(db_novoUid());
        q.addBindValue(posto);
        q.addBindValue(numero);
        q.addBindValue(agora.toString(QStringLiteral("yyyy-MM-dd")));
        q.addBindValue(agora.toString(QStringLiteral("HH:mm:ss")));
        q.addBindValue(fornUid);
        q.addBindValue(fornNome);
        q.addBindValue(textoOuNulo(fornNif));
        q.addBindValue(total);
        q.addBindValue(meio);
        q.addBindValue(textoOuNulo(dados.value(QStringLiteral("referencia")).toString().left(60)));
        q.addBindValue(textoOuNulo(dados.value(QStringLiteral("obs")).toString().left(255)));
        // The null carries the integer type, as the column otherwise receives an operator id.
        q.addBindValue(operador_id > 0 ? QVariant(operador_id) : QVariant(QMetaType(QMetaType::Int)));
        if (!q.exec())
            return falhar(textoErroSql(q));
        // This id ties the lines and the audit entry to the note, and is what the caller gets
        // back.
        liqId = q.lastInsertId().toLongLong();
    }

    QSqlQuery linha(m_db);
    linha.prepare(QStringLiteral("INSERT INTO liquidacao_linhas (liquidacao_id, compra_id, compra_uid, compra_ref, "
                                 "compra_referencia, valor) VALUES (?,?,?,?,?,?)"));
    QSqlQuery pago(m_db);
    // Adds to earlier payments instead of replacing them: with total 100 and pago 40, a line of 60
    // gives 100 and the debt read next time is 0. ROUND keeps residues from building up over many
    // part payments.
    pago.prepare(QStringLiteral("UPDATE compras SET pago = ROUND(pago + ?, 2) WHERE id = ?"));
    // Both statements are prepared once. Binding starts again at the first placeholder after an
    // exec, so the order of the binds must follow the placeholders.
    for (const Alocacao &a : qAsConst(alocacoes)) {
        linha.addBindValue(liqId);
        linha.addBindValue(a.compraId);
        linha.addBindValue(a.uid);
        linha.addBindValue(a.ref);
        linha.addBindValue(a.referencia);
        linha.addBindValue(a.valor);
        if (!linha.exec())
            return falhar(textoErroSql(linha));
        pago.addBindValue(a.valor);
        pago.addBindValue(a.compraId);
        if (!pago.exec())
            return falhar(textoErroSql(pago));
    }

    const QString ref = referenciaDocStock(QStringLiteral("NL"), posto, numero);
    // The other means leave the till alone. A failed till payment returns before the confirmation,
    // so the note and the raised paid amounts are not confirmed without it.
    if (numerario) {
        QString erro;
        if (!pagarFornecedorPelaCaixa(*this, operador_id, total, ref, fornNome, erro))
            return falhar(erro);
    }
    // The audit line goes with the note it records.
    auditoriaGravarQml(QStringLiteral("liquidacao"), operador_id, QStringLiteral("liquidacao"), int(liqId), QString(),
                       QString::number(total, 'f', 2), QStringLiteral("%1 — %2 — %3").arg(ref, fornNome, meio));
    // ok turns true only after this has succeeded.
    if (!transacao.confirmar())
        return falhar(transacao.erro());
    r.insert(QStringLiteral("ok"), true);
    r.insert(QStringLiteral("id"), liqId);
    r.insert(QStringLiteral("ref"), ref);
    r.insert(QStringLiteral("total"), total);
    r.insert(QStringLiteral("texto"), liquidacaoTextoQml(liqId));
    return r;
}

QVariantList DatabaseManager::liquidacoesListarQml()
{
    return liquidacoesListarQml(365);
}

// A dias below 2 counts as 1, so 0 or a negative number still lists from yesterday on. The span
// does not lift the limit: at most the 300 notes with the highest ids come back.
QVariantList DatabaseManager::liquidacoesListarQml(int dias)
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // The dates are compared as text, which follows the calendar because they are written as
    // yyyy-MM-dd.
    q.prepare(QStringLiteral(
        "SELECT l.id, l.posto, l.numero, l.data, COALESCE(l.fornecedor_nome,''), l.meio, l.total, "
        "(SELECT COUNT(*) FROM liquidacao_linhas x WHERE x.liquidacao_id = l.id) "
        "FROM liquidacoes l WHERE l.data >= ? ORDER BY l.id DESC LIMIT 300"));
    // By the program's clock (a settlement's date is written from it), not SQLite's.
    q.addBindValue(Relogio::hoje().addDays(-(dias >= 2 ? dias : 1)).toString(QStringLiteral("yyyy-MM-dd")));
    // The positions read here follow the SELECT above, so a column added in the middle shifts
    // them.
    return listarDocumentosStock(q, "Liquidações:", [](const QSqlQuery &l) {
        return QVariantMap{
            {QStringLiteral("id"), l.value(0).toLongLong()},
            {QStringLiteral("ref"), referenciaDocStock(QStringLiteral("NL"), l.value(1).toInt(), l.value(2).toInt())},
            {QStringLiteral("data"), l.value(3).toString()},
            {QStringLiteral("fornecedor"), l.value(4).toString()},
            {QStringLiteral("meio"), l.value(5).toString()},
            {QStringLiteral("total"), l.value(6).toDouble()},
            {QStringLiteral("linhas"), l.value(7).toInt()}};
    });
}

// Supplier name, references and amounts come from the note's own rows, so later changes to the
// supplier or purchase do not alter a reprint. The shop and operator names are looked up at the
// time of printing. An id that is not found gives an empty string.
QString DatabaseManager::liquidacaoTextoQml(qlonglong id)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral(
        "SELECT posto, numero, COALESCE(data,''), COALESCE(hora,''), COALESCE(fornecedor_nome,''), "
        "COALESCE(fornecedor_nif,''), total, COALESCE(meio,''), COALESCE(referencia,''), COALESCE(obs,''), "
        "COALESCE(num_operador,0) FROM liquidacoes WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return QString();

    const QString regra(kColunasNota, QLatin1Char('-'));
    QStringList t;
    const QString loja = configStr(QStringLiteral("loja_nome"), QString()).trimmed();
    if (!loja.isEmpty())
        t << loja;
    t << QStringLiteral("NOTA DE LIQUIDACAO");
    t << referenciaDocStock(QStringLiteral("NL"), q.value(0).toInt(), q.value(1).toInt());
    const QDate data = QDate::fromString(q.value(2).toString(), QStringLiteral("yyyy-MM-dd"));
    // An unreadable date prints as nothing while the time stays; the seconds are cut, 14:05:09
    // becoming 14:05.
    t << (data.isValid() ? data.toString(QStringLiteral("dd/MM/yyyy")) : QString()) + QLatin1Char(' ')
             + q.value(3).toString().left(5);
    t << regra;
    // The label takes 12 characters, so a name cut to 30 just fills the 42.
    t << QStringLiteral("Fornecedor: ") + q.value(4).toString().left(30);
    if (!q.value(5).toString().isEmpty())
        t << QStringLiteral("NIF: ") + q.value(5).toString();
    t << regra;
    t << QStringLiteral("Documento            Doc.fornec.     Valor");

    QSqlQuery l(m_db);
    l.prepare(QStringLiteral("SELECT COALESCE(compra_ref,''), COALESCE(compra_referencia,''), valor "
                             "FROM liquidacao_linhas WHERE liquidacao_id = ? ORDER BY id"));
    l.addBindValue(id);
    if (l.exec()) {
        while (l.next()) {
            // Cutting to 20 and padding to 21 keeps a space after the reference. The amount is
            // padded but not cut, so a long one widens the line instead of losing digits.
            t << l.value(0).toString().left(20).leftJustified(21) + l.value(1).toString().left(14).leftJustified(14)
                     + fmtDecimalVirgula(l.value(2).toDouble()).rightJustified(7);
        }
    }
    t << regra;
    t << QStringLiteral("TOTAL PAGO")
             + AppFiscal::fmtMoeda(q.value(6).toDouble()).rightJustified(32);
    t << QStringLiteral("Meio: ") + I18n::t(QStringLiteral("cs.meio_") + q.value(7).toString());
    if (!q.value(8).toString().isEmpty())
        t << QStringLiteral("Ref.: ") + q.value(8).toString();
    if (!q.value(9).toString().isEmpty())
        t << q.value(9).toString();
    // A note stored without an operator reads as 0 here and gets no operator line.
    const int operador = q.value(10).toInt();
    if (operador >= 1) {
        const QString nome = nomeOperadorQml(operador);
        if (!nome.isEmpty())
            t << QStringLiteral("Operador: ") + nome;
    }
    t << QString();
    t << QStringLiteral("Recebi: ______________________________");
    return t.join(QLatin1Char('\n'));
}
