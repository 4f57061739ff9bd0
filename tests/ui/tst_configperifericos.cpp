// The peripherals page of the configuration hub on a real shop file: the two
// receipt switches, when the devices tab lists the system's devices, the rows
// of the three lists, the test ticket on a fake printer, and the texts in a
// new language.
#include "../devices/FalsosBalanca.h"
#include "../devices/ImpressoraFalsa.h"
#include "TestSupport.h"
#include "UiTeste.h"

#include "db/DatabaseManager.h"
#include "devices/PrinterManager.h"
#include "i18n/I18n.h"
#include "ui/dispositivos/PaginaBalancas.h"
#include "ui/dispositivos/PaginaImpressorasWidget.h"
#include "ui/dispositivos/PaginaSeccoesWidget.h"
#include "ui/dispositivos/TesteImpressora.h"
#include "ui/gestao/PaginaConfigPerifericos.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns the raw QVariant so that a missing row, compared with QVariant() below, stays distinct
// from a stored value. The key goes into the SQL text as it is, so pass only plain key names
// without quotes.
QVariant guardado(BdTeste &b, const char *chave)
{
    return b.valor(QStringLiteral("SELECT valor FROM config WHERE chave = '%1'").arg(QLatin1String(chave)));
}

FonteImpressoras fonteContada(int *chamadas)
{
    return [chamadas]() {
        ++*chamadas;
        return QList<ImpressoraInstalada>{{QStringLiteral("Balcao"), true}};
    };
}

// Printing texts name this platform's printing system.
QString en(const char *chave)
{
    return I18n::tabelaEn().value(QLatin1String(chave)).replace(QStringLiteral(":sistema"), QStringLiteral("CUPS"));
}

// The text of the button in a table cell; empty when the cell holds none.
QString botaoNaCelula(QTableWidget *t, int linha, int coluna)
{
    // findChild looks at descendants only, so the button has to sit inside a container widget. A
    // cell whose widget is the button itself would also read as empty.
    QWidget *c = t->cellWidget(linha, coluna);
    auto *b = c ? c->findChild<QPushButton *>() : nullptr;
    return b ? b->text() : QString();
}

} // namespace

// Each test makes its own shop file and page, so none relies on rows or switches left by another.
class TstConfigPerifericos : public QObject {
    Q_OBJECT
private slots:
    void interruptoresLidos_data();
    void interruptoresLidos();
    void interruptorGravaNaHora();
    void interruptorFalhadoVoltaAtras();
    void dispositivosSoAoMostrar();
    void linhas();
    void testeNaImpressoraFalsa();
    void retraduz();

private:
    // A member, so that the directory outlives every QSettings used in retraduz; it is deleted
    // with the test object.
    QTemporaryDir m_definicoes;
};

// An invalid QVariant stands for a key with no row in config, which is a different case from any
// stored text.
void TstConfigPerifericos::interruptoresLidos_data()
{
    QTest::addColumn<QVariant>("direta");
    QTest::addColumn<QVariant>("previsualizar");
    QTest::addColumn<bool>("diretaMarcada");
    QTest::addColumn<bool>("previsualizarMarcada");
    // The two switches have opposite defaults: with no row, direct printing is off and the preview
    // is on.
    QTest::newRow("ausentes") << QVariant() << QVariant() << false << true;
    QTest::newRow("1 e 0") << QVariant("1") << QVariant("0") << true << false;
    // The value is compared without trimming. For the preview this also shows that the default
    // applies only to a missing row: ' 1' is stored, is not '1', and so gives off and not on.
    QTest::newRow("espaco antes do 1") << QVariant(" 1") << QVariant(" 1") << false << false;
}

