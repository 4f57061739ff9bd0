/*
 * Checks that settling supplier purchases either writes everything or nothing, and that the
 * printed note has the expected text. Tests insert purchases straight into the database with SQL,
 * call liquidacaoGravarQml, then compare the returned map with what the tables hold. Rejected
 * input and errors injected through triggers must leave the settlement tables empty and the paid
 * amounts as they were. Cash settlements must also take money out of the till. Each test starts on
 * a new database from init, so literal ids and references such as NL 1/1 hold.
 */
#include "FixtureCompras.h"

#include "caixa/EstadoCaixa.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"

#include <QDate>

using namespace fixture;

class TstLiquidacoes : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before each test function and each data row, and cleanup after it, so rows
    // don't see each other's settlements or settings.
    void init();
    void cleanup();

    void liquidacaoPagaCompras();
    // QtTest finds the rows through the name: the slot with the _data suffix feeds the slot
    // without it, so the two must be renamed together.
    void liquidacaoRecusaNadaEscrito_data();
    void liquidacaoRecusaNadaEscrito();
    void liquidacaoEmNumerario();
    void liquidacaoFalhaTardia_data();
    void liquidacaoFalhaTardia();
    void liquidacaoFornecedorSemFichaEPosto2();
    void liquidacoesLista();
    void notaCompleta();
    void notaMinima();

private:
    // Usable only between init and cleanup; the reference belongs to m_bd and must not be kept
    // after the reset.
    DatabaseManager &db() { return m_bd->db(); }
    qint64 compra(const QString &fornUid, double total, double pago = 0, const QString &pagamento = "cc",
                  int numero = 0, const QString &referencia = QString());
    QString pagos();
    std::unique_ptr<BdTeste> m_bd;
    QString m_alfa;
    QString m_beta;
};

void TstLiquidacoes::init()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    // Alfa has a NIF and Beta has none. The expected texts repeat Alfa's name and number, so
    // changing them here breaks those comparisons.
    m_alfa = fornecedor(*m_bd, "Alfa", "500000001");
    m_beta = fornecedor(*m_bd, "Beta");
}

void TstLiquidacoes::cleanup()
{
    m_bd.reset();
}

// Inserts a purchase directly at posto 1, dated and due today, and returns its row id. With numero
// 0 it takes the highest number plus one, so the first two purchases of a test become CP 1/1 and
// CP 1/2. The stored supplier name is deliberately unlike the supplier's record, which lets a test
// tell which of the two a settlement copied. A failed insert is only logged, and the returned id
// is then meaningless.
qint64 TstLiquidacoes::compra(const QString &fornUid, double total, double pago, const QString &pagamento, int numero,
                              const QString &referencia)
{
    QSqlQuery q(db().ligacao());
    q.prepare("INSERT INTO compras (uid, posto, numero, data, fornecedor_uid, fornecedor_nome, referencia, total, pago, "
              "pagamento, vencimento) VALUES (?, 1, ?, date('now','localtime'), ?, 'Nome na compra', ?, ?, ?, ?, "
              "date('now','localtime'))");
    q.addBindValue(db_novoUid());
    q.addBindValue(numero > 0 ? numero : m_bd->valor("SELECT COALESCE(MAX(numero),0)+1 FROM compras").toInt());
    q.addBindValue(fornUid);
    // A null QString would be bound as SQL NULL, so the default argument is turned into an empty
    // text first.
    q.addBindValue(referencia.isNull() ? QStringLiteral("") : referencia);
    q.addBindValue(total);
    q.addBindValue(pago);
    q.addBindValue(pagamento);
    if (!q.exec())
        qWarning() << q.lastError().text();
    return q.lastInsertId().toLongLong();
}

// Joins the paid amounts in insertion order, for example "10|5". The inner query does the sorting,
// because group_concat has no order of its own here.
QString TstLiquidacoes::pagos()
{
    return m_bd->valor("SELECT group_concat(pago, '|') FROM (SELECT pago FROM compras ORDER BY id)").toString();
}

