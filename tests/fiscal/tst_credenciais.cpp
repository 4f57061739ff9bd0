/*
 * Checks how a web service login and a demo switch are kept for a shop database, and the
 * AES-256-CBC text format that holds the password. The cipher tests call ATSeriesWebService
 * directly, while the others open a test database, act through DatabaseManager and then look at
 * the raw config rows and the key file as well as the returned values. The encryption key lives in
 * a file in the data folder, not in the database, so init must point that folder at a fresh
 * temporary place before a test touches the key, and cleanup takes it away. Failures are forced
 * from outside, with SQLite triggers, odd objects at the key path or a held write reservation, to
 * show that a refused save leaves the old values.
 */
#include "TestSupport.h"

#include "app/Pastas.h"
#include "at/ATSeriesWebService.h"
#include "db/DatabaseManager.h"
#include "db/TransacaoBd.h"
#include "i18n/I18n.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QtTest>

#include <openssl/evp.h>

#include <memory>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {
// 32 bytes (AES-256 test key of NIST SP 800-38A) and a stored text made for it
// by another AES implementation, with the IV 00..0f.
const QString kChaveNist = QStringLiteral("YD3rEBXKcb4rc67whX13gR81LAc7YQjXLZgQowkU3/Q=");
// The 64 characters decode to 48 bytes: the 16-byte IV first, then two blocks of ciphertext.
const QString kCifradoNist = QStringLiteral("AAECAwQFBgcICQoLDA0OD7vYEn0BeKZce9Z6JtQDs1ZCoTSoPW+gLdW+HmjB5gjD");
// 16 characters but 18 bytes in UTF-8, because the euro sign takes three, so the padded text fills
// two blocks.
const QString kClaroNist = QStringLiteral("Palavra-passe €1");

// Builds a Base64 key from one repeated byte. Sizes other than 32 give keys that must be refused,
// and a different letter gives a different valid key. 32 bytes become 44 characters.
QString chaveDeBytes(int n, char c = 'k')
{
    return QString::fromLatin1(QByteArray(n, c).toBase64());
}

// The stored form of any bytes (not only UTF-8 text) under a fixed IV.
QString cifrarBytes(const QByteArray &claro, const QString &chaveB64, const QByteArray &iv)
{
    // OpenSSL takes the key and IV as bare pointers and reads 32 and 16 bytes from them, so
    // callers must pass a 32-byte key and a 16-byte IV.
    const QByteArray chave = QByteArray::fromBase64(chaveB64.toLatin1());
    // Padding adds 1 to 16 bytes, so 32 spare bytes are more than enough. The unused tail is cut
    // off below.
    QByteArray cifrado(claro.size() + 32, '\0');
    int n1 = 0, n2 = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char *>(chave.constData()),
                       reinterpret_cast<const unsigned char *>(iv.constData()));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(cifrado.data()), &n1,
                      reinterpret_cast<const unsigned char *>(claro.constData()), int(claro.size()));
    // Writes the padded last block right after the n1 bytes already produced. For the 7 bytes of
    // "segredo", n1 is 0 and the whole output, 16 bytes, comes from this call.
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(cifrado.data()) + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    // The IV goes in front of the ciphertext, the layout that decifrarPassword expects, and only
    // the n1 + n2 bytes really written are kept.
    return QString::fromLatin1((iv + cifrado.left(n1 + n2)).toBase64());
}
} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot
// with the same name, and init and cleanup run around each row, so rows share neither key file nor
// folder.
class TstCredenciais : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // cipher
    void cifraIdaEVolta_data();
    void cifraIdaEVolta();
    void cifraConhecida();
    void cifraTamanhos_data();
    void cifraTamanhos();
    void cifraEntradasInvalidas();
    void cifraOutraChave();
    void decifraSoUtf8_data();
    void decifraSoUtf8();

    // demo store
    void modoDemo_data();
    void modoDemo();
    void sincronismo_data();
    void sincronismo();
    void definirDemo();

    // credentials
    void formatoUtilizador_data();
    void formatoUtilizador();
    void gravarELer();
    void chaveCriadaUmaVez();
    void passwordVazia();
    void ambiente();
    void limparEAntigas();
    void chaveAntigaNaConfiguracao();
    void chaveIlegivelSubstituida();
    void chaveNovaApagaCifradas_data();
    void chaveNovaApagaCifradas();
    void chaveNovaSemApagarNaoGrava();
    void ficheiroChaveRecusado_data();
    void ficheiroChaveRecusado();
    void chaveAbertaFicaSoDoDono();
    void chaveSemFicheiro();
    void escritaFalha();
    void semTransacaoNadaGravado();
    void passwordNuncaExposta();

private:
    std::unique_ptr<QTemporaryDir> m_raiz;
    // Worked out on every call because the data folder changes with each init. A value kept from
    // one test would point into a deleted folder.
    static QString caminhoChave() { return pastaDados() + "/at_ws_local_key"; }
};

void TstCredenciais::init()
{
    // The data folder (installation key) follows APPIMAGE: a fresh one per test.
    m_raiz = std::make_unique<QTemporaryDir>();
    QVERIFY(m_raiz->isValid());
    // Must be set before a test opens a database or asks for the key. No file is created at this
    // path here.
    qputenv("APPIMAGE", (m_raiz->path() + "/app/TarveloPOS.AppImage").toUtf8());
}

void TstCredenciais::cleanup()
{
    // Unset before the folder is deleted, so the variable does not outlive the place it names.
    // Resetting the pointer then removes the folder with its key file.
    qunsetenv("APPIMAGE");
    m_raiz.reset();
}

