/*
 * Exercises how account lines become JSON text and back, and how open accounts live in the
 * contas_abertas table from opening to closing. The conversion tests work on plain values in
 * memory; the others build a BdTeste inside the test and drive its DatabaseManager, so two
 * databases do not exist at once. What the manager reports is cross-checked with raw SQL on the
 * same row, which reveals what was really stored. Raw SQL is also used to plant old dates or
 * damaged text that the manager itself would not write.
 */
#include "TestSupport.h"

#include "comanda/ItemComandaJson.h"
#include "db/DatabaseManager.h"
#include "sala/ContaAberta.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test of its own: it fills the table of rows for the slot of the same name, which then
// runs once per row.
class TstContas : public QObject {
    Q_OBJECT
private slots:
    void valorDaLinha_data();
    void valorDaLinha();
    void formaGuardada();
    void leituraTolerante_data();
    void leituraTolerante();
    void formaDeRede();
    void abrirAtualizarFechar();
    void abrirOuCarregarTomaAMaisAntiga();
    void mapaDeLinha();
    void dadosFiscais();
    void dadosFiscaisCortes();
};

namespace {
// Builds a line with a fixed article, so tests vary price, quantity and discount. Fields not set
// here, such as iva and comentarios, keep the defaults of ItemComanda. The third argument is a
// percentage and the fourth an amount: linha(2, 1, 10) takes 10% off, linha(2, 1, 0, 0.5) takes
// 0.50 off.
ItemComanda linha(double preco, double qtd, double pct = 0, double val = 0)
{
    ItemComanda it;
    it.artigo_id = 7;
    it.codigo = "C7";
    it.designacao = "Bica";
    it.preco_unit = preco;
    it.quantidade = qtd;
    it.desconto_pct = pct;
    it.desconto_val = val;
    return it;
}

// Reads the raw column instead of going through contasAbertas, so the exact stored text can be
// compared without the tolerant reader hiding a difference.
QString textoItens(BdTeste &t, int id)
{
    return t.valor(QStringLiteral("SELECT itens FROM contas_abertas WHERE id = %1").arg(id)).toString();
}
} // namespace

void TstContas::valorDaLinha_data()
{
    QTest::addColumn<double>("preco");
    QTest::addColumn<double>("qtd");
    QTest::addColumn<double>("pct");
    QTest::addColumn<double>("val");
    QTest::addColumn<double>("desconto");
    QTest::addColumn<double>("liquido");
    // Gross is 2 x 1.25 = 2.50, 10% of it is 0.25, and 2.25 remains.
    QTest::newRow("10% de 2x1.25") << 1.25 << 2.0 << 10.0 << 0.0 << 0.25 << 2.25;
    // A discount amount is capped at the gross: 5.00 off a line of 3.00 counts as 3.00, so the net
    // stops at 0 instead of turning negative.
    QTest::newRow("valor acima do bruto") << 3.0 << 1.0 << 0.0 << 5.0 << 3.0 << 0.0;
    // With both kinds set, the percentage decides and the amount is ignored: 10% of 2.00 is 0.20,
    // not 1.00 and not 1.20.
    QTest::newRow("percentagem ganha") << 2.0 << 1.0 << 10.0 << 1.0 << 0.2 << 1.8;
    // A percentage below zero counts as absent, so the amount of 0.50 applies; it must not raise
    // the price.
    QTest::newRow("percentagem negativa") << 2.0 << 1.0 << -5.0 << 0.5 << 0.5 << 1.5;
    // The discount is rounded to cents before it is subtracted: 0.33333 becomes 0.33 and leaves
    // 0.67.
    QTest::newRow("33.333%") << 1.0 << 1.0 << 33.333 << 0.0 << 0.33 << 0.67;
    // Without a discount the net is not rounded: 3 x 0.333 stays 0.999. Rounding the net here
    // would change the result to 1.00.
    QTest::newRow("3 x 0.333") << 0.333 << 3.0 << 0.0 << 0.0 << 0.0 << 0.999;
}

void TstContas::valorDaLinha()
{
    QFETCH(double, preco);
    QFETCH(double, qtd);
    QFETCH(double, pct);
    QFETCH(double, val);
    QFETCH(double, desconto);
    QFETCH(double, liquido);
    const ItemComanda it = linha(preco, qtd, pct, val);
    // The tolerance absorbs binary floating-point noise, yet is far smaller than a cent, so a
    // missing rounding step (0.33333 against 0.33) still fails.
    QVERIFY(qAbs(it.valorDesconto() - desconto) < 1e-9);
    QVERIFY(qAbs(it.totalLiquido() - liquido) < 1e-9);
}

