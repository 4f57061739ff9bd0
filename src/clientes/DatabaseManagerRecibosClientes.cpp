#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "clientes/Cliente.h"
#include "clientes/ReciboCliente.h"
#include "clientes/ReciboClienteJson.h"
#include "db/Arredondamento.h"
#include "db/ErroSql.h"
#include "db/Resultado.h"
#include "db/ServidorRemoto.h"
#include "db/TransacaoBd.h"
#include "db/ValidacaoNumeros.h"
#include "fiscal/EmissorDocumento.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/QrCodigo.h"
#include "db/TextoSemControlo.h"
#include "i18n/I18n.h"
#include "pagamento/MetodoPagamento.h"
#include "db/DbUid.h"

#include <QDate>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

namespace {

constexpr int kTipoDocRecibo = 11;

QString ponto2(double v)
{
    return QString::number(v, 'f', 2);
}

ResultadoRecibo recusa(const QString &erro)
{
    ResultadoRecibo r;
    r.erro = erro;
    return r;
}

// The customer's data could not be read (erro): no receipt on it.
QString erroLeitura(const QString &erro)
{
    return I18n::t(QStringLiteral("clientes.erro_leitura"), {{QStringLiteral("erro"), erro}});
}

// The next receipt number of serie and posto, in numero: the database's
// refusal text, or empty.
QString proximoNumeroRecibo(const QSqlDatabase &db, const QString &serie, int posto, int &numero)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("SELECT COALESCE(MAX(numero), 0) + 1 FROM recibos "
                                  "WHERE doc_serie = ? AND tipo_doc = ? AND posto = ?")))
        return textoErroSql(q);
    q.addBindValue(serie);
    q.addBindValue(kTipoDocRecibo);
    q.addBindValue(posto);
    if (!q.exec() || !q.next())
        return textoErroSql(q);
    numero = q.value(0).toInt();
    return QString();
}

// Every allocation is a line of the receipt: each above 0 and each invoice
// once, so that the receipt's value (valorCentimos) is the sum of its lines.
// The refusal, or empty.
QString recusaAlocacoes(const QList<AlocacaoRecibo> &alocacoes, qint64 &valorCentimos)
{
    if (alocacoes.isEmpty())
        return I18n::t(QStringLiteral("erro.recibo_sem_valor"));
    QSet<qint64> faturas;
    for (const AlocacaoRecibo &a : alocacoes) {
        const double montante = arredondarCentimos(a.valor);
        QString erro;
        if (!numeroValido(CamposNumericos::ValorAlocado, montante, erro))
            return erro;
        if (faturas.contains(a.doc_id))
            return I18n::t(QStringLiteral("erro.recibo_fatura_repetida"));
        faturas.insert(a.doc_id);
        valorCentimos += emCentimos(montante);
    }
    return QString();
}

// What a receipt is asked for, as the caller gave it.
struct PedidoRecibo {
    QString contribuinte;
    QList<AlocacaoRecibo> alocacoes;
    QString metodo;        // payment method code
    double recebido = 0.0; // tendered; 0 or less for the receipt's value
    int operador = 0;
};

// A receipt that passed its checks, with its amounts in euros, each rounded
// to cents.
struct ReciboAceite {
    QString nif; // trimmed
    Cliente cliente; // read under the receipt's write lock (lerClienteECaixa)
    const MetodoPagamento *metodo = nullptr;
    double valor = 0.0;    // the allocations added up
    double recebido = 0.0; // as stored: tendered in cash when it covers the value, else the value
    double troco = 0.0;
};

// Where and when the receipt is issued, read before its transaction.
struct EmissaoRecibo {
    int posto = 0;
    QString serie;
    QString dDoc;   // "yyyy-MM-dd"
    QString hDoc;   // "HH:mm:ss"
    QString codigo; // the series' validation code
};

// The receipt's number, its ATCUD and its row id, once written.
struct ReciboNumerado {
    int numero = 0;
    QString atcud;
    qint64 id = 0;
};

// The three statements that settle one invoice each, prepared once.
struct ConsultasLiquidacao {
    explicit ConsultasLiquidacao(const QSqlDatabase &db) : ler(db), atualizar(db), linha(db) {}
    QSqlQuery ler;       // the invoice, under the receipt's write lock
    QSqlQuery atualizar; // its paid and open amounts
    QSqlQuery linha;     // the receipt's line
};

