/*
 * Checks how customers are saved, looked up, listed and audited, by calling DatabaseManager on a
 * test database and reading the rows back with plain SQL. One database is built before the first
 * test and shared; init() empties the customer and document tables before each test and data row,
 * so a test can count rows from zero. Customers go in either as a struct from completo() or as a
 * map from dadosQml(), which stand for the two save calls under test. The credit limit audit test
 * opens a database of its own, because it can rename the rules table.
 */
#include "TestSupport.h"

#include "clientes/Cliente.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"

#include <QtTest>

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the rows for the slot of the same name without the ending, and initTestCase() and init()
// are called by the framework, not listed as tests.
class TstClientes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void gravarRecusa_data();
    void gravarRecusa();
    void gravarPorNifAtualizaALinhaDoNif();
    void cortesELimiteNegativo();
    void listarFiltroOrdemELimite();
    void saldoSoDeFaturasAbertas();
    void mapaEObterQml();
    void gravarQmlNovoEExistente();
    void gravarQmlLimiteSoComPermissao_data();
    void gravarQmlLimiteSoComPermissao();
    void limiteAuditadoComQuemOMudou_data();
    void limiteAuditadoComQuemOMudou();
    void nomeOperador();

private:
    // Built once in initTestCase() and kept for the whole run. Rows in tables that init() does not
    // empty, such as utilizadores and papel_permissoes, pass from one test to the next, so a test
    // that writes there deletes its own rows first.
    std::unique_ptr<BdTeste> m_bd;
};

namespace {

// Fills the number, the name and the three address fields, which is enough for clienteGravar() to
// accept the customer. Id, phone, e-mail and limit keep the defaults of Cliente; tests then spoil
// or add a single field to reach the case they want.
Cliente completo(const QString &nif, const QString &nome = QStringLiteral("Maria Silva"))
{
    Cliente c;
    c.contribuinte = nif;
    c.nome = nome;
    c.morada = QStringLiteral("Rua das Flores 1");
    c.cod_postal = QStringLiteral("1000-001");
    c.localidade = QStringLiteral("Lisboa");
    return c;
}

// The phone carries spaces on purpose, so that a test can see them trimmed in the answer. There is
// no id key: an edit has to find its row through the tax number.
QVariantMap dadosQml(const QString &nif, const QString &nome, int operador, double limite)
{
    return QVariantMap{{"contribuinte", nif},  {"nome", nome},
                       {"morada", "Rua A"},    {"cod_postal", "4000-100"},
                       {"localidade", "Porto"}, {"telefone", " 912345678 "},
                       {"email", "a@b.pt"},    {"operador_id", operador},
                       {"limite_credito", limite}};
}

} // namespace

// When a check fails here, Qt Test skips the test functions, so the later tests can use m_bd
// without asking whether it exists.
void TstClientes::initTestCase()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
}

// Documents go as well as customers, because a customer's balance is worked out from docs: an
// invoice left behind with the same tax number would change the balance in a later test.
void TstClientes::init()
{
    QVERIFY(m_bd->exec("DELETE FROM clientes"));
    QVERIFY(m_bd->exec("DELETE FROM docs"));
}

void TstClientes::gravarRecusa_data()
{
    QTest::addColumn<QString>("nif");
    QTest::addColumn<QString>("localidade");
    QTest::addColumn<QString>("chave");
    // Incomplete data is refused before the generic number is looked at.
    QTest::newRow("generico sem localidade") << "999999990" << "  " << "erro.ft_cliente_incompleto";
    // Blanks alone count as a missing number, so this is reported as incomplete data and not as a
    // wrong number.
    QTest::newRow("nif em branco") << "   " << "Lisboa" << "erro.ft_cliente_incompleto";
    // Everything is filled in here, so the check gets as far as the number. The spaces must be
    // trimmed before the comparison, or the generic number would be stored as an ordinary one.
    QTest::newRow("generico com espacos") << " 999999990 " << "Lisboa" << "erro.cliente_nif_generico";
}