void TstLiquidacoes::liquidacaoPagaCompras()
{
    const qint64 c1 = compra(m_alfa, 10, 0, "cc", 0, "FT A/1");
    const qint64 c2 = compra(m_alfa, 20, 0);
    // The line of 10.004 must be rounded to 10, otherwise it would exceed the debt of 10 and the
    // total would not be 15. The remaining fields try blanks around a long reference, a note made
    // only of spaces, and operator 0.
    const QVariantMap r = db().liquidacaoGravarQml(
        {{"fornecedor_uid", m_alfa},
         {"meio", "transferencia"},
         {"referencia", "  " + QString(70, 'T')},
         {"obs", "   "},
         {"linhas", QVariantList{QVariantMap{{"compra_id", c1}, {"valor", 10.004}},
                                 QVariantMap{{"compra_id", c2}, {"valor", 5}}}}},
        0);
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    QCOMPARE(r.value("ref").toString(), QStringLiteral("NL 1/1"));
    QCOMPARE(r.value("total").toDouble(), 15.0);
    QCOMPARE(r.value("texto").toString(), db().liquidacaoTextoQml(r.value("id").toLongLong()));
    QCOMPARE(pagos(), QStringLiteral("10|5"));
    // The reference goes in as 2 spaces and 70 letters. Cutting to 60 first and trimming
    // afterwards leaves 58, whereas trimming first would leave 60. The blank note and operator 0
    // are both stored as NULL.
    QCOMPARE(m_bd->valor("SELECT fornecedor_nome || '|' || fornecedor_nif || '|' || meio || '|' || length(referencia) "
                         "|| '|' || (obs IS NULL) || '|' || (num_operador IS NULL) || '|' || length(uid) FROM liquidacoes")
                 .toString(),
             QStringLiteral("Alfa|500000001|transferencia|58|1|1|36"));
    QCOMPARE(m_bd->valor("SELECT group_concat(compra_ref || ':' || compra_referencia || ':' || valor, '|') FROM "
                         "(SELECT * FROM liquidacao_linhas ORDER BY id)")
                 .toString(),
             QStringLiteral("CP 1/1:FT A/1:10|CP 1/2::5"));
    // A bank transfer must leave the till untouched.
    QCOMPARE(contar(*m_bd, "caixa"), 0);
    QCOMPARE(m_bd->valor("SELECT detalhe FROM log_auditoria WHERE tipo = 'liquidacao'").toString(),
             QStringLiteral("NL 1/1 — Alfa — transferencia"));

    // the first purchase is settled: only the second stays open
    const QVariantList abertas = db().fornecedorComprasAbertoQml(m_alfa);
    QCOMPARE(abertas.size(), 1);
    // The second purchase was 20 and received 5, so 15 is still owed.
    QCOMPARE(abertas.first().toMap().value("divida").toDouble(), 15.0);
}

