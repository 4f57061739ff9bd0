#include "db/DatabaseManager.h"

#include "app/Relogio.h"
#include "comanda/ItemComanda.h"
#include "db/ErroSql.h"
#include "db/TransacaoBd.h"
#include "fiscal/ResultadoQuebra.h"
#include "db/TextoSemControlo.h"
#include "guias/Guia.h"
#include "i18n/I18n.h"
#include "stock/MovimentoStock.h"
#include "stock/StockTextos.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace {

QVariantMap recusa(const QString &erro)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("erro"), erro}};
}

// "    2.5 Designation": the quantity right-aligned in 7 columns (never cut),
// the designation cut to 33.
QString linhaFecho(double qtd, const QString &designacao)
{
    return QStringLiteral("%1 %2").arg(QString::number(qtd, 'g', 10).rightJustified(7, QLatin1Char(' ')),
                                       textoSemControlo(designacao).left(33));
}

} // namespace

QVariantMap DatabaseManager::autovendaStockQml()
{
    AutovendaGtGlobal gt;
    const bool emVigor = autovendaGtGlobal(gt);
    QVariantMap r{{QStringLiteral("ok"), emVigor},
                  {QStringLiteral("ref"), gt.ref},
                  {QStringLiteral("refTexto"), gt.ref.isEmpty() ? QString() : referenciaGtComCodigoAt(gt)}};
    QVariantList linhas;
    if (gt.ref.isEmpty()) {
        r.insert(QStringLiteral("linhas"), linhas);
        return r;
    }
    const QHash<QString, double> vendido = autovendaQuantidadesVendidas(gt.ref);
    QStringList uids = gt.qtd_por_uid.keys();
    for (auto i = vendido.cbegin(); i != vendido.cend(); ++i) {
        if (!gt.qtd_por_uid.contains(i.key()) && std::abs(i.value()) > 0.000000001)
            uids << i.key();
    }
    QString erro;
    QSqlQuery *q = consultaPreparada(QStringLiteral("SELECT id, codigo, designacao, unidades FROM artigos "
                                                    "WHERE uid = ? LIMIT 1"),
                                     erro);
    if (!q) {
        // A failed read is no "nothing in force": the screen shows why.
        r.insert(QStringLiteral("ok"), false);
        r.insert(QStringLiteral("erro"), erro);
        r.insert(QStringLiteral("linhas"), linhas);
        return r;
    }
    for (const QString &uid : std::as_const(uids)) {
        QVariantMap l{{QStringLiteral("uid"), uid},
                      {QStringLiteral("artigo_id"), 0},
                      {QStringLiteral("designacao"), gt.desc_por_uid.value(uid).isEmpty()
                                                         ? uid
                                                         : gt.desc_por_uid.value(uid)},
                      {QStringLiteral("unidade"), QStringLiteral("un")}};
        if (q) {
            q->bindValue(0, uid);
            if (q->exec() && q->next()) {
                l.insert(QStringLiteral("artigo_id"), q->value(0).toInt());
                l.insert(QStringLiteral("codigo"), q->value(1).toString());
                l.insert(QStringLiteral("designacao"), q->value(2).toString());
                const QString unidade = q->value(3).toString().trimmed();
                if (!unidade.isEmpty())
                    l.insert(QStringLiteral("unidade"), unidade);
            }
            q->finish();
        }
        const double carregado = gt.qtd_por_uid.value(uid, 0.0);
        const double vend = vendido.value(uid, 0.0);
        l.insert(QStringLiteral("carregado"), carregado);
        l.insert(QStringLiteral("vendido"), vend);
        l.insert(QStringLiteral("disponivel"), std::max(carregado - vend, 0.0));
        linhas << l;
    }
    std::sort(linhas.begin(), linhas.end(), [](const QVariant &a, const QVariant &b) {
        return QString::localeAwareCompare(a.toMap().value(QStringLiteral("designacao")).toString(),
                                           b.toMap().value(QStringLiteral("designacao")).toString())
            < 0;
    });
    r.insert(QStringLiteral("linhas"), linhas);
    return r;
}

QVariantList DatabaseManager::autovendaArmazensCargaQml()
{
    QVariantList r;
    const QList<ArmazemRede> armazens = armazensRede();
    for (const ArmazemRede &a : armazens) {
        if (!a.desta_loja || !a.matricula.isEmpty())
            continue;
        r << QVariantMap{{QStringLiteral("id"), a.id},
                         {QStringLiteral("nome"), a.nome},
                         {QStringLiteral("principal"), a.principal}};
    }
    return r;
}