// Writes three lines that differ in their optional fields, inspects the text and its keys, then
// reads the text back. Both halves matter: a round trip alone would not notice an extra key or a
// changed number format.
void TstContas::formaGuardada()
{
    ItemComanda a = linha(1.5, 2);
    // The exemption is filled in so that its absence from the stored text can be proved below.
    a.iva_isencao = "M07";
    a.iva_isencao_mencao = "Isento";
    ItemComanda b = linha(2, 1, 10);
    b.comentarios = QStringList{"sem açúcar", "Tamanho: Grande"};
    ItemComanda c = linha(2, 1, 0, 0.5);

    const QString txt = itensContaParaTexto({a, b, c});
    // The pattern includes the closing quote of a key, so the colon and space inside the comment
    // "Tamanho: Grande" do not trip the check.
    QVERIFY(!txt.contains("\": ") && !txt.contains('\n'));   // compact
    const QJsonArray arr = QJsonDocument::fromJson(txt.toUtf8()).array();
    QCOMPARE(arr.size(), 3);
    QStringList chavesA = arr.at(0).toObject().keys();
    chavesA.sort();
    // The full key list is compared, so fields at their empty value must be left out: no
    // discounts, no comentarios and no exemption for this line. A new field that is written
    // unconditionally breaks this comparison.
    QCOMPARE(chavesA, QStringList({"artigo_id", "codigo", "designacao", "iva", "preco_unit", "quantidade"}));
    QVERIFY(arr.at(1).toObject().contains("desconto_pct"));
    QVERIFY(!arr.at(1).toObject().contains("desconto_val"));
    QVERIFY(arr.at(2).toObject().contains("desconto_val"));
    // Checked on the text because a parsed document would treat 7 and 7.0 as the same number.
    QVERIFY(txt.contains("\"artigo_id\":7,"));  // integral values without a fraction

    const QList<ItemComanda> lidas = itensContaDeTexto(txt);
    QCOMPARE(lidas.size(), 3);
    QCOMPARE(lidas.at(0).iva_isencao, QString());   // exemption is not stored
    QCOMPARE(lidas.at(0).preco_unit, 1.5);
    QCOMPARE(lidas.at(0).quantidade, 2.0);
    QCOMPARE(lidas.at(1).comentarios, b.comentarios);
    QCOMPARE(lidas.at(1).desconto_pct, 10.0);
    // The key was omitted when writing, so this also shows that a missing discount reads back as
    // 0.
    QCOMPARE(lidas.at(1).desconto_val, 0.0);
    QCOMPARE(lidas.at(2).desconto_val, 0.5);
    QCOMPARE(lidas.at(2).designacao, QStringLiteral("Bica"));
}

// Each row gives a text, the number of lines expected from it and the fields of the first line.
// Where linhas is 0 the remaining columns are fillers that the test does not look at.
void TstContas::leituraTolerante_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("linhas");
    QTest::addColumn<int>("artigo");
    QTest::addColumn<double>("iva");
    QTest::addColumn<double>("qtd");
    QTest::addColumn<QStringList>("comentarios");
    // The defaults for a missing field show here: article 0, iva 23 and quantity 1.
    QTest::newRow("objeto vazio") << "[{}]" << 1 << 0 << 23.0 << 1.0 << QStringList();
    // An element that is not an object still yields a line of defaults, so the count of lines
    // matches the count of array elements.
    QTest::newRow("elemento nao objeto") << "[5]" << 1 << 0 << 23.0 << 1.0 << QStringList();
    QTest::newRow("so artigo e preco") << "[{\"artigo_id\":3,\"preco_unit\":2}]" << 1 << 3 << 23.0 << 1.0 << QStringList();
    // Numbers written as text are not converted and fall back to the defaults: "6" gives iva 23
    // and "2" gives quantity 1. itemDeMapa behaves differently and does convert text.
    QTest::newRow("numeros em texto") << "[{\"artigo_id\":\"3\",\"iva\":\"6\",\"quantidade\":\"2\"}]"
                                      << 1 << 0 << 23.0 << 1.0 << QStringList();
    // A fraction is not cut to 3; an article id that is not a whole number becomes 0.
    QTest::newRow("artigo fracionario") << "[{\"artigo_id\":3.5}]" << 1 << 0 << 23.0 << 1.0 << QStringList();
    // 1e12 is whole but above the int maximum of 2147483647, so it becomes 0 rather than a wrapped
    // id.
    QTest::newRow("artigo fora de int") << "[{\"artigo_id\":1e12}]" << 1 << 0 << 23.0 << 1.0 << QStringList();
    // A comment that is not text turns into an empty string and keeps its place, so the list still
    // has two entries.
    QTest::newRow("comentario numerico") << "[{\"comentarios\":[\"sal\",3]}]" << 1 << 0 << 23.0 << 1.0
                                         << QStringList({"sal", ""});
    // When the root is not an array, as in this row and the next two, the result is an empty list.
    QTest::newRow("objeto") << "{\"a\":1}" << 0 << 0 << 0.0 << 0.0 << QStringList();
    QTest::newRow("nao json") << "isto nao e json" << 0 << 0 << 0.0 << 0.0 << QStringList();
    QTest::newRow("vazio") << "" << 0 << 0 << 0.0 << 0.0 << QStringList();
}

