/*
 * Exercises the PIN login of the point of sale against a test database: logging in by PIN alone or
 * by chosen operator, listing the operators for the tiles, changing one's own PIN, and deciding
 * when a change is mandatory. Each test builds its own BdTeste, puts users in with plain SQL,
 * calls the DatabaseManager and then reads the tables back, so both the answer and the stored
 * effect are checked. Login and PIN change also write to log_auditoria, and the tests compare row
 * counts before and after. The Qml variants return the same outcome as a map with ok, erro and the
 * user's data.
 */
#include "TestSupport.h"

#include "BuildConfig.h"
#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "operadores/OperadorLogin.h"

#include <QtTest>

// Operators used by every test (the seeded manager has id 1):
//   10 Ana    246810  active, may log in
//   11 Bruno  975310  inactive
//   12 Eva    112233  usa_pos 0
//   13 Zé     ''      empty PIN
//   14 Carla  111111  active, weak PIN held from before the rules
static void criarOperadores(BdTeste &t)
{
    // A QVERIFY that fails in here returns from this helper only, so the calling test is marked as
    // failed but runs on without the users.
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo) VALUES "
                   "(10, 'Ana', '246810', 1, 1), (11, 'Bruno', '975310', 1, 0), "
                   "(12, 'Eva', '112233', 0, 1), (13, 'Zé', '', 1, 1), (14, 'Carla', '111111', 1, 1)"));
}

// Each slot ending in _data supplies the rows for the slot of the same name, which Qt Test runs
// once per row. Operators have fixed ids, so a test needs a database that does not hold them yet.
class TstLogin : public QObject {
    Q_OBJECT
private slots:
    void login_data();
    void login();
    void loginQmlRecusado();
    void pinPartilhado_data();
    void pinPartilhado();
    void loginModo_data();
    void loginModo();
    void operadoresDosMosaicos();
    void alterarPin_data();
    void alterarPin();
    void alterarPinFalhaAGravar();
    void pendente_data();
    void pendente();
    void pinInicialObrigaAlterar();
    void pendenteSemResposta_data();
    void pendenteSemResposta();
    void marcarTodos();
};

// Rows: login mode ("pin" = autenticar, "operador" = autenticarOperador with
// the chosen tile), the PIN typed, the result and the audit row it leaves.
void TstLogin::login_data()
{
    QTest::addColumn<QString>("modo");
    QTest::addColumn<int>("escolhido");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<int>("idEsperado"); // 0 = refused
    QTest::addColumn<QVariant>("auditEntidadeId");
    QTest::addColumn<QVariant>("auditDetalhe");

    const QVariant nulo;
    QTest::newRow("pin certo") << "pin" << 0 << "246810" << 10 << QVariant(10) << nulo;
    QTest::newRow("pin errado") << "pin" << 0 << "246811" << 0 << nulo << QVariant("PIN inválido");
    // Login compares the PIN as typed, so a trailing space refuses it. alterarPinProprio, in
    // contrast, trims what it is given.
    QTest::newRow("pin com espaço") << "pin" << 0 << "246810 " << 0 << nulo << QVariant("PIN inválido");
    // Zé's stored PIN is empty and equals what is typed, yet an empty PIN must never log anyone
    // in.
    QTest::newRow("pin vazio com PIN vazio guardado") << "pin" << 0 << "" << 0 << nulo << QVariant("PIN inválido");
    QTest::newRow("pin de inativo") << "pin" << 0 << "975310" << 0 << nulo << QVariant("PIN inválido");
    QTest::newRow("pin sem usa_pos") << "pin" << 0 << "112233" << 0 << nulo << QVariant("PIN inválido");
    // Spliced into a query, this text would turn the condition true for every user. It must be
    // refused like any other wrong PIN.
    QTest::newRow("aspas no pin") << "pin" << 0 << "' OR '1'='1" << 0 << nulo << QVariant("PIN inválido");

    const QVariant detOp("PIN inválido (modo operador)");
    QTest::newRow("operador certo") << "operador" << 10 << "246810" << 10 << QVariant(10) << nulo;
    // The PIN is Ana's but the tile is Carla's, so the login is refused and the audit row names
    // 14, the tile chosen, not the owner of the PIN.
    QTest::newRow("operador com PIN de outro") << "operador" << 14 << "246810" << 0 << QVariant(14) << detOp;
    QTest::newRow("operador PIN vazio") << "operador" << 13 << "" << 0 << QVariant(13) << detOp;
    QTest::newRow("operador inativo") << "operador" << 11 << "975310" << 0 << QVariant(11) << detOp;
    QTest::newRow("operador sem usa_pos") << "operador" << 12 << "112233" << 0 << QVariant(12) << detOp;
    // The chosen id goes into the audit row even when no such user exists.
    QTest::newRow("operador inexistente") << "operador" << 99 << "246810" << 0 << QVariant(99) << detOp;
}

