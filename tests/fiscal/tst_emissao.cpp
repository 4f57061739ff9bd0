/*
 * Issues the four kinds of document, named FS, CM, NC and QB in the tests, and checks what they
 * have in common. Each test starts from a new database with document series, company data and an
 * open cash session; emitir issues one document of the kind asked for, and fotografia shows
 * whether rows were added. Refusals are checked for a missing signing key and a bad company tax
 * number, successes for dates, chains and receipts. The key belongs to the whole process, so the
 * cases without one run in a child process that repeats a single test function.
 */
#include "FiscalTeste.h"
#include "comanda/ItemComanda.h"
#include "db/DatabaseManager.h"
#include "fiscal/ResultadoVenda.h"
#include "fiscal/ResultadoNotaCredito.h"
#include "fiscal/ResultadoQuebra.h"
#include "pagamento/Parcela.h"
#include "TestSupport.h"

#include "app/Relogio.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/EmissorDocumento.h"
#include "fiscal/FiscalManager.h"
#include "fiscal/ModuloFiscal.h"
#include "i18n/I18n.h"

#include <QtTest>

// The steps every issued document shares: the fiscal-module rule, the company
// tax number, one clock reading per document, the kept statements, and the
// exemption reasons of a consultation's receipt.
class TstEmissao : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void normalizarModulo_data();
    void normalizarModulo();
    void definirModulo_data();
    void definirModulo();
    void moduloSemChave_data();
    void moduloSemChave();
    void nifEmpresa_data();
    void nifEmpresa();
    void nifPortugues_data();
    void nifPortugues();
    void umaLeituraDoRelogio_data();
    void umaLeituraDoRelogio();
    void ligacaoReaberta();
    void isencoesDaConsulta();

private:
    std::unique_ptr<BdTeste> m_bd;
};

