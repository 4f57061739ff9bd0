/*
 * Drives the section page, the printer page and their modal forms against a test database, and
 * checks both what the user sees and what ends up stored. A typical test fills the tables through
 * the helper methods, registers handlers for the dialogs it expects, then calls a page method that
 * opens them. The handlers must be registered first, because they act while that call is still
 * running. Values read inside a handler are collected in local variables and compared after the
 * call returns. Detected devices come from a fixed list, and test prints go to a fake printer on
 * the local machine, so no real hardware is needed.
 */
#include "TestSupport.h"
#include "RedeTeste.h"
#include "UiTeste.h"
#include "../devices/ImpressoraFalsa.h"

#include "db/DatabaseManager.h"
#include "db/Resultado.h"
#include "devices/PrinterManager.h"
#include "ui/dispositivos/DispositivosDetectados.h"
#include "ui/dispositivos/PaginaImpressorasWidget.h"
#include "ui/dispositivos/PaginaSeccoesWidget.h"
#include "ui/dispositivos/TesteImpressora.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Finds the button by object name and clicks it. click() runs directly connected slots before it
// returns, so a handler can look at the form's state on its next line. The form must own a button
// with this object name, since the result is used unchecked.
void guardar(QWidget *d)
{
    d->findChild<QPushButton *>(QStringLiteral("botaoGuardar"))->click();
}

// Replaces device detection with constant answers, so the list in the printer form is the same on
// every machine. The form puts its prompt at index 0, which makes POS-80 index 1 and the two
// serial ports indexes 2 and 3.
class DetectadosFixos : public DispositivosDetectados {
public:
    QStringList impressorasInstaladas() const override { return {QStringLiteral("POS-80")}; }
    QList<PortaSerieInfo> portasSerie() const override
    {
        // The first port is in lower case because the form is expected to show and insert it as
        // COM3. The second has no description, which covers the label without a dash: "ttyUSB0"
        // alone.
        return {{QStringLiteral("com3"), QStringLiteral("USB-Serial CH340"), QString()},
                {QStringLiteral("ttyUSB0"), QString(), QString()}};
    }
};

// Returns one entry per row, from top to bottom. A cell without an item gives an empty string, so
// the size of the result still equals the row count and a comparison also checks the number of
// rows.
QStringList coluna(QTableWidget *t, int c)
{
    QStringList r;
    for (int i = 0; i < t->rowCount(); ++i)
        r << (t->item(i, c) ? t->item(i, c)->text() : QString());
    return r;
}

} // namespace

// Qt Test runs each test slot between init() and cleanup(). The slot ending in _data supplies the
// rows for the slot with the same name before the suffix, which then runs once per row.
class TstPaginasImpressoras : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void novaSeccaoOrdem_data();
    void novaSeccaoOrdem();
    void novaSeccaoGuardada();
    void editarSeccao();
    void nomeEmBranco();
    void eliminarSeccao();
    void dialogoImpressoraDetectados();
    void destinoRecusadoNoDialogo();
    void tipoDesconhecido();
    void eliminarImpressora();
    void testarImpressora();
    void testarDestinoDigitado();
    void capturas();

private:
    int impressora(const QString &nome, const QString &tipo, const QString &destino, int ordem = 0, bool ativo = true);
    int seccao(const QString &nome, int impressoraId, int ordem, const QString &modo = QStringLiteral("impressora"));
    // Created in init() and released in cleanup(). The pages keep working on its database, so they
    // are locals of the test functions and are gone before cleanup() runs.
    std::unique_ptr<BdTeste> m_t;
    // The printer pages receive the address of this object. As a member of the test object it
    // outlives each page, which is a local.
    DetectadosFixos m_detectados;
};

// Each test, and each data row, starts with a new database object and both tables empty. Tests
// depend on this when they read element 0 of a list or compare exact counts. Sections carry a
// printer's id, so they are deleted before the printers they refer to.
void TstPaginasImpressoras::init()
{
    m_t = std::make_unique<BdTeste>();
    QVERIFY(m_t->valido());
    QVERIFY(m_t->exec("DELETE FROM seccoes"));
    QVERIFY(m_t->exec("DELETE FROM impressoras"));
}

