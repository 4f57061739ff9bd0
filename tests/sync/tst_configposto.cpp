#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"

#include <QFile>
#include <QtTest>

#include <memory>

namespace {

// The settings the import may write, as one line ("-" for absent).
const char *const kConfig =
    "SELECT group_concat(c || '=' || COALESCE((SELECT valor FROM config WHERE chave = c), '-'), ' ') FROM (SELECT "
    "'sync_servidor_url' AS c UNION ALL SELECT 'sync_api_key' UNION ALL SELECT 'sync_loja_id' UNION ALL SELECT "
    "'sync_posto' UNION ALL SELECT 'sync_historico_verificado' UNION ALL SELECT 'loja_nome' UNION ALL SELECT "
    "'loja_nif' UNION ALL SELECT 'fiscal_modulo' UNION ALL SELECT 'monitor_central_url' UNION ALL SELECT "
    "'monitor_central_nome')";

} // namespace

// The back office's station configuration file.
class TstConfigPosto : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void ficheiros_data();
    void ficheiros();
    void trocaDeLoja_data();
    void trocaDeLoja();
    void monitor();
    void recusas_data();
    void recusas();
    void escritaFalhadaNadaGrava();

private:
    QString ficheiro(const QByteArray &conteudo);
    QString config() { return m_bd->valor(kConfig).toString(); }
    std::unique_ptr<BdTeste> m_bd;
};

void TstConfigPosto::init()
{
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    QVERIFY(m_bd->exec("INSERT OR REPLACE INTO config VALUES ('loja_nif', '999999990'), ('sync_posto', ''), "
                       "('sync_historico_verificado', '1')"));
}

void TstConfigPosto::cleanup() { m_bd.reset(); }

QString TstConfigPosto::ficheiro(const QByteArray &conteudo)
{
    const QString caminho = m_bd->pasta() + QStringLiteral("/posto.json");
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(conteudo) != conteudo.size())
        return QString();
    return caminho;
}

