/*
 * Exercises how a station becomes a server or a terminal, and how it goes back to normal, through
 * the network page of GestaoWidget. Two data-driven tests call the address and field-checking
 * functions directly. The others refresh the page with atualizarRede, pick a mode in the combo
 * box, fill fields found by object name and click the button. They then compare the running state
 * of the database object with the rows in its config table, because the two may differ: a stopped
 * server keeps its stored role. Message boxes are answered by a watcher set up before the click.
 */
#include "RedeTeste.h"
#include "TestSupport.h"
#include "UiTeste.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "net/ChaveRede.h"
#include "net/EnderecoPosto.h"
#include "ui/gestao/GestaoWidget.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

// Lets the list travel inside a QVariant, which addColumn and QFETCH need. It has to stand at
// global scope and before the first use as a column type.
Q_DECLARE_METATYPE(QList<InterfacePosto>)

// The network page: which address it shows, what it refuses, and that a
// role is stored only once it runs.
class TstConfigRede : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    // Qt Test runs a slot ending in _data first, to fill the table for the slot of the same name;
    // the two must keep matching names.
    void endereco_data();
    void endereco();
    void validacao_data();
    void validacao();
    void campoRecusadoNaoArranca();
    void servidor();
    void terminal();
    void terminalFalhado_data();
    void terminalFalhado();
    void recusasDoPapel();
    void monitorMostraNormal();
};

namespace {

// Builds a network card for the address tests. The system name is derived from the readable one,
// for example 'VirtualBox Host-Only' becomes 'virtualboxhost-only'. The loopback flag is not set
// here, whatever the type.
InterfacePosto placa(const QString &nome, QNetworkInterface::InterfaceType tipo, const QString &ip, bool ativa = true)
{
    InterfacePosto i;
    i.nomeLegivel = nome;
    i.nomeSistema = nome.toLower().remove(' ');
    i.ativa = ativa;
    i.tipo = tipo;
    // An IPv6 link-local address comes first on each card, so a chooser that simply took the first
    // address would fail every case that expects an IPv4 one.
    i.enderecos << QHostAddress(QStringLiteral("fe80::1")) << QHostAddress(ip);
    return i;
}

// A missing row and an empty value both come back as empty text, so comparing with QString() means
// that nothing is stored.
QString config(BdTeste &t, const char *chave)
{
    return t.valor(QStringLiteral("SELECT valor FROM config WHERE chave = '%1'").arg(QLatin1String(chave))).toString();
}

// Opens the network page's terminal panel and fills it.
void preencherTerminal(GestaoWidget &g, const QString &host, quint16 porta, const QString &posto, const QString &chave)
{
    auto *modo = g.findChild<QComboBox *>("comboModoRede");
    // Index 2 is the terminal mode; 0 is normal and 1 is server. The button is left to the caller,
    // so nothing is connected by this helper.
    modo->setCurrentIndex(2);
    g.findChild<QLineEdit *>("campoHostServidor")->setText(host);
    g.findChild<QLineEdit *>("campoPortaTerminal")->setText(QString::number(porta));
    g.findChild<QLineEdit *>("campoNumeroPosto")->setText(posto);
    g.findChild<QLineEdit *>("campoChaveRede")->setText(chave);
}

} // namespace

void TstConfigRede::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void TstConfigRede::init()
{
    I18n::carregarIdioma(nullptr);
}

void TstConfigRede::endereco_data()
{
    QTest::addColumn<QList<InterfacePosto>>("placas");
    QTest::addColumn<QString>("esperado");
    const auto wifi = placa("Wi-Fi", QNetworkInterface::Wifi, "192.168.1.20");
    const auto cabo = placa("Ethernet", QNetworkInterface::Ethernet, "192.168.1.10");
    const auto vbox = placa("VirtualBox Host-Only", QNetworkInterface::Ethernet, "192.168.56.1");
    const auto virt = placa("br0", QNetworkInterface::Virtual, "10.0.0.1");
    InterfacePosto lo = placa("lo", QNetworkInterface::Loopback, "127.0.0.1");
    // The type alone does not set this flag, so it is given by hand to make the card look like a
    // real loopback one.
    lo.loopback = true;
    // The cable is listed first and still loses, so the kind of card decides and not its position.
    QTest::newRow("wi-fi ganha ao cabo") << QList<InterfacePosto>{cabo, wifi} << "192.168.1.20";
    // Both cards have the type Ethernet and the virtual one comes first; only a word in its name
    // tells them apart.
    QTest::newRow("palavra virtual perde") << QList<InterfacePosto>{vbox, cabo} << "192.168.1.10";
    // A virtual card is a last resort: it loses to a real one but is used when only loopback is
    // left beside it.
    QTest::newRow("só virtual") << QList<InterfacePosto>{lo, virt} << "10.0.0.1";
    // Wi-Fi would win if it were up, so the cable's address shows that inactive cards are dropped
    // before the preference applies.
    QTest::newRow("placa em baixo não conta") << QList<InterfacePosto>{placa("Wi-Fi", QNetworkInterface::Wifi, "192.168.1.20", false), cabo}
                                              << "192.168.1.10";
    // Loopback is not offered even when it is the only card; the page then has a dash to show.
    QTest::newRow("nenhuma") << QList<InterfacePosto>{lo} << "—";
}