void TstPaginasImpressoras::cleanup()
{
    m_t.reset();
}

// Saves with id 0, which creates a new row, and then reads the highest id to learn which one it
// got. This works because ids grow with each insert. A refused save returns 0, which is no valid
// row id.
int TstPaginasImpressoras::impressora(const QString &nome, const QString &tipo, const QString &destino, int ordem,
                                      bool ativo)
{
    QString erro;
    if (!m_t->db().gestaoSalvarImpressora(0, nome, tipo, destino, ordem, ativo, false, &erro))
        return 0;
    return m_t->valor("SELECT MAX(id) FROM impressoras").toInt();
}

// Works like impressora(): id 0 creates the row and the highest id is read back. An impressoraId
// of 0 makes a section without a printer. The fixed true marks it active.
int TstPaginasImpressoras::seccao(const QString &nome, int impressoraId, int ordem, const QString &modo)
{
    QString erro;
    if (!m_t->db().gestaoSalvarSeccao(0, nome, impressoraId, ordem, true, modo, &erro))
        return 0;
    return m_t->valor("SELECT MAX(id) FROM seccoes").toInt();
}

// The proposed order is one above the highest existing one, and 1 when there is nothing to build
// on. For {2, 5} that is 5 + 1 = 6, and for {0, -2} it is 0 + 1 = 1.
void TstPaginasImpressoras::novaSeccaoOrdem_data()
{
    QTest::addColumn<QList<int>>("ordens");
    QTest::addColumn<int>("nova");
    QTest::newRow("sem seccoes") << QList<int>{} << 1;
    QTest::newRow("ordens 0 e negativas") << QList<int>{0, -2} << 1;
    QTest::newRow("2 e 5") << QList<int>{2, 5} << 6;
}

void TstPaginasImpressoras::novaSeccaoOrdem()
{
    QFETCH(QList<int>, ordens);
    QFETCH(int, nova);
    // The helper returns 0 on failure, so QVERIFY on the id stops the test if a starting section
    // could not be created.
    for (int i = 0; i < ordens.size(); ++i)
        QVERIFY(seccao(QStringLiteral("S%1").arg(i), 0, ordens.at(i)));
    PaginaSeccoesWidget p(&m_t->db());
    // The handler only records values. A failing QCOMPARE returns just from the function it stands
    // in, so inside the handler it would skip reject() and leave the modal form open.
    QVariantMap visto;
    QuandoModal<QDialog> dialogo([&](QDialog *d) {
        visto["titulo"] = d->windowTitle();
        visto["nome"] = d->findChild<QLineEdit *>("campoNome")->text();
        visto["impressora"] = d->findChild<QComboBox *>("campoImpressora")->currentText();
        visto["modo"] = d->findChild<QComboBox *>("campoModoEnvio")->currentData();
        visto["ordem"] = d->findChild<QSpinBox *>("campoOrdem")->value();
        visto["ativo"] = d->findChild<QCheckBox *>("campoAtivo")->isChecked();
        d->reject();
    });
    p.novaSeccao();
    QCOMPARE(visto, (QVariantMap{{"titulo", "Nova secção"},
                                 {"nome", QString()},
                                 {"impressora", "— Nenhuma —"},
                                 {"modo", "impressora"},
                                 {"ordem", nova},
                                 {"ativo", true}}));
    // The form was rejected, so the count must still equal the number of sections created above:
    // cancelling stores nothing.
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM seccoes").toInt(), int(ordens.size()));
}

