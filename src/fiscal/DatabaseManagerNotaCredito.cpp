#include "db/DatabaseManager.h"

#include "db/Arredondamento.h"
#include "db/ErroSql.h"
#include "db/ServidorRemoto.h"
#include "fiscal/EmissorDocumento.h"
#include "fiscal/ModuloFiscal.h"
#include "fiscal/ReembolsoNotaCredito.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "db/TextoSemControlo.h"
#include "i18n/I18n.h"
#include "pagamento/MetodoPagamento.h"
#include "db/DbUid.h"

#include <QDebug>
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
    const double abatido = ft ? arredondarCentimos(std::min(total, std::max(0.0, pendente))) : 0.0;
    return arredondarCentimos(total - abatido);
}

QVariant textoOuNulo(const QVariant &v)
{
    const QString t = v.toString();
    return t.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(t);
}

// The credited document as the note reads it: its row and, absolute and in
// cents, its totals.
struct OrigemNota {
    QSqlRecord linha;
    QString docType;
    QString serie;
    int numero = 0;
    QString uid; // trimmed; empty until the note gives it one
    double total = 0.0;
    double totLiquido = 0.0;
    double totIva = 0.0;
    double totDesconto = 0.0;
    double pendente = 0.0; // as stored
    int numFormPag = 0;
    bool faturaCredito = false;

    QString texto(const char *coluna) const { return linha.value(QLatin1String(coluna)).toString(); }
    double valor(const QString &coluna) const { return linha.value(coluna).toDouble(); }
    QString ref() const { return QStringLiteral("%1 %2/%3").arg(docType, serie, QString::number(numero)); }
};

// A credit note being issued: what it credits, why, and how it pays back.
struct NotaEmCurso {
    int docId = 0;
    int operador = 0;
    QString codigoMotivo; // one of motivosNotaCredito()
    QString textoMotivo;  // as stored: the reason's Portuguese text, ": " and the detail
    OrigemNota origem;
    double devolvido = 0.0; // paid back to the customer
    double abatido = 0.0;   // taken off the invoice's pending amount
    QList<ParteReembolso> partes;
};

// The reason's code and stored text; the refusal when "outro" has no detail.
QString motivoNota(const QString &motivo, const QString &detalhe, NotaEmCurso &n)
{
    n.codigoMotivo = motivosNotaCredito().contains(motivo) ? motivo : QStringLiteral("outro");
    // Line breaks and tabs become single spaces; every other control goes.
    const QString det = textoSemControloLinhas(detalhe).simplified().left(200);
    if (n.codigoMotivo == QLatin1String("outro") && det.isEmpty())
        return I18n::t(QStringLiteral("nc.erro_motivo_detalhe"));
    n.textoMotivo = textoGuardadoMotivo(n.codigoMotivo);
    if (!det.isEmpty())
        n.textoMotivo += QStringLiteral(": ") + det;
    return QString();
}

// The credited document's row; the refusal when it cannot be read or is gone.
QString lerOrigemNota(const QSqlDatabase &db, int docId, OrigemNota &o)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT * FROM docs WHERE id = ?"));
    q.addBindValue(docId);
    if (!q.exec())
        return textoErroSql(q);
    if (!q.next())
        return I18n::t(QStringLiteral("erro.documento_nao_encontrado"));
    o.linha = q.record();
    o.docType = o.texto("doc_type");
    o.serie = o.texto("doc_serie");
    o.numero = o.linha.value(QStringLiteral("numero")).toInt();
    o.uid = o.texto("uid").trimmed();
    o.total = arredondarCentimos(std::fabs(o.valor(QStringLiteral("tot_valor"))));
    o.totLiquido = arredondarCentimos(std::fabs(o.valor(QStringLiteral("tot_liquido"))));
    o.totIva = arredondarCentimos(std::fabs(o.valor(QStringLiteral("tot_iva"))));
    o.totDesconto = arredondarCentimos(std::fabs(o.valor(QStringLiteral("tot_desconto"))));
    o.pendente = o.valor(QStringLiteral("pendente"));
    o.numFormPag = o.linha.value(QStringLiteral("num_form_pag")).toInt();
    o.faturaCredito = o.docType == QLatin1String("FT");
    return QString();
}

// The credited document's payment rows in their order; none when they cannot
// be read (the refund then takes the document's single method).
QList<ParteReembolso> lerPagamentosOrigem(const QSqlDatabase &db, int docId, const QString &ref)
{
    QList<ParteReembolso> pagos;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT metodo_cod, valor FROM doc_pagamentos WHERE doc_id = ? ORDER BY id"));
    q.addBindValue(docId);
    if (!q.exec()) {
        qWarning() << "NC: falha ao ler os pagamentos de" << ref << "—" << textoErroSql(q);
        return {};
    }
    while (q.next())
        pagos << ParteReembolso{q.value(0).toInt(), q.value(1).toDouble()};
    return pagos;
}