QVariantMap DatabaseManager::autovendaEmitirGuiaGlobalQml(const QVariantList &linhas, int cargaArmazemId,
                                                          int operador_id)
{
    if (!autovendaAtiva())
        return recusa(I18n::t(QStringLiteral("gestao.config_interface_av_inativo")));
    const int van = armazemIdDaMatricula();
    if (van <= 0)
        return recusa(I18n::t(QStringLiteral("gestao.config_interface_av_armazem_falta")));

    NovaGuia p;
    p.tipo = QStringLiteral("GT");
    p.destProprio = true;
    p.carga.armazem_id = cargaArmazemId >= 1 ? cargaArmazemId : armazemPrincipalId();
    p.descarga.armazem_id = van;
    p.inicio = Relogio::agora().addSecs(120);
    p.matricula = autovendaMatricula();
    p.global = true;
    for (const QVariant &v : linhas) {
        const QVariantMap m = v.toMap();
        GuiaLinha l;
        l.artigo_id = m.value(QStringLiteral("artigo_id")).toInt();
        l.quantidade = m.value(QStringLiteral("quantidade")).toDouble();
        if (l.artigo_id > 0 && l.quantidade > 0)
            p.linhas << l;
    }

    const ResultadoEmissaoGuia e = emitirGuia(p, operador_id);
    QVariantMap r{{QStringLiteral("ok"), e.ok},           {QStringLiteral("erro"), e.erro},
                  {QStringLiteral("id"), qlonglong(e.id)}, {QStringLiteral("ref"), e.ref},
                  {QStringLiteral("atTentada"), e.atTentada}, {QStringLiteral("atOk"), e.atOk},
                  {QStringLiteral("atMsg"), e.atMsg},     {QStringLiteral("atCodigo"), e.atCodigo}};
    if (e.ok) {
        const QVariantMap textos = guiaTextosQml(e.id);
        r.insert(QStringLiteral("textos"), textos.value(QStringLiteral("textos")));
        r.insert(QStringLiteral("qr"), textos.value(QStringLiteral("qr")));
    }
    return r;
}

