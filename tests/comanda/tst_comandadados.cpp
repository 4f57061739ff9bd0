/*
 * Exercises order taking at two levels: DatabaseManager calls against a BdTeste database, and
 * functions that work on ItemComanda lists or plain text without one. The database tests each
 * build their own BdTeste, seed it with SQL and then check both the returned values and, where it
 * matters, the stored rows. They cover versioned writes to open accounts, failed reads, barcodes,
 * article codes, option groups and comments. The remaining tests check how a discount or a sent
 * quantity is shared out among lines, in whole cents for the discount, and how settings and
 * quantities are read or written as text.
 */
#include "TestSupport.h"

#include "catalogo/ArtigoGestao.h"
#include "catalogo/BarcodeArtigo.h"
#include "catalogo/Comentario.h"
#include "catalogo/GrupoOpcoesArtigo.h"
#include "comanda/ItemComandaJson.h"
#include "comanda/RegrasComanda.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "sala/ContaAberta.h"

#include <QtTest>

#include <memory>

// Catalogue: A (1.50, uid a), B (2.00, uid b, deactivated), C (deleted, uid c),
// D without uid; barcodes on A (pack of 6 without price, 8.00, 0.00, quantity 0)
// and on B.
namespace {

// Builds a line whose code and description derive from the article id, so linha(7, 1) is one "Art
// 7" at 1.00. Fields not set here keep the defaults of ItemComanda.
ItemComanda linha(int artigo, double qtd, double preco = 1.0)
{
    ItemComanda it;
    it.artigo_id = artigo;
    it.codigo = QString::number(artigo);
    it.designacao = QStringLiteral("Art %1").arg(artigo);
    it.preco_unit = preco;
    it.quantidade = qtd;
    return it;
}

// QVERIFY returns only from the function it stands in. A failed insert here marks the test as
// failed, but the caller carries on with an incomplete catalogue.
void criarCatalogo(BdTeste &t)
{
    QVERIFY(t.exec("INSERT INTO familias (id, nome) VALUES (1, 'Bebidas'), (2, 'Adega')"));
    QVERIFY(t.exec("INSERT INTO artigos (id, codigo, designacao, preco1, familia, uid, desactivo, apagado, iva_codigo) "
                   "VALUES (1, ' 12 ', 'Água', 1.50, 1, 'a', 0, 0, 'normal'), (2, 'abc', 'Vinho', 2.00, 2, 'b', 1, 0, ''), "
                   "(3, '40', 'Velho', 1.00, 1, 'c', 0, 1, NULL), (4, '-5', 'Sem uid', 1.00, NULL, NULL, 0, 0, NULL)"));
    // Barcodes point to an article by its uid, not its id. A NULL preco_override means the pack
    // has no price of its own, while 0 is a real price.
    QVERIFY(t.exec("INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade, preco_override, uid) VALUES "
                   "('a', 'P6', 6, NULL, 'u1'), ('a', 'P6F', 6, 8.00, 'u2'), ('a', 'P6Z', 6, 0, 'u3'), "
                   "('a', 'Q0', 0, NULL, 'u4'), ('b', 'VINHO', 1, NULL, 'u5'), ('c', 'VELHO', 1, NULL, 'u6')"));
}

} // namespace

class TstComandaDados : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so the expected
    // texts from I18n::t come from the same load as the messages under test.
    void init() { I18n::carregarIdioma(nullptr); }
    void versaoEntreDoisPostos();
    void escritaComErro();
    void leituraFalhadaNaoEContaVazia();
    void barcodeBuscar_data();
    void barcodeBuscar();
    void barcodeCriar();
    void proximoCodigoEListaGestao();
    void gruposOpcoes();
    void pressaoLonga_data();
    void pressaoLonga();
    void descontoRepartido_data();
    void descontoRepartido();
    void descontoAcimaDoQueAsLinhasLevam();
    void enviadosPorLinha();
    void textos();
};