void TstContas::leituraTolerante()
{
    QFETCH(QString, texto);
    QFETCH(int, linhas);
    QFETCH(int, artigo);
    QFETCH(double, iva);
    QFETCH(double, qtd);
    QFETCH(QStringList, comentarios);
    const QList<ItemComanda> l = itensContaDeTexto(texto);
    QCOMPARE(l.size(), linhas);
    // first() on an empty list is not allowed, so the field checks run just for rows that expect a
    // line.
    if (linhas) {
        const ItemComanda &it = l.first();
        QCOMPARE(it.artigo_id, artigo);
        QCOMPARE(it.iva, iva);
        QCOMPARE(it.quantidade, qtd);
        QCOMPARE(it.comentarios, comentarios);
        QCOMPARE(it.desconto_pct, 0.0);
        QCOMPARE(it.codigo, QString());
    }
}

// The network form, unlike the stored form, carries the tax exemption. Its key is left out when
// the line has none, as the second line shows, and an empty object reads with the same default iva
// of 23 as the stored form.
void TstContas::formaDeRede()
{
    ItemComanda a = linha(1, 1);
    a.iva_isencao = "M07";
    a.iva_isencao_mencao = "Isento artigo 9.º";
    const QJsonArray arr = itensParaJson({a, linha(2, 3)});
    QVERIFY(arr.at(0).toObject().contains("iva_isencao_mencao"));
    QVERIFY(!arr.at(1).toObject().contains("iva_isencao"));
    const QList<ItemComanda> l = itensDeJson(arr);
    QCOMPARE(l.at(0).iva_isencao_mencao, a.iva_isencao_mencao);
    QCOMPARE(l.at(1).quantidade, 3.0);
    QCOMPARE(itensDeJson(QJsonArray{QJsonObject()}).first().iva, 23.0);
}

// Follows one account through opening, updating, damage to its text and closing, then tries to
// update it once more after it is gone.
void TstContas::abrirAtualizarFechar()
{
    BdTeste t;
    DatabaseManager &db = t.db();
    const int id = db.abrirConta(3, 1, QString());
    QVERIFY(id > 0);
    // The empty label given to abrirConta is stored as NULL, not as an empty text; contasAbertas
    // later returns it as an empty string.
    QVERIFY(t.valor(QStringLiteral("SELECT label IS NULL FROM contas_abertas WHERE id = %1").arg(id)).toBool());
    QCOMPARE(textoItens(t, id), QStringLiteral("[]"));
    QVERIFY(!t.valor(QStringLiteral("SELECT aberta_em FROM contas_abertas WHERE id = %1").arg(id)).isNull());
    // Compared inside the database, so both columns must hold the same moment and not two clock
    // readings a second apart.
    QCOMPARE(t.valor(QStringLiteral("SELECT aberta_em = atualizado_em FROM contas_abertas WHERE id = %1").arg(id)).toInt(), 1);

    // Both times are moved far back because the update could otherwise fall in the same second as
    // the opening and leave no visible change.
    QVERIFY(t.exec(QStringLiteral("UPDATE contas_abertas SET atualizado_em = '2000-01-01 00:00:00', "
                                  "aberta_em = '2000-01-01 00:00:00' WHERE id = %1").arg(id)));
    // The line itself is worth 2 x 1.20 = 2.40, so reading 9.99 back proves that the total is not
    // recomputed from the items.
    QVERIFY(db.atualizarConta(id, {linha(1.2, 2)}, 9.99));  // total stored as given
    const QList<ContaAberta> c = db.contasAbertas(3);
    QCOMPARE(c.size(), 1);
    QCOMPARE(c.first().label, QString());
    QCOMPARE(c.first().total, 9.99);
    QCOMPARE(c.first().itens.size(), 1);
    // Text comparison works because the format runs from year down to second with fixed widths, so
    // later times sort higher.
    QVERIFY(t.valor(QStringLiteral("SELECT atualizado_em FROM contas_abertas WHERE id = %1").arg(id)).toString()
            > QStringLiteral("2000-01-01 00:00:00"));
    QCOMPARE(t.valor(QStringLiteral("SELECT aberta_em FROM contas_abertas WHERE id = %1").arg(id)).toString(),
             QStringLiteral("2000-01-01 00:00:00"));

    // A damaged items text never loses the account.
    QVERIFY(t.exec(QStringLiteral("UPDATE contas_abertas SET itens = '{\"a\":1' WHERE id = %1").arg(id)));
    QCOMPARE(db.contasAbertas(3).size(), 1);
    QVERIFY(db.contasAbertas(3).first().itens.isEmpty());

    QVERIFY(!db.atualizarConta(9999, {linha(1, 1)}, 1));   // no such account
    // Closing an account that does not exist counts as success, whereas updating one is an error:
    // the wanted end state of a close is already reached, but the items of an update would be
    // lost.
    QVERIFY(db.fecharConta(9999));
    QVERIFY(db.fecharConta(id));
    QVERIFY(db.contasAbertas(3).isEmpty());
    // Closed elsewhere meanwhile: the items cannot be kept, and no account reappears.
    QVERIFY(!db.atualizarConta(id, {linha(1, 1)}, 1));
    QVERIFY(!db.ultimoErro().isEmpty());
    QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM contas_abertas WHERE id = %1").arg(id)).toInt(), 0);
}