// Makes one attempt, then checks the answer, the error text and the newest audit row. The closing
// search for the PIN skips an empty one, because instr finds an empty string in every text, and it
// doubles the quotes because the PIN is written into the SQL text itself.
void TstLogin::login()
{
    QFETCH(QString, modo);
    QFETCH(int, escolhido);
    QFETCH(QString, pin);
    QFETCH(int, idEsperado);
    QFETCH(QVariant, auditEntidadeId);
    QFETCH(QVariant, auditDetalhe);

    BdTeste t;
    QVERIFY(t.valido());
    criarOperadores(t);
    // Counted before the attempt, so rows already in the log do not matter.
    const int antes = t.valor("SELECT COUNT(*) FROM log_auditoria").toInt();

    // Both start with values that no row expects, so the comparisons after a success pass only if
    // the call filled them in.
    int id = -5;
    QString nome = QStringLiteral("intacto");
    const bool ok = modo == QLatin1String("pin") ? t.db().autenticar(pin, id, nome)
                                                 : t.db().autenticarOperador(escolhido, pin, id, nome);
    QCOMPARE(ok, idEsperado > 0);
    if (ok) {
        QCOMPARE(id, idEsperado);
        QCOMPARE(nome, t.valor(QStringLiteral("SELECT nome FROM utilizadores WHERE id = %1").arg(idEsperado)).toString());
    } else {
        QCOMPARE(t.db().ultimoErro(), I18n::t("erro.pin_invalido"));
    }

    // Exactly one audit row per attempt.
    QCOMPARE(t.valor("SELECT COUNT(*) FROM log_auditoria").toInt(), antes + 1);
    // The highest id is the row this attempt has just added.
    QSqlQuery q(t.db().ligacao());
    QVERIFY(q.exec("SELECT tipo, operador_id, operador_nome, entidade, entidade_id, detalhe, "
                   "valor_anterior, valor_novo FROM log_auditoria ORDER BY id DESC LIMIT 1"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), ok ? QStringLiteral("login_sucesso") : QStringLiteral("login_falha"));
    if (ok) {
        QCOMPARE(q.value(1).toInt(), idEsperado);
        QCOMPARE(q.value(2).toString(), nome);
    } else {
        // A refused attempt has no operator, even when a tile was chosen; the tile's id is found
        // only in entidade_id.
        QVERIFY(q.value(1).isNull());
        QVERIFY(q.value(2).isNull());
    }
    QCOMPARE(q.value(3).toString(), QStringLiteral("utilizador"));
    // Null is compared separately, because toInt turns a null into 0 and would hide the difference
    // between no id and id 0.
    QCOMPARE(q.value(4).isNull(), auditEntidadeId.isNull());
    if (!auditEntidadeId.isNull())
        QCOMPARE(q.value(4).toInt(), auditEntidadeId.toInt());
    QCOMPARE(q.value(5).isNull(), auditDetalhe.isNull());
    if (!auditDetalhe.isNull())
        QCOMPARE(q.value(5).toString(), auditDetalhe.toString());
    QVERIFY(q.value(6).isNull());
    QVERIFY(q.value(7).isNull());

    // The audit trail never holds the PIN typed.
    if (!pin.isEmpty())
        QCOMPARE(t.valor(QStringLiteral("SELECT COUNT(*) FROM log_auditoria WHERE "
                                        "instr(COALESCE(detalhe,'') || COALESCE(valor_novo,'') || "
                                        "COALESCE(valor_anterior,''), '%1') > 0").arg(QString(pin).replace("'", "''")))
                     .toInt(),
                 0);
}