namespace {

ChaveProcessoTeste g_chave("TST_EMISSAO_FILHO_SEM_CHAVE");

bool filhoSemChave()
{
    return g_chave.filhoSemChave();
}

// Runs one test function of this program in a child without a signing key
// (the key check is made once per process).
void correrSemChave(const char *funcao)
{
    // On failure the child's output becomes the message, as its failed rows would otherwise not be
    // seen here. A failed check returns from this helper alone, so the caller must return by
    // itself.
    QByteArray saida;
    QVERIFY2(g_chave.correrSemChave(funcao, saida), saida.constData());
}

// A credited sale: one FS with one line, written directly.
qint64 vendaParaCreditar(BdTeste &t)
{
    // Bypasses the issuing code, so it does not depend on the module, the company number or a key.
    // The amounts agree with each other: 8.13 + 1.87 = 10 at 23 percent. The result is 0 when a
    // row cannot be written. The number is fixed at 1, so a second call in one database asks for
    // another sale with the same number.
    if (!t.exec("INSERT INTO docs (tipo_doc, posto, numero, d_doc, h_doc, num_form_pag, tot_liquido, tot_iva, "
                "tot_valor, suj_taxa1, suj_valor1, suj_iva1, recebido, pago, pendente, doc_serie, doc_type) "
                "VALUES (1, 1, 1, '2026-03-01', '10:00:00', 2, 8.13, 1.87, 10, 23, 8.13, 1.87, 10, 10, 0, "
                "'26A1A', 'FS')"))
        return 0;
    const qint64 id = t.valor("SELECT MAX(id) FROM docs").toLongLong();
    if (!t.exec(QStringLiteral("INSERT INTO doc_linhas (doc_id, tipo_doc, posto, numero, linha_f, codigo, "
                               "designacao, unidade, quantidade, com_iva, preco_unit, iva, valor, opr) VALUES "
                               "(%1, 1, 1, 1, 5, 'A', 'Artigo A', 'un', 1, 1, 10, 23, 10, 1)")
                    .arg(id)))
        return 0;
    return id;
}

// Issues one document of the kind named; ok and erro of the result.
QPair<bool, QString> emitir(BdTeste &t, const QString &tipo)
{
    DatabaseManager &db = t.db();
    // At the normal rate of the module in force.
    const QList<ItemComanda> itens{itemTeste(0, "X", 10.0, 1, AppFiscal::taxaPorCodigo(QStringLiteral("normal")))};
    if (tipo == QLatin1String("FS")) {
        Parcela p;
        p.metodo = QStringLiteral("cash");
        p.valor = 10.0;
        p.recebido = 10.0;
        const ResultadoVenda r =
            db.registarVendaReal({}, itens, {p}, 1, {}, {}, QString());
        return {r.ok, r.erro};
    }
    if (tipo == QLatin1String("CM")) {
        const ResultadoVenda r = db.registarConsulta(itens, 0, QString(), 1, 0);
        return {r.ok, r.erro};
    }
    if (tipo == QLatin1String("NC")) {
        // Writes a credited sale on each call, so the docs count can rise even when the credit
        // note is refused.
        const ResultadoNotaCredito r = db.emitirNotaCredito(int(vendaParaCreditar(t)), "devolucao", QString(), 1);
        return {r.ok, r.erro};
    }
    const ResultadoQuebra r = db.registarQuebra(itens, "validade", QString(), 1, {}, QString());
    return {r.ok, r.erro};
}

// Rows of every table a document of any kind writes.
QString fotografia(BdTeste &t)
{
    // Row counts in a fixed order, for example 1|1|0|0|0|0|0 when the tables hold just the sale
    // from vendaParaCreditar. The text shows rows added or removed, not values changed in place.
    QStringList r;
    for (const char *tabela : {"docs", "doc_linhas", "doc_pagamentos", "consultas", "consulta_linhas", "quebras",
                               "quebra_linhas"})
        r << t.valor(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(tabela)).toString();
    return r.join(QLatin1Char('|'));
}

QDateTime g_inicio;
// Readings taken since it was last set to 0. The first gives g_inicio itself and the nth gives n -
// 1 seconds later, so after a run it also tells how far the clock went.
int g_leituras = 0;
// Each reading one second later than the one before.
QDateTime relogioQueAnda()
{
    return g_inicio.addSecs(g_leituras++);
}

} // namespace

void TstEmissao::initTestCase()
{
    QVERIFY(g_chave.iniciar());
}

void TstEmissao::cleanupTestCase()
{
    g_chave.terminar();
}

void TstEmissao::init()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    QVERIFY(registarSeriesTeste(*m_bd, tiposDocumentoTeste()));
    QVERIFY(empresaTeste(*m_bd));
    QVERIFY(abrirCaixaTeste(*m_bd));
}

void TstEmissao::cleanup()
{
    m_bd.reset();
    // Repeats what umaLeituraDoRelogio does itself, for the case in which a check fails while the
    // moving clock is still installed.
    Relogio::definir(nullptr);
    AppFiscal::carregar(nullptr);
}

void TstEmissao::normalizarModulo_data()
{
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("normalizado");
    QTest::newRow("PT") << "PT" << "PT";
    QTest::newRow("espaço depois") << "PT " << "PT";
    QTest::newRow("minúsculas com espaço") << " pt" << "PT";
    QTest::newRow("vazio") << "" << "PT";
    QTest::newRow("só espaços") << "   " << "PT";
    QTest::newRow("mz") << "mz" << "MZ";
    QTest::newRow("NL") << "NL" << "NL";
    // Unknown text gives an empty result, which keeps it apart from blank text, which means PT.
    QTest::newRow("desconhecido") << "ES" << "";
    QTest::newRow("PT com texto") << "PTX" << "";
}

