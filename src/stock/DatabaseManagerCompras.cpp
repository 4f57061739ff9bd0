#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "caixa/EstadoCaixa.h"
#include "db/Arredondamento.h"
#include "db/DbTexto.h"
#include "db/ErroSql.h"
#include "db/TransacaoBd.h"
#include "db/ValidacaoNumeros.h"
#include "guias/Guia.h"
#include "db/TextoSemControlo.h"
#include "i18n/I18n.h"
#include "stock/DocumentosStock.h"
#include "stock/NumeroDocumentoStock.h"
#include "stock/StockTextos.h"
#include "db/DbUid.h"

#include <QDate>
#include <QDebug>
#include <QTime>

namespace {

QString nomeArmazem(const QList<ArmazemRede> &lista, int id)
{
    for (const ArmazemRede &a : lista)
        if (a.id == id)
            return a.nome;
    return QString();
}

} // namespace

bool DatabaseManager::comprasPagCaixaPermitido()
{
    return configStr(QStringLiteral("compras_pag_caixa"), QStringLiteral("1")).trimmed() != QLatin1String("0");
}

QVariantMap DatabaseManager::compraSdrQml(const QVariantList &linhas)
{
    artigoDepositoSdr();
    const int depositoId = m_sdrArtigoId;
    bool manual = false;
    double soma = 0.0;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT COALESCE(sdr_unidades,1) FROM artigos WHERE id = ? AND COALESCE(taxa_sdr,0) = 1"));
    for (const QVariant &v : linhas) {
        const QVariantMap l = v.toMap();
        const int artigoId = l.value(QStringLiteral("artigo_id")).toInt();
        const double qtd = l.value(QStringLiteral("quantidade")).toDouble();
        if (artigoId < 1 || qtd <= 0.0)
            continue;
        if (depositoId > 0 && artigoId == depositoId) {
            manual = true;
            continue;
        }
        q.addBindValue(artigoId);
        if (q.exec() && q.next()) {
            const int unidades = q.value(0).toInt();
            soma += qtd * (unidades < 2 ? 1 : unidades);
        }
        q.finish();
    }
    return {{QStringLiteral("qtd"), arredondarQtdStock(soma)},
            {QStringLiteral("valor"), m_sdrPrecoUnit},
            {QStringLiteral("artigo_id"), depositoId},
            {QStringLiteral("designacao"), m_sdrArtigoDesignacao},
            {QStringLiteral("manual"), manual}};
}

QVariantMap DatabaseManager::compraPagamentoInfoQml(const QString &fornecedorUid)
{
    int prazo = 0;
    QString condPag;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT COALESCE(prazo,0), COALESCE(cond_pag,'') FROM fornecedores WHERE uid = ?"));
    q.addBindValue(fornecedorUid);
    if (q.exec() && q.next()) {
        prazo = q.value(0).toInt();
        condPag = q.value(1).toString();
    }
    const EstadoCaixa e = caixaEstado(1);
    return {{QStringLiteral("caixaPermitida"), comprasPagCaixaPermitido()},
            {QStringLiteral("caixaAberta"), e.aberta},
            {QStringLiteral("caixaSaldo"), e.aberta ? e.saldo : 0.0},
            {QStringLiteral("prazo"), prazo},
            {QStringLiteral("condPag"), condPag},
            {QStringLiteral("vencimento"),
             Relogio::hoje().addDays(qMax(0, prazo)).toString(QStringLiteral("yyyy-MM-dd"))}};
}