void TstClientes::gravarRecusa()
{
    QFETCH(QString, nif);
    QFETCH(QString, localidade);
    QFETCH(QString, chave);
    Cliente c = completo(nif);
    c.localidade = localidade;
    // Starts with other text, so the comparison below proves that the refusal replaced the
    // message.
    QString erro = QStringLiteral("antes");
    QVERIFY(!m_bd->db().clienteGravar(c, erro));
    QCOMPARE(erro, I18n::t(chave));
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM clientes").toInt(), 0);
}

// The trimmed tax number decides which row a save writes to: the first save of a number inserts a
// row, a later one updates that row whatever id the caller passes.
void TstClientes::gravarPorNifAtualizaALinhaDoNif()
{
    auto &db = m_bd->db();
    // A successful save leaves the message as it was. Callers must go by the returned bool, since
    // old text can still be in the string after a success.
    QString erro = QStringLiteral("intacto");
    QVERIFY(db.clienteGravar(completo(QStringLiteral("  123456789 "), QStringLiteral("  Ana  ")), erro));
    QCOMPARE(erro, QStringLiteral("intacto"));
    QVERIFY(db.clienteGravar(completo(QStringLiteral("500000000"), QStringLiteral("Outro")), erro));
    const int idAna = m_bd->valor("SELECT id FROM clientes WHERE contribuinte = '123456789'").toInt();
    const int idOutro = m_bd->valor("SELECT id FROM clientes WHERE contribuinte = '500000000'").toInt();
    QVERIFY(idAna > 0);
    // Filled in two steps: the first arg() replaces %1 with a column or expression, the second
    // replaces %2 with the id.
    const QString porId = QStringLiteral("SELECT %1 FROM clientes WHERE id = %2");
    QCOMPARE(m_bd->valor(porId.arg("nome").arg(idAna)).toString(), QStringLiteral("Ana"));
    // Three flags read as one string: sincronizado 0, sync_pendente 1, ativo 1. A new customer is
    // active and waiting to be sent.
    QCOMPARE(m_bd->valor(porId.arg("sincronizado || sync_pendente || ativo").arg(idAna)).toString(),
             QStringLiteral("011"));

    // Back office took it, then it went inactive; a save with another row's id
    // changes the row of the tax number and makes it active again.
    QVERIFY(m_bd->exec("UPDATE clientes SET sincronizado = 1, sync_pendente = 0, ativo = 0"));
    Cliente c = completo(QStringLiteral("123456789 "), QStringLiteral("Ana Maria"));
    // The id belongs to the other customer. A save that trusted it would rename "Outro", which the
    // last name check of this block would catch.
    c.id = idOutro;
    c.telefone = QStringLiteral(" 219999999 ");
    QVERIFY(db.clienteGravar(c, erro));
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM clientes").toInt(), 2);
    // The flags went from 1, 0, 0 to 1, 1, 1: the save queues the row again and reactivates it,
    // but does not clear sincronizado, which tells that the row was taken before.
    QCOMPARE(m_bd->valor(porId.arg("nome || '|' || telefone || '|' || contribuinte || '|' || sincronizado || "
                                    "sync_pendente || ativo")
                             .arg(idAna))
                 .toString(),
             QStringLiteral("Ana Maria|219999999|123456789|111"));
    QCOMPARE(m_bd->valor(porId.arg("nome").arg(idOutro)).toString(), QStringLiteral("Outro"));

    // A lookup that finds nothing returns false and must not touch the struct, so the name "x" put
    // in beforehand has to survive.
    Cliente lido;
    lido.nome = QStringLiteral("x");
    QVERIFY(!db.clienteObter(QStringLiteral("111111111"), lido));
    QCOMPARE(lido.nome, QStringLiteral("x"));
    // The lookup trims the number just as the save does, so typed spaces do not hide an existing
    // customer.
    QVERIFY(db.clienteObter(QStringLiteral(" 123456789 "), lido));
    QCOMPARE(lido.id, idAna);
    QVERIFY(lido.sincronizado);
    QVERIFY(lido.ativo);
}