// Plays out a lost-update race: both sides read the same version, A writes first and raises it by
// one, and B's write with the old number is refused until B reads again.
void TstComandaDados::versaoEntreDoisPostos()
{
    // Two managers on one file take turns (the file is opened exclusively).
    BdTeste t;
    QVERIFY(t.valido());
    DatabaseManager &a = t.db();
    const int id = a.abrirConta(5, 1, QString());
    QVERIFY(id > 0);
    const ContaAberta lidaA = a.contasAbertas(5).first();
    a.fecharLigacao();
    auto b = std::make_unique<DatabaseManager>();
    QVERIFY(b->ligarSqlite(t.caminho()));
    const ContaAberta lidaB = b->contasAbertas(5).first();
    QCOMPARE(lidaA.versao, lidaB.versao);
    b->fecharLigacao();

    QVERIFY(a.ligarSqlite(t.caminho()));
    int versaoA = -1;
    QCOMPARE(a.atualizarConta(id, lidaA.versao, {linha(7, 1)}, 1.0, &versaoA), DatabaseManager::EscritaConta::Ok);
    QCOMPARE(versaoA, lidaA.versao + 1);
    a.fecharLigacao();

    // B still holds the version it read: its write must not replace A's line.
    QVERIFY(b->ligarSqlite(t.caminho()));
    int versaoB = -1;
    QCOMPARE(b->atualizarConta(id, lidaB.versao, {linha(8, 1)}, 1.0, &versaoB),
             DatabaseManager::EscritaConta::Conflito);
    // A refused write leaves the output argument alone, so a caller must not take it for the
    // current version without checking the result.
    QCOMPARE(versaoB, -1);
    const ContaAberta agora = b->contasAbertas(5).first();
    QCOMPARE(agora.itens.size(), 1);
    QCOMPARE(agora.itens.first().artigo_id, 7);
    QCOMPARE(agora.versao, versaoA);
    // With the fresh version B's write goes through.
    QCOMPARE(b->atualizarConta(id, agora.versao, {linha(7, 1), linha(8, 1)}, 2.0), DatabaseManager::EscritaConta::Ok);

    // A closed account is a conflict, not a success.
    QVERIFY(b->fecharConta(id));
    // The number agora.versao + 1 is what B's last successful write left behind, so the refusal is
    // not down to reusing the version read earlier.
    QCOMPARE(b->atualizarConta(id, agora.versao + 1, {linha(7, 1)}, 1.0), DatabaseManager::EscritaConta::Conflito);
    // The unconditional write raises the version too, so a stale writer loses.
    const int outra = b->abrirConta(6, 1, QString());
    // This overload takes no version and writes regardless of what others have done since.
    QVERIFY(b->atualizarConta(outra, {linha(1, 1)}, 1.0));
    QCOMPARE(b->atualizarConta(outra, 0, {linha(2, 1)}, 1.0), DatabaseManager::EscritaConta::Conflito);
    b->fecharLigacao();
    // Hands the file back to the manager that belongs to t, which was the one connected when the
    // test began.
    QVERIFY(a.ligarSqlite(t.caminho()));
}

// A write that fails in the database must come back as Erro, not Conflito: reading again would
// help with a conflict but not with a full disk. The message raised by SQLite has to reach
// ultimoErro, and the stored lines must stay as they were when the account was opened.
void TstComandaDados::escritaComErro()
{
    BdTeste t;
    const int id = t.db().abrirConta(5, 1, QString());
    // SQLite runs this trigger for each row an UPDATE is about to change, so the write gets as far
    // as the account's row before it aborts.
    QVERIFY(t.exec("CREATE TRIGGER falha BEFORE UPDATE ON contas_abertas BEGIN SELECT RAISE(ABORT, 'disco cheio'); END"));
    QCOMPARE(t.db().atualizarConta(id, 0, {linha(1, 1)}, 1.0), DatabaseManager::EscritaConta::Erro);
    QVERIFY(t.db().ultimoErro().contains(QStringLiteral("disco cheio")));
    QCOMPARE(t.valor(QStringLiteral("SELECT itens FROM contas_abertas WHERE id = %1").arg(id)).toString(),
             QStringLiteral("[]"));
}

