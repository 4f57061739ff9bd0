/*
 * Exercises the catalogue and user administration methods of DatabaseManager: articles, families,
 * comments, barcodes, option groups and users. A typical test creates a fresh BdTeste, seeds it
 * with raw SQL, calls the method under test and reads the rows back with SQL, so the check does
 * not lean on the class's own reads. Slots ending in _data supply rows to the slot of the same
 * name, which runs once per row; there an empty error column means the save must succeed, and any
 * other value is a translation key. The tax module loaded by AppFiscal lives outside the database,
 * so tests that rely on rates load it after opening theirs. The last test swaps the single
 * database for a server and terminal pair and checks that nothing is written.
 */
#include "LeituraRecusada.h"
#include "TaxasTeste.h"
#include "TestSupport.h"
#include "RedeTeste.h"

#include "catalogo/ArtigoBarcode.h"
#include "catalogo/ArtigoBarcodeEdicao.h"
#include "catalogo/ArtigoGestao.h"
#include "catalogo/BarcodeArtigo.h"
#include "catalogo/Comentario.h"
#include "catalogo/FamiliaGestao.h"
#include "catalogo/GrupoOpcoesArtigo.h"
#include "db/DatabaseManager.h"
#include "db/Resultado.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "operadores/UtilizadorGestao.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

// The catalogue and user management data on a real shop file.
class TstCatalogoGestao : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void proximoCodigo();
    void salvarArtigo_data();
    void salvarArtigo();
    void artigoPrecoAuditoriaEStock();
    void artigoStockInicial();
    void artigoCodigoUsadoEQml();
    void listaDoEcra();
    void taxasPorModulo_data();
    void taxasPorModulo();
    void familiasRegras_data();
    void familiasRegras();
    void familiasListaEEliminar();
    void comentarios();
    void barcodes();
    void barcodesDoEditor();
    void gruposOpcoes_data();
    void gruposOpcoes();
    void gruposLigacoes();
    void utilizadoresSalvar_data();
    void utilizadoresSalvar();
    void utilizadoresRegrasDoEditor();
    void reativadoComPinDeOutro();
    void utilizadoresEliminar();
    void ultimoSuperUser_data();
    void ultimoSuperUser();
    void leituraDoGuardaFalhada();
    void terminalNaoEscreve();
};

namespace {
// Builds the smallest article the save accepts; the other fields keep the defaults of
// ArtigoGestao. The id is left alone, so saving the result inserts a new article.
ArtigoGestao artigo(const QString &nome, double preco = 1.0)
{
    ArtigoGestao a;
    a.designacao = nome;
    a.preco1 = preco;
    return a;
}

// Saves and returns the id that the save hands back through its pointer. The id starts at 0, so
// callers test for a positive value to detect a refusal. The article comes in by const reference
// and does not learn its new id: a caller that wants to update it later must assign the result to
// a.id.
int guardar(DatabaseManager &db, const ArtigoGestao &a)
{
    QString erro;
    int id = 0;
    // The refusal text would be lost with this helper's local string, so it goes to the test log
    // to explain a later failed check on the id.
    if (!db.gestaoSalvarArtigo(a, erro, &id, 1))
        qWarning() << "gestaoSalvarArtigo:" << erro;
    return id;
}

// Reads the query's value as an int, for counts and also for a single flag column such as ativo.
// QVariant turns NULL into 0 here, so use t.valor where NULL and 0 must be told apart.
int contar(BdTeste &t, const QString &sql)
{
    return t.valor(sql).toInt();
}
} // namespace

// Pins one Portuguese text literally. Later checks mostly compare a message with I18n::t of its
// key, which would not show that another language is active. Qt Test runs this slot first and
// skips the remaining tests if it fails.
void TstCatalogoGestao::initTestCase()
{
    QCOMPARE(I18n::t(QStringLiteral("erro.nome_obrigatorio")), QStringLiteral("Nome obrigatório."));
}

// The next code is one above the highest usable numeric code, or 1 when there are no articles.
// Codes are text, so the method has to decide which of them count as numbers.
void TstCatalogoGestao::proximoCodigo()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("DELETE FROM artigos"));
    QCOMPARE(t.db().proximoCodigoArtigo(), 1);
    // From these codes 7 and 12 count, the latter in spite of its spaces. 'AB3' is not a number,
    // -50 is negative and 99999999999 does not fit a 32-bit int. The highest is therefore 12 and
    // the answer 13.
    QVERIFY(t.exec("INSERT INTO artigos (codigo, designacao) VALUES ('7', 'a'), (' 12 ', 'b'), ('AB3', 'c'), "
                   "('-50', 'd'), ('99999999999', 'e')"));
    QCOMPARE(t.db().proximoCodigoArtigoQml(), QStringLiteral("13"));
    // A deleted article still holds its code: with 40 marked apagado the next code is 41, not 13
    // again.
    QVERIFY(t.exec("INSERT INTO artigos (codigo, designacao, apagado) VALUES ('40', 'x', 1)"));
    QCOMPARE(t.db().proximoCodigoArtigo(), 41);
}

void TstCatalogoGestao::salvarArtigo_data()
{
    QTest::addColumn<QString>("designacao");
    QTest::addColumn<QString>("ivaCodigo");
    QTest::addColumn<QString>("motivo");
    QTest::addColumn<double>("conteudo");
    QTest::addColumn<QString>("unidadeConteudo");
    QTest::addColumn<int>("sdr");
    QTest::addColumn<QString>("erro");          // key, empty when saved
    QTest::addColumn<QVariant>("motivoGuardado");
    QTest::addColumn<QVariant>("conteudoGuardado");
    QTest::addColumn<int>("sdrGuardado");
    const QVariant nulo;
    // The reason " m07 " is trimmed and upper-cased before it is stored, and 0 units are raised to
    // 1.
    QTest::newRow("isento com motivo em minusculas") << "Agua" << "isento" << " m07 " << 750.0 << "ml" << 0 << ""
                                                      << QVariant("M07") << QVariant(750.0) << 1;
    // A reason belongs to the exempt rate, so the normal rate stores NULL even when one is sent.
    // The quantity 750 is kept in ml above but dropped in litres, and -3 units become 1.
    QTest::newRow("taxa normal larga o motivo") << "Agua" << "normal" << "M07" << 750.0 << "l" << -3 << "" << nulo
                                                << nulo << 1;
    // A quantity of 0 means no content: the unit "ml" sent with it is dropped too. A valid unit
    // count such as 6 passes unchanged.
    QTest::newRow("conteudo zero") << "Agua" << "normal" << "" << 0.0 << "ml" << 6 << "" << nulo << nulo << 6;
    // A reason made of spaces counts as missing, and the exempt rate cannot be saved without one.
    QTest::newRow("isento sem motivo") << "Agua" << "isento" << "  " << 0.0 << "" << 1
                                       << "erro.motivo_isencao_obrigatorio" << nulo << nulo << 0;
    QTest::newRow("designacao em branco") << "   " << "normal" << "" << 0.0 << "" << 1
                                          << "erro.designacao_obrigatoria" << nulo << nulo << 0;
}

void TstCatalogoGestao::salvarArtigo()
{
    QFETCH(QString, designacao);
    QFETCH(QString, ivaCodigo);
    QFETCH(QString, motivo);
    QFETCH(double, conteudo);
    QFETCH(QString, unidadeConteudo);
    QFETCH(int, sdr);
    QFETCH(QString, erro);
    QFETCH(QVariant, motivoGuardado);
    QFETCH(QVariant, conteudoGuardado);
    QFETCH(int, sdrGuardado);

    BdTeste t;
    QVERIFY(t.valido());
    // The exemption rules depend on the loaded module, so it is read from this database before the
    // save, and the next check makes sure that it is PT.
    AppFiscal::carregar(&t.db());
    QCOMPARE(AppFiscal::modulo(), QStringLiteral("PT"));
    // Taken before the save, so that a refused row can show that no article was added.
    const int antes = contar(t, "SELECT COUNT(*) FROM artigos");
    ArtigoGestao a = artigo(designacao);
    a.iva_codigo = ivaCodigo;
    a.iva_isencao = motivo;
    a.conteudo_qtd = conteudo;
    a.conteudo_un = unidadeConteudo;
    a.sdr_unidades = sdr;
    QString texto;
    int id = 0;
    const bool ok = t.db().gestaoSalvarArtigo(a, texto, &id, 1);
    if (!erro.isEmpty()) {
        QVERIFY(!ok);
        QCOMPARE(texto, I18n::t(erro));
        QCOMPARE(contar(t, "SELECT COUNT(*) FROM artigos"), antes);
        return;
    }
    QVERIFY2(ok, qPrintable(texto));
    const QVariant motivoLido = t.valor(QString("SELECT iva_isencao FROM artigos WHERE id = %1").arg(id));
    // NULL is compared first because toString turns it into an empty string, which would make a
    // stored '' look the same as no reason.
    QCOMPARE(motivoLido.isNull(), motivoGuardado.isNull());
    if (!motivoGuardado.isNull())
        QCOMPARE(motivoLido.toString(), motivoGuardado.toString());
    // Quantity and unit are stored or dropped together: where the row expects no content both
    // columns must be NULL, otherwise neither may be.
    QCOMPARE(t.valor(QString("SELECT conteudo_qtd FROM artigos WHERE id = %1").arg(id)).isNull(),
             conteudoGuardado.isNull());
    QCOMPARE(t.valor(QString("SELECT conteudo_un IS NULL FROM artigos WHERE id = %1").arg(id)).toInt(),
             conteudoGuardado.isNull() ? 1 : 0);
    QCOMPARE(t.valor(QString("SELECT sdr_unidades FROM artigos WHERE id = %1").arg(id)).toInt(), sdrGuardado);
    // A new article is marked as waiting for synchronisation and gets a uid of 36 characters, the
    // length of a UUID written with hyphens and without braces.
    QCOMPARE(t.valor(QString("SELECT sync_pendente FROM artigos WHERE id = %1").arg(id)).toInt(), 1);
    QCOMPARE(t.valor(QString("SELECT length(uid) FROM artigos WHERE id = %1").arg(id)).toInt(), 36);
}

