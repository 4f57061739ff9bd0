#include "db/DatabaseManager.h"

#include "clientes/Cliente.h"
#include "comanda/ItemComanda.h"
#include "comanda/ItemComandaJson.h"
#include "db/DbDialeto.h"
#include "db/ErroSql.h"
#include "db/ServidorRemoto.h"
#include "db/ValidacaoNumeros.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/EmissorDocumento.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ResultadoVenda.h"
#include "fiscal/TextoSemControlo.h"
#include "guias/Guia.h"
#include "i18n/I18n.h"
#include "pagamento/Parcela.h"
#include "sync/DbUid.h"

#include <QDate>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString kConsumidorFinal = QStringLiteral("Consumidor Final");
const QString kNifConsumidor = QStringLiteral("999999990");

double cent(double v)
{
    return FiscalManager::arredondarCentimos(v);
}

QString dois(double v)
{
    return QString::number(v, 'f', 2);
}

// Payment methods: code and label per method, built once.
const QHash<QString, int> &codigosMetodo()
{
    static const QHash<QString, int> t{{QStringLiteral("mb"), 1},
                                        {QStringLiteral("cash"), 2},
                                        {QStringLiteral("mbway"), 3},
                                        {QStringLiteral("outros"), 4}};
    return t;
}

const QHash<QString, QString> &rotulosMetodo()
{
    static const QHash<QString, QString> t{{QStringLiteral("mb"), QStringLiteral("MB")},
                                            {QStringLiteral("cash"), QStringLiteral("CASH")},
                                            {QStringLiteral("mbway"), QStringLiteral("MBWAY")},
                                            {QStringLiteral("outros"), QStringLiteral("OUTROS")}};
    return t;
}

// Due days of an invoice: "fatura_prazo_dias" as a non-negative decimal integer, else 30.
int prazoFatura(DatabaseManager &db)
{
    bool ok = false;
    const int n = db.configStr(QStringLiteral("fatura_prazo_dias"), QStringLiteral("30")).toInt(&ok, 10);
    return (ok && n >= 0) ? n : 30;
}