// A credited document without a uid gets one, so that the note can point at it.
bool darUidOrigem(EmissorDocumento &e, NotaEmCurso &n, QString &erro)
{
    if (!n.origem.uid.isEmpty())
        return true;
    const QString novo = db_novoUid();
    if (!e.executar(QStringLiteral("UPDATE docs SET uid = ? WHERE id = ? AND (uid IS NULL OR uid = '')"),
                    {novo, n.docId}, erro))
        return false;
    n.origem.uid = novo;
    return true;
}

// The note's docs row: the credited document's amounts negated, its buyer, the
// refund's method and the reason.
bool inserirNota(EmissorDocumento &e, const NotaEmCurso &n, const QString &refOrigem, QString &erro)
{
    const OrigemNota &o = n.origem;
    int numFormPag = kFormaPagamentoNenhum;
    if (n.partes.size() == 1)
        numFormPag = n.partes.first().codigo;
    else if (n.partes.size() >= 2)
        numFormPag = kFormaPagamentoVarios;
    const QString desFormPag = (n.textoMotivo.left(150) + QStringLiteral(" \u2014 Ref. ") + refOrigem).left(255);
    const QString obs = QStringLiteral("Ref: ") + refOrigem;
    const QString nomeCf = o.texto("nome_cf").isEmpty() ? QStringLiteral("Consumidor Final") : o.texto("nome_cf");
    const QString nif = o.texto("contribuinte").isEmpty() ? kNifGenerico : o.texto("contribuinte");
    const AssinaturaDocumento &ass = e.assinatura();
    const QString &dDoc = e.dataDoc();
    QVariantList v{TIPO_DOC_NC, e.posto(), e.numero(), dDoc, e.horaDoc(), dDoc, dDoc, n.operador, nomeCf, nif,
                   o.texto("cliente_morada"), o.texto("cliente_cp"), o.texto("cliente_localidade"), numFormPag,
                   desFormPag, negativo(o.totLiquido), negativo(o.totDesconto), negativo(o.totLiquido),
                   negativo(o.totIva), negativo(o.total)};
    for (int k = 1; k <= 4; ++k) {
        const auto col = [&](const char *base) { return o.valor(QLatin1String(base) + QString::number(k)); };
        v << col("suj_taxa") << negativo(col("suj_valor")) << negativo(col("suj_iva"));
    }
    v << negativo(n.devolvido) << negativo(n.devolvido) << ass.key_bin << ass.key_chrs << ass.key_version
      << ass.nr_cert << e.serie() << kNC << e.atcud() << obs << db_novoUid() << o.uid << n.textoMotivo;
    return e.inserirDocumento(
        QStringLiteral("INSERT INTO docs ( tipo_doc, posto, numero, emitido, d_doc, h_doc, d_venc, d_sys, num_operador, "
                       "num_cf, nome_cf, contribuinte, cliente_morada, cliente_cp, cliente_localidade, num_form_pag, "
                       "des_form_pag, nr_parcelas, n_dec, tot_material, tot_desconto, tot_liquido, tot_iva, tot_valor, "
                       "suj_taxa1, suj_valor1, suj_iva1, suj_taxa2, suj_valor2, suj_iva2, suj_taxa3, suj_valor3, "
                       "suj_iva3, suj_taxa4, suj_valor4, suj_iva4, recebido, pago, pendente, key_bin, key_chrs, "
                       "key_version, nr_cert, doc_serie, doc_type, atcud, obs, uid, doc_origem_uid, nc_motivo) VALUES "
                       "(?,?,?,1,?,?,?,?, ?,0,?,?,?,?,?, ?,?,1,2, ?,?,?,?,?, ?,?,?,?,?,?, ?,?,?,?,?,?, ?,?,0,?,?,?,?, "
                       "?,?,?,?,?,?,?)"),
        v, erro);
}