void TstLiquidacoes::liquidacaoRecusaNadaEscrito_data()
{
    QTest::addColumn<QString>("meio");
    QTest::addColumn<QString>("uid");        // "alfa", "beta" or the text itself
    QTest::addColumn<QVariantList>("linhas"); // pairs of purchase index (0: on account 10, 1: cash, 2: Beta's) and amount
    QTest::addColumn<QString>("erro");
    QTest::addColumn<bool>("semCaixa");
    const QString excede = I18n::t("cs.liq_erro_excede", {{"ref", "CP 1/1"}, {"divida", "€10,00"}});
    const QString semLinhas = I18n::t("cs.liq_erro_sem_linhas");
    QTest::newRow("acima do que deve") << "cheque" << "alfa" << QVariantList{0, 10.01} << excede << false;
    // The lines of 6 and 5 each fit in the debt of 10, but together they make 11, so the check has
    // to add up lines for the same purchase.
    QTest::newRow("a mesma compra duas vezes") << "cheque" << "alfa" << QVariantList{0, 6, 0, 5} << excede << false;
    QTest::newRow("MB em maiúsculas") << "MB" << "alfa" << QVariantList{0, 5} << I18n::t("cs.liq_erro_meio") << false;
    QTest::newRow("Numerario com maiúscula") << "Numerario" << "alfa" << QVariantList{0, 5}
                                             << I18n::t("cs.liq_erro_meio") << false;
    QTest::newRow("caixa desligada") << "numerario" << "alfa" << QVariantList{0, 5}
                                     << I18n::t("cs.pag_caixa_desligado") << false;
    // An empty meio is left out of the request altogether, and the call then counts as cash, hence
    // the error about the till.
    QTest::newRow("caixa fechada") << "" << "alfa" << QVariantList{0, 5} << I18n::t("erro.caixa_nao_aberta") << true;
    // The amount equals the debt of 10, so only the till balance of 7.50 can refuse it. The empty
    // error text tells the test to build that message itself.
    QTest::newRow("acima do saldo da caixa") << "" << "alfa" << QVariantList{0, 10} << QString() << false;
    QTest::newRow("compra de outro fornecedor") << "mb" << "alfa" << QVariantList{2, 5} << semLinhas << false;
    QTest::newRow("compra paga pela caixa") << "mb" << "alfa" << QVariantList{1, 5} << semLinhas << false;
    // Here the first line has amount 0 and the second, with index -1, has purchase id 0. Both are
    // dropped, which leaves a settlement with no lines.
    QTest::newRow("valor 0 e id 0") << "mb" << "alfa" << QVariantList{0, 0, -1, 5} << semLinhas << false;
    QTest::newRow("sem fornecedor") << "mb" << "" << QVariantList{0, 5} << I18n::t("compras.erro_fornecedor") << false;
}

void TstLiquidacoes::liquidacaoRecusaNadaEscrito()
{
    QFETCH(QString, meio);
    QFETCH(QString, uid);
    QFETCH(QVariantList, linhas);
    QFETCH(QString, erro);
    QFETCH(bool, semCaixa);
    // The order matters: the rows refer to these purchases by index, the expected error names the
    // first as CP 1/1, and the final check expects "0|10|0".
    const QList<qint64> ids{compra(m_alfa, 10), compra(m_alfa, 10, 10, "caixa"), compra(m_beta, 10)};
    if (!semCaixa)
        abrirCaixa(*m_bd, 7.5);
    // The row's tag works as a switch here, so renaming that row in the data slot means changing
    // this text too.
    if (QString(QTest::currentDataTag()) == QLatin1String("caixa desligada"))
        QVERIFY(db().configSet("compras_pag_caixa", "0"));
    // Counted after the till is opened, so that whatever opening it writes is part of the
    // baseline.
    const int caixaAntes = contar(*m_bd, "caixa");
    QVariantList ls;
    // Reads the flat list two values at a time; an unpaired last value would be ignored.
    for (int i = 0; i + 1 < linhas.size(); i += 2) {
        const int k = linhas.at(i).toInt();
        ls << QVariantMap{{"compra_id", k < 0 ? 0 : ids.at(k)}, {"valor", linhas.at(i + 1)}};
    }
    QVariantMap dados{{"fornecedor_uid", uid == "alfa" ? m_alfa : uid}, {"linhas", ls}};
    if (!meio.isEmpty())
        dados.insert("meio", meio);

    // Paying from the till takes an operator that exists.
    const QVariantMap r = db().liquidacaoGravarQml(dados, m_bd->valor("SELECT MIN(id) FROM utilizadores").toInt());
    QVERIFY(!r.value("ok").toBool());
    if (erro.isEmpty())
        erro = I18n::t("erro.valor_superior_saldo", {{"valor", "€7,50"}});
    QCOMPARE(r.value("erro").toString(), erro);
    QCOMPARE(contar(*m_bd, "liquidacoes") + contar(*m_bd, "liquidacao_linhas"), 0);
    QCOMPARE(pagos(), QStringLiteral("0|10|0"));
    QCOMPARE(contar(*m_bd, "caixa"), caixaAntes);
}