// ---- cipher ----

void TstCredenciais::cifraIdaEVolta_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("ascii") << "segredo";
    QTest::newRow("nao ascii") << QStringLiteral("pässwörd € 漢字");
    QTest::newRow("um caracter") << "x";
    QTest::newRow("longa") << QString(200, 'z');
}

void TstCredenciais::cifraIdaEVolta()
{
    QFETCH(QString, password);
    const QString chave = chaveDeBytes(32);
    // The same password is encrypted twice so that the two texts can be compared. Equal texts
    // would show which passwords are the same.
    const QString a = ATSeriesWebService::cifrarPassword(password, chave);
    const QString b = ATSeriesWebService::cifrarPassword(password, chave);
    QVERIFY(!a.isEmpty());
    QVERIFY(a != b); // a new IV each time
    QCOMPARE(ATSeriesWebService::decifrarPassword(a, chave), password);
    QCOMPARE(ATSeriesWebService::decifrarPassword(b, chave), password);
    // Characters outside the Base64 alphabet in the key text are skipped.
    QCOMPARE(ATSeriesWebService::decifrarPassword(a, " " + chave.left(10) + "\n" + chave.mid(10)), password);
}

void TstCredenciais::cifraConhecida()
{
    // A round trip alone would still pass if both directions shared the same mistake in layout or
    // padding. Text made elsewhere pins the format itself.
    QCOMPARE(ATSeriesWebService::decifrarPassword(kCifradoNist, kChaveNist), kClaroNist);
    // The IV is new on each call, so the result cannot be compared with the fixed text. Its size
    // can: 18 bytes are padded to 32, and the IV adds 16.
    const QByteArray c = QByteArray::fromBase64(ATSeriesWebService::cifrarPassword(kClaroNist, kChaveNist).toLatin1());
    QCOMPARE(c.size(), 16 + 32);
}

void TstCredenciais::cifraTamanhos_data()
{
    // Sizes around the block limit. 15 bytes pad to 16, and with the IV make 32 bytes or 44
    // characters. 16 bytes need a whole extra block of padding, so 32 + 16 = 48 bytes or 64
    // characters. 31 bytes give the same 64, and 32 bytes give 48 + 16 = 64 bytes or 88
    // characters.
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("base64");
    QTest::newRow("15") << 15 << 44;
    QTest::newRow("16") << 16 << 64;
    QTest::newRow("31") << 31 << 64;
    QTest::newRow("32") << 32 << 88;
}

void TstCredenciais::cifraTamanhos()
{
    QFETCH(int, bytes);
    QFETCH(int, base64);
    QCOMPARE(ATSeriesWebService::cifrarPassword(QString(bytes, 'p'), chaveDeBytes(32)).size(), base64);
}

void TstCredenciais::cifraEntradasInvalidas()
{
    const QString chave = chaveDeBytes(32);
    const QString cifrado = ATSeriesWebService::cifrarPassword("segredo", chave);
    // An empty password gives an empty text, not an encrypted block of padding, so an empty stored
    // value can stand for no password.
    QCOMPARE(ATSeriesWebService::cifrarPassword("", chave), QString());
    // 31 and 33 sit on either side of the one accepted length, 32. 16 bytes would be a proper
    // AES-128 key and must still be refused, and 0 is the empty key text.
    for (int n : {0, 16, 31, 33}) {
        QCOMPARE(ATSeriesWebService::cifrarPassword("segredo", chaveDeBytes(n)), QString());
        QCOMPARE(ATSeriesWebService::decifrarPassword(cifrado, chaveDeBytes(n)), QString());
    }
    QCOMPARE(ATSeriesWebService::decifrarPassword("", chave), QString());
    // Only an IV, no ciphertext.
    QCOMPARE(ATSeriesWebService::decifrarPassword(QString::fromLatin1(QByteArray(16, 'i').toBase64()), chave), QString());
    // Ciphertext that is not a whole block.
    const QByteArray dados = QByteArray::fromBase64(cifrado.toLatin1());
    // "segredo" is stored as 16 + 16 = 32 bytes. Dropping one leaves 15 bytes of ciphertext, which
    // cannot be decrypted as a block.
    QCOMPARE(ATSeriesWebService::decifrarPassword(QString::fromLatin1(dados.left(dados.size() - 1).toBase64()), chave),
             QString());
}

void TstCredenciais::cifraOutraChave()
{
    // Another key never gives the password back, whatever the vector.
    for (int i = 0; i < 64; ++i) {
        // A wrong key yields random-looking bytes, and about one block in 256 happens to end in
        // valid padding. Trying 64 IVs gives that case a chance to appear, and fixed IVs keep the
        // result the same on every run.
        const QByteArray iv(16, char(i));
        const QString cifrado = cifrarBytes("segredo", chaveDeBytes(32, 'a'), iv);
        // Proves that the text is good under its own key, so the empty result on the next line can
        // only come from the other key.
        QCOMPARE(ATSeriesWebService::decifrarPassword(cifrado, chaveDeBytes(32, 'a')), QStringLiteral("segredo"));
        QCOMPARE(ATSeriesWebService::decifrarPassword(cifrado, chaveDeBytes(32, 'b')), QString());
    }
}

