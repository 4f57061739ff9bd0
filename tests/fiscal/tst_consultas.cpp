#include "FiscalTeste.h"
#include "TestSupport.h"

#include "comanda/ItemComanda.h"
#include "db/Arredondamento.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ResultadoVenda.h"
#include "i18n/I18n.h"
#include "pagamento/Parcela.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// Table consultations (CM): numbering, ATCUD, their own signature chain, the
// stored rows, refusals and atomicity.
class TstConsultas : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void consultaGravada();
    void numeracaoPropriaEAssinada();
    void linhas_data();
    void linhas();
    void recusas_data();
    void recusas();
    void falhaNaLinhaDesfazTudo();
    void semTransacaoSemConsulta();
    void invocavel();
    void semChave();

private:
    std::unique_ptr<BdTeste> m_bd;
};

namespace {

ChaveProcessoTeste g_chave("TST_CONSULTAS_FILHO_SEM_CHAVE");

bool filhoSemChave()
{
    return g_chave.filhoSemChave();
}

int cadeiaValida(BdTeste &t, const QString &serie)
{
    return ::cadeiaValida(t, g_chave.chave(), QStringLiteral("consultas"), QStringLiteral("CM"), serie);
}

// Validation codes for FS and CM and a company tax number that passes the check.
void registarCodigos(BdTeste &t)
{
    QVERIFY(registarSeriesTeste(t, {{1, QStringLiteral("FS")}, {10, QStringLiteral("CM")}},
                                QStringLiteral("VAL%1CODE")));
    QVERIFY(empresaTeste(t));
}

QString fotografia(BdTeste &t)
{
    return QStringLiteral("%1|%2|%3")
        .arg(t.valor("SELECT COUNT(*) FROM consultas").toInt())
        .arg(t.valor("SELECT COUNT(*) FROM consulta_linhas").toInt())
        .arg(t.valor("SELECT COUNT(*) FROM series_at").toInt());
}

} // namespace

void TstConsultas::initTestCase()
{
    QVERIFY(g_chave.iniciar());
}

void TstConsultas::cleanupTestCase()
{
    g_chave.terminar();
}

void TstConsultas::init()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    QVERIFY(m_bd->exec("INSERT INTO utilizadores (id, nome, pin_code) VALUES (3, 'Rita', ''), (4, 'Tó', '')"));
}

void TstConsultas::cleanup()
{
    m_bd.reset();
}