void TstPaginasImpressoras::novaSeccaoGuardada()
{
    const int cozinha = impressora("Cozinha", "fisica", "10.0.0.5");
    // Created as inactive on purpose: the printer list of the section form is expected to offer it
    // all the same.
    const int ecra = impressora("Ecra bar", "ecra", "", 1, false);
    PaginaSeccoesWidget p(&m_t->db());
    QStringList opcoes, modos;
    QuandoModal<QDialog> dialogo([&](QDialog *d) {
        auto *imp = d->findChild<QComboBox *>("campoImpressora");
        auto *modo = d->findChild<QComboBox *>("campoModoEnvio");
        for (int i = 0; i < imp->count(); ++i)
            opcoes << imp->itemText(i) + "=" + imp->itemData(i).toString();
        for (int i = 0; i < modo->count(); ++i)
            modos << modo->itemText(i);
        // The surrounding spaces must be gone after saving, so the stored name is compared with
        // "Grelha".
        d->findChild<QLineEdit *>("campoNome")->setText("  Grelha  ");
        // The entries carry the printer id as data, so the selection goes by id and does not
        // depend on the position in the list.
        imp->setCurrentIndex(imp->findData(ecra));
        // Index 2 is "Impressora + Monitor", which is stored as "ambos".
        modo->setCurrentIndex(2);
        d->findChild<QSpinBox *>("campoOrdem")->setValue(4);
        guardar(d);
    });
    p.novaSeccao();
    QCOMPARE(opcoes, (QStringList{"— Nenhuma —=0", QStringLiteral("Cozinha=%1").arg(cozinha),
                                  QStringLiteral("Ecra bar=%1").arg(ecra)}));
    QCOMPARE(modos, (QStringList{"Impressora", "Monitor", "Impressora + Monitor"}));
    const SeccaoInfo s = m_t->db().listarSeccoesInfo().at(0);
    QCOMPARE(s.nome, QStringLiteral("Grelha"));
    QCOMPARE(s.impressora_id, ecra);
    QCOMPARE(s.modo_envio, QStringLiteral("ambos"));
    QCOMPARE(s.ordem, 4);
    // The table was refreshed.
    QCOMPARE(coluna(p.tabela(), 0), QStringList{"Grelha"});
    QCOMPARE(coluna(p.tabela(), 1), QStringList{"Ecra bar"});
    QCOMPARE(coluna(p.tabela(), 2), QStringList{"Impressora + Monitor"});
    // The first cell of a row carries the section id under Qt::UserRole, which links a table row
    // to its database record.
    QCOMPARE(p.tabela()->item(0, 0)->data(Qt::UserRole).toInt(), s.id);
}

// Opens a section whose stored data no longer matches the choices in the form: an unknown sending
// mode and a printer that was deleted. Saving without touching anything must replace both with
// valid values.
void TstPaginasImpressoras::editarSeccao()
{
    const int imp = impressora("Cozinha", "fisica", "10.0.0.5");
    seccao("Bar", 0, 1);
    const int id = seccao("Cozinha", imp, 2);
    // Written with plain SQL to put in place a mode that the form has no entry for.
    QVERIFY(m_t->exec(QStringLiteral("UPDATE seccoes SET modo_envio = 'xpto' WHERE id = %1").arg(id)));
    QVERIFY(m_t->db().gestaoEliminarImpressora(imp).ok());

    PaginaSeccoesWidget p(&m_t->db());
    // The test sends mouse events to a table row, so the page needs a real size and must be on
    // screen before item positions are used.
    p.resize(800, 500);
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));

    CaixasVistas semLinha;
    QuandoModal<QMessageBox> quando_semLinha(responderCaixa(&semLinha));
    // No row is selected yet, so this must end in the message and not open a form.
    p.editarSeccao();
    QCOMPARE(semLinha.titulos.value(0), QStringLiteral("✎  Editar"));
    QCOMPARE(semLinha.textos.value(0), QStringLiteral("Seleciona uma secção."));

    // A double-click on the row opens the dialog of that section.
    QVariantMap visto;
    QuandoModal<QDialog> dialogo([&](QDialog *d) {
        visto["titulo"] = d->windowTitle();
        visto["nome"] = d->findChild<QLineEdit *>("campoNome")->text();
        visto["impressora"] = d->findChild<QComboBox *>("campoImpressora")->currentIndex();
        visto["modo"] = d->findChild<QComboBox *>("campoModoEnvio")->currentData();
        guardar(d);
    });
    QTableWidget *t = p.tabela();
    // Sections are listed by order, so row 1 is "Cozinha" (order 2) below "Bar" (order 1).
    // visualItemRect() gives viewport coordinates, which is why the events below go to the
    // viewport and not to the table.
    const QRect r = t->visualItemRect(t->item(1, 0));
    // A single click goes first, because Qt's item views report a double-click only for an item
    // that was pressed before.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, r.center());
    // Keeps processing events until the handler has filled the map, as the form is opened by an
    // event here and not by a direct call.
    QTRY_VERIFY(!visto.isEmpty());
    QCOMPARE(visto, (QVariantMap{{"titulo", "Editar secção"}, {"nome", "Cozinha"}, {"impressora", 0}, {"modo", "impressora"}}));
    // The "none" entry carries 0 as its data, yet the column must hold NULL, so 0 is not stored as
    // if it were a printer id.
    QVERIFY(m_t->valor(QStringLiteral("SELECT impressora_id FROM seccoes WHERE id = %1").arg(id)).isNull());
    QCOMPARE(m_t->valor(QStringLiteral("SELECT modo_envio FROM seccoes WHERE id = %1").arg(id)).toString(),
             QStringLiteral("impressora"));
}