void TstLiquidacoes::liquidacaoEmNumerario()
{
    const qint64 c = compra(m_alfa, 30);
    const int op = abrirCaixa(*m_bd, 50);

    // the till refuses the exit at a late step: the settlement goes with it
    QVERIFY(m_bd->exec("CREATE TRIGGER t_mau BEFORE INSERT ON caixa WHEN NEW.tm = 'S' "
                       "BEGIN SELECT RAISE(ABORT, 'falha injetada'); END"));
    QVariantMap r = db().liquidacaoGravarQml(
        {{"fornecedor_uid", m_alfa}, {"linhas", QVariantList{QVariantMap{{"compra_id", c}, {"valor", 12.5}}}}}, op);
    QVERIFY(!r.value("ok").toBool());
    QCOMPARE(contar(*m_bd, "liquidacoes") + contar(*m_bd, "liquidacao_linhas") + contar(*m_bd, "caixa", "tm = 'S'"), 0);
    QCOMPARE(pagos(), QStringLiteral("0"));
    QVERIFY(m_bd->exec("DROP TRIGGER t_mau"));

    // The same purchase and amount go through once the trigger is gone. This time meio is present
    // but empty, and it must mean cash just as leaving it out does.
    r = db().liquidacaoGravarQml(
        {{"fornecedor_uid", m_alfa}, {"meio", ""}, {"linhas", QVariantList{QVariantMap{{"compra_id", c}, {"valor", 12.5}}}}},
        op);
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    QCOMPARE(m_bd->valor("SELECT meio || '|' || num_operador FROM liquidacoes").toString(),
             QStringLiteral("numerario|%1").arg(op));
    // Till exits are stored as negative amounts, so the balance below is 50 - 12.5 = 37.5.
    QCOMPARE(m_bd->valor("SELECT valor || '|' || descricao || '|' || posto FROM caixa WHERE tm = 'S'").toString(),
             QStringLiteral("-12.5|NL 1/1 — Alfa|1"));
    QCOMPARE(db().caixaEstado(1).saldo, 37.5);
    QCOMPARE(pagos(), QStringLiteral("12.5"));
}

// Each row completes a CREATE TRIGGER statement that breaks the save at a different point: the
// header, the second line after the first was accepted, and the paid amount of the second purchase
// after the first was updated.
void TstLiquidacoes::liquidacaoFalhaTardia_data()
{
    QTest::addColumn<QString>("gatilho");
    QTest::newRow("cabeçalho") << "BEFORE INSERT ON liquidacoes";
    QTest::newRow("segunda linha") << "BEFORE INSERT ON liquidacao_linhas WHEN (SELECT COUNT(*) FROM "
                                      "liquidacao_linhas) >= 1";
    QTest::newRow("pago da segunda compra") << "BEFORE UPDATE OF pago ON compras WHEN OLD.numero = 2";
}