// Follows one article through creation, a save without a price change, a price change, a refused
// save and deletion, counting audit rows along the way. The steps build on each other, so the
// expected counts depend on their order.
void TstCatalogoGestao::artigoPrecoAuditoriaEStock()
{
    BdTeste t;
    QVERIFY(t.valido());
    // The spy must exist before the first save, or the signal that the save emits would be missed.
    QSignalSpy alterado(&t.db(), &DatabaseManager::catalogoAlterado);
    ArtigoGestao a = artigo(QStringLiteral("Cafe"), 2.5);
    // Keeping the id turns the later saves of this record into updates of the same row.
    a.id = guardar(t.db(), a);
    QVERIFY(a.id > 0);
    QCOMPARE(alterado.count(), 1);
    const QString auditoria = QStringLiteral("SELECT COUNT(*) FROM log_auditoria WHERE entidade = 'artigo'");
    QCOMPARE(contar(t, auditoria), 1); // artigo_criado

    // Same price: no audit row; a different stock in the record changes nothing.
    QVERIFY(t.exec(QString("UPDATE artigos SET stock = 4 WHERE id = %1").arg(a.id)));
    // The row now holds 4 while the record says 99. Stock does not come in through an article
    // update, so 4 must survive, whereas the new name is written.
    a.stock = 99;
    a.designacao = QStringLiteral("Cafe curto");
    QVERIFY(guardar(t.db(), a) == a.id);
    QCOMPARE(contar(t, auditoria), 1);
    QCOMPARE(t.valor(QString("SELECT stock FROM artigos WHERE id = %1").arg(a.id)).toDouble(), 4.0);

    a.preco1 = 2.6;
    QVERIFY(guardar(t.db(), a) == a.id);
    QCOMPARE(contar(t, auditoria), 2);
    // The audit row writes prices with two decimals, so 2.6 appears as 2.60. Ordering by id
    // descending picks the row that this save has just added.
    QCOMPARE(t.valor("SELECT tipo || ' ' || valor_anterior || ' ' || valor_novo FROM log_auditoria "
                     "WHERE entidade = 'artigo' ORDER BY id DESC LIMIT 1")
                 .toString(),
             QStringLiteral("artigo_preco_alterado 2.50 2.60"));

    // An old price that cannot be read is not taken as 0: nothing is saved.
    {
        // While this object lives, reading artigos.preco1 fails, and the save needs that old price
        // to decide on an audit row. The inner block ends the refusal before the checks below read
        // preco1 themselves.
        LeituraRecusada recusa(t.db(), "artigos", "preco1");
        QVERIFY(recusa.valido());
        a.preco1 = 2.7;
        a.designacao = QStringLiteral("Cafe duplo");
        QString erro;
        QVERIFY(!t.db().gestaoSalvarArtigo(a, erro, nullptr, 0));
        QVERIFY2(erro.contains("artigos.preco1"), qPrintable(erro));
    }
    QCOMPARE(contar(t, auditoria), 2);
    // Name and price are both still those of the last good save, so the refused one left no
    // partial change: neither "Cafe duplo" nor 2.7 arrived.
    QCOMPARE(t.valor(QString("SELECT designacao || ' ' || preco1 FROM artigos WHERE id = %1").arg(a.id)).toString(),
             QStringLiteral("Cafe curto 2.6"));

    // A save over an article whose row is gone writes nothing and says so.
    {
        // The row is removed with plain SQL after the save, so the record carries a valid id that
        // no longer matches anything. The price changes too, which would normally add an audit
        // row, and the unchanged count shows that none was written.
        ArtigoGestao outro = artigo(QStringLiteral("Outro"), 3.0);
        outro.id = guardar(t.db(), outro);
        QVERIFY(t.exec(QString("DELETE FROM artigos WHERE id = %1").arg(outro.id)));
        const int linhas = contar(t, "SELECT COUNT(*) FROM log_auditoria");
        outro.preco1 = 3.5;
        QString erro;
        QVERIFY(!t.db().gestaoSalvarArtigo(outro, erro, nullptr, 0));
        QCOMPARE(erro, I18n::t("erro.eliminado_entretanto"));
        QCOMPARE(contar(t, "SELECT COUNT(*) FROM log_auditoria"), linhas);
    }

    QVERIFY(t.db().gestaoEliminarArtigo(a.id).ok());
    // Deleted meanwhile, or never there: nothing deleted, and it says so.
    QCOMPARE(t.db().gestaoEliminarArtigo(a.id).erro(), I18n::t("erro.eliminado_entretanto"));
    QCOMPARE(t.db().gestaoEliminarArtigo(987654).erro(), I18n::t("erro.eliminado_entretanto"));
    // A deleted article disappears from the list, and the read by id reports failure instead of
    // returning the old record.
    QVERIFY(t.db().gestaoArtigos().isEmpty());
    ArtigoGestao lido;
    QVERIFY(!t.db().gestaoArtigo(a.id, lido));
}

// An opening quantity is booked as a stock movement in the main warehouse together with the new
// article. Three places must then agree on 10: the movement, the theoretical stock and the
// article's own column.
void TstCatalogoGestao::artigoStockInicial()
{
    BdTeste t;
    QVERIFY(t.valido());
    ArtigoGestao a = artigo(QStringLiteral("Garrafa"));
    a.stock = 10;
    const int id = guardar(t.db(), a);
    QVERIFY(id > 0);
    const int armazem = t.db().armazemPrincipalId();
    // The initial quantity is a movement: the article's stock and a count agree with it.
    QCOMPARE(contar(t, QString("SELECT COUNT(*) FROM stock_movimentos WHERE artigo_id = %1").arg(id)), 1);
    QCOMPARE(t.db().stockTeoricoQml(armazem, id), 10.0);
    QCOMPARE(t.valor(QString("SELECT stock FROM artigos WHERE id = %1").arg(id)).toDouble(), 10.0);

    // A failing movement leaves no article.
    QVERIFY(t.exec("CREATE TRIGGER t_mov BEFORE INSERT ON stock_movimentos BEGIN "
                   "SELECT RAISE(ABORT, 'movimento recusado'); END"));
    // The trigger rejects the movement that belongs to the new article, so the article must go
    // with it. The record still has no id, because guardar does not set it, and its stock of 10
    // asks for a movement again. The trigger's own text must reach the caller in erro.
    const int antes = contar(t, "SELECT COUNT(*) FROM artigos");
    a.designacao = QStringLiteral("Outra");
    QString erro;
    QVERIFY(!t.db().gestaoSalvarArtigo(a, erro, nullptr, 1));
    QVERIFY2(erro.contains(QStringLiteral("movimento recusado")), qPrintable(erro));
    QCOMPARE(contar(t, "SELECT COUNT(*) FROM artigos"), antes);
}