void TstCredenciais::decifraSoUtf8_data()
{
    QTest::addColumn<QByteArray>("claro");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("ascii") << QByteArray("abc") << "abc";
    // The literal is split because a hex escape takes in every hex digit that follows, and the 1
    // would become part of it. The "byte ff" row is split before "cd" for the same reason.
    QTest::newRow("euro") << QByteArray("\xe2\x82\xac" "1") << QString::fromUtf8("\xe2\x82\xac" "1");
    // A leading byte order mark belongs to the password and must come back as U+FEFF, although
    // UTF-8 decoders often drop it.
    QTest::newRow("BOM guardado") << QByteArray("\xef\xbb\xbf" "x") << QString(QChar(0xfeff)) + "x";
    QTest::newRow("byte ff") << QByteArray("ab\xff" "cd") << QString();
    QTest::newRow("continuacao solta") << QByteArray("\x80") << QString();
    // Two bytes that spell "/" (0x2F) in a longer form than needed, which UTF-8 forbids.
    QTest::newRow("forma longa") << QByteArray("\xc0\xaf") << QString();
    // The three bytes encode U+D800, half of a surrogate pair, which is not a character of its
    // own.
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << QString();
    // The first two of the three bytes of the euro sign. The valid "abc" before them must not be
    // returned on its own.
    QTest::newRow("sequencia cortada") << QByteArray("abc\xe2\x82") << QString();
}

void TstCredenciais::decifraSoUtf8()
{
    // Bytes that pass the padding check but are not UTF-8 (what a replaced
    // key yields now and then) are no password.
    QFETCH(QByteArray, claro);
    QFETCH(QString, esperado);
    const QString chave = chaveDeBytes(32, 'u');
    QCOMPARE(ATSeriesWebService::decifrarPassword(cifrarBytes(claro, chave, QByteArray(16, '\x07')), chave), esperado);
}

// ---- demo store ----

void TstCredenciais::modoDemo_data()
{
    // Demo mode is on for the exact text "1" alone. The value is neither trimmed nor read as a
    // number, so " 1" and "01" leave it off.
    QTest::addColumn<QString>("valor");
    QTest::addColumn<bool>("demo");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("espaco 1") << " 1" << false;
    QTest::newRow("true") << "true" << false;
    QTest::newRow("01") << "01" << false;
    QTest::newRow("0") << "0" << false;
}

void TstCredenciais::modoDemo()
{
    QFETCH(QString, valor);
    QFETCH(bool, demo);
    BdTeste t;
    QVERIFY(t.valido());
    // A new database starts outside demo mode, so a true result further down comes from the value
    // stored here.
    QCOMPARE(t.db().modoDemo(), false);
    QVERIFY(t.db().configSet("modo_demo", valor));
    QCOMPARE(t.db().modoDemo(), demo);
    // The map handed to QML must agree with the direct call for the same stored value.
    QCOMPARE(t.db().modoDemoInfoQml().value("demo").toBool(), demo);
}

void TstCredenciais::sincronismo_data()
{
    // Synchronisation counts as configured when URL, key and a usable shop number are all present.
    // Each refused row spoils just one of the three.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("chave");
    QTest::addColumn<QString>("loja");
    QTest::addColumn<bool>("sincronizado");
    QTest::newRow("completo") << "https://central" << "k1" << "3" << true;
    QTest::newRow("loja 0") << "https://central" << "k1" << "0" << false;
    QTest::newRow("loja vazia") << "https://central" << "k1" << "" << false;
    QTest::newRow("loja texto") << "https://central" << "k1" << "x" << false;
    // 4294967296 is 2^32, one more than 32 bits can hold. Cut to 32 bits it would be 0, so it must
    // be refused as out of range.
    QTest::newRow("loja fora de 32 bits") << "https://central" << "k1" << "4294967296" << false;
    QTest::newRow("sem url") << "" << "k1" << "3" << false;
    QTest::newRow("sem chave") << "https://central" << "" << "3" << false;
}

void TstCredenciais::sincronismo()
{
    QFETCH(QString, url);
    QFETCH(QString, chave);
    QFETCH(QString, loja);
    QFETCH(bool, sincronizado);
    BdTeste t;
    QVERIFY(t.valido());
    QVERIFY(t.db().configSet("sync_servidor_url", url));
    QVERIFY(t.db().configSet("sync_api_key", chave));
    QVERIFY(t.db().configSet("sync_loja_id", loja));
    QCOMPARE(t.db().syncConfigurado(), sincronizado);
    // The local demo switch can be edited exactly when synchronisation is not configured.
    QCOMPARE(t.db().modoDemoInfoQml().value("editavel").toBool(), !sincronizado);
}

