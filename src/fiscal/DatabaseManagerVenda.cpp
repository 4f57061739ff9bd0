#include "db/DatabaseManager.h"

#include "clientes/Cliente.h"
#include "clientes/RegrasContaCorrente.h"
#include "comanda/ItemComanda.h"
#include "comanda/ItemComandaJson.h"
#include "db/Arredondamento.h"
#include "db/DbDialeto.h"
#include "db/ErroSql.h"
#include "db/ServidorRemoto.h"
#include "db/ValidacaoNumeros.h"
#include "fiscal/Adquirente.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/EmissorDocumento.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ModuloFiscal.h"
#include "fiscal/ResultadoVenda.h"
#include "db/TextoSemControlo.h"
#include "guias/Guia.h"
#include "i18n/I18n.h"
#include "pagamento/MetodoPagamento.h"
#include "pagamento/Parcela.h"
#include "sala/ContaLida.h"
#include "db/DbUid.h"

#include <QDate>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString kConsumidorFinal = QStringLiteral("Consumidor Final");

double cent(double v)
{
    return arredondarCentimos(v);
}

QString dois(double v)
{
    return QString::number(v, 'f', 2);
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

// A sale as the entry point received it, its texts without control characters.
struct PedidoVenda {
    ContaLida conta;
    QList<ItemComanda> itens;
    QList<Parcela> pagamentos;
    int operador_id = 0;
    QList<int> consulta_ids;
    Adquirente adquirente; // the tax number without surrounding blanks, so that balances and look-ups find it
    QString forcado; // the document type asked for, trimmed and in capitals
    bool ft = false; // an invoice on credit
};

// What the registration decided before it writes.
struct VendaEmCurso {
    TotaisDocumento totais;
    int tipoDoc = 1;
    QString docType = QStringLiteral("FS");
    bool autovenda = false;
    QList<Parcela> parcelas; // the parts applied, in cents; none on credit
    double recebido = 0.0;
    double troco = 0.0;
    QString dVenc;           // due date, "yyyy-MM-dd": the document's date unless on credit
    int numFormPag = kFormaPagamentoNenhum; // the single method's stored code, or kFormaPagamentoVarios
    QString desFormPag;
};

// The refusals that need no document number: operator, permission, lines,
// amounts, the customer of an invoice, the drawer.
QString recusaVenda(DatabaseManager &db, const PedidoVenda &p)
{
    QString erro = db.verificarOperador(p.operador_id);
    if (!erro.isEmpty())
        return erro;
    // Checked here too, so that a request from a terminal cannot skip it.
    if (p.ft && !db.operadorPodePermissao(p.operador_id, QStringLiteral("venda_fatura_credito")))
        return I18n::t(QStringLiteral("perm.negado_msg"));
    if (p.itens.isEmpty())
        return I18n::t(QStringLiteral("erro.conta_vazia"));
    if (!p.ft && p.pagamentos.isEmpty())
        return I18n::t(QStringLiteral("erro.forma_pagamento_falta"));
    erro = db.verificarLinhas(p.itens);
    if (!erro.isEmpty())
        return erro;
    if (!p.ft) {
        for (const Parcela &k : p.pagamentos) {
            if (!numeroValido(CamposNumericos::ValorPagamento, k.valor, erro)
                || !numeroValido(CamposNumericos::Recebido, k.recebido, erro))
                return erro;
        }
    }
    if (p.ft) {
        const Adquirente &a = p.adquirente;
        if (a.nome.trimmed().isEmpty() || a.morada.trimmed().isEmpty() || a.cod_postal.trimmed().isEmpty()
            || a.localidade.trimmed().isEmpty() || a.nif.isEmpty() || a.nif == kNifGenerico)
            return I18n::t(QStringLiteral("erro.ft_cliente_incompleto"));
    } else if (db.caixaSessaoAtual(1) <= 0) {
        // The shop's session is kept under station 1; a failed read counts as closed.
        return I18n::t(QStringLiteral("erro.caixa_fechada_venda"));
    }
    return QString();
}

// The customers could not be read: the reason, never an empty text (which
// would read as no refusal).
QString erroLeituraCliente(DatabaseManager &db)
{
    return I18n::t(QStringLiteral("clientes.erro_leitura"), {{QStringLiteral("erro"), db.ultimoErro()}});
}

// An invoice on credit: refused unless the customer exists and the total
// stays within the credit limit. Asked inside the document's transaction,
// under its write lock: a limit the catalogue pull changes, or a balance
// another document moves, cannot change between the check and the invoice.
QString recusaCredito(DatabaseManager &db, const PedidoVenda &p, double total)
{
    // A customer or balance that cannot be read refuses the invoice: an
    // unread balance is not a debt of 0 within the limit.
    Cliente cliente;
    bool lido = false;
    if (!db.clienteObter(p.adquirente.nif, cliente, &lido))
        return lido ? I18n::t(QStringLiteral("erro.ft_cliente_inexistente")) : erroLeituraCliente(db);
    if (!(cliente.limite_credito > 0.0))
        return QString();
    const double saldo = db.clienteSaldo(p.adquirente.nif, &lido);
    if (!lido)
        return erroLeituraCliente(db);
    if (limiteCreditoExcedido(cliente.limite_credito, total + saldo))
        return I18n::t(QStringLiteral("erro.ft_limite_credito"),
                       {{QStringLiteral("limite"), AppFiscal::fmtMoeda(cliente.limite_credito)},
                        {QStringLiteral("saldo"), AppFiscal::fmtMoeda(saldo)},
                        {QStringLiteral("total"), AppFiscal::fmtMoeda(total)}});
    return QString();
}

// The document type: FT on credit (its credit checked by recusaCredito), FR
// or FS as asked, otherwise FR above the simplified-invoice limit.
QString escolherTipo(DatabaseManager &db, const PedidoVenda &p, VendaEmCurso &v)
{
    const double total = v.totais.total;
    const double limite = db.limiteFaturaSimplificadaQml();
    if (p.ft) {
        v.tipoDoc = 3;
        v.docType = QStringLiteral("FT");
    } else if (p.forcado == QLatin1String("FR")) {
        v.tipoDoc = 2;
        v.docType = QStringLiteral("FR");
    } else if (p.forcado == QLatin1String("FS")) {
        if (valorMaior(total, limite))
            return I18n::t(QStringLiteral("erro.fs_acima_limite"), {{QStringLiteral("limite"), AppFiscal::fmtMoeda(limite)}});
    } else if (valorMaior(total, limite)) {
        v.tipoDoc = 2;
        v.docType = QStringLiteral("FR");
    }
    return QString();
}

// The payment parts (methods of the table with a positive amount; only cash
// keeps a tendered amount above the applied one), which must add up to the
// total within a cent, the change and the stored payment description; on
// credit, the due date instead.
QString parcelasDaVenda(DatabaseManager &db, const PedidoVenda &p, const EmissorDocumento &e, VendaEmCurso &v)
{
    const double total = v.totais.total;
    v.dVenc = e.dataDoc();
    if (p.ft) {
        v.dVenc = e.instante().date().addDays(prazoFatura(db)).toString(QStringLiteral("yyyy-MM-dd"));
        v.desFormPag = QStringLiteral("CREDITO|Venc:%1").arg(v.dVenc);
        return QString();
    }
    double somaAplicada = 0.0;
    for (const Parcela &k : p.pagamentos) {
        const MetodoPagamento *m = metodoPagamento(k.metodo);
        if (!m || !(k.valor > 0.0))
            continue;
        Parcela c;
        c.metodo = k.metodo;
        c.valor = cent(k.valor);
        c.recebido = cent(k.recebido > 0.0 ? k.recebido : c.valor);
        if (!m->numerario || c.valor > c.recebido)
            c.recebido = c.valor;
        somaAplicada += c.valor;
        v.parcelas << c;
    }
    if (v.parcelas.isEmpty())
        return I18n::t(QStringLiteral("erro.forma_pagamento_falta"));
    // Bounded parts: whole cents cannot overflow.
    const qint64 diferenca = emCentimos(somaAplicada) - emCentimos(total);
    if (diferenca > 1 || diferenca < -1)
        return I18n::t(QStringLiteral("erro.soma_pagamentos"), {{QStringLiteral("pago"), AppFiscal::fmtMoeda(somaAplicada)},
                                                                 {QStringLiteral("total"), AppFiscal::fmtMoeda(total)}});
    for (const Parcela &c : v.parcelas)
        v.recebido += c.recebido;
    v.recebido = cent(v.recebido);
    v.troco = cent(v.recebido - somaAplicada);
    if (v.parcelas.size() == 1) {
        const MetodoPagamento *m = metodoPagamento(v.parcelas.first().metodo);
        v.numFormPag = m->codigoGuardado;
        v.desFormPag =
            QStringLiteral("M:|%1 %2|R:%3|T:%4").arg(m->rotulo, dois(total), dois(v.recebido), dois(v.troco));
    } else {
        v.numFormPag = kFormaPagamentoVarios;
        QStringList partes;
        for (const Parcela &c : v.parcelas)
            partes << QStringLiteral("%1 %2").arg(metodoPagamento(c.metodo)->rotulo, dois(c.valor));
        v.desFormPag =
            QStringLiteral("M:|%1|R:%2|T:%3").arg(partes.join(QLatin1Char('+')), dois(v.recebido), dois(v.troco));
    }
    return QString();
}

// The open table consultations the sale settles: those of its open account
// and those named, in number order.
bool lerConsultasVenda(EmissorDocumento &e, const PedidoVenda &p, QList<ConsultaVenda> &consultas,
                       QStringList &refsCm, QString &erro)
{
    QStringList condicoes;
    QVariantList valores;
    if (p.conta.id > 0) {
        condicoes << QStringLiteral("conta_aberta_id = ?");
        valores << p.conta.id;
    }
    if (!p.consulta_ids.isEmpty()) {
        QStringList marcas;
        for (int id : p.consulta_ids) {
            marcas << QStringLiteral("?");
            valores << id;
        }
        condicoes << QStringLiteral("id IN (%1)").arg(marcas.join(QLatin1Char(',')));
    }
    if (condicoes.isEmpty())
        return true;
    QSqlQuery *q = nullptr;
    if (!e.executar(QStringLiteral("SELECT id, doc_type, doc_serie, numero FROM consultas WHERE (")
                        + condicoes.join(QStringLiteral(" OR "))
                        + QStringLiteral(") AND anulado = 0 AND consolidada = 0 ORDER BY numero"),
                    valores, erro, &q))
        return false;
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
    return true;
}

// The sale's docs row, numbered and signed.
bool inserirDocumentoVenda(EmissorDocumento &e, const PedidoVenda &p, const VendaEmCurso &v,
                           const QStringList &refsCm, QString &erro)
{
    // VAT slots: the four lowest rates in order (the summary is ascending); the
    // Portuguese rates in the table's order otherwise (23, 13, 6, 0), whatever
    // the module, as stored documents carry them.
    const QList<ResumoIvaTaxa> &resumo = v.totais.resumo;
    double slotTaxa[4] = {0.0, 0.0, 0.0, 0.0};
    const QList<CategoriaIva> omissao = AppFiscal::categoriasIvaDoModulo(QStringLiteral("PT"));
    for (int i = 0; i < 4 && i < omissao.size(); ++i)
        slotTaxa[i] = omissao.at(i).taxa;
    double slotBase[4] = {0.0, 0.0, 0.0, 0.0};
    double slotIva[4] = {0.0, 0.0, 0.0, 0.0};
    for (int i = 0; i < 4 && i < resumo.size(); ++i) {
        slotTaxa[i] = resumo.at(i).taxa;
        slotBase[i] = resumo.at(i).base;
        slotIva[i] = resumo.at(i).iva;
    }
    const TotaisDocumento &t = v.totais;
    const AssinaturaDocumento &assinatura = e.assinatura();
    const QString &dDoc = e.dataDoc();
    const QString obs = refsCm.isEmpty() ? QString() : QStringLiteral("Orig: ") + refsCm.join(QStringLiteral(", "));
    const Adquirente &a = p.adquirente;
    QVariantList valores{v.tipoDoc, e.posto(), e.numero(), dDoc, e.horaDoc(), v.dVenc, dDoc,
                         p.operador_id, a.nome.isEmpty() ? kConsumidorFinal : a.nome,
                         a.nif.isEmpty() ? kNifGenerico : a.nif, a.morada, a.cod_postal, a.localidade, v.numFormPag,
                         v.desFormPag, t.base, t.desconto, t.base, t.iva, t.total};
    for (int i = 0; i < 4; ++i)
        valores << slotTaxa[i] << slotBase[i] << slotIva[i];
    valores << (p.ft ? 0.0 : v.recebido) << (p.ft ? 0.0 : v.recebido) << (p.ft ? t.total : 0.0) << assinatura.key_bin
            << assinatura.key_chrs << assinatura.nr_cert << e.serie() << v.docType << e.atcud() << obs << db_novoUid();
    return e.inserirDocumento(
        QStringLiteral("INSERT INTO docs (tipo_doc, posto, numero, emitido, d_doc, h_doc, d_venc, d_sys, num_operador, "
                       "num_cf, nome_cf, contribuinte, cliente_morada, cliente_cp, cliente_localidade, num_form_pag, "
                       "des_form_pag, nr_parcelas, n_dec, tot_material, tot_desconto, tot_liquido, tot_iva, tot_valor, "
                       "suj_taxa1, suj_valor1, suj_iva1, suj_taxa2, suj_valor2, suj_iva2, "
                       "suj_taxa3, suj_valor3, suj_iva3, suj_taxa4, suj_valor4, suj_iva4, "
                       "recebido, pago, pendente, key_bin, key_chrs, key_version, nr_cert, doc_serie, doc_type, atcud, "
                       "obs, uid) VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, 1, 2, ?, ?, ?, ?, ?, "
                       "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?)"),
        valores, erro);
}

// Van sale: the document names the global transport document in force
// (gtGlobal, its reference with the Tax Authority's code); none in force is
// only logged.
bool ligarGtGlobal(DatabaseManager &db, EmissorDocumento &e, QString &gtGlobal, QString &erro)
{
    AutovendaGtGlobal gt;
    if (!db.autovendaGtGlobal(gt)) {
        qWarning().noquote() << "Autovenda: venda sem GT global em vigor para a viatura" << db.autovendaMatricula();
        return true;
    }
    if (!e.executar(QStringLiteral("UPDATE docs SET gt_global_ref = ?, gt_global_atcod = ?, gt_global_data = ? WHERE id = ?"),
                    {gt.ref, gt.at_codigo.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(gt.at_codigo),
                     gt.d_doc, e.id()},
                    erro)) {
        qWarning().noquote() << "Autovenda: falha a gravar a referência da GT global:" << erro;
        return false;
    }
    gtGlobal = referenciaGtComCodigoAt(gt);
    return true;
}

// One doc_pagamentos row per part, with the method's stored code and label.
bool inserirPagamentosVenda(EmissorDocumento &e, const VendaEmCurso &v, QString &erro)
{
    if (v.parcelas.isEmpty())
        return true;
    const QString criadoEm = e.dataDoc() + QLatin1Char(' ') + e.horaDoc();
    for (const Parcela &c : v.parcelas) {
        const MetodoPagamento *m = metodoPagamento(c.metodo);
        if (!e.executar(QStringLiteral("INSERT INTO doc_pagamentos (doc_id, metodo_cod, metodo_label, valor, "
                                       "criado_em) VALUES (?, ?, ?, ?, ?)"),
                        {e.id(), m->codigoGuardado, m->rotulo, c.valor, criadoEm}, erro))
            return false;
    }
    return true;
}

// The consultations settled are linked and marked, the open account closed
// (contaAlterada: refused, as it was paid or changed elsewhere).
bool fecharConsultasEConta(DatabaseManager &db, EmissorDocumento &e, const PedidoVenda &p,
                           const QList<ConsultaVenda> &consultas, QString &erro, bool &contaAlterada)
{
    const qint64 docId = e.id();
    for (const ConsultaVenda &c : consultas) {
        if (!e.executar(db_sqlInsertIgnore(db.ligacao())
                            + QStringLiteral(" INTO doc_consultas (doc_id, consulta_id, cm_doc_type, cm_serie, "
                                             "cm_numero) VALUES (?, ?, ?, ?, ?)"),
                        {docId, c.id, c.docType, c.serie, c.numero}, erro))
            return false;
        if (!e.executar(QStringLiteral("UPDATE consultas SET consolidada = 1, doc_id_final = ? "
                                       "WHERE id = ? AND consolidada = 0"),
                        {docId, c.id}, erro))
            return false;
    }
    return e.fecharConta(p.conta.id, p.conta.versao, erro, contaAlterada);
}

// The registered document as the receipt prints it.
ResultadoVenda resultadoVenda(DatabaseManager &db, const EmissorDocumento &e, const PedidoVenda &p,
                              const VendaEmCurso &v, const QStringList &refsCm, const QString &gtGlobal)
{
    ResultadoVenda r;
    r.ok = true;
    r.doc_id = e.id();
    r.doc_type = v.docType;
    r.doc_serie = e.serie();
    r.numero = e.numero();
    r.atcud = e.atcud();
    r.key_chrs = e.assinatura().key_chrs;
    r.nr_cert = e.assinatura().nr_cert;
    r.total = v.totais.total;
    r.troco = v.troco;
    r.refs_cm = refsCm;
    r.d_venc = p.ft ? v.dVenc : QString();
    r.pagamentos = v.parcelas;
    r.emit_nif = db.configStr(QStringLiteral("loja_nif")).trimmed();
    r.adq_nif = p.adquirente.nif.isEmpty() ? kNifGenerico : p.adquirente.nif;
    r.adq_nome = p.adquirente.nome.trimmed();
    r.adq_morada = p.adquirente.morada.trimmed();
    r.adq_cp = p.adquirente.cod_postal.trimmed();
    r.adq_localidade = p.adquirente.localidade.trimmed();
    r.gt_global = gtGlobal;
    return r;
}

} // namespace