void TstCatalogoGestao::artigoCodigoUsadoEQml()
{
    BdTeste t;
    QVERIFY(t.valido());
    AppFiscal::carregar(&t.db());
    QVERIFY(t.exec("INSERT INTO artigos (id, codigo, designacao, desactivo, apagado) VALUES "
                   "(1, 'X1', 'Um', 0, 0), (2, 'X1', 'Dois', 0, 0), (3, 'X1', 'Tres', 1, 0), "
                   "(4, 'X1', 'Quatro', 0, 1), (5, 'X1', 'Cinco', 0, 0), (6, 'X1', 'Seis', 0, 0), (7, 'x1', 'Sete', 0, 0)"));
    // The code is trimmed before the search. Six rows hold 'X1': article 1 is excluded by the
    // second argument, 3 is deactivated and 4 deleted, which leaves 2, 5 and 6.
    QCOMPARE(t.db().artigoCodigoUsadoPor(QStringLiteral(" X1 "), 1).size(), 3);
    QStringList nomes = t.db().artigoCodigoUsadoPor(QStringLiteral("X1"), 0);
    QVERIFY(!nomes.contains(QStringLiteral("Tres")) && !nomes.contains(QStringLiteral("Quatro")));
    // A blank code matches nothing, so articles without a code are not reported as clashing with
    // each other.
    QVERIFY(t.db().artigoCodigoUsadoPor(QStringLiteral("  "), 0).isEmpty());
    // The comparison is case-sensitive: 'x1' finds article 7 and none of the 'X1' rows.
    QCOMPARE(t.db().artigoCodigoUsadoPor(QStringLiteral("x1"), 0), QStringList{QStringLiteral("Sete")});

    // The map save: a decimal comma, the rate from the code, no "iva" key.
    const QVariantMap r = t.db().gestaoSalvarArtigoQml({{"designacao", "Vinho"},
                                                        {"iva_codigo", "intermedia"},
                                                        {"conteudo_qtd", "0,75"},
                                                        {"conteudo_un", "L"}});
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    const int id = r.value("id").toInt();
    // The text "0,75" must be read as a decimal number. A conversion that accepts just a point
    // would give 0 and so drop the content.
    QCOMPARE(t.valor(QString("SELECT conteudo_qtd FROM artigos WHERE id = %1").arg(id)).toDouble(), 0.75);
    // The map carries no rate of its own, so the stored one has to come from the category
    // "intermedia".
    QCOMPARE(t.valor(QString("SELECT iva FROM artigos WHERE id = %1").arg(id)).toDouble(), taxaIva("intermedia"));
    // The rates are copied into a QVariantList so that both sides have the same type; the
    // comparison then covers their order as well as their values.
    QVariantList taxas;
    for (double x : AppFiscal::taxasIva())
        taxas << x;
    QCOMPARE(t.db().taxasIvaQml(), taxas);
    QVERIFY(!t.db().gestaoArtigosQml().first().toMap().contains(QStringLiteral("cor_hex")));
}

// The master-data list's lean read gives the full read's articles in the
// same order, its fields equal: missing, dangling and same-named families,
// deleted and deactivated articles, and runs of equal names large enough for
// the sort to spill.
void TstCatalogoGestao::listaDoEcra()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("DELETE FROM artigos"));
    QVERIFY(t.exec("DELETE FROM familias"));
    // Families 1 and 2 share a name and 3 differs by case alone, so the name cannot settle the
    // order between their articles. The accented names test that both reads collate alike.
    QVERIFY(t.exec("INSERT INTO familias (id, nome) VALUES (1, 'Bebidas'), (2, 'Bebidas'), (3, 'bebidas'), "
                   "(4, 'Águas'), (5, 'Zé')"));
    // The remainders mix the cases. Article 22, for example, is 'Chá 4', points to the missing
    // family 99 and is deactivated but not deleted. Where i % 8 is 7 the family is NULL. The img
    // column is padded to 200 characters, which makes the rows wide for a read that carries them
    // through the sort.
    QVERIFY(t.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 20000) "
                   "INSERT INTO artigos (id, codigo, designacao, preco1, iva, familia, desactivo, apagado, img) "
                   "SELECT i, 'C' || i, CASE i % 5 WHEN 0 THEN 'café' WHEN 1 THEN 'Café' ELSE 'Chá ' || (i % 9) END, "
                   "(i % 300) / 7.0, CASE i % 3 WHEN 0 THEN 6 ELSE 23 END, "
                   "CASE i % 8 WHEN 7 THEN NULL WHEN 6 THEN 99 ELSE 1 + i % 5 END, i % 11 = 0, i % 13 = 0, "
                   "printf('%0200d', i) FROM n"));
    const QList<ArtigoGestao> completa = t.db().gestaoArtigos();
    const QList<ArtigoGestao> lista = t.db().gestaoArtigosLista();
    // Of the 20000 articles 1538 are multiples of 13 and so marked deleted, which leaves 18462.
    // The floor keeps the comparison below from passing on two empty or short lists.
    QVERIFY(completa.size() > 18000);
    QCOMPARE(lista.size(), completa.size());
    for (int i = 0; i < lista.size(); ++i) {
        const ArtigoGestao &a = lista.at(i), &b = completa.at(i);
        // Prices are compared exactly, without tolerance, since both reads take the same stored
        // value. One plain test per row keeps the loop cheap, and the failure text gives the first
        // position where the lists part.
        if (a.id != b.id || a.codigo != b.codigo || a.designacao != b.designacao || a.preco1 != b.preco1
            || a.iva != b.iva || a.familia != b.familia || a.familia_nome != b.familia_nome
            || a.desactivo != b.desactivo)
            QFAIL(qPrintable(QStringLiteral("row %1: article %2, expected %3").arg(i).arg(a.id).arg(b.id)));
    }
}

void TstCatalogoGestao::taxasPorModulo_data()
{
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<bool>("guardaMotivo"); // a zero-rate article keeps its exemption reason
    QTest::newRow("PT") << "PT" << true;
    QTest::newRow("NL") << "NL" << false;
    QTest::newRow("MZ") << "MZ" << false;
    QTest::newRow("IE") << "IE" << false;
}

// Takes the expected rates straight from the module's categories, then sets the module in the
// database and checks that taxasIvaQml gives the same list in the same order.
void TstCatalogoGestao::taxasPorModulo()
{
    QFETCH(QString, modulo);
    QFETCH(bool, guardaMotivo);
    QVariantList taxas;
    for (const CategoriaIva &c : AppFiscal::categoriasIvaDoModulo(modulo))
        taxas << c.taxa;
    BdTeste t;
    QVERIFY(t.valido());
    // The setting must be stored before carregar, which takes the module from the database it is
    // given.
    QVERIFY(t.db().configSet(QStringLiteral("fiscal_modulo"), modulo));
    AppFiscal::carregar(&t.db());
    QCOMPARE(t.db().taxasIvaQml(), taxas);
    ArtigoGestao a = artigo(QStringLiteral("Isento"));
    a.iva_codigo = QStringLiteral("isento");
    a.iva_isencao = QStringLiteral("M07");
    const int id = guardar(t.db(), a);
    QVERIFY(id > 0);
    // Saving works under all four modules with the same "M07"; what differs is whether the reason
    // is stored or left NULL.
    QCOMPARE(t.valor(QString("SELECT iva_isencao IS NOT NULL FROM artigos WHERE id = %1").arg(id)).toBool(),
             guardaMotivo);
    // The loaded module outlives this database object, so PT is set and loaded again for the tests
    // that follow.
    QVERIFY(t.db().configSet(QStringLiteral("fiscal_modulo"), QStringLiteral("PT")));
    AppFiscal::carregar(&t.db());
}

void TstCatalogoGestao::familiasRegras_data()
{
    QTest::addColumn<int>("id");
    // The parent argument has three meanings: a positive number is the new parent's id, 0 makes
    // the family a top one, and -1 keeps the stored parent.
    QTest::addColumn<int>("pai");
    QTest::addColumn<QString>("erro");
    QTest::addColumn<QVariant>("paiGuardado"); // of family id (or the new one)
    // 1 top with sub 2; 3 top alone; 5 top alone.
    QTest::newRow("pai de si propria") << 5 << 5 << "err.familia_pai_propria" << QVariant();
    QTest::newRow("nova com pai 5") << 0 << 5 << "" << QVariant(5);
    QTest::newRow("pai inexistente") << 0 << 77 << "err.familia_pai_invalida" << QVariant();
    // Family 2 already sits under 1, so a family placed under 2 would form a third level.
    QTest::newRow("pai e subfamilia") << 0 << 2 << "err.familia_2_niveis" << QVariant();
    // The same limit seen from above: 1 has the child 2, and moving 1 under 3 would push 2 down to
    // a third level.
    QTest::newRow("com subfamilias nao passa a sub") << 1 << 3 << "err.familia_com_subfamilias_nao_pode_ser_sub"
                                                     << QVariant();
    // A family with children may still be saved when it stays at the top, whether the parent is
    // sent as 0 or left unchanged with -1.
    QTest::newRow("com subfamilias, pai 0") << 1 << 0 << "" << QVariant();
    QTest::newRow("com subfamilias, pai inalterado") << 1 << -1 << "" << QVariant();
    QTest::newRow("sub passa a topo") << 2 << 0 << "" << QVariant();
    // The counterpart of the row above: with -1 family 2 stays under 1, while 0 has cleared the
    // link.
    QTest::newRow("sub, pai inalterado") << 2 << -1 << "" << QVariant(1);
}