void TstCredenciais::definirDemo()
{
    BdTeste t;
    QVERIFY(t.valido());
    // Users 50 and 51 differ in super_user, the flag that decides who may change the demo mode.
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, super_user, ativo) VALUES (50, 'Admin', '', 1, 1)"));
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, super_user, ativo) VALUES (51, 'Caixa', '', 0, 1)"));

    QVariantMap r = t.db().definirModoDemoLocalQml(51, true);
    QCOMPARE(r.value("ok").toBool(), false);
    QCOMPARE(r.value("erro").toString(), I18n::t("gestao.config_util_super_admin_aviso"));
    // Id 0 matches neither of the users inserted above and is refused like the cashier.
    QCOMPARE(t.db().definirModoDemoLocalQml(0, true).value("ok").toBool(), false);
    QCOMPARE(t.db().modoDemo(), false);

    r = t.db().definirModoDemoLocalQml(50, true);
    QCOMPARE(r.value("ok").toBool(), true);
    QVERIFY(!r.contains("erro"));
    QCOMPARE(t.db().configStr("modo_demo"), QStringLiteral("1"));
    r = t.db().definirModoDemoLocalQml(50, false);
    QCOMPARE(r.value("ok").toBool(), true);
    // Switching off writes "0" and keeps the row. The trigger below needs that row, since it fires
    // on updates.
    QCOMPARE(t.db().configStr("modo_demo"), QStringLiteral("0"));

    // Makes SQLite refuse a write that is otherwise allowed, so the error path can be seen with a
    // user who has the right to save.
    QVERIFY(t.exec("CREATE TRIGGER recusa BEFORE UPDATE ON config WHEN NEW.chave = 'modo_demo' "
                   "BEGIN SELECT RAISE(ABORT, 'escrita recusada'); END"));
    r = t.db().definirModoDemoLocalQml(50, true);
    QCOMPARE(r.value("ok").toBool(), false);
    QVERIFY(!r.value("erro").toString().isEmpty());
    // The refused write must leave the stored "0" in force, not just report an error.
    QCOMPARE(t.db().modoDemo(), false);
    // Dropped so that the refusal in the next part comes from the synchronisation rule and not
    // from the trigger.
    QVERIFY(t.exec("DROP TRIGGER recusa"));

    // With synchronisation the back office decides.
    QVERIFY(t.db().configSet("sync_servidor_url", "https://central"));
    QVERIFY(t.db().configSet("sync_api_key", "k"));
    QVERIFY(t.db().configSet("sync_loja_id", "7"));
    // Even the super user, who could switch a moment ago, is refused now, with the message that
    // names the central setting.
    r = t.db().definirModoDemoLocalQml(50, true);
    QCOMPARE(r.value("ok").toBool(), false);
    QCOMPARE(r.value("erro").toString(), I18n::t("demo.definido_central"));
    QCOMPARE(t.db().modoDemo(), false);
}

// ---- credentials ----

void TstCredenciais::formatoUtilizador_data()
{
    // The accepted form is nine digits, a slash and one to five digits, after blanks around it are
    // removed. The rows test both sides of these limits: eight digits before the slash and six
    // after it are refused.
    QTest::addColumn<QString>("utilizador");
    QTest::addColumn<QString>("guardado"); // empty: refused
    QTest::newRow("com brancos") << "  465173538/1 " << "465173538/1";
    QTest::newRow("cinco digitos") << "465173538/12345" << "465173538/12345";
    QTest::newRow("seis digitos") << "465173538/123456" << "";
    QTest::newRow("oito antes") << "46517353/11" << "";
    QTest::newRow("sem barra") << "46517353811" << "";
    QTest::newRow("vazio") << "" << "";
    // The text up to the line break would be valid by itself. The whole text has to match, so the
    // row is refused.
    QTest::newRow("nova linha") << "465173538/11\n/2" << "";
}

void TstCredenciais::formatoUtilizador()
{
    QFETCH(QString, utilizador);
    QFETCH(QString, guardado);
    BdTeste t;
    QVERIFY(t.valido());
    const QString erro = t.db().atGravarCredenciaisLocais(utilizador, "segredo", "teste");
    if (guardado.isEmpty()) {
        QCOMPARE(erro, I18n::t("fis.at_cred_erro_formato"));
        // The second argument comes back when the row is missing. It tells "never written" from
        // "written as empty", which would both read as an empty text without it.
        QCOMPARE(t.db().configStr("at_ws_utilizador_local", "<nada>"), QStringLiteral("<nada>"));
        QCOMPARE(t.db().configStr("at_ws_password_local_enc", "<nada>"), QStringLiteral("<nada>"));
        // The format is checked before a key is made, so a refused user name leaves no key file
        // behind.
        QVERIFY(!QFile::exists(caminhoChave()));
    } else {
        QCOMPARE(erro, QString());
        QCOMPARE(t.db().configStr("at_ws_utilizador_local"), guardado);
        QCOMPARE(t.db().atUtilizadorConfigurado(), guardado);
    }
}