void TstPaginasImpressoras::nomeEmBranco()
{
    seccao("Bar", 0, 1);
    PaginaSeccoesWidget p(&m_t->db());
    // The form closes, then the page says why nothing was saved.
    CaixasVistas aviso;
    // Two handlers are needed: this one answers the error box, and the one below fills in the
    // form.
    QuandoModal<QMessageBox> quando_aviso(responderCaixa(&aviso));
    bool dialogoFechado = false;
    QuandoModal<QDialog> dialogo([&](QDialog *d) {
        d->findChild<QLineEdit *>("campoNome")->setText("   ");
        guardar(d);
        // Read directly after the click, while novaSeccao() is still running. It proves that the
        // form is closed by its own button and not by the handler.
        dialogoFechado = !d->isVisible();
    });
    p.novaSeccao();
    QVERIFY(dialogoFechado);
    QCOMPARE(aviso.textos.size(), 1);
    QCOMPARE(aviso.titulos.value(0), QStringLiteral("Erro"));
    QCOMPARE(aviso.textos.value(0), QStringLiteral("Nome obrigatório."));
    QCOMPARE(coluna(p.tabela(), 0), QStringList{"Bar"});
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM seccoes").toInt(), 1);

    // The same for a printer.
    PaginaImpressorasWidget pi(&m_t->db(), nullptr, &m_detectados);
    CaixasVistas avisoImp;
    QuandoModal<QMessageBox> quando_avisoImp(responderCaixa(&avisoImp));
    // Saves the new form untouched. Its name field starts empty, which is enough to trigger the
    // refusal.
    QuandoModal<QDialog> dialogoImp([](QDialog *d) { guardar(d); });
    pi.novaImpressora();
    QCOMPARE(avisoImp.textos.value(0), QStringLiteral("Nome obrigatório."));
    QCOMPARE(pi.tabela()->rowCount(), 0);
}

void TstPaginasImpressoras::eliminarSeccao()
{
    seccao("Bar", 0, 1);
    seccao("Cozinha", 0, 2);
    PaginaSeccoesWidget p(&m_t->db());

    CaixasVistas semLinha;
    QuandoModal<QMessageBox> quando_semLinha(responderCaixa(&semLinha));
    // Called with no row selected: the user gets a hint instead of the question.
    p.eliminarSeccao();
    QCOMPARE(semLinha.titulos.value(0), QStringLiteral("Eliminar secção"));
    QCOMPARE(semLinha.textos.value(0), QStringLiteral("Seleciona uma secção."));

    // Row 1 is "Cozinha", as its order is 2. The selection is made once and has to survive the
    // refused deletion, since the second attempt below uses it again.
    p.tabela()->setCurrentCell(1, 0);
    CaixasVistas pergunta;
    QuandoModal<QMessageBox> quando_pergunta(responderCaixa(&pergunta)); // the default button: No
    p.eliminarSeccao();
    QCOMPARE(pergunta.titulos.value(0), QStringLiteral("Eliminar secção"));
    // Only the section name is looked for, so the rest of the question can be reworded without
    // touching this test.
    QVERIFY(pergunta.textos.value(0).contains(QStringLiteral("Cozinha")));
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM seccoes").toInt(), 2);

    CaixasVistas sim;
    // "Sim" is picked explicitly, because the default answer keeps the section.
    QuandoModal<QMessageBox> quando_sim(responderCaixa(&sim, botaoComTexto(QStringLiteral("Sim"))));
    p.eliminarSeccao();
    QCOMPARE(coluna(p.tabela(), 0), QStringList{"Bar"});
    QCOMPARE(m_t->valor("SELECT nome FROM seccoes").toString(), QStringLiteral("Bar"));
}