// Checks the call that returns the account of a table or opens one: no account for table 0, the
// oldest of several for table 2, and a new one for table 4.
void TstContas::abrirOuCarregarTomaAMaisAntiga()
{
    BdTeste t;
    DatabaseManager &db = t.db();
    QVERIFY(t.exec("DELETE FROM contas_abertas"));
    const int antes = t.valor("SELECT COUNT(*) FROM contas_abertas").toInt();
    // Table 0 yields conta_id 0 with no items, and the row count shows that nothing was opened as
    // a side effect.
    QVariantMap r = db.contaAbrirOuCarregarQml(0, 1);
    QCOMPARE(r.value("conta_id").toInt(), 0);
    QVERIFY(r.value("itens").toList().isEmpty());
    QCOMPARE(t.valor("SELECT COUNT(*) FROM contas_abertas").toInt(), antes);

    // Row 15 is inserted before row 12, so the expected 12 comes from the lower id and not from
    // the order of insertion.
    QVERIFY(t.exec("INSERT INTO contas_abertas (id, mesa_id, itens, total) VALUES "
                   "(15, 2, '[{\"designacao\":\"nova\"}]', 1), (12, 2, '[{\"designacao\":\"velha\"}]', 2)"));
    r = db.contaAbrirOuCarregarQml(2, 1);
    QCOMPARE(r.value("conta_id").toInt(), 12);
    QCOMPARE(r.value("itens").toList().first().toMap().value("designacao").toString(), QStringLiteral("velha"));

    r = db.contaAbrirOuCarregarQml(4, 1);     // no account yet: opens one
    // The new id must lie beyond the existing 12 and 15; reusing a lower one would make the new
    // account look like the oldest.
    QVERIFY(r.value("conta_id").toInt() > 15);
    QCOMPARE(db.contasAbertas(4).size(), 1);
    // Asking again with another operator returns the same account instead of opening a second one
    // for the table.
    QCOMPARE(db.contaAbrirOuCarregarQml(4, 2).value("conta_id"), r.value("conta_id"));
}

// Takes a line through the map form used by the Qml methods, first in memory and then through a
// stored account.
void TstContas::mapaDeLinha()
{
    ItemComanda a = linha(2.5, 2, 5);
    a.comentarios = QStringList{"x"};
    const QVariantMap m = itemParaMapa(a);
    QCOMPARE(m.size(), 9);
    const ItemComanda b = itemDeMapa(m);
    QCOMPARE(b.preco_unit, 2.5);
    QCOMPARE(b.desconto_pct, 5.0);
    QCOMPARE(b.comentarios, a.comentarios);

    // The map reader converts numeric text, so "3.5" becomes 3.5, while "abc" gives 0. Keys that
    // are absent get the usual defaults of iva 23 and quantity 1.
    const ItemComanda c = itemDeMapa({{"preco_unit", "3.5"}, {"artigo_id", "abc"}});
    QCOMPARE(c.preco_unit, 3.5);
    QCOMPARE(c.artigo_id, 0);
    QCOMPARE(c.iva, 23.0);
    QCOMPARE(c.quantidade, 1.0);

    BdTeste t;
    const int id = t.db().abrirConta(1, 1, "x");
    // The total fits the line: 2 x 2.50 = 5.00, less 5% (0.25), is 4.75. The percentage must
    // survive both the map and the stored text.
    QVERIFY(t.db().atualizarContaQml(id, {m}, 4.75));
    QCOMPARE(t.db().contasAbertas(1).first().itens.first().desconto_pct, 5.0);
}