void TstEmissao::normalizarModulo()
{
    QFETCH(QString, valor);
    QFETCH(QString, normalizado);
    QCOMPARE(moduloFiscalNormalizado(valor), normalizado);
    // Stored as is (an older database), it reads as the module in force; unknown as "PT".
    QVERIFY(m_bd->db().configSet("fiscal_modulo", valor));
    // Three readers must agree on the stored value: the database, AppFiscal and the map for QML.
    // For ES the normalised form is empty, yet all three report PT.
    const QString efetivo = normalizado.isEmpty() ? QStringLiteral("PT") : normalizado;
    QCOMPARE(m_bd->db().moduloFiscal(), efetivo);
    AppFiscal::carregar(&m_bd->db());
    QCOMPARE(AppFiscal::modulo(), efetivo);
    QCOMPARE(m_bd->db().moduloFiscalInfoQml().value("atual").toString(), efetivo);
}

void TstEmissao::definirModulo_data()
{
    QTest::addColumn<QString>("pedido");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("guardado");
    QTest::newRow("minúsculas com espaços") << " ie " << true << "IE";
    QTest::newRow("vazio") << "" << true << "PT";
    QTest::newRow("desconhecido") << "ES" << false << "MZ";
}

void TstEmissao::definirModulo()
{
    QFETCH(QString, pedido);
    QFETCH(bool, ok);
    QFETCH(QString, guardado);
    // MZ differs from the values the accepted rows store, so a call that reports success without
    // writing is noticed. The refused row expects it to be still there.
    QVERIFY(m_bd->db().configSet("fiscal_modulo", "MZ"));
    const QVariantMap r = m_bd->db().definirModuloFiscalQml(pedido);
    QCOMPARE(r.value("ok").toBool(), ok);
    if (!ok)
        QCOMPARE(r.value("erro").toString(),
                 I18n::t("fis.modulo_desconhecido_erro", {{"modulo", pedido.trimmed()}}));
    QCOMPARE(m_bd->db().configStr("fiscal_modulo"), guardado);
}

void TstEmissao::moduloSemChave_data()
{
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<bool>("emitido");
    for (const char *tipo : {"FS", "CM", "NC", "QB"}) {
        // A waste record is an internal record, never signed: the module plays no part.
        const bool interno = QLatin1String(tipo) == QLatin1String("QB");
        // These five spellings all take effect as PT, ES because it is unknown, so a signature is
        // required for FS, CM and NC. With IE this gives six rows per kind, 24 in all.
        for (const char *modulo : {"PT", "PT ", " pt", "", "ES"})
            QTest::addRow("%s em '%s'", tipo, modulo) << modulo << tipo << interno;
        QTest::addRow("%s em IE", tipo) << "IE" << tipo << true;
    }
}

// In the Portuguese module, however it is written, nothing is stored without
// a verified signature; other modules store the digest.
void TstEmissao::moduloSemChave()
{
    // The parent process checks nothing itself. Its first row starts the child, which goes through
    // all the rows; the others just return. The tag compared here must match the one built in
    // moduloSemChave_data, or no child is started and the rows pass unchecked.
    if (!filhoSemChave()) {
        if (QByteArray(QTest::currentDataTag()) == QByteArray("FS em 'PT'"))
            correrSemChave("moduloSemChave");
        return;
    }
    QFETCH(QString, modulo);
    QFETCH(QString, tipo);
    QFETCH(bool, emitido);
    QVERIFY(!FiscalManager::assinaturaDisponivel());
    BdTeste &t = *m_bd;
    QVERIFY(t.db().configSet("fiscal_modulo", modulo));
    AppFiscal::carregar(&t.db());
    const QString antes = fotografia(t);
    const auto [ok, erro] = emitir(t, tipo);
    QVERIFY2(ok == emitido, qPrintable(erro));
    if (!emitido) {
        QCOMPARE(erro, I18n::t("fis.assinatura_indisponivel_erro"));
        // The credited sale itself is written by the case; nothing else is.
        if (tipo == QLatin1String("NC"))
            QCOMPARE(t.valor("SELECT COUNT(*) FROM docs WHERE doc_type = 'NC'").toInt(), 0);
        else
            QCOMPARE(fotografia(t), antes);
    } else if (tipo != QLatin1String("QB")) {
        // Consultations have their own table. FS and NC share docs, so the doc_type filter keeps
        // the credited FS out of the NC check. The expected 20 is the length of the stored digest
        // in bytes.
        const QString tabela = tipo == QLatin1String("CM") ? QStringLiteral("consultas") : QStringLiteral("docs");
        QCOMPARE(t.valor(QStringLiteral("SELECT length(key_bin) FROM %1 WHERE doc_type = '%2'").arg(tabela, tipo))
                     .toInt(),
                 20);
    }
}