void TstConfigPerifericos::interruptoresLidos()
{
    QFETCH(QVariant, direta);
    QFETCH(QVariant, previsualizar);
    QFETCH(bool, diretaMarcada);
    QFETCH(bool, previsualizarMarcada);
    BdTeste b;
    // Clears whatever the new shop file holds for these keys, so that the row without values
    // really tests a missing key.
    QVERIFY(b.exec("DELETE FROM config WHERE chave LIKE 'receipt_%'"));
    if (direta.isValid())
        QVERIFY(b.db().configSet("receipt_impressao_direta", direta.toString()));
    if (previsualizar.isValid())
        QVERIFY(b.db().configSet("receipt_mostrar_previsualizacao", previsualizar.toString()));
    int chamadas = 0;
    // The switches are checked straight after this line with no call to atualizar, so the
    // constructor itself has to load them. Loading must not count as a click, or the checks
    // further down would find a written row.
    PaginaConfigPerifericos p(&b.db(), fonteContada(&chamadas));
    QCOMPARE(p.chkImpressaoDireta()->isChecked(), diretaMarcada);
    QCOMPARE(p.chkPrevisualizacao()->isChecked(), previsualizarMarcada);
    // Building wrote nothing.
    QCOMPARE(guardado(b, "receipt_impressao_direta"), direta.isValid() ? direta : QVariant());
    QCOMPARE(guardado(b, "receipt_mostrar_previsualizacao"), previsualizar.isValid() ? previsualizar : QVariant());
}

void TstConfigPerifericos::interruptorGravaNaHora()
{
    BdTeste b;
    int chamadas = 0;
    {
        PaginaConfigPerifericos p(&b.db(), fonteContada(&chamadas));
        // Each click flips the starting state: direct printing goes from off to on and stores '1',
        // while the preview goes from on to off and stores '0'.
        p.chkImpressaoDireta()->click();
        QCOMPARE(guardado(b, "receipt_impressao_direta").toString(), QStringLiteral("1"));
        p.chkPrevisualizacao()->click();
        QCOMPARE(guardado(b, "receipt_mostrar_previsualizacao").toString(), QStringLiteral("0"));
    }
    // The first page is gone by now, so this one can take the two states only from the database.
    PaginaConfigPerifericos p(&b.db(), fonteContada(&chamadas));
    QVERIFY(p.chkImpressaoDireta()->isChecked());
    QVERIFY(!p.chkPrevisualizacao()->isChecked());
}

void TstConfigPerifericos::interruptorFalhadoVoltaAtras()
{
    BdTeste b;
    // The trigger below fires on inserts only. With a row already present, a plain update could
    // store the value without being refused.
    QVERIFY(b.exec("DELETE FROM config WHERE chave = 'receipt_impressao_direta'"));
    // RAISE(ABORT) makes the statement fail and undoes its changes, which gives a save error for
    // this one key while the rest of the table stays writable.
    QVERIFY(b.exec("CREATE TRIGGER recusa BEFORE INSERT ON config WHEN NEW.chave = 'receipt_impressao_direta' "
                   "BEGIN SELECT RAISE(ABORT, 'recusado'); END"));
    int chamadas = 0;
    PaginaConfigPerifericos p(&b.db(), fonteContada(&chamadas));
    QuandoModal<QMessageBox> aviso([](QMessageBox *m) { m->accept(); });
    p.chkImpressaoDireta()->click();
    // Exactly one box: when the page takes the tick back, that change must not start a second
    // save, which would fail and warn again.
    QCOMPARE(aviso.vistos, 1);
    QVERIFY(!p.chkImpressaoDireta()->isChecked());
    QCOMPARE(guardado(b, "receipt_impressao_direta"), QVariant());
}

void TstConfigPerifericos::dispositivosSoAoMostrar()
{
    BdTeste b;
    int chamadas = 0;
    PaginaConfigPerifericos p(&b.db(), fonteContada(&chamadas));
    // The page must really be on screen here, since the listing is tied to showing the devices
    // tab; a count of 0 on a page never shown would prove nothing.
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QCOMPARE(chamadas, 0);
    p.abas()->setCurrentIndex(1);
    // Retries while events are processed, because the listing need not happen inside
    // setCurrentIndex.
    QTRY_COMPARE(chamadas, 1);
    QCOMPARE(p.dispositivos()->listaImpressoras()->count(), 1);
    // Shown again: not listed again.
    p.abas()->setCurrentIndex(0);
    p.abas()->setCurrentIndex(1);
    QCOMPARE(chamadas, 1);
}