// The refusals that need no lock, in the order the screens meet them;
// nothing is written.
Resultado<ReciboAceite> aceitarRecibo(DatabaseManager &db, const PedidoRecibo &p)
{
    const QString operador = db.verificarOperador(p.operador);
    if (!operador.isEmpty())
        return Falha{operador};
    if (!db.operadorPodePermissao(p.operador, QStringLiteral("venda_recibos")))
        return Falha{I18n::t(QStringLiteral("perm.negado_msg"))};

    ReciboAceite a;
    a.nif = p.contribuinte.trimmed();
    if (a.nif.isEmpty())
        return Falha{I18n::t(QStringLiteral("erro.ft_cliente_inexistente"))};

    a.metodo = metodoPagamento(p.metodo);
    if (!a.metodo)
        return Falha{I18n::t(QStringLiteral("erro.forma_pagamento_falta"))};

    qint64 valorCentimos = 0;
    if (const QString erro = recusaAlocacoes(p.alocacoes, valorCentimos); !erro.isEmpty())
        return Falha{erro};
    a.valor = static_cast<double>(valorCentimos) / 100.0;
    {
        QString erro;
        if (!numeroValido(CamposNumericos::Recebido, p.recebido, erro))
            return Falha{erro};
    }

    const double entregue = arredondarCentimos(p.recebido > 0.0 ? p.recebido : a.valor);
    a.recebido = (a.metodo->numerario && entregue >= a.valor) ? entregue : a.valor;
    a.troco = arredondarCentimos(a.recebido - a.valor);
    return a;
}

// The customer (into a) and the open drawer, read under the receipt's write
// lock: another writer (the catalogue pull, a close) cannot change them
// before the receipt is written.
Feito lerClienteECaixa(DatabaseManager &db, ReciboAceite &a)
{
    bool lido = true;
    if (!db.clienteObter(a.nif, a.cliente, &lido))
        return Falha{lido ? I18n::t(QStringLiteral("erro.ft_cliente_inexistente")) : erroLeitura(db.ultimoErro())};
    // A failed read of the drawer is not an open drawer.
    if (db.caixaSessaoAtual(1) < 1)
        return Falha{I18n::t(QStringLiteral("erro.caixa_fechada_venda"))};
    return {};
}

// This station's series for receipts, the moment of the receipt (one clock
// reading) and the series' validation code; refused while the series is not
// registered.
Resultado<EmissaoRecibo> emissaoRecibo(DatabaseManager &db)
{
    EmissaoRecibo e;
    e.posto = db.postoAtual();
    e.serie = db.serieAtual(e.posto);
    const QDateTime agora = Relogio::agora();
    e.dDoc = agora.date().toString(QStringLiteral("yyyy-MM-dd"));
    e.hDoc = agora.time().toString(QStringLiteral("HH:mm:ss"));

    db.garantirTabelaSeriesAt();
    QString erroSerie;
    if (!db.verificarSerieAt(kTipoDocRecibo, QStringLiteral("RG"), e.serie, e.posto, erroSerie))
        return Falha{erroSerie};
    e.codigo = db.codigoValidacaoSerie(kTipoDocRecibo, QStringLiteral("RG"), e.serie, e.posto);
    return e;
}

