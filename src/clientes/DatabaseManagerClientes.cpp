/*
 * Reads and saves customers, sums what they owe and looks up operator names. Each of these methods
 * first asks for a remote server: on a terminal the call is forwarded, otherwise it runs on m_db.
 * Local reads set the caller's flag to true only once the query has run, which separates a failed
 * read from an empty answer. Saving relies on that flag when it looks the customer up inside its
 * own write. The Qml methods wrap the others, turn records into maps and drop the read flag.
 */
#include "db/DatabaseManager.h"

#include "clientes/Cliente.h"
#include "clientes/LimiteCreditoCliente.h"
#include "db/Arredondamento.h"
#include "db/ErroSql.h"
#include "db/EscritaBd.h"
#include "db/ServidorRemoto.h"
#include "fiscal/ModuloFiscal.h"
#include "db/TextoSemControlo.h"
#include "i18n/I18n.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {

// Open amount of a customer's invoices, in the statement that lists them.
// The "pendente <> 0" term does not change the sum; it lets an index that
// holds only open invoices answer the sub-select.
const char *kSaldoSubSelect =
    "COALESCE((SELECT SUM(d.pendente) FROM docs d WHERE d.contribuinte = c.contribuinte "
    "AND d.doc_type = 'FT' AND d.anulado = 0 AND d.pendente <> 0), 0)";

} // namespace

// The query must stand on a valid row. A column the query did not select has index -1 and reads as
// an invalid QVariant, so it becomes an empty text, 0 or false; ativo would then be false despite
// the struct's default of true.
Cliente clienteDeQuery(const QSqlQuery &q)
{
    const QSqlRecord r = q.record();
    auto texto = [&](const char *col) { return q.value(r.indexOf(QLatin1String(col))).toString(); };
    Cliente c;
    c.id = q.value(r.indexOf(QStringLiteral("id"))).toInt();
    c.contribuinte = texto("contribuinte");
    c.nome = texto("nome");
    c.morada = texto("morada");
    c.cod_postal = texto("cod_postal");
    c.localidade = texto("localidade");
    c.telefone = texto("telefone");
    c.email = texto("email");
    c.limite_credito = q.value(r.indexOf(QStringLiteral("limite_credito"))).toDouble();
    c.ativo = q.value(r.indexOf(QStringLiteral("ativo"))).toInt() != 0;
    c.sincronizado = q.value(r.indexOf(QStringLiteral("sincronizado"))).toInt() != 0;
    return c;
}

QVariantMap clienteParaMapa(const Cliente &c)
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), c.id);
    m.insert(QStringLiteral("contribuinte"), c.contribuinte);
    m.insert(QStringLiteral("nome"), c.nome);
    m.insert(QStringLiteral("morada"), c.morada);
    m.insert(QStringLiteral("cod_postal"), c.cod_postal);
    m.insert(QStringLiteral("localidade"), c.localidade);
    m.insert(QStringLiteral("telefone"), c.telefone);
    m.insert(QStringLiteral("email"), c.email);
    m.insert(QStringLiteral("limite_credito"), c.limite_credito);
    m.insert(QStringLiteral("ativo"), c.ativo);
    m.insert(QStringLiteral("sincronizado"), c.sincronizado);
    m.insert(QStringLiteral("saldo"), c.saldo);
    // Trimmed before the test, so an address of blanks counts as missing, as it does when the
    // customer is saved.
    m.insert(QStringLiteral("completo"), !c.morada.trimmed().isEmpty() && !c.cod_postal.trimmed().isEmpty()
                                             && !c.localidade.trimmed().isEmpty());
    return m;
}