// A database from before the one-PIN rule may hold two active users with one
// PIN: typed alone it logs nobody in and says why; with a tile chosen it logs
// in the chosen holder, and nobody else; a holder who cannot log in
// (inactive, no point of sale) makes no difference.
void TstLogin::pinPartilhado_data()
{
    QTest::addColumn<QString>("modo");
    QTest::addColumn<int>("escolhido");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<int>("idEsperado"); // 0 = refused
    QTest::addColumn<QString>("erro");
    // 20 Rui shares Ana's 246810; 21 Lia shares inactive Bruno's 975310; 22
    // Rita shares Eva's 112233 (usa_pos 0).
    QTest::newRow("PIN sozinho partilhado") << "pin" << 0 << "246810" << 0 << "erro.pin_ambiguo";
    QTest::newRow("operador com PIN partilhado") << "operador" << 10 << "246810" << 10 << "";
    QTest::newRow("o outro dono escolhido") << "operador" << 20 << "246810" << 20 << "";
    // Carla is active and may log in, but 246810 is not her PIN. That two others share it changes
    // nothing, so she gets the plain refusal and not the ambiguous one.
    QTest::newRow("operador que não é dono") << "operador" << 14 << "246810" << 0 << "erro.pin_invalido";
    // Bruno holds the same PIN but is inactive, so only Lia matches and the PIN alone is enough.
    QTest::newRow("dono inativo") << "pin" << 0 << "975310" << 21 << "";
    QTest::newRow("dono sem ponto de venda") << "operador" << 22 << "112233" << 22 << "";
}

void TstLogin::pinPartilhado()
{
    QFETCH(QString, modo);
    QFETCH(int, escolhido);
    QFETCH(QString, pin);
    QFETCH(int, idEsperado);
    QFETCH(QString, erro);
    BdTeste t;
    QVERIFY(t.valido());
    criarOperadores(t);
    // These rows go in by SQL because alterarPinProprio refuses a PIN that somebody else already
    // has.
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo) VALUES "
                   "(20, 'Rui', '246810', 1, 1), (21, 'Lia', '975310', 1, 1), (22, 'Rita', '112233', 1, 1)"));
    int id = -5;
    QString nome;
    const bool ok = modo == QLatin1String("pin") ? t.db().autenticar(pin, id, nome)
                                                 : t.db().autenticarOperador(escolhido, pin, id, nome);
    QCOMPARE(ok, idEsperado > 0);
    // A refused login leaves the caller's id untouched, here at -5.
    QCOMPARE(id, ok ? idEsperado : -5);
    if (ok) {
        // group_concat joins the ids of all success rows, so a second login would read as
        // something like 10,20 and fail the comparison. One check therefore proves both who logged
        // in and that it happened once.
        QCOMPARE(t.valor("SELECT group_concat(entidade_id) FROM log_auditoria WHERE tipo = 'login_sucesso'").toInt(),
                 idEsperado);
    } else {
        QCOMPARE(t.db().ultimoErro(), I18n::t(erro));
        QCOMPARE(t.valor("SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'login_sucesso'").toInt(), 0);
        // The ambiguous case is logged as an ordinary login_falha; only the detail tells a shared
        // PIN from a wrong one.
        if (erro == QLatin1String("erro.pin_ambiguo"))
            QCOMPARE(t.valor("SELECT detalhe FROM log_auditoria WHERE tipo = 'login_falha'").toString(),
                     QStringLiteral("PIN de mais do que um utilizador ativo"));
    }
}

// Checks the map handed to QML. A refusal still answers id, nome and pin_alterar with neutral
// values, so the caller reads no details of a user who was not let in.
void TstLogin::loginQmlRecusado()
{
    BdTeste t;
    criarOperadores(t);
    // The first PIN belongs to nobody; the second is Bruno's, typed on Ana's tile. Both maps are
    // built before the loop starts, so each has to carry its own error text.
    for (const QVariantMap &r : {t.db().autenticarQml("000000"), t.db().autenticarOperadorQml(10, "975310")}) {
        QCOMPARE(r.value("ok").toBool(), false);
        QCOMPARE(r.value("id").toInt(), 0);
        QCOMPARE(r.value("nome").toString(), QString());
        QCOMPARE(r.value("pin_alterar").toBool(), false);
        QCOMPARE(r.value("erro").toString(), I18n::t("erro.pin_invalido"));
    }
    // The refusal just before on the same tile does not stop the right PIN from being accepted.
    QVariantMap r = t.db().autenticarOperadorQml(10, "246810");
    QCOMPARE(r.value("ok").toBool(), true);
    QCOMPARE(r.value("id").toInt(), 10);
    QCOMPARE(r.value("nome").toString(), QStringLiteral("Ana"));
    QCOMPARE(r.value("erro").toString(), QString());

    // validarPinQml finds the holder from the PIN alone and gives the name back; an unknown PIN
    // gives an empty name.
    QVariantMap v = t.db().validarPinQml("246810");
    QCOMPARE(v.value("ok").toBool(), true);
    QCOMPARE(v.value("nome").toString(), QStringLiteral("Ana"));
    v = t.db().validarPinQml("999999");
    QCOMPARE(v.value("ok").toBool(), false);
    QCOMPARE(v.value("nome").toString(), QString());
}