void TstEmissao::nifEmpresa_data()
{
    QTest::addColumn<QString>("nif");
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<bool>("emitido");
    // 999999990 has a correct check digit: the weighted sum is 9 x 44 = 396, a multiple of 11,
    // which gives 0. It is refused as a placeholder and not for its digits.
    QTest::newRow("provisório") << "999999990" << "PT" << false << false;
    QTest::newRow("provisório com espaços") << " 999999990 " << "PT" << false << false;
    // For 50999999 the weights 9 down to 2 give 45 + 243 = 288, which leaves 2 when divided by 11.
    // The check digit is 11 - 2 = 9, so the final 8 is wrong.
    QTest::newRow("dígito de controlo errado") << "509999998" << "PT" << false << false;
    QTest::newRow("vazio") << "" << "PT" << false << false;
    QTest::newRow("letras") << "50999999A" << "PT" << false << false;
    QTest::newRow("válido") << "509999999" << "PT" << false << true;
    QTest::newRow("válido com resto 1") << "500000000" << "PT" << false << true;
    // The number refused above is accepted in demo mode, and in the next row because the rule
    // belongs to the PT module.
    QTest::newRow("provisório em demonstração") << "999999990" << "PT" << true << true;
    QTest::newRow("provisório noutro módulo") << "999999990" << "IE" << false << true;
}

// Outside demo mode no Portuguese document under a placeholder or invalid company number.
void TstEmissao::nifEmpresa()
{
    QFETCH(QString, nif);
    QFETCH(QString, modulo);
    QFETCH(bool, demo);
    QFETCH(bool, emitido);
    BdTeste &t = *m_bd;
    QVERIFY(t.db().configSet("fiscal_modulo", modulo));
    QVERIFY(t.db().configSet("modo_demo", demo ? "1" : "0"));
    QVERIFY(t.db().configSet("loja_nif", nif));
    AppFiscal::carregar(&t.db());
    // Written once and directly, so that a refused company number cannot get in its way. The
    // credit note below is issued on this sale and not through emitir, which would write a second
    // one.
    const qint64 origem = vendaParaCreditar(t);
    QVERIFY(origem > 0);
    for (const QString &tipo : {QStringLiteral("FS"), QStringLiteral("CM")}) {
        const QString antes = fotografia(t);
        const auto [ok, erro] = emitir(t, tipo);
        QVERIFY2(ok == emitido, qPrintable(tipo + ": " + erro));
        if (!emitido) {
            QCOMPARE(erro, I18n::t("fis.empresa_nif_incompleto_erro"));
            QCOMPARE(fotografia(t), antes);
        }
    }
    const ResultadoNotaCredito nc = t.db().emitirNotaCredito(int(origem), "devolucao", QString(), 1);
    QCOMPARE(nc.ok, emitido);
    if (!emitido)
        QCOMPARE(nc.erro, I18n::t("fis.empresa_nif_incompleto_erro"));
    // The internal waste record does not depend on the company data.
    QVERIFY(emitir(t, "QB").first);
}