// Lists active customers by name, at most 300, with what each one owes. A blank filter adds no
// condition, so it lists from the start of the alphabet.
QList<Cliente> DatabaseManager::clientesListar(const QString &filtro, bool *ok)
{
    // terminal: "clientes_listar" with the untrimmed filter (5000 ms); empty list on failure.
    if (ServidorRemoto *s = servidorRemoto()) {
        bool lido = false;
        QList<Cliente> r = s->clientesListar(filtro, &lido);
        leituraRemota(lido, ok);
        return r;
    }
    // Cleared first, so that each early return below reports a failed read.
    if (ok)
        *ok = false;
    const QString f = filtro.trimmed();
    // The alias c is required: the sub-select refers to c.contribuinte to tie the invoices to the
    // row being listed.
    QString sql = QStringLiteral("SELECT c.*, ") + QLatin1String(kSaldoSubSelect)
        + QStringLiteral(" AS saldo FROM clientes c WHERE c.ativo = 1");
    if (!f.isEmpty())
        sql += QStringLiteral(" AND (c.nome LIKE ? OR c.contribuinte LIKE ?)");
    sql += QStringLiteral(" ORDER BY c.nome LIMIT 300");

    QList<Cliente> r;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        definirUltimoErro(textoErroSql(q));
        return r;
    }
    if (!f.isEmpty()) {
        // The filter matches anywhere in the name or the tax number: " silva " is trimmed and
        // bound as "%silva%", once for each placeholder. The condition and these two binds depend
        // on the same test of f.
        const QString padrao = QLatin1Char('%') + f + QLatin1Char('%');
        q.addBindValue(padrao);
        q.addBindValue(padrao);
    }
    if (!q.exec()) {
        definirUltimoErro(textoErroSql(q));
        return r;
    }
    const int colSaldo = q.record().indexOf(QStringLiteral("saldo"));
    while (q.next()) {
        Cliente c = clienteDeQuery(q);
        // clienteDeQuery does not read the computed column, so it is set here, rounded because a
        // sum of doubles can end up as 0.30000000000000004 instead of 0.3.
        c.saldo = arredondarCentimos(q.value(colSaldo).toDouble());
        r << c;
    }
    if (ok)
        *ok = true;
    return r;
}

// There are three outcomes: true when found, false with lido true when no such customer exists,
// and false with lido false when the read failed. Inactive customers are found too. Locally, out
// is written only when a row is found.
bool DatabaseManager::clienteObter(const QString &contribuinte, Cliente &out, bool *lido)
{
    // terminal: "cliente_obter" with the untrimmed tax number (5000 ms); false on failure.
    if (ServidorRemoto *s = servidorRemoto()) {
        bool ok = false;
        const bool achado = s->clienteObter(contribuinte, out, &ok);
        leituraRemota(ok, lido);
        return achado;
    }
    if (lido)
        *lido = false;
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT * FROM clientes WHERE contribuinte = ? LIMIT 1"))) {
        definirUltimoErro(textoErroSql(q));
        return false;
    }
    q.addBindValue(contribuinte.trimmed());
    if (!q.exec()) {
        definirUltimoErro(textoErroSql(q));
        return false;
    }
    if (lido)
        *lido = true;
    if (!q.next())
        return false;
    out = clienteDeQuery(q);
    out.saldo = 0.0;
    return true;
}