// The stored value is trimmed and then must be exactly operador, in lower case. Everything else,
// including a missing key, falls back to pin.
void TstLogin::loginModo_data()
{
    QTest::addColumn<QVariant>("valor"); // invalid = key missing
    QTest::addColumn<QString>("esperado");
    QTest::newRow("sem chave") << QVariant() << "pin";
    QTest::newRow("operador") << QVariant("operador") << "operador";
    QTest::newRow("operador com brancos") << QVariant(" operador\n") << "operador";
    QTest::newRow("maiúscula") << QVariant("Operador") << "pin";
    QTest::newRow("pin") << QVariant("pin") << "pin";
    QTest::newRow("outro") << QVariant("tiles") << "pin";
}

void TstLogin::loginModo()
{
    QFETCH(QVariant, valor);
    QFETCH(QString, esperado);
    BdTeste t;
    // Removed first so that the row without a value really runs with no key, whatever the database
    // started with.
    QVERIFY(t.exec("DELETE FROM config WHERE chave = 'login_modo'"));
    if (valor.isValid())
        QVERIFY(t.db().configSet("login_modo", valor.toString()));
    QCOMPARE(t.db().loginModoQml(), esperado);
}

void TstLogin::operadoresDosMosaicos()
{
    BdTeste t;
    criarOperadores(t);
    // Abel is given neither usa_pos nor ativo, so his place in the list rests on the column
    // defaults. His id is the highest and his name the first, which separates ordering by name
    // from ordering by id.
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code) VALUES (15, 'Abel', '864209')"));
    QStringList nomes;
    for (const OperadorLogin &o : t.db().operadoresLogin())
        nomes << QStringLiteral("%1:%2").arg(o.id).arg(o.nome);
    // Ordered by name; inactive, usa_pos 0 and empty-PIN users are left out.
    QCOMPARE(nomes, QStringList({"15:Abel", "10:Ana", "14:Carla", "1:Gerente"}));

    // The QML list holds the same four users in the same order, so index 1 is Ana.
    const QVariantList lista = t.db().listarOperadoresLoginQml();
    QCOMPARE(lista.size(), 4);
    QCOMPARE(lista.at(1).toMap().value("id").toInt(), 10);
    QCOMPARE(lista.at(1).toMap().value("nome").toString(), QStringLiteral("Ana"));
}