void TstEmissao::nifPortugues_data()
{
    QTest::addColumn<QString>("nif");
    QTest::addColumn<bool>("valido");
    QTest::newRow("pessoa singular") << "123456789" << true;
    QTest::newRow("empresa") << "509999999" << true;
    // 5 x 9 = 45 leaves 1 when divided by 11; 11 - 1 = 10 does not fit one digit, so the check
    // digit is 0.
    QTest::newRow("resto 1 dá 0") << "500000000" << true;
    QTest::newRow("resto 0 dá 0") << "100000010" << true;
    QTest::newRow("dígito errado") << "123456788" << false;
    QTest::newRow("oito algarismos") << "12345678" << false;
    QTest::newRow("dez algarismos") << "1234567890" << false;
    QTest::newRow("com espaço") << "123 456 789" << false;
    // These are the digits 1 to 9 in another script, the value accepted in the first row.
    // QChar::isDigit holds for them, so a test on that alone would let them pass.
    QTest::newRow("algarismos árabes-índicos") << QString::fromUtf8("١٢٣٤٥٦٧٨٩") << false;
}

void TstEmissao::nifPortugues()
{
    QFETCH(QString, nif);
    QFETCH(bool, valido);
    QCOMPARE(nifPortuguesValido(nif), valido);
}

void TstEmissao::umaLeituraDoRelogio_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("tabela");
    QTest::addColumn<QString>("data");
    QTest::newRow("FS") << "FS" << "docs" << "d_doc";
    QTest::newRow("CM") << "CM" << "consultas" << "d_doc";
    QTest::newRow("NC") << "NC" << "docs" << "d_doc";
    QTest::newRow("QB") << "QB" << "quebras" << "data";
}

// However many times the clock is read across midnight on 31 December, the
// document's date, time and series year come from one reading.
void TstEmissao::umaLeituraDoRelogio()
{
    QFETCH(QString, tipo);
    QFETCH(QString, tabela);
    QFETCH(QString, data);
    BdTeste &t = *m_bd;
    // Demo mode: the series of either year may issue.
    QVERIFY(t.db().configSet("modo_demo", "1"));
    AppFiscal::carregar(&t.db());
    const qint64 origem = tipo == QLatin1String("NC") ? vendaParaCreditar(t) : 0;
    // Each round moves the change of year one reading later: with antes 0 the second reading is
    // already 1 January, with antes 3 the fifth is. Mixed readings thus show up wherever the year
    // turns among the first five.
    for (int antes = 0; antes <= 3; ++antes) {
        g_inicio = QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)).addSecs(-antes);
        g_leituras = 0;
        Relogio::definir(relogioQueAnda);
        QPair<bool, QString> r;
        if (origem > 0) {
            QVERIFY(t.exec("DELETE FROM docs WHERE doc_type = 'NC'"));
            const ResultadoNotaCredito nc = t.db().emitirNotaCredito(int(origem), "desconto", QString(), 1);
            r = {nc.ok, nc.erro};
        } else {
            r = emitir(t, tipo);
        }
        // Stops the moving clock before the checks, so g_leituras keeps the number of readings
        // taken while issuing.
        Relogio::definir(nullptr);
        QVERIFY2(r.first, qPrintable(r.second));
        const QString sql = tipo == QLatin1String("QB")
            ? QStringLiteral("SELECT data || ' ' || hora FROM quebras ORDER BY id DESC LIMIT 1")
            : QStringLiteral("SELECT %1 || ' ' || h_doc || ' ' || doc_serie FROM %2 WHERE doc_type = '%3' "
                             "ORDER BY id DESC LIMIT 1")
                  .arg(data, tabela, tipo);
        const QStringList campos = t.valor(sql).toString().split(QLatin1Char(' '));
        QCOMPARE(campos.size(), tipo == QLatin1String("QB") ? 2 : 3);
        // Date and time of one instant the clock gave.
        const QDateTime instante = QDateTime::fromString(campos.at(0) + QLatin1Char(' ') + campos.at(1),
                                                         QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The clock gave the seconds 0 to g_leituras - 1, so the end is excluded. A date taken at
        // 23:59:59 with a time taken one second later would read 2025-12-31 00:00:00, which lies
        // before g_inicio.
        QVERIFY(instante >= g_inicio && instante < g_inicio.addSecs(g_leituras));
        // The series starts with the two-digit year: a date of 2025-12-31 needs a series starting
        // with 25. Waste records have no series.
        if (tipo != QLatin1String("QB"))
            QCOMPARE(campos.at(2).left(2), campos.at(0).mid(2, 2));
    }
}