// Values that are too long are cut and the save goes through. Here the number goes from 24 to 20
// characters, name 130 to 120, address 160 to 150, postcode 25 to 20, town 90 to 80, phone 40 to
// 30 and e-mail 130 to 120, while the limit of -50 becomes 0.
void TstClientes::cortesELimiteNegativo()
{
    Cliente c = completo(QStringLiteral("123456789012345678901234"), QString(130, QLatin1Char('N')));
    c.morada = QString(160, QLatin1Char('M'));
    c.cod_postal = QString(25, QLatin1Char('C'));
    c.localidade = QString(90, QLatin1Char('L'));
    c.telefone = QString(40, QLatin1Char('9'));
    c.email = QString(130, QLatin1Char('e'));
    c.limite_credito = -50;
    QString erro;
    QVERIFY2(m_bd->db().clienteGravar(c, erro), qPrintable(erro));
    // Needs no WHERE, because init() emptied the table and this test saved one customer.
    QCOMPARE(m_bd->valor("SELECT length(contribuinte) || ',' || length(nome) || ',' || length(morada) || ',' || "
                         "length(cod_postal) || ',' || length(localidade) || ',' || length(telefone) || ',' || "
                         "length(email) || ',' || limite_credito FROM clientes")
                 .toString(),
             QStringLiteral("20,120,150,20,80,30,120,0"));
}

// The inserted names are padded to three digits so that text order equals number order: for 7, the
// last three characters of "0007" give "007". Rows go in by SQL, which skips the checks of
// clienteGravar() and allows customers without an address.
void TstClientes::listarFiltroOrdemELimite()
{
    // 310 active customers "Cliente 000".."Cliente 309", two with a small or
    // capital first letter, and one inactive.
    QVERIFY(m_bd->exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < 309) "
                       "INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade) "
                       "SELECT 200000000 + i, 'Cliente ' || substr('000' || i, -3), 'R', 'C', 'L' FROM n"));
    QVERIFY(m_bd->exec("INSERT INTO clientes (contribuinte, nome) VALUES ('298765432', 'alfredo'), "
                       "('398765431', 'Alfredo')"));
    // This number contains 8765 too, so the digit search below also shows that inactive customers
    // are left out of it.
    QVERIFY(m_bd->exec("INSERT INTO clientes (contribuinte, nome, ativo) VALUES ('198765439', 'Antigo', 0)"));

    auto &db = m_bd->db();
    // A filter of blanks is trimmed to nothing and means no filter.
    const QList<Cliente> todos = db.clientesListar(QStringLiteral("   "));
    // There are 312 active customers, and the list stops at 300.
    QCOMPARE(todos.size(), 300);
    QCOMPARE(todos.first().nome, QStringLiteral("Alfredo"));  // capitals before small letters
    QCOMPARE(todos.at(1).nome, QStringLiteral("Cliente 000"));
    // "Alfredo" takes index 0, so index i holds number i - 1 and the last index, 299, holds 298.
    // The 12 left out are numbers 299 to 309 and "alfredo", whose small letter sorts after every
    // capital.
    QCOMPARE(todos.last().nome, QStringLiteral("Cliente 298"));
    // QString compares by character code, so this holds only while the query sorts by code too. An
    // order that ignores case would put "alfredo" near the top and break it.
    for (int i = 1; i < todos.size(); ++i)
        QVERIFY(todos.at(i - 1).nome <= todos.at(i).nome);

    // Digits match tax number or name; letters regardless of ASCII case.
    QStringList nomes;
    for (const Cliente &c : db.clientesListar(QStringLiteral(" 8765 ")))
        nomes << c.nome;
    QCOMPARE(nomes, QStringList({"Alfredo", "alfredo"}));
    QCOMPARE(db.clientesListar(QStringLiteral("ALFRE")).size(), 2);
    // The filter matches part of the name: 300 to 309 contain "cliente 30", while "Cliente 030"
    // does not, because a 0 follows its space.
    QCOMPARE(db.clientesListar(QStringLiteral("cliente 30")).size(), 10);
    // "_" keeps its LIKE meaning.
    QCOMPARE(db.clientesListar(QStringLiteral("cliente_30")).size(), 10);

    // Inactive: not listed, still found by its tax number.
    QVERIFY(db.clientesListar(QStringLiteral("Antigo")).isEmpty());
    // clienteObter() does not look at ativo, so the caller has to check the flag on what it gets
    // back.
    Cliente c;
    QVERIFY(db.clienteObter(QStringLiteral("198765439"), c));
    QVERIFY(!c.ativo);

    // Failed query: empty list, error text kept.
    QVERIFY(m_bd->exec("ALTER TABLE clientes RENAME TO clientes_x"));
    QVERIFY(db.clientesListar(QString()).isEmpty());
    QVERIFY(!db.ultimoErro().isEmpty());
    // The database is shared, and the next init() deletes from clientes by this name.
    QVERIFY(m_bd->exec("ALTER TABLE clientes_x RENAME TO clientes"));
}