// Rows: who changes, current PIN typed, new PIN typed, the refusal key
// (empty = accepted). The checks run in order: current, form, same, weak, in use.
void TstLogin::alterarPin_data()
{
    QTest::addColumn<int>("operador");
    QTest::addColumn<QString>("atual");
    QTest::addColumn<QString>("novo");
    QTest::addColumn<QString>("chave");

    // Weak means exactly one digit repeated or a straight run of six. A run that wraps past 9,
    // such as 890123, or one with its last digit off, such as 123457, is accepted.
    const QString fraco = QStringLiteral("erro.pin_fraco");
    // The twenty weak PINs: one repeated digit, six-digit runs up and down.
    for (int d = 0; d <= 9; ++d)
        QTest::addRow("fraco repetido %d", d) << 10 << "246810" << QString(6, QChar('0' + d)) << fraco;
    // Five starts are all that fit: s = 0 gives 012345 and 987654, s = 4 gives 456789 and 543210.
    // With s = 5 the last step would leave the digits.
    for (int s = 0; s <= 4; ++s) {
        QString sobe, desce;
        for (int i = 0; i < 6; ++i) {
            sobe += QChar('0' + s + i);
            desce += QChar('9' - s - i);
        }
        QTest::addRow("fraco sobe %s", qPrintable(sobe)) << 10 << "246810" << sobe << fraco;
        QTest::addRow("fraco desce %s", qPrintable(desce)) << 10 << "246810" << desce << fraco;
    }
    // Near misses are accepted.
    for (const char *p : {"890123", "109876", "223344", "121212", "123457", "012346", "987653", "111112",
                          "211111", "135792", "654320"})
        QTest::addRow("aceite %s", p) << 10 << "246810" << QString::fromLatin1(p) << QString();
    // Both PINs are trimmed before they are compared and stored, so 839201 is what ends up in the
    // table.
    QTest::newRow("aceite com brancos aparados") << 10 << " 246810 " << "  839201\t" << QString();
    // Eva cannot log in at the point of sale, but being active with a PIN is enough to change it.
    QTest::newRow("usa_pos 0 pode alterar") << 12 << "112233" << "839201" << QString();

    // The refusal says what is wrong: the length, or a character that is not 0 to 9.
    const QString tamanho = QStringLiteral("erro.pin_tamanho");
    QTest::newRow("5 dígitos") << 10 << "246810" << "83920" << tamanho;
    QTest::newRow("7 dígitos") << 10 << "246810" << "8392011" << tamanho;
    QTest::newRow("vazio") << 10 << "246810" << "" << tamanho;
    // The built-in PIN is too short to be chosen, so nobody can go back to it through this route.
    QTest::newRow("4 dígitos (PIN inicial)") << 10 << "246810" << TARVELO_PIN_GESTOR_INICIAL << tamanho;
    // The seven digits also form a run, but the form is checked before weakness, so the length is
    // what gets reported.
    QTest::newRow("fraco e com 7") << 10 << "246810" << "1234567" << tamanho;
    const QString numerico = QStringLiteral("erro.pin_numerico");
    QTest::newRow("letra") << 10 << "246810" << "83a201" << numerico;
    QTest::newRow("sinal") << 10 << "246810" << "-83920" << numerico;
    QTest::newRow("espaço no meio") << 10 << "246810" << "839 01" << numerico;
    // Both things are wrong here and the character wins over the length.
    QTest::newRow("letra e 4 de comprimento") << 10 << "246810" << "12a4" << numerico;
    // Six digits of other scripts: no keypad types them, so no login would match.
    QTest::newRow("algarismos árabes-índicos") << 10 << "246810" << QString::fromUtf8("٣٨٢٩١٧") << numerico;
    QTest::newRow("algarismos de largura total") << 10 << "246810" << QString::fromUtf8("８３９２０１") << numerico;
    // Each of these digits takes two QChars, so the text has size 12. The answer is still about
    // the character, because that check comes before the length.
    QTest::newRow("algarismos fora do BMP")
        << 10 << "246810" << QString::fromUtf8("\U0001D7D0\U0001D7D5\U0001D7D2\U0001D7D7\U0001D7D3\U0001D7CF")
        << numerico;

    const QString invalido = QStringLiteral("erro.pin_invalido");
    QTest::newRow("atual errado") << 10 << "246811" << "839201" << invalido;
    // The current PIN is checked first, so someone who does not know it learns nothing about the
    // form of the new one.
    QTest::newRow("atual errado e novo mal formado") << 10 << "246811" << "12" << invalido;
    // 111111 is a valid PIN, but Carla's; the current PIN must belong to the operator making the
    // change.
    QTest::newRow("atual de outro") << 10 << "111111" << "839201" << invalido;
    QTest::newRow("inativo") << 11 << "975310" << "839201" << invalido;
    // An empty stored PIN cannot be confirmed by typing nothing, so Zé cannot give himself a PIN
    // this way.
    QTest::newRow("PIN guardado vazio") << 13 << "" << "839201" << invalido;
    QTest::newRow("inexistente") << 99 << "246810" << "839201" << invalido;

    QTest::newRow("igual ao atual") << 10 << "246810" << "246810" << "erro.pin_igual_anterior";
    // Carla's old PIN is weak as well, and the row fixes the order: same as before is reported
    // ahead of weak.
    QTest::newRow("igual ao atual e fraco") << 14 << "111111" << "111111" << "erro.pin_igual_anterior";
    QTest::newRow("em uso por ativo") << 10 << "246810" << "112233" << "erro.pin_em_uso";
    // An inactive user keeps the PIN reserved. If Ana could take it, activating Bruno again would
    // leave two active users with one PIN.
    QTest::newRow("em uso por inativo") << 10 << "246810" << "975310" << "erro.pin_em_uso";
}