void TstLiquidacoes::liquidacaoFalhaTardia()
{
    QFETCH(QString, gatilho);
    const qint64 c1 = compra(m_alfa, 10);
    const qint64 c2 = compra(m_alfa, 10);
    // In SQLite, RAISE(ABORT) undoes just the failing statement and keeps the transaction open.
    // Earlier inserts and updates vanish only if the saving code rolls back itself, which is what
    // the zero counts check.
    QVERIFY(m_bd->exec(QStringLiteral("CREATE TRIGGER t_mau %1 BEGIN SELECT RAISE(ABORT, 'falha injetada'); END")
                           .arg(gatilho)));
    const QVariantMap r = db().liquidacaoGravarQml(
        {{"fornecedor_uid", m_alfa},
         {"meio", "cheque"},
         {"linhas", QVariantList{QVariantMap{{"compra_id", c1}, {"valor", 4}}, QVariantMap{{"compra_id", c2}, {"valor", 6}}}}},
        0);
    QVERIFY(!r.value("ok").toBool());
    QVERIFY2(r.value("erro").toString().contains("falha injetada"), qPrintable(r.value("erro").toString()));
    QCOMPARE(contar(*m_bd, "liquidacoes") + contar(*m_bd, "liquidacao_linhas"), 0);
    QCOMPARE(pagos(), QStringLiteral("0|0"));
    QVERIFY(m_bd->exec("DROP TRIGGER t_mau"));
    // The retry must still get number 1, showing that the failed attempt used none up.
    const QVariantMap ok = db().liquidacaoGravarQml(
        {{"fornecedor_uid", m_alfa}, {"meio", "cheque"}, {"linhas", QVariantList{QVariantMap{{"compra_id", c1}, {"valor", 4}}}}},
        0);
    QCOMPARE(ok.value("ref").toString(), QStringLiteral("NL 1/1"));
}

void TstLiquidacoes::liquidacaoFornecedorSemFichaEPosto2()
{
    // This supplier uid has no record, so the name has to come from the purchase and the NIF stays
    // NULL.
    const qint64 c = compra("sem-ficha", 10);
    // Number 9 at posto 1 must not influence posto 2, where numbering starts at 1. It also means
    // two settlements exist, so the later query selects by id.
    QVERIFY(m_bd->exec("INSERT INTO liquidacoes (posto, numero, data, total) VALUES (1, 9, '2026-01-01', 1)"));
    QVERIFY(db().configSet("sync_posto", "2"));
    const QVariantMap r = db().liquidacaoGravarQml(
        {{"fornecedor_uid", "sem-ficha"}, {"meio", "mb"}, {"linhas", QVariantList{QVariantMap{{"compra_id", c}, {"valor", 3}}}}},
        0);
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    QCOMPARE(r.value("ref").toString(), QStringLiteral("NL 2/1"));
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT fornecedor_nome || '|' || (fornecedor_nif IS NULL) FROM liquidacoes "
                                        "WHERE id = %1").arg(r.value("id").toLongLong()))
                 .toString(),
             QStringLiteral("Nome na compra|1"));
}

void TstLiquidacoes::liquidacoesLista()
{
    const QDate hoje = QDate::currentDate();
    // Creates numbers 10, 9 and 8 dated today, yesterday and two days ago. The newest gets id 1,
    // so sorting by id would give a different order from sorting by date.
    for (int d : {0, 1, 2}) {
        QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO liquidacoes (posto, numero, data, fornecedor_nome, meio, total) "
                                          "VALUES (1, %1, '%2', NULL, 'mb', %1)")
                               .arg(10 - d)
                               .arg(hoje.addDays(-d).toString("yyyy-MM-dd"))));
    }
    QVERIFY(m_bd->exec("INSERT INTO liquidacao_linhas (liquidacao_id, valor) VALUES (1, 1), (1, 2)"));
    // Both 0 and 1 must return today and yesterday, so 0 neither means today alone nor lifts the
    // limit. Today's settlement comes last, with its two lines counted and its NULL supplier name
    // read as empty text.
    for (int dias : {0, 1}) {
        const QVariantList l = db().liquidacoesListarQml(dias);
        QCOMPARE(l.size(), 2);
        const QVariantMap m = l.last().toMap();
        QCOMPARE(m.value("ref").toString(), QStringLiteral("NL 1/10"));
        QCOMPARE(m.value("linhas").toInt(), 2);
        QCOMPARE(m.value("fornecedor").toString(), QString());
    }
    QCOMPARE(db().liquidacoesListarQml().size(), 3);
}