// Cleans and checks the texts, then looks the customer up by tax number inside the write and
// updates or inserts accordingly. The id in c is not used here; the row to update comes from that
// lookup.
bool DatabaseManager::clienteGravar(const Cliente &c, QString &erro, int operadorId)
{
    // terminal: "cliente_gravar" with the customer object (10000 ms); on failure the
    // station network's error text, or "sem ligação ao servidor".
    if (ServidorRemoto *s = servidorRemoto())
        return s->clienteGravar(c, erro);
    // The customer's texts enter invoices and slips: no control or
    // bidirectional-override characters.
    const QString nif = textoSemControlo(c.contribuinte).trimmed();
    const QString nome = textoSemControlo(c.nome).trimmed();
    const QString morada = textoSemControlo(c.morada).trimmed();
    const QString codPostal = textoSemControlo(c.cod_postal).trimmed();
    const QString localidade = textoSemControlo(c.localidade).trimmed();
    // Tested after cleaning, so a field holding only control characters or blanks is refused as
    // empty. Telephone and email may be empty.
    if (nif.isEmpty() || nome.isEmpty() || morada.isEmpty() || codPostal.isEmpty() || localidade.isEmpty()) {
        erro = I18n::t(QStringLiteral("erro.ft_cliente_incompleto"));
        return false;
    }
    if (nif == kNifGenerico) {
        erro = I18n::t(QStringLiteral("erro.cliente_nif_generico"));
        return false;
    }

    // Insert or update is decided under the write lock: a customer the
    // catalogue pull adds meanwhile is updated, never inserted twice. The
    // limit's check and its audit row go with the write.
    EscritaBd e(m_db, erro, [this](const QString &texto) { definirUltimoErro(texto); },
                QStringLiteral("cliente_gravar"));
    if (!e.aberta())
        return false;
    Cliente existente;
    bool lido = false;
    const bool encontrado = clienteObter(nif, existente, &lido);
    // A failed read must stop here: taken as "not found", it would lead to inserting a customer
    // who may already exist.
    if (!lido) {
        erro = ultimoErro();
        return false;
    }
    const double limite = limiteCreditoAGravar(*this, operadorId, c.limite_credito, encontrado ? &existente : nullptr);

    QSqlQuery q(m_db);
    bool ok;
    if (encontrado) {
        // Sets ativo to 1, so saving an inactive customer makes it active again. The tax number is
        // left as it is, since it was the key of the lookup.
        ok = q.prepare(QStringLiteral(
            "UPDATE clientes SET nome = ?, morada = ?, cod_postal = ?, localidade = ?, telefone = ?, "
            "email = ?, limite_credito = ?, ativo = 1, sync_pendente = 1 WHERE id = ?"));
    } else {
        ok = q.prepare(QStringLiteral(
            "INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade, telefone, email, "
            "limite_credito, ativo, sincronizado, sync_pendente) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, 0, 1)"));
        // Placeholders are bound by position. The INSERT starts with the tax number, the UPDATE
        // ends with the id, and the seven values between them are shared, so their order must stay
        // the same in both statements.
        if (ok)
            q.addBindValue(nif.left(20));
    }
    if (!ok) {
        erro = textoErroSql(q);
        return false;
    }
    q.addBindValue(nome.left(120));
    q.addBindValue(morada.left(150));
    q.addBindValue(codPostal.left(20));
    q.addBindValue(localidade.left(80));
    q.addBindValue(textoSemControlo(c.telefone).trimmed().left(30));
    q.addBindValue(textoSemControlo(c.email).trimmed().left(120));
    q.addBindValue(limite);
    if (encontrado)
        q.addBindValue(existente.id);
    if (!q.exec()) {
        erro = textoErroSql(q);
        return false;
    }
    // Called before confirmar() and with the old limit taken from the record read earlier; a new
    // customer counts as having had 0. lastInsertId() is meaningful only after the INSERT, hence
    // the choice of id.
    auditarLimiteCredito(*this, operadorId, encontrado ? existente.id : q.lastInsertId().toInt(), nome.left(120),
                         nif, encontrado ? existente.limite_credito : 0.0, limite);
    return e.confirmar();
}

// Adds up the open amounts under the same conditions as kSaldoSubSelect; change both together, or
// the list and the single balance will disagree.
double DatabaseManager::clienteSaldo(const QString &contribuinte, bool *ok)
{
    // terminal: "cliente_saldo" with the untrimmed tax number (5000 ms); 0 on failure.
    if (ServidorRemoto *s = servidorRemoto()) {
        bool lido = false;
        const double saldo = s->clienteSaldo(contribuinte, &lido);
        leituraRemota(lido, ok);
        return saldo;
    }
    if (ok)
        *ok = false;
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT COALESCE(SUM(pendente), 0) FROM docs WHERE contribuinte = ? "
                                  "AND doc_type = 'FT' AND anulado = 0 AND pendente <> 0"))) {
        definirUltimoErro(textoErroSql(q));
        return 0.0;
    }
    q.addBindValue(contribuinte.trimmed());
    // The aggregate returns a row even for a customer without open invoices, where COALESCE makes
    // it 0. A missing row is therefore a failure, not a zero balance.
    if (!q.exec() || !q.next()) {
        definirUltimoErro(textoErroSql(q));
        return 0.0;
    }
    if (ok)
        *ok = true;
    return arredondarCentimos(q.value(0).toDouble());
}

// A failed read comes back as 0 here, the same as a customer who owes nothing.
double DatabaseManager::clienteSaldoQml(const QString &contribuinte)
{
    return clienteSaldo(contribuinte, nullptr);
}