// Makes sure the link and payment tables exist (older databases); failures are left to the inserts.
void garantirTabelasVenda(DatabaseManager &bd)
{
    const QSqlDatabase db = bd.ligacao();
    if (db_ehSqlite(db)) {
        if (!tabelaExiste(bd, QStringLiteral("doc_consultas"))) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS doc_consultas ("
                                  "id INTEGER PRIMARY KEY AUTOINCREMENT, doc_id INTEGER NOT NULL, "
                                  "consulta_id INTEGER NOT NULL, cm_doc_type VARCHAR(5) NOT NULL, "
                                  "cm_serie VARCHAR(20) NOT NULL, cm_numero INTEGER NOT NULL, "
                                  "criado_em TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, UNIQUE (doc_id, consulta_id))"));
            q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_doccons_doc ON doc_consultas (doc_id)"));
            q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_doccons_cm ON doc_consultas (consulta_id)"));
        }
        if (!tabelaExiste(bd, QStringLiteral("doc_pagamentos"))) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS doc_pagamentos ("
                                  "id INTEGER PRIMARY KEY AUTOINCREMENT, doc_id INTEGER NOT NULL, "
                                  "metodo_cod INTEGER NOT NULL, metodo_label VARCHAR(20) NOT NULL, "
                                  "valor DECIMAL(12,2) NOT NULL, criado_em TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)"));
            q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_docpag_doc ON doc_pagamentos (doc_id)"));
        }
        return;
    }
    QSqlQuery q(db);
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS doc_consultas ("
                          "id BIGINT UNSIGNED AUTO_INCREMENT PRIMARY KEY, doc_id BIGINT UNSIGNED NOT NULL, "
                          "consulta_id INT UNSIGNED NOT NULL, cm_doc_type VARCHAR(5) NOT NULL, "
                          "cm_serie VARCHAR(20) NOT NULL, cm_numero INT UNSIGNED NOT NULL, "
                          "criado_em TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
                          "UNIQUE KEY uk_doc_cm (doc_id, consulta_id), KEY idx_doc (doc_id), KEY idx_cm (consulta_id)"
                          ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci"));
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS doc_pagamentos ("
                          "id BIGINT UNSIGNED AUTO_INCREMENT PRIMARY KEY, doc_id BIGINT UNSIGNED NOT NULL, "
                          "metodo_cod TINYINT UNSIGNED NOT NULL, metodo_label VARCHAR(20) NOT NULL, "
                          "valor DECIMAL(12,2) NOT NULL, criado_em DATETIME NOT NULL, KEY idx_doc (doc_id)"
                          ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci"));
}

// The document's lines in input order, a statement per (up to) 16 rows, each
// kept prepared by its row count. A failure stops at once: the caller rolls
// the whole document back.
bool inserirLinhas(DatabaseManager &db, EmissorDocumento &e, const QList<ItemComanda> &itens, qint64 docId,
                   int tipoDoc, int posto, int numero, QString &erro)
{
    constexpr int kPorEscrita = 16;
    static const QStringList sqlPorLinhas = [] {
        QStringList l;
        QString valores;
        for (int n = 1; n <= kPorEscrita; ++n) {
            if (n > 1)
                valores += QStringLiteral(", ");
            valores += QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            // The document's id, type, station and number are bound once.
            l << QStringLiteral("INSERT INTO doc_linhas (doc_id, tipo_doc, posto, numero, linha_f, codigo, designacao, "
                                "unidade, quantidade, com_iva, preco_unit, iva, valor, opr, desconto, desconto_pct, "
                                "iva_isencao, iva_isencao_mencao, artigo_uid) "
                                "SELECT (SELECT ?), (SELECT ?), (SELECT ?), (SELECT ?), v.column1, v.column2, "
                                "v.column3, 'un', v.column4, 1, v.column5, v.column6, v.column7, 1, v.column8, "
                                "v.column9, v.column10, v.column11, (SELECT a.uid FROM artigos a WHERE a.id = v.column12) "
                                "FROM (VALUES ")
                    + valores + QStringLiteral(") AS v");
        }
        return l;
    }();
    const QVariant nulo(QMetaType(QMetaType::QString));
    int linhaF = 0;
    for (qsizetype i = 0; i < itens.size(); i += kPorEscrita) {
        const int n = int(qMin<qsizetype>(kPorEscrita, itens.size() - i));
        QVariantList v{docId, tipoDoc, posto, numero};
        v.reserve(4 + 12 * n);
        for (qsizetype k = i; k < i + n; ++k) {
            const ItemComanda &it = itens.at(k);
            QString codIsencao;
            QString mencao;
            const bool isento = db.isencaoLinhaVenda(it, codIsencao, mencao);
            v << (linhaF += 5) << it.codigo << it.designacao << it.quantidade
              << it.preco_unit << it.iva << cent(it.totalLiquido()) << it.valorDesconto() << it.desconto_pct
              << (isento ? QVariant(codIsencao) : nulo) << (isento ? QVariant(mencao) : nulo) << it.artigo_id;
        }
        if (!e.executar(sqlPorLinhas.at(n - 1), v, erro))
            return false;
    }
    return true;
}

struct ConsultaVenda {
    int id = 0;
    QString docType;
    QString serie;
    int numero = 0;
};

} // namespace