void TstCatalogoGestao::familiasRegras()
{
    QFETCH(int, id);
    QFETCH(int, pai);
    QFETCH(QString, erro);
    QFETCH(QVariant, paiGuardado);
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("DELETE FROM familias"));
    QVERIFY(t.exec("INSERT INTO familias (id, nome, cor_hex, familia_pai) VALUES (1, 'Bebidas', '#111111', NULL), "
                   "(2, 'Sumos', '#222222', 1), (3, 'Pratos', '#333333', NULL), (5, 'Vinhos', '#555555', NULL)"));
    QString texto;
    const bool ok = t.db().gestaoSalvarFamilia(id, QStringLiteral("Nome"), QStringLiteral("#e07b00"), QString(),
                                               texto, pai, 1);
    if (!erro.isEmpty()) {
        QVERIFY(!ok);
        QCOMPARE(texto, I18n::t(erro));
        // The text "Nome" does not occur in the seeded rows, so a count of 0 rules out an insert
        // as well as an update of an existing family.
        QCOMPARE(contar(t, "SELECT COUNT(*) FROM familias WHERE nome = 'Nome'"), 0);
        return;
    }
    QVERIFY2(ok, qPrintable(texto));
    // A new family takes the highest id plus one. With 1, 2, 3 and 5 present that is 6; the gap at
    // 4 is not filled.
    const int linha = id > 0 ? id : 6; // MAX(id) + 1
    QCOMPARE(t.valor(QString("SELECT nome FROM familias WHERE id = %1").arg(linha)).toString(), QStringLiteral("Nome"));
    const QVariant guardado = t.valor(QString("SELECT familia_pai FROM familias WHERE id = %1").arg(linha));
    QCOMPARE(guardado.isNull(), paiGuardado.isNull());
    if (!paiGuardado.isNull())
        QCOMPARE(guardado.toInt(), paiGuardado.toInt());
}

void TstCatalogoGestao::familiasListaEEliminar()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("DELETE FROM familias"));
    QVERIFY(t.exec("DELETE FROM artigos"));
    QString erro;
    // The last two arguments make it a top family and an inactive one. The inactive flag matters
    // below, where a later save must not switch it back on.
    QVERIFY(t.db().gestaoSalvarFamilia(0, QStringLiteral("Bebidas"), QStringLiteral("#e07b00"),
                                       QStringLiteral("beb.png"), erro, 0, 0));
    QCOMPARE(t.valor("SELECT id FROM familias").toInt(), 1);
    // One article is active, one deactivated and one deleted. The deleted one is left out of both
    // counts, giving a total of 2 with 1 active.
    QVERIFY(t.exec("INSERT INTO artigos (designacao, familia, desactivo, apagado) VALUES "
                   "('a', 1, 0, 0), ('b', 1, 1, 0), ('c', 1, 0, 1)"));
    const QList<FamiliaGestao> l = t.db().gestaoFamilias();
    QCOMPARE(l.size(), 1);
    QCOMPARE(l.first().total_artigos, 2);
    QCOMPARE(l.first().artigos_ativos, 1);
    QVERIFY(!l.first().ativo);

    // A save by map keeps picture, parent and active flag.
    QVERIFY(t.db().gestaoSalvarFamiliaQml(1, QStringLiteral("Bebidas frias"), QStringLiteral("#000000"))
                .value("ok")
                .toBool());
    // Picture and flag are read as one string: "beb.png" followed by the 0 of ativo. The map call
    // passes neither, so both must come from the stored row.
    QCOMPARE(t.valor("SELECT img || ativo FROM familias WHERE id = 1").toString(), QStringLiteral("beb.png0"));

    // In use by a live article: refused; only a deleted article left: allowed.
    QCOMPARE(t.db().gestaoEliminarFamilia(1).erro(), I18n::t(QStringLiteral("err.familia_em_uso")));
    QVERIFY(t.exec("UPDATE artigos SET apagado = 1"));
    QVERIFY(t.db().gestaoEliminarFamilia(1).ok());
    // The family's row is physically removed, so a second delete has nothing to find and reports
    // that.
    QCOMPARE(contar(t, "SELECT COUNT(*) FROM familias"), 0);
    QCOMPARE(t.db().gestaoEliminarFamilia(1).erro(), I18n::t("erro.eliminado_entretanto"));
}

void TstCatalogoGestao::comentarios()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("DELETE FROM comentarios"));
    QString erro;
    // The check for an empty description ignores spaces, but the saved text is not trimmed: " Bem
    // passado " comes back below with both of its spaces, and it is listed first.
    QVERIFY(!t.db().gestaoSalvarComentario(0, QStringLiteral("   "), erro));
    QCOMPARE(erro, I18n::t(QStringLiteral("err.descricao_obrig")));
    QVERIFY(t.db().gestaoSalvarComentario(0, QStringLiteral("Sem sal"), erro));
    QVERIFY(t.db().gestaoSalvarComentario(0, QStringLiteral(" Bem passado "), erro));
    const QVariantList l = t.db().gestaoComentariosQml();
    QCOMPARE(l.size(), 2);
    QCOMPARE(l.first().toMap().value("descricao").toString(), QStringLiteral(" Bem passado "));
    const int id = l.first().toMap().value("id").toInt();
    QVERIFY(t.db().gestaoSalvarComentario(id, QStringLiteral("Mal passado"), erro));
    QVERIFY(t.db().gestaoEliminarComentarioQml(id));
    QCOMPARE(t.db().gestaoComentarios().size(), 1);
    // Deleted meanwhile: the update is not reported as saved, and writes nothing.
    QVERIFY(!t.db().gestaoSalvarComentario(id, QStringLiteral("Mal passado"), erro));
    QCOMPARE(erro, I18n::t(QStringLiteral("erro.eliminado_entretanto")));
    // The variant that returns a map must refuse for the same reason and put the same text under
    // "erro".
    QCOMPARE(t.db().gestaoSalvarComentarioQml(id, QStringLiteral("X")).value("erro").toString(), erro);
    QCOMPARE(t.db().gestaoComentarios().size(), 1);
}

void TstCatalogoGestao::barcodes()
{
    BdTeste t;
    QVERIFY(t.valido());
    // The uids are given explicitly because barcode rows point to their article by uid rather than
    // by id.
    QVERIFY(t.exec("INSERT INTO artigos (id, codigo, designacao, preco1, uid) VALUES "
                   "(501, 'A', 'Agua', 1.5, 'ua'), (502, 'B', 'Bolo', 2, 'ub')"));
    QString erro;
    // These codes are checked against other barcodes, not against article codes: "A" is the
    // article's own code and "B" is that of article 502, yet both are accepted.
    QVERIFY(t.db().artigoBarcodeCriar(501, QStringLiteral("A"), 6, false, 0, &erro));
    // Spaces around the code are removed, so the search for "C" further down can find it.
    QVERIFY(t.db().artigoBarcodeCriar(501, QStringLiteral(" C "), 1, false, 0, &erro));
    // A quantity of 0 is raised to 1, and the price of 0.8 replaces the calculated one for this
    // barcode.
    QVERIFY(t.db().artigoBarcodeCriar(501, QStringLiteral("B"), 0, true, 0.8, &erro));
    QList<ArtigoBarcode> l = t.db().artigoBarcodesListar(501);
    QStringList ordem;
    for (const ArtigoBarcode &b : l)
        ordem << QString("%1:%2").arg(b.quantidade).arg(b.codigo);
    // The list is ordered by quantity and then by code, which puts the pack of 6 last although it
    // was created first.
    QCOMPARE(ordem, QStringList({"1:B", "1:C", "6:A"}));
    QVERIFY(l.first().temPrecoOverride);
    // Without a price of its own a barcode costs quantity times article price: 6 x 1.5 = 9.
    QCOMPARE(t.db().artigoBarcodeBuscar(QStringLiteral("A")).preco, 9.0);

    // The positions follow from the order just checked: the last entry is "A" and the second is
    // "C".
    const int idA = l.last().id;
    const int idC = l.at(1).id;
    // Own code passes; another active barcode's code is refused naming its article.
    QVERIFY(t.db().artigoBarcodeAtualizar(idA, QStringLiteral("A"), 12, false, 0, &erro));
    QVERIFY(!t.db().artigoBarcodeAtualizar(idA, QStringLiteral("C"), 1, false, 0, &erro));
    QCOMPARE(erro, I18n::t(QStringLiteral("erro.codigo_barras_em_uso"), {{"codigo", "C"}, {"artigo", "Agua"}}));
    // An id of 0 is refused before any row is looked for, with a fixed text that does not go
    // through the translations.
    QVERIFY(!t.db().artigoBarcodeAtualizar(0, QStringLiteral("Z"), 1, false, 0, &erro));
    QCOMPARE(erro, QStringLiteral("id inválido"));
    // A row that does not exist is not a silent success.
    QVERIFY(!t.db().artigoBarcodeAtualizar(99999, QStringLiteral("Z"), 1, false, 0, &erro));
    QCOMPARE(erro, I18n::t(QStringLiteral("erro.barcode_inexistente")));

    // Deleting frees the code at once, for any article.
    QVERIFY(t.db().artigoBarcodeApagar(idC, &erro));
    // The deleted row stays, but its code becomes "~" plus its id. That value differs per row, so
    // the real code can be given out again without a clash.
    QCOMPARE(t.valor(QString("SELECT codigo FROM artigo_barcodes WHERE id = %1").arg(idC)).toString(),
             QStringLiteral("~%1").arg(idC));
    QVERIFY(!t.db().artigoBarcodeBuscar(QStringLiteral("C")).encontrado);
    QVERIFY(t.db().artigoBarcodeCriar(502, QStringLiteral("C"), 1, false, 0, &erro));
    QCOMPARE(t.db().artigoBarcodeBuscar(QStringLiteral("C")).artigo_id, 502);
    // A deleted row cannot be revived by an update.
    QVERIFY(!t.db().artigoBarcodeAtualizar(idC, QStringLiteral("Q"), 1, false, 0, &erro));

    const QVariantMap usado = t.db().artigoBarcodeUsadoQml(QStringLiteral("A"));
    QCOMPARE(usado.value("artigo").toString(), QStringLiteral("Agua"));
    // The map version of the list leaves out the uid, which is internal to the link between the
    // tables.
    QVERIFY(!t.db().artigoBarcodesListarQml(501).first().toMap().contains(QStringLiteral("uid")));
}