void TstConsultas::consultaGravada()
{
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    registarCodigos(t);
    QVERIFY(db.configSet("loja_nif", " 509999999 "));
    QVERIFY(t.exec("INSERT INTO artigos (codigo, designacao, uid) VALUES ('A', 'Artigo A', 'uid-A')"));
    const int a = t.valor("SELECT id FROM artigos WHERE codigo = 'A'").toInt();
    const int conta = db.abrirConta(5, 3, "Mesa 5");
    const QString itensConta = t.valor("SELECT itens FROM contas_abertas").toString();

    const ResultadoVenda r =
        db.registarConsulta({itemTeste(a, "A", 2.5, 2), itemTeste(0, "B", 9.0, 1, taxaIva("intermedia"))}, 5, "Mesa 5",
                            3, conta);
    QVERIFY2(r.ok, qPrintable(r.erro));
    const QString serie = db.serieAtual(1);
    QCOMPARE(r.doc_type, QStringLiteral("CM"));
    QCOMPARE(r.doc_serie, serie);
    QCOMPARE(r.numero, 1);
    QCOMPARE(r.atcud, QStringLiteral("VALCMCODE-1"));
    QCOMPARE(r.total, 14.0);
    QCOMPARE(r.troco, 0.0);
    QCOMPARE(r.emit_nif, QStringLiteral("509999999"));
    QCOMPARE(r.adq_nif, QStringLiteral("999999990"));
    QVERIFY(r.d_doc.isEmpty() && r.h_doc.isEmpty() && r.refs_cm.isEmpty() && r.pagamentos.isEmpty());

    QSqlQuery q(db.ligacao());
    QVERIFY(q.exec("SELECT id, tipo_doc, doc_type, doc_serie, numero, posto, d_doc, d_sys, mesa_id, mesa_nome, "
                   "conta_aberta_id, num_operador, tot_liquido, tot_iva, tot_valor, key_version, nr_cert, atcud, "
                   "anulado, consolidada, doc_id_final, length(uid), key_chrs FROM consultas"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toLongLong(), r.doc_id);
    QCOMPARE(q.value(1).toInt(), 10);
    QCOMPARE(q.value(2).toString(), QStringLiteral("CM"));
    QCOMPARE(q.value(3).toString(), serie);
    QCOMPARE(q.value(4).toInt(), 1);
    QCOMPARE(q.value(5).toInt(), 1);
    QCOMPARE(q.value(6).toString(), QDate::currentDate().toString("yyyy-MM-dd"));
    QCOMPARE(q.value(7).toString(), q.value(6).toString());
    QCOMPARE(q.value(8).toInt(), 5);
    QCOMPARE(q.value(9).toString(), QStringLiteral("Mesa 5"));
    QCOMPARE(q.value(10).toInt(), conta);
    QCOMPARE(q.value(11).toInt(), 3);
    // 5.00 at the normal rate and 9.00 at the intermediate, each base rounded once
    const double base = baseDe(5.0, taxaIva("normal")) + baseDe(9.0, taxaIva("intermedia"));
    QCOMPARE(q.value(12).toDouble(), base);
    QCOMPARE(q.value(13).toDouble(), arredondarCentimos(14.0 - base));
    QCOMPARE(q.value(14).toDouble(), 14.0);
    QCOMPARE(q.value(15).toInt(), 1);
    QCOMPARE(q.value(16).toInt(), 0);
    QCOMPARE(q.value(17).toString(), r.atcud);
    QCOMPARE(q.value(18).toInt(), 0);
    QCOMPARE(q.value(19).toInt(), 0);
    QVERIFY(q.value(20).isNull());
    QCOMPARE(q.value(21).toInt(), 36);
    QCOMPARE(q.value(22).toString(), r.key_chrs);
    QCOMPARE(cadeiaValida(t, serie), 1);

    // No payment, stock, cash or account change.
    QCOMPARE(t.valor("SELECT COUNT(*) FROM docs").toInt(), 0);
    QCOMPARE(t.valor("SELECT COUNT(*) FROM stock_movimentos").toInt(), 0);
    QCOMPARE(t.valor("SELECT itens FROM contas_abertas").toString(), itensConta);
    QCOMPARE(t.valor("SELECT group_concat(artigo_uid, ',') FROM consulta_linhas").toString(), QStringLiteral("uid-A"));
}

void TstConsultas::numeracaoPropriaEAssinada()
{
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    registarCodigos(t);
    QString erro;
    QVERIFY(db.caixaAbrir(1, 0, erro, 1));
    ItemComanda it = itemTeste(0, "X", 3.0);
    // Sales of the same series do not move the consultation numbers.
    QVERIFY(db.registarVendaReal({}, {it}, {Parcela{"cash", 3.0, 3.0}}, 1, {}, {}, "").ok);
    QVERIFY(db.registarVendaReal({}, {it}, {Parcela{"cash", 3.0, 3.0}}, 1, {}, {}, "").ok);
    // The bill printed twice: two consultations in a row, both settled by one sale.
    const ResultadoVenda c1 = db.registarConsulta({it}, 1, "Mesa 1", 1, 0);
    const ResultadoVenda c2 = db.registarConsulta({it, itemTeste(0, "Y", 1.0)}, 1, "Mesa 1", 1, 0);
    QVERIFY(c1.ok && c2.ok);
    QCOMPARE(c1.numero, 1);
    QCOMPARE(c2.numero, 2);
    QCOMPARE(c2.atcud, QStringLiteral("VALCMCODE-2"));
    QCOMPARE(cadeiaValida(t, c1.doc_serie), 2);
    const ResultadoVenda v = db.registarVendaReal({}, {it, it, itemTeste(0, "Y", 1.0)}, {Parcela{"cash", 7.0, 7.0}}, 1,
                                                  {int(c1.doc_id), int(c2.doc_id)}, {}, "");
    QVERIFY2(v.ok, qPrintable(v.erro));
    QCOMPARE(v.numero, 3);
    QCOMPARE(v.refs_cm.size(), 2);
    QCOMPARE(t.valor("SELECT COUNT(*) FROM consultas WHERE consolidada = 1").toInt(), 2);
}

void TstConsultas::linhas_data()
{
    QTest::addColumn<double>("preco");
    QTest::addColumn<double>("qtd");
    QTest::addColumn<double>("pct");
    QTest::addColumn<double>("val");
    QTest::addColumn<int>("artigo");
    QTest::addColumn<QString>("guardada"); // quantidade|preco_unit|valor|desconto|desconto_pct|unidade|artigo_uid
    QTest::newRow("percentagem ganha ao valor") << 10.0 << 1.0 << 10.0 << 5.0 << 0 << "1|10|9|1|10|UN|NULL";
    QTest::newRow("valor sem percentagem") << 10.0 << 1.0 << 0.0 << 2.5 << 0 << "1|10|7.5|2.5|0|UN|NULL";
    QTest::newRow("desconto acima do bruto") << 4.0 << 1.0 << 0.0 << 9.0 << 0 << "1|4|0|4|0|UN|NULL";
    QTest::newRow("artigo inexistente") << 1.0 << 2.0 << 0.0 << 0.0 << 999 << "2|1|2|0|0|UN|NULL";
}

void TstConsultas::linhas()
{
    QFETCH(double, preco);
    QFETCH(double, qtd);
    QFETCH(double, pct);
    QFETCH(double, val);
    QFETCH(int, artigo);
    QFETCH(QString, guardada);
    BdTeste &t = *m_bd;
    registarCodigos(t);
    ItemComanda it = itemTeste(artigo, "X", preco, qtd);
    it.desconto_pct = pct;
    it.desconto_val = val;
    const ResultadoVenda r = t.db().registarConsulta({it, it}, 0, "", 1, 0);
    QVERIFY2(r.ok, qPrintable(r.erro));
    QSqlQuery q(t.db().ligacao());
    QVERIFY(q.exec("SELECT linha_f, quantidade, preco_unit, valor, desconto, desconto_pct, unidade, artigo_uid "
                   "FROM consulta_linhas ORDER BY id"));
    int n = 0;
    while (q.next()) {
        ++n;
        QCOMPARE(q.value(0).toInt(), 5 * n);
        QStringList c;
        for (int i = 1; i < 8; ++i)
            c << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        QCOMPARE(c.join('|'), guardada);
    }
    QCOMPARE(n, 2); // the same line twice is stored twice
    // Table, name, account 0 and empty are stored as NULL.
    QCOMPARE(t.valor("SELECT COALESCE(mesa_id, 'N') || COALESCE(mesa_nome, 'N') || COALESCE(conta_aberta_id, 'N') "
                     "|| num_operador FROM consultas")
                 .toString(),
             QStringLiteral("NNN1"));
}

void TstConsultas::recusas_data()
{
    QTest::addColumn<QString>("preparar");
    QTest::addColumn<bool>("vazia");
    QTest::addColumn<QString>("erro");
    QTest::newRow("lista vazia, mesmo sem série registada") << "DELETE FROM series_at" << true
                                                           << "A conta está vazia.";
    QTest::newRow("série não registada")
        << "DELETE FROM series_at" << false
        << I18n::t("fis.serie_nao_registada_erro", {{"doc_type", "CM"}, {"serie", "%SERIE%"}});
    QTest::newRow("série desativada")
        << "UPDATE series_at SET ativa = 0 WHERE tipo_doc = 10" << false
        << I18n::t("fis.serie_at_desativada_erro", {{"doc_type", "CM"}, {"serie", "%SERIE%"}});
}

void TstConsultas::recusas()
{
    QFETCH(QString, preparar);
    QFETCH(bool, vazia);
    QFETCH(QString, erro);
    BdTeste &t = *m_bd;
    registarCodigos(t);
    QVERIFY(t.exec(preparar));
    const QString antes = fotografia(t);
    QList<ItemComanda> itens;
    if (!vazia)
        itens << itemTeste(0, "X", 1.0);
    const ResultadoVenda r = t.db().registarConsulta(itens, 1, "Mesa 1", 1, 0);
    QVERIFY(!r.ok);
    QCOMPARE(r.erro, QString(erro).replace("%SERIE%", t.db().serieAtual(1)));
    QCOMPARE(fotografia(t), antes);
}

void TstConsultas::falhaNaLinhaDesfazTudo()
{
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    registarCodigos(t);
    QVERIFY(db.registarConsulta({itemTeste(0, "X", 1.0)}, 1, "Mesa 1", 1, 0).ok);
    QVERIFY(t.exec("CREATE TRIGGER falha BEFORE INSERT ON consulta_linhas WHEN NEW.linha_f = 10 "
                   "BEGIN SELECT RAISE(ABORT, 'linha presa'); END"));
    const QString antes = fotografia(t);
    ResultadoVenda r = db.registarConsulta({itemTeste(0, "X", 1.0), itemTeste(0, "Y", 2.0)}, 1, "Mesa 1", 1, 0);
    QVERIFY(!r.ok);
    QVERIFY2(r.erro.contains("linha presa"), qPrintable(r.erro));
    QCOMPARE(fotografia(t), antes);
    QVERIFY(t.exec("DROP TRIGGER falha"));
    r = db.registarConsulta({itemTeste(0, "X", 1.0), itemTeste(0, "Y", 2.0)}, 1, "Mesa 1", 1, 0);
    QVERIFY2(r.ok, qPrintable(r.erro));
    QCOMPARE(r.numero, 2);
    QCOMPARE(cadeiaValida(t, r.doc_serie), 2);
}

void TstConsultas::semTransacaoSemConsulta()
{
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    registarCodigos(t);
    QVERIFY(db.ligacao().transaction());
    const QString antes = fotografia(t);
    const ResultadoVenda r = db.registarConsulta({itemTeste(0, "X", 1.0)}, 1, "Mesa 1", 1, 0);
    QVERIFY(!r.ok);
    QVERIFY2(r.erro.startsWith("Erro ao gravar: "), qPrintable(r.erro));
    QCOMPARE(fotografia(t), antes);
    QVERIFY(db.ligacao().rollback());
}

void TstConsultas::invocavel()
{
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    registarCodigos(t);
    // Three lines of 0.125: each line stores its rounded value (0.13) and the
    // total is their sum (0.39). Missing "iva"/"quantidade": the normal rate and 1.
    const QVariantMap linha{{"codigo", "P"}, {"designacao", "Pão"}, {"preco_unit", 0.125}};
    QVariantMap m;
    QVERIFY(QMetaObject::invokeMethod(&db, "registarConsultaQml", Q_RETURN_ARG(QVariantMap, m), Q_ARG(int, 2),
                                      Q_ARG(QString, "Mesa 2"), Q_ARG(int, 4),
                                      Q_ARG(QVariantList, QVariantList({linha, linha, linha}))));
    QVERIFY2(m.value("ok").toBool(), qPrintable(m.value("erro").toString()));
    QStringList chaves = m.keys();
    chaves.sort();
    QCOMPARE(chaves, QStringList({"adq_nif", "atcud", "d_doc", "doc_id", "doc_serie", "doc_type", "emit_nif", "erro",
                                  "h_doc", "key_chrs", "n_via", "nr_cert", "numero", "ok", "refs_cm", "segunda_via",
                                  "total", "troco"}));
    QCOMPARE(m.value("total").toDouble(), 0.39);
    QCOMPARE(m.value("refs_cm").toStringList(), QStringList());
    QCOMPARE(m.value("adq_nif").toString(), QStringLiteral("999999990"));
    QVERIFY(m.value("d_doc").toString().isEmpty());
    const QString linhaGravada = "0.13/" + txtTaxa(taxaIva("normal")) + "/1";
    QCOMPARE(t.valor("SELECT group_concat(valor || '/' || iva || '/' || quantidade) FROM consulta_linhas").toString(),
             QStringList(3, linhaGravada).join(','));
    QCOMPARE(t.valor("SELECT conta_aberta_id IS NULL FROM consultas").toInt(), 1);
}

void TstConsultas::semChave()
{
    if (!filhoSemChave()) {
        // The key check is made once per process: run this case in a process without a key.
        QByteArray saida;
        QVERIFY2(g_chave.correrSemChave("semChave", saida), saida.constData());
        return;
    }
    QVERIFY(!FiscalManager::assinaturaDisponivel());
    BdTeste &t = *m_bd;
    DatabaseManager &db = t.db();
    registarCodigos(t);
    const QString antes = fotografia(t);
    ResultadoVenda r = db.registarConsulta({itemTeste(0, "X", 2.0)}, 1, "Mesa 1", 1, 0);
    QVERIFY(!r.ok);
    QCOMPARE(r.erro, QStringLiteral("A assinatura fiscal (chave AT) não está disponível nesta versão do programa. "
                                    "O documento não foi emitido. Contacte o suporte Tarvelo."));
    QCOMPARE(fotografia(t), antes);

    // Outside Portugal: stored with the 20-byte digest, and with the
    // placeholder code when the series has no registration.
    QVERIFY(t.exec("DELETE FROM series_at"));
    QVERIFY(db.configSet("fiscal_modulo", "NL"));
    AppFiscal::carregar(&db);
    // At a rate of the Dutch module.
    r = db.registarConsulta({itemTeste(0, "X", 2.0, 1, taxaIva("normal", "NL"))}, 1, "Mesa 1", 1, 0);
    QVERIFY2(r.ok, qPrintable(r.erro));
    QCOMPARE(r.atcud, QStringLiteral("FA12FA1-1"));
    QSqlQuery q(db.ligacao());
    QVERIFY(q.exec("SELECT key_bin, d_doc, d_sys, h_doc, doc_serie FROM consultas"));
    QVERIFY(q.next());
    const QByteArray texto = FiscalManager::textoAssinado(QByteArray(), q.value(1).toString(), q.value(2).toString(),
                                                          q.value(3).toString(), "CM", q.value(4).toString(), 1, 2.0);
    QCOMPARE(q.value(0).toByteArray(), QCryptographicHash::hash(texto, QCryptographicHash::Sha1));
    QCOMPARE(r.key_chrs, FiscalManager::caracteresAssinatura(q.value(0).toByteArray()));
    QVERIFY(db.configSet("fiscal_modulo", "PT"));
    AppFiscal::carregar(&db);
}

QTEST_GUILESS_MAIN(TstConsultas)
#include "tst_consultas.moc"