// The credited document's sale lines, negated, as the note's lines; a
// document without any is refused.
bool copiarLinhas(const QSqlDatabase &db, const NotaEmCurso &n, const EmissorDocumento &e, QString &erro)
{
    QList<QSqlRecord> linhas;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT * FROM doc_linhas WHERE doc_id = ? AND (opr = 1 OR opr IS NULL) ORDER BY linha_f, id"));
    q.addBindValue(n.docId);
    if (!q.exec()) {
        erro = textoErroSql(q);
        return false;
    }
    while (q.next())
        linhas << q.record();
    q.finish();

    QSqlQuery ins(db);
    ins.prepare(QStringLiteral(
        "INSERT INTO doc_linhas ( doc_id, tipo_doc, posto, numero, linha_f, codigo, designacao, unidade, "
        "quantidade, com_iva, preco_unit, iva, valor, opr, desconto, desconto_pct, iva_isencao, "
        "iva_isencao_mencao, artigo_uid) VALUES (?,?,?,?,?,?,?,?, ?,?,?,?,?,1,?,?, ?,?,?)"));
    for (const QSqlRecord &l : linhas) {
        const auto valor = [&l](const char *coluna) { return l.value(QLatin1String(coluna)); };
        const QString unidade = valor("unidade").toString();
        const QVariant comIva = valor("com_iva");
        ins.addBindValue(e.id());
        ins.addBindValue(TIPO_DOC_NC);
        ins.addBindValue(e.posto());
        ins.addBindValue(e.numero());
        ins.addBindValue(valor("linha_f"));
        ins.addBindValue(valor("codigo").toString());
        ins.addBindValue(valor("designacao").toString());
        ins.addBindValue(unidade.isEmpty() ? QStringLiteral("un") : unidade);
        ins.addBindValue(negativo(valor("quantidade").toDouble()));
        ins.addBindValue(comIva.isNull() ? 1 : comIva.toInt());
        ins.addBindValue(std::fabs(valor("preco_unit").toDouble()));
        ins.addBindValue(valor("iva").toDouble());
        ins.addBindValue(negativo(valor("valor").toDouble()));
        ins.addBindValue(negativo(valor("desconto").toDouble()));
        ins.addBindValue(valor("desconto_pct").toDouble());
        ins.addBindValue(textoOuNulo(valor("iva_isencao")));
        ins.addBindValue(textoOuNulo(valor("iva_isencao_mencao")));
        ins.addBindValue(textoOuNulo(valor("artigo_uid")));
        if (!ins.exec()) {
            erro = textoErroSql(ins);
            return false;
        }
    }
    if (linhas.isEmpty()) {
        erro = I18n::t(QStringLiteral("nc.erro_sem_linhas"));
        return false;
    }
    return true;
}

// The refund's payment rows, negative; a code outside the method table is
// labelled as the method "outros".
bool inserirReembolso(const QSqlDatabase &db, const NotaEmCurso &n, const EmissorDocumento &e, QString &erro)
{
    const QString criadoEm = e.dataDoc() + QLatin1Char(' ') + e.horaDoc();
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor, criado_em) VALUES (?, ?, ?, ?, ?)"));
    for (const ParteReembolso &p : n.partes) {
        if (p.valor <= 0.0)
            continue;
        q.addBindValue(e.id());
        q.addBindValue(p.codigo);
        q.addBindValue(metodoGuardadoOuOutros(p.codigo).rotulo);
        q.addBindValue(-p.valor);
        q.addBindValue(criadoEm);
        if (!q.exec()) {
            erro = textoErroSql(q);
            return false;
        }
    }
    return true;
}

// What a credit invoice still owed is taken off its pending amount.
bool abaterPendente(const QSqlDatabase &db, const NotaEmCurso &n, QString &erro)
{
    if (!valorMaior(n.abatido, 0.0))
        return true;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE docs SET pendente = ? WHERE id = ?"));
    q.addBindValue(arredondarCentimos(n.origem.pendente - n.abatido));
    q.addBindValue(n.docId);
    if (!q.exec()) {
        erro = textoErroSql(q);
        return false;
    }
    if (q.numRowsAffected() < 1) {
        erro = I18n::t(QStringLiteral("erro.documento_nao_encontrado"));
        return false;
    }
    return true;
}