void TstCredenciais::gravarELer()
{
    BdTeste t;
    QVERIFY(t.valido());
    // Asking for the state of an empty database gives plain negative answers and no error.
    QCOMPARE(t.db().atCredenciaisLocais(), false);
    QCOMPARE(t.db().atCredenciaisConfiguradas(), false);
    QCOMPARE(t.db().atPasswordEfetiva(), QString());

    const QString password = QStringLiteral(" Sénha 12 ");
    QCOMPARE(t.db().atGravarCredenciaisLocais("465173538/11", password, "producao"), QString());
    QCOMPARE(t.db().atCredenciaisLocais(), true);
    QCOMPARE(t.db().atCredenciaisConfiguradas(), true);
    QCOMPARE(t.db().atUtilizadorConfigurado(), QStringLiteral("465173538/11"));
    QCOMPARE(t.db().atAmbiente(), QStringLiteral("producao"));
    QCOMPARE(t.db().atPasswordEfetiva(), password); // as typed, not trimmed

    // Stored format: Base64 of IV and ciphertext under the key of the file.
    const QString cifrado = t.db().configStr("at_ws_password_local_enc");
    // The password has 10 characters and 11 UTF-8 bytes, which pad to 16. With the IV that makes
    // 32.
    QCOMPARE(QByteArray::fromBase64(cifrado.toLatin1()).size(), 32);
    QFile f(caminhoChave());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString chave = QString::fromLatin1(f.readAll());
    // 44 characters are exactly 32 bytes in Base64, so the file holds the key with no line break
    // after it.
    QCOMPARE(chave.size(), 44);
    QCOMPARE(ATSeriesWebService::decifrarPassword(cifrado, chave), password);
    QCOMPARE(t.db().chaveInstalacaoAt(false), chave);
#ifndef Q_OS_WIN
    // Qt also reports what the current user may do, which depends on who runs the test. Those two
    // bits are masked out, and what remains must be read and write for the owner and nothing for
    // group or others.
    QCOMPARE(f.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
#endif
    // The key is kept out of the shop database.
    QCOMPARE(t.valor("SELECT COUNT(*) FROM config WHERE chave = 'at_ws_local_key'").toInt(), 0);
    // Searches every config value for the key text, so a copy under another name or inside a
    // longer value would be found too.
    QCOMPARE(t.valor("SELECT COUNT(*) FROM config WHERE valor LIKE '%' || '" + chave + "' || '%'").toInt(), 0);

    // The password that goes with the credentials in force is not readable by name.
    QCOMPARE(DatabaseManager::staticMetaObject.indexOfMethod("atPasswordEfetiva()"), -1);
    // A method that is registered is found by the same lookup, which gives the -1 above its
    // meaning.
    QVERIFY(DatabaseManager::staticMetaObject.indexOfMethod("atUtilizadorConfigurado()") >= 0);
}

void TstCredenciais::chaveCriadaUmaVez()
{
    QString chave;
    {
        // The first database lives in an inner block and is closed before the second one opens.
        BdTeste t;
        QVERIFY(t.valido());
        // With false the call just looks for a key. It returns an empty text and must not create
        // the file.
        QCOMPARE(t.db().chaveInstalacaoAt(false), QString());
        QVERIFY(!QFile::exists(caminhoChave()));
        QCOMPARE(t.db().atGravarCredenciaisLocais("465173538/11", "primeira", "teste"), QString());
        chave = t.db().chaveInstalacaoAt(false);
        QVERIFY(!chave.isEmpty());
        QCOMPARE(t.db().atGravarCredenciaisLocais("465173538/12", "segunda", "teste"), QString());
        // With true the call creates a key only when there is no usable one. Here it must return
        // the existing key, or the passwords already stored would become unreadable.
        QCOMPARE(t.db().chaveInstalacaoAt(true), chave);
        QCOMPARE(t.db().atPasswordEfetiva(), QStringLiteral("segunda"));
    }
    // Another shop database on the same installation uses the same key.
    BdTeste outra;
    QVERIFY(outra.valido());
    QCOMPARE(outra.db().chaveInstalacaoAt(true), chave);
}

void TstCredenciais::passwordVazia()
{
    BdTeste t;
    QVERIFY(t.valido());
    // With no password stored yet, an empty one is an error, and the user and environment sent
    // with it are not saved either.
    QCOMPARE(t.db().atGravarCredenciaisLocais("465173538/11", "", "producao"),
             I18n::t("fis.at_cred_erro_password"));
    QCOMPARE(t.db().configStr("at_ws_utilizador_local", "<nada>"), QStringLiteral("<nada>"));
    QCOMPARE(t.db().configStr("at_ws_ambiente", "<nada>"), QStringLiteral("<nada>"));

    QCOMPARE(t.db().atGravarCredenciaisLocais("465173538/11", "antiga", "teste"), QString());
    const QString cifrado = t.db().configStr("at_ws_password_local_enc");
    // Once a password is stored, an empty one means "keep it", while user and environment still
    // change.
    QCOMPARE(t.db().atGravarCredenciaisLocais("465173538/22", "", "producao"), QString());
    // The stored text is identical. Encrypting the password again would have changed it, because
    // each encryption takes a new IV.
    QCOMPARE(t.db().configStr("at_ws_password_local_enc"), cifrado);
    QCOMPARE(t.db().atUtilizadorConfigurado(), QStringLiteral("465173538/22"));
    QCOMPARE(t.db().atAmbiente(), QStringLiteral("producao"));
    QCOMPARE(t.db().atPasswordEfetiva(), QStringLiteral("antiga"));
}

void TstCredenciais::ambiente()
{
    BdTeste t;
    QVERIFY(t.valido());
    QCOMPARE(t.db().atAmbiente(), QStringLiteral("teste"));
    // Only the exact text "producao" selects production. Case, accents, blanks or an empty value
    // all fall back to "teste", so a mistyped setting does not reach the live service.
    for (const char *v : {"Producao", "produção", " producao", ""}) {
        QVERIFY(t.db().configSet("at_ws_ambiente", v));
        QCOMPARE(t.db().atAmbiente(), QStringLiteral("teste"));
    }
    QVERIFY(t.db().configSet("at_ws_ambiente", "producao"));
    QCOMPARE(t.db().atAmbiente(), QStringLiteral("producao"));
    QCOMPARE(t.db().atGravarCredenciaisLocais("465173538/11", "x", "Producao"), QString());
    // The unknown name was accepted without an error but replaced the earlier "producao" with
    // "teste", so the stored value is already normalised.
    QCOMPARE(t.db().configStr("at_ws_ambiente"), QStringLiteral("teste"));
}

void TstCredenciais::limparEAntigas()
{
    BdTeste t;
    QVERIFY(t.valido());
    // The pair delivered by the back office, under its own key.
    const QString chaveCentral = chaveDeBytes(32, 'c');
    QVERIFY(t.db().configSet("at_utilizador", "500000000/3"));
    QVERIFY(t.db().configSet("crypto_key_v1", chaveCentral));
    QVERIFY(t.db().configSet("at_password_enc", ATSeriesWebService::cifrarPassword("central", chaveCentral)));
    // These two answers differ on purpose: the delivered pair makes the credentials configured,
    // but not local.
    QCOMPARE(t.db().atCredenciaisLocais(), false);
    QCOMPARE(t.db().atCredenciaisConfiguradas(), true);
    QCOMPARE(t.db().atUtilizadorConfigurado(), QStringLiteral("500000000/3"));
    QCOMPARE(t.db().atPasswordEfetiva(), QStringLiteral("central"));

    QCOMPARE(t.db().atGravarCredenciaisLocais("465173538/11", "local", "producao"), QString());
    // The local pair goes before the delivered one as soon as it exists.
    QCOMPARE(t.db().atUtilizadorConfigurado(), QStringLiteral("465173538/11"));
    QCOMPARE(t.db().atPasswordEfetiva(), QStringLiteral("local"));

    QVERIFY(t.db().atLimparCredenciaisLocais());
    // Clearing empties the rows and does not delete them, so the empty text comes back and not the
    // default.
    QCOMPARE(t.db().configStr("at_ws_utilizador_local", "<nada>"), QString());
    QCOMPARE(t.db().configStr("at_ws_password_local_enc", "<nada>"), QString());
    // Clearing touches the user and password only. The environment and the installation key stay.
    QCOMPARE(t.db().atAmbiente(), QStringLiteral("producao"));
    QVERIFY(!t.db().chaveInstalacaoAt(false).isEmpty());
    // With the local pair gone the delivered one is in force again, still readable under its own
    // key.
    QCOMPARE(t.db().atUtilizadorConfigurado(), QStringLiteral("500000000/3"));
    QCOMPARE(t.db().atPasswordEfetiva(), QStringLiteral("central"));

    // A local user without a password has no configured credentials.
    QVERIFY(t.db().configSet("at_ws_utilizador_local", "465173538/11"));
    // A local user name alone is enough to hide the delivered pair. The two sources are not mixed,
    // so the local user never gets the password of the other account.
    QCOMPARE(t.db().atCredenciaisConfiguradas(), false);
    QCOMPARE(t.db().atPasswordEfetiva(), QString());
}

void TstCredenciais::chaveAntigaNaConfiguracao()
{
    // A key kept in the settings by an older version still reads its
    // password and moves to the file.
    BdTeste t;
    QVERIFY(t.valido());
    const QString antiga = chaveDeBytes(32, 'o');
    QVERIFY(t.db().configSet("at_ws_local_key", antiga));
    QVERIFY(t.db().configSet("at_ws_utilizador_local", "465173538/11"));
    QVERIFY(t.db().configSet("at_ws_password_local_enc", ATSeriesWebService::cifrarPassword("guardada", antiga)));

    // Reading the password is what moves the key. No save is needed.
    QCOMPARE(t.db().atPasswordEfetiva(), QStringLiteral("guardada"));
    // The row is removed, so the key no longer sits in the same database as the text it protects.
    QCOMPARE(t.valor("SELECT COUNT(*) FROM config WHERE chave = 'at_ws_local_key'").toInt(), 0);
    QFile f(caminhoChave());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLatin1(f.readAll()), antiga);
    // The second read finds no key in the settings and has to work from the file.
    QCOMPARE(t.db().atPasswordEfetiva(), QStringLiteral("guardada"));
}

