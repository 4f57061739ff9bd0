/*
 * Exercises the scales page, the peripherals page and their dialogs with a scratch database, fake
 * serial ports and a fake network scale. A modal dialog blocks the call that opens it, so a case
 * first arms a QuandoModal, whose handler fills in, records and closes the dialog; the recorded
 * values are compared once the call returns. Serial port parameters live in QSettings, which is
 * pointed at a temporary folder for the whole run and cleared before each case. Fake ports and
 * kept parameters have to be in place before the page or dialog that reads them is built.
 */
#include "../devices/FalsosBalanca.h"
#include "BuildConfig.h"
#include "TestSupport.h"
#include "UiTeste.h"

#include "db/DatabaseManager.h"
#include "devices/PortaSerie.h"
#include "i18n/I18n.h"
#include "ui/dispositivos/DialogoBalanca.h"
#include "ui/dispositivos/DialogoPortaCom.h"
#include "ui/dispositivos/PaginaBalancas.h"
#include "ui/dispositivos/PaginaPerifericos.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using falsos::Peca;

namespace {

// Expected texts go through the same translation lookup as the screens, so most comparisons hold
// in whichever language is active.
QString t(const char *chave, const QVariantMap &vars = QVariantMap())
{
    return I18n::t(QLatin1String(chave), vars);
}

// Looks a widget up by type and object name at any depth. The warning names the widget that is
// missing, since callers use the returned pointer at once.
template <class T>
T *filho(QWidget *w, const char *nome)
{
    T *f = w->findChild<T *>(QLatin1String(nome));
    if (!f)
        qWarning("sem %s", nome);
    return f;
}

// Clicks the real Save button instead of calling accept, so whatever the dialog ties to that
// button runs too.
void guardarDialogo(QDialog *d)
{
    filho<QDialogButtonBox>(d, "botoes")->button(QDialogButtonBox::Save)->click();
}

// The button sits inside a container placed in the cell, so it is searched for below the cell's
// widget. Returns null for a cell without a widget, as for a scale with no destination.
QPushButton *botaoNaCelula(QTableWidget *tabela, int linha, int coluna)
{
    QWidget *c = tabela->cellWidget(linha, coluna);
    return c ? c->findChild<QPushButton *>() : nullptr;
}

// A double-click as the item views see it: a click, then the double-click.
void duploClique(QAbstractItemView *vista, const QPoint &ponto)
{
    QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, ponto);
    QTest::mouseDClick(vista->viewport(), Qt::LeftButton, {}, ponto);
}

// Ports seen by the dialogs and pages.
QList<PortaSerieInfo> portasPadrao()
{
    // The lower-case com3 lets the cases check that it is shown and stored as COM3, while ttyUSB0
    // has to keep its case. The second port has no description, which the tables show as a dash.
    return {PortaSerieInfo{QStringLiteral("com3"), QStringLiteral("USB Serial"), QString()},
            PortaSerieInfo{QStringLiteral("ttyUSB0"), QString(), QString()}};
}

} // namespace

// The cases for both pages and their dialogs. Qt Test runs the private slots in this order; each
// one builds its own database and page, and they share only the settings folder.
class TstPaginaBalancas : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void tabelaListaBalancas();
    void novaBalancaOrdem_data();
    void novaBalancaOrdem();
    void dialogoGravaNova();
    void dialogoNomeVazio();
    void dialogoPortaSerie_data();
    void dialogoPortaSerie();
    void dialogoTrocaTipo();
    void semSelecao_data();
    void semSelecao();
    void editar();
    void eliminar();
    void lerPeso();
    void constantesDialog06_data();
    void constantesDialog06();

    void perifericosImpressoras();
    void perifericosPortas();
    void perifericosSemPortas();
    void configurarPortaCom_data();
    void configurarPortaCom();
    void configurarPortaComSemGravar();

    void capturas();

private:
    // Holds the settings of the whole run and is removed with the test object.
    // configurarPortaComSemGravar points QSettings elsewhere for a while and then back here.
    QTemporaryDir pastaDefinicoes;
    // The defaults give an active network scale without a destination, enough for cases that look
    // only at names, order or selection.
    void inserir(BdTeste &b, const QString &nome, int ordem, const QString &tipo = QStringLiteral("rede"),
                 const QString &destino = QString(), bool ativo = true);
};

void TstPaginaBalancas::initTestCase()
{
    QVERIFY(pastaDefinicoes.isValid());
    // A QSettings made without arguments finds its file by these two names, so they are set before
    // any is used.
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvelo"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarvelo POS"));
    // The path applies only to QSettings objects created later. Without it the cases would read
    // and clear the settings of the user who runs them.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, pastaDefinicoes.path());
}

void TstPaginaBalancas::init()
{
    // Also runs before each data row, so port parameters and Dialog06 constants kept by one row do
    // not reach the next.
    QSettings().clear();
}

// Stores a scale through the same database call the application offers; id 0 adds a new one. The
// protocol is always generico, so cases that need another call the database themselves.
void TstPaginaBalancas::inserir(BdTeste &b, const QString &nome, int ordem, const QString &tipo,
                                const QString &destino, bool ativo)
{
    QString erro;
    QVERIFY2(b.db().gestaoSalvarBalanca(0, nome, tipo, destino, QStringLiteral("generico"), QString(), ordem, ativo,
                                        erro),
             qPrintable(erro));
}