QString DatabaseManager::entradaStockCompra(int artigoId, int armazemId, double qtd, double custoUnit,
                                            qint64 compraId, int numero, int operador, const QString &nota)
{
    double stock = 0.0;
    double media = 0.0;
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("SELECT stock, COALESCE(custo_medio,0) FROM artigos WHERE id = ?"));
        q.addBindValue(artigoId);
        if (!q.exec())
            return textoErroSql(q);
        if (!q.next())
            return I18n::t(QStringLiteral("erro.artigo_nao_encontrado"));
        stock = q.value(0).toDouble();
        media = q.value(1).toDouble();
    }
    const double base = qMax(0.0, stock);
    double nova = custoUnit;
    if (media > 0.0 && base + qtd > 0.0)
        nova = (base * media + qtd * custoUnit) / (base + qtd);
    nova = arredondarCentimos(nova);

    const QString erro = movimentarStock(artigoId, armazemId, qtd, QStringLiteral("entrada"), compraId,
                                         QStringLiteral("CP"), QStringLiteral(""), numero, operador, nota,
                                         arredondarCentimos(custoUnit), nova);
    if (!erro.isEmpty())
        return erro;

    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE artigos SET custo_medio = ?, ultimo_custo = ? WHERE id = ?"));
    q.addBindValue(nova);
    q.addBindValue(custoUnit);
    q.addBindValue(artigoId);
    if (!q.exec())
        return textoErroSql(q);
    return QString();
}