// The balance is the sum of pendente over FT documents that are not annulled. For Ana that is
// 10.10 + 0.20 + 0 = 10.30; the annulled 99 and the FS, FR and NC amounts stay out, and the credit
// note does not lower the sum either. Bruno has just an FS, so he owes 0.
void TstClientes::saldoSoDeFaturasAbertas()
{
    QVERIFY(m_bd->exec("INSERT INTO clientes (contribuinte, nome) VALUES ('123456789', 'Ana'), "
                       "('500000000', 'Bruno')"));
    const char *ins = "INSERT INTO docs (tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type, contribuinte, "
                      "pendente, anulado) VALUES ";
    QVERIFY(m_bd->exec(QString::fromLatin1(ins)
                       + QStringLiteral("(3, 1, '2024-01-01', '10:00:00', 'A', 'FT', '123456789', 10.10, 0),"
                         "(3, 2, '2024-01-01', '10:00:00', 'A', 'FT', '123456789', 0.20, 0),"
                         "(3, 3, '2024-01-01', '10:00:00', 'A', 'FT', '123456789', 0, 0),"
                         "(3, 4, '2024-01-01', '10:00:00', 'A', 'FT', '123456789', 99, 1),"
                         "(1, 1, '2024-01-01', '10:00:00', 'A', 'FS', '123456789', 5, 0),"
                         "(2, 1, '2024-01-01', '10:00:00', 'A', 'FR', '123456789', 5, 0),"
                         "(4, 1, '2024-01-01', '10:00:00', 'A', 'NC', '123456789', 7, 0),"
                         "(1, 2, '2024-01-01', '10:00:00', 'A', 'FS', '500000000', 8, 0)")));
    auto &db = m_bd->db();
    // QCOMPARE allows doubles a tiny relative difference, so rounding in 10.10 + 0.20 does not
    // matter. Against 0.0 there is no such room: the result has to be exactly zero.
    QCOMPARE(db.clienteSaldoQml(QStringLiteral(" 123456789 ")), 10.30);
    QCOMPARE(db.clienteSaldoQml(QStringLiteral("500000000")), 0.0);
    QCOMPARE(db.clienteSaldoQml(QStringLiteral("777777777")), 0.0);

    const QList<Cliente> lista = db.clientesListar(QString());
    QCOMPARE(lista.size(), 2);
    QCOMPARE(lista.at(0).nome, QStringLiteral("Ana"));
    QCOMPARE(lista.at(0).saldo, 10.30);
    QCOMPARE(lista.at(1).saldo, 0.0);

    Cliente c;
    QVERIFY(db.clienteObter(QStringLiteral("123456789"), c));
    // clienteObter() does not fill in the balance: it reads 0 here although 10.30 is open. The
    // list and the QML lookup do fill it in, so code that needs the balance must use one of those.
    QCOMPARE(c.saldo, 0.0);
    const QVariantMap r = db.clienteObterQml(QStringLiteral("123456789"));
    QVERIFY(r.value("ok").toBool());
    QCOMPARE(r.value("cliente").toMap().value("saldo").toDouble(), 10.30);
}