void TstCredenciais::chaveIlegivelSubstituida()
{
    BdTeste t;
    QVERIFY(t.valido());
    QCOMPARE(t.db().atGravarCredenciaisLocais("465173538/11", "velha", "teste"), QString());
    {
        // The inner block closes the file, so the bad content is on disk before the next read.
        QFile f(caminhoChave());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("nao-e-uma-chave");
    }
    // Reading with a damaged key gives an empty password and leaves the file alone. A new key is
    // made only when saving.
    QCOMPARE(t.db().atPasswordEfetiva(), QString());
    QCOMPARE(t.db().chaveInstalacaoAt(false), QString());
    // Saving again makes a new key and drops the unreadable password: it must be typed.
    QCOMPARE(t.db().atGravarCredenciaisLocais("465173538/11", "", "teste"), I18n::t("fis.at_cred_erro_password"));
    const QString nova = t.db().chaveInstalacaoAt(false);
    QCOMPARE(nova.size(), 44);
    // The save above returned an error and still had an effect: the old encrypted text was
    // dropped, so the user name is left without a password.
    QCOMPARE(t.db().atCredenciaisConfiguradas(), false);
    QCOMPARE(t.db().atGravarCredenciaisLocais("465173538/11", "nova", "teste"), QString());
    QCOMPARE(t.db().atPasswordEfetiva(), QStringLiteral("nova"));
    // The key made during the failed save is kept and used by the next one.
    QCOMPARE(t.db().chaveInstalacaoAt(false), nova);
}

void TstCredenciais::chaveNovaApagaCifradas_data()
{
    QTest::addColumn<QByteArray>("conteudo"); // empty: no key file
    QTest::newRow("sem ficheiro") << QByteArray();
    QTest::newRow("ficheiro estragado") << QByteArray("nao-e-uma-chave");
    // 31 bytes also give 44 Base64 characters, the same as a real key. Checking the text length is
    // not enough: the decoded size has to be 32.
    QTest::newRow("31 bytes") << QByteArray(31, 'x').toBase64();
}