ResultadoVenda DatabaseManager::registarVendaReal(int conta_id, const QList<ItemComanda> &itensRecebidos,
                                                  const QList<Parcela> &pagamentos, int operador_id,
                                                  const QList<int> &consulta_ids, const QString &nomeRecebido,
                                                  const QString &contribuinteRecebido, const QString &moradaRecebida,
                                                  const QString &codPostalRecebido, const QString &localidadeRecebida,
                                                  const QString &docTypeForcado, const QString &pedido_uid)
{
    // Texts enter the document without control or bidirectional-override characters.
    const QList<ItemComanda> itens = itensSemControlo(itensRecebidos);
    const QString nome_cf = textoSemControlo(nomeRecebido);
    const QString contribuinte = textoSemControlo(contribuinteRecebido);
    const QString morada = textoSemControlo(moradaRecebida);
    const QString cod_postal = textoSemControlo(codPostalRecebido);
    const QString localidade = textoSemControlo(localidadeRecebida);
    // terminal: forwarded whole as "registar_venda" (ServidorRemoto::registarVenda).
    if (ServidorRemoto *s = servidorRemoto())
        return s->registarVenda(conta_id, itens, pagamentos, operador_id, consulta_ids, nome_cf, contribuinte, morada,
                                cod_postal, localidade, docTypeForcado);
    ResultadoVenda r;
    PedidoUnico pedido(*this, QStringLiteral("registar_venda"), pedido_uid);
    if (pedido.respondido(r, &ResultadoVenda::deJson))
        return r;
    const QString forcado = docTypeForcado.trimmed().toUpper();
    const bool ft = forcado == QLatin1String("FT");
    // Tax numbers are kept without surrounding blanks, so that balances and look-ups find them.
    const QString nif = contribuinte.trimmed();

    // ---- refusals: nothing is written for any of them ----
    r.erro = verificarOperador(operador_id);
    if (!r.erro.isEmpty())
        return r;
    // Checked here too, so that a request from a terminal cannot skip it.
    if (ft && !operadorPodePermissao(operador_id, QStringLiteral("venda_fatura_credito"))) {
        r.erro = I18n::t(QStringLiteral("perm.negado_msg"));
        return r;
    }
    if (itens.isEmpty()) {
        r.erro = I18n::t(QStringLiteral("erro.conta_vazia"));
        return r;
    }
    if (!ft && pagamentos.isEmpty()) {
        r.erro = I18n::t(QStringLiteral("erro.forma_pagamento_falta"));
        return r;
    }
    r.erro = verificarLinhas(itens);
    if (!r.erro.isEmpty())
        return r;
    if (!ft) {
        for (const Parcela &p : pagamentos) {
            if (!numeroValido(CamposNumericos::ValorPagamento, p.valor, r.erro)
                || !numeroValido(CamposNumericos::Recebido, p.recebido, r.erro))
                return r;
        }
    }
    // Van sales: read once; every van-sale step below does nothing without it.
    const bool autovenda = autovendaAtiva();
    const QString bloqueioAutovenda = autovenda ? autovendaVerificarVenda(itens) : QString();
    if (!bloqueioAutovenda.isEmpty()) {
        r.erro = bloqueioAutovenda;
        return r;
    }
    if (ft) {
        if (nome_cf.trimmed().isEmpty() || morada.trimmed().isEmpty() || cod_postal.trimmed().isEmpty()
            || localidade.trimmed().isEmpty() || nif.isEmpty() || nif == kNifConsumidor) {
            r.erro = I18n::t(QStringLiteral("erro.ft_cliente_incompleto"));
            return r;
        }
    } else if (caixaSessaoAtual(1) <= 0) {
        // The shop's session is kept under station 1; a failed read counts as closed.
        r.erro = I18n::t(QStringLiteral("erro.caixa_fechada_venda"));
        return r;
    }

    const TotaisDocumento totais = FiscalManager::totaisDocumento(itens);
    const QList<ResumoIvaTaxa> &resumo = totais.resumo;
    const double total = totais.total;
    const double totBase = totais.base;
    const double totIva = totais.iva;
    const double limite = limiteFaturaSimplificadaQml();

    int tipoDoc = 1;
    QString docType = QStringLiteral("FS");
    if (ft) {
        tipoDoc = 3;
        docType = QStringLiteral("FT");
        Cliente cliente;
        if (!clienteObter(nif, cliente)) {
            r.erro = I18n::t(QStringLiteral("erro.ft_cliente_inexistente"));
            return r;
        }
        if (cliente.limite_credito > 0.0) {
            const double saldo = clienteSaldoQml(nif);
            if (cent(total + saldo) - cent(cliente.limite_credito) > 0.005) {
                r.erro = I18n::t(QStringLiteral("erro.ft_limite_credito"),
                                 {{QStringLiteral("limite"), AppFiscal::fmtMoeda(cliente.limite_credito)},
                                  {QStringLiteral("saldo"), AppFiscal::fmtMoeda(saldo)},
                                  {QStringLiteral("total"), AppFiscal::fmtMoeda(total)}});
                return r;
            }
        }
    } else if (forcado == QLatin1String("FR")) {
        tipoDoc = 2;
        docType = QStringLiteral("FR");
    } else if (forcado == QLatin1String("FS")) {
        if (total - limite > 0.005) {
            r.erro = I18n::t(QStringLiteral("erro.fs_acima_limite"),
                             {{QStringLiteral("limite"), AppFiscal::fmtMoeda(limite)}});
            return r;
        }
    } else if (total - limite > 0.005) {
        tipoDoc = 2;
        docType = QStringLiteral("FR");
    }

    const double totDesconto = totais.desconto;
    EmissorDocumento e(*this, TipoEmissao{QStringLiteral("docs"), tipoDoc, docType, true,
                                          QStringLiteral("Falha a obter o ID do documento.")});
    const int posto = e.posto();
    const QString serie = e.serie();
    const QDate dia = e.instante().date();
    const QString dDoc = e.dataDoc();
    const QString hDoc = e.horaDoc();
    const QString dSys = dDoc;

    // Payment parts: known methods with a positive amount; only cash keeps a
    // tendered amount above the applied one.
    QList<Parcela> parcelas;
    double somaAplicada = 0.0;
    if (!ft) {
        for (const Parcela &p : pagamentos) {
            if (!codigosMetodo().contains(p.metodo) || !(p.valor > 0.0))
                continue;
            Parcela k;
            k.metodo = p.metodo;
            k.valor = cent(p.valor);
            k.recebido = cent(p.recebido > 0.0 ? p.recebido : k.valor);
            if (k.metodo != QLatin1String("cash") || k.valor > k.recebido)
                k.recebido = k.valor;
            somaAplicada += k.valor;
            parcelas << k;
        }
        if (parcelas.isEmpty()) {
            r.erro = I18n::t(QStringLiteral("erro.forma_pagamento_falta"));
            return r;
        }
        // Bounded parts: whole cents cannot overflow.
        const qint64 diferenca = FiscalManager::centimos(somaAplicada) - FiscalManager::centimos(total);
        if (diferenca > 1 || diferenca < -1) {
            r.erro = I18n::t(QStringLiteral("erro.soma_pagamentos"),
                             {{QStringLiteral("pago"), AppFiscal::fmtMoeda(somaAplicada)},
                              {QStringLiteral("total"), AppFiscal::fmtMoeda(total)}});
            return r;
        }
    }
    double recebido = 0.0;
    for (const Parcela &p : parcelas)
        recebido += p.recebido;
    recebido = cent(recebido);
    const double troco = ft ? 0.0 : cent(recebido - somaAplicada);

    QString dVenc = dDoc;
    int numFormPag = 0;
    QString desFormPag;
    if (ft) {
        dVenc = dia.addDays(prazoFatura(*this)).toString(QStringLiteral("yyyy-MM-dd"));
        desFormPag = QStringLiteral("CREDITO|Venc:%1").arg(dVenc);
    } else if (parcelas.size() == 1) {
        const Parcela &p = parcelas.first();
        numFormPag = codigosMetodo().value(p.metodo);
        desFormPag = QStringLiteral("M:|%1 %2|R:%3|T:%4")
                         .arg(rotulosMetodo().value(p.metodo), dois(total), dois(recebido), dois(troco));
    } else {
        numFormPag = 5;
        QStringList partes;
        for (const Parcela &p : parcelas)
            partes << QStringLiteral("%1 %2").arg(rotulosMetodo().value(p.metodo), dois(p.valor));
        desFormPag = QStringLiteral("M:|%1|R:%2|T:%3").arg(partes.join(QLatin1Char('+')), dois(recebido), dois(troco));
    }

    if (!e.verificar(r.erro))
        return r;
    garantirTabelasVenda(*this);

    // ---- the document, whole or not at all ----
    if (!e.iniciar(r.erro))
        return r;
    auto falhar = [&](const QString &erro) {
        qWarning().noquote() << "DB: venda anulada —" << erro;
        ResultadoVenda f;
        f.erro = erro;
        return f;
    };
    QString erro;
    if (!pedido.reservar(erro))
        return falhar(erro);

    // Consultations settled by this sale.
    QList<ConsultaVenda> consultas;
    QStringList refsCm;
    {
        QStringList condicoes;
        QVariantList valores;
        if (conta_id > 0) {
            condicoes << QStringLiteral("conta_aberta_id = ?");
            valores << conta_id;
        }
        if (!consulta_ids.isEmpty()) {
            QStringList marcas;
            for (int id : consulta_ids) {
                marcas << QStringLiteral("?");
                valores << id;
            }
            condicoes << QStringLiteral("id IN (%1)").arg(marcas.join(QLatin1Char(',')));
        }
        if (!condicoes.isEmpty()) {
            QSqlQuery *q = nullptr;
            if (!e.executar(QStringLiteral("SELECT id, doc_type, doc_serie, numero FROM consultas WHERE (")
                                + condicoes.join(QStringLiteral(" OR "))
                                + QStringLiteral(") AND anulado = 0 AND consolidada = 0 ORDER BY numero"),
                            valores, erro, &q))
                return falhar(erro);
            while (q->next()) {
                ConsultaVenda c;
                c.id = q->value(0).toInt();
                c.docType = q->value(1).toString();
                c.serie = q->value(2).toString();
                c.numero = q->value(3).toInt();
                consultas << c;
                refsCm << QStringLiteral("%1 %2/%3").arg(c.docType, c.serie, QString::number(c.numero));
            }
            q->finish();
        }
    }

    if (!e.numerar(total, erro))
        return falhar(erro);
    const int numero = e.numero();
    const QString atcud = e.atcud();
    const AssinaturaDocumento &assinatura = e.assinatura();

    // VAT slots: the four lowest rates in order (the summary is ascending); the
    // defaults 23, 13, 6, 0 otherwise.
    double slotTaxa[4] = {23.0, 13.0, 6.0, 0.0};
    double slotBase[4] = {0.0, 0.0, 0.0, 0.0};
    double slotIva[4] = {0.0, 0.0, 0.0, 0.0};
    for (int i = 0; i < 4 && i < resumo.size(); ++i) {
        slotTaxa[i] = resumo.at(i).taxa;
        slotBase[i] = resumo.at(i).base;
        slotIva[i] = resumo.at(i).iva;
    }

    const QString obs = refsCm.isEmpty() ? QString() : QStringLiteral("Orig: ") + refsCm.join(QStringLiteral(", "));
    {
        QVariantList v{tipoDoc, posto, numero, dDoc, hDoc, dVenc, dSys, operador_id,
                       nome_cf.isEmpty() ? kConsumidorFinal : nome_cf, nif.isEmpty() ? kNifConsumidor : nif,
                       morada, cod_postal, localidade, numFormPag, desFormPag, totBase, totDesconto, totBase,
                       totIva, total};
        for (int i = 0; i < 4; ++i)
            v << slotTaxa[i] << slotBase[i] << slotIva[i];
        v << (ft ? 0.0 : recebido) << (ft ? 0.0 : recebido) << (ft ? total : 0.0) << assinatura.key_bin
          << assinatura.key_chrs << assinatura.nr_cert << serie << docType << atcud << obs << db_novoUid();
        if (!e.inserirDocumento(
                QStringLiteral(
                    "INSERT INTO docs (tipo_doc, posto, numero, emitido, d_doc, h_doc, d_venc, d_sys, num_operador, "
                    "num_cf, nome_cf, contribuinte, cliente_morada, cliente_cp, cliente_localidade, num_form_pag, "
                    "des_form_pag, nr_parcelas, n_dec, tot_material, tot_desconto, tot_liquido, tot_iva, tot_valor, "
                    "suj_taxa1, suj_valor1, suj_iva1, suj_taxa2, suj_valor2, suj_iva2, "
                    "suj_taxa3, suj_valor3, suj_iva3, suj_taxa4, suj_valor4, suj_iva4, "
                    "recebido, pago, pendente, key_bin, key_chrs, key_version, nr_cert, doc_serie, doc_type, atcud, "
                    "obs, uid) VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, 1, 2, ?, ?, ?, ?, ?, "
                    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?)"),
                v, erro))
            return falhar(erro);
    }
    const qint64 docId = e.id();

    // Van sale: the global transport document in force.
    QString gtGlobal;
    {
        AutovendaGtGlobal gt;
        if (autovenda && autovendaGtGlobal(gt)) {
            if (!e.executar(QStringLiteral("UPDATE docs SET gt_global_ref = ?, gt_global_atcod = ?, "
                                           "gt_global_data = ? WHERE id = ?"),
                            {gt.ref,
                             gt.at_codigo.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(gt.at_codigo),
                             gt.d_doc, docId},
                            erro)) {
                qWarning().noquote() << "Autovenda: falha a gravar a referência da GT global:" << erro;
                return falhar(erro);
            }
            gtGlobal = referenciaGtComCodigoAt(gt);
        } else if (autovenda) {
            qWarning().noquote() << "Autovenda: venda sem GT global em vigor para a viatura" << autovendaMatricula();
        }
    }

    if (!inserirLinhas(*this, e, itens, docId, tipoDoc, posto, numero, erro))
        return falhar(erro);

    if (!parcelas.isEmpty()) {
        const QString criadoEm = dDoc + QLatin1Char(' ') + hDoc;
        for (const Parcela &p : parcelas) {
            if (!e.executar(QStringLiteral("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor, "
                                           "criado_em) VALUES (?, ?, ?, ?, ?)"),
                            {docId, codigosMetodo().value(p.metodo), rotulosMetodo().value(p.metodo), p.valor, criadoEm},
                            erro))
                return falhar(erro);
        }
    }

    // Stock: a movement that fails is undone alone (savepoint) and logged;
    // the sale stands, as the goods did leave.
    const QStringList errosStock =
        baixarStockVenda(itens, docId, docType, serie, numero, operador_id, QStringLiteral("venda"), QString());
    for (const QString &erroStock : errosStock)
        qWarning().noquote() << "Stock: erro na baixa (doc" << docId << "):" << erroStock;

    for (const ConsultaVenda &c : consultas) {
        if (!e.executar(db_sqlInsertIgnore(m_db)
                            + QStringLiteral(" INTO doc_consultas (doc_id, consulta_id, cm_doc_type, cm_serie, "
                                             "cm_numero) VALUES (?, ?, ?, ?, ?)"),
                        {docId, c.id, c.docType, c.serie, c.numero}, erro))
            return falhar(erro);
        if (!e.executar(QStringLiteral("UPDATE consultas SET consolidada = 1, doc_id_final = ? "
                                       "WHERE id = ? AND consolidada = 0"),
                        {docId, c.id}, erro))
            return falhar(erro);
    }

    if (conta_id > 0
        && !e.executar(QStringLiteral("DELETE FROM contas_abertas WHERE id = ?"), {conta_id}, erro))
        return falhar(erro);

    r.ok = true;
    r.doc_id = docId;
    r.doc_type = docType;
    r.doc_serie = serie;
    r.numero = numero;
    r.atcud = atcud;
    r.key_chrs = assinatura.key_chrs;
    r.nr_cert = assinatura.nr_cert;
    r.total = total;
    r.troco = troco;
    r.refs_cm = refsCm;
    r.d_venc = ft ? dVenc : QString();
    r.pagamentos = parcelas;
    r.emit_nif = configStr(QStringLiteral("loja_nif")).trimmed();
    r.adq_nif = nif.isEmpty() ? kNifConsumidor : nif;
    r.adq_nome = nome_cf.trimmed();
    r.adq_morada = morada.trimmed();
    r.adq_cp = cod_postal.trimmed();
    r.adq_localidade = localidade.trimmed();
    r.gt_global = gtGlobal;
    if (!pedido.guardar([&] { return r.paraJson(); }, erro))
        return falhar(erro);
    if (!e.confirmar(erro))
        return falhar(erro);
    return r;
}