QVariantMap DatabaseManager::compraGravarQml(const QVariantMap &dados, int operador_id)
{
    QVariantMap r{{QStringLiteral("ok"), false}};
    auto recusar = [&](const QString &chave) {
        r.insert(QStringLiteral("erro"), I18n::t(chave));
        return r;
    };
    if (modoTerminal())
        return recusar(QStringLiteral("stock.erro_terminal"));

    int armazem = dados.value(QStringLiteral("armazem_id")).toInt();
    if (armazem < 1)
        armazem = armazemPrincipalId();
    const QVariantList linhas = dados.value(QStringLiteral("linhas")).toList();
    if (linhas.isEmpty())
        return recusar(QStringLiteral("stock.erro_sem_linhas"));
    {
        // Every number of every line before anything is written.
        QString erro = operador_id > 0 ? verificarOperador(operador_id) : QString();
        const QString modulo = moduloFiscal();
        for (int i = 0; erro.isEmpty() && i < linhas.size(); ++i) {
            const QVariantMap l = linhas.at(i).toMap();
            QString motivo;
            if (!numeroValido(CamposNumericos::QuantidadeStock, l.value(QStringLiteral("quantidade")).toDouble(), motivo)
                || !numeroValido(CamposNumericos::Custo, l.value(QStringLiteral("custo_unit")).toDouble(), motivo)
                || !validarTaxaIva(modulo, l.value(QStringLiteral("iva")).toDouble(), motivo))
                erro = I18n::t(QStringLiteral("erro.linha_invalida"),
                               {{QStringLiteral("n"), i + 1},
                                {QStringLiteral("artigo"), l.value(QStringLiteral("artigo_id")).toString()},
                                {QStringLiteral("erro"), motivo}});
        }
        if (!erro.isEmpty()) {
            r.insert(QStringLiteral("erro"), erro);
            return r;
        }
    }

    const QString fornUid = dados.value(QStringLiteral("fornecedor_uid")).toString();
    QString fornNome;
    QString fornNif;
    int prazo = 0;
    {
        bool achou = false;
        if (!fornUid.isEmpty()) {
            QSqlQuery q(m_db);
            q.prepare(QStringLiteral(
                "SELECT nome, COALESCE(contribuinte,''), COALESCE(prazo,0) FROM fornecedores WHERE uid = ?"));
            q.addBindValue(fornUid);
            if (q.exec() && q.next()) {
                achou = true;
                fornNome = textoSemControlo(q.value(0).toString());
                fornNif = q.value(1).toString();
                prazo = q.value(2).toInt();
            }
        }
        if (!achou)
            return recusar(QStringLiteral("compras.erro_fornecedor"));
    }

    const bool caixa = dados.value(QStringLiteral("pagamento")).toString() == QLatin1String("caixa");
    if (caixa) {
        if (!comprasPagCaixaPermitido())
            return recusar(QStringLiteral("cs.pag_caixa_desligado"));
        if (!caixaEstado(1).aberta)
            return recusar(QStringLiteral("erro.caixa_nao_aberta"));
    }

    const int posto = postoAtual();
    const QDateTime agora = Relogio::agora();
    const QString data = agora.toString(QStringLiteral("yyyy-MM-dd"));
    const QString hora = agora.toString(QStringLiteral("HH:mm:ss"));
    const QString referencia = textoSemControlo(dados.value(QStringLiteral("referencia")).toString()).trimmed().left(50);
    const QString obs = textoSemControlo(dados.value(QStringLiteral("obs")).toString()).left(255);
    const bool sdr = dados.contains(QStringLiteral("sdr")) ? dados.value(QStringLiteral("sdr")).toBool() : true;

    // No transaction, no purchase.
    TransacaoBd transacao(m_db);
    if (!transacao.aberta()) {
        r.insert(QStringLiteral("erro"), transacao.erro());
        return r;
    }
    // The guard undoes everything when the function leaves without confirming.
    auto falhar = [&](const QString &erro) {
        qWarning().noquote() << "Compras: compra não gravada —" << erro;
        r.insert(QStringLiteral("erro"), erro);
        return r;
    };

    // A number that cannot be read is not guessed: the purchase is not saved.
    QString erroNumero;
    const int numero = proximoNumeroStock(m_db, QStringLiteral("compras"), posto, QString(), &erroNumero);
    if (numero <= 0)
        return falhar(erroNumero);

    qint64 compraId = 0;
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral(
            "INSERT INTO compras (uid, posto, numero, data, hora, fornecedor_uid, fornecedor_nome, fornecedor_nif, "
            "armazem_id, referencia, obs, num_operador) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"));
        q.addBindValue(db_novoUid());
        q.addBindValue(posto);
        q.addBindValue(numero);
        q.addBindValue(data);
        q.addBindValue(hora);
        q.addBindValue(fornUid);
        q.addBindValue(fornNome);
        q.addBindValue(textoOuNulo(fornNif));
        q.addBindValue(armazem > 0 ? QVariant(armazem) : QVariant(QMetaType(QMetaType::Int)));
        q.addBindValue(referencia.isEmpty() ? QStringLiteral("") : referencia);  // never NULL
        q.addBindValue(textoOuNulo(obs));
        q.addBindValue(operador_id > 0 ? QVariant(operador_id) : QVariant(QMetaType(QMetaType::Int)));
        if (!q.exec())
            return falhar(textoErroSql(q));
        compraId = q.lastInsertId().toLongLong();
    }

    const QString ref = referenciaDocStock(QStringLiteral("CP"), posto, numero);
    const QString nota = QStringLiteral("Compra %1 — %2").arg(ref, fornNome);

    QSqlQuery art(m_db);
    art.prepare(QStringLiteral("SELECT COALESCE(codigo,''), designacao, COALESCE(uid,'') FROM artigos WHERE id = ?"));
    QSqlQuery ins(m_db);
    ins.prepare(QStringLiteral("INSERT INTO compra_linhas (compra_id, artigo_id, artigo_uid, codigo, designacao, "
                               "quantidade, custo_unit, iva, total) VALUES (?,?,?,?,?,?,?,?,?)"));
    auto inserirLinha = [&](int artigoId, const QString &uid, const QString &codigo, const QVariant &designacao,
                            double qtd, double custo, double iva, double total) {
        ins.addBindValue(compraId);
        ins.addBindValue(artigoId);
        ins.addBindValue(uid);
        ins.addBindValue(codigo);
        ins.addBindValue(designacao);
        ins.addBindValue(qtd);
        ins.addBindValue(custo);
        ins.addBindValue(iva);
        ins.addBindValue(total);
        return ins.exec();
    };

    double somaLiquido = 0.0;
    double somaIva = 0.0;
    int escritas = 0;
    for (const QVariant &v : linhas) {
        const QVariantMap l = v.toMap();
        const int artigoId = l.value(QStringLiteral("artigo_id")).toInt();
        const double qtd = arredondarQtdStock(l.value(QStringLiteral("quantidade")).toDouble());
        if (artigoId < 1 || qtd <= 0.0)
            continue;
        art.addBindValue(artigoId);
        if (!art.exec())
            return falhar(textoErroSql(art));
        if (!art.next())
            continue;
        const QString codigo = art.value(0).toString();
        const QVariant designacao = textoSemControlo(art.value(1).toString());
        const QString uid = art.value(2).toString();
        art.finish();

        const double custo = l.value(QStringLiteral("custo_unit")).toDouble() + 0.0;
        const double iva = l.value(QStringLiteral("iva")).toDouble() + 0.0;
        const double total = arredondarCentimos(qtd * custo);
        if (!inserirLinha(artigoId, uid, codigo, designacao, qtd, custo, iva, total))
            return falhar(textoErroSql(ins));
        somaLiquido += total;
        somaIva += arredondarCentimos(total * iva / 100.0);
        if (codigo != QLatin1String("SDR")) {
            const QString erro = entradaStockCompra(artigoId, armazem, qtd, custo, compraId, numero, operador_id, nota);
            if (!erro.isEmpty())
                return falhar(erro);
        }
        ++escritas;
    }
    if (escritas == 0)
        return falhar(I18n::t(QStringLiteral("stock.erro_sem_linhas")));

    if (sdr) {
        const QVariantMap dep = compraSdrQml(linhas);
        const double qtd = dep.value(QStringLiteral("qtd")).toDouble();
        const int depId = dep.value(QStringLiteral("artigo_id")).toInt();
        if (qtd > 0.0 && depId > 0 && !dep.value(QStringLiteral("manual")).toBool()) {
            art.addBindValue(depId);
            if (!art.exec())
                return falhar(textoErroSql(art));
            if (art.next()) {
                const double valor = dep.value(QStringLiteral("valor")).toDouble();
                const double total = arredondarCentimos(qtd * valor);
                if (!inserirLinha(depId, art.value(2).toString(), art.value(0).toString(),
                                  textoSemControlo(art.value(1).toString()), qtd, valor, 0.0, total))
                    return falhar(textoErroSql(ins));
                somaLiquido += total;
            }
            art.finish();
        }
    }

    const double totalSemIva = arredondarCentimos(somaLiquido);
    const double totalIva = arredondarCentimos(somaIva);
    const double total = arredondarCentimos(somaLiquido + somaIva);
    const QString vencimento = Relogio::hoje().addDays(qMax(0, prazo)).toString(QStringLiteral("yyyy-MM-dd"));
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("UPDATE compras SET total_sem_iva = ?, total_iva = ?, total = ?, pagamento = ?, "
                                 "vencimento = ?, pago = ? WHERE id = ?"));
        q.addBindValue(totalSemIva);
        q.addBindValue(totalIva);
        q.addBindValue(total);
        q.addBindValue(caixa ? QStringLiteral("caixa") : QStringLiteral("cc"));
        q.addBindValue(vencimento);
        q.addBindValue(caixa ? total : 0.0);
        q.addBindValue(compraId);
        if (!q.exec())
            return falhar(textoErroSql(q));
    }

    if (caixa && total > 0.0) {
        QString erro;
        if (!pagarFornecedorPelaCaixa(*this, operador_id, total, ref, fornNome, erro))
            return falhar(erro);
    }

    if (!transacao.confirmar())
        return falhar(transacao.erro());

    auditoriaGravarQml(QStringLiteral("compra"), operador_id, QStringLiteral("compra"), int(compraId), QString(),
                       QString::number(total, 'f', 2),
                       QStringLiteral("%1 — %2 — %3 linha(s)").arg(ref, fornNome, QString::number(escritas)));

    r.insert(QStringLiteral("ok"), true);
    r.insert(QStringLiteral("id"), compraId);
    r.insert(QStringLiteral("ref"), ref);
    r.insert(QStringLiteral("total"), total);
    r.insert(QStringLiteral("pagamento"), caixa ? QStringLiteral("caixa") : QStringLiteral("cc"));
    r.insert(QStringLiteral("vencimento"), vencimento);
    return r;
}