void TstLiquidacoes::notaCompleta()
{
    QVERIFY(db().configSet("loja_nome", "  Mercearia Central  "));
    const qint64 c = compra(m_alfa, 300, 0, "cc", 12, "FT A/123");
    const int op = m_bd->valor("SELECT MIN(id) FROM utilizadores").toInt();
    const QVariantMap r = db().liquidacaoGravarQml({{"fornecedor_uid", m_alfa},
                                                    {"meio", "transferencia"},
                                                    {"referencia", "TRF 99"},
                                                    {"obs", "Pago com desconto"},
                                                    {"linhas", QVariantList{QVariantMap{{"compra_id", c}, {"valor", 150}}}}},
                                                   op);
    QVERIFY(r.value("ok").toBool());
    // Saving stamps the current moment, so a fixed date and time are written over it to make the
    // printed line predictable.
    QVERIFY(m_bd->exec("UPDATE liquidacoes SET data = '2026-10-23', hora = '09:05:33'"));
    const QString regra(42, '-');
    const QStringList esperado{
        "Mercearia Central",
        "NOTA DE LIQUIDACAO",
        "NL 1/1",
        "23/10/2026 09:05",
        regra,
        "Fornecedor: Alfa",
        "NIF: 500000001",
        regra,
        "Documento            Doc.fornec.     Valor",
        "CP 1/12              FT A/123       150,00",
        regra,
        "TOTAL PAGO" + QStringLiteral("€150,00").rightJustified(32),
        "Meio: " + I18n::t("cs.meio_transferencia"),
        "Ref.: TRF 99",
        "Pago com desconto",
        "Operador: " + db().nomeOperadorQml(op),
        "",
        "Recebi: ______________________________"};
    // The text is built from the stored rows at the time of the call, which is why the date
    // changed above appears in it.
    const QString texto = db().liquidacaoTextoQml(r.value("id").toLongLong());
    QCOMPARE(texto.split('\n'), esperado);
    // These sizes check the expected literals themselves: a purchase row fills the 42 columns of
    // the ruler, and a space lost while editing would show up here.
    QCOMPARE(esperado.at(9).size(), 42);
    QCOMPARE(esperado.last().size(), 38);
    QVERIFY(!texto.endsWith('\n'));
}

// Covers the fallbacks of the note. A blank shop name, missing NIF, reference and notes, and
// operator 0 each drop their line. The unreadable date prints as nothing but keeps the space
// before the time, and an unknown meio shows its translation key. The supplier line is cut at 42
// characters and the purchase reference at 20.
void TstLiquidacoes::notaMinima()
{
    QVERIFY(db().configSet("loja_nome", " "));
    QVERIFY(m_bd->exec("INSERT INTO liquidacoes (posto, numero, data, hora, fornecedor_nome, total, meio, num_operador) "
                       "VALUES (3, 4, 'x', '10:00:00', 'Fornecedor com um nome bem comprido 1234', 10000, 'xpto', 0)"));
    QVERIFY(m_bd->exec("INSERT INTO liquidacao_linhas (liquidacao_id, compra_ref, compra_referencia, valor) "
                       "VALUES (1, 'CP 1/123456789012345678901', NULL, 10000)"));
    const QString regra(42, '-');
    const QStringList esperado{"NOTA DE LIQUIDACAO",
                               "NL 3/4",
                               " 10:00",
                               regra,
                               "Fornecedor: Fornecedor com um nome bem com",
                               regra,
                               "Documento            Doc.fornec.     Valor",
                               "CP 1/123456789012345               10000,00",
                               regra,
                               "TOTAL PAGO" + QStringLiteral("€10000,00").rightJustified(32),
                               "Meio: cs.meio_xpto",
                               "",
                               "Recebi: ______________________________"};
    QCOMPARE(db().liquidacaoTextoQml(1).split('\n'), esperado);
    // An id that doesn't exist gives an empty text, not a note with blank fields.
    QCOMPARE(db().liquidacaoTextoQml(99), QString());
}

// The class with Q_OBJECT is defined in a .cpp, so the moc output has to be included below it;
// without that the meta-object code would be missing at link time.
QTEST_MAIN(TstLiquidacoes)
#include "tst_liquidacoes.moc"
