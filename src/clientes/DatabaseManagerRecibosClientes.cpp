#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "clientes/Cliente.h"
#include "clientes/ReciboCliente.h"
#include "clientes/ReciboClienteJson.h"
#include "db/Arredondamento.h"
#include "db/ErroSql.h"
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
ResultadoRecibo recusaLeitura(const QString &erro)
{
    return recusa(I18n::t(QStringLiteral("clientes.erro_leitura"), {{QStringLiteral("erro"), erro}}));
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

// Each allocation settles its invoice (read with ler, under the receipt's
// write lock) and becomes a line of receipt id; r takes the lines. The
// refusal, or empty.
QString liquidarFaturas(const QList<AlocacaoRecibo> &alocacoes, const QString &nif, qint64 id, QSqlQuery &ler,
                        QSqlQuery &atualizar, QSqlQuery &linha, ResultadoRecibo &r)
{
    for (const AlocacaoRecibo &a : alocacoes) {
        const double montante = arredondarCentimos(a.valor);
        ler.addBindValue(a.doc_id);
        ler.addBindValue(nif);
        if (!ler.exec() || !ler.next())
            return I18n::t(QStringLiteral("erro.recibo_fatura_invalida"));
        const QString ref = QStringLiteral("%1 %2/%3").arg(ler.value(0).toString(), ler.value(1).toString(),
                                                             ler.value(2).toString());
        const double pendente = ler.value(3).toDouble();
        const QString docUid = ler.value(4).toString();
        const QString data = ler.value(5).toString();
        const double total = arredondarCentimos(ler.value(6).toDouble());
        ler.finish();
        if (montante > arredondarCentimos(pendente) + 0.001)
            return I18n::t(QStringLiteral("erro.recibo_valor_excede"));
        const double novoPendente = arredondarCentimos(pendente - montante);

        atualizar.addBindValue(montante);
        atualizar.addBindValue(novoPendente);
        atualizar.addBindValue(a.doc_id);
        if (!atualizar.exec())
            return textoErroSql(atualizar);
        if (atualizar.numRowsAffected() != 1)
            return I18n::t(QStringLiteral("erro.recibo_fatura_invalida"));

        linha.addBindValue(id);
        linha.addBindValue(a.doc_id);
        linha.addBindValue(docUid);
        linha.addBindValue(ref);
        linha.addBindValue(montante);
        if (!linha.exec())
            return textoErroSql(linha);

        r.linhas.append({ref, montante});
        r.detalhe.append({ref, data, total, montante, novoPendente});
    }
    return QString();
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
    const QString operador = verificarOperador(operador_id);
    if (!operador.isEmpty())
        return recusa(operador);
    if (!operadorPodePermissao(operador_id, QStringLiteral("venda_recibos")))
        return recusa(I18n::t(QStringLiteral("perm.negado_msg")));

    const QString nif = contribuinte.trimmed();
    Cliente cliente;
    bool lido = true;
    if (nif.isEmpty() || !clienteObter(nif, cliente, &lido))
        return lido ? recusa(I18n::t(QStringLiteral("erro.ft_cliente_inexistente"))) : recusaLeitura(ultimoErro());

    const MetodoPagamento *m = metodoPagamento(metodo);
    if (!m)
        return recusa(I18n::t(QStringLiteral("erro.forma_pagamento_falta")));

    // A failed read of the drawer is not an open drawer.
    if (caixaSessaoAtual(1) < 1)
        return recusa(I18n::t(QStringLiteral("erro.caixa_fechada_venda")));

    qint64 valorCentimos = 0;
    if (const QString erro = recusaAlocacoes(alocacoes, valorCentimos); !erro.isEmpty())
        return recusa(erro);
    const double valor = static_cast<double>(valorCentimos) / 100.0;
    {
        QString erro;
        if (!numeroValido(CamposNumericos::Recebido, recebido, erro))
            return recusa(erro);
    }

    const double entregue = arredondarCentimos(recebido > 0.0 ? recebido : valor);
    const double recebidoGuardado = (m->numerario && entregue >= valor) ? entregue : valor;
    const double troco = arredondarCentimos(recebidoGuardado - valor);

    const int posto = postoAtual();
    const QString serie = serieAtual(posto);
    const QDateTime agora = Relogio::agora();
    const QString dDoc = agora.date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString hDoc = agora.time().toString(QStringLiteral("HH:mm:ss"));

    garantirTabelaSeriesAt();
    QString erroSerie;
    if (!verificarSerieAt(kTipoDocRecibo, QStringLiteral("RG"), serie, posto, erroSerie))
        return recusa(erroSerie);
    const QString codigo = codigoValidacaoSerie(kTipoDocRecibo, QStringLiteral("RG"), serie, posto);

    // No transaction, no receipt: its parts could not be undone together. It
    // holds the write lock from the start, so the open amounts it reads are
    // those it settles.
    TransacaoBd transacao(m_db, TransacaoBd::Imediata{});
    if (!transacao.aberta())
        return recusa(db_erroGravar(transacao.erro()));
    QString erroUid;
    if (!pedido.reservar(erroUid))
        return recusa(erroUid);

    int numero = 0;
    if (const QString erro = proximoNumeroRecibo(m_db, serie, posto, numero); !erro.isEmpty())
        return recusa(erro);
    const QString atcud = textoAtcud(codigo, numero);
    const QString desFormPag = QStringLiteral("M:|%1 %2|R:%3|T:%4")
                                   .arg(m->rotulo, ponto2(valor), ponto2(recebidoGuardado), ponto2(troco));

    qint64 id = 0;
    {
        QSqlQuery q(m_db);
        if (!q.prepare(QStringLiteral("INSERT INTO recibos (tipo_doc, doc_type, doc_serie, posto, numero, d_doc, h_doc, "
                                      "contribuinte, nome_cf, valor, recebido, num_form_pag, des_form_pag, atcud, "
                                      "num_operador, anulado, uid) VALUES (?, 'RG', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)")))
            return recusa(textoErroSql(q));
        q.addBindValue(kTipoDocRecibo);
        q.addBindValue(serie);
        q.addBindValue(posto);
        q.addBindValue(numero);
        q.addBindValue(dDoc);
        q.addBindValue(hDoc);
        q.addBindValue(nif);
        q.addBindValue(textoSemControlo(cliente.nome));
        q.addBindValue(valor);
        q.addBindValue(recebidoGuardado);
        q.addBindValue(m->codigoGuardado);
        q.addBindValue(desFormPag);
        q.addBindValue(atcud);
        q.addBindValue(operador_id >= 1 ? QVariant(operador_id) : QVariant(QMetaType(QMetaType::Int)));
        q.addBindValue(db_novoUid());
        if (!q.exec())
            return recusa(textoErroSql(q));
        id = q.lastInsertId().toLongLong();
    }
    if (id < 1)
        return recusa(QStringLiteral("Falha a obter o ID do recibo."));

    ResultadoRecibo r;
    QSqlQuery ler(m_db);
    QSqlQuery atualizar(m_db);
    QSqlQuery linha(m_db);
    if (!ler.prepare(QStringLiteral("SELECT doc_type, doc_serie, numero, pendente, uid, d_doc, tot_valor FROM docs "
                                    "WHERE id = ? AND contribuinte = ? AND doc_type = 'FT' AND anulado = 0"))
        || !atualizar.prepare(QStringLiteral("UPDATE docs SET pago = COALESCE(pago, 0) + ?, pendente = ? WHERE id = ?"))
        || !linha.prepare(QStringLiteral("INSERT INTO recibo_linhas (recibo_id, doc_id, doc_uid, doc_ref, valor) "
                                         "VALUES (?, ?, ?, ?, ?)")))
        return recusa(textoErroSql(m_db));

    if (const QString erro = liquidarFaturas(alocacoes, nif, id, ler, atualizar, linha, r); !erro.isEmpty())
        return recusa(erro);
    if (r.linhas.isEmpty())
        return recusa(I18n::t(QStringLiteral("erro.recibo_sem_valor")));

    r.ok = true;
    r.id = id;
    r.doc_type = QStringLiteral("RG");
    r.doc_serie = serie;
    r.numero = numero;
    r.atcud = atcud;
    r.d_doc = dDoc;
    r.h_doc = hDoc;
    r.nome_cf = cliente.nome;
    r.contribuinte = nif;
    r.metodo = metodo;
    r.valor = valor;
    r.recebido = recebidoGuardado;
    r.troco = troco;
    // Read inside the transaction, which holds this receipt; unread, no receipt (not a debt of 0).
    r.saldo_depois = clienteSaldo(nif, &lido);
    if (!lido)
        return recusaLeitura(ultimoErro());
    if (!pedido.guardar([&] { return resultadoReciboParaJson(r); }, erroUid))
        return recusa(erroUid);
    // The audit line goes with the receipt it records.
    auditoriaGravarQml(QStringLiteral("recibo"), operador_id, QStringLiteral("recibo"), static_cast<int>(id), QString(),
                       ponto2(valor),
                       QStringLiteral("RG %1/%2 \u2014 %3 (%4)").arg(serie, QString::number(numero), cliente.nome, nif));
    if (!transacao.confirmar())
        return recusa(db_erroGravar(transacao.erro()));

    return r;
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
