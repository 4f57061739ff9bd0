/*
 * Records goods lost to waste as a numbered "QB" record and produces its printed slip.
 * registarQuebraQml is the entry for QML: it checks permission, turns the maps into items and
 * calls registarQuebra, which cleans the texts and either forwards to the remote server or goes on
 * to gravarQuebra. There the header, stock movements, lines, total, account closing and audit line
 * are written between e.iniciar and e.confirmar. The ResultadoQuebra that comes back carries the
 * date, number and costed lines, so textoTalaoQuebra builds the slip from it without reading the
 * record again.
 */
#include "db/DatabaseManager.h"

#include "comanda/ItemComanda.h"
#include "comanda/ItemComandaJson.h"
#include "db/Arredondamento.h"
#include "db/ServidorRemoto.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/EmissorDocumento.h"
#include "fiscal/ResultadoQuebra.h"
#include "db/TextoSemControlo.h"
#include "fiscal/TextoTalao.h"
#include "i18n/I18n.h"
#include "db/DbUid.h"
#include "sala/ContaLida.h"

#include <QDateTime>
#include <QDebug>
#include <QSqlError>

namespace {

// Ids below 1 mean "none" and are bound as a typed null, so the column holds NULL instead of an id
// that matches no row: 0 gives NULL, 7 gives 7.
QVariant inteiroOuNulo(int v)
{
    return v < 1 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(v);
}

} // namespace

// These codes serve both as the choice list and as the check in gravarQuebra. A new code also
// needs a text under "comanda.motivo_" plus the code, and "outro" has to stay because gravarQuebra
// falls back to it.
QStringList motivosQuebra()
{
    return {QStringLiteral("validade"), QStringLiteral("danificado"), QStringLiteral("furto_perda"),
            QStringLiteral("outro")};
}

// Pairs each code with its translated label. The code is what has to come back to
// registarQuebraQml; a label sent instead would be recorded as "outro".
QVariantList DatabaseManager::motivosQuebraQml()
{
    QVariantList r;
    for (const QString &c : motivosQuebra()) {
        r << QVariantMap{{QStringLiteral("chave"), c},
                         {QStringLiteral("rotulo"), I18n::t(QStringLiteral("comanda.motivo_") + c)}};
    }
    return r;
}

// Cleaning happens before the split between server and local database, so both paths get the same
// texts. gravarQuebra stores items, note and table name as it receives them, so a caller that goes
// straight to it has to clean them first.
ResultadoQuebra DatabaseManager::registarQuebra(const QList<ItemComanda> &itensRecebidos, const QString &motivo,
                                                const QString &obsRecebida, int operador_id, const ContaLida &conta,
                                                const QString &mesaRecebida, const QString &pedido_uid)
{
    // Texts enter the record without control or bidirectional-override characters.
    const QList<ItemComanda> itens = itensSemControlo(itensRecebidos);
    const QString obs = textoSemControlo(obsRecebida);
    const QString mesa_nome = textoSemControlo(mesaRecebida);
    // terminal: forwarded whole as "registar_quebra" (ServidorRemoto::registarQuebra); its result as it comes.
    if (ServidorRemoto *s = servidorRemoto())
        return s->registarQuebra(itens, motivo, obs, operador_id, conta, mesa_nome);
    return gravarQuebra(itens, motivo, obs, operador_id, conta, mesa_nome, pedido_uid, QString());
}