ResultadoVenda DatabaseManager::registarVendaReal(const ContaLida &conta, const QList<ItemComanda> &itensRecebidos,
                                                  const QList<Parcela> &pagamentos, int operador_id,
                                                  const QList<int> &consulta_ids, const Adquirente &adquirente,
                                                  const QString &docTypeForcado, const QString &pedido_uid)
{
    // Texts enter the document without control or bidirectional-override characters.
    PedidoVenda p;
    p.conta = conta;
    p.itens = itensSemControlo(itensRecebidos);
    p.pagamentos = pagamentos;
    p.operador_id = operador_id;
    p.consulta_ids = consulta_ids;
    p.adquirente.nif = textoSemControlo(adquirente.nif);
    p.adquirente.nome = textoSemControlo(adquirente.nome);
    p.adquirente.morada = textoSemControlo(adquirente.morada);
    p.adquirente.cod_postal = textoSemControlo(adquirente.cod_postal);
    p.adquirente.localidade = textoSemControlo(adquirente.localidade);
    p.forcado = docTypeForcado.trimmed().toUpper();
    p.ft = p.forcado == QLatin1String("FT");
    // terminal: forwarded whole as "registar_venda" (ServidorRemoto::registarVenda).
    if (ServidorRemoto *s = servidorRemoto())
        return s->registarVenda(conta, p.itens, pagamentos, operador_id, consulta_ids, p.adquirente, docTypeForcado);
    ResultadoVenda r;
    PedidoUnico pedido(*this, QStringLiteral("registar_venda"), pedido_uid);
    if (pedido.respondido(r, &ResultadoVenda::deJson))
        return r;
    p.adquirente.nif = p.adquirente.nif.trimmed();

    // ---- refusals, type, amounts: nothing is written for any of them ----
    VendaEmCurso v;
    v.autovenda = autovendaAtiva();
    r.erro = recusaVenda(*this, p);
    if (!r.erro.isEmpty())
        return r;
    v.totais = FiscalManager::totaisDocumento(p.itens);
    r.erro = escolherTipo(*this, p, v);
    if (!r.erro.isEmpty())
        return r;
    EmissorDocumento e(*this, TipoEmissao{QStringLiteral("docs"), v.tipoDoc, v.docType, true,
                                          QStringLiteral("Falha a obter o ID do documento.")});
    r.erro = parcelasDaVenda(*this, p, e, v);
    if (!r.erro.isEmpty())
        return r;
    if (!e.verificar(r.erro))
        return r;
    garantirTabelasVenda(*this);

    // ---- the document, whole or not at all ----
    if (!e.iniciar(r.erro))
        return r;
    // Read under the document's write lock: the customer's credit, and the
    // van's load (the catalogue pull replaces it) against what it sold.
    r.erro = p.ft ? recusaCredito(*this, p, v.totais.total) : QString();
    if (r.erro.isEmpty() && v.autovenda)
        r.erro = autovendaVerificarVenda(p.itens);
    if (!r.erro.isEmpty())
        return r;
    bool contaAlterada = false;
    auto falhar = [&](const QString &erro) {
        qWarning().noquote() << "DB: venda anulada —" << erro;
        ResultadoVenda f;
        f.erro = erro;
        f.conta_alterada = contaAlterada;
        return f;
    };
    QString erro;
    QList<ConsultaVenda> consultas;
    QStringList refsCm;
    if (!pedido.reservar(erro) || !lerConsultasVenda(e, p, consultas, refsCm, erro) || !e.numerar(v.totais.total, erro)
        || !inserirDocumentoVenda(e, p, v, refsCm, erro))
        return falhar(erro);
    QString gtGlobal;
    if ((v.autovenda && !ligarGtGlobal(*this, e, gtGlobal, erro))
        || !inserirLinhas(*this, e, p.itens, e.id(), v.tipoDoc, e.posto(), e.numero(), erro)
        || !inserirPagamentosVenda(e, v, erro))
        return falhar(erro);
    // Stock: a movement that fails is undone alone (savepoint) and logged;
    // the sale stands, as the goods did leave.
    const QStringList errosStock = baixarStockVenda(p.itens, e.id(), v.docType, e.serie(), e.numero(), operador_id,
                                                    QStringLiteral("venda"), QString());
    for (const QString &erroStock : errosStock)
        qWarning().noquote() << "Stock: erro na baixa (doc" << e.id() << "):" << erroStock;
    if (!fecharConsultasEConta(*this, e, p, consultas, erro, contaAlterada))
        return falhar(erro);

    r = resultadoVenda(*this, e, p, v, refsCm, gtGlobal);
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

    Adquirente adquirente;
    adquirente.nif = contribuinte;
    adquirente.nome = nome_cf;
    adquirente.morada = morada;
    adquirente.cod_postal = cod_postal;
    adquirente.localidade = localidade;
    ContaLida conta;
    conta.id = conta_id;
    const ResultadoVenda r = registarVendaReal(conta, linhas, parcelas, operador_id, ids, adquirente, docTypeForcado);
    QVariantMap m = r.paraMapa();
    m.remove(QStringLiteral("pagamentos"));
    m.remove(QStringLiteral("ref_origem"));
    m.remove(QStringLiteral("motivo_nc"));
    return m;
}