void TstLogin::alterarPin()
{
    QFETCH(int, operador);
    QFETCH(QString, atual);
    QFETCH(QString, novo);
    QFETCH(QString, chave);

    BdTeste t;
    QVERIFY(t.valido());
    criarOperadores(t);
    // The marks start as the opposite of what a successful change leaves, 0 and 1, so both a
    // change and a refusal that touches nothing can be seen.
    QVERIFY(t.exec("UPDATE utilizadores SET pin_alterar = 1, sync_pendente = 0"));
    const QString antes = t.valor(QStringLiteral("SELECT pin_code FROM utilizadores WHERE id = %1").arg(operador)).toString();
    const int auditAntes = t.valor("SELECT COUNT(*) FROM log_auditoria").toInt();

    // Created before the call so that it captures what the change writes to the log.
    CapturaLog log;
    QString erro = QStringLiteral("intacto");
    const bool ok = t.db().alterarPinProprio(operador, atual, novo, erro);
    QCOMPARE(ok, chave.isEmpty());

    QSqlQuery q(t.db().ligacao());
    q.prepare("SELECT pin_code, pin_alterar, sync_pendente FROM utilizadores WHERE id = ?");
    q.addBindValue(operador);
    QVERIFY(q.exec());
    // Operator 99 has no row, so the checks on the stored values are skipped for it.
    const bool existe = q.next();
    if (ok) {
        // A success does not write to erro; the text set before the call must still be there.
        QCOMPARE(erro, QStringLiteral("intacto"));
        QVERIFY(existe);
        // The change stores the new PIN, clears the mandatory mark and sets sync_pendente in the
        // same row.
        QCOMPARE(q.value(0).toString(), novo.trimmed());
        QCOMPARE(q.value(1).toInt(), 0);
        QCOMPARE(q.value(2).toInt(), 1);
        QCOMPARE(t.valor("SELECT COUNT(*) FROM log_auditoria").toInt(), auditAntes + 1);
        QSqlQuery a(t.db().ligacao());
        QVERIFY(a.exec("SELECT tipo, operador_id, entidade, entidade_id, detalhe FROM log_auditoria "
                       "ORDER BY id DESC LIMIT 1") && a.next());
        QCOMPARE(a.value(0).toString(), QStringLiteral("pin_alterado"));
        QCOMPARE(a.value(1).toInt(), operador);
        QCOMPARE(a.value(2).toString(), QStringLiteral("utilizador"));
        QCOMPARE(a.value(3).toInt(), operador);
        QCOMPARE(a.value(4).toString(), QStringLiteral("PIN alterado pelo próprio operador"));
        // The new PIN logs in (when the user may log in), the old one no longer.
        int id = 0;
        QString nome;
        // Only Ana is tried, since Eva has usa_pos 0 and would be refused with any PIN.
        if (operador == 10) {
            QVERIFY(t.db().autenticar(novo.trimmed(), id, nome));
            QVERIFY(!t.db().autenticar(antes, id, nome));
        }
    } else {
        QCOMPARE(erro, I18n::t(chave));
        if (existe) {
            QCOMPARE(q.value(0).toString(), antes);
            QCOMPARE(q.value(1).toInt(), 1);
            QCOMPARE(q.value(2).toInt(), 0);
        }
        // Unlike a refused login, a refused change leaves no audit row.
        QCOMPARE(t.valor("SELECT COUNT(*) FROM log_auditoria").toInt(), auditAntes);
    }
    // Error texts are fixed translations (checked above); no PIN reaches the log.
    for (const QString &p : {atual.trimmed(), novo.trimmed()}) {
        // Short values are skipped: two digits such as 12 could turn up in a log message by
        // chance, and an empty text says nothing.
        if (p.size() >= 4)
            QVERIFY(!log.contem(p));
    }

    // The QML variant is called only after a refusal, which has left the row as it was, so the
    // same input must fail the same way. After a success the current PIN would no longer match.
    if (!ok) {
        const QVariantMap r = t.db().alterarPinProprioQml(operador, atual, novo);
        QCOMPARE(r.value("ok").toBool(), false);
        QCOMPARE(r.value("erro").toString(), I18n::t(chave));
    }
}

// A store that fails reports the database's text; the old PIN stays valid.
void TstLogin::alterarPinFalhaAGravar()
{
    BdTeste t;
    criarOperadores(t);
    QVERIFY(t.exec("UPDATE utilizadores SET pin_alterar = 1 WHERE id = 10"));
    // Reads still work with this trigger, so the PIN checks pass and the failure falls on the
    // store itself. It has to come after the UPDATE above, which it would block as well.
    QVERIFY(t.exec("CREATE TRIGGER bloqueia BEFORE UPDATE ON utilizadores BEGIN SELECT RAISE(ABORT, 'escrita bloqueada'); END"));
    CapturaLog log;
    QString erro;
    QVERIFY(!t.db().alterarPinProprio(10, "246810", "839201", erro));
    QVERIFY(erro.contains("escrita bloqueada"));
    QCOMPARE(t.db().ultimoErro(), erro);
    QVERIFY(!erro.contains("839201"));
    QVERIFY(!log.contem("839201"));
    QVERIFY(!log.contem("246810"));
    QCOMPARE(t.valor("SELECT pin_code FROM utilizadores WHERE id = 10").toString(), QStringLiteral("246810"));
    QCOMPARE(t.valor("SELECT pin_alterar FROM utilizadores WHERE id = 10").toInt(), 1);
    // The trigger does not cover log_auditoria, so an audit row could have been written; none may
    // claim a change that was not stored.
    QCOMPARE(t.valor("SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'pin_alterado'").toInt(), 0);
    const QVariantMap r = t.db().alterarPinProprioQml(10, "246810", "839201");
    QCOMPARE(r.value("ok").toBool(), false);
    QVERIFY(r.value("erro").toString().contains("escrita bloqueada"));
}