// The editor hands over its whole list at once, with new, changed and removed entries mixed. A
// code removed in one entry can be wanted by another, so the result must not depend on the order
// in which they are listed.
void TstCatalogoGestao::barcodesDoEditor()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("INSERT INTO artigos (id, codigo, designacao, uid) VALUES (501, 'A', 'Agua', 'ua'), "
                   "(502, 'B', 'Bolo', 'ub')"));
    QVERIFY(t.exec("INSERT INTO artigo_barcodes (id, artigo_uid, codigo, quantidade, uid) VALUES "
                   "(1, 'ua', 'P1', 1, 'b1'), (2, 'ua', 'P2', 1, 'b2'), (3, 'ua', 'P3', 1, 'b3'), "
                   "(4, 'ub', 'OUTRO', 1, 'b4')"));
    // Listed in the order an operator might make them; the passes reorder.
    const QList<ArtigoBarcodeEdicao> lista{
        {0, QStringLiteral("P1"), 6, false, 0, false, false},          // re-adds the code removed below
        {1, QStringLiteral("P1"), 1, false, 0, false, true},           // removed
        {2, QStringLiteral("P2B"), 2, true, 3.5, true, false},         // changed
        {3, QStringLiteral("NUNCA"), 1, false, 0, true, true},         // changed, then removed
        {0, QStringLiteral("OUTRO"), 1, false, 0, false, false},       // in use by another article
        {0, QStringLiteral("  "), 1, false, 0, false, false},          // empty
    };
    // Removal has to come before creation: "P1" is free for the new entry of 6 once row 1 has
    // given it up. An entry that fails does not stop the others, and its message is collected
    // instead.
    const QStringList erros = gravarBarcodesArtigo(t.db(), 501, lista);
    // Each message starts with the code as it was typed, so the blank entry shows its two spaces.
    // The messages follow the order of the list.
    QCOMPARE(erros, QStringList({QStringLiteral("OUTRO: ") + I18n::t(QStringLiteral("erro.codigo_barras_em_uso"),
                                                                    {{"codigo", "OUTRO"}, {"artigo", "Bolo"}}),
                                 QStringLiteral("  : ") + I18n::t(QStringLiteral("erro.codigo_obrigatorio"))}));
    QStringList codigos;
    for (const ArtigoBarcode &b : t.db().artigoBarcodesListar(501))
        codigos << QString("%1x%2").arg(b.codigo).arg(b.quantidade);
    QCOMPARE(codigos, QStringList({"P2Bx2", "P1x6"}));
    // Row 3 was both changed and removed. Removal wins: its code is the freed form, and the edited
    // code "NUNCA" was not written to any row.
    QCOMPARE(t.valor("SELECT codigo FROM artigo_barcodes WHERE id = 3").toString(), QStringLiteral("~3"));
    QCOMPARE(contar(t, "SELECT COUNT(*) FROM artigo_barcodes WHERE codigo = 'NUNCA'"), 0);
}

void TstCatalogoGestao::gruposOpcoes_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("minGuardado");
    QTest::addColumn<int>("maxGuardado");
    // A maximum below 1 is raised to 1, since a group that allows no choice would be useless.
    QTest::newRow("max 0") << 0 << 0 << 0 << 1;
    // When the limits cross, the minimum gives way: 5 and 3 become 3 and 3.
    QTest::newRow("min acima de max") << 5 << 3 << 3 << 3;
    QTest::newRow("min negativo") << -2 << 1 << 0 << 1;
    QTest::newRow("ambos 1") << 1 << 1 << 1 << 1;
}

void TstCatalogoGestao::gruposOpcoes()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, minGuardado);
    QFETCH(int, maxGuardado);
    BdTeste t;
    QVERIFY(t.valido());
    GrupoOpcoesArtigo g;
    g.nome = QStringLiteral("  Ponto ");
    g.selecao_min = min;
    g.selecao_max = max;
    // One real option and two without a usable name. The empty ones are dropped silently and the
    // real name is trimmed.
    g.itens = {OpcaoGrupo{0, QStringLiteral(" Mal passado "), 0.5, true}, OpcaoGrupo{0, QString(), 0, false},
               OpcaoGrupo{0, QStringLiteral("   "), 0, false}};
    QString erro;
    QVERIFY2(t.db().gestaoSalvarGrupoOpcoes(g, erro), qPrintable(erro));
    QVERIFY(g.id > 0);
    // Reads limits, name, sync flag and uid length as one string. For the row with limits 5 and 3
    // it must be "3/3/Ponto/1/36".
    QCOMPARE(t.valor(QString("SELECT selecao_min || '/' || selecao_max || '/' || nome || '/' || sync_pendente "
                             "|| '/' || length(uid) FROM grupos_opcoes WHERE id = %1")
                         .arg(g.id))
                 .toString(),
             QString("%1/%2/Ponto/1/36").arg(minGuardado).arg(maxGuardado));
    // Positions start at 0 and cover the options that were kept, so one entry is left, at position
    // 0.
    QCOMPARE(t.valor(QString("SELECT group_concat(nome || ':' || ordem) FROM opcoes_grupo_itens WHERE grupo_id = %1")
                         .arg(g.id))
                 .toString(),
             QStringLiteral("Mal passado:0"));

    GrupoOpcoesArtigo vazio;
    vazio.nome = QStringLiteral("X");
    // Dropping blank options leaves this group with none, and a group without options is refused
    // instead of being saved empty.
    vazio.itens = {OpcaoGrupo{0, QStringLiteral(" "), 0, false}};
    QVERIFY(!t.db().gestaoSalvarGrupoOpcoes(vazio, erro));
    QCOMPARE(erro, I18n::t(QStringLiteral("grupos.erro_sem_opcoes")));
}