// Statements are kept prepared between documents; a connection opened again
// drops them and issues on the new one.
void TstEmissao::ligacaoReaberta()
{
    BdTeste &t = *m_bd;
    AppFiscal::carregar(&t.db());
    QVERIFY(emitir(t, "FS").first);
    QVERIFY(emitir(t, "CM").first);
    QVERIFY(t.db().ligarSqlite(t.caminho()));
    AppFiscal::carregar(&t.db());
    for (const QString &tipo : {QStringLiteral("FS"), QStringLiteral("CM"), QStringLiteral("QB")}) {
        const auto [ok, erro] = emitir(t, tipo);
        QVERIFY2(ok, qPrintable(tipo + ": " + erro));
    }
    const QString serie = t.valor("SELECT doc_serie FROM docs WHERE doc_type = 'FS' LIMIT 1").toString();
    // One document of each kind was issued before reopening and one after, hence 2. The series
    // name read from the FS serves for the CM as well.
    QCOMPARE(cadeiaValida(t, g_chave.chave(), "docs", "FS", serie), 2);
    QCOMPARE(cadeiaValida(t, g_chave.chave(), "consultas", "CM", serie), 2);
    // The certificate number of the build is what the documents carry.
    QCOMPARE(t.valor("SELECT COUNT(*) FROM docs WHERE nr_cert <> " + QString::number(numeroCertificadoSoftware()))
                 .toInt(),
             0);
}

// A consultation's receipt shows the exemption reasons of its own lines, never
// those of the sale document that happens to have the same id.
void TstEmissao::isencoesDaConsulta()
{
    BdTeste &t = *m_bd;
    AppFiscal::carregar(&t.db());
    const qint64 venda = vendaParaCreditar(t);
    QVERIFY(t.exec(QStringLiteral("UPDATE doc_linhas SET iva = 0, iva_isencao = 'M07', "
                                  "iva_isencao_mencao = 'Isento artigo 9.º do CIVA' WHERE doc_id = %1")
                       .arg(venda)));
    const ResultadoVenda cm = t.db().registarConsulta({itemTeste(0, "X", 10.0)}, 0, QString(), 1, 0);
    QVERIFY2(cm.ok, qPrintable(cm.erro));
    // The case rests on this condition: docs and consultas number their rows apart, and the two
    // ids must coincide here. If they differed, the empty list below would prove nothing.
    QCOMPARE(cm.doc_id, venda);
    const QVariantList itens{QVariantMap{{"codigo", "X"}, {"designacao", "Artigo X"}, {"preco_unit", 10.0},
                                         {"quantidade", 1}, {"iva", taxaIva("normal")}}};
    const QVariantMap recibo = t.db().prepararReciboQml("Mesa 1", "Ana", itens, {}, cm.paraMapa());
    QCOMPARE(recibo.value("isencoes").toStringList(), QStringList());
    // The sale's own receipt still shows its reason.
    QVariantMap fs = cm.paraMapa();
    // Same id, other doc_type: the receipt now takes its reasons from the sale's lines and finds
    // M07.
    fs.insert("doc_type", "FS");
    const QVariantMap reciboVenda = t.db().prepararReciboQml("Mesa 1", "Ana", itens, {}, fs);
    QCOMPARE(reciboVenda.value("isencoes").toStringList().size(), 1);
}

QTEST_MAIN(TstEmissao)
#include "tst_emissao.moc"