QVariantMap DatabaseManager::autovendaFecharDiaQml(const QVariantList &linhas, int operador_id,
                                                   const QString &operador_nome)
{
    if (modoTerminal())
        return recusa(I18n::t(QStringLiteral("guia.erro_terminal")));
    AutovendaGtGlobal gt;
    if (!autovendaGtGlobal(gt))
        return recusa(I18n::t(QStringLiteral("autovenda.erro_sem_gt"),
                              {{QStringLiteral("matricula"), autovendaMatricula()}}));
    const QString matricula = autovendaMatricula();
    const int van = armazemIdDaMatricula();
    const int dest = gt.carga_armazem_id >= 1 ? gt.carga_armazem_id : armazemPrincipalId();
    QString destNome;
    const QList<ArmazemRede> armazens = armazensRede();
    for (const ArmazemRede &a : armazens) {
        if (a.id == dest) {
            destNome = a.nome;
            break;
        }
    }

    struct Retorno {
        int artigo = 0;
        double qtd = 0;
        bool stock = false;
        QString designacao;
    };
    QList<Retorno> retornos;
    QList<ItemComanda> desperdicio;
    {
        QString erro;
        QSqlQuery *q = consultaPreparada(
            QStringLiteral("SELECT codigo, designacao, COALESCE(baixa_stock,0) FROM artigos WHERE id = ?"), erro);
        for (const QVariant &v : linhas) {
            const QVariantMap m = v.toMap();
            const int id = m.value(QStringLiteral("artigo_id")).toInt();
            const double qtd = arredondarQtdStock(m.value(QStringLiteral("quantidade")).toDouble());
            // A quantity that is not a finite number counts as none.
            if (id <= 0 || !(qtd > 0.0) || !std::isfinite(qtd) || !q)
                continue;
            q->bindValue(0, id);
            if (!q->exec() || !q->next()) {
                q->finish();
                continue;
            }
            const QString codigo = q->value(0).toString();
            const QString designacao = q->value(1).toString();
            const bool stock = q->value(2).toInt() == 1;
            q->finish();
            if (m.value(QStringLiteral("destino")).toString() == QLatin1String("desperdicio")) {
                ItemComanda it;
                it.artigo_id = id;
                it.codigo = codigo;
                it.designacao = designacao;
                it.preco_unit = 0.0;
                it.iva = 0.0;
                it.quantidade = qtd;
                desperdicio << it;
            } else {
                retornos << Retorno{id, qtd, stock, designacao};
            }
        }
    }

    QJsonArray resumo;
    for (const Retorno &l : std::as_const(retornos))
        resumo.append(QJsonObject{{QStringLiteral("artigo_id"), l.artigo},
                                  {QStringLiteral("qtd"), l.qtd},
                                  {QStringLiteral("destino"), QStringLiteral("retorno")}});
    for (const ItemComanda &it : std::as_const(desperdicio))
        resumo.append(QJsonObject{{QStringLiteral("artigo_id"), it.artigo_id},
                                  {QStringLiteral("qtd"), it.quantidade},
                                  {QStringLiteral("destino"), QStringLiteral("desperdicio")}});

    // The waste record, the returns and the closing row commit together: a
    // close that failed leaves nothing, so a retry books the van's goods once.
    TransacaoBd t(m_db);
    if (!t.aberta()) {
        qWarning().noquote() << "Autovenda: fecho de" << gt.ref << "recusado, transação não iniciada —" << t.erro();
        return recusa(db_erroGravar(t.erro()));
    }
    auto falhar = [&](const QString &erro) {
        qWarning().noquote() << "Autovenda: fecho de" << gt.ref << "não gravado —" << erro;
        return recusa(erro);
    };

    int quebraNumero = 0;
    ResultadoQuebra quebra;
    if (!desperdicio.isEmpty()) {
        quebra = gravarQuebra(desperdicio, QStringLiteral("outro"), QStringLiteral("Fecho autovenda ") + gt.ref,
                              operador_id, 0, QString(), -1, QString(), QStringLiteral("fecho_autovenda_quebra"));
        if (!quebra.ok)
            return falhar(quebra.erro);
        quebraNumero = quebra.numero;
    }

    const QString base = QStringLiteral("Fecho autovenda %1 \u2014 retorno").arg(gt.ref);
    MovimentoStock movimento(m_db);
    for (const Retorno &l : std::as_const(retornos)) {
        if (dest <= 0 || van <= 0 || !l.stock)
            continue;
        QString falha = movimento.mover(l.artigo, van, -l.qtd, QStringLiteral("transferencia"), 0, QString(),
                                        QString(), 0, operador_id, base + QStringLiteral(" \u2192 ") + destNome);
        if (falha.isEmpty())
            falha = movimento.mover(l.artigo, dest, l.qtd, QStringLiteral("transferencia"), 0, QString(), QString(), 0,
                                    operador_id, base + QStringLiteral(" \u2190 ") + matricula);
        if (!falha.isEmpty())
            return falhar(falha);
    }

    {
        QSqlQuery ins(m_db);
        if (!ins.prepare(QStringLiteral(
                "INSERT INTO autovenda_fechos (gt_ref, matricula, num_operador, resumo) VALUES (?,?,?,?)")))
            return falhar(textoErroSql(ins));
        ins.addBindValue(gt.ref);
        ins.addBindValue(matricula);
        ins.addBindValue(operador_id < 1 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(operador_id));
        ins.addBindValue(QString::fromUtf8(QJsonDocument(resumo).toJson(QJsonDocument::Compact)));
        if (!ins.exec())
            return falhar(textoErroSql(ins));
    }
    if (!t.confirmar())
        return falhar(t.erro());

    auditoriaGravarQml(QStringLiteral("autovenda_fecho"), operador_id, QStringLiteral("autovenda_fechos"), 0, gt.ref,
                       QString(),
                       QStringLiteral("Fecho autovenda %1 \u2014 %2 retorno(s), %3 desperd\u00EDcio(s)")
                           .arg(gt.ref)
                           .arg(retornos.size())
                           .arg(desperdicio.size()));

    const QString regra(42, QLatin1Char('-'));
    QStringList texto{QStringLiteral("FECHO AUTOVENDA"), matricula, textoSemControlo(referenciaGtComCodigoAt(gt)),
                      Relogio::agora().toString(QStringLiteral("dd/MM/yyyy HH:mm")), regra};
    if (!retornos.isEmpty()) {
        texto << QStringLiteral("RETORNO AO ARMAZEM")
                + (destNome.isEmpty() ? QString() : QStringLiteral(": ") + textoSemControlo(destNome));
        for (const Retorno &l : std::as_const(retornos))
            texto << linhaFecho(l.qtd, l.designacao);
        texto << regra;
    }
    if (!desperdicio.isEmpty()) {
        texto << QStringLiteral("DESPERDICIO")
                + (quebraNumero > 0 ? QStringLiteral(" (quebra n.%1)").arg(quebraNumero) : QString());
        for (const ItemComanda &it : std::as_const(desperdicio))
            texto << linhaFecho(it.quantidade, it.designacao);
        texto << regra;
    }
    if (!operador_nome.isEmpty())
        texto << QStringLiteral("Operador: ") + textoSemControlo(operador_nome);

    return {{QStringLiteral("ok"), true},
            {QStringLiteral("ref"), gt.ref},
            {QStringLiteral("retornados"), int(retornos.size())},
            {QStringLiteral("desperdicio"), int(desperdicio.size())},
            {QStringLiteral("quebraNumero"), quebraNumero},
            {QStringLiteral("texto"), texto.join(QLatin1Char('\n'))},
            {QStringLiteral("textoQuebra"),
             desperdicio.isEmpty() ? QString() : textoTalaoQuebra(quebra, operador_nome, QString())}};
}