// Checks that can refuse the request come before e.iniciar and write no record. After it, each
// step that fails returns through falhar, before e.confirmar is reached. The order of the steps is
// fixed by what they need: stock needs the header's id and number, the lines need the costs from
// stock, and the total needs the lines.
ResultadoQuebra DatabaseManager::gravarQuebra(const QList<ItemComanda> &itens, const QString &motivo,
                                              const QString &obs, int operador_id, const ContaLida &conta,
                                              const QString &mesa_nome, const QString &pedido_uid,
                                              const QString &savepoint)
{
    ResultadoQuebra r;
    r.erro = verificarOperador(operador_id);
    if (!r.erro.isEmpty())
        return r;
    // Checked here too, so that a request from a terminal cannot skip it.
    if (!operadorPodePermissao(operador_id, QStringLiteral("venda_desperdicio"))) {
        r.erro = I18n::t(QStringLiteral("perm.negado_msg"));
        return r;
    }
    // A request that was already answered gets its kept answer, read back through deJson, and
    // returns here before a second record or stock movement is made. The counterpart is
    // pedido.guardar near the end.
    PedidoUnico pedido(*this, QStringLiteral("registar_quebra"), pedido_uid);
    if (pedido.respondido(r, &ResultadoQuebra::deJson))
        return r;
    if (itens.isEmpty()) {
        r.erro = I18n::t(QStringLiteral("erro.conta_vazia"));
        return r;
    }
    // A line of 0 is left out below; a negative one is refused.
    r.erro = verificarLinhas(itens, true);
    if (!r.erro.isEmpty())
        return r;

    // An unknown reason does not refuse the record: a code such as "abc" is stored as "outro".
    const QString codigo = motivosQuebra().contains(motivo) ? motivo : QStringLiteral("outro");
    // Trimming comes first, so blanks at the start do not use up the 255 characters. A note of
    // blanks only becomes empty and is stored as NULL below.
    const QString nota = obs.trimmed().left(255);
    const int armazem = armazemStockVenda();
    EmissorDocumento e(*this, TipoEmissao{QStringLiteral("quebras"), 0, QStringLiteral("QB"), false,
                                          QStringLiteral("Falha a obter o ID do desperdício.")});
    // Station, date and time are taken once and reused for the header and the result, so the slip
    // shows exactly what the row stores.
    const int posto = e.posto();
    const QString data = e.dataDoc();
    const QString hora = e.horaDoc();

    // No transaction, no record: it is written whole or not at all.
    if (!e.iniciar(r.erro, savepoint))
        return r;
    // Builds a fresh result instead of returning r, because r.ok is already true when the last
    // steps run and returning r would then report a success.
    auto falhar = [&](const QString &erro) {
        qWarning().noquote() << "Desperdício: registo não gravado —" << erro;
        ResultadoQuebra f;
        f.erro = erro;
        return f;
    };
    QString erro;
    // Reserved before numbering, so a request that cannot be reserved returns without having taken
    // a number.
    if (!pedido.reservar(erro))
        return falhar(erro);
    if (!e.numerar(0.0, erro))
        return falhar(erro);
    const int numero = e.numero();
    // valor_total starts at 0 because the costs are known only after baixarStockVenda, which in
    // turn needs this row's id and number. The UPDATE after the lines puts in the real total.
    if (!e.inserirDocumento(QStringLiteral("INSERT INTO quebras (numero, posto, data, hora, motivo, obs, num_operador, "
                                           "armazem_id, mesa_nome, valor_total, uid) "
                                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"),
                            {numero, posto, data, hora, codigo,
                             nota.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(nota),
                             inteiroOuNulo(operador_id), inteiroOuNulo(armazem), mesa_nome, db_novoUid()},
                            erro))
        return falhar(erro);
    const qint64 id = e.id();

    // Filled by baixarStockVenda and read below by position in itens, so entry i has to belong to
    // itens.at(i), including for lines with quantity 0.
    QList<double> custos;
    const QStringList errosStock =
        baixarStockVenda(itens, id, QStringLiteral("QB"), QString(""), numero, operador_id, QStringLiteral("quebra"),
                         QStringLiteral("Desperdício QB %1/%2").arg(posto).arg(numero), &custos);
    if (!errosStock.isEmpty()) {
        // A movement that failed would leave the record without its stock: nothing is kept.
        for (const QString &e : errosStock)
            qWarning().noquote() << "Desperdício: erro na baixa de stock:" << e;
        // All the errors are in the log; the caller gets the first one only.
        return falhar(errosStock.first());
    }

    double soma = 0.0;
    QList<LinhaQuebra> linhas;
    {
        const QString sqlLinha = QStringLiteral("INSERT INTO quebra_linhas (quebra_id, artigo_id, codigo, designacao, "
                                                "quantidade, motivo, custo_unit, valor) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < itens.size(); ++i) {
            const ItemComanda &it = itens.at(i);
            // Skipped lines still advance i, which keeps custos aligned with itens.
            if (it.quantidade <= 0.0)
                continue;
            // The unit cost is rounded before it is multiplied, so that the printed cost times the
            // quantity gives the printed value: 1.234 becomes 1.23, and 3 units give 3.69, not
            // 3.70. A position without a cost counts as 0.
            const double custo = arredondarCentimos(i < custos.size() ? custos.at(i) : 0.0);
            const double valor = arredondarCentimos(custo * it.quantidade);
            if (!e.executar(sqlLinha,
                            {id, inteiroOuNulo(it.artigo_id), it.codigo, it.designacao, it.quantidade, codigo,
                             custo, valor},
                            erro))
                return falhar(erro);
            soma += valor;
            linhas << LinhaQuebra{it.designacao, it.quantidade, custo, valor};
        }
    }

    // soma adds values already rounded, so the total matches the printed lines; this rounding
    // removes the binary residue of the additions, as in 0.1 + 0.2.
    const double total = arredondarCentimos(soma);
    if (!e.executar(QStringLiteral("UPDATE quebras SET valor_total = ? WHERE id = ?"), {total, id}, erro))
        return falhar(erro);

    // The account it closes must still be the one the lines were read from.
    bool contaAlterada = false;
    if (!e.fecharConta(conta.id, conta.versao, erro, contaAlterada)) {
        // conta_alterada lets the caller tell an account that changed meanwhile from other
        // failures.
        ResultadoQuebra f = falhar(erro);
        f.conta_alterada = contaAlterada;
        return f;
    }

    // r has to be complete before pedido.guardar, which stores its JSON as the answer for a
    // repeated request, and that has to happen before e.confirmar so that answer and record are
    // kept together.
    r.ok = true;
    r.id = id;
    r.numero = numero;
    r.posto = posto;
    r.data = data;
    r.hora = hora;
    r.motivo = codigo;
    r.valor_total = total;
    r.linhas = linhas;
    if (!pedido.guardar([&] { return r.paraJson(); }, erro))
        return falhar(erro);

    // The audit line goes with the record it records.
    QString detalhe = QStringLiteral("QB %1/%2 \u2014 %3 \u2014 %4 linha(s)")
                          .arg(QString::number(posto), QString::number(numero), codigo,
                               QString::number(linhas.size()));
    if (!mesa_nome.isEmpty())
        detalhe += QStringLiteral(" (mesa %1)").arg(mesa_nome);
    auditoriaGravarQml(QStringLiteral("desperdicio"), operador_id, QStringLiteral("quebra"), int(id), QString(),
                       QString::number(total, 'f', 2), detalhe);
    if (!e.confirmar(erro))
        return falhar(erro);
    return r;
}

// Uses only its arguments and the shop data. r may have come from the remote server, so its texts
// are cleaned here as well.
QString DatabaseManager::textoTalaoQuebra(const ResultadoQuebra &r, const QString &operador_nome,
                                          const QString &mesa_nome)
{
    using namespace TextoTalao;
    QStringList l;
    const QString loja = textoSemControlo(AppFiscal::dadoLoja(QStringLiteral("nome")));
    if (!loja.isEmpty())
        l << centrada(loja);
    l << QStringLiteral("          DESPERDICIO / QUEBRA");
    l << QStringLiteral("         NAO E DOCUMENTO FISCAL");
    l << regra();
    // The station that numbered the record, which may be another than this one.
    l << QStringLiteral("QB %1/%2").arg(r.posto > 0 ? r.posto : postoAtual()).arg(r.numero);
    l << QStringLiteral("Data: %1  %2").arg(textoSemControlo(r.data), textoSemControlo(r.hora));
    l << QStringLiteral("Operador: %1").arg(textoSemControlo(operador_nome));
    const QString mesa = textoSemControlo(mesa_nome);
    if (!mesa.isEmpty())
        l << QStringLiteral("Mesa: %1").arg(mesa);
    l << QStringLiteral("Motivo: %1")
             .arg(textoSemControlo(I18n::t(QStringLiteral("comanda.motivo_") + textoSemControlo(r.motivo))));
    l << regra();
    for (const LinhaQuebra &ln : r.linhas) {
        // Six significant digits without trailing zeros, with a decimal comma: 2 prints as "2",
        // 1.5 as "1,5" and 0.125 as "0,125".
        const QString qtd = QString::number(ln.quantidade, 'g', 6).replace(QLatin1Char('.'), QLatin1Char(','));
        l << cortada(QStringLiteral("%1x %2").arg(qtd, textoSemControlo(ln.designacao)));
        l << aDireita(QStringLiteral("custo %1   %2").arg(fmtDecimalVirgula(ln.custo_unit),
                                                         fmtDecimalVirgula(ln.valor)));
    }
    l << regra();
    l << aDireita(QStringLiteral("Total ao custo: %1").arg(fmtDecimalVirgula(r.valor_total)));
    l << QString() << QStringLiteral("Assinatura: ____________________") << QString() << QString();
    return l.join(QLatin1Char('\n'));
}

// "ok" speaks of the record alone. A slip that did not print leaves it true and shows in
// "impresso", "sem_impressora" and "erro_impressao", so a print failure is no reason to register
// again: that would take the stock out twice.
QVariantMap DatabaseManager::registarQuebraQml(const QVariantList &itens, const QString &motivo, int operador_id,
                                               int conta_id, const QString &mesa_nome, const QString &operador_nome)
{
    QVariantMap m;
    if (!operadorPodePermissao(operador_id, QStringLiteral("venda_desperdicio"))) {
        m.insert(QStringLiteral("ok"), false);
        m.insert(QStringLiteral("erro"), I18n::t(QStringLiteral("perm.negado_msg")));
        return m;
    }
    ContaLida conta;
    conta.id = conta_id;
    const ResultadoQuebra r = registarQuebra(itensDeMapas(itens), motivo, QString(), operador_id, conta, mesa_nome);
    m.insert(QStringLiteral("ok"), r.ok);
    m.insert(QStringLiteral("erro"), r.erro);
    // On failure the map holds just "ok" and "erro"; the other keys exist only after a success.
    if (!r.ok)
        return m;
    // The text goes back under "texto" whether or not printing works, so it can still be shown or
    // printed later.
    const QString texto = textoTalaoQuebra(r, operador_nome, mesa_nome);
    m.insert(QStringLiteral("numero"), r.numero);
    m.insert(QStringLiteral("valor_total"), r.valor_total);
    m.insert(QStringLiteral("texto"), texto);
    const QVariantMap imp = imprimirTextoPorDefeitoQml(texto);
    m.insert(QStringLiteral("impresso"), imp.value(QStringLiteral("ok")).toBool());
    m.insert(QStringLiteral("sem_impressora"), imp.value(QStringLiteral("sem_impressora")).toBool());
    m.insert(QStringLiteral("erro_impressao"), imp.value(QStringLiteral("erro")).toString());
    return m;
}