void TstClientes::mapaEObterQml()
{
    Cliente c = completo(QStringLiteral("123456789"));
    c.limite_credito = 250;
    QVariantMap m = clienteParaMapa(c);
    const QStringList chaves{"id",        "contribuinte", "nome",           "morada", "cod_postal",
                             "localidade", "telefone",     "email",          "limite_credito",
                             "ativo",     "sincronizado", "saldo",          "completo"};
    // An equal count together with each key being present means the map holds exactly these keys,
    // so a new field in the map has to be added to this list.
    QCOMPARE(m.size(), chaves.size());
    for (const QString &k : chaves)
        QVERIFY2(m.contains(k), qPrintable(k));
    // The types matter as well as the values: the limit was set from a whole number and must still
    // reach QML as a double, and the flag as a bool.
    QCOMPARE(m.value("limite_credito").typeId(), QMetaType::Double);
    QCOMPARE(m.value("ativo").typeId(), QMetaType::Bool);
    QVERIFY(m.value("completo").toBool());
    // A field of blanks counts as empty for the flag.
    c.cod_postal = QStringLiteral("  ");
    QVERIFY(!clienteParaMapa(c).value("completo").toBool());
    c = completo(QStringLiteral("1"));
    c.nome.clear();  // the map's flag looks at the address only
    QVERIFY(clienteParaMapa(c).value("completo").toBool());

    const QVariantMap nada = m_bd->db().clienteObterQml(QStringLiteral("123"));
    // Compares with a real false. A plain toBool() would also give false if the key were missing.
    QCOMPARE(nada.value("ok"), QVariant(false));
    QVERIFY(!nada.contains("cliente"));
}

// The last argument of clienteGravarQml() tells a new customer (true) from an edit (false). A new
// one is refused when its number is already stored; an edit updates the row with that number.
void TstClientes::gravarQmlNovoEExistente()
{
    auto &db = m_bd->db();
    // Names are stored and returned as typed; screens escape them for rich text.
    const QString nome = QStringLiteral("Ana <b>Bar & Filhos</b>");
    QVariantMap r = db.clienteGravarQml(dadosQml(QStringLiteral(" 123456789 "), nome, 0, 100), true);
    QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
    QVariantMap cli = r.value("cliente").toMap();
    QCOMPARE(cli.value("contribuinte").toString(), QStringLiteral("123456789"));
    QCOMPARE(cli.value("telefone").toString(), QStringLiteral("912345678"));
    QVERIFY(cli.value("id").toInt() > 0);

    // New with an existing tax number: refused with the stored name.
    r = db.clienteGravarQml(dadosQml(QStringLiteral("123456789"), QStringLiteral("Outra"), 0, 0), true);
    QVERIFY(!r.value("ok").toBool());
    QCOMPARE(r.value("erro").toString(),
             I18n::t(QStringLiteral("clientes.nif_ja_existe"), {{QStringLiteral("nome"), nome}}));
    // Both sides of the comparison above come from I18n::t(), so they would agree even if it
    // altered the name. This check on the end of the text shows that the markup arrives unchanged.
    QVERIFY(r.value("erro").toString().endsWith(nome));

    // Incomplete comes first, even for an existing number.
    QVariantMap d = dadosQml(QStringLiteral("123456789"), QStringLiteral("Outra"), 0, 0);
    // A key that is absent from the map is treated like an empty field.
    d.remove("localidade");
    r = db.clienteGravarQml(d, true);
    QCOMPARE(r.value("erro").toString(), I18n::t(QStringLiteral("erro.ft_cliente_incompleto")));

    // Edit: updates the row and answers with its balance.
    QVERIFY(m_bd->exec("INSERT INTO docs (tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type, contribuinte, "
                       "pendente) VALUES (3, 1, '2024-01-01', '10:00:00', 'A', 'FT', '123456789', 12.5)"));
    r = db.clienteGravarQml(dadosQml(QStringLiteral("123456789"), QStringLiteral("Ana B"), 0, 100), false);
    QVERIFY(r.value("ok").toBool());
    cli = r.value("cliente").toMap();
    QCOMPARE(cli.value("nome").toString(), QStringLiteral("Ana B"));
    // The answer to an edit carries the balance read from docs, here the single open invoice of
    // 12.50, and not a value sent by the caller.
    QCOMPARE(cli.value("saldo").toDouble(), 12.5);
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM clientes").toInt(), 1);

    // The generic number goes through to the store's refusal.
    r = db.clienteGravarQml(dadosQml(QStringLiteral("999999990"), QStringLiteral("CF"), 0, 0), true);
    QCOMPARE(r.value("erro").toString(), I18n::t(QStringLiteral("erro.cliente_nif_generico")));
}