// Rows: the setting, the user's mark and PIN, and whether a change is due.
void TstLogin::pendente_data()
{
    QTest::addColumn<QVariant>("reforcada"); // invalid = key missing
    QTest::addColumn<QVariant>("marca");     // invalid = NULL
    QTest::addColumn<QString>("pin");
    QTest::addColumn<bool>("esperado");

    const QString pinInicial = QStringLiteral(TARVELO_PIN_GESTOR_INICIAL);
    // A change is due in two cases: the setting, once trimmed, is 1 and the mark is 1, or the
    // stored PIN is the built-in one. The second holds with the setting off and without a mark.
    QTest::newRow("desligada, marcado") << QVariant("0") << QVariant(1) << "246810" << false;
    QTest::newRow("sem chave, marcado") << QVariant() << QVariant(1) << "246810" << false;
    QTest::newRow("ligada, marcado") << QVariant("1") << QVariant(1) << "246810" << true;
    QTest::newRow("ligada com brancos, marcado") << QVariant(" 1 ") << QVariant(1) << "246810" << true;
    // Only the text 1 turns the setting on; other words for true count as off.
    QTest::newRow("ligada 'true', marcado") << QVariant("true") << QVariant(1) << "246810" << false;
    QTest::newRow("ligada, não marcado") << QVariant("1") << QVariant(0) << "246810" << false;
    QTest::newRow("ligada, marca NULL") << QVariant("1") << QVariant() << "246810" << false;
    QTest::newRow("desligada, PIN inicial") << QVariant("0") << QVariant(0) << pinInicial << true;
    QTest::newRow("ligada, PIN inicial") << QVariant("1") << QVariant() << pinInicial << true;
    // The stored PIN is compared exactly, so with a space after it it is no longer the built-in
    // one.
    QTest::newRow("desligada, PIN inicial com espaço") << QVariant("0") << QVariant(0) << pinInicial + " " << false;
}

void TstLogin::pendente()
{
    QFETCH(QVariant, reforcada);
    QFETCH(QVariant, marca);
    QFETCH(QString, pin);
    QFETCH(bool, esperado);

    BdTeste t;
    // Cleared first so that a row without a value tests the missing key and not a seeded setting.
    QVERIFY(t.exec("DELETE FROM config WHERE chave = 'seguranca_reforcada'"));
    if (reforcada.isValid())
        QVERIFY(t.db().configSet("seguranca_reforcada", reforcada.toString()));
    QSqlQuery q(t.db().ligacao());
    QVERIFY(q.prepare("INSERT INTO utilizadores (id, nome, pin_code, pin_alterar) VALUES (20, 'Rita', ?, ?)"));
    q.addBindValue(pin);
    // A typed null is bound so that the column really holds NULL; leaving the column out would
    // give its default instead.
    q.addBindValue(marca.isValid() ? marca : QVariant(QMetaType(QMetaType::Int)));
    QVERIFY(q.exec());
    QCOMPARE(t.db().segurancaReforcada(), reforcada.isValid() && reforcada.toString().trimmed() == "1");
    QCOMPARE(t.db().pinAlterarPendente(20), esperado);
    // An unknown user has nothing to change. That is an answer from a working query, unlike the
    // failures tested in pendenteSemResposta.
    QCOMPARE(t.db().pinAlterarPendente(99), false);
}

// A check that cannot be made keeps the mandatory change.
void TstLogin::pendenteSemResposta_data()
{
    QTest::addColumn<QString>("avaria");
    QTest::newRow("coluna em falta") << "ALTER TABLE utilizadores RENAME COLUMN pin_alterar TO outra";
    QTest::newRow("tabela em falta") << "ALTER TABLE utilizadores RENAME TO utilizadores_velhos";
    // The empty text stands for closing the connection, which has no SQL statement of its own.
    QTest::newRow("ligacao fechada") << QString();
}