QVariantList DatabaseManager::comprasListarQml()
{
    return comprasListarQml(60);
}

QVariantList DatabaseManager::comprasListarQml(int dias)
{
    return comprasListar(dias, nullptr);
}

QVariantList DatabaseManager::comprasListar(int dias, bool *ok)
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT c.id, c.posto, c.numero, c.data, COALESCE(c.fornecedor_nome,''), COALESCE(c.referencia,''), c.total, "
        "(SELECT COUNT(*) FROM compra_linhas l WHERE l.compra_id = c.id) "
        "FROM compras c WHERE c.data >= date('now','localtime', ?) ORDER BY c.id DESC LIMIT 200"));
    q.addBindValue(diasAtras(dias));
    return listarDocumentosStock(q, "Compras:", [](const QSqlQuery &l) {
        return QVariantMap{
            {QStringLiteral("id"), l.value(0).toLongLong()},
            {QStringLiteral("ref"), referenciaDocStock(QStringLiteral("CP"), l.value(1).toInt(), l.value(2).toInt())},
            {QStringLiteral("data"), l.value(3).toString()},
            {QStringLiteral("fornecedor"), l.value(4).toString()},
            {QStringLiteral("referencia"), l.value(5).toString()},
            {QStringLiteral("total"), l.value(6).toDouble()},
            {QStringLiteral("linhas"), l.value(7).toInt()}};
    }, ok);
}