void TstClientes::gravarQmlLimiteSoComPermissao_data()
{
    QTest::addColumn<bool>("permitido");
    QTest::addColumn<double>("pedido");
    QTest::addColumn<double>("limiteNovo");       // limit of a new customer
    QTest::addColumn<double>("limiteExistente");  // limit after editing one stored with 300
    QTest::newRow("com permissao") << true << 150.0 << 150.0 << 150.0;
    // With permission the limit is written, but never below zero: -5 becomes 0, also for the
    // customer who had 300.
    QTest::newRow("com permissao, negativo") << true << -5.0 << 0.0 << 0.0;
    // Missing permission does not refuse the save. The requested 150 is ignored: a new customer
    // gets 0 and the stored one keeps 300.
    QTest::newRow("sem permissao") << false << 150.0 << 0.0 << 300.0;
}

void TstClientes::gravarQmlLimiteSoComPermissao()
{
    QFETCH(bool, permitido);
    QFETCH(double, pedido);
    QFETCH(double, limiteNovo);
    QFETCH(double, limiteExistente);
    // init() does not clear this table and the test runs once per data row, so the second row
    // would otherwise collide with the operator left by the first.
    QVERIFY(m_bd->exec("DELETE FROM utilizadores WHERE id = 50"));
    QVERIFY(m_bd->exec("DELETE FROM papel_permissoes"));
    QVERIFY(m_bd->exec("INSERT INTO utilizadores (id, nome, pin_code, papel) VALUES (50, 'Rui', 'x', 'caixa')"));
    QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES ('caixa', "
                       "'misc_limite_credito', %1)").arg(permitido ? 1 : 0)));
    QVERIFY(m_bd->exec("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade, limite_credito) "
                       "VALUES ('500000000', 'Velho', 'R', 'C', 'L', 300)"));

    auto &db = m_bd->db();
    QVariantMap r =
        db.clienteGravarQml(dadosQml(QStringLiteral("123456789"), QStringLiteral("Novo"), 50, pedido), true);
    QVERIFY(r.value("ok").toBool());
    QCOMPARE(r.value("cliente").toMap().value("limite_credito").toDouble(), limiteNovo);
    // The stored limit is kept whatever "novo" says.
    for (bool novo : {false, true}) {
        // With novo true the number already exists, so the save is not expected to succeed and its
        // answer is not checked. What counts is the limit read after both calls.
        r = db.clienteGravarQml(dadosQml(QStringLiteral("500000000"), QStringLiteral("Velho"), 50, pedido), novo);
        if (!novo)
            QVERIFY(r.value("ok").toBool());
    }
    QCOMPARE(m_bd->valor("SELECT limite_credito FROM clientes WHERE contribuinte = '500000000'").toDouble(),
             limiteExistente);
}