// Walks through the list of detected devices and records name and destination as
// "name|destination" after each choice. A choice replaces the destination, but fills in the name
// only while that is blank.
void TstPaginasImpressoras::dialogoImpressoraDetectados()
{
    PaginaImpressorasWidget p(&m_t->db(), nullptr, &m_detectados);
    QStringList rotulos;
    QVariantMap visto;
    QuandoModal<QDialog> dialogo([&](QDialog *d) {
        auto *lista = d->findChild<QComboBox *>("listaDetectados");
        auto *nome = d->findChild<QLineEdit *>("campoNome");
        auto *destino = d->findChild<QLineEdit *>("campoDestino");
        for (int i = 0; i < lista->count(); ++i)
            rotulos << lista->itemText(i);
        visto["inicio"] = lista->currentIndex();
        visto["tipo"] = d->findChild<QComboBox *>("campoTipo")->currentData();
        visto["defeito"] = d->findChild<QCheckBox *>("campoPorDefeito")->isChecked();
        visto["placeholder"] = destino->placeholderText();

        // With the name blank, "com3" goes into both fields in upper case, giving "COM3|COM3".
        lista->setCurrentIndex(2); // the serial port, with a blank name
        visto["porta"] = nome->text() + "|" + destino->text();
        // From here on the name belongs to the user. Choosing POS-80 must give "Balcão|POS-80",
        // with the typed name kept.
        nome->setText("Balcão");
        lista->setCurrentIndex(1); // an installed printer: only the destination
        visto["sistema"] = nome->text() + "|" + destino->text();
        lista->setCurrentIndex(0); // the prompt changes nothing
        visto["prompt"] = nome->text() + "|" + destino->text();
        // Typed by hand with spaces around it. The stored destination and the table must both show
        // it trimmed.
        destino->setText("  192.168.1.50:9100 ");
        d->findChild<QCheckBox *>("campoPorDefeito")->setChecked(true);
        guardar(d);
    });
    p.novaImpressora();
    QCOMPARE(rotulos, (QStringList{"— Escolher uma porta/impressora detectada —", "🖨️ POS-80",
                                   "🔌 COM3 — USB-Serial CH340", "🔌 ttyUSB0"}));
    QCOMPARE(visto, (QVariantMap{{"inicio", 0},
                                 {"tipo", "fisica"},
                                 {"defeito", false},
                                 {"placeholder", "192.168.1.50:9100  ou  COM3  ou  nome da impressora no CUPS"},
                                 {"porta", "COM3|COM3"},
                                 {"sistema", "Balcão|POS-80"},
                                 {"prompt", "Balcão|POS-80"}}));
    const ImpressoraInfo i = m_t->db().listarImpressorasInfo().at(0);
    QCOMPARE(i.nome, QStringLiteral("Balcão"));
    QCOMPARE(i.destino, QStringLiteral("192.168.1.50:9100"));
    QCOMPARE(i.tipo, QStringLiteral("fisica"));
    QVERIFY(i.por_defeito);
    QCOMPARE(coluna(p.tabela(), 2), QStringList{"192.168.1.50:9100"});
}