void TstCredenciais::chaveNovaApagaCifradas()
{
    // The stored texts were made under a key that is gone.
    QFETCH(QByteArray, conteudo);
    BdTeste t;
    QVERIFY(t.valido());
    if (!conteudo.isEmpty()) {
        QFile f(caminhoChave());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
        f.close();
        // Owner-only, like a real key file, so that the content is the reason for refusing it and
        // not the permissions.
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }
    const QString perdida = chaveDeBytes(32, 'p');
    QVERIFY(t.db().configSet("at_ws_utilizador_local", "465173538/11"));
    QVERIFY(t.db().configSet("at_ws_password_local_enc", cifrarBytes("antiga", perdida, QByteArray(16, '\x01'))));
    // The certificate password is encrypted under the same installation key, so it is lost
    // together with the login password and must be cleared with it.
    QVERIFY(t.db().configSet("at_ws_cert_pfx_pass", cifrarBytes("pfx", perdida, QByteArray(16, '\x02'))));

    QString erro;
    const QString nova = t.db().chaveInstalacaoAt(true, &erro);
    QCOMPARE(nova.size(), 44);
    // Emptied, not left in place: under the new key the old text could not be decrypted any more.
    QCOMPARE(t.db().configStr("at_ws_password_local_enc", "<nada>"), QString());
    QCOMPARE(t.db().configStr("at_ws_cert_pfx_pass", "<nada>"), QString());
    QCOMPARE(t.db().atCredenciaisConfiguradas(), false);
    QCOMPARE(t.db().atPasswordEfetiva(), QString());
    QCOMPARE(t.db().chaveInstalacaoAt(true), nova);
}

void TstCredenciais::chaveNovaSemApagarNaoGrava()
{
    // When the old passwords cannot be cleared, no new key is made.
    BdTeste t;
    QVERIFY(t.valido());
    const QString cifrado = cifrarBytes("antiga", chaveDeBytes(32, 'p'), QByteArray(16, '\x01'));
    QVERIFY(t.db().configSet("at_ws_password_local_enc", cifrado));
    // Blocks the clearing of the old password. The row was stored just above, so the change is an
    // update and the trigger fires.
    QVERIFY(t.exec("CREATE TRIGGER recusa BEFORE UPDATE ON config WHEN OLD.chave = 'at_ws_password_local_enc' "
                   "BEGIN SELECT RAISE(ABORT, 'escrita recusada'); END"));
    QString erro;
    QCOMPARE(t.db().chaveInstalacaoAt(true, &erro), QString());
    QVERIFY(!erro.isEmpty());
    // The old texts must be cleared before the new key is kept. In the other order a failure here
    // would leave a new key beside text that it cannot read.
    QVERIFY(!QFile::exists(caminhoChave()));
    QCOMPARE(t.db().configStr("at_ws_password_local_enc"), cifrado);
}

void TstCredenciais::ficheiroChaveRecusado_data()
{
    QTest::addColumn<QString>("caso");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("ligacao simbolica") << "ligacao";
    QTest::newRow("pasta") << "pasta";
}

void TstCredenciais::ficheiroChaveRecusado()
{
#ifdef Q_OS_WIN
    QSKIP("POSIX file kinds");
#else
    // Only a regular file is read, never through a link; a refused file is
    // reported and left as it is, never replaced.
    QFETCH(QString, caso);
    BdTeste t;
    QVERIFY(t.valido());
    // The folder has to exist before something can be put at the key path by hand.
    QVERIFY(QDir().mkpath(pastaDados()));
    // A valid key with the right permissions, so the symbolic link is refused for being a link and
    // not for what it leads to.
    const QString boa = m_raiz->path() + "/boa.key";
    {
        QFile f(boa);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(chaveDeBytes(32, 'g').toLatin1());
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }
    // A plain open for reading on a FIFO with no writer blocks, so code that opened it that way
    // would hang the test instead of failing it.
    if (caso == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(caminhoChave()).constData(), 0600), 0);
    else if (caso == "ligacao")
        QVERIFY(QFile::link(boa, caminhoChave()));
    else
        QVERIFY(QDir().mkpath(caminhoChave()));
    // Without permission to create, the refusal is silent: an empty key. With it, the call below
    // must also give a reason.
    QCOMPARE(t.db().chaveInstalacaoAt(false), QString());
    QString erro;
    QCOMPARE(t.db().chaveInstalacaoAt(true, &erro), QString());
    QVERIFY(!erro.isEmpty());
    QCOMPARE(t.db().atGravarCredenciaisLocais("465173538/11", "segredo", "teste"), I18n::t("fis.at_cred_erro_cifra"));
    // Looks at the path again after three attempts. The link must still be a link and the folder a
    // folder, so nothing was replaced by a new key file.
    const QFileInfo depois(caminhoChave());
    QCOMPARE(depois.isSymLink(), caso == "ligacao");
    QCOMPARE(depois.isDir(), caso == "pasta");
#endif
}

