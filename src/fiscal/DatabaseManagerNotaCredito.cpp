#include "db/DatabaseManager.h"

#include "db/ErroSql.h"
#include "db/ServidorRemoto.h"
#include "fiscal/EmissorDocumento.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "fiscal/TextoSemControlo.h"
#include "i18n/I18n.h"
#include "sync/DbUid.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>

namespace {

constexpr int TIPO_DOC_NC = 4;
const QString kNC = QStringLiteral("NC");

struct MotivoNc {
    const char *codigo;
    const char *texto; // stored on the note, always in Portuguese
};

const MotivoNc MOTIVOS_NC[] = {
    {"devolucao", "Devolução de artigos"},
    {"erro_preco", "Erro de preço/valor"},
    {"desconto", "Desconto posterior"},
    {"outro", "Outro"},
};

QString textoGuardadoMotivo(const QString &codigo)
{
    for (const MotivoNc &m : MOTIVOS_NC) {
        if (codigo == QLatin1String(m.codigo))
            return QString::fromUtf8(m.texto);
    }
    return QStringLiteral("Outro");
}

// Labels of the payment-method codes of the refund.
QString rotuloMetodo(int codigo)
{
    static const QHash<int, QString> tabela{
        {1, QStringLiteral("MB")},
        {2, QStringLiteral("CASH")},
        {3, QStringLiteral("MBWAY")},
        {4, QStringLiteral("OUTROS")},
    };
    return tabela.value(codigo, QStringLiteral("OUTROS"));
}

struct ParteReembolso {
    int codigo = 2;
    double valor = 0.0;
};

double cent(double v)
{
    return FiscalManager::arredondarCentimos(v);
}

// Minus the absolute value; a zero stays 0, never -0.
double negativo(double v)
{
    const double a = std::fabs(v);
    return a == 0.0 ? 0.0 : -a;
}

// What a note on a document refunds to the customer: its whole total, less what
// an invoice on credit still owes, which is deducted from the account instead.
double devolucaoNota(bool ft, double total, double pendente)
{
    const double abatido = ft ? cent(std::min(total, std::max(0.0, pendente))) : 0.0;
    return cent(total - abatido);
}

QVariant textoOuNulo(const QVariant &v)
{
    const QString t = v.toString();
    return t.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(t);
}

} // namespace

QStringList motivosNotaCredito()
{
    QStringList r;
    for (const MotivoNc &m : MOTIVOS_NC)
        r << QString::fromLatin1(m.codigo);
    return r;
}

QVariantList DatabaseManager::motivosNotaCreditoQml()
{
    QVariantList r;
    for (const QString &c : motivosNotaCredito()) {
        r << QVariantMap{{QStringLiteral("chave"), c},
                         {QStringLiteral("rotulo"), I18n::t(QStringLiteral("nc.motivo_") + c)}};
    }
    return r;
}

QString DatabaseManager::verificarNotaCreditoQml(int doc_id)
{
    // terminal: forwarded as "verificar_nota_credito" (5000 ms); its "erro", empty when the request fails.
    if (ServidorRemoto *s = servidorRemoto())
        return s->verificarNotaCredito(doc_id);
    if (doc_id < 1)
        return I18n::t(QStringLiteral("erro.documento_invalido"));

    QString docType, serie, uid;
    int numero = 0;
    double devolucao = 0.0;
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("SELECT doc_type, doc_serie, numero, anulado, COALESCE(uid,'') AS uid, "
                                 "COALESCE(tot_valor, 0), COALESCE(pendente, 0) FROM docs WHERE id = ?"));
        q.addBindValue(doc_id);
        if (!q.exec()) {
            // A check that cannot run does not let the note through.
            qWarning() << "NC: falha ao ler o documento" << doc_id << "—" << textoErroSql(q);
            return textoErroSql(q);
        }
        if (!q.next())
            return I18n::t(QStringLiteral("erro.documento_nao_encontrado"));
        if (q.value(3).toInt() == 1)
            return I18n::t(QStringLiteral("nc.erro_anulado"));
        docType = q.value(0).toString();
        serie = q.value(1).toString();
        numero = q.value(2).toInt();
        uid = q.value(4).toString();
        devolucao = devolucaoNota(docType == QLatin1String("FT"), cent(std::fabs(q.value(5).toDouble())),
                                  q.value(6).toDouble());
    }
    if (docType != QLatin1String("FS") && docType != QLatin1String("FR") && docType != QLatin1String("FT"))
        return I18n::t(QStringLiteral("nc.erro_tipo"), {{QStringLiteral("tipo"), docType}});

    const QString obsRef = QStringLiteral("Ref: %1 %2/%3").arg(docType, serie, QString::number(numero));
    QSqlQuery q(m_db);
    // Same rows as "(? <> '' AND doc_origem_uid = ?) OR obs = ?", in a form each index can serve.
    if (uid.isEmpty()) {
        q.prepare(QStringLiteral("SELECT doc_serie, numero FROM docs WHERE doc_type = 'NC' AND anulado = 0 "
                                 "AND obs = ? LIMIT 1"));
    } else {
        q.prepare(QStringLiteral("SELECT doc_serie, numero FROM docs WHERE doc_type = 'NC' AND anulado = 0 "
                                 "AND (doc_origem_uid = ? OR obs = ?) LIMIT 1"));
        q.addBindValue(uid);
    }
    q.addBindValue(obsRef);
    if (!q.exec()) {
        qWarning() << "NC: falha ao procurar notas de crédito de" << obsRef << "—" << textoErroSql(q);
        return textoErroSql(q);
    }
    if (q.next()) {
        const QString nc = QStringLiteral("NC %1/%2").arg(q.value(0).toString(), QString::number(q.value(1).toInt()));
        return I18n::t(QStringLiteral("nc.erro_ja_existe"), {{QStringLiteral("nc"), nc}});
    }
    // A refund leaves the drawer: refused while it is closed (a failed read counts as closed).
    if (devolucao > 0.004 && caixaSessaoAtual(1) <= 0)
        return I18n::t(QStringLiteral("nc.erro_caixa_fechada"));
    return QString();
}