// A destination no print could use is told while the form is still open,
// naming the field; the corrected one is saved.
void TstPaginasImpressoras::destinoRecusadoNoDialogo()
{
    PaginaImpressorasWidget p(&m_t->db(), nullptr, &m_detectados);
    bool aberto = false;
    // The same handler saves twice. The first click also raises a message box, whose text is
    // collected in dialogos.caixas, and the handler goes on once that box is answered.
    Dialogos dialogos({[&](QDialog *d) {
        d->findChild<QLineEdit *>("campoNome")->setText("Bar");
        auto *destino = d->findChild<QLineEdit *>("campoDestino");
        // Matches no accepted form of destination, so the save has to be refused.
        destino->setText("; rm -rf /");
        guardar(d);
        // Read between the two saves: the form must stay open so that the value can be corrected
        // in place.
        aberto = d->isVisible();
        destino->setText("10.0.0.5:9100");
        guardar(d);
    }});
    p.novaImpressora();
    QVERIFY(aberto);
    // Comparing the whole list also proves that the second save raised no further message.
    QCOMPARE(dialogos.caixas.textos, QStringList{I18n::t("printer.destino_nome_invalido")});
    QVERIFY(dialogos.caixas.textos.at(0).startsWith("Destino:"));
    const QList<ImpressoraInfo> guardadas = m_t->db().listarImpressorasInfo();
    QCOMPARE(guardadas.size(), 1);
    QCOMPARE(guardadas.at(0).destino, QStringLiteral("10.0.0.5:9100"));
}

// Covers a stored printer type that the form does not offer. It must be shown as "fisica" and be
// stored that way on saving, while a known type passes through unchanged.
void TstPaginasImpressoras::tipoDesconhecido()
{
    const int id = impressora("Velha", "fisica", "");
    QVERIFY(m_t->exec(QStringLiteral("UPDATE impressoras SET tipo = 'laser' WHERE id = %1").arg(id)));
    const int ecra = impressora("Ecra", "ecra", "");
    PaginaImpressorasWidget p(&m_t->db(), nullptr, &m_detectados);
    // Both printers have an empty destination, which the table shows as a dash.
    QCOMPARE(coluna(p.tabela(), 2), (QStringList{"—", "—"}));
    QVariantList tipos;
    for (const int linha : {0, 1}) {
        p.tabela()->setCurrentCell(linha, 0);
        // Declared inside the loop so that each pass has its own handler for the one form it
        // opens.
        QuandoModal<QDialog> dialogo([&](QDialog *d) {
            tipos << d->findChild<QComboBox *>("campoTipo")->currentData();
            guardar(d);
        });
        p.editarImpressora();
    }
    QCOMPARE(tipos, (QVariantList{"ecra", "fisica"})); // ordered by name: Ecra, Velha
    QCOMPARE(m_t->valor(QStringLiteral("SELECT tipo FROM impressoras WHERE id = %1").arg(id)).toString(),
             QStringLiteral("fisica"));
    QCOMPARE(m_t->valor(QStringLiteral("SELECT tipo FROM impressoras WHERE id = %1").arg(ecra)).toString(),
             QStringLiteral("ecra"));
}

void TstPaginasImpressoras::eliminarImpressora()
{
    impressora("Balcao", "fisica", "10.0.0.9");
    PaginaImpressorasWidget p(&m_t->db(), nullptr, &m_detectados);
    CaixasVistas semLinha;
    QuandoModal<QMessageBox> quando_semLinha(responderCaixa(&semLinha));
    // The title is just "Eliminar" when no row is selected, but "Eliminar impressora" when the
    // question is asked.
    p.eliminarImpressora();
    QCOMPARE(semLinha.titulos.value(0), QStringLiteral("Eliminar"));
    QCOMPARE(semLinha.textos.value(0), QStringLiteral("Seleciona uma impressora."));

    p.tabela()->setCurrentCell(0, 0);
    CaixasVistas nao;
    // Answers with the default button, which must leave the printer in place. The row stays
    // selected for the second attempt.
    QuandoModal<QMessageBox> quando_nao(responderCaixa(&nao));
    p.eliminarImpressora();
    QCOMPARE(nao.titulos.value(0), QStringLiteral("Eliminar impressora"));
    QCOMPARE(p.tabela()->rowCount(), 1);
    CaixasVistas sim;
    QuandoModal<QMessageBox> quando_sim(responderCaixa(&sim, botaoComTexto(QStringLiteral("Sim"))));
    p.eliminarImpressora();
    QCOMPARE(p.tabela()->rowCount(), 0);
    QCOMPARE(m_t->valor("SELECT COUNT(*) FROM impressoras").toInt(), 0);
}