void TstCatalogoGestao::gruposLigacoes()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("INSERT INTO artigos (id, designacao, sync_pendente) VALUES (7, 'Bife', 0)"));
    QVERIFY(t.exec("INSERT INTO grupos_opcoes (id, nome, selecao_min, selecao_max, uid) VALUES "
                   "(3, 'Ponto', 0, 1, 'g3'), (5, 'acompanhamento', 0, 1, 'g5')"));
    QVERIFY(t.exec("INSERT INTO opcoes_grupo_itens (grupo_id, nome) VALUES (3, 'A'), (5, 'B')"));
    QString erro;
    // The 0 and the repeated 3 are skipped, and positions are counted over what remains: group 3
    // at 0, group 5 at 1.
    QVERIFY(t.db().artigoGruposDefinir(7, {3, 0, 3, 5}, erro));
    QCOMPARE(t.valor("SELECT group_concat(grupo_id || ':' || ordem) FROM artigo_grupos_opcoes WHERE artigo_id = 7")
                 .toString(),
             QStringLiteral("3:0,5:1"));
    QCOMPARE(t.valor("SELECT sync_pendente FROM artigos WHERE id = 7").toInt(), 1);
    // Clearing the flag makes the next call visible: had it written the article again, the flag
    // would be back at 1.
    QVERIFY(t.exec("UPDATE artigos SET sync_pendente = 0 WHERE id = 7"));
    QVERIFY(t.db().artigoGruposDefinir(7, {3, 5}, erro)); // same list: nothing written
    QCOMPARE(t.valor("SELECT sync_pendente FROM artigos WHERE id = 7").toInt(), 0);
    QVERIFY(t.db().artigoGruposDefinir(0, {3}, erro));

    const QList<GrupoOpcoesArtigo> lista = t.db().gestaoGruposOpcoes();
    QCOMPARE(lista.size(), 2);
    QCOMPARE(lista.first().nome, QStringLiteral("Ponto")); // capital first
    QCOMPARE(lista.first().n_artigos, 1);
    // The map for the management page gives options without their ids, while the one for an
    // article's groups includes them.
    QVERIFY(!t.db().gestaoGruposOpcoesQml().first().toMap().value("itens").toList().first().toMap().contains("id"));
    QVERIFY(t.db().artigoGruposOpcoesQml(7).first().toMap().value("itens").toList().first().toMap().contains("id"));

    // The links cannot be removed: the group is not marked deleted either.
    QVERIFY(t.exec("CREATE TRIGGER t_mau BEFORE DELETE ON artigo_grupos_opcoes BEGIN "
                   "SELECT RAISE(ABORT, 'falha injetada'); END"));
    QVERIFY(t.db().gestaoEliminarGrupoOpcoes(3).erro().contains("falha injetada"));
    // Removing the links and marking the group must succeed or fail together. COALESCE reads an
    // unset eliminado as not deleted, as in the seeded rows.
    QCOMPARE(contar(t, "SELECT COUNT(*) FROM grupos_opcoes WHERE id = 3 AND COALESCE(eliminado, 0) = 0"), 1);
    QCOMPARE(t.db().artigoGruposIds(7), (QList<int>{3, 5}));
    // The same delete must work once the obstacle is gone, so the trigger is dropped before trying
    // again.
    QVERIFY(t.exec("DROP TRIGGER t_mau"));

    QVERIFY(t.db().gestaoEliminarGrupoOpcoes(3).ok());
    QCOMPARE(t.db().gestaoEliminarGrupoOpcoes(3).erro(), I18n::t("erro.eliminado_entretanto"));
    // Deleting the group also takes its link from the article, and group 5 stays linked.
    QCOMPARE(t.db().artigoGruposIds(7), QList<int>{5});
    QCOMPARE(contar(t, "SELECT COUNT(*) FROM artigo_grupos_opcoes WHERE grupo_id = 3"), 0);

    // A page still showing the deleted group saves it: refused, its options
    // untouched; one whose row is gone altogether likewise.
    for (const int id : {3, 99}) {
        GrupoOpcoesArtigo velho;
        velho.id = id;
        velho.nome = QStringLiteral("Ponto");
        velho.itens = {OpcaoGrupo{0, QStringLiteral("Bem passado"), 0, false}};
        QVERIFY(!t.db().gestaoSalvarGrupoOpcoes(velho, erro));
        QCOMPARE(erro, I18n::t("erro.eliminado_entretanto"));
        // Group 3 is merely marked deleted and still owns option 'A', while 99 has no row at all.
        // For 99 group_concat gives NULL, which COALESCE turns into an empty string for the
        // comparison.
        QCOMPARE(t.valor(QString("SELECT COALESCE(group_concat(nome), '') FROM opcoes_grupo_itens WHERE grupo_id = %1")
                             .arg(id))
                     .toString(),
                 id == 3 ? QStringLiteral("A") : QString());
    }
}

void TstCatalogoGestao::utilizadoresSalvar_data()
{
    QTest::addColumn<int>("alvo");           // 0 new, else id of "Ana" (stored PIN 1111, pin_alterar 0)
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("reforcada");
    QTest::addColumn<QString>("erro");
    QTest::addColumn<QString>("pinGuardado");
    QTest::addColumn<int>("pinAlterar");
    // An empty PIN field means no change, since the editor is not shown the stored one.
    QTest::newRow("pin vazio mantem") << 1 << "" << "" << true << "" << "1111" << 0;
    // The PIN is trimmed and compared with the stored one. Being equal, it does not raise
    // pin_alterar, which would mark it as newly set.
    QTest::newRow("mesmo pin nao conta como alterado") << 1 << " 1111 " << "" << true << "" << "1111" << 0;
    // Four digits are too few under reinforced security but pass without it, as the next row
    // shows. A PIN set by the editor is marked with pin_alterar 1.
    QTest::newRow("pin curto com seguranca") << 1 << "4321" << "" << true << "erro.pin_tamanho" << "1111" << 0;
    QTest::newRow("pin curto sem seguranca") << 1 << "4321" << "" << false << "" << "4321" << 1;
    QTest::newRow("pin com letra") << 1 << "12a4" << "" << false << "erro.pin_numerico" << "1111" << 0;
    // What no keypad types: other scripts' digits, more digits than any PIN has.
    QTest::newRow("pin em algarismos árabes") << 1 << QString::fromUtf8("٤٣٢١٠٩") << "" << false
                                            << "erro.pin_numerico" << "1111" << 0;
    QTest::newRow("pin em algarismos de largura total") << 1 << QString::fromUtf8("１２３４") << "" << false
                                                      << "erro.pin_numerico" << "1111" << 0;
    QTest::newRow("pin de 40 dígitos") << 1 << QString(40, QLatin1Char('7')) << "" << false << "erro.pin_comprido"
                                       << "1111" << 0;
    // Six digits is the longest PIN accepted and seven the first refused. No user is created in
    // that case, so there is no stored PIN to expect.
    QTest::newRow("pin de 7 dígitos") << 0 << "7654321" << "" << false << "erro.pin_comprido" << "" << 0;
    QTest::newRow("pin de 6 dígitos") << 1 << "765432" << "" << true << "" << "765432" << 1;
    // "2222" belongs to Rui, who is inactive. His PIN still blocks, otherwise two users would
    // share it once he is active again.
    QTest::newRow("pin de utilizador inativo") << 1 << "2222" << "" << false << "erro.pin_em_uso" << "1111" << 0;
    QTest::newRow("email sem ponto") << 1 << "" << "a@b" << false << "erro.email_invalido" << "1111" << 0;
    QTest::newRow("email com dois arrobas") << 1 << "" << "a@b@c.pt" << false << "erro.email_invalido" << "1111"
                                            << 0;
    QTest::newRow("email valido") << 1 << "" << "ana@loja.pt" << false << "" << "1111" << 0;
    QTest::newRow("novo sem pin") << 0 << "" << "" << false << "erro.pin_obrigatorio" << "" << 0;
    // A PIN is required for a new user. The email of spaces counts as none and is stored as NULL.
    QTest::newRow("novo com pin") << 0 << "5555" << "   " << false << "" << "5555" << 1;
}

void TstCatalogoGestao::utilizadoresSalvar()
{
    QFETCH(int, alvo);
    QFETCH(QString, pin);
    QFETCH(QString, email);
    QFETCH(bool, reforcada);
    QFETCH(QString, erro);
    QFETCH(QString, pinGuardado);
    QFETCH(int, pinAlterar);
    BdTeste t;
    QVERIFY(t.valido());
    // The length rule is read from the configuration, so the setting must be in place before the
    // save.
    QVERIFY(t.db().configSet(QStringLiteral("seguranca_reforcada"), reforcada ? "1" : "0"));
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, ativo, pin_alterar) VALUES "
                   "(50, 'Ana', '1111', 1, 0), (51, 'Rui', '2222', 0, 0)"));
    UtilizadorGestao u;
    u.id = alvo ? 50 : 0;
    u.nome = QStringLiteral(" Ana Nova ");
    u.pin_code = pin;
    u.email = email;
    // The zones are stored as text in the order given, not sorted, so the column must read "3,1".
    u.zonas_acesso = {3, 1};
    u.zonas_definidas = true;
    QString texto;
    const int antes = contar(t, "SELECT COUNT(*) FROM utilizadores");
    const bool ok = t.db().gestaoSalvarUtilizador(u, 1, texto);
    // A new user's id is not known here, so the row is found by name. This works because the name
    // is stored trimmed.
    const QString onde = alvo ? QStringLiteral("id = 50") : QStringLiteral("nome = 'Ana Nova'");
    if (!erro.isEmpty()) {
        QVERIFY(!ok);
        QCOMPARE(texto, I18n::t(erro));
        QCOMPARE(contar(t, "SELECT COUNT(*) FROM utilizadores"), antes);
        // A refused update would not change the number of rows, so the count alone is not enough.
        // The new name must be missing as well.
        QCOMPARE(contar(t, "SELECT COUNT(*) FROM utilizadores WHERE nome = 'Ana Nova'"), 0);
        return;
    }
    QVERIFY2(ok, qPrintable(texto));
    QCOMPARE(t.valor("SELECT pin_code FROM utilizadores WHERE " + onde).toString(), pinGuardado);
    QCOMPARE(t.valor("SELECT pin_alterar FROM utilizadores WHERE " + onde).toInt(), pinAlterar);
    QCOMPARE(t.valor("SELECT zonas_acesso FROM utilizadores WHERE " + onde).toString(), QStringLiteral("3,1"));
    QCOMPARE(t.valor("SELECT email IS NULL FROM utilizadores WHERE " + onde).toBool(), email.trimmed().isEmpty());
    QCOMPARE(t.valor("SELECT sync_pendente FROM utilizadores WHERE " + onde).toInt(), 1);
    // The audit trail names fields, never the PIN itself.
    QVERIFY(contar(t, "SELECT COUNT(*) FROM log_auditoria WHERE entidade = 'utilizador' AND "
                      "(COALESCE(detalhe,'') LIKE '%" + pinGuardado + "%' OR COALESCE(valor_novo,'') LIKE '%" +
                      pinGuardado + "%')") == 0 || pinGuardado.isEmpty());
    // The list for the screen shows an empty field or four bullets in place of the PIN. The mask
    // has the same length for a six-digit PIN, so it does not give away how long the real one is.
    const QVariantList lista = t.db().listarUtilizadoresQml();
    for (const QVariant &v : lista) {
        const QString p = v.toMap().value("pin_code").toString();
        QVERIFY(p.isEmpty() || p == QString(4, QChar(0x2022)));
    }
}