void TstLogin::pendenteSemResposta()
{
    QFETCH(QString, avaria);
    BdTeste t;
    QVERIFY(t.db().configSet("seguranca_reforcada", "1"));
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, pin_alterar) VALUES (20, 'Rita', '580913', 0)"));
    // With mark 0 and an ordinary PIN no change is due, so the true expected at the end can come
    // only from the failed check.
    QCOMPARE(t.db().pinAlterarPendente(20), false);
    if (avaria.isEmpty())
        t.db().fechar();
    else
        QVERIFY(t.exec(avaria));
    // Not knowing counts as due: answering false here would let a user with a mandatory change
    // skip it whenever the database fails.
    QCOMPARE(t.db().pinAlterarPendente(20), true);
}

// The seeded manager logs in with the built-in PIN and must replace it.
void TstLogin::pinInicialObrigaAlterar()
{
    BdTeste t;
    QVERIFY(t.valido());
    // Reinforced security is off, so the duty to change comes from the built-in PIN alone.
    QCOMPARE(t.db().segurancaReforcada(), false);
    QVariantMap r = t.db().autenticarQml(TARVELO_PIN_GESTOR_INICIAL);
    QCOMPARE(r.value("ok").toBool(), true);
    const int id = r.value("id").toInt();
    QVERIFY(id > 0);
    QCOMPARE(r.value("pin_alterar").toBool(), true);

    QString erro;
    // The built-in PIN is accepted as the current one although it would be refused as a new one:
    // the form rules apply only to the new PIN.
    QVERIFY2(t.db().alterarPinProprio(id, TARVELO_PIN_GESTOR_INICIAL, "580913", erro), qPrintable(erro));
    QCOMPARE(t.db().pinAlterarPendente(id), false);
    r = t.db().autenticarQml("580913");
    QCOMPARE(r.value("ok").toBool(), true);
    QCOMPARE(r.value("pin_alterar").toBool(), false);
    // The built-in PIN stops working once replaced.
    QCOMPARE(t.db().autenticarQml(TARVELO_PIN_GESTOR_INICIAL).value("ok").toBool(), false);
}

void TstLogin::marcarTodos()
{
    BdTeste t;
    criarOperadores(t);
    // Both columns are cleared so that every 1 found afterwards was set by marcarTodosPinAlterar.
    QVERIFY(t.exec("UPDATE utilizadores SET pin_alterar = 0, sync_pendente = 0"));
    t.db().marcarTodosPinAlterar();
    // Active users with a PIN: the manager, Ana, Eva, Carla.
    QCOMPARE(t.valor("SELECT group_concat(id) FROM (SELECT id FROM utilizadores "
                     "WHERE pin_alterar = 1 AND sync_pendente = 1 ORDER BY id)").toString(),
             QStringLiteral("1,10,12,14"));
    // The two left alone are Bruno, who is inactive, and Zé, whose PIN is empty.
    QCOMPARE(t.valor("SELECT COUNT(*) FROM utilizadores WHERE pin_alterar = 0 AND sync_pendente = 0").toInt(), 2);

    // The marks count only while reinforced security is on.
    QCOMPARE(t.db().pinAlterarPendente(10), false);
    QVERIFY(t.db().configSet("seguranca_reforcada", "1"));
    // The login itself goes through and only reports that a change is due; a refused login would
    // answer false here.
    QVariantMap r = t.db().autenticarQml("246810");
    QCOMPARE(r.value("pin_alterar").toBool(), true);
    const QVariantMap m = t.db().alterarPinProprioQml(10, "246810", "839201");
    QCOMPARE(m.value("ok").toBool(), true);
    QCOMPARE(m.value("erro").toString(), QString());
    // The setting is still on, so this false shows that the change cleared Ana's mark.
    QCOMPARE(t.db().pinAlterarPendente(10), false);

    // A failed mass mark warns and changes nothing.
    QVERIFY(t.exec("UPDATE utilizadores SET pin_alterar = 0"));
    // The marks are reset before the trigger exists, because it blocks every UPDATE on the table,
    // the reset included.
    QVERIFY(t.exec("CREATE TRIGGER bloqueia BEFORE UPDATE ON utilizadores BEGIN SELECT RAISE(ABORT, 'x'); END"));
    CapturaLog log;
    t.db().marcarTodosPinAlterar();
    QVERIFY(log.contem("DB: marcarTodosPinAlterar falhou —"));
    QCOMPARE(t.valor("SELECT COUNT(*) FROM utilizadores WHERE pin_alterar = 1").toInt(), 0);
}

// The guiless variant runs on a QCoreApplication, so the tests need no display. The moc include
// after it is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstLogin)
#include "tst_login.moc"