void TstCredenciais::chaveAbertaFicaSoDoDono()
{
#ifndef Q_OS_WIN
    // A readable-by-all key that can be made owner-only is, and is used.
    BdTeste t;
    QVERIFY(t.valido());
    QCOMPARE(t.db().atGravarCredenciaisLocais("465173538/11", "segredo", "teste"), QString());
    QVERIFY(QFile::setPermissions(caminhoChave(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    // The read itself narrows the permissions, and the check below finds the read bits of group
    // and others gone.
    QCOMPARE(t.db().atPasswordEfetiva(), QStringLiteral("segredo"));
    QCOMPARE(QFile::permissions(caminhoChave()) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
#endif
}

void TstCredenciais::chaveSemFicheiro()
{
    // A key that cannot be written stores nothing.
    BdTeste t;
    QVERIFY(t.valido());
    // A folder that is not empty takes the key path, so the key can neither be opened there as a
    // file nor renamed over it. Unlike permissions, this also stops a test run as root.
    QVERIFY(QDir().mkpath(caminhoChave() + "/ocupado"));
    QString erro;
    QCOMPARE(t.db().chaveInstalacaoAt(true, &erro), QString());
    QVERIFY(!erro.isEmpty());
    QCOMPARE(t.db().atGravarCredenciaisLocais("465173538/11", "segredo", "teste"), I18n::t("fis.at_cred_erro_cifra"));
    // The save stops when there is no key, before the user name is written, so no half of the pair
    // is left.
    QCOMPARE(t.db().configStr("at_ws_utilizador_local", "<nada>"), QStringLiteral("<nada>"));
    QCOMPARE(t.db().configStr("at_ws_password_local_enc", "<nada>"), QStringLiteral("<nada>"));
}

void TstCredenciais::escritaFalha()
{
    BdTeste t;
    QVERIFY(t.valido());
    // This first save creates the rows. Without them the later save would insert, and a trigger on
    // updates would not fire.
    QCOMPARE(t.db().atGravarCredenciaisLocais("465173538/11", "antiga", "teste"), QString());
    const QString cifrado = t.db().configStr("at_ws_password_local_enc");
    // Only the environment is refused. User and password are acceptable values, so they can stay
    // unchanged only if the save is undone as a whole.
    QVERIFY(t.exec("CREATE TRIGGER recusa BEFORE UPDATE ON config WHEN NEW.chave = 'at_ws_ambiente' "
                   "BEGIN SELECT RAISE(ABORT, 'escrita recusada'); END"));
    const QString erro = t.db().atGravarCredenciaisLocais("465173538/99", "nova", "producao");
    QVERIFY(!erro.isEmpty());
    // Nothing of the failed save stays.
    QCOMPARE(t.db().configStr("at_ws_password_local_enc"), cifrado);
    QCOMPARE(t.db().atUtilizadorConfigurado(), QStringLiteral("465173538/11"));
    QCOMPARE(t.db().atPasswordEfetiva(), QStringLiteral("antiga"));
    QCOMPARE(t.db().atAmbiente(), QStringLiteral("teste"));

    // The next trigger has the same name, so the first one must go before it is created.
    QVERIFY(t.exec("DROP TRIGGER recusa"));
    QVERIFY(t.exec("CREATE TRIGGER recusa BEFORE UPDATE ON config WHEN NEW.chave = 'at_ws_password_local_enc' "
                   "BEGIN SELECT RAISE(ABORT, 'escrita recusada'); END"));
    // Clearing is all or nothing as well: the password row refuses, so the user name must still be
    // there afterwards.
    QCOMPARE(t.db().atLimparCredenciaisLocais(), false);
    QCOMPARE(t.db().atUtilizadorConfigurado(), QStringLiteral("465173538/11"));
}

// Settings stored together are not stored at all when their transaction
// cannot open (a history restore holds the connection meanwhile).
void TstCredenciais::semTransacaoNadaGravado()
{
    BdTeste t;
    QVERIFY(t.valido());
    QCOMPARE(t.db().atGravarCredenciaisLocais("465173538/11", "antiga", "teste"), QString());
    // Turns the whole config table into one text for comparison. The inner ORDER BY gives a steady
    // order, and IFNULL is needed because joining a NULL gives NULL, which group_concat skips,
    // hiding that row.
    const QString config = QStringLiteral("SELECT group_concat(chave || '=' || IFNULL(valor, ''), ';') "
                                          "FROM (SELECT chave, valor FROM config ORDER BY chave)");
    const QString antes = t.valor(config).toString();

    // Holds the write reservation on the same connection until the end of the test, so the calls
    // below cannot open a transaction of their own.
    ReservaEscrita reserva(t.db().ligacao());
    QVERIFY(reserva.obtida());
    QVERIFY(!t.db().atGravarCredenciaisLocais("465173538/99", "nova", "producao").isEmpty());
    QCOMPARE(t.db().atLimparCredenciaisLocais(), false);
    // Two fields are sent, so a call that went on without its transaction could leave one or both
    // of them stored.
    QCOMPARE(t.db().guardarDadosEmpresaQml({{"nome", "Outro nome"}, {"localidade", "Faro"}}).value("ok").toBool(),
             false);
    QString erro;
    QVERIFY(!t.db().atGravarCertificado("/c/cert.pfx", "pfx-pass", "/c/chave.cer", erro));
    QVERIFY(!erro.isEmpty());
    // Compares every setting at once, which covers all four refused calls, including rows that
    // they might have added.
    QCOMPARE(t.valor(config).toString(), antes);
}

void TstCredenciais::passwordNuncaExposta()
{
    // An unusual text, so that a match in the log or the database cannot be a coincidence.
    const QString password = QStringLiteral("Zq9-unica-7781");
    BdTeste t;
    QVERIFY(t.valido());
    // Starts before the first save, so the messages of both the successful and the failed path are
    // captured.
    CapturaLog log;
    QCOMPARE(t.db().atGravarCredenciaisLocais("465173538/11", password, "teste"), QString());
    QCOMPARE(t.db().atPasswordEfetiva(), password);
    // Has no WHEN condition and so refuses every update of config. Error messages are a likely
    // place for a value to slip into the log.
    QVERIFY(t.exec("CREATE TRIGGER recusa BEFORE UPDATE ON config BEGIN SELECT RAISE(ABORT, 'x'); END"));
    QVERIFY(!t.db().atGravarCredenciaisLocais("465173538/11", password, "teste").isEmpty());
    QVERIFY(!log.contem(password));
    // Looks for a fragment instead of the whole password, so a shortened or wrapped plain copy
    // would be found too.
    QCOMPARE(t.valor("SELECT COUNT(*) FROM config WHERE valor LIKE '%unica%'").toInt(), 0);
}

// Runs without a graphical application, so no display is needed.
QTEST_GUILESS_MAIN(TstCredenciais)
#include "tst_credenciais.moc"