void TstConfigPosto::ficheiros_data()
{
    QTest::addColumn<QString>("antes");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("erro"); // empty: success
    QTest::addColumn<QString>("depois");

    const QString inicial = "sync_servidor_url= sync_api_key= sync_loja_id= sync_posto= sync_historico_verificado=1 "
                            "loja_nome=Tarvelo — Loja 1 loja_nif=999999990 fiscal_modulo=PT monitor_central_url=- "
                            "monitor_central_nome=-";
    QTest::newRow("posto completo")
        << QString()
        << QByteArray(R"({"sync_servidor_url": " https://bo.example.pt ", "sync_api_key": " k1 ", "sync_loja_id": 12,
                          "sync_posto": 3, "loja_nome": " Loja 12", "loja_nif": " 501234567 ", "fiscal_modulo": "MZ"})")
        << QString()
        << "sync_servidor_url=https://bo.example.pt sync_api_key=k1 sync_loja_id=12 sync_posto=3 "
           "sync_historico_verificado=0 loja_nome= Loja 12 loja_nif=501234567 fiscal_modulo=MZ "
           "monitor_central_url=- monitor_central_nome=-";
    QTest::newRow("sem id da loja") << QString()
                                    << QByteArray(R"({"sync_servidor_url": "https://x", "sync_api_key": "k"})")
                                    << "erro.ficheiro_config_incompleto" << inicial;
    QTest::newRow("posto 0 fica 1")
        << QString() << QByteArray(R"({"sync_servidor_url": "https://x", "sync_api_key": "k", "sync_loja_id": 4, "sync_posto": 0})")
        << QString()
        << "sync_servidor_url=https://x sync_api_key=k sync_loja_id=4 sync_posto=1 sync_historico_verificado=0 "
           "loja_nome=Tarvelo — Loja 1 loja_nif=999999990 fiscal_modulo=PT monitor_central_url=- monitor_central_nome=-";
    QTest::newRow("posto -1 fica 1")
        << QString() << QByteArray(R"({"sync_servidor_url": "https://x", "sync_api_key": "k", "sync_loja_id": 4, "sync_posto": -1})")
        << QString()
        << "sync_servidor_url=https://x sync_api_key=k sync_loja_id=4 sync_posto=1 sync_historico_verificado=0 "
           "loja_nome=Tarvelo — Loja 1 loja_nif=999999990 fiscal_modulo=PT monitor_central_url=- monitor_central_nome=-";
    QTest::newRow("sem posto: o presente fica")
        << "UPDATE config SET valor = '2' WHERE chave = 'sync_posto'"
        << QByteArray(R"({"sync_servidor_url": "https://x", "sync_api_key": "k", "sync_loja_id": 4, "loja_nif": "  "})")
        << QString()
        << "sync_servidor_url=https://x sync_api_key=k sync_loja_id=4 sync_posto=2 sync_historico_verificado=0 "
           "loja_nome=Tarvelo — Loja 1 loja_nif=999999990 fiscal_modulo=PT monitor_central_url=- monitor_central_nome=-";
    QTest::newRow("a mesma loja não é troca")
        << "INSERT OR REPLACE INTO config VALUES ('sync_loja_id', '4')"
        << QByteArray(R"({"sync_servidor_url": "https://x", "sync_api_key": "k", "sync_loja_id": 4})") << QString()
        << "sync_servidor_url=https://x sync_api_key=k sync_loja_id=4 sync_posto=1 sync_historico_verificado=0 "
           "loja_nome=Tarvelo — Loja 1 loja_nif=999999990 fiscal_modulo=PT monitor_central_url=- monitor_central_nome=-";
    QTest::newRow("tipo com espaço é de posto")
        << QString() << QByteArray(R"({"tipo": " monitor_central", "sync_servidor_url": "https://x", "monitor_chave": "m"})")
        << "erro.ficheiro_config_incompleto" << inicial;
    QTest::newRow("não é JSON") << QString() << QByteArray("isto não é json") << "erro.ficheiro_json_invalido" << inicial;
    QTest::newRow("JSON sem objeto") << QString() << QByteArray("[1, 2]") << "erro.ficheiro_json_invalido" << inicial;
    QTest::newRow("caminho file:") << QString() << QByteArray() << "erro.ficheiro_ler" << inicial;
}

void TstConfigPosto::ficheiros()
{
    QFETCH(QString, antes);
    QFETCH(QByteArray, json);
    QFETCH(QString, erro);
    QFETCH(QString, depois);
    if (!antes.isEmpty())
        QVERIFY(m_bd->exec(antes));
    const QString caminho = json.isEmpty() ? QStringLiteral("file://") + ficheiro("{}") : ficheiro(json);
    const QVariantMap r = m_bd->db().importarConfigJsonQml(caminho);
    QCOMPARE(r.value("ok").toBool(), erro.isEmpty());
    QCOMPARE(r.value("erro").toString(), erro.isEmpty() ? QString() : I18n::t(erro));
    QVERIFY(!r.value("precisaTrocarLoja").toBool());
    QCOMPARE(config(), depois);
}

void TstConfigPosto::trocaDeLoja_data()
{
    QTest::addColumn<bool>("forcar");
    QTest::addColumn<bool>("manter");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("depois");
    QTest::addColumn<int>("documentos");
    QTest::addColumn<bool>("copia");
    QTest::newRow("para e pergunta") << false << false << false
                                     << "https://antiga|5|Antiga|999999990" << 1 << false;
    QTest::newRow("troca confirmada: cópia e dados vazios") << true << false << true
                                                            << "https://nova|12|Nova|501234567" << 0 << true;
    QTest::newRow("troca guardando os dados locais") << true << true << true
                                                     << "https://nova|12|Nova|999999990" << 1 << false;
}

void TstConfigPosto::trocaDeLoja()
{
    QFETCH(bool, forcar);
    QFETCH(bool, manter);
    QFETCH(bool, ok);
    QFETCH(QString, depois);
    QFETCH(int, documentos);
    QFETCH(bool, copia);
    QVERIFY(m_bd->exec("INSERT OR REPLACE INTO config VALUES ('sync_servidor_url', 'https://antiga'), "
                       "('sync_loja_id', '5'), ('loja_nome', 'Antiga')"));
    QVERIFY(m_bd->exec("INSERT INTO docs (id, tipo_doc, numero, d_doc, h_doc, doc_serie, doc_type, uid) "
                       "VALUES (1, 1, 1, '2026-03-01', '10:00:00', 'A', 'FS', 'd1')"));
    const QString caminho = ficheiro(R"({"sync_servidor_url": "https://nova", "sync_api_key": "chave-nova",
        "sync_loja_id": 12, "loja_nome": "Nova", "loja_nif": "501234567"})");
    const QVariantMap r = m_bd->db().importarConfigJsonQml(caminho, forcar, manter);
    QCOMPARE(r.value("ok").toBool(), ok);
    QCOMPARE(r.value("precisaTrocarLoja").toBool(), !forcar);
    if (!forcar) {
        QCOMPARE(r.value("erro").toString(), I18n::t("erro.posto_configurado_outra_loja"));
        QCOMPARE(r.value("lojaAnterior").toString(), QStringLiteral("Antiga"));
        QCOMPARE(r.value("lojaNova").toString(), QStringLiteral("Nova"));
        QCOMPARE(r.value("novoLojaId").toInt(), 12);
    }
    QCOMPARE(m_bd->valor("SELECT (SELECT valor FROM config WHERE chave = 'sync_servidor_url') || '|' || "
                         "(SELECT valor FROM config WHERE chave = 'sync_loja_id') || '|' || "
                         "(SELECT valor FROM config WHERE chave = 'loja_nome') || '|' || "
                         "(SELECT valor FROM config WHERE chave = 'loja_nif')").toString(),
             depois);
    QCOMPARE(m_bd->valor("SELECT COUNT(*) FROM docs").toInt(), documentos);
    const QString nomeCopia = r.value("caminhoBackup").toString();
    QCOMPARE(!nomeCopia.isEmpty(), copia);
    if (copia)
        QVERIFY(QFile::exists(m_bd->pasta() + QLatin1Char('/') + nomeCopia));
}

// The monitor form: its names as given (not trimmed) but without control or
// bidi characters, like every other text the station stores.
void TstConfigPosto::monitor()
{
    const QString caminho = ficheiro(R"({"tipo": "monitor_central", "sync_servidor_url": " http://127.0.0.1:1 ",
        "monitor_chave": " m1 ", "sync_loja_id": 4, "loja_nome": " Lo\u001bja\u202e ", "monitor_nome": "Co\u0085zi\u2066nha\r\n"})");
    const QVariantMap r = m_bd->db().importarConfigJsonQml(caminho);
    QVERIFY(r.value("ok").toBool());
    QVERIFY(r.value("monitorCentral").toBool());
    QVERIFY(!r.value("ligado").toBool()); // nothing listens there: accepted all the same
    QVERIFY(!r.value("erroLigacao").toString().isEmpty());
    QCOMPARE(r.value("monitor").toString(), QStringLiteral("Cozinha"));
    QCOMPARE(m_bd->valor("SELECT group_concat(chave || '=' || valor, ' ') FROM (SELECT * FROM config WHERE chave LIKE "
                         "'monitor_%' ORDER BY chave)").toString(),
             QStringLiteral("monitor_central_chave=m1 monitor_central_loja_id=4 monitor_central_loja_nome= Loja  "
                            "monitor_central_nome=Cozinha monitor_central_url=http://127.0.0.1:1 monitor_origem=central"));
    QCOMPARE(m_bd->valor("SELECT COALESCE((SELECT valor FROM config WHERE chave = 'sync_servidor_url'), '')").toString(),
             QString());
}

void TstConfigPosto::recusas_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("erro");
    const QString incompleto = I18n::t("erro.ficheiro_config_incompleto");
    const auto posto = [](const QByteArray &chave, const QByteArray &loja) {
        return R"({"sync_servidor_url": "https://bo.example.pt", "sync_api_key": )" + chave + R"(, "sync_loja_id": )"
            + loja + R"(, "loja_nome": "Nova", "loja_nif": "501234567"})";
    };
    // A store id that is there but wrong is told as such, with the value the file holds.
    const auto loja = [](const char *valor) {
        return I18n::t("erro.ficheiro_loja_invalida", {{"valor", QString::fromUtf8(valor)}});
    };
    QTest::newRow("loja 0") << posto(R"("k")", "0") << loja("0");
    QTest::newRow("loja -5") << posto(R"("k")", "-5") << loja("-5");
    QTest::newRow("loja 2^31") << posto(R"("k")", "2147483648") << loja("2147483648");
    QTest::newRow("loja em texto") << posto(R"("k")", R"("7")") << loja(R"("7")");
    QTest::newRow("loja com fração") << posto(R"("k")", "7.5") << loja("7.5");
    QTest::newRow("loja null") << posto(R"("k")", "null") << loja("null");
    QTest::newRow("loja em texto com controlos") << posto(R"("k")", R"("7[2J")") << loja(R"("7[2J")");
    QTest::newRow("sem loja") << QByteArray(R"({"sync_servidor_url": "https://bo.example.pt", "sync_api_key": "k"})")
                              << incompleto;
    const QString chave = I18n::t("sync.erro_valor_controlo", {{"campo", "sync_api_key"}});
    QTest::newRow("chave com CR LF e outro cabeçalho") << posto(R"("k\r\nX-Injetado: 1")", "7") << chave;
    QTest::newRow("chave com NUL") << posto(R"("k\u0000x")", "7") << chave;
    QTest::newRow("chave com DEL") << posto(R"("k\u007fx")", "7") << chave;
    QTest::newRow("chave com separador de linha") << posto(R"("k\u2028x")", "7") << chave;

    const auto monitor = [](const QByteArray &url, const QByteArray &chave) {
        return R"({"tipo": "monitor_central", "sync_servidor_url": ")" + url + R"(", "monitor_chave": )" + chave
            + R"(, "sync_loja_id": 4, "monitor_nome": "Cozinha"})";
    };
    QTest::newRow("monitor: loja -5")
        << QByteArray(R"({"tipo": "monitor_central", "sync_servidor_url": "https://bo.example.pt", "monitor_chave": "m",
                          "sync_loja_id": -5})")
        << loja("-5");
    QTest::newRow("monitor: loja em texto")
        << QByteArray(R"({"tipo": "monitor_central", "sync_servidor_url": "https://bo.example.pt", "monitor_chave": "m",
                          "sync_loja_id": "4"})")
        << loja(R"("4")");
    QTest::newRow("monitor: chave com LF") << monitor("https://bo.example.pt", R"("m\nX-Injetado: 1")")
                                           << I18n::t("sync.erro_valor_controlo", {{"campo", "monitor_chave"}});
    // The same text as the back office's own address.
    QTest::newRow("monitor: http para outra máquina") << monitor("http://192.0.2.10", R"("m")")
                                                      << I18n::t("sync.erro_endereco_inseguro");
    QTest::newRow("monitor: http com nome") << monitor("http://bo.example.pt", R"("m")")
                                            << I18n::t("sync.erro_endereco_inseguro");
    QTest::newRow("posto: http para outra máquina")
        << QByteArray(R"({"sync_servidor_url": "http://192.0.2.10", "sync_api_key": "k", "sync_loja_id": 7})")
        << I18n::t("sync.erro_endereco_inseguro");
}

// A file that names a store id that is no positive whole number, holds a key
// that would start another header line, or sends a key over plain http to
// another machine: refused with a text that names what is wrong, and nothing
// of the file is stored.
void TstConfigPosto::recusas()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, erro);
    const char *tudo = "SELECT group_concat(chave || '=' || COALESCE(valor, 'NULL'), '|') FROM (SELECT * FROM config "
                       "ORDER BY chave)";
    const QString antes = m_bd->valor(tudo).toString();
    const QVariantMap r = m_bd->db().importarConfigJsonQml(ficheiro(json));
    QVERIFY(!r.value("ok").toBool());
    QCOMPARE(r.value("erro").toString(), erro);
    QCOMPARE(m_bd->valor(tudo).toString(), antes);
}

// One setting that cannot be written: the import fails with the database's
// text and writes none of them.
void TstConfigPosto::escritaFalhadaNadaGrava()
{
    QVERIFY(m_bd->exec("CREATE TRIGGER sem_nif BEFORE UPDATE ON config WHEN NEW.chave = 'loja_nif' "
                       "BEGIN SELECT RAISE(ABORT, 'nif bloqueado'); END"));
    const QString antes = config();
    const QVariantMap r = m_bd->db().importarConfigJsonQml(
        ficheiro(R"({"sync_servidor_url": "https://x", "sync_api_key": "k", "sync_loja_id": 4, "loja_nif": "501234567"})"));
    QVERIFY(!r.value("ok").toBool());
    QVERIFY2(r.value("erro").toString().startsWith("nif bloqueado"), qPrintable(r.value("erro").toString()));
    QCOMPARE(config(), antes);
}

QTEST_MAIN(TstConfigPosto)
#include "tst_configposto.moc"