// Returned goods: the sale's stock movements undone, article by article; an
// article removed since the sale is left out, a movement that fails refuses
// the note.
bool reporStock(DatabaseManager &db, const NotaEmCurso &n, const EmissorDocumento &e, const QString &refOrigem,
                QString &erro)
{
    struct Movimento {
        int artigo = 0;
        int armazem = 0;
        double qtd = 0.0;
    };
    QList<Movimento> movimentos;
    {
        QSqlQuery q(db.ligacao());
        q.prepare(QStringLiteral("SELECT artigo_id, armazem_id, qtd FROM stock_movimentos WHERE doc_id = ? "
                                 "AND doc_type = ? AND doc_serie = ? AND numero = ?"));
        q.addBindValue(n.docId);
        q.addBindValue(n.origem.docType);
        q.addBindValue(n.origem.serie);
        q.addBindValue(n.origem.numero);
        if (!q.exec()) {
            erro = textoErroSql(q);
            return false;
        }
        while (q.next())
            movimentos << Movimento{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toDouble()};
    }
    if (movimentos.isEmpty())
        qWarning().noquote() << QStringLiteral("NC: sem movimentos de stock da venda %1 \u2014 stock não reposto.")
                                    .arg(refOrigem);
    const QString serie = e.serie();
    const int numero = e.numero();
    const QString nota = QStringLiteral("NC %1/%2 \u2014 devolução de %3").arg(serie, QString::number(numero), refOrigem);
    QSqlQuery existe(db.ligacao());
    existe.prepare(QStringLiteral("SELECT 1 FROM artigos WHERE id = ?"));
    for (const Movimento &m : movimentos) {
        if (m.artigo <= 0 || std::fabs(m.qtd) < 1e-9)
            continue;
        // An article removed since the sale has no stock to put back.
        existe.bindValue(0, m.artigo);
        if (!existe.exec()) {
            erro = textoErroSql(existe);
            return false;
        }
        const bool haArtigo = existe.next();
        existe.finish();
        if (!haArtigo) {
            qWarning().noquote() << QStringLiteral("NC: erro a repor stock: artigo %1 não existe").arg(m.artigo);
            continue;
        }
        const QString erroStock = db.movimentarStock(m.artigo, m.armazem, -m.qtd, QStringLiteral("nota_credito"), e.id(),
                                                     kNC, serie, numero, n.operador, nota);
        if (!erroStock.isEmpty()) {
            qWarning().noquote() << "NC: erro a repor stock:" << erroStock;
            erro = erroStock;
            return false;
        }
    }
    return true;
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
        devolucao = devolucaoNota(docType == QLatin1String("FT"), arredondarCentimos(std::fabs(q.value(5).toDouble())),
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
    if (valorMaior(devolucao, 0.0) && caixaSessaoAtual(1) <= 0)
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

    // ---- refusals and amounts: nothing is written for any of them ----
    NotaEmCurso n;
    n.docId = doc_id;
    n.operador = operador_id;
    r.erro = motivoNota(motivo, detalhe, n);
    if (r.erro.isEmpty())
        r.erro = verificarNotaCreditoQml(doc_id);
    if (r.erro.isEmpty())
        r.erro = lerOrigemNota(m_db, doc_id, n.origem);
    if (!r.erro.isEmpty())
        return r;
    const OrigemNota &o = n.origem;
    r.ref_origem = o.ref();
    if (o.total <= 0.0) {
        r.erro = I18n::t(QStringLiteral("nc.erro_sem_valor"));
        return r;
    }
    n.devolvido = devolucaoNota(o.faturaCredito, o.total, o.pendente);
    n.abatido = arredondarCentimos(o.total - n.devolvido);
    // The drawer was found open by the check above.
    const bool pagaDeVolta = valorMaior(n.devolvido, 0.0);
    n.partes = partesReembolso(o.faturaCredito, n.devolvido,
                               pagaDeVolta && !o.faturaCredito ? lerPagamentosOrigem(m_db, doc_id, r.ref_origem)
                                                               : QList<ParteReembolso>(),
                               o.numFormPag);

    EmissorDocumento e(*this, TipoEmissao{QStringLiteral("docs"), TIPO_DOC_NC, kNC, true,
                                          QStringLiteral("Falha a obter o ID da nota de crédito.")});
    if (!e.verificar(r.erro))
        return r;

    // ---- the note, whole or not at all: no transaction, no document ----
    if (!e.iniciar(r.erro))
        return r;
    auto falhar = [&](const QString &erro) {
        qWarning().noquote() << "NC: nota de crédito sobre" << r.ref_origem << "não emitida —" << erro;
        r.ok = false;
        r.erro = erro;
        return r;
    };
    QString erro;
    if (!pedido.reservar(erro) || !darUidOrigem(e, n, erro) || !e.numerar(o.total, erro)
        || !inserirNota(e, n, r.ref_origem, erro))
        return falhar(erro);
    r.nc_id = e.id();
    if (!copiarLinhas(m_db, n, e, erro) || !inserirReembolso(m_db, n, e, erro) || !abaterPendente(m_db, n, erro)
        || (n.codigoMotivo == QLatin1String("devolucao") && !reporStock(*this, n, e, r.ref_origem, erro)))
        return falhar(erro);

    r.ok = true;
    r.erro.clear();
    r.ref = QStringLiteral("NC %1/%2").arg(e.serie(), QString::number(e.numero()));
    r.total = o.total;
    r.devolvido = n.devolvido;
    r.abatido = n.abatido;
    if (!pedido.guardar([&] { return r.paraJson(); }, erro))
        return falhar(erro);
    // The audit line goes with the note it records.
    auditoriaGravarQml(QStringLiteral("nota_credito"), operador_id, QStringLiteral("docs"), int(r.nc_id),
                       r.ref_origem, QString::number(o.total, 'f', 2),
                       QStringLiteral("%1 sobre %2 \u2014 %3").arg(r.ref, r.ref_origem, n.textoMotivo));
    if (!e.confirmar(erro))
        return falhar(erro);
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