// An empty list alone is ambiguous, so callers need the ok flag to tell a table without accounts
// from a read that failed. Confusing them could open a second account on an occupied table.
void TstComandaDados::leituraFalhadaNaoEContaVazia()
{
    BdTeste t;
    // Starts as false so that the first check proves the call sets it; the second call then finds
    // it true and has to clear it.
    bool ok = false;
    QVERIFY(t.db().contasAbertas(5, &ok).isEmpty());
    QVERIFY(ok);  // empty, read fine
    // Renaming the table makes the next query fail while the connection itself stays open.
    QVERIFY(t.exec("ALTER TABLE contas_abertas RENAME TO contas_antigas"));
    QVERIFY(t.db().contasAbertas(5, &ok).isEmpty());
    QVERIFY(!ok);
    QVERIFY(!t.db().ultimoErro().isEmpty());
    // The by-name twin opens nothing either.
    const QVariantMap r = t.db().contaAbrirOuCarregarQml(5, 1);
    // The map signals failure through conta_id -1 together with a text in erro.
    QCOMPARE(r.value(QStringLiteral("conta_id")).toInt(), -1);
    QVERIFY(!r.value(QStringLiteral("erro")).toString().isEmpty());
}

void TstComandaDados::barcodeBuscar_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<bool>("encontrado");
    QTest::addColumn<double>("quantidade");
    QTest::addColumn<double>("preco");
    // Without its own price the pack costs quantity times unit price: 6 x 1.50 = 9.00.
    QTest::newRow("pack without own price") << "P6" << true << 6.0 << 9.0;
    // An own price covers the whole pack and is not multiplied by 6.
    QTest::newRow("fixed pack price") << "P6F" << true << 6.0 << 8.0;
    // Zero must not be mistaken for a missing price, which would give 9.00.
    QTest::newRow("fixed price zero") << "P6Z" << true << 6.0 << 0.0;
    // A stored quantity of 0 counts as one unit, so the price is 1 x 1.50 rather than nothing.
    QTest::newRow("quantity 0 reads 1") << "Q0" << true << 1.0 << 1.5;
    QTest::newRow("blanks around") << "  P6  " << true << 6.0 << 9.0;
    QTest::newRow("case counts") << "p6" << false << 1.0 << 0.0;
    // The barcode row exists, but its article is out of use, so the result equals that of an
    // unknown code: quantity 1 and price 0.
    QTest::newRow("deactivated article") << "VINHO" << false << 1.0 << 0.0;
    QTest::newRow("deleted article") << "VELHO" << false << 1.0 << 0.0;
    QTest::newRow("blank") << "   " << false << 1.0 << 0.0;
    QTest::newRow("weighed-looking code is matched whole") << "2000001012345" << false << 1.0 << 0.0;
}

void TstComandaDados::barcodeBuscar()
{
    QFETCH(QString, codigo);
    QFETCH(bool, encontrado);
    QFETCH(double, quantidade);
    QFETCH(double, preco);
    BdTeste t;
    criarCatalogo(t);
    const BarcodeArtigo r = t.db().artigoBarcodeBuscar(codigo);
    QCOMPARE(r.encontrado, encontrado);
    QCOMPARE(r.quantidade, quantidade);
    QCOMPARE(r.preco, preco);
    if (encontrado) {
        QCOMPARE(r.artigo_id, 1);
        QCOMPARE(r.designacao, QStringLiteral("Água"));
        // Only the barcode searched for is trimmed; the article's own code comes back with its
        // stored blanks.
        QCOMPARE(r.codigo, QStringLiteral(" 12 "));
    } else {
        QCOMPARE(r.iva, 23.0);
    }
}