ResultadoNotaCredito DatabaseManager::emitirNotaCredito(int doc_id, const QString &motivo, const QString &detalhe,
                                                        int operador_id, const QString &pedido_uid)
{
    // terminal: forwarded as "emitir_nota_credito" (15000 ms); the serving station announces "caixa_alterada".
    if (ServidorRemoto *s = servidorRemoto())
        return s->emitirNotaCredito(doc_id, motivo, detalhe, operador_id);
    ResultadoNotaCredito r;
    // A note always has a known operator: one without a row would pass the permission rule unchecked.
    r.erro = verificarOperador(operador_id);
    if (!r.erro.isEmpty())
        return r;
    if (!operadorPodePermissao(operador_id, QStringLiteral("misc_nota_credito"))) {
        r.erro = I18n::t(QStringLiteral("nc.erro_sem_permissao"));
        return r;
    }
    // Before the checks: once issued, the document reads as credited.
    PedidoUnico pedido(*this, QStringLiteral("emitir_nota_credito"), pedido_uid);
    if (pedido.respondido(r, &ResultadoNotaCredito::deJson))
        return r;

    const QString codigo = motivosNotaCredito().contains(motivo) ? motivo : QStringLiteral("outro");
    // Line breaks and tabs become single spaces; every other control goes.
    const QString det = textoSemControloLinhas(detalhe).simplified().left(200);
    if (codigo == QLatin1String("outro") && det.isEmpty()) {
        r.erro = I18n::t(QStringLiteral("nc.erro_motivo_detalhe"));
        return r;
    }
    QString textoMotivo = textoGuardadoMotivo(codigo);
    if (!det.isEmpty())
        textoMotivo += QStringLiteral(": ") + det;

    const QString verificacao = verificarNotaCreditoQml(doc_id);
    if (!verificacao.isEmpty()) {
        r.erro = verificacao;
        return r;
    }

    QSqlRecord origem;
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("SELECT * FROM docs WHERE id = ?"));
        q.addBindValue(doc_id);
        if (!q.exec()) {
            r.erro = textoErroSql(q);
            return r;
        }
        if (!q.next()) {
            r.erro = I18n::t(QStringLiteral("erro.documento_nao_encontrado"));
            return r;
        }
        origem = q.record();
    }
    const QString docTypeOrigem = origem.value(QStringLiteral("doc_type")).toString();
    const QString serieOrigem = origem.value(QStringLiteral("doc_serie")).toString();
    const int numeroOrigem = origem.value(QStringLiteral("numero")).toInt();
    QString uidOrigem = origem.value(QStringLiteral("uid")).toString().trimmed();
    r.ref_origem = QStringLiteral("%1 %2/%3").arg(docTypeOrigem, serieOrigem, QString::number(numeroOrigem));

    const double total = cent(std::fabs(origem.value(QStringLiteral("tot_valor")).toDouble()));
    const double totLiquido = cent(std::fabs(origem.value(QStringLiteral("tot_liquido")).toDouble()));
    const double totIva = cent(std::fabs(origem.value(QStringLiteral("tot_iva")).toDouble()));
    const double totDesconto = cent(std::fabs(origem.value(QStringLiteral("tot_desconto")).toDouble()));
    if (total <= 0.0) {
        r.erro = I18n::t(QStringLiteral("nc.erro_sem_valor"));
        return r;
    }

    const bool ft = docTypeOrigem == QLatin1String("FT");
    const double pendenteOrigem = origem.value(QStringLiteral("pendente")).toDouble();
    const double devolvido = devolucaoNota(ft, total, pendenteOrigem);
    const double abatido = cent(total - devolvido);

    QList<ParteReembolso> partes;
    // The drawer was found open by the check above.
    if (devolvido > 0.004) {
        if (ft) {
            partes << ParteReembolso{2, devolvido};
        } else {
            QList<ParteReembolso> pagos;
            double soma = 0.0;
            QSqlQuery q(m_db);
            q.prepare(QStringLiteral("SELECT metodo_cod, valor FROM doc_pagamentos WHERE doc_id = ? ORDER BY id"));
            q.addBindValue(doc_id);
            if (q.exec()) {
                while (q.next()) {
                    pagos << ParteReembolso{q.value(0).toInt(), q.value(1).toDouble()};
                    soma += q.value(1).toDouble();
                }
            } else {
                qWarning() << "NC: falha ao ler os pagamentos de" << r.ref_origem << "—" << textoErroSql(q);
                pagos.clear();
            }
            if (!pagos.isEmpty() && soma > 0.0) {
                double acumulado = 0.0;
                for (int i = 0; i < pagos.size(); ++i) {
                    double v;
                    if (i + 1 < pagos.size()) {
                        v = cent(pagos.at(i).valor / soma * devolvido);
                        acumulado += v;
                    } else {
                        v = cent(devolvido - acumulado);
                    }
                    partes << ParteReembolso{pagos.at(i).codigo, v};
                }
            } else {
                const int f = origem.value(QStringLiteral("num_form_pag")).toInt();
                partes << ParteReembolso{(f >= 1 && f <= 4) ? f : 2, devolvido};
            }
        }
    }

    EmissorDocumento e(*this, TipoEmissao{QStringLiteral("docs"), TIPO_DOC_NC, kNC, true,
                                          QStringLiteral("Falha a obter o ID da nota de crédito.")});
    const int posto = e.posto();
    const QString serie = e.serie();
    const QString dDoc = e.dataDoc();
    const QString hDoc = e.horaDoc();
    if (!e.verificar(r.erro))
        return r;

    // No transaction, no document: the note is written whole or not at all.
    if (!e.iniciar(r.erro))
        return r;
    auto falhar = [&](const QString &erro) {
        qWarning().noquote() << "NC: nota de crédito sobre" << r.ref_origem << "não emitida —" << erro;
        r.ok = false;
        r.erro = erro;
        return r;
    };
    QString erro;
    if (!pedido.reservar(erro))
        return falhar(erro);

    if (uidOrigem.isEmpty()) {
        const QString novo = db_novoUid();
        if (!e.executar(QStringLiteral("UPDATE docs SET uid = ? WHERE id = ? AND (uid IS NULL OR uid = '')"),
                        {novo, doc_id}, erro))
            return falhar(erro);
        uidOrigem = novo;
    }

    if (!e.numerar(total, erro))
        return falhar(erro);
    const int numero = e.numero();
    const QString atcud = e.atcud();
    const AssinaturaDocumento &ass = e.assinatura();

    int numFormPag = 0;
    if (partes.size() == 1)
        numFormPag = partes.first().codigo;
    else if (partes.size() >= 2)
        numFormPag = 5;
    const QString desFormPag =
        (textoMotivo.left(150) + QStringLiteral(" \u2014 Ref. ") + r.ref_origem).left(255);
    const QString obs = QStringLiteral("Ref: ") + r.ref_origem;

    auto texto = [&](const char *coluna) { return origem.value(QLatin1String(coluna)).toString(); };
    const QString nomeCf = texto("nome_cf").isEmpty() ? QStringLiteral("Consumidor Final") : texto("nome_cf");
    const QString nif = texto("contribuinte").isEmpty() ? QStringLiteral("999999990") : texto("contribuinte");

    {
        QVariantList v{TIPO_DOC_NC, posto, numero, dDoc, hDoc, dDoc, dDoc, operador_id, nomeCf, nif,
                       texto("cliente_morada"), texto("cliente_cp"), texto("cliente_localidade"), numFormPag,
                       desFormPag, negativo(totLiquido), negativo(totDesconto), negativo(totLiquido),
                       negativo(totIva), negativo(total)};
        for (int n = 1; n <= 4; ++n) {
            const auto col = [&](const char *base) {
                return origem.value(QLatin1String(base) + QString::number(n)).toDouble();
            };
            v << col("suj_taxa") << negativo(col("suj_valor")) << negativo(col("suj_iva"));
        }
        v << negativo(devolvido) << negativo(devolvido) << ass.key_bin << ass.key_chrs << ass.key_version
          << ass.nr_cert << serie << kNC << atcud << obs << db_novoUid() << uidOrigem << textoMotivo;
        if (!e.inserirDocumento(
                QStringLiteral(
                    "INSERT INTO docs ( tipo_doc, posto, numero, emitido, d_doc, h_doc, d_venc, d_sys, num_operador, "
                    "num_cf, nome_cf, contribuinte, cliente_morada, cliente_cp, cliente_localidade, num_form_pag, "
                    "des_form_pag, nr_parcelas, n_dec, tot_material, tot_desconto, tot_liquido, tot_iva, tot_valor, "
                    "suj_taxa1, suj_valor1, suj_iva1, suj_taxa2, suj_valor2, suj_iva2, suj_taxa3, suj_valor3, "
                    "suj_iva3, suj_taxa4, suj_valor4, suj_iva4, recebido, pago, pendente, key_bin, key_chrs, "
                    "key_version, nr_cert, doc_serie, doc_type, atcud, obs, uid, doc_origem_uid, nc_motivo) VALUES "
                    "(?,?,?,1,?,?,?,?, ?,0,?,?,?,?,?, ?,?,1,2, ?,?,?,?,?, ?,?,?,?,?,?, ?,?,?,?,?,?, ?,?,0,?,?,?,?, "
                    "?,?,?,?,?,?,?)"),
                v, erro))
            return falhar(erro);
        r.nc_id = e.id();
    }

    {
        QList<QSqlRecord> linhas;
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral(
            "SELECT * FROM doc_linhas WHERE doc_id = ? AND (opr = 1 OR opr IS NULL) ORDER BY linha_f, id"));
        q.addBindValue(doc_id);
        if (!q.exec())
            return falhar(textoErroSql(q));
        while (q.next())
            linhas << q.record();
        q.finish();

        QSqlQuery ins(m_db);
        ins.prepare(QStringLiteral(
            "INSERT INTO doc_linhas ( doc_id, tipo_doc, posto, numero, linha_f, codigo, designacao, unidade, "
            "quantidade, com_iva, preco_unit, iva, valor, opr, desconto, desconto_pct, iva_isencao, "
            "iva_isencao_mencao, artigo_uid) VALUES (?,?,?,?,?,?,?,?, ?,?,?,?,?,1,?,?, ?,?,?)"));
        for (const QSqlRecord &l : linhas) {
            const QString unidade = l.value(QStringLiteral("unidade")).toString();
            const QVariant comIva = l.value(QStringLiteral("com_iva"));
            ins.addBindValue(r.nc_id);
            ins.addBindValue(TIPO_DOC_NC);
            ins.addBindValue(posto);
            ins.addBindValue(numero);
            ins.addBindValue(l.value(QStringLiteral("linha_f")));
            ins.addBindValue(l.value(QStringLiteral("codigo")).toString());
            ins.addBindValue(l.value(QStringLiteral("designacao")).toString());
            ins.addBindValue(unidade.isEmpty() ? QStringLiteral("un") : unidade);
            ins.addBindValue(negativo(l.value(QStringLiteral("quantidade")).toDouble()));
            ins.addBindValue(comIva.isNull() ? 1 : comIva.toInt());
            ins.addBindValue(std::fabs(l.value(QStringLiteral("preco_unit")).toDouble()));
            ins.addBindValue(l.value(QStringLiteral("iva")).toDouble());
            ins.addBindValue(negativo(l.value(QStringLiteral("valor")).toDouble()));
            ins.addBindValue(negativo(l.value(QStringLiteral("desconto")).toDouble()));
            ins.addBindValue(l.value(QStringLiteral("desconto_pct")).toDouble());
            ins.addBindValue(textoOuNulo(l.value(QStringLiteral("iva_isencao"))));
            ins.addBindValue(textoOuNulo(l.value(QStringLiteral("iva_isencao_mencao"))));
            ins.addBindValue(textoOuNulo(l.value(QStringLiteral("artigo_uid"))));
            if (!ins.exec())
                return falhar(textoErroSql(ins));
        }
        if (linhas.isEmpty())
            return falhar(I18n::t(QStringLiteral("nc.erro_sem_linhas")));
    }

    {
        const QString criadoEm = dDoc + QLatin1Char(' ') + hDoc;
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral(
            "INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor, criado_em) VALUES (?, ?, ?, ?, ?)"));
        for (const ParteReembolso &p : partes) {
            if (p.valor <= 0.0)
                continue;
            q.addBindValue(r.nc_id);
            q.addBindValue(p.codigo);
            q.addBindValue(rotuloMetodo(p.codigo));
            q.addBindValue(-p.valor);
            q.addBindValue(criadoEm);
            if (!q.exec())
                return falhar(textoErroSql(q));
        }
    }

    if (abatido > 0.004) {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("UPDATE docs SET pendente = ? WHERE id = ?"));
        q.addBindValue(cent(pendenteOrigem - abatido));
        q.addBindValue(doc_id);
        if (!q.exec())
            return falhar(textoErroSql(q));
        if (q.numRowsAffected() < 1)
            return falhar(I18n::t(QStringLiteral("erro.documento_nao_encontrado")));
    }

    if (codigo == QLatin1String("devolucao")) {
        struct Movimento {
            int artigo = 0;
            int armazem = 0;
            double qtd = 0.0;
        };
        QList<Movimento> movimentos;
        {
            QSqlQuery q(m_db);
            q.prepare(QStringLiteral("SELECT artigo_id, armazem_id, qtd FROM stock_movimentos WHERE doc_id = ? "
                                     "AND doc_type = ? AND doc_serie = ? AND numero = ?"));
            q.addBindValue(doc_id);
            q.addBindValue(docTypeOrigem);
            q.addBindValue(serieOrigem);
            q.addBindValue(numeroOrigem);
            if (!q.exec())
                return falhar(textoErroSql(q));
            while (q.next())
                movimentos << Movimento{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toDouble()};
        }
        if (movimentos.isEmpty()) {
            qWarning().noquote() << QStringLiteral("NC: sem movimentos de stock da venda %1 \u2014 stock não reposto.")
                                        .arg(r.ref_origem);
        }
        const QString nota =
            QStringLiteral("NC %1/%2 \u2014 devolução de %3").arg(serie, QString::number(numero), r.ref_origem);
        QSqlQuery existe(m_db);
        existe.prepare(QStringLiteral("SELECT 1 FROM artigos WHERE id = ?"));
        for (const Movimento &m : movimentos) {
            if (m.artigo <= 0 || std::fabs(m.qtd) < 1e-9)
                continue;
            // An article removed since the sale has no stock to put back.
            existe.bindValue(0, m.artigo);
            if (!existe.exec())
                return falhar(textoErroSql(existe));
            const bool haArtigo = existe.next();
            existe.finish();
            if (!haArtigo) {
                qWarning().noquote() << QStringLiteral("NC: erro a repor stock: artigo %1 não existe").arg(m.artigo);
                continue;
            }
            const QString erroStock = movimentarStock(m.artigo, m.armazem, -m.qtd, QStringLiteral("nota_credito"),
                                                      r.nc_id, kNC, serie, numero, operador_id, nota);
            if (!erroStock.isEmpty()) {
                qWarning().noquote() << "NC: erro a repor stock:" << erroStock;
                return falhar(erroStock);
            }
        }
    }

    r.ok = true;
    r.erro.clear();
    r.ref = QStringLiteral("NC %1/%2").arg(serie, QString::number(numero));
    r.total = total;
    r.devolvido = devolvido;
    r.abatido = abatido;
    if (!pedido.guardar([&] { return r.paraJson(); }, erro))
        return falhar(erro);
    if (!e.confirmar(erro))
        return falhar(erro);
    auditoriaGravarQml(QStringLiteral("nota_credito"), operador_id, QStringLiteral("docs"), int(r.nc_id),
                       r.ref_origem, QString::number(total, 'f', 2),
                       QStringLiteral("%1 sobre %2 \u2014 %3").arg(r.ref, r.ref_origem, textoMotivo));
    return r;
}

QVariantMap DatabaseManager::emitirNotaCreditoQml(int doc_id, const QString &motivo, const QString &detalhe,
                                                  int operador_id)
{
    const ResultadoNotaCredito r = emitirNotaCredito(doc_id, motivo, detalhe, operador_id);
    return QVariantMap{
        {QStringLiteral("ok"), r.ok},
        {QStringLiteral("erro"), r.erro},
        {QStringLiteral("nc_id"), r.nc_id},
        {QStringLiteral("ref"), r.ref},
        {QStringLiteral("ref_origem"), r.ref_origem},
        {QStringLiteral("total"), r.total},
        {QStringLiteral("devolvido"), r.devolvido},
        {QStringLiteral("abatido"), r.abatido},
    };
}