QVariantMap DatabaseManager::compraDetalheQml(qlonglong id)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral(
        "SELECT posto, numero, data, COALESCE(hora,''), COALESCE(fornecedor_nome,''), COALESCE(fornecedor_nif,''), "
        "armazem_id, COALESCE(referencia,''), total_sem_iva, total_iva, total, COALESCE(obs,'') "
        "FROM compras WHERE id = ?"));
    q.addBindValue(id);
    // A failed read carries the database's text; a missing id answers ok=false alone.
    if (!q.exec())
        return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), textoErroSql(q)}};
    if (!q.next())
        return {{QStringLiteral("ok"), false}};
    QVariantMap r;
    r.insert(QStringLiteral("ok"), true);
    r.insert(QStringLiteral("ref"), referenciaDocStock(QStringLiteral("CP"), q.value(0).toInt(), q.value(1).toInt()));
    r.insert(QStringLiteral("data"), q.value(2).toString());
    r.insert(QStringLiteral("hora"), q.value(3).toString());
    r.insert(QStringLiteral("fornecedor"), q.value(4).toString());
    r.insert(QStringLiteral("nif"), q.value(5).toString());
    r.insert(QStringLiteral("armazem"), q.value(6).isNull() ? QString() : nomeArmazem(armazensRede(), q.value(6).toInt()));
    r.insert(QStringLiteral("referencia"), q.value(7).toString());
    r.insert(QStringLiteral("total_sem_iva"), q.value(8).toDouble());
    r.insert(QStringLiteral("total_iva"), q.value(9).toDouble());
    r.insert(QStringLiteral("total"), q.value(10).toDouble());
    r.insert(QStringLiteral("obs"), q.value(11).toString());

    QVariantList linhas;
    QSqlQuery l(m_db);
    l.prepare(QStringLiteral("SELECT COALESCE(codigo,''), designacao, quantidade, custo_unit, iva, total "
                             "FROM compra_linhas WHERE compra_id = ? ORDER BY id"));
    l.addBindValue(id);
    if (!l.exec())
        return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), textoErroSql(l)}};
    while (l.next()) {
        linhas.append(QVariantMap{{QStringLiteral("codigo"), l.value(0).toString()},
                                  {QStringLiteral("designacao"), l.value(1).toString()},
                                  {QStringLiteral("quantidade"), l.value(2).toDouble()},
                                  {QStringLiteral("custo_unit"), l.value(3).toDouble()},
                                  {QStringLiteral("iva"), l.value(4).toDouble()},
                                  {QStringLiteral("total"), l.value(5).toDouble()}});
    }
    r.insert(QStringLiteral("linhas"), linhas);
    return r;
}