void TstConfigRede::endereco()
{
    QFETCH(QList<InterfacePosto>, placas);
    QFETCH(QString, esperado);
    QCOMPARE(escolherEnderecoPosto(placas), esperado);
}

void TstConfigRede::validacao_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("porta");
    QTest::addColumn<QString>("posto");
    QTest::addColumn<QString>("erroServidor");
    QTest::addColumn<QString>("erroTerminal");
    // The error columns hold translation keys, and an empty text means accepted. A bad port is
    // reported differently by role: the server check names the port, while the terminal check uses
    // one message for host and port together.
    const QString porta = "gestao.config_rede_erro_porta", servidor = "gestao.config_rede_erro_servidor",
                  posto = "gestao.config_rede_erro_posto";
    QTest::newRow("porta 0") << "10.0.0.2" << "0" << "2" << porta << servidor;
    QTest::newRow("porta 65536") << "10.0.0.2" << "65536" << "2" << porta << servidor;
    QTest::newRow("letras") << "10.0.0.2" << "abc" << "2" << porta << servidor;
    QTest::newRow("vazia") << "10.0.0.2" << "" << "2" << porta << servidor;
    // Host and station are both wrong here, and only the host is reported, so the order of the
    // checks is part of what is tested. A host made of blanks counts as empty.
    QTest::newRow("anfitrião em branco vem primeiro") << "   " << "8790" << "0" << "" << servidor;
    QTest::newRow("posto 0") << "10.0.0.2" << "8790" << "0" << "" << posto;
    QTest::newRow("posto vazio") << "10.0.0.2" << "8790" << "" << "" << posto;
    // 65535 is the highest port accepted; the row with 65536 is the first value beyond it.
    QTest::newRow("tudo certo") << "10.0.0.2" << "65535" << "120" << "" << "";
}

void TstConfigRede::validacao()
{
    QFETCH(QString, host);
    QFETCH(QString, porta);
    QFETCH(QString, posto);
    quint16 p = 0;
    int n = 0;
    // QTEST compares the result with the named column of the current row, so these two need no
    // QFETCH. The last arguments are filled by the functions with the parsed numbers.
    QTEST(validarPortaServidor(porta, p), "erroServidor");
    QTEST(validarLigacaoTerminal(host, porta, posto, p, n), "erroTerminal");
}