void TstComandaDados::barcodeCriar()
{
    BdTeste t;
    criarCatalogo(t);
    DatabaseManager &db = t.db();
    QString erro;
    QVERIFY(!db.artigoBarcodeCriar(1, QStringLiteral("  "), 1, false, 0, &erro));
    QCOMPARE(erro, I18n::t(QStringLiteral("erro.codigo_obrigatorio")));
    // Article 4 exists without a uid and 999 does not exist at all. Both give the same message,
    // since a barcode can only be attached through a uid.
    QVERIFY(!db.artigoBarcodeCriar(4, QStringLiteral("X1"), 1, false, 0, &erro));
    QCOMPARE(erro, I18n::t(QStringLiteral("erro.artigo_sem_uid")));
    QVERIFY(!db.artigoBarcodeCriar(999, QStringLiteral("X1"), 1, false, 0, &erro));
    QCOMPARE(erro, I18n::t(QStringLiteral("erro.artigo_sem_uid")));
    // A code held by a deactivated article is still in use, and names it.
    QVERIFY(!db.artigoBarcodeCriar(1, QStringLiteral(" VINHO "), 1, false, 0, &erro));
    // The message carries the trimmed code and the description of the article that holds it.
    QCOMPARE(erro, I18n::t(QStringLiteral("erro.codigo_barras_em_uso"),
                           {{QStringLiteral("codigo"), QStringLiteral("VINHO")}, {QStringLiteral("artigo"), QStringLiteral("Vinho")}}));

    // Blanks are trimmed from the code, quantity 0 is stored as 1, and the true flag makes 4.5 the
    // pack's own price.
    QVERIFY(db.artigoBarcodeCriar(1, QStringLiteral(" N12 "), 0, true, 4.5, &erro));
    // Joining the columns checks the row in one go. The quantity must be stored as an integer,
    // since SQLite would print a real as 1.0; 36 is the length of a UUID written with hyphens and
    // no braces.
    QCOMPARE(t.valor("SELECT codigo || '|' || quantidade || '|' || preco_override || '|' || sync_pendente || '|' || "
                     "length(uid) FROM artigo_barcodes WHERE codigo = 'N12'").toString(),
             QStringLiteral("N12|1|4.5|1|36"));
    // With the flag false the 9 is ignored and NULL is stored, so the lookup below gives 2 x 1.50
    // = 3.00.
    QVERIFY(db.artigoBarcodeCriar(1, QStringLiteral("N13"), 2, false, 9, &erro));
    QVERIFY(t.valor("SELECT preco_override IS NULL FROM artigo_barcodes WHERE codigo = 'N13'").toBool());
    QCOMPARE(db.artigoBarcodeBuscar(QStringLiteral("N13")).preco, 3.0);
}

void TstComandaDados::proximoCodigoEListaGestao()
{
    BdTeste t;
    QVERIFY(t.exec("DELETE FROM artigos"));
    // With no articles left, numbering starts at 1; otherwise it is the highest usable code plus
    // one.
    QCOMPARE(t.db().proximoCodigoArtigo(), 1);
    criarCatalogo(t);
    // " 12 " counts, "abc" and "-5" do not, the deleted "40" does.
    QCOMPARE(t.db().proximoCodigoArtigo(), 41);
    // This code is larger than a 32-bit int can hold, so it is left out of the maximum and the
    // next code stays at 41.
    QVERIFY(t.exec("INSERT INTO artigos (codigo, designacao) VALUES ('99999999999', 'Grande')"));
    QCOMPARE(t.db().proximoCodigoArtigo(), 41);

    const QList<ArtigoGestao> l = t.db().gestaoArtigos();
    QStringList nomes;
    for (const ArtigoGestao &a : l)
        nomes << a.designacao + (a.desactivo ? QStringLiteral("*") : QString());
    // No family first, then Adega, then Bebidas; deleted left out, deactivated kept.
    QCOMPARE(nomes, QStringList({"Grande", "Sem uid", "Vinho*", "Água"}));
    // Index 2 is Vinho only because of the order just checked; a change to the sorting or the seed
    // moves it.
    QCOMPARE(l.at(2).iva_codigo, QStringLiteral("normal"));
    QCOMPARE(l.at(2).familia_nome, QStringLiteral("Adega"));
}

void TstComandaDados::gruposOpcoes()
{
    BdTeste t;
    QVERIFY(t.exec("INSERT INTO grupos_opcoes (id, nome, selecao_min, selecao_max, eliminado) VALUES "
                   "(1, 'Ponto', 1, 1, 0), (2, 'Extras', 0, 3, 0), (3, 'Velho', 0, 1, 1)"));
    QVERIFY(t.exec("INSERT INTO opcoes_grupo_itens (grupo_id, nome, preco_extra, padrao, ordem) VALUES "
                   "(1, 'Bem', 0, 0, 2), (1, 'Mal', 0, 1, 1), (2, 'Queijo', 0.5, 0, 0)"));
    // Links are inserted out of sequence: ordem puts group 1 (Ponto) before group 2 (Extras).
    // Group 3 is linked as well but marked eliminado, so two groups remain.
    QVERIFY(t.exec("INSERT INTO artigo_grupos_opcoes (id, artigo_id, grupo_id, ordem) VALUES "
                   "(1, 10, 2, 1), (2, 10, 1, 0), (3, 10, 3, 0)"));
    const QList<GrupoOpcoesArtigo> g = t.db().artigoGruposOpcoes(10);
    QCOMPARE(g.size(), 2);
    QCOMPARE(g.at(0).nome, QStringLiteral("Ponto"));
    QCOMPARE(g.at(0).itens.size(), 2);
    // Options follow their own ordem too: Mal has 1 and Bem has 2, although Bem was inserted
    // first.
    QCOMPARE(g.at(0).itens.at(0).nome, QStringLiteral("Mal"));
    QVERIFY(g.at(0).itens.at(0).padrao);
    QCOMPARE(g.at(1).itens.at(0).preco_extra, 0.5);
    QCOMPARE(g.at(1).selecao_max, 3);
    QVERIFY(t.db().artigoGruposOpcoes(0).isEmpty());
    QVERIFY(t.exec("INSERT INTO comentarios (descricao) VALUES ('Sem sal'), ('Bem passado')"));
    const QList<Comentario> c = t.db().gestaoComentarios();
    QCOMPARE(c.size(), 2);
    // Comments come back by description, not in the order they were inserted.
    QCOMPARE(c.first().descricao, QStringLiteral("Bem passado"));
}