// The receipt's row, numbered after the last of its series, inside the
// caller's transaction.
Resultado<ReciboNumerado> inserirRecibo(const QSqlDatabase &db, const PedidoRecibo &p, const ReciboAceite &a,
                                        const EmissaoRecibo &e)
{
    ReciboNumerado n;
    if (const QString erro = proximoNumeroRecibo(db, e.serie, e.posto, n.numero); !erro.isEmpty())
        return Falha{erro};
    n.atcud = textoAtcud(e.codigo, n.numero);
    const QString desFormPag = QStringLiteral("M:|%1 %2|R:%3|T:%4")
                                   .arg(a.metodo->rotulo, ponto2(a.valor), ponto2(a.recebido), ponto2(a.troco));
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO recibos (tipo_doc, doc_type, doc_serie, posto, numero, d_doc, h_doc, "
                                  "contribuinte, nome_cf, valor, recebido, num_form_pag, des_form_pag, atcud, "
                                  "num_operador, anulado, uid) VALUES (?, 'RG', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)")))
        return Falha{textoErroSql(q)};
    q.addBindValue(kTipoDocRecibo);
    q.addBindValue(e.serie);
    q.addBindValue(e.posto);
    q.addBindValue(n.numero);
    q.addBindValue(e.dDoc);
    q.addBindValue(e.hDoc);
    q.addBindValue(a.nif);
    q.addBindValue(textoSemControlo(a.cliente.nome));
    q.addBindValue(a.valor);
    q.addBindValue(a.recebido);
    q.addBindValue(a.metodo->codigoGuardado);
    q.addBindValue(desFormPag);
    q.addBindValue(n.atcud);
    q.addBindValue(p.operador >= 1 ? QVariant(p.operador) : QVariant(QMetaType(QMetaType::Int)));
    q.addBindValue(db_novoUid());
    if (!q.exec())
        return Falha{textoErroSql(q)};
    n.id = q.lastInsertId().toLongLong();
    if (n.id < 1)
        return Falha{QStringLiteral("Falha a obter o ID do recibo.")};
    return n;
}

// Each allocation settles its invoice and becomes a line of receipt id; r
// takes the lines. The refusal, or empty.
QString liquidarFaturas(const QList<AlocacaoRecibo> &alocacoes, const QString &nif, qint64 id, ConsultasLiquidacao &c,
                        ResultadoRecibo &r)
{
    for (const AlocacaoRecibo &a : alocacoes) {
        const double montante = arredondarCentimos(a.valor);
        c.ler.addBindValue(a.doc_id);
        c.ler.addBindValue(nif);
        if (!c.ler.exec() || !c.ler.next())
            return I18n::t(QStringLiteral("erro.recibo_fatura_invalida"));
        const QString ref = QStringLiteral("%1 %2/%3").arg(c.ler.value(0).toString(), c.ler.value(1).toString(),
                                                             c.ler.value(2).toString());
        const double pendente = c.ler.value(3).toDouble();
        const QString docUid = c.ler.value(4).toString();
        const QString data = c.ler.value(5).toString();
        const double total = arredondarCentimos(c.ler.value(6).toDouble());
        c.ler.finish();
        if (valorMaior(montante, arredondarCentimos(pendente)))
            return I18n::t(QStringLiteral("erro.recibo_valor_excede"));
        const double novoPendente = arredondarCentimos(pendente - montante);

        c.atualizar.addBindValue(montante);
        c.atualizar.addBindValue(novoPendente);
        c.atualizar.addBindValue(a.doc_id);
        if (!c.atualizar.exec())
            return textoErroSql(c.atualizar);
        if (c.atualizar.numRowsAffected() != 1)
            return I18n::t(QStringLiteral("erro.recibo_fatura_invalida"));

        c.linha.addBindValue(id);
        c.linha.addBindValue(a.doc_id);
        c.linha.addBindValue(docUid);
        c.linha.addBindValue(ref);
        c.linha.addBindValue(montante);
        if (!c.linha.exec())
            return textoErroSql(c.linha);

        r.linhas.append({ref, montante});
        r.detalhe.append({ref, data, total, montante, novoPendente});
    }
    return QString();
}

// The receipt's lines: every allocated invoice settled by its amount, inside
// the caller's transaction; the result with its lines and figures, the
// customer's balance read after them.
Resultado<ResultadoRecibo> liquidarRecibo(DatabaseManager &db, const PedidoRecibo &p, const ReciboAceite &a,
                                          const EmissaoRecibo &e, const ReciboNumerado &n)
{
    ResultadoRecibo r;
    ConsultasLiquidacao c(db.ligacao());
    if (!c.ler.prepare(QStringLiteral("SELECT doc_type, doc_serie, numero, pendente, uid, d_doc, tot_valor FROM docs "
                                      "WHERE id = ? AND contribuinte = ? AND doc_type = 'FT' AND anulado = 0"))
        || !c.atualizar.prepare(QStringLiteral("UPDATE docs SET pago = COALESCE(pago, 0) + ?, pendente = ? WHERE id = ?"))
        || !c.linha.prepare(QStringLiteral("INSERT INTO recibo_linhas (recibo_id, doc_id, doc_uid, doc_ref, valor) "
                                           "VALUES (?, ?, ?, ?, ?)")))
        return Falha{textoErroSql(db.ligacao())};
    if (const QString erro = liquidarFaturas(p.alocacoes, a.nif, n.id, c, r); !erro.isEmpty())
        return Falha{erro};
    if (r.linhas.isEmpty())
        return Falha{I18n::t(QStringLiteral("erro.recibo_sem_valor"))};

    r.ok = true;
    r.id = n.id;
    r.doc_type = QStringLiteral("RG");
    r.doc_serie = e.serie;
    r.numero = n.numero;
    r.atcud = n.atcud;
    r.d_doc = e.dDoc;
    r.h_doc = e.hDoc;
    r.nome_cf = a.cliente.nome;
    r.contribuinte = a.nif;
    r.metodo = p.metodo;
    r.valor = a.valor;
    r.recebido = a.recebido;
    r.troco = a.troco;
    // Read inside the transaction, which holds this receipt; unread, no receipt (not a debt of 0).
    bool lido = false;
    r.saldo_depois = db.clienteSaldo(a.nif, &lido);
    if (!lido)
        return Falha{erroLeitura(db.ultimoErro())};
    return r;
}

} // namespace