// Prints from the page's own test buttons. Of the four printers, one has a listening fake behind
// it, one points to a closed port, one is of type "ecra" and one has a blank destination.
void TstPaginasImpressoras::testarImpressora()
{
    ImpressoraFalsa viva;
    QVERIFY(viva.iniciar());
    // A free port has no listener, so connecting to it is refused at once instead of running into
    // a timeout.
    const QString morta = QStringLiteral("127.0.0.1:%1").arg(portaLivre());
    impressora("A cozinha", "fisica", viva.destino(), 0);
    impressora("B ecra", "ecra", "10.0.0.1", 1);
    impressora("C bar", "fisica", morta, 2);
    impressora("D sem destino", "fisica", "  ", 3);

    PaginaImpressorasWidget p(&m_t->db(), nullptr, &m_detectados);
    QTableWidget *t = p.tabela();
    QList<bool> comBotao;
    for (int i = 0; i < t->rowCount(); ++i)
        comBotao << (t->cellWidget(i, 5) && t->cellWidget(i, 5)->findChild<QPushButton *>("botaoTestar"));
    // Only a "fisica" printer with a destination gets the button. Row 1 has a destination but is
    // of type "ecra", and the destination of row 3 is only spaces.
    QCOMPARE(comBotao, (QList<bool>{true, false, true, false}));

    CaixasVistas ok;
    QuandoModal<QMessageBox> quando_ok(responderCaixa(&ok));
    t->cellWidget(0, 5)->findChild<QPushButton *>("botaoTestar")->click();
    QCOMPARE(ok.titulos.value(0), QStringLiteral("Impressoras"));
    QCOMPARE(ok.textos.value(0), QStringLiteral("✓ Talão de teste enviado com sucesso."));
    // The job arrives through a socket, so the test waits for it before reading recebidos().
    QVERIFY(viva.esperar(1));
    QCOMPARE(viva.recebidos().at(0),
             PrinterManager::bytesTalao(textoTesteImpressora(QStringLiteral("A cozinha"), viva.destino())));

    CaixasVistas falha;
    QuandoModal<QMessageBox> quando_falha(responderCaixa(&falha));
    t->cellWidget(2, 5)->findChild<QPushButton *>("botaoTestar")->click();
    QCOMPARE(falha.titulos.value(0), QStringLiteral("Impressoras"));
    QCOMPARE(falha.textos.value(0), QStringLiteral("Não foi possível ligar a %1 (Connection refused).").arg(morta));

    // A row index beyond the list does nothing.
    p.testarImpressora(4);
    p.testarImpressora(-1);
    QVERIFY(!QApplication::activeModalWidget());
    // Still the single job from row 0: neither the failed print nor the invalid indexes sent
    // anything to this printer.
    QCOMPARE(viva.recebidos().size(), 1);
}

// Tests the function that prints to a destination still being typed. It reports through the label
// it is given, in green on success and red on failure, and not through a message box.
void TstPaginasImpressoras::testarDestinoDigitado()
{
    ImpressoraFalsa viva;
    QVERIFY(viva.iniciar());
    QLineEdit campo;
    QLabel resultado(QStringLiteral("antes"));

    // Spaces alone count as empty: nothing is tried, and the label keeps its earlier text.
    campo.setText(QStringLiteral("   "));
    testarDestino(&campo, &resultado);
    QCOMPARE(resultado.text(), QStringLiteral("antes"));

    campo.setText(QStringLiteral(" %1 ").arg(viva.destino()));
    testarDestino(&campo, &resultado);
    QCOMPARE(resultado.styleSheet(), QStringLiteral("color:#2ecc71;font-size:12px;background:transparent;"));
    // The first arg() fills both %1 places with the destination, and the second fills %2 with the
    // size of the receipt. The typed spaces must not show up in the message.
    QCOMPARE(resultado.text(), QStringLiteral("✓ Talão de teste enviado com sucesso.\n%1 -> %1 (%2 bytes, a partir de 127.0.0.1)")
                                   .arg(viva.destino())
                                   .arg(PrinterManager::bytesTalao(textoTesteDestino(viva.destino())).size()));
    QVERIFY(viva.esperar(1));
    QVERIFY(viva.recebidos().at(0).contains("Destino: " + viva.destino().toLatin1() + "\n"));

    // The prefix is typed in lower case, and the message must show it in upper case. Only the
    // start of the text is compared.
    campo.setText(QStringLiteral("bt:00:11:22:33:44:55"));
    testarDestino(&campo, &resultado);
    QCOMPARE(resultado.styleSheet(), QStringLiteral("color:#e74c3c;font-size:12px;background:transparent;"));
    QVERIFY(resultado.text().startsWith(QStringLiteral("Suporte a impressoras Bluetooth ('BT:00:11:22:33:44:55')")));

    // A value typed into the test texts is inserted once, not scanned again.
    QCOMPARE(textoTesteImpressora(QStringLiteral("%2"), QStringLiteral("x")).count(QStringLiteral("Impressora: %2\n")), 1);
    // Nine pieces from the split mean eight line breaks in the printer's test text.
    QCOMPARE(textoTesteImpressora(QStringLiteral("P"), QStringLiteral("D")).split('\n').size(), 9);
    QVERIFY(!textoTesteDestino(QStringLiteral("D")).endsWith('\n'));
}