// A user kept inactive with another user's PIN (an older database) is not
// made active again with it: one PIN, one active user; edited while inactive
// he saves as before.
void TstCatalogoGestao::reativadoComPinDeOutro()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, ativo) VALUES (50, 'Ana', '1111', 1), "
                   "(52, 'Zé', '1111', 0)"));
    // No PIN is set in the record, so the saves below keep the stored '1111', the same as Ana's.
    UtilizadorGestao u;
    u.id = 52;
    u.nome = QStringLiteral("Zé");
    u.ativo = false;
    QString erro;
    QVERIFY2(t.db().gestaoSalvarUtilizador(u, 1, erro), qPrintable(erro));
    u.ativo = true;
    // The stored PIN is checked again when a user becomes active, even though the save does not
    // change it.
    QVERIFY(!t.db().gestaoSalvarUtilizador(u, 1, erro));
    QCOMPARE(erro, I18n::t("erro.pin_em_uso"));
    QCOMPARE(contar(t, "SELECT ativo FROM utilizadores WHERE id = 52"), 0);
    u.pin_code = QStringLiteral("3579");
    QVERIFY2(t.db().gestaoSalvarUtilizador(u, 1, erro), qPrintable(erro));
    QCOMPARE(contar(t, "SELECT ativo FROM utilizadores WHERE id = 52"), 1);
}

void TstCatalogoGestao::utilizadoresRegrasDoEditor()
{
    BdTeste t;
    QVERIFY(t.valido());
    // 1: the seeded super user. 60: manager with role "caixa" lacking "relatorios". 61: plain operator.
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, gestor_pos, super_user, papel) VALUES "
                   "(60, 'Gestor', '6060', 1, 0, 'caixa'), (61, 'Op', '6161', 0, 0, NULL), "
                   "(62, 'Chefe', '6262', 0, 1, NULL)"));
    // The default permissions are replaced so that the outcome rests on three known rows:
    // "relatorios" is denied to caixa and mesas and granted to gerente.
    QVERIFY(t.exec("DELETE FROM papel_permissoes"));
    QVERIFY(t.exec("INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES ('caixa', 'relatorios', 0), "
                   "('mesas', 'relatorios', 0), ('gerente', 'relatorios', 1)"));
    // Saves a user on behalf of the given editor and returns the error text, or an empty string on
    // success, so that a rule fits on one line. The PIN stays empty and is therefore kept.
    const auto salvar = [&](int editor, const QString &papel, bool super, int id = 61) {
        UtilizadorGestao u;
        u.id = id;
        u.nome = QStringLiteral("Op");
        u.papel = papel;
        u.super_user = super;
        QString erro;
        return t.db().gestaoSalvarUtilizador(u, editor, erro) ? QString() : erro;
    };
    // A plain operator may not edit users, not even himself, and neither may an editor id of 0
    // that belongs to nobody.
    QCOMPARE(salvar(61, "mesas", false), I18n::t("perm.negado_msg"));
    QCOMPARE(salvar(0, "mesas", false), I18n::t("perm.negado_msg"));
    QCOMPARE(salvar(60, "mesas", false), QString());          // grants nothing he lacks
    // An editor cannot hand out what he does not have: gerente includes "relatorios", which his
    // own role denies.
    QCOMPARE(salvar(60, "gerente", false), I18n::t("erro.papel_nao_permitido"));
    QCOMPARE(salvar(60, "", false), I18n::t("erro.papel_nao_permitido")); // no role grants all
    // A manager who is not a super user can neither grant that flag nor edit somebody who already
    // holds it, even when the save asks for nothing special.
    QCOMPARE(salvar(60, "mesas", true), I18n::t("gestao.config_util_super_admin_aviso"));
    QCOMPARE(salvar(60, "", false, 62), I18n::t("gestao.config_util_super_admin_aviso"));
    QCOMPARE(salvar(1, "gerente", true), QString());
    QCOMPARE(t.valor("SELECT super_user FROM utilizadores WHERE id = 61").toInt(), 1);
    // The change of the flag is recorded by field name, once. The refused attempts to set it left
    // no such row.
    QVERIFY(contar(t, "SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'utilizador_alterado' AND entidade_id = 61 "
                      "AND detalhe LIKE '%super_user%'") == 1);

    // "In use" answers are limited per editor; a success does not reset them.
    UtilizadorGestao u;
    // These are the values stored by the last successful save, so the saves without a PIN inside
    // the loop succeed without changing the role.
    u.id = 61;
    u.nome = QStringLiteral("Op");
    u.papel = QStringLiteral("gerente");
    u.super_user = true;
    QString erro;
    // Each round gets one "in use" answer and then a successful save. If success cleared the
    // count, the sixth attempt after the loop would still receive the same answer.
    for (int i = 0; i < 5; ++i) {
        u.pin_code = QStringLiteral("6262");
        QVERIFY(!t.db().gestaoSalvarUtilizador(u, 1, erro));
        QCOMPARE(erro, I18n::t("erro.pin_em_uso"));
        u.pin_code.clear();
        QVERIFY(t.db().gestaoSalvarUtilizador(u, 1, erro));
    }
    u.pin_code = QStringLiteral("6262");
    QVERIFY(!t.db().gestaoSalvarUtilizador(u, 1, erro));
    // The sixth attempt is refused with a different text, which no longer tells the editor whether
    // the PIN belongs to somebody.
    QVERIFY2(erro != I18n::t("erro.pin_em_uso") && erro.contains(QLatin1Char('s')), qPrintable(erro));
    // The attempts are written to the audit trail, at least the five that were answered with "in
    // use".
    QVERIFY(contar(t, "SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'utilizador_pin_em_uso'") >= 5);
}

void TstCatalogoGestao::utilizadoresEliminar()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, gestor_pos) VALUES (70, 'Caixa', '7070', 0), "
                   "(71, 'Gestor', '7171', 1)"));
    // User 70 opened a cash session that is still open, which blocks his deletion until the
    // session is closed.
    QVERIFY(t.exec("INSERT INTO caixa_sessao (posto, estado, operador_abertura) VALUES (1, 'aberta', 70)"));
    QString erro;
    // The first argument is the user to delete and the second the editor. Nobody deletes himself,
    // and the next call shows that a plain operator deletes nobody else.
    QVERIFY(!t.db().gestaoEliminarUtilizador(71, 71, erro));
    QCOMPARE(erro, I18n::t("erro.utilizador_proprio"));
    QVERIFY(!t.db().gestaoEliminarUtilizador(71, 70, erro));
    QCOMPARE(erro, I18n::t("perm.negado_msg"));
    QVERIFY(!t.db().gestaoEliminarUtilizador(70, 71, erro));
    QCOMPARE(erro, I18n::t("erro.operador_caixa_aberta"));
    QVERIFY(t.exec("UPDATE caixa_sessao SET estado = 'fechada'"));
    QVERIFY(t.db().gestaoEliminarUtilizador(70, 71, erro));
    QCOMPARE(contar(t, "SELECT COUNT(*) FROM utilizadores WHERE id = 70"), 0);
    QVERIFY(!t.db().gestaoEliminarUtilizador(70, 71, erro));
    QCOMPARE(erro, I18n::t("erro.eliminado_entretanto"));
    // One row for one real deletion: the refused attempts and the repeat after it are not logged
    // as deletions.
    QCOMPARE(contar(t, "SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'utilizador_eliminado'"), 1);
    // A check that cannot run refuses.
    QVERIFY(t.exec("ALTER TABLE caixa_sessao RENAME TO caixa_sessao_x"));
    // With the table renamed, the query for open sessions fails. That must not be taken as "no
    // open session", so user 1 has to remain.
    QVERIFY(!t.db().gestaoEliminarUtilizador(1, 71, erro));
    QCOMPARE(contar(t, "SELECT COUNT(*) FROM utilizadores WHERE id = 1"), 1);
}