// Each row of the three lists as built from the shop file: the cells that
// depend on what is stored (no printer, no destination, types and send modes
// that are not known) and which rows get a button.
void TstConfigPerifericos::linhas()
{
    BdTeste b;
    // The three tables start empty, so the row numbers used below depend only on what this test
    // inserts.
    QVERIFY(b.exec("DELETE FROM impressoras"));
    QVERIFY(b.exec("DELETE FROM seccoes"));
    QVERIFY(b.exec("DELETE FROM balancas"));
    QString erro;
    // Names and the fifth argument rise together, so the printers land in rows 0 to 3 in the order
    // they are saved here.
    QVERIFY(b.db().gestaoSalvarImpressora(0, "A balcao", "fisica", "10.0.0.5", 0, true, false, &erro));
    QVERIFY(b.db().gestaoSalvarImpressora(0, "B ecra", "ecra", "10.0.0.6", 1, true, false, &erro));
    QVERIFY(b.db().gestaoSalvarImpressora(0, "C sem destino", "fisica", "", 2, false, false, &erro));
    QVERIFY(b.db().gestaoSalvarImpressora(0, "D laser", "fisica", "10.0.0.8", 3, true, false, &erro));
    // Written by SQL after an ordinary save, so the test does not depend on whether the save would
    // accept a type it does not know. The send mode 'fax' below is set in the same way.
    QVERIFY(b.exec("UPDATE impressoras SET tipo = 'laser' WHERE nome = 'D laser'"));
    // The id is read back instead of assumed, since deleting rows need not restart the numbering.
    const int balcao = b.valor("SELECT id FROM impressoras WHERE nome = 'A balcao'").toInt();
    QVERIFY(b.db().gestaoSalvarSeccao(0, "Bar", balcao, 0, true, "ambos", &erro));
    QVERIFY(b.db().gestaoSalvarSeccao(0, "Cozinha", 0, 1, false, "impressora", &erro));
    QVERIFY(b.exec("UPDATE seccoes SET modo_envio = 'fax' WHERE nome = 'Cozinha'"));
    QVERIFY(b.db().gestaoSalvarBalanca(0, "Talho", "serie", "COM3:9600:N:1:8", "generico", "Dibal", 0, true, erro));
    QVERIFY(b.db().gestaoSalvarBalanca(0, "Vazia", "usb", "", "generico", "", 1, true, erro));
    int chamadas = 0;
    PaginaConfigPerifericos p(&b.db(), fonteContada(&chamadas));
    QTableWidget *s = p.seccoes()->tabela();
    QTableWidget *i = p.impressoras()->tabela();
    QTableWidget *bl = p.balancas()->tabela();
    // Guards the column numbers below: item() returns null outside the table. The buttons are in
    // the last column, 5 for the six printer columns and 6 for the seven scale columns.
    QCOMPARE(s->columnCount(), 5);
    QCOMPARE(i->columnCount(), 6);
    QCOMPARE(bl->columnCount(), 7);

    // One expected cell with its table, so that a single loop can check all three lists.
    struct Celula {
        QTableWidget *tabela;
        int linha;
        int coluna;
        QString texto;
    };
    // Unknown values still give a filled cell. The mode 'fax' has no text, so its translation key
    // is shown; the printer type 'laser' falls back to the screen type, and the scale type 'usb'
    // to the network type. A section with printer 0, an empty destination and an empty scale brand
    // each show a dash.
    const QList<Celula> celulas{
        {s, 0, 1, "A balcao"},
        {s, 0, 2, I18n::t("gestao.modo_envio_ambos")},
        {s, 1, 1, "—"},
        {s, 1, 2, "gestao.modo_envio_fax"},
        {s, 1, 4, I18n::t("gestao.estado_inativo")},
        {i, 1, 1, I18n::t("gestao.config_tipo_ecra")},
        {i, 2, 2, "—"},
        {i, 3, 1, I18n::t("gestao.config_tipo_ecra")},
        {bl, 0, 1, I18n::t("gestao.config_tipo_serie")},
        {bl, 0, 2, "Dibal"},
        {bl, 1, 1, I18n::t("gestao.config_tipo_rede")},
        {bl, 1, 2, "—"},
        {bl, 1, 3, "—"},
    };
    for (const Celula &c : celulas)
        QCOMPARE(c.tabela->item(c.linha, c.coluna)->text(), c.texto);
    // The record's id travels in the UserRole data of the first column, so a row can be traced to
    // its record without relying on the visible name.
    QCOMPARE(s->item(1, 0)->data(Qt::UserRole).toInt(), b.valor("SELECT id FROM seccoes WHERE nome = 'Cozinha'").toInt());

    // Only a physical printer with a destination can be tested; only a scale
    // with a destination can be read.
    const QString testar = I18n::t("gestao.config_testar_botao");
    // Each printer covers one reason: A is physical with a destination and gets the button, B has
    // a destination but is a screen, C is physical without one, and D has one but its type is
    // unknown. The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE((QStringList{botaoNaCelula(i, 0, 5), botaoNaCelula(i, 1, 5), botaoNaCelula(i, 2, 5),
                          botaoNaCelula(i, 3, 5)}),
             (QStringList{testar, QString(), QString(), QString()}));
    QCOMPARE((QStringList{botaoNaCelula(bl, 0, 6), botaoNaCelula(bl, 1, 6)}),
             (QStringList{I18n::t("gestao.bal_ler_peso_botao"), QString()}));

    // An empty list: headers, no row.
    QVERIFY(b.exec("DELETE FROM balancas"));
    // Refills the same table widget, so the pointer bl taken earlier is still the one to check.
    p.atualizar();
    QCOMPARE(bl->rowCount(), 0);
    QCOMPARE(bl->horizontalHeaderItem(3)->text(), I18n::t("gestao.config_col_destino"));
}