// Checks which customer data is kept and what is read back when the column holds something
// unusable or the account does not exist.
void TstContas::dadosFiscais()
{
    BdTeste t;
    DatabaseManager &db = t.db();
    const int id = db.abrirConta(1, 1, QString());

    // Three filters act at once: spaces around the name are trimmed, the empty nif is dropped, and
    // email is not among the accepted keys. Just nome is left in the stored object.
    QVERIFY(db.contaGravarDadosFiscaisQml(id, {{"nome", "  Maria Silva  "}, {"nif", ""}, {"email", "m@x.pt"}}));
    QCOMPARE(t.valor(QStringLiteral("SELECT cliente_fiscal FROM contas_abertas WHERE id = %1").arg(id)).toString(),
             QStringLiteral("{\"nome\":\"Maria Silva\"}"));
    QCOMPARE(db.contaDadosFiscaisQml(id), QVariantMap({{"nome", "Maria Silva"}}));

    // A number where a text belongs is dropped; nothing left stores NULL.
    QJsonObject so;
    so.insert("nif", 123456789);
    QVERIFY(db.contaGravarDadosFiscais(id, so));
    QVERIFY(t.valor(QStringLiteral("SELECT cliente_fiscal IS NULL FROM contas_abertas WHERE id = %1").arg(id)).toBool());
    QVERIFY(db.contaDadosFiscaisQml(id).isEmpty());

    // '[1,2]' is valid JSON but not an object, and the next text is not JSON at all. Both read as
    // no data instead of failing.
    QVERIFY(t.exec(QStringLiteral("UPDATE contas_abertas SET cliente_fiscal = '[1,2]' WHERE id = %1").arg(id)));
    QVERIFY(db.contaDadosFiscaisQml(id).isEmpty());
    QVERIFY(t.exec(QStringLiteral("UPDATE contas_abertas SET cliente_fiscal = 'lixo' WHERE id = %1").arg(id)));
    QVERIFY(db.contaDadosFiscaisQml(id).isEmpty());

    QVERIFY(db.contaGravarDadosFiscais(9999, {{"nome", "X"}}));   // no row: true, nothing written
    QVERIFY(db.contaDadosFiscais(9999).isEmpty());
    QVERIFY(db.contaDadosFiscaisQml(0).isEmpty());
    // The Qml writer rejects id 0 with false, unlike the write to the unknown id 9999 above, which
    // reports true.
    QVERIFY(!db.contaGravarDadosFiscaisQml(0, {{"nome", "X"}}));
}

// Checks the length limits of the text fields and that a later write does not merge with the
// earlier one.
void TstContas::dadosFiscaisCortes()
{
    BdTeste t;
    DatabaseManager &db = t.db();
    const int id = db.abrirConta(1, 1, QString());
    // 200 and 100 characters exceed the limits of 150 for morada and 80 for nome, so both must
    // come back cut.
    const QString morada = QString(200, QLatin1Char('m'));
    const QString nome = QString(100, QLatin1Char('n'));
    QVERIFY(db.contaGravarDadosFiscaisQml(id, {{"nome", nome}, {"nif", " 501234567 "}, {"morada", morada},
                                               {"cp", "1000-001"}, {"localidade", "Lisboa"}}));
    const QVariantMap d = db.contaDadosFiscaisQml(id);
    QCOMPARE(d.size(), 5);
    QCOMPARE(d.value("morada").toString(), morada.left(150));
    QCOMPARE(d.value("nome").toString(), nome.left(80));
    QCOMPARE(d.value("nif").toString(), QStringLiteral("501234567"));
    // A later write replaces the whole object.
    QVERIFY(db.contaGravarDadosFiscaisQml(id, {{"cp", "4000"}}));
    // The five fields of the first write are gone; a caller that changes one field must therefore
    // pass the others again.
    QCOMPARE(db.contaDadosFiscaisQml(id), QVariantMap({{"cp", "4000"}}));
}

// Creates a main function with a core application, so no display is needed. The moc file is
// included at the end because a class with Q_OBJECT is declared in a .cpp file here.
QTEST_GUILESS_MAIN(TstContas)
#include "tst_contas.moc"