void TstConfigRede::campoRecusadoNaoArranca()
{
    BdTeste t;
    GestaoWidget g(&t.db());
    g.atualizarRede();
    g.findChild<QComboBox *>("comboModoRede")->setCurrentIndex(1);
    g.findChild<QLineEdit *>("campoPortaServidor")->setText("0");
    // Declared before the watcher because the handler writes into it through a pointer; locals are
    // destroyed in reverse order.
    CaixasVistas caixas;
    QuandoModal<QMessageBox> quando(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    g.findChild<QPushButton *>("botaoServidor")->click();
    // Comparing whole lists also checks the count: one refusal gives exactly one box.
    QCOMPARE(caixas.textos, QStringList{I18n::t("gestao.config_rede_erro_porta")});
    QCOMPARE(caixas.titulos, QStringList{I18n::t("gestao.config_rede_titulo")});
    // A refused port must leave both sides untouched: no server running and no role in config.
    QVERIFY(!t.db().servidorAtivo());
    QCOMPARE(config(t, "rede_modo"), QString());
}

void TstConfigRede::servidor()
{
    BdTeste t;
    GestaoWidget g(&t.db());
    g.atualizarRede();
    const quint16 porta = portaLivre();
    QVERIFY(porta > 0);
    g.findChild<QComboBox *>("comboModoRede")->setCurrentIndex(1);
    // Choosing the mode stores nothing.
    QCOMPARE(config(t, "rede_modo"), QString());
    g.findChild<QLineEdit *>("campoPortaServidor")->setText(QString::number(porta));
    g.findChild<QPushButton *>("botaoServidor")->click();
    QVERIFY(t.db().servidorAtivo());
    QCOMPARE(config(t, "rede_modo"), QStringLiteral("servidor"));
    QCOMPARE(config(t, "rede_servidor_porta"), QString::number(porta));
    QCOMPARE(g.findChild<QLabel *>("rotuloEstadoServidor")->text(), I18n::t("gestao.config_rede_estado_ativo"));
    // The same button starts and stops the server, so its text has to follow the state.
    QCOMPARE(g.findChild<QPushButton *>("botaoServidor")->text(), I18n::t("gestao.config_rede_parar"));
    // Stop: the stored role stays for the next start.
    g.findChild<QPushButton *>("botaoServidor")->click();
    QVERIFY(!t.db().servidorAtivo());
    QCOMPARE(config(t, "rede_modo"), QStringLiteral("servidor"));
    QCOMPARE(g.findChild<QLabel *>("rotuloEstadoServidor")->text(), I18n::t("gestao.config_rede_estado_parado"));
    // Normal while serving stops it and stores the choice.
    g.findChild<QPushButton *>("botaoServidor")->click();
    QVERIFY(t.db().servidorAtivo());
    // Unlike the server mode, which waits for its button, choosing normal acts at once.
    g.findChild<QComboBox *>("comboModoRede")->setCurrentIndex(0);
    QVERIFY(!t.db().servidorAtivo());
    QCOMPARE(config(t, "rede_modo"), QStringLiteral("standalone"));
}

void TstConfigRede::terminal()
{
    PostoServidor servidor;
    QVERIFY(servidor.valido());
    // Prepares the server's data through the database that correr hands over. This has to happen
    // before the terminal connects, because the shop name and the station's sales mode are
    // expected to arrive with the first exchange.
    QVERIFY(servidor.correr([](BdTeste &s) {
        return s.db().configSet("loja_nome", "Loja do Servidor")
               && s.db().postoConfigGravar(3, QJsonObject{{"modo_venda", "retalho"}}, false);
    }));
    BdTeste t;
    GestaoWidget g(&t.db());
    // Created before the click, since a spy records only signals sent after it is attached.
    QSignalSpy nome(&g, &GestaoWidget::nomeLojaAtualizado);
    g.atualizarRede();
    // The blanks around the host are deliberate: the stored host checked below has none, so the
    // page has to trim what was typed.
    preencherTerminal(g, " 127.0.0.1 ", servidor.porta(), "3", servidor.chave());
    CaixasVistas caixas;
    QuandoModal<QMessageBox> quando(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    g.findChild<QPushButton *>("botaoTerminal")->click();
    // On failure this prints the text of the boxes, which tells why the connection was refused.
    QVERIFY2(caixas.textos.isEmpty(), qPrintable(caixas.textos.join('|')));
    QVERIFY(t.db().modoTerminalQml());
    QCOMPARE(config(t, "rede_modo"), QStringLiteral("terminal"));
    QCOMPARE(config(t, "rede_terminal_host"), QStringLiteral("127.0.0.1"));
    QCOMPARE(config(t, "rede_terminal_porta"), QString::number(servidor.porta()));
    QCOMPARE(config(t, "sync_posto"), QStringLiteral("3"));
    QCOMPARE(nome.count(), 1);
    QCOMPARE(nome.at(0).at(0).toString(), QStringLiteral("Loja do Servidor"));
    // The first exchange was made as station 3: its mode is this station's now.
    QCOMPARE(t.db().modoVenda(), QStringLiteral("retalho"));
    QCOMPARE(g.findChild<QLabel *>("rotuloEstadoTerminal")->text(), I18n::t("gestao.config_rede_estado_ligado"));
    // The key is not kept in the field, and shows nowhere.
    QVERIFY(g.findChild<QLineEdit *>("campoChaveRede")->text().isEmpty());
    // Disconnect: the stored role stays.
    g.findChild<QPushButton *>("botaoTerminal")->click();
    QVERIFY(!t.db().modoTerminalQml());
    QCOMPARE(config(t, "rede_modo"), QStringLiteral("terminal"));
}

// The flag chooses which half of the connection is wrong, and the other half stays right, so each
// row fails for one reason.
void TstConfigRede::terminalFalhado_data()
{
    QTest::addColumn<bool>("chaveErrada");
    QTest::newRow("chave errada") << true;
    QTest::newRow("ninguém à escuta") << false;
}

void TstConfigRede::terminalFalhado()
{
    QFETCH(bool, chaveErrada);
    PostoServidor servidor;
    QVERIFY(servidor.valido());
    BdTeste t;
    QVERIFY(t.db().configSet("sync_posto", "2"));
    // The station number 2 and this key exist beforehand so that there is something to lose: the
    // form below types station 3 and another key, and neither may replace the stored one.
    QVERIFY(ChaveRede::gravar(t.db().pastaDadosBd(), ChaveRede::gerar()));
    const QString chaveAntes = ChaveRede::ler(t.db().pastaDadosBd());
    // Folds the whole config table into one text, so a row added, removed or changed shows up
    // whatever its key. It is taken before the widget is built, so opening and refreshing the page
    // must not write either.
    const QString antes = t.valor("SELECT group_concat(chave || '=' || valor, ';') FROM config").toString();
    GestaoWidget g(&t.db());
    g.atualizarRede();
    // With the wrong key, the port belongs to a live server and the key is newly generated;
    // otherwise the key is right but the port is one found free.
    preencherTerminal(g, "127.0.0.1", chaveErrada ? servidor.porta() : portaLivre(), "3",
                      chaveErrada ? ChaveRede::gerar() : servidor.chave());
    CaixasVistas caixas;
    QuandoModal<QMessageBox> quando(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    g.findChild<QPushButton *>("botaoTerminal")->click();
    QCOMPARE(caixas.textos.size(), 1);
    QVERIFY(!caixas.textos.at(0).isEmpty());
    QVERIFY(!t.db().modoTerminalQml());
    QCOMPARE(t.valor("SELECT group_concat(chave || '=' || valor, ';') FROM config").toString(), antes);
    QCOMPARE(ChaveRede::ler(t.db().pastaDadosBd()), chaveAntes);
    // The fields stay as typed.
    QCOMPARE(g.findChild<QLineEdit *>("campoNumeroPosto")->text(), QStringLiteral("3"));
}

void TstConfigRede::recusasDoPapel()
{
    ParRede par;
    QVERIFY(par.valido());
    GestaoWidget g(&par.terminal.db());
    g.atualizarRede();
    CaixasVistas caixas;
    // One watcher serves both refusals in this test, and the collected texts keep their order.
    QuandoModal<QMessageBox> quando(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    // Connected as a terminal: the server panel refuses.
    g.findChild<QComboBox *>("comboModoRede")->setCurrentIndex(1);
    // Picking another mode in the combo box does not drop the live connection.
    QVERIFY(par.terminal.db().modoTerminalQml());
    g.findChild<QLineEdit *>("campoPortaServidor")->setText(QString::number(portaLivre()));
    g.findChild<QPushButton *>("botaoServidor")->click();
    // Serving: connecting refuses.
    BdTeste s(QStringLiteral("servidor_local"));
    GestaoWidget g2(&s.db());
    g2.atualizarRede();
    QString erro;
    // Started on the database object and not through the page, so the page meets a server it did
    // not start itself.
    QVERIFY(s.db().iniciarServidor(portaLivre(), erro));
    // The key is left empty, yet the expected message is about the role, so the role is checked
    // before the key.
    preencherTerminal(g2, "127.0.0.1", par.servidor.porta(), "2", QString());
    g2.findChild<QPushButton *>("botaoTerminal")->click();
    // Stopped before the comparison, because a failing QCOMPARE returns at once and would skip
    // this call.
    s.db().pararServidor();
    QCOMPARE(caixas.textos, (QStringList{QStringLiteral("este posto está em modo Terminal — não pode também ser Servidor"),
                                         QStringLiteral("este posto está em modo Servidor — não pode também ser Terminal")}));
}

// The role 'monitor' has no entry of its own in the combo box, so the page falls back to showing
// normal.
void TstConfigRede::monitorMostraNormal()
{
    BdTeste t;
    QVERIFY(t.db().configSet("rede_modo", "monitor"));
    GestaoWidget g(&t.db());
    g.atualizarRede();
    QCOMPARE(g.findChild<QComboBox *>("comboModoRede")->currentIndex(), 0);
    // isHidden is used because the page is never shown here: isVisible would be false for every
    // panel, whether or not it was hidden on purpose.
    QVERIFY(g.findChild<QWidget *>("painelServidor")->isHidden());
    QVERIFY(g.findChild<QWidget *>("painelTerminal")->isHidden());
    // Choosing index 0 by hand stores 'standalone', as the server test shows. A refresh that sets
    // the same index must not do so, or merely opening the page would overwrite the monitor role.
    QCOMPARE(config(t, "rede_modo"), QStringLiteral("monitor"));
}

QTEST_MAIN(TstConfigRede)
#include "tst_configrede.moc"