// The editor's save: the limit as its operator may set it (the stored one,
// or 0 for a new customer, without "misc_limite_credito" or while the rules
// cannot be read), and one audit row with who changed it, only when it changed.
void TstClientes::limiteAuditadoComQuemOMudou_data()
{
    QTest::addColumn<QString>("regra");  // "sim", "nao", or "falha": the rules cannot be read
    QTest::addColumn<bool>("novo");       // a new customer (else one stored with 300)
    QTest::addColumn<double>("pedido");
    QTest::addColumn<double>("gravado");
    QTest::addColumn<QString>("auditoria"); // "antes>depois", empty: no row
    QTest::newRow("muda") << "sim" << false << 150.0 << 150.0 << "300.00>150.00";
    QTest::newRow("igual") << "sim" << false << 300.0 << 300.0 << "";
    // A new customer starts from 0, so a limit given at creation is logged as a change from 0.00.
    QTest::newRow("novo com limite") << "sim" << true << 99999.0 << 99999.0 << "0.00>99999.00";
    QTest::newRow("sem permissão") << "nao" << false << 99999.0 << 300.0 << "";
    // The limit falls back to 0, which equals the starting value, so there is no change to log.
    QTest::newRow("novo sem permissão") << "nao" << true << 150.0 << 0.0 << "";
    // Rules that cannot be read count as no permission: the save goes through and the 300 stays.
    QTest::newRow("regras ilegíveis") << "falha" << false << 99999.0 << 300.0 << "";
}

void TstClientes::limiteAuditadoComQuemOMudou()
{
    QFETCH(QString, regra);
    QFETCH(bool, novo);
    QFETCH(double, pedido);
    QFETCH(double, gravado);
    QFETCH(QString, auditoria);
    // Each data row gets a new database, so the renamed table need not be put back and the audit
    // log holds nothing but what this row wrote.
    BdTeste t(QStringLiteral("limite"));
    QVERIFY(t.valido());
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, papel) VALUES (50, 'Rui', 'x', 'caixa')"));
    QVERIFY(t.exec(QStringLiteral("INSERT INTO papel_permissoes (papel, grupo, permitido) "
                                  "VALUES ('caixa', 'misc_limite_credito', %1)")
                       .arg(regra == QLatin1String("sim") ? 1 : 0)));
    QVERIFY(t.exec("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade, limite_credito) "
                   "VALUES ('500000000', 'Velho', 'R', 'C', 'L', 300)"));
    if (regra == QLatin1String("falha"))
        QVERIFY(t.exec("ALTER TABLE papel_permissoes RENAME TO papel_permissoes_fora"));
    const QString nif = novo ? QStringLiteral("123456789") : QStringLiteral("500000000");
    Cliente c = completo(nif);
    c.limite_credito = pedido;
    QString erro;
    // The save has to succeed in each row, even without permission, because the limit alone is
    // held back.
    QVERIFY2(t.db().clienteGravar(c, erro, 50), qPrintable(erro));
    QCOMPARE(t.valor(QStringLiteral("SELECT limite_credito FROM clientes WHERE contribuinte = '%1'").arg(nif)).toDouble(),
             gravado);
    // Joins all matching audit rows into one string. Two rows would show up as two parts split by
    // ";" and fail the comparison, and no row gives NULL, which reads as an empty string.
    const QString linhas = t.valor(QStringLiteral(
                                       "SELECT GROUP_CONCAT(operador_id || '|' || operador_nome || '|' || entidade || '|' "
                                       "|| entidade_id || '|' || valor_anterior || '>' || valor_novo, ';') "
                                       "FROM log_auditoria WHERE tipo = 'cliente_limite_credito'"))
                               .toString();
    if (auditoria.isEmpty()) {
        QCOMPARE(linhas, QString());
        return;
    }
    // Read after the save, because a new customer has no id before it.
    const int id = t.valor(QStringLiteral("SELECT id FROM clientes WHERE contribuinte = '%1'").arg(nif)).toInt();
    QCOMPARE(linhas, QStringLiteral("50|Rui|clientes|%1|%2").arg(id).arg(auditoria));
}

void TstClientes::nomeOperador()
{
    QVERIFY(m_bd->exec("DELETE FROM utilizadores WHERE id = 51"));
    QVERIFY(m_bd->exec("INSERT INTO utilizadores (id, nome, pin_code) VALUES (51, 'Joana', 'x')"));
    QCOMPARE(m_bd->db().nomeOperadorQml(51), QStringLiteral("Joana"));
    // An unknown operator gives an empty name and no error.
    QCOMPARE(m_bd->db().nomeOperadorQml(9999), QString());
}

// Runs under QCoreApplication, so no display is needed. The .moc file has to be included because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TstClientes)
#include "tst_clientes.moc"