QList<FaturaPendente> DatabaseManager::faturasPendentes(const QString &contribuinte, bool *ok)
{
    // terminal: "faturas_pendentes" with the untrimmed tax number (5000 ms); empty on failure.
    if (ServidorRemoto *s = servidorRemoto()) {
        bool lido = false;
        QList<FaturaPendente> r = s->faturasPendentes(contribuinte, &lido);
        leituraRemota(lido, ok);
        return r;
    }
    if (ok)
        *ok = false;
    QList<FaturaPendente> r;
    QSqlQuery q(m_db);
    // "pendente <> 0" lets the index of open invoices answer.
    if (!q.prepare(QStringLiteral("SELECT id, doc_type, doc_serie, numero, d_doc, d_venc, tot_valor, pendente "
                                  "FROM docs WHERE contribuinte = ? AND doc_type = 'FT' AND anulado = 0 "
                                  "AND pendente <> 0 AND pendente > 0.004 ORDER BY d_doc, numero"))) {
        definirUltimoErro(textoErroSql(q));
        return r;
    }
    q.addBindValue(contribuinte.trimmed());
    if (!q.exec()) {
        definirUltimoErro(textoErroSql(q));
        return r;
    }
    while (q.next()) {
        FaturaPendente f;
        f.doc_id = q.value(0).toLongLong();
        f.ref = QStringLiteral("%1 %2/%3").arg(q.value(1).toString(), q.value(2).toString(), q.value(3).toString());
        f.d_doc = q.value(4).toString();
        f.d_venc = q.value(5).toString();
        f.total = q.value(6).toDouble();
        f.pendente = q.value(7).toDouble();
        r.append(f);
    }
    if (ok)
        *ok = true;
    return r;
}

QVariantList DatabaseManager::faturasPendentesQml(const QString &contribuinte)
{
    const QDate hoje = Relogio::hoje();
    QVariantList r;
    const QList<FaturaPendente> faturas = faturasPendentes(contribuinte);
    for (const FaturaPendente &f : faturas) {
        const QDate dDoc = QDate::fromString(f.d_doc, QStringLiteral("yyyy-MM-dd"));
        const QDate dVenc = QDate::fromString(f.d_venc, QStringLiteral("yyyy-MM-dd"));
        r.append(QVariantMap{{QStringLiteral("doc_id"), f.doc_id},
                             {QStringLiteral("ref"), f.ref},
                             {QStringLiteral("d_doc"), f.d_doc},
                             {QStringLiteral("d_doc_txt"), dDoc.isValid() ? dDoc.toString(QStringLiteral("dd/MM/yyyy"))
                                                                          : QString()},
                             {QStringLiteral("d_venc"), f.d_venc},
                             {QStringLiteral("vencida"), dVenc.isValid() && dVenc < hoje},
                             {QStringLiteral("total"), f.total},
                             {QStringLiteral("pendente"), f.pendente}});
    }
    return r;
}