// An unknown id gives an empty name with lido true; a failed local query gives an empty name with
// lido false.
QString DatabaseManager::nomeOperador(int operadorId, bool *lido)
{
    if (ServidorRemoto *s = servidorRemoto()) {
        bool ok = false;
        QString nome = s->nomeOperador(operadorId, &ok);
        leituraRemota(ok, lido);
        return nome;
    }
    if (lido)
        *lido = false;
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT nome FROM utilizadores WHERE id = ?"))) {
        definirUltimoErro(textoErroSql(q));
        return QString();
    }
    q.addBindValue(operadorId);
    if (!q.exec()) {
        definirUltimoErro(textoErroSql(q));
        return QString();
    }
    if (lido)
        *lido = true;
    return q.next() ? q.value(0).toString() : QString();
}

QString DatabaseManager::nomeOperadorQml(int operadorId)
{
    return nomeOperador(operadorId, nullptr);
}

// No flag is passed on, so QML sees an empty list both when nothing matches and when the read
// fails.
QVariantList DatabaseManager::clientesListarQml(const QString &filtro)
{
    QVariantList r;
    const QList<Cliente> lista = clientesListar(filtro);
    for (const Cliente &c : lista)
        r << clienteParaMapa(c);
    return r;
}

QVariantMap DatabaseManager::clienteObterQml(const QString &contribuinte)
{
    QVariantMap r;
    Cliente c;
    const bool ok = clienteObter(contribuinte, c);
    r.insert(QStringLiteral("ok"), ok);
    if (ok) {
        // clienteObter leaves the balance at 0 on a local read, so it takes a second query to fill
        // it.
        c.saldo = clienteSaldoQml(c.contribuinte);
        r.insert(QStringLiteral("cliente"), clienteParaMapa(c));
    }
    return r;
}

// Saves the form's fields and returns either ok with the stored customer or ok false with the
// error text. With novo set, a tax number already found is refused instead of updated.
QVariantMap DatabaseManager::clienteGravarQml(const QVariantMap &dados, bool novo)
{
    auto texto = [&](const char *chave) { return dados.value(QLatin1String(chave)).toString().trimmed(); };
    auto falha = [](const QString &erro) {
        return QVariantMap{{QStringLiteral("ok"), false}, {QStringLiteral("erro"), erro}};
    };

    Cliente c;
    Cliente existente;
    const QString nif = texto("contribuinte");
    const bool encontrado = !nif.isEmpty() && clienteObter(nif, existente);
    // Starting from the stored record keeps what the form does not set, such as id and
    // sincronizado. The texts below are all overwritten, so a key absent from dados clears its
    // field.
    if (encontrado && !novo)
        c = existente;

    c.nome = texto("nome");
    c.contribuinte = nif;
    c.morada = texto("morada");
    c.cod_postal = texto("cod_postal");
    c.localidade = texto("localidade");
    c.telefone = texto("telefone");
    c.email = texto("email");

    const int operadorId = dados.value(QStringLiteral("operador_id")).toInt();
    // Whether it is stored is clienteGravar's to decide, for operadorId.
    c.limite_credito = dados.value(QStringLiteral("limite_credito")).toDouble();

    if (c.nome.isEmpty() || c.contribuinte.isEmpty() || c.morada.isEmpty() || c.cod_postal.isEmpty()
        || c.localidade.isEmpty())
        return falha(I18n::t(QStringLiteral("erro.ft_cliente_incompleto")));
    if (encontrado && novo)
        return falha(I18n::t(QStringLiteral("clientes.nif_ja_existe"),
                             {{QStringLiteral("nome"), existente.nome}}));

    QString erro;
    if (!clienteGravar(c, erro, operadorId))
        return falha(erro);

    Cliente gravado;
    QVariantMap mapa;
    // Read back because the stored record can differ from the form: texts are cleaned and cut to
    // length, and the limit may not be the one asked for.
    if (clienteObter(c.contribuinte, gravado)) {
        gravado.saldo = clienteSaldoQml(gravado.contribuinte);
        mapa = clienteParaMapa(gravado);
    } else {
        // The save has already succeeded, so a failed read back still answers ok, with the values
        // as entered and a balance of 0.
        c.saldo = 0.0;
        mapa = clienteParaMapa(c);
    }
    return QVariantMap{{QStringLiteral("ok"), true}, {QStringLiteral("cliente"), mapa}};
}