// The rows go in out of order on purpose: the table sorts by ordem first and then by name, so
// Armazém comes before Talho although both have 2 and Talho was stored first.
void TstPaginaBalancas::tabelaListaBalancas()
{
    BdTeste b;
    QVERIFY(b.valido());
    inserir(b, QStringLiteral("Talho"), 2, QStringLiteral("serie"), QStringLiteral("COM3:9600:N:1:8"));
    inserir(b, QStringLiteral("Balcão"), 1, QStringLiteral("rede"), QStringLiteral("192.168.1.60"), false);
    inserir(b, QStringLiteral("Armazém"), 2);
    PaginaBalancas p(&b.db());
    QTableWidget *tab = p.tabela();
    QCOMPARE(tab->rowCount(), 3);
    QCOMPARE(tab->item(0, 0)->text(), QStringLiteral("Balcão"));
    QCOMPARE(tab->item(1, 0)->text(), QStringLiteral("Armazém"));
    QCOMPARE(tab->item(2, 0)->text(), QStringLiteral("Talho"));
    const QList<BalancaInfo> lista = b.db().listarBalancasInfo();
    // The first cell of each row carries the scale's id, and it has to follow the same order as
    // the list read from the database.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(tab->item(i, 0)->data(Qt::UserRole).toInt(), lista.at(i).id);
    QCOMPARE(tab->item(2, 1)->text(), t("gestao.config_tipo_serie"));
    QCOMPARE(tab->item(0, 3)->text(), QStringLiteral("192.168.1.60"));
    QCOMPARE(tab->item(0, 5)->text(), t("gestao.estado_inativo"));
    QCOMPARE(tab->item(2, 5)->text(), t("gestao.estado_ativo"));
    // An inactive scale can still be read, because the button depends on the destination and not
    // on the state.
    QVERIFY(botaoNaCelula(tab, 0, 6));
    QCOMPARE(botaoNaCelula(tab, 0, 6)->text(), t("gestao.bal_ler_peso_botao"));
    QVERIFY(!tab->cellWidget(1, 6)); // no destination, no read button
    QVERIFY(botaoNaCelula(tab, 2, 6));
    // Cells cannot be edited in place and only one row can be selected, so a change goes through
    // the dialog and applies to one scale.
    QCOMPARE(tab->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(tab->selectionMode(), QAbstractItemView::SingleSelection);
}

// The suggested order is one more than the highest in use: 3 and 7 give 8, and both an empty list
// and a list of zeros give 1.
void TstPaginaBalancas::novaBalancaOrdem_data()
{
    QTest::addColumn<QList<int>>("ordens");
    QTest::addColumn<int>("ordem");
    QTest::newRow("nenhuma") << QList<int>{} << 1;
    QTest::newRow("3 e 7") << QList<int>{3, 7} << 8;
    QTest::newRow("todas a 0") << QList<int>{0, 0} << 1;
}

void TstPaginaBalancas::novaBalancaOrdem()
{
    QFETCH(QList<int>, ordens);
    QFETCH(int, ordem);
    BdTeste b;
    QVERIFY(b.valido());
    for (int o : ordens)
        inserir(b, QStringLiteral("B%1").arg(o), o);
    PaginaBalancas p(&b.db());
    // Stays at -1 if the dialog never opens, a value no row expects.
    int visto = -1;
    // Checks the starting values of a new scale and then cancels, so the same dialog also proves
    // that cancelling stores nothing.
    QuandoModal<DialogoBalanca> m([&](DialogoBalanca *d) {
        visto = filho<QSpinBox>(d, "ordem")->value();
        QCOMPARE(d->windowTitle(), t("gestao.nova_balanca_titulo"));
        QCOMPARE(filho<QComboBox>(d, "tipo")->currentData().toString(), QStringLiteral("rede"));
        QCOMPARE(filho<QComboBox>(d, "protocolo")->currentData().toString(), QStringLiteral("generico"));
        QVERIFY(filho<QCheckBox>(d, "ativo")->isChecked());
        QCOMPARE(filho<QLineEdit>(d, "nome")->text(), QString());
        d->reject();
    });
    p.findChild<QPushButton *>(QStringLiteral("novaBalanca"))->click();
    QCOMPARE(m.vistos, 1);
    QCOMPARE(visto, ordem);
    QCOMPARE(b.db().listarBalancasInfo().size(), ordens.size()); // cancelled: nothing stored
}

// Follows a new scale from the dialog to the database and back to the table. Name, destination and
// model are entered with spaces around them and have to be stored without.
void TstPaginaBalancas::dialogoGravaNova()
{
    BdTeste b;
    QVERIFY(b.valido());
    // Replaces the ports the dialog lists, so the result does not depend on the machine running
    // the test.
    falsos::PortasFalsas portas(portasPadrao());
    PaginaBalancas p(&b.db());
    QuandoModal<DialogoBalanca> m([&](DialogoBalanca *d) {
        filho<QLineEdit>(d, "nome")->setText(QStringLiteral("  Balcão "));
        filho<QLineEdit>(d, "destinoTexto")->setText(QStringLiteral(" 192.168.1.70:9001 "));
        auto *prot = filho<QComboBox>(d, "protocolo");
        // Chosen by its stored code, since the visible text can be translated and the position can
        // change.
        prot->setCurrentIndex(prot->findData(QStringLiteral("dolar")));
        auto *modelo = filho<QComboBox>(d, "modelo");
        // The model is an editable list: typed text is accepted as it is, and typing it adds no
        // entry to the six offered.
        modelo->setEditText(QStringLiteral(" Mettler "));
        QCOMPARE(modelo->count(), 6);
        guardarDialogo(d);
    });
    p.novaBalanca();
    QCOMPARE(m.vistos, 1);
    const QList<BalancaInfo> lista = b.db().listarBalancasInfo();
    QCOMPARE(lista.size(), 1);
    QCOMPARE(lista.at(0).nome, QStringLiteral("Balcão"));
    QCOMPARE(lista.at(0).tipo, QStringLiteral("rede"));
    QCOMPARE(lista.at(0).destino, QStringLiteral("192.168.1.70:9001"));
    QCOMPARE(lista.at(0).protocolo, QStringLiteral("dolar"));
    QCOMPARE(lista.at(0).modelo, QStringLiteral("Mettler"));
    // The order was not touched in the dialog, so this is the value suggested for an empty list.
    QCOMPARE(lista.at(0).ordem, 1);
    QVERIFY(lista.at(0).ativo);
    QCOMPARE(p.tabela()->rowCount(), 1); // refreshed
    QCOMPARE(p.tabela()->item(0, 0)->text(), QStringLiteral("Balcão"));
}

// A name made only of spaces counts as empty. The dialog closes first, and then the page shows the
// warning, so two handlers are armed, one for each window.
void TstPaginaBalancas::dialogoNomeVazio()
{
    BdTeste b;
    QVERIFY(b.valido());
    PaginaBalancas p(&b.db());
    bool dialogoFechado = false;
    QString aviso;
    QWidget *paiAviso = nullptr;
    QuandoModal<DialogoBalanca> m([&](DialogoBalanca *d) {
        filho<QLineEdit>(d, "nome")->setText(QStringLiteral("   "));
        guardarDialogo(d);
    });
    QuandoModal<QMessageBox> caixa([&](QMessageBox *box) {
        // Measured while the warning is open: the active modal window must not be the dialog, and
        // the page must no longer own one.
        dialogoFechado = !QApplication::activeModalWidget()->inherits("DialogoBalanca") &&
                         p.findChildren<DialogoBalanca *>().isEmpty();
        aviso = box->text();
        // Recorded to prove that the warning belongs to the page and not to the dialog that has
        // just closed.
        paiAviso = box->parentWidget();
        box->accept();
    });
    p.novaBalanca();
    QCOMPARE(caixa.vistos, 1);
    QVERIFY(dialogoFechado);
    QCOMPARE(aviso, t("erro.nome_obrigatorio"));
    QCOMPARE(paiAviso, &p);
    QCOMPARE(p.tabela()->rowCount(), 0);
    QCOMPARE(b.db().listarBalancasInfo().size(), 0);
}

// The saved destination is COM3:9600:N:1:8 in all rows. With default parameters it equals the
// detected port's value, giving the prompt and two ports, 3 entries. With 19200:E:1:7 kept for the
// port, its value no longer matches, so the saved one is added as a fourth. With the port absent,
// the prompt, ttyUSB0 and the saved one make 3.
void TstPaginaBalancas::dialogoPortaSerie_data()
{
    QTest::addColumn<bool>("com3Presente");
    QTest::addColumn<QString>("parametrosCom3");
    QTest::addColumn<QString>("textoEscolhido");
    QTest::addColumn<int>("entradas");
    QTest::newRow("presente com os mesmos parametros") << true << "" << "🔌 COM3 — USB Serial" << 3;
    QTest::newRow("parametros mudaram") << true << "19200:E:1:7" << "🔌 COM3  (não detetada agora)" << 4;
    QTest::newRow("porta ausente") << false << "" << "🔌 COM3  (não detetada agora)" << 3;
}

void TstPaginaBalancas::dialogoPortaSerie()
{
    QFETCH(bool, com3Presente);
    QFETCH(QString, parametrosCom3);
    QFETCH(QString, textoEscolhido);
    QFETCH(int, entradas);
    // The expected entry texts in the rows are written out in Portuguese instead of being looked
    // up.
    if (I18n::linguaAtual() != QLatin1String("pt"))
        QSKIP("texts in Portuguese");
    // The list builds each port's value from the parameters kept for it, so they are written
    // before the dialog exists.
    if (!parametrosCom3.isEmpty())
        QVERIFY(gravarParametrosPorta(QStringLiteral("COM3"), parametrosCom3));
    QList<PortaSerieInfo> lista = portasPadrao();
    if (!com3Presente)
        lista.removeFirst();
    falsos::PortasFalsas portas(lista);

    // The dialog is built straight from a record, with no page or database behind it.
    BalancaInfo bal;
    bal.id = 5;
    bal.nome = QStringLiteral("Talho");
    bal.tipo = QStringLiteral("serie");
    bal.destino = QStringLiteral("COM3:9600:N:1:8");
    DialogoBalanca d(bal);
    QCOMPARE(d.windowTitle(), t("gestao.editar_balanca_titulo"));
    auto *combo = filho<QComboBox>(&d, "portasDetetadas");
    QCOMPARE(combo->count(), entradas);
    QCOMPARE(combo->itemText(0), t("gestao.imp_escolher_detectado"));
    QCOMPARE(combo->itemData(0).toString(), QString());
    QCOMPARE(combo->currentText(), textoEscolhido);
    // Whichever entry is chosen, its data is the saved destination unchanged, so opening and
    // saving does not alter the scale's parameters.
    QCOMPARE(combo->currentData().toString(), QStringLiteral("COM3:9600:N:1:8"));
    // Page 1 holds the port list of a serial scale and page 0 the free text of a network scale.
    QCOMPARE(filho<QStackedWidget>(&d, "destinoPilha")->currentIndex(), 1);
    QVERIFY(filho<QLabel>(&d, "ajudaDestino")->isHidden());
    const int ttyUsb = combo->findText(QStringLiteral("🔌 ttyUSB0"));
    // Entry 0 is the prompt and -1 means not found, so a real port is above zero.
    QVERIFY(ttyUsb > 0);
    // No parameters are kept for this port, so it gets the defaults: 9600, no parity, 1 stop bit,
    // 8 data bits.
    QCOMPARE(combo->itemData(ttyUsb).toString(), QStringLiteral("ttyUSB0:9600:N:1:8"));
    QCOMPARE(d.valores().destino, QStringLiteral("COM3:9600:N:1:8"));
    combo->setCurrentIndex(ttyUsb);
    QCOMPARE(d.valores().destino, QStringLiteral("ttyUSB0:9600:N:1:8"));
}

// The type decides which page of the stack is shown and also which one valores reads the
// destination from; the two blocks switch it in each direction.
void TstPaginaBalancas::dialogoTrocaTipo()
{
    falsos::PortasFalsas portas(portasPadrao());
    {
        // Network scale: the text on page 0; the list still offers its destination.
        BalancaInfo bal;
        bal.id = 3;
        bal.nome = QStringLiteral("Balcão");
        bal.tipo = QStringLiteral("rede");
        bal.destino = QStringLiteral("192.168.1.60:9000");
        bal.protocolo = QStringLiteral("dibal_g");
        DialogoBalanca d(bal);
        auto *pilha = filho<QStackedWidget>(&d, "destinoPilha");
        auto *combo = filho<QComboBox>(&d, "portasDetetadas");
        auto *ajuda = filho<QLabel>(&d, "ajudaDestino");
        QCOMPARE(pilha->currentIndex(), 0);
        QCOMPARE(filho<QLineEdit>(&d, "destinoTexto")->text(), QStringLiteral("192.168.1.60:9000"));
        QVERIFY(!ajuda->isHidden());
        // The entry's text leaves out what follows the first colon, here the network port, just as
        // it leaves out the parameters of a serial port.
        QVERIFY(combo->findText(QStringLiteral("🔌 192.168.1.60  (%1)").arg(t("gestao.bal_porta_nao_detetada"))) > 0);
        // The network destination is offered but not chosen, so a switch to serial starts at the
        // prompt and gives an empty destination.
        QCOMPARE(combo->currentIndex(), 0);
        // The model changes nothing else.
        auto *modelo = filho<QComboBox>(&d, "modelo");
        modelo->setCurrentIndex(modelo->findText(QStringLiteral("ASEP")));
        // A protocol set earlier has to survive a change of model.
        QCOMPARE(filho<QComboBox>(&d, "protocolo")->currentData().toString(), QStringLiteral("dibal_g"));

        // Index 0 is network and index 1 is serial.
        filho<QComboBox>(&d, "tipo")->setCurrentIndex(1);
        QCOMPARE(pilha->currentIndex(), 1);
        QVERIFY(ajuda->isHidden());
        const BalancaInfo v = d.valores();
        QCOMPARE(v.tipo, QStringLiteral("serie"));
        QCOMPARE(v.destino, QString()); // the prompt entry
        QCOMPARE(v.modelo, QStringLiteral("ASEP"));
    }
    {
        // Serial to network: the trimmed text of page 0, not the chosen port.
        BalancaInfo bal;
        bal.id = 4;
        bal.nome = QStringLiteral("Talho");
        bal.tipo = QStringLiteral("serie");
        bal.destino = QStringLiteral("COM3:9600:N:1:8");
        DialogoBalanca d(bal);
        filho<QComboBox>(&d, "tipo")->setCurrentIndex(0);
        QVERIFY(!filho<QLabel>(&d, "ajudaDestino")->isHidden());
        filho<QLineEdit>(&d, "destinoTexto")->setText(QStringLiteral(" 10.0.0.5 "));
        const BalancaInfo v = d.valores();
        QCOMPARE(v.tipo, QStringLiteral("rede"));
        QCOMPARE(v.destino, QStringLiteral("10.0.0.5"));
    }
}

// Editing and deleting share the same message when nothing is selected; only the window title
// differs.
void TstPaginaBalancas::semSelecao_data()
{
    QTest::addColumn<bool>("editar");
    QTest::addColumn<QString>("titulo");
    QTest::newRow("editar") << true << t("gestao.editar");
    QTest::newRow("eliminar") << false << t("gestao.eliminar_titulo");
}

void TstPaginaBalancas::semSelecao()
{
    QFETCH(bool, editar);
    QFETCH(QString, titulo);
    BdTeste b;
    QVERIFY(b.valido());
    inserir(b, QStringLiteral("Balcão"), 1);
    PaginaBalancas p(&b.db());
    // Clears the current cell, so the page has no row to work on even though the table has one.
    p.tabela()->setCurrentCell(-1, -1);
    QString tituloVisto, texto;
    QuandoModal<QMessageBox> m([&](QMessageBox *box) {
        tituloVisto = box->windowTitle();
        texto = box->text();
        box->accept();
    });
    if (editar)
        p.editarBalanca();
    else
        p.eliminarBalanca();
    QCOMPARE(m.vistos, 1);
    QCOMPARE(tituloVisto, titulo);
    QCOMPARE(texto, t("gestao.selecionar_balanca"));
    // The scale is still there, so deleting without a selection removed nothing.
    QCOMPARE(b.db().listarBalancasInfo().size(), 1);
}

// The blocks depend on each other: the first moves Talho above Balcão, and the next two count on
// finding Balcão in row 1.
void TstPaginaBalancas::editar()
{
    BdTeste b;
    QVERIFY(b.valido());
    inserir(b, QStringLiteral("Balcão"), 1, QStringLiteral("rede"), QStringLiteral("192.168.1.60"));
    inserir(b, QStringLiteral("Talho"), 2);
    PaginaBalancas p(&b.db());
    p.show();
    // The double-click below is sent to a position in the table, and that needs a page that has
    // been laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QTableWidget *tab = p.tabela();
    {
        QString nome, titulo;
        QuandoModal<DialogoBalanca> m([&](DialogoBalanca *d) {
            nome = filho<QLineEdit>(d, "nome")->text();
            titulo = d->windowTitle();
            // Balcão has order 1, so 0 moves this scale to the first row and shows that the table
            // was read and sorted again.
            filho<QSpinBox>(d, "ordem")->setValue(0);
            filho<QLineEdit>(d, "nome")->setText(QStringLiteral("Talho novo"));
            guardarDialogo(d);
        });
        tab->setCurrentCell(1, 0);
        p.findChild<QPushButton *>(QStringLiteral("editarBalanca"))->click();
        QCOMPARE(m.vistos, 1);
        QCOMPARE(nome, QStringLiteral("Talho"));
        QCOMPARE(titulo, t("gestao.editar_balanca_titulo"));
        QCOMPARE(tab->item(0, 0)->text(), QStringLiteral("Talho novo")); // refreshed, now first
        QCOMPARE(b.db().listarBalancasInfo().at(0).ordem, 0);
    }
    {
        // A double-click on an item opens the same dialog.
        QString nome;
        QuandoModal<DialogoBalanca> m([&](DialogoBalanca *d) {
            nome = filho<QLineEdit>(d, "nome")->text();
            d->reject();
        });
        // Balcão is now in the second row, after the reorder in the block above.
        const QRect r = tab->visualItemRect(tab->item(1, 0));
        duploClique(tab, r.center());
        QCOMPARE(m.vistos, 1);
        QCOMPARE(nome, QStringLiteral("Balcão"));
    }
    {
        // The row's scale went away meanwhile: nothing opens.
        QVERIFY(b.exec(QStringLiteral("DELETE FROM balancas WHERE nome = 'Balcão'")));
        // Catches a window of any type and closes it, so an unexpected one is counted and does not
        // block the test.
        QuandoModal<QWidget> m([](QWidget *w) { w->close(); });
        tab->setCurrentCell(1, 0);
        p.editarBalanca();
        QVERIFY(nenhumaJanelaAberta());
        QCOMPARE(m.vistos, 0);
    }
}

// Goes through the three outcomes of deleting: refused, confirmed and failed. The table and the
// stored list change only in the second.
void TstPaginaBalancas::eliminar()
{
    BdTeste b;
    QVERIFY(b.valido());
    inserir(b, QStringLiteral("Balcão"), 1);
    inserir(b, QStringLiteral("Talho"), 2);
    PaginaBalancas p(&b.db());
    QTableWidget *tab = p.tabela();
    QString titulo, texto, porDefeito;
    // Builds a handler that records the box and then presses the button with the given text. The
    // answer is captured by copy because the handler runs after this function has returned; the
    // recorded texts are captured by reference so that the checks can read them.
    auto responder = [&](const QString &resposta) {
        return [&, resposta](QMessageBox *box) {
            titulo = box->windowTitle();
            texto = box->text();
            // Empty when the box has no default button, so the comparison fails instead of using a
            // null pointer.
            porDefeito = box->defaultButton() ? box->defaultButton()->text() : QString();
            botaoComTexto(resposta)(box)->click();
        };
    };
    {
        QuandoModal<QMessageBox> m(responder(t("app.nao")));
        tab->setCurrentCell(1, 0);
        p.eliminarBalanca();
        QCOMPARE(m.vistos, 1);
        QCOMPARE(titulo, t("gestao.eliminar_balanca_titulo"));
        QCOMPARE(texto, t("gestao.eliminar_balanca_msg", {{QStringLiteral("nome"), QStringLiteral("Talho")}}));
        // The default answer is no, so pressing Enter by reflex does not delete a scale.
        QCOMPARE(porDefeito, t("app.nao"));
        QCOMPARE(tab->rowCount(), 2);
    }
    {
        QuandoModal<QMessageBox> m(responder(t("app.sim")));
        tab->setCurrentCell(1, 0);
        p.eliminarBalanca();
        QCOMPARE(m.vistos, 1);
        QCOMPARE(tab->rowCount(), 1);
        // value(0) gives an empty record when the list is empty, so a deletion that took both
        // scales fails the comparison and does not read past the end.
        QCOMPARE(b.db().listarBalancasInfo().value(0).nome, QStringLiteral("Balcão"));
    }
    {
        // The deletion fails: a warning, and the row stays.
        QVERIFY(b.exec(QStringLiteral("DROP TABLE balancas")));
        QString aviso;
        // The handlers answer successive boxes: the first confirms the deletion and the second
        // reads the warning that follows, which makes two boxes seen.
        QuandoModal<QMessageBox> m({responder(t("app.sim")), [&](QMessageBox *box) {
                                        aviso = box->text();
                                        box->accept();
                                    }});
        tab->setCurrentCell(0, 0);
        p.eliminarBalanca();
        QCOMPARE(m.vistos, 2);
        QCOMPARE(aviso, t("gestao.erro_eliminar_balanca"));
        QCOMPARE(tab->rowCount(), 1);
    }
}

// The status line shows only when a scale uses the Dialog06 protocol; its text then depends on
// whether the constants are set.
void TstPaginaBalancas::constantesDialog06_data()
{
    QTest::addColumn<QString>("protocolo");
    QTest::addColumn<bool>("definidas"); // the four settings dialog06/c1..c4
    QTest::addColumn<QString>("estado");  // the page's line; empty: hidden
    QTest::newRow("sem balança Dialog06") << "generico" << false << QString();
    QTest::newRow("Dialog06 sem constantes") << "asep_dialog06" << false << t("gestao.bal_dialog06_nao_configurado");
    QTest::newRow("Dialog06 com constantes") << "asep_dialog06" << true << t("gestao.bal_dialog06_configurado");
}

// Whether the Dialog06 constants are set shows on the page; reading such a
// scale without them says so, and the port is never opened.
void TstPaginaBalancas::constantesDialog06()
{
    QFETCH(QString, protocolo);
    QFETCH(bool, definidas);
    QFETCH(QString, estado);
    const bool daCompilacao = !QByteArray(TARVELO_DIALOG06_CONSTANTES).isEmpty();
    // The constants can also come with the build. The row that expects them to be missing cannot
    // hold then, so only that row is skipped.
    if (daCompilacao && !definidas && !estado.isEmpty())
        QSKIP("this build carries the Dialog06 constants");
    // Written before the page is built, since the line is checked without any refresh.
    if (definidas)
        for (int i = 1; i <= 4; ++i)
            QSettings().setValue(QStringLiteral("dialog06/c%1").arg(i), QStringLiteral("00FF"));
    BdTeste b;
    QVERIFY(b.valido());
    QString erro;
    // Stored directly because inserir does not let the protocol be chosen.
    QVERIFY(b.db().gestaoSalvarBalanca(0, QStringLiteral("Peixaria"), QStringLiteral("serie"), QStringLiteral("COM4"),
                                       protocolo, QString(), 1, true, erro));
    PaginaBalancas p(&b.db());
    auto *linha = p.findChild<QLabel *>(QStringLiteral("estadoDialog06"));
    QVERIFY(linha);
    // The page is never shown here, so isVisible would be false in each row; isHidden tells
    // whether the line itself was hidden.
    QCOMPARE(linha->isHidden(), estado.isEmpty());
    if (!estado.isEmpty())
        QCOMPARE(linha->text(), estado);
    // The reading below applies only to the row with a Dialog06 scale and no constants.
    if (protocolo != QLatin1String("asep_dialog06") || definidas)
        return;
    falsos::PortasFalsas portas({}); // no port at all: opening one would be told as such
    CaixasVistas caixas;
    QuandoModal<QMessageBox> m(responderCaixa(&caixas));
    botaoNaCelula(p.tabela(), 0, 6)->click();
    // Comparing the whole list proves that one box appeared and that it was about the constants;
    // an attempt to open the port would have brought a different message.
    QCOMPARE(caixas.textos, QStringList{t("balanca.erro_dialog06_sem_constantes")});
}

// Reads one scale that answers and one that cannot be reached, then tries rows that do not exist.
void TstPaginaBalancas::lerPeso()
{
    BdTeste b;
    QVERIFY(b.valido());
    // The short-lived server below is given a port and releases it when the block ends, so the
    // number is valid but nothing listens there.
    quint16 fechada = 0;
    {
        falsos::BalancaTcp livre({});
        fechada = livre.porta();
    }
    // The scale sends 1.25 with padding and status fields around it; the page has to show 1.250
    // kg, always with three decimals.
    falsos::BalancaTcp balanca({Peca{0, "ST,GS,+  1.25kg\r\n"}});
    // The order numbers fix the rows: the unreachable scale is row 0 and the working one is row 1.
    inserir(b, QStringLiteral("Armazém"), 1, QStringLiteral("rede"), QStringLiteral("127.0.0.1:%1").arg(fechada));
    inserir(b, QStringLiteral("Balcão"), 2, QStringLiteral("rede"),
            QStringLiteral("127.0.0.1:%1").arg(balanca.porta()));
    PaginaBalancas p(&b.db());
    QString titulo, texto;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    // One handler serves both readings. Each block compares right after its own click, before the
    // next reading overwrites the values.
    auto ver = [&](QMessageBox *box) {
        titulo = box->windowTitle();
        texto = box->text();
        icone = box->icon();
        box->accept();
    };
    {
        QuandoModal<QMessageBox> m(ver);
        botaoNaCelula(p.tabela(), 1, 6)->click();
        QCOMPARE(m.vistos, 1);
        QCOMPARE(titulo, t("gestao.config_tab_balancas"));
        QCOMPARE(texto, QStringLiteral("Balcão: 1.250 kg"));
        QCOMPARE(icone, QMessageBox::Information);
    }
    {
        QuandoModal<QMessageBox> m(ver);
        botaoNaCelula(p.tabela(), 0, 6)->click();
        QCOMPARE(m.vistos, 1);
        QCOMPARE(titulo, t("gestao.config_tab_balancas"));
        // The message has to name the destination that failed, so the user can tell which address
        // to check.
        QVERIFY2(texto.contains(QStringLiteral("127.0.0.1:%1").arg(fechada)), qPrintable(texto));
        QCOMPARE(icone, QMessageBox::Warning);
    }
    {
        QuandoModal<QWidget> m([](QWidget *w) { w->close(); });
        // With two scales, row 2 is just past the end and -1 means no row; both are ignored
        // without a message.
        p.lerPesoBalanca(2);
        p.lerPesoBalanca(-1);
        QVERIFY(nenhumaJanelaAberta());
        QCOMPARE(m.vistos, 0);
    }
}

void TstPaginaBalancas::perifericosImpressoras()
{
    falsos::PortasFalsas portas({});
    // The page gets a function that returns this list by reference, so emptying it later is what
    // the refresh button finds.
    QList<ImpressoraInstalada> impressoras{{QStringLiteral("Cozinha"), false},
                                           {QStringLiteral("EPSON TM-T20"), true}};
    PaginaPerifericos p(nullptr, [&]() { return impressoras; });
    QListWidget *lista = p.listaImpressoras();
    QCOMPARE(lista->count(), 2);
    QCOMPARE(lista->item(0)->text(), QStringLiteral("Cozinha"));
    // The star marks the printer flagged as the default.
    QCOMPARE(lista->item(1)->text(), QStringLiteral("EPSON TM-T20  ★"));
    impressoras.clear();
    p.findChild<QPushButton *>(QStringLiteral("atualizarDispositivos"))->click();
    // An empty result still gives one entry, the message that there are no printers, so the count
    // is 1 and not 0.
    QCOMPARE(lista->count(), 1);
    QCOMPARE(lista->item(0)->text(), t("gestao.config_sem_impressoras_windows"));
}

void TstPaginaBalancas::perifericosPortas()
{
    falsos::PortasFalsas portas(portasPadrao());
    // Only the speed is kept; the missing parts are filled in, and the table shows 4800 baud, 8N1.
    QVERIFY(gravarParametrosPorta(QStringLiteral("ttyUSB0"), QStringLiteral("4800")));
    PaginaPerifericos p(nullptr, []() { return QList<ImpressoraInstalada>(); });
    QTableWidget *tab = p.tabelaPortas();
    QCOMPARE(tab->columnCount(), 4);
    QCOMPARE(tab->horizontalHeaderItem(0)->text(), t("gestao.config_col_porta"));
    QCOMPARE(tab->horizontalHeaderItem(2)->text(), t("gestao.config_col_velocidade"));
    QCOMPARE(tab->rowCount(), 2);
    // The port was reported as com3: it is shown in upper case, while ttyUSB0 below is unchanged.
    QCOMPARE(tab->item(0, 0)->text(), QStringLiteral("COM3"));
    QCOMPARE(tab->item(0, 1)->text(), QStringLiteral("USB Serial"));
    // The column puts data bits, parity and stop bits together, whereas the kept text has parity,
    // stop bits and data bits: 9600:N:1:8 becomes 8N1.
    QCOMPARE(tab->item(0, 2)->text(), QStringLiteral("9600 baud, 8N1"));
    QCOMPARE(botaoNaCelula(tab, 0, 3)->text(), t("gestao.config_com_botao"));
    QCOMPARE(tab->item(1, 0)->text(), QStringLiteral("ttyUSB0"));
    QCOMPARE(tab->item(1, 1)->text(), QStringLiteral("—"));
    QCOMPARE(tab->item(1, 2)->text(), QStringLiteral("4800 baud, 8N1"));

    // Refresh reads the kept parameters again; a lower-case parity shows as kept.
    QVERIFY(gravarParametrosPorta(QStringLiteral("COM3"), QStringLiteral("9600:e:1:8")));
    p.atualizarDispositivos();
    QCOMPARE(tab->rowCount(), 2);
    QCOMPARE(tab->item(0, 2)->text(), QStringLiteral("9600 baud, 8e1"));

    // A double-click copies the bare port name into the test field.
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    // Aims at the speed column on purpose: the name copied is that of the row's port, wherever in
    // the row the click lands.
    const QRect r = tab->visualItemRect(tab->item(1, 2));
    duploClique(tab, r.center());
    QCOMPARE(p.campoTeste()->text(), QStringLiteral("ttyUSB0"));
}

// Without ports the table holds a single message row, which must not behave like a port when it is
// double-clicked or configured.
void TstPaginaBalancas::perifericosSemPortas()
{
    falsos::PortasFalsas portas({});
    PaginaPerifericos p(nullptr, []() { return QList<ImpressoraInstalada>(); });
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QTableWidget *tab = p.tabelaPortas();
    QCOMPARE(tab->rowCount(), 1);
    QCOMPARE(tab->item(0, 0)->text(), t("gestao.config_sem_portas_com"));
    // The message stretches over all four columns.
    QCOMPARE(tab->columnSpan(0, 0), 4);
    QVERIFY(!tab->cellWidget(0, 3));
    // Any text will do, as long as the double-click below would visibly replace it.
    p.campoTeste()->setText(QStringLiteral("192.168.1.50:9100"));
    duploClique(tab, tab->visualItemRect(tab->item(0, 0)).center());
    QCOMPARE(p.campoTeste()->text(), QStringLiteral("192.168.1.50:9100"));
    QuandoModal<QWidget> m([](QWidget *w) { w->close(); });
    // Row 0 exists but is only the message, and row 3 is outside the table; neither opens the
    // dialog.
    p.configurarPortaCom(0);
    p.configurarPortaCom(3);
    QVERIFY(nenhumaJanelaAberta());
    QCOMPARE(m.vistos, 0);
}

// Rows: kept value, what the dialog must open on, what is chosen ("-" keeps
// the field), whether it is saved, and the outcome.
void TstPaginaBalancas::configurarPortaCom_data()
{
    QTest::addColumn<QString>("guardado");
    QTest::addColumn<QStringList>("abre");
    QTest::addColumn<QStringList>("escolhe");
    QTest::addColumn<bool>("aceitar");
    QTest::addColumn<QString>("fica");
    QTest::addColumn<QString>("coluna");
    QTest::addColumn<QString>("campo");
    // Leaves the four fields as the dialog opened them, so these rows show what saving without a
    // change does to the kept value.
    const QStringList manter{"-", "-", "-", "-"};
    QTest::newRow("sem valor guardado") << "" << QStringList{"9600", "N", "1", "8"}
                                        << QStringList{"19200", "E", "2", "7"} << true << "19200:E:2:7"
                                        << "19200 baud, 7E2" << "COM3:19200:E:2:7";
    // A blank speed falls back to 9600 when saved.
    QTest::newRow("velocidade apagada") << "" << QStringList{"9600", "N", "1", "8"}
                                        << QStringList{"  ", "-", "-", "-"} << true << "9600:N:1:8"
                                        << "9600 baud, 8N1" << "COM3:9600:N:1:8";
    // A typed speed is accepted even if the list does not offer it, and 1.5 stop bits pass through
    // unchanged to the column and the test field.
    QTest::newRow("velocidade fora da lista")
        << "" << QStringList{"9600", "N", "1", "8"} << QStringList{"14400", "O", "1.5", "-"} << true
        << "14400:O:1.5:8" << "14400 baud, 8O1.5" << "COM3:14400:O:1.5:8";
    QTest::newRow("so velocidade guardada") << "4800" << QStringList{"4800", "N", "1", "8"} << manter << true
                                            << "4800:N:1:8" << "4800 baud, 8N1" << "COM3:4800:N:1:8";
    // The dialog recognises the lower-case letter, and saving writes it back in upper case, from
    // 8e1 to 8E1.
    QTest::newRow("paridade minuscula") << "9600:e:1:8" << QStringList{"9600", "E", "1", "8"} << manter << true
                                        << "9600:E:1:8" << "9600 baud, 8E1" << "COM3:9600:E:1:8";
    // Each unknown part falls back on its own: X becomes N, 3 becomes 1 and 9 becomes 8, while the
    // valid speed stays.
    QTest::newRow("valores desconhecidos") << "9600:X:3:9" << QStringList{"9600", "N", "1", "8"} << manter << true
                                           << "9600:N:1:8" << "9600 baud, 8N1" << "COM3:9600:N:1:8";
    // Other values are chosen but not accepted, so the kept text stays and the test field remains
    // empty.
    QTest::newRow("cancelar") << "2400:O:1:8" << QStringList{"2400", "O", "1", "8"}
                              << QStringList{"115200", "E", "2", "7"} << false << "2400:O:1:8" << "2400 baud, 8O1"
                              << "";
}

void TstPaginaBalancas::configurarPortaCom()
{
    QFETCH(QString, guardado);
    QFETCH(QStringList, abre);
    QFETCH(QStringList, escolhe);
    QFETCH(bool, aceitar);
    // Kept before the page is built, because its table reads the parameters at once.
    if (!guardado.isEmpty())
        QVERIFY(gravarParametrosPorta(QStringLiteral("COM3"), guardado));
    falsos::PortasFalsas portas(portasPadrao());
    PaginaPerifericos p(nullptr, []() { return QList<ImpressoraInstalada>(); });
    QStringList aberto;
    QString titulo, porta;
    QuandoModal<DialogoPortaCom> m([&](DialogoPortaCom *d) {
        titulo = d->windowTitle();
        porta = filho<QLabel>(d, "porta")->text();
        auto *vel = filho<QComboBox>(d, "velocidade");
        auto *par = filho<QComboBox>(d, "paridade");
        auto *stop = filho<QComboBox>(d, "stopBits");
        auto *dados = filho<QComboBox>(d, "dataBits");
        // Taken before any field is changed, so it holds what the dialog opened with. Parity is
        // compared by its code, since its visible text is a description.
        aberto = {vel->currentText(), par->currentData().toString(), stop->currentText(), dados->currentText()};
        if (escolhe.at(0) != QLatin1String("-"))
            vel->setEditText(escolhe.at(0));
        if (escolhe.at(1) != QLatin1String("-"))
            par->setCurrentIndex(par->findData(escolhe.at(1)));
        if (escolhe.at(2) != QLatin1String("-"))
            stop->setCurrentText(escolhe.at(2));
        if (escolhe.at(3) != QLatin1String("-"))
            dados->setCurrentText(escolhe.at(3));
        auto *botoes = filho<QDialogButtonBox>(d, "botoes");
        botoes->button(aceitar ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
    botaoNaCelula(p.tabelaPortas(), 0, 3)->click();
    QCOMPARE(m.vistos, 1);
    QCOMPARE(titulo, t("gestao.config_com_titulo"));
    QCOMPARE(porta, QStringLiteral("COM3"));
    QCOMPARE(aberto, abre);
    // The port's parameters are read back from the settings and not from the page, so this proves
    // what was really stored.
    QTEST(lerParametrosPorta(QStringLiteral("COM3")), "fica");
    if (aceitar || !guardado.isEmpty())
        QTEST(p.tabelaPortas()->item(0, 2)->text(), "coluna");
    QTEST(p.campoTeste()->text(), "campo");
    QCOMPARE(lerParametrosPorta(QStringLiteral("ttyUSB0")), QStringLiteral("9600:N:1:8")); // only that port
}

// Two windows follow one another: the dialog is accepted, the write fails, and a message box tells
// the user. The page must then look as if nothing had been changed.
void TstPaginaBalancas::configurarPortaComSemGravar()
{
    falsos::PortasFalsas portas(portasPadrao());
    PaginaPerifericos p(nullptr, []() { return QList<ImpressoraInstalada>(); });
    // A settings folder that cannot be created: the write fails.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/proc/tarvelo_sem_acesso"));
    QString aviso;
    QuandoModal<DialogoPortaCom> m([&](DialogoPortaCom *d) {
        filho<QComboBox>(d, "velocidade")->setEditText(QStringLiteral("19200"));
        filho<QDialogButtonBox>(d, "botoes")->button(QDialogButtonBox::Ok)->click();
    });
    QuandoModal<QMessageBox> caixa([&](QMessageBox *box) {
        aviso = box->text();
        box->accept();
    });
    p.configurarPortaCom(0);
    // Put back before the comparisons, because a failed one returns at once and would leave the
    // later cases without usable settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, pastaDefinicoes.path());
    QCOMPARE(m.vistos, 1);
    QCOMPARE(caixa.vistos, 1);
    QCOMPARE(aviso, t("pagamento.erro_gravar_titulo"));
    QCOMPARE(p.tabelaPortas()->item(0, 2)->text(), QStringLiteral("9600 baud, 8N1")); // not shown as saved
    QCOMPARE(p.campoTeste()->text(), QString());
}

// Opens both pages and both dialogs filled with typical data and checks that they fit a screen of
// 1366 by 768. No image is stored here.
void TstPaginaBalancas::capturas()
{
    BdTeste b;
    QVERIFY(b.valido());
    QString erro;
    auto &db = b.db();
    // The four scales cover the different kinds of row: network, serial, Dialog06, and inactive
    // without a destination.
    QVERIFY(db.gestaoSalvarBalanca(0, QStringLiteral("Balcão"), QStringLiteral("rede"),
                                   QStringLiteral("192.168.1.60:9000"), QStringLiteral("generico"),
                                   QStringLiteral("CAS PP"), 1, true, erro));
    QVERIFY(db.gestaoSalvarBalanca(0, QStringLiteral("Talho"), QStringLiteral("serie"),
                                   QStringLiteral("COM3:9600:N:1:8"), QStringLiteral("dibal_g"),
                                   QStringLiteral("DIGO CKout"), 2, true, erro));
    QVERIFY(db.gestaoSalvarBalanca(0, QStringLiteral("Peixaria"), QStringLiteral("serie"),
                                   QStringLiteral("COM4:9600:N:1:8"), QStringLiteral("asep_dialog06"),
                                   QStringLiteral("ASEP"), 3, true, erro));
    QVERIFY(db.gestaoSalvarBalanca(0, QStringLiteral("Armazém (reserva)"), QStringLiteral("rede"), QString(),
                                   QStringLiteral("generico"), QString(), 4, false, erro));
    falsos::PortasFalsas portas({PortaSerieInfo{QStringLiteral("COM3"), QStringLiteral("USB-SERIAL CH340"), QString()},
                                 PortaSerieInfo{QStringLiteral("COM4"), QStringLiteral("Prolific USB-to-Serial"),
                                                QString()},
                                 PortaSerieInfo{QStringLiteral("COM7"), QString(), QString()}});
    // Gives one port parameters other than the defaults, so the table and the port dialog both
    // have something different to show.
    QVERIFY(gravarParametrosPorta(QStringLiteral("COM4"), QStringLiteral("19200:E:1:7")));

    PaginaBalancas pb(&db);
    pb.resize(1366, 700);
    pb.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pb));
    // A visible scroll bar would mean that the columns need more than the width of the page.
    QVERIFY(!pb.tabela()->horizontalScrollBar()->isVisible());

    PaginaPerifericos pp(nullptr, []() {
        return QList<ImpressoraInstalada>{{QStringLiteral("EPSON TM-T20III"), true},
                                          {QStringLiteral("Cozinha (rede)"), false},
                                          {QStringLiteral("Microsoft Print to PDF"), false}};
    });
    pp.resize(1366, 700);
    pp.campoTeste()->setText(QStringLiteral("COM4:19200:E:1:7"));
    // The result line is filled in directly; nothing is sent to a port.
    pp.resultadoTeste()->setText(QStringLiteral("✓ Enviado para COM4"));
    pp.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pp));
    QVERIFY(!pp.tabelaPortas()->horizontalScrollBar()->isVisible());

    // The list is sorted by order, so position 1 is the serial scale stored with order 2.
    const BalancaInfo talho = db.listarBalancasInfo().at(1);
    DialogoBalanca d(talho, &pb);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QVERIFY(d.width() <= 1366 && d.height() <= 768);

    // Opens on the kept 19200:E:1:7, as it would when started from that port's row in the table.
    DialogoPortaCom dc(QStringLiteral("COM4"), lerParametrosPorta(QStringLiteral("COM4")), &pp);
    dc.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dc));
}

QTEST_MAIN(TstPaginaBalancas)
#include "tst_paginabalancas.moc"