// The devices tab's test button sends the test ticket to the typed
// destination and shows the outcome under it.
void TstConfigPerifericos::testeNaImpressoraFalsa()
{
    ImpressoraFalsa viva;
    QVERIFY(viva.iniciar());
    BdTeste b;
    int chamadas = 0;
    PaginaConfigPerifericos p(&b.db(), fonteContada(&chamadas));
    // The fake printer must be running by now, since its own destination is typed here as a user
    // would type it.
    p.dispositivos()->campoTeste()->setText(viva.destino());
    p.dispositivos()->findChild<QPushButton *>(QStringLiteral("testarDestino"))->click();
    // Waits for one received ticket; reading recebidos() without it could index an empty list.
    QVERIFY(viva.esperar(1));
    // The expected bytes come from the same two functions that build the ticket, so rewording it
    // does not break the test. What is checked is that the text names the typed destination and
    // arrives unchanged.
    QCOMPARE(viva.recebidos().at(0), PrinterManager::bytesTalao(textoTesteDestino(viva.destino())));
    QVERIFY(p.dispositivos()->resultadoTeste()->text().startsWith(I18n::t("gestao.config_teste_ok")));
}

// A new language re-texts the page where it stands: a destination typed but
// not saved, the shown tab and a switch's state stay; the rows follow at the
// next refill.
void TstConfigPerifericos::retraduz()
{
    QVERIFY(m_definicoes.isValid());
    // QSettings::setPath affects only objects created afterwards, so it has to come before the
    // page and the language change. It keeps the test away from the user's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_definicoes.path());
    // While this object lives, the system appears to have a single serial port, so row 0 of the
    // ports table is known.
    falsos::PortasFalsas portas({PortaSerieInfo{QStringLiteral("COM3"), QStringLiteral("USB"), QString()}});
    BdTeste b;
    QVERIFY(b.exec("DELETE FROM seccoes"));
    QString erro;
    QVERIFY(b.db().gestaoSalvarSeccao(0, "Bar", 0, 0, true, "monitor", &erro));
    int chamadas = 0;
    PaginaConfigPerifericos p(&b.db(), fonteContada(&chamadas));
    PaginaPerifericos *d = p.dispositivos();
    // Called by hand because the devices tab has not been shown yet and its ports table would
    // still have no row to check.
    d->atualizarDispositivos();
    d->campoTeste()->setText(QStringLiteral("192.168.1.77:9100"));
    p.chkImpressaoDireta()->click();
    p.abas()->setCurrentIndex(1);

    // Changes only the global language. The page follows when retraduzir is called, so the two
    // calls belong together and in this order.
    I18n::definirIdiomaGlobal(&b.db(), QStringLiteral("en"));
    p.retraduzir();
    // Taken between the re-texting and the refill, which is the only moment when the old row text
    // can be seen. It is kept as a copy of the text because the refill may replace the item.
    const QStringList antesDaRecarga{p.seccoes()->tabela()->item(0, 2)->text()};
    p.atualizar();
    const QStringList vistos{
        p.abas()->tabText(0),
        p.abas()->tabText(1),
        p.abas()->tabText(2),
        p.abas()->tabText(3),
        p.seccoes()->separador().info->text(),
        p.seccoes()->separador().nova->text(),
        p.impressoras()->separador().editar->text(),
        p.balancas()->separador().eliminar->text(),
        p.seccoes()->tabela()->horizontalHeaderItem(1)->text(),
        p.impressoras()->tabela()->horizontalHeaderItem(2)->text(),
        p.seccoes()->tabela()->item(0, 2)->text(),
        d->findChild<QPushButton *>(QStringLiteral("atualizarDispositivos"))->text(),
        d->tabelaPortas()->horizontalHeaderItem(2)->text(),
        botaoNaCelula(d->tabelaPortas(), 0, 3),
        d->campoTeste()->placeholderText(),
        d->findChild<QPushButton *>(QStringLiteral("testarDestino"))->text(),
        p.chkImpressaoDireta()->text(),
        p.findChild<QLabel *>(QStringLiteral("infoImpressaoDireta"))->text(),
        p.chkPrevisualizacao()->text(),
    };
    // The language is global and QCOMPARE leaves the function on failure. Collecting the texts
    // first and going back to Portuguese before any comparison keeps a failure here from changing
    // the language for what runs next.
    I18n::definirIdiomaGlobal(&b.db(), QStringLiteral("pt"));
    QCOMPARE(vistos, (QStringList{
                         en("gestao.config_tab_seccoes"),
                         en("gestao.config_tab_dispositivos"),
                         en("gestao.config_tab_impressoras"),
                         en("gestao.config_tab_balancas"),
                         en("gestao.config_seccoes_info"),
                         en("gestao.nova_seccao"),
                         en("gestao.editar"),
                         en("gestao.eliminar"),
                         en("gestao.config_col_impressora"),
                         en("gestao.config_col_destino"),
                         en("gestao.modo_envio_monitor"),
                         en("gestao.config_atualizar_dispositivos"),
                         en("gestao.config_col_velocidade"),
                         en("gestao.config_com_botao"),
                         en("gestao.config_testar_placeholder"),
                         en("gestao.config_testar_botao"),
                         en("gestao.config_impressao_direta_toggle"),
                         en("gestao.config_impressao_direta_info"),
                         en("gestao.config_impressao_preview_toggle"),
                     }));
    // If both tables held the same text, the long comparison above would pass even with no
    // re-texting at all.
    QVERIFY(en("gestao.config_tab_balancas") != I18n::tabelaPt().value("gestao.config_tab_balancas"));
    // Rows are not re-read by the re-texting itself.
    QCOMPARE(antesDaRecarga, QStringList{I18n::tabelaPt().value("gestao.modo_envio_monitor")});
    QCOMPARE(d->campoTeste()->text(), QStringLiteral("192.168.1.77:9100"));
    QVERIFY(p.chkImpressaoDireta()->isChecked());
    // Setting a new text on the switch must not toggle it or store another value.
    QCOMPARE(guardado(b, "receipt_impressao_direta").toString(), QStringLiteral("1"));
    QCOMPARE(p.abas()->currentIndex(), 1);
    // The tabs are renamed in place; adding them again would raise the count.
    QCOMPARE(p.abas()->count(), 4);
    QCOMPARE(d->tabelaPortas()->item(0, 0)->text(), QStringLiteral("COM3"));
}

QTEST_MAIN(TstConfigPerifericos)
#include "tst_configperifericos.moc"