ResultadoRecibo DatabaseManager::registarRecibo(const QString &contribuinte, const QList<AlocacaoRecibo> &alocacoes,
                                                const QString &metodo, double recebido, int operador_id,
                                                const QString &pedido_uid)
{
    if (ServidorRemoto *s = servidorRemoto())
        return s->registarRecibo(contribuinte, alocacoes, metodo, recebido, operador_id);
    PedidoUnico pedido(*this, QStringLiteral("registar_recibo"), pedido_uid);
    {
        ResultadoRecibo anterior;
        if (pedido.respondido(anterior, &resultadoReciboDeJson))
            return anterior;
    }
    const PedidoRecibo p{contribuinte, alocacoes, metodo, recebido, operador_id};
    Resultado<ReciboAceite> aceite = aceitarRecibo(*this, p);
    if (!aceite)
        return recusa(aceite.erro());
    const Resultado<EmissaoRecibo> emissao = emissaoRecibo(*this);
    if (!emissao)
        return recusa(emissao.erro());

    // No transaction, no receipt: its parts could not be undone together. It
    // holds the write lock from the start, so the open amounts it reads are
    // those it settles.
    TransacaoBd transacao(m_db);
    if (!transacao.aberta())
        return recusa(db_erroGravar(transacao.erro()));
    if (const Feito lidos = lerClienteECaixa(*this, *aceite); !lidos)
        return recusa(lidos.erro());
    QString erroUid;
    if (!pedido.reservar(erroUid))
        return recusa(erroUid);
    const Resultado<ReciboNumerado> numerado = inserirRecibo(m_db, p, *aceite, *emissao);
    if (!numerado)
        return recusa(numerado.erro());
    const Resultado<ResultadoRecibo> r = liquidarRecibo(*this, p, *aceite, *emissao, *numerado);
    if (!r)
        return recusa(r.erro());
    if (!pedido.guardar([&] { return resultadoReciboParaJson(*r); }, erroUid))
        return recusa(erroUid);
    // The audit line goes with the receipt it records.
    auditoriaGravarQml(QStringLiteral("recibo"), operador_id, QStringLiteral("recibo"), static_cast<int>(r->id),
                       QString(), ponto2(r->valor),
                       QStringLiteral("RG %1/%2 \u2014 %3 (%4)")
                           .arg(r->doc_serie, QString::number(r->numero), aceite->cliente.nome, aceite->nif));
    if (!transacao.confirmar())
        return recusa(db_erroGravar(transacao.erro()));
    return *r;
}

QVariantMap DatabaseManager::registarReciboQml(const QString &contribuinte, const QVariantList &alocacoes,
                                               const QString &metodo, double recebido, int operador_id,
                                               const QString &operador_nome)
{
    QVariantMap out;
    if (!operadorPodePermissao(operador_id, QStringLiteral("venda_recibos"))) {
        out.insert(QStringLiteral("ok"), false);
        out.insert(QStringLiteral("erro"), I18n::t(QStringLiteral("perm.negado_msg")));
        return out;
    }
    // Every allocation goes through: one of 0 or less is refused, not dropped.
    QList<AlocacaoRecibo> lista;
    for (const QVariant &v : alocacoes) {
        const QVariantMap m = v.toMap();
        AlocacaoRecibo a;
        a.doc_id = m.value(QStringLiteral("doc_id")).toLongLong();
        a.valor = arredondarCentimos(m.value(QStringLiteral("valor")).toDouble());
        lista.append(a);
    }
    const ResultadoRecibo r = registarRecibo(contribuinte, lista, metodo, recebido, operador_id);
    out.insert(QStringLiteral("ok"), r.ok);
    out.insert(QStringLiteral("erro"), r.ok ? QString() : r.erro);
    if (!r.ok)
        return out;
    const QString qr = textoQrRecibo(r);
    out.insert(QStringLiteral("numero_txt"), QStringLiteral("%1/%2").arg(r.doc_serie, QString::number(r.numero)));
    out.insert(QStringLiteral("valor"), r.valor);
    out.insert(QStringLiteral("troco"), r.troco);
    out.insert(QStringLiteral("saldo_depois"), r.saldo_depois);
    out.insert(QStringLiteral("contribuinte"), r.contribuinte);
    out.insert(QStringLiteral("texto"), textoTalaoRecibo(r, operador_nome));
    out.insert(QStringLiteral("qr"), qr);
    out.insert(QStringLiteral("qr_img"), qr.isEmpty() ? QString() : qrPngDataUrl(qr, 4, 4));
    return out;
}