// Shows both pages and the printer form with varied data, and checks the theme and the touch sizes
// on what is actually displayed.
void TstPaginasImpressoras::capturas()
{
    const int cozinha = impressora("Cozinha", "fisica", "192.168.1.50:9100", 0);
    const int bar = impressora("Bar", "fisica", "COM3:19200:N:1:8", 1);
    impressora("Ecrã da copa", "ecra", "", 2);
    impressora("Balcão", "fisica", "EPSON TM-T20III", 3, false);
    QString erro;
    // Passing the existing id updates "Cozinha" instead of adding a row. It sets the flag that
    // impressora() leaves false, so one printer is the default.
    QVERIFY(m_t->db().gestaoSalvarImpressora(cozinha, "Cozinha", "fisica", "192.168.1.50:9100", 0, true, true, &erro));
    seccao("Cozinha", cozinha, 1, "ambos");
    seccao("Bar", bar, 2);
    seccao("Grelhados", cozinha, 3, "monitor");
    seccao("Sobremesas", 0, 4);

    // A failing QVERIFY in here leaves only this lambda. The test is still marked as failed, but
    // the caller goes on, so the form opened below is still closed.
    const auto verificar = [&](QWidget *w, const QString &ficheiro) {
        const QImage img = w->grab().toImage();
        QVERIFY(!img.isNull());
        // Dark theme: the background corner is dark.
        QVERIFY(QColor(img.pixel(3, 3)).lightness() < 60);
        // Touch: every button is at least 44 px high.
        for (QPushButton *b : w->findChildren<QPushButton *>())
            if (b->isVisible())
                QVERIFY2(b->height() >= 44, qPrintable(b->text()));
        Q_UNUSED(ficheiro)
    };

    PaginaSeccoesWidget s(&m_t->db());
    s.resize(1024, 600);
    // isVisible() is true only for widgets on screen. Without show() the loop over the buttons
    // would skip them and check nothing.
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    QVERIFY(s.tabela()->verticalHeader()->defaultSectionSize() >= 44);
    verificar(&s, QStringLiteral("seccoes.png"));

    PaginaImpressorasWidget i(&m_t->db(), nullptr, &m_detectados);
    i.resize(1024, 600);
    i.show();
    QVERIFY(QTest::qWaitForWindowExposed(&i));
    verificar(&i, QStringLiteral("impressoras.png"));

    // Shows that the handler ran. Without this flag the test would pass even if the form had not
    // opened and its checks had been skipped.
    bool visto = false;
    i.tabela()->setCurrentCell(0, 0);
    QuandoModal<QDialog> dialogo([&](QDialog *d) {
        d->findChild<QComboBox *>("listaDetectados")->setCurrentIndex(0);
        // Lets pending events run, so that the form is laid out and painted before its picture and
        // button heights are examined.
        QTest::qWait(50);
        verificar(d, QStringLiteral("impressora_dialogo.png"));
        visto = true;
        d->reject();
    });
    i.editarImpressora();
    QVERIFY(visto);
}

// Supplies main() with a QApplication, which widgets need. The moc include follows because the
// Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TstPaginasImpressoras)
#include "tst_paginasimpressoras.moc"