QVariantMap DatabaseManager::registarVendaRealQml(int conta_id, const QVariantList &itens,
                                                  const QVariantList &pagamentos, int operador_id,
                                                  const QVariantList &consulta_ids, const QString &nome_cf,
                                                  const QString &contribuinte, const QString &morada,
                                                  const QString &cod_postal, const QString &localidade,
                                                  const QString &docTypeForcado)
{
    QList<ItemComanda> linhas;
    linhas.reserve(itens.size());
    for (const QVariant &v : itens) {
        ItemComanda it = itemDeMapa(v.toMap());
        it.comentarios.clear();
        linhas << it;
    }
    QList<Parcela> parcelas;
    for (const QVariant &v : pagamentos) {
        const QVariantMap m = v.toMap();
        Parcela p;
        p.metodo = m.value(QStringLiteral("metodo")).toString();
        p.valor = m.value(QStringLiteral("valor"), 0.0).toDouble();
        p.recebido = m.contains(QStringLiteral("recebido")) ? m.value(QStringLiteral("recebido")).toDouble() : p.valor;
        parcelas << p;
    }
    QList<int> ids;
    for (const QVariant &v : consulta_ids)
        ids << v.toInt();

    const ResultadoVenda r = registarVendaReal(conta_id, linhas, parcelas, operador_id, ids, nome_cf, contribuinte,
                                               morada, cod_postal, localidade, docTypeForcado);
    QVariantMap m = r.paraMapa();
    m.remove(QStringLiteral("pagamentos"));
    m.remove(QStringLiteral("ref_origem"));
    m.remove(QStringLiteral("motivo_nc"));
    return m;
}