// The shop keeps one active super user at least. Taking the last one away,
// by deactivating him, clearing his flag or deleting him, is refused with one
// text, by the plain method and by its by-name twin alike, and nothing
// changes; with a second active super user the same change goes through.
void TstCatalogoGestao::ultimoSuperUser_data()
{
    QTest::addColumn<QString>("acao");
    QTest::addColumn<bool>("porNome");
    QTest::addColumn<bool>("outroSuper");
    // Three actions with three variants each give nine rows. addRow treats its first argument as a
    // printf format and fills in the action's name.
    for (const char *acao : {"desativar", "tirar super", "eliminar"}) {
        QTest::addRow("%s o último", acao) << acao << false << false;
        QTest::addRow("%s o último, pelo nome", acao) << acao << true << false;
        QTest::addRow("%s com outro ativo", acao) << acao << false << true;
    }
}

void TstCatalogoGestao::ultimoSuperUser()
{
    QFETCH(QString, acao);
    QFETCH(bool, porNome);
    QFETCH(bool, outroSuper);
    BdTeste t;
    QVERIFY(t.valido());
    // 1: the seeded super user, the only active one. 5: a super user who
    // edits, active only when outroSuper (an inactive one still holds the
    // right to manage users, but does not keep the shop administrable).
    QVERIFY(t.exec(QStringLiteral("INSERT INTO utilizadores (id, nome, pin_code, ativo, gestor_pos, super_user) "
                                  "VALUES (5, 'Chefe', '5151', %1, 1, 1)")
                       .arg(outroSuper ? 1 : 0)));
    // Records id, ativo and super_user of the users as one text. User 5 appears as 501 when
    // inactive, so a changed flag or a missing user shows up in the comparison at the end.
    const QString antes = t.valor("SELECT group_concat(id || ativo || super_user) FROM utilizadores").toString();
    // Each action changes one thing: "desativar" clears ativo, "tirar super" clears super, and
    // "eliminar" uses neither flag.
    const bool eliminar = acao == QLatin1String("eliminar");
    const bool ativo = acao != QLatin1String("desativar");
    const bool super = acao != QLatin1String("tirar super");
    // Himself, except for the delete (his own user is never deleted).
    const int editor = eliminar ? 5 : 1;
    QString erro;
    bool ok = false;
    // All four branches fill the same ok and erro, so the checks below hold equally for save and
    // delete, by record and by map.
    if (eliminar && porNome) {
        const QVariantMap r = t.db().gestaoEliminarUtilizadorQml(1, editor);
        ok = r.value("ok").toBool();
        erro = r.value("erro").toString();
    } else if (eliminar) {
        ok = t.db().gestaoEliminarUtilizador(1, editor, erro);
    } else if (porNome) {
        const QVariantMap r = t.db().gestaoSalvarUtilizadorQml(1, "Gerente", "", "", "", ativo, true, true, super, "",
                                                               QVariant(), editor);
        ok = r.value("ok").toBool();
        erro = r.value("erro").toString();
    } else {
        // Starts from the stored user and changes just the two flags, so that a refusal can be put
        // down to them and not to a missing name or role.
        UtilizadorGestao u;
        for (const UtilizadorGestao &x : t.db().listarUtilizadores())
            if (x.id == 1)
                u = x;
        // Makes sure that user 1 was found. Otherwise an untouched record would go to the save and
        // test something else.
        QCOMPARE(u.id, 1);
        u.ativo = ativo;
        u.super_user = super;
        ok = t.db().gestaoSalvarUtilizador(u, editor, erro);
    }
    if (outroSuper) {
        QVERIFY2(ok, qPrintable(erro));
        return;
    }
    QVERIFY(!ok);
    QCOMPARE(erro, I18n::t("erro.ultimo_super_user"));
    QCOMPARE(t.valor("SELECT group_concat(id || ativo || super_user) FROM utilizadores").toString(), antes);
}

// The guards read the stored user; when that read fails, the save and the
// delete are refused (before, the user read as "not a super user" and a
// manager could change him).
void TstCatalogoGestao::leituraDoGuardaFalhada()
{
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, gestor_pos, super_user) VALUES "
                   "(60, 'Gestor', '6060', 1, 0), (62, 'Chefe', '6262', 0, 1)"));
    // A column only the guard's read names.
    QVERIFY(t.exec("ALTER TABLE utilizadores DROP COLUMN zonas_acesso"));
    // Editor 60 is a manager without super user rights and 62 is a super user. If the failed read
    // were taken as "not a super user", both calls below would go through.
    UtilizadorGestao u;
    u.id = 62;
    u.nome = QStringLiteral("Chefe");
    u.ativo = false;
    QString erro;
    QVERIFY(!t.db().gestaoSalvarUtilizador(u, 60, erro));
    // The name of the dropped column in the message shows that the read itself failed, and not
    // that a permission rule refused.
    QVERIFY2(erro.contains("zonas_acesso"), qPrintable(erro));
    // Emptied so that the next check cannot pass on the text left by the save.
    erro.clear();
    QVERIFY(!t.db().gestaoEliminarUtilizador(62, 60, erro));
    QVERIFY2(erro.contains("zonas_acesso"), qPrintable(erro));
    // Active and super user, both still 1: neither the deactivation nor the delete reached the
    // row.
    QCOMPARE(t.valor("SELECT ativo || super_user FROM utilizadores WHERE id = 62").toString(), QStringLiteral("11"));
}

// A terminal does not write master data; that is left to the server. The calls cover articles,
// families, comments, barcodes and users, and where the message is checked it is the same text for
// each kind.
void TstCatalogoGestao::terminalNaoEscreve()
{
    ParRede par;
    QVERIFY(par.valido());
    DatabaseManager &db = par.terminal.db();
    QVERIFY(db.modoTerminal());
    // Gives the SHA-256 of a whole file, so that a single changed byte anywhere in the database
    // shows, not just a change in the tables these calls touch.
    const auto resumo = [](const QString &caminho) {
        QFile f(caminho);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray();
    };
    const QString caminhoServidor = par.servidor.pasta() + QStringLiteral("/loja.sqlite");
    // Both hashes are taken after the pair is running and before the first call, so changes made
    // during setup do not count.
    const QByteArray antesT = resumo(par.terminal.caminho());
    const QByteArray antesS = resumo(caminhoServidor);
    const QString recusa = I18n::t(QStringLiteral("tabelas.so_servidor"));
    QString erro;
    QVERIFY(!db.gestaoSalvarArtigo(artigo(QStringLiteral("X")), erro));
    QCOMPARE(erro, recusa);
    QVERIFY(!db.gestaoSalvarFamilia(0, QStringLiteral("F"), QString(), QString(), erro));
    QCOMPARE(erro, recusa);
    QVERIFY(!db.gestaoSalvarComentario(0, QStringLiteral("C"), erro));
    QVERIFY(!db.artigoBarcodeCriar(1, QStringLiteral("123"), 1, false, 0, &erro));
    QCOMPARE(erro, recusa);
    // The user has a name and a numeric PIN, so the expected refusal comes from terminal mode and
    // not from the field checks.
    UtilizadorGestao u;
    u.nome = QStringLiteral("U");
    u.pin_code = QStringLiteral("4444");
    QVERIFY(!db.gestaoSalvarUtilizador(u, 1, erro));
    QCOMPARE(erro, recusa);
    QVERIFY(!db.gestaoEliminarArtigo(1).ok());
    QVERIFY(!db.gestaoEliminarUtilizador(2, 1, erro));
    // Both files must be unchanged: the terminal wrote nothing locally and did not pass a change
    // on to the server's database.
    QCOMPARE(resumo(par.terminal.caminho()), antesT);
    QCOMPARE(resumo(caminhoServidor), antesS);
}

// Supplies main and runs the slots. The class is declared in a .cpp file, so the meta-object code
// that moc generates for it has to be included below it.
QTEST_MAIN(TstCatalogoGestao)
#include "tst_catalogogestao.moc"