// The result stays between 300 and 10000 ms. Text that is not a number falls back to 300, and
// larger numbers are cut to 10000.
void TstComandaDados::pressaoLonga_data()
{
    QTest::addColumn<QString>("valor");
    QTest::addColumn<int>("ms");
    QTest::newRow("abc") << "abc" << 300;
    QTest::newRow("0") << "0" << 300;
    QTest::newRow("-5") << "-5" << 300;
    QTest::newRow("300") << "300" << 300;
    QTest::newRow("301") << "301" << 301;
    QTest::newRow("50000") << "50000" << 10000;
    // Too big for an int, this fails to convert and so yields the minimum, unlike 50000, which
    // converts and is cut to the maximum.
    QTest::newRow("outside int") << "99999999999" << 300;
    QTest::newRow("default") << "2000" << 2000;
}

void TstComandaDados::pressaoLonga()
{
    QFETCH(QString, valor);
    QFETCH(int, ms);
    QCOMPARE(pressaoLongaMsDeTexto(valor), ms);
}

// Each line's part is proportional to its gross value, in whole cents, and the parts must add up
// to exactly the amount typed. For 10.00 over three equal lines, 3.33 each makes 9.99, so the
// first line takes the missing cent and gets 3.34.
void TstComandaDados::descontoRepartido_data()
{
    QTest::addColumn<QList<double>>("brutos");
    QTest::addColumn<double>("valor");
    QTest::addColumn<QList<double>>("partes");
    QTest::newRow("remainder to the first of equals")
        << QList<double>{10, 10, 10} << 10.0 << QList<double>{3.34, 3.33, 3.33};
    QTest::newRow("no remainder") << QList<double>{5, 15} << 10.0 << QList<double>{2.5, 7.5};
    QTest::newRow("remainder to the largest") << QList<double>{1, 1, 2} << 1.0 << QList<double>{0.25, 0.25, 0.5};
    // The amount typed holds: the cents left go one by one, never more.
    QTest::newRow("0.02 over 3") << QList<double>{1, 1, 1} << 0.02 << QList<double>{0.01, 0.01, 0.0};
    // An exact share is 0.6 of a cent. Rounding each one up would hand out 0.05, so only three
    // lines get a cent.
    QTest::newRow("0.03 over 5") << QList<double>{1, 1, 1, 1, 1} << 0.03 << QList<double>{0.01, 0.01, 0.01, 0, 0};
    QTest::newRow("0.04 over 7") << QList<double>{1, 1, 1, 1, 1, 1, 1} << 0.04
                                 << QList<double>{0.01, 0.01, 0.01, 0.01, 0, 0, 0};
    // The exact shares of 0.71, 1.43 and 2.86 cents round to 1, 1 and 3, which already makes 5.
    QTest::newRow("largest part cut first") << QList<double>{1, 2, 4} << 0.05 << QList<double>{0.01, 0.01, 0.03};
    // The lines are worth 4.6445, but the first can only give 1.84 in whole cents, so 4.64 is the
    // full discount.
    QTest::newRow("100 %") << QList<double>{1.8445, 0.3, 2.5} << 4.64 << QList<double>{1.84, 0.3, 2.5};
    // Two equal lines share three cents, the odd one going to the earlier; the line worth nothing
    // stays at 0.
    QTest::newRow("a line that takes nothing") << QList<double>{0, 1, 1} << 0.03 << QList<double>{0, 0.02, 0.01};
}

void TstComandaDados::descontoRepartido()
{
    QFETCH(QList<double>, brutos);
    QFETCH(double, valor);
    QFETCH(QList<double>, partes);
    QList<ItemComanda> itens;
    for (double b : brutos) {
        ItemComanda it = linha(1, 1, b);
        // A percentage set beforehand shows that sharing out an amount clears it; if it stayed,
        // the line would hold two kinds of discount at once.
        it.desconto_pct = 5;
        itens << it;
    }
    QVERIFY(repartirDescontoValor(itens, valor));
    qint64 soma = 0;
    for (int i = 0; i < itens.size(); ++i) {
        // An absolute tolerance is used because QCOMPARE compares doubles relatively, which is too
        // strict when the expected part is 0.
        QVERIFY2(qAbs(itens.at(i).desconto_val - partes.at(i)) < 1e-9, qPrintable(QString::number(itens.at(i).desconto_val)));
        QCOMPARE(itens.at(i).desconto_pct, 0.0);
        // Summing in integer cents keeps the errors of adding doubles out of the total.
        soma += std::llround(itens.at(i).valorDesconto() * 100.0);
    }
    // The lines' discounts, as the document computes them, add up to the amount typed.
    QCOMPARE(soma, std::llround(valor * 100.0));
}

void TstComandaDados::descontoAcimaDoQueAsLinhasLevam()
{
    // Three lines of 0.004 take no cent between them: refused, nothing changed.
    QList<ItemComanda> itens{linha(1, 1, 0.004), linha(2, 1, 0.004), linha(3, 1, 0.004)};
    QCOMPARE(descontoMaximoRepartivel(itens), 0.0);
    QVERIFY(!repartirDescontoValor(itens, 0.01));
    for (const ItemComanda &it : itens)
        QCOMPARE(it.desconto_val, 0.0);
    // Each line counts with its whole cents: 1.84 from 1.8445 plus 2 x 0.50 = 1.00 gives 2.84.
    QCOMPARE(descontoMaximoRepartivel({linha(1, 1, 1.8445), linha(2, 2, 0.5)}), 2.84);
}

void TstComandaDados::enviadosPorLinha()
{
    // Two lines of A (2 and 3) with 4 sent, one B with nothing sent.
    const QList<double> e = repartirEnviados({linha(1, 2), linha(2, 1), linha(1, 3)}, {{1, 4.0}});
    // The first line of A fills up to its quantity of 2, and the other gets the remaining 2 of its
    // 3. An article missing from the map counts as nothing sent.
    QCOMPARE(e, (QList<double>{2.0, 0.0, 2.0}));
}

// Quantities use a decimal comma: trailing zeros are dropped without the flag, while the flag
// fixes three decimals. In the comments case, "Sem sal" belongs to the catalogue and is no longer
// chosen, so it goes; "Ponto: Mal" is not in the catalogue and therefore stays.
void TstComandaDados::textos()
{
    QCOMPARE(textoQuantidadeLinha(1.5, false), QStringLiteral("1,5"));
    QCOMPARE(textoQuantidadeLinha(2, false), QStringLiteral("2"));
    QCOMPARE(textoQuantidadeLinha(1.25, true), QStringLiteral("1,250"));
    // Units are matched without regard to case or surrounding blanks.
    QVERIFY(unidadeMedida(QStringLiteral("KG ")));
    QVERIFY(!unidadeMedida(QStringLiteral("un")));
    QVERIFY(ligadoSalvoZero(QStringLiteral("true")));
    QVERIFY(!ligadoSalvoZero(QStringLiteral(" 0 ")));
    // Options chosen before stay, in order; catalogue comments are replaced.
    QCOMPARE(comentariosAposDialogo({"Ponto: Mal", "Sem sal", "Extra: Queijo"}, {"Bem passado", "Sem sal"},
                                    {"Bem passado"}),
             QStringList({"Ponto: Mal", "Extra: Queijo", "Bem passado"}));
}

QTEST_GUILESS_MAIN(TstComandaDados)
#include "tst_comandadados.moc"
