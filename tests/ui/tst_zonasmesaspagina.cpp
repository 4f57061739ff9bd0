// The zones and tables page on a real shop file and the fake back office:
// every change is one request followed by a pull, the lists show what the
// pull brought, and the dialogs' proposals and rules.
#include "LojaCentral.h"
#include "UiTeste.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "sala/ZonasMesas.h"
#include "ui/gestao/PaginaZonasMesas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

// All six changes post to this one path; the "acao" field in the body tells them apart.
const QByteArray kAcao = "/api/sync/zonas_mesas.php";
const QByteArray kPull = "/api/sync/pull.php";

QString t(const char *chave) { return I18n::t(QLatin1String(chave)); }

// Column 0 of every row, joined by "|".
QString nomes(QTableWidget *tabela)
{
    // item() returns null for a cell that was not filled, so this relies on the page giving each
    // row an item in column 0. The order is the row order, so a comparison checks sorting as well
    // as content.
    QStringList r;
    for (int i = 0; i < tabela->rowCount(); ++i)
        r << tabela->item(i, 0)->text();
    return r.join('|');
}

// An empty cell still adds its piece: four rows with the last one empty give "a|b|c|", and that
// final bar is how a test sees the blank.
QString coluna(QTableWidget *tabela, int c)
{
    QStringList r;
    for (int i = 0; i < tabela->rowCount(); ++i)
        r << tabela->item(i, c)->text();
    return r.join('|');
}

// Makes the row with this text current. Without a match the current cell stays as it was, and with
// equal texts the last row wins.
void selecionar(QTableWidget *tabela, const QString &nome)
{
    for (int i = 0; i < tabela->rowCount(); ++i)
        if (tabela->item(i, 0)->text() == nome)
            tabela->setCurrentCell(i, 0);
}

// Returns null when the dialog has no child with both that type and that object name. The tests
// use this to show that a field is absent, so check the result before use where a dialog may lack
// it.
template <typename T> T *campo(QDialog *d, const char *nome)
{
    return d->findChild<T *>(QLatin1String(nome));
}

// The click runs the connected slots before it returns, so the caller can look at once at whether
// the dialog closed or stayed open.
void guardar(QDialog *d) { campo<QPushButton>(d, "botaoGuardar")->click(); }

// The text must be one of the entries: findText() gives -1 for an unknown one, which would leave
// the combo with no choice. Picking the entry that is already current emits no index change.
void escolherZona(QDialog *d, const QString &texto)
{
    auto *c = campo<QComboBox>(d, "comboZona");
    c->setCurrentIndex(c->findText(texto));
}

// QJsonObject keeps its keys sorted, so equal objects give equal bytes. For this reason the
// expected bodies in the data rows must be written with their keys in alphabetical order, "acao"
// first.
QByteArray compacto(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// The catalogue the fixture starts from, as the back office would send it.
const QByteArray kZonas = R"({"id":5,"nome":"Sala","ordem":1,"ativo":1},{"id":9,"nome":"Esplanada","ordem":2,"ativo":1})";
// These match the rows of fixture(). A table without a zone leaves "zona_id" out instead of
// sending null or 0, as table 14 does.
const QByteArray kMesas = R"({"id":11,"nome":"Sala 1","lugares":4,"zona_id":5,"ordem":1,"ativo":1,"multi_conta":0},)"
                          R"({"id":12,"nome":"Sala 2","lugares":4,"zona_id":5,"ordem":2,"ativo":1,"multi_conta":0},)"
                          R"({"id":13,"nome":"Sala 3","lugares":4,"zona_id":5,"ordem":3,"ativo":1,"multi_conta":0},)"
                          R"({"id":14,"nome":"Balcão","lugares":2,"ordem":0,"ativo":1,"multi_conta":0})";

// Both arguments are comma-separated objects without the outer brackets, so a data row can extend
// a constant by appending text that starts with a comma. An empty argument gives an empty array.
QByteArray catalogo(const QByteArray &zonas, const QByteArray &mesas)
{
    return R"({"ok":true,"zonas":[)" + zonas + R"(],"mesas":[)" + mesas + "]}";
}

} // namespace

// Qt Test runs init() and cleanup() around each test function, and around each data row of the
// functions that have them. Every case therefore starts from a new shop file, fake back office and
// page, and may change the database freely.
class TstZonasMesasPagina : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void ordemProposta_data();
    void ordemProposta();
    void nomeProposto_data();
    void nomeProposto();
    void pedidos_data();
    void pedidos();
    void semCentral();
    void semLinha();
    void propostaNoDialogo();
    void takeaway();
    void zonaDesaparecida();
    void refrescar_data();
    void refrescar();
    void recusa();
    void nomeVazio();
    void eliminacaoComPullFalhado();
    void duploClique_data();
    void duploClique();

private:
    // Zones 5 "Sala" (three tables) and 9 "Esplanada"; table 14 has no zone.
    void fixture();
    // The page is given raw pointers to the database and the client inside the shop, so the shop
    // must outlive it. Members are destroyed in reverse order, which keeps that true even without
    // cleanup().
    std::unique_ptr<LojaCentral> m_loja;
    std::unique_ptr<PaginaZonasMesas> m_pagina;
};

void TstZonasMesasPagina::init()
{
    I18n::carregarIdioma(nullptr);
    m_loja = std::make_unique<LojaCentral>();
    QVERIFY(m_loja->valida());
    // The rows go in before the page is built, because the tests select rows without asking for a
    // refresh first.
    fixture();
    m_pagina = std::make_unique<PaginaZonasMesas>(&m_loja->db());
    m_pagina->definirWebSync(&m_loja->cliente());
    m_pagina->resize(1000, 700);
    m_pagina->show();
}

void TstZonasMesasPagina::cleanup()
{
    // The page goes first, while the database and the client it points to still exist.
    m_pagina.reset();
    m_loja.reset();
}

void TstZonasMesasPagina::fixture()
{
    BdTeste &b = m_loja->bd();
    // Tables are deleted before zones because their zona_id refers to a zone; the inserts below
    // run the other way round for the same reason.
    QVERIFY(b.exec("DELETE FROM mesas"));
    QVERIFY(b.exec("DELETE FROM zonas"));
    QVERIFY(b.exec("INSERT INTO zonas (id, nome, ordem, ativo) VALUES (5, 'Sala', 1, 1), (9, 'Esplanada', 2, 1)"));
    // Table 14 has order 0 and a NULL zone, so it is listed first. The highest order is 3, which
    // makes 4 the next proposal.
    QVERIFY(b.exec("INSERT INTO mesas (id, nome, lugares, zona_id, ordem, ativo) VALUES (11, 'Sala 1', 4, 5, 1, 1), "
                   "(12, 'Sala 2', 4, 5, 2, 1), (13, 'Sala 3', 4, 5, 3, 1), (14, 'Balcão', 2, NULL, 0, 1)"));
}

// The proposal is one more than the highest order, counted from a floor of zero. With {3, -1, 7,
// 2} that is 7 + 1 = 8; with {-3, -1} it is 1, not 0, and an empty list also gives 1.
void TstZonasMesasPagina::ordemProposta_data()
{
    QTest::addColumn<QList<int>>("ordens");
    QTest::addColumn<int>("ordem");
    QTest::newRow("nenhuma") << QList<int>{} << 1;
    QTest::newRow("todas negativas") << QList<int>{-3, -1} << 1;
    QTest::newRow("só zero") << QList<int>{0} << 1;
    QTest::newRow("maior mais um, fora de ordem") << QList<int>{3, -1, 7, 2} << 8;
}

void TstZonasMesasPagina::ordemProposta()
{
    QFETCH(QList<int>, ordens);
    QFETCH(int, ordem);
    QCOMPARE(proximaOrdemZonasMesas(ordens), ordem);
}

// The number in the proposed name is the count of the zone's tables plus one, leaving out the
// table being edited. Editing 12 leaves 11 and 13 in "Sala", so the result is "Sala 3"; the
// numbers inside the existing names play no part. Without a usable zone name the proposal is
// empty.
void TstZonasMesasPagina::nomeProposto_data()
{
    QTest::addColumn<int>("zona");
    QTest::addColumn<int>("editada");
    QTest::addColumn<QString>("nome");
    QTest::newRow("zona de três mesas") << 5 << 0 << "Sala 4";
    QTest::newRow("a editada não conta") << 5 << 12 << "Sala 3";
    QTest::newRow("editada de outra zona conta as três") << 5 << 14 << "Sala 4";
    QTest::newRow("zona vazia") << 9 << 0 << "Esplanada 1";
    QTest::newRow("sem zona") << 0 << 0 << "";
    QTest::newRow("zona inexistente") << 77 << 0 << "";
    QTest::newRow("zona sem nome") << 3 << 0 << "";
}

void TstZonasMesasPagina::nomeProposto()
{
    QFETCH(int, zona);
    QFETCH(int, editada);
    QFETCH(QString, nome);
    QList<ZonaInfo> zonas = m_loja->db().listarZonasInfo();
    // This zone is added to the list in memory and not to the database, to cover a zone that is
    // found by its id but has no name to build on.
    ZonaInfo semNome;
    semNome.id = 3;
    zonas << semNome;
    QCOMPARE(propostaNomeMesa(zonas, m_loja->db().listarMesasInfo(), zona, editada), nome);
}

// One row per button. The pull answer is the whole catalogue after the change, and the last two
// columns are what the page must list from it, so a page that showed its own input instead of the
// pulled data would fail where the two differ.
void TstZonasMesasPagina::pedidos_data()
{
    QTest::addColumn<QString>("botao");
    QTest::addColumn<QString>("linha");    // selected first (in the button's list)
    QTest::addColumn<QString>("resposta"); // of the action
    QTest::addColumn<QByteArray>("corpo");
    QTest::addColumn<QByteArray>("pull");
    QTest::addColumn<QString>("zonas");    // the lists afterwards
    QTest::addColumn<QString>("mesas");

    const QString mesasAntes = "Balcão|Sala 1|Sala 2|Sala 3";
    // Order 3 is the highest zone order, 2, plus one. "cobra_sdr" is true although the test ticks
    // just the take-away box, because that box brings the other with it. The marks after the name
    // are part of the cell text.
    QTest::newRow("nova zona take-away")
        << "botaoNovaZona" << "" << R"({"ok":true,"id":20})"
        << QByteArray(R"({"acao":"nova_zona","cobra_sdr":true,"nome":"Terraço","ordem":3,"takeaway":true})")
        << catalogo(kZonas + R"(,{"id":20,"nome":"Terraço","ordem":3,"ativo":1,"takeaway":1,"cobra_sdr":1})", kMesas)
        << "Sala|Esplanada|Terraço  🥡  ♻️" << mesasAntes;
    // The zone is sent and stored as inactive yet stays in the list, so the page does not filter
    // by "ativo".
    QTest::newRow("editar zona: nome e inativa")
        << "botaoEditarZona" << "Esplanada" << R"({"ok":true})"
        << QByteArray(R"({"acao":"editar_zona","ativo":false,"cobra_sdr":false,"id":9,"nome":"Terraço","ordem":2,"takeaway":false})")
        << catalogo(R"({"id":5,"nome":"Sala","ordem":1,"ativo":1},{"id":9,"nome":"Terraço","ordem":2,"ativo":0})", kMesas)
        << "Sala|Terraço" << mesasAntes;
    // The pull leaves out the zone and its three tables, so the tables list must be filled again
    // too, although the button belongs to the zones.
    QTest::newRow("apagar zona: as duas listas")
        << "botaoEliminarZona" << "Sala" << R"({"ok":true})" << QByteArray(R"({"acao":"apagar_zona","id":5})")
        << catalogo(R"({"id":9,"nome":"Esplanada","ordem":2,"ativo":1})",
                    R"({"id":14,"nome":"Balcão","lugares":2,"ordem":0,"ativo":1,"multi_conta":0})")
        << "Esplanada" << "Balcão";
    // The order is taken over all tables, not just those without a zone: the highest is 3, hence
    // 4, where table 14 alone would give 1. In the list tables without a zone come first, so
    // "Janela" stands before "Sala 1" despite its higher order.
    QTest::newRow("nova mesa sem zona")
        << "botaoNovaMesa" << "" << R"({"ok":true,"id":30})"
        << QByteArray(R"({"acao":"nova_mesa","lugares":4,"multi_conta":false,"nome":"Janela","ordem":4})")
        << catalogo(kZonas, kMesas + R"(,{"id":30,"nome":"Janela","lugares":4,"ordem":4,"ativo":1,"multi_conta":0})")
        << "Sala|Esplanada" << "Balcão|Janela|Sala 1|Sala 2|Sala 3";
    // Leaving the zone is told by the missing "zona_id". The table then moves up to the ones
    // without a zone, ahead of "Sala 1" and behind "Balcão", whose order is 0.
    QTest::newRow("editar mesa: tirada da zona")
        << "botaoEditarMesa" << "Sala 2" << R"({"ok":true})"
        << QByteArray(R"({"acao":"editar_mesa","ativo":true,"id":12,"lugares":4,"multi_conta":false,"nome":"Sala 2","ordem":2})")
        << catalogo(kZonas, R"({"id":11,"nome":"Sala 1","lugares":4,"zona_id":5,"ordem":1,"ativo":1,"multi_conta":0},)"
                            R"({"id":12,"nome":"Sala 2","lugares":4,"ordem":2,"ativo":1,"multi_conta":0},)"
                            R"({"id":13,"nome":"Sala 3","lugares":4,"zona_id":5,"ordem":3,"ativo":1,"multi_conta":0},)"
                            R"({"id":14,"nome":"Balcão","lugares":2,"ordem":0,"ativo":1,"multi_conta":0})")
        << "Sala|Esplanada" << "Balcão|Sala 2|Sala 1|Sala 3";
    QTest::newRow("apagar mesa")
        << "botaoEliminarMesa" << "Balcão" << R"({"ok":true})" << QByteArray(R"({"acao":"apagar_mesa","id":14})")
        << catalogo(kZonas, R"({"id":11,"nome":"Sala 1","lugares":4,"zona_id":5,"ordem":1,"ativo":1,"multi_conta":0},)"
                            R"({"id":12,"nome":"Sala 2","lugares":4,"zona_id":5,"ordem":2,"ativo":1,"multi_conta":0},)"
                            R"({"id":13,"nome":"Sala 3","lugares":4,"zona_id":5,"ordem":3,"ativo":1,"multi_conta":0})")
        << "Sala|Esplanada" << "Sala 1|Sala 2|Sala 3";
}

// Each action sends one request as the back office records it, then pulls;
// the lists then show the pulled catalogue.
void TstZonasMesasPagina::pedidos()
{
    QFETCH(QString, botao);
    QFETCH(QString, linha);
    QFETCH(QString, resposta);
    QFETCH(QByteArray, corpo);
    QFETCH(QByteArray, pull);
    QFETCH(QString, zonas);
    QFETCH(QString, mesas);
    CentralFalsa &c = m_loja->central();
    // The answers must be in place before the click, because the action and the pull have both
    // been made by the time it returns.
    c.rota(kAcao, RespostaCentral::json(resposta.toUtf8()));
    c.rota(kPull, RespostaCentral::json(pull));
    // The match is case-sensitive on the button's object name, so a new button for zones needs
    // "Zona" in its name to reach the right tab and table.
    const bool deZona = botao.contains("Zona");
    QTableWidget *tabela = deZona ? m_pagina->tabelaZonas() : m_pagina->tabelaMesas();
    m_pagina->separadores()->setCurrentIndex(deZona ? 0 : 1);
    if (!linha.isEmpty())
        selecionar(tabela, linha);

    // The helper must exist before the click that opens the dialog, since the handler has to fill
    // it in and close it from inside that click. For the two delete buttons no dialog opens and
    // the handler does not run.
    Dialogos d({[&](QDialog *dlg) {
        if (botao == "botaoNovaZona") {
            QCOMPARE(campo<QSpinBox>(dlg, "campoOrdem")->value(), 3);
            // A new zone offers no active box, and its request carries no "ativo" either; only the
            // edit dialog has both.
            QVERIFY(!campo<QCheckBox>(dlg, "caixaAtivo"));
            // The spaces are typed on purpose: the expected body holds the trimmed name.
            campo<QLineEdit>(dlg, "campoNome")->setText(" Terraço ");
            campo<QCheckBox>(dlg, "caixaTakeaway")->setChecked(true);
        } else if (botao == "botaoEditarZona") {
            campo<QLineEdit>(dlg, "campoNome")->setText("Terraço");
            campo<QCheckBox>(dlg, "caixaAtivo")->setChecked(false);
        } else if (botao == "botaoNovaMesa") {
            QCOMPARE(campo<QSpinBox>(dlg, "campoLugares")->value(), 4);
            QCOMPARE(campo<QComboBox>(dlg, "comboZona")->currentText(), t("gestao.campo_zona_nenhuma"));
            campo<QLineEdit>(dlg, "campoNome")->setText("Janela");
        } else if (botao == "botaoEditarMesa") {
            QCOMPARE(campo<QComboBox>(dlg, "comboZona")->currentText(), "Sala");
            escolherZona(dlg, t("gestao.campo_zona_nenhuma"));
        }
        guardar(dlg);
    }});
    // Queued for the question that the delete buttons ask. The other buttons show no message box
    // and leave it unused.
    d.botoes << botaoComPapel(QMessageBox::YesRole);
    m_pagina->findChild<QPushButton *>(botao)->click();

    const QList<PedidoCentral> acoes = c.pedidosPara(kAcao);
    QCOMPARE(acoes.size(), 1);
    // Comparing the whole body also catches a field that was added or has changed type, such as 1
    // in place of true.
    QCOMPARE(compacto(acoes.first().json()), corpo);
    QCOMPARE(c.pedidosPara(kPull).size(), 1);
    // With one action and one pull recorded, the pull being last proves the order. Pulling first
    // would fetch the catalogue from before the change.
    QCOMPARE(c.pedidos.last().caminho, kPull);
    const bool apagar = botao.contains("Eliminar");
    QCOMPARE(d.dialogos, apagar ? 0 : 1);
    QCOMPARE(d.caixas.textos.size(), apagar ? 1 : 0); // the question only
    QCOMPARE(nomes(m_pagina->tabelaZonas()), zonas);
    QCOMPARE(nomes(m_pagina->tabelaMesas()), mesas);
}

// Without a back office (none, or not configured) every action shows the
// one information box and sends nothing.
void TstZonasMesasPagina::semCentral()
{
    WebSyncClient naoConfigurado(&m_loja->db());
    // The cast gives both entries the same type; a bare nullptr beside a pointer would stop the
    // braced list from compiling.
    for (WebSyncClient *cliente : {static_cast<WebSyncClient *>(nullptr), &naoConfigurado}) {
        m_pagina->definirWebSync(cliente);
        // Rows are selected in both lists so that edit and delete cannot stop earlier at their
        // "select a row" message.
        selecionar(m_pagina->tabelaZonas(), "Sala");
        selecionar(m_pagina->tabelaMesas(), "Sala 1");
        for (const char *botao : {"botaoNovaZona", "botaoEditarZona", "botaoEliminarZona", "botaoNovaMesa",
                                  "botaoEditarMesa", "botaoEliminarMesa"}) {
            // A new helper for each button starts its counts and texts empty, so the checks below
            // see just that click.
            Dialogos d;
            m_pagina->findChild<QPushButton *>(botao)->click();
            QCOMPARE(d.dialogos, 0);
            QCOMPARE(d.caixas.titulos, QStringList{t("gestao.sync_titulo_msg")});
            QCOMPARE(d.caixas.textos, QStringList{t("gestao.sync_nao_configurado_msg")});
        }
    }
    QVERIFY(m_loja->central().pedidos.isEmpty());
}

// Edit and delete with no row selected say so and send nothing.
void TstZonasMesasPagina::semLinha()
{
    // Each case holds the button and the keys of the box's title and text. The rows do not select
    // anything first, which relies on the page opening with no current row.
    const QList<QPair<const char *, QPair<const char *, const char *>>> casos{
        {"botaoEditarZona", {"gestao.editar", "gestao.selecionar_zona"}},
        {"botaoEliminarZona", {"gestao.eliminar_zona_titulo", "gestao.selecionar_zona"}},
        {"botaoEditarMesa", {"gestao.editar", "gestao.selecionar_mesa"}},
        {"botaoEliminarMesa", {"gestao.eliminar_mesa_titulo", "gestao.selecionar_mesa"}}};
    for (const auto &[botao, caixa] : casos) {
        Dialogos d;
        m_pagina->findChild<QPushButton *>(botao)->click();
        QCOMPARE(d.dialogos, 0);
        QCOMPARE(d.caixas.titulos, QStringList{t(caixa.first)});
        QCOMPARE(d.caixas.textos, QStringList{t(caixa.second)});
    }
    QVERIFY(m_loja->central().pedidos.isEmpty());
}

// A zone chosen proposes "<zone> <n>"; switching zones replaces the
// proposal, a typed name stays, an edited table does not count itself.
void TstZonasMesasPagina::propostaNoDialogo()
{
    // The handler notes the name after each step and the comparison comes after the dialog has
    // closed, so one failure shows the whole sequence.
    QStringList vistos;
    {
        // The inner block ends this helper before the next one is created, so the two do not both
        // wait for dialogs.
        Dialogos nova({[&](QDialog *dlg) {
            auto *nome = campo<QLineEdit>(dlg, "campoNome");
            vistos << nome->text();
            escolherZona(dlg, "Sala");
            vistos << nome->text();
            escolherZona(dlg, "Esplanada");
            vistos << nome->text();
            // Going back to "none" keeps the last proposal instead of clearing the field.
            escolherZona(dlg, t("gestao.campo_zona_nenhuma"));
            vistos << nome->text();
            nome->setText("VIP");
            escolherZona(dlg, "Sala");
            vistos << nome->text();
            // A name of spaces counts as empty, so the next zone chosen may fill it again, unlike
            // "VIP" above.
            nome->setText("  ");
            escolherZona(dlg, "Esplanada");
            vistos << nome->text();
            dlg->reject();
        }});
        m_pagina->findChild<QPushButton *>("botaoNovaMesa")->click();
    }
    QCOMPARE(vistos, (QStringList{"", "Sala 4", "Esplanada 1", "Esplanada 1", "VIP", "Esplanada 1"}));

    vistos.clear();
    Dialogos editar({[&](QDialog *dlg) {
        auto *nome = campo<QLineEdit>(dlg, "campoNome");
        vistos << nome->text();
        // The field is emptied first so that a proposal can take the place of the stored name. The
        // zone then has to go away and come back, as choosing "Sala" while it is current would
        // change nothing.
        nome->clear();
        escolherZona(dlg, "Esplanada");
        escolherZona(dlg, "Sala");
        vistos << nome->text();
        dlg->reject();
    }});
    selecionar(m_pagina->tabelaMesas(), "Sala 2");
    m_pagina->findChild<QPushButton *>("botaoEditarMesa")->click();
    // Zone 5 has three tables; without the edited one two remain, and the proposal is 2 + 1, "Sala
    // 3".
    QCOMPARE(vistos, (QStringList{"Sala 2", "Sala 3"}));
    QVERIFY(m_loja->central().pedidos.isEmpty()); // Cancel sends nothing
}

// Take-away ticks and locks SDR; unticking unlocks it, still ticked. A
// stored take-away zone without SDR opens so and sends "cobra_sdr" true.
void TstZonasMesasPagina::takeaway()
{
    // Written straight to the database to get a pair of values the dialog itself does not produce;
    // the refresh that follows makes the page read it.
    QVERIFY(m_loja->bd().exec("UPDATE zonas SET takeaway = 1, cobra_sdr = 0 WHERE id = 9"));
    m_pagina->atualizarZonas();
    QCOMPARE(nomes(m_pagina->tabelaZonas()), "Sala|Esplanada  🥡");
    Dialogos d({[](QDialog *dlg) {
        auto *ta = campo<QCheckBox>(dlg, "caixaTakeaway");
        auto *sdr = campo<QCheckBox>(dlg, "caixaCobraSdr");
        QVERIFY(ta->isChecked() && sdr->isChecked() && !sdr->isEnabled());
        ta->setChecked(false);
        QVERIFY(sdr->isChecked() && sdr->isEnabled());
        // Cleared while it is unlocked, so that the next take-away tick has to set it again and
        // not merely lock it.
        sdr->setChecked(false);
        ta->setChecked(true);
        QVERIFY(sdr->isChecked() && !sdr->isEnabled());
        guardar(dlg);
    }});
    // The mark and its two spaces belong to the cell text, so the plain name would match no row.
    selecionar(m_pagina->tabelaZonas(), "Esplanada  🥡");
    m_pagina->findChild<QPushButton *>("botaoEditarZona")->click();
    const QJsonObject corpo = m_loja->central().pedidosPara(kAcao).value(0).json();
    // toBool() gives false for anything that is not a JSON boolean; isBool() makes the type part
    // of the check, so a 1 does not pass. With no request recorded, both fail instead of crashing.
    QVERIFY(corpo.value("cobra_sdr").isBool() && corpo.value("cobra_sdr").toBool());
    QVERIFY(corpo.value("takeaway").isBool() && corpo.value("takeaway").toBool());
}

// A table whose zone is gone shows an empty zone cell, opens on "none" and
// is saved without "zona_id"; a table without a zone shows "none".
void TstZonasMesasPagina::zonaDesaparecida()
{
    // Zone 77 does not exist, and SQLite would refuse the update below while it enforces foreign
    // keys.
    QVERIFY(m_loja->bd().exec("PRAGMA foreign_keys = OFF"));
    QVERIFY(m_loja->bd().exec("UPDATE mesas SET zona_id = 77 WHERE id = 13"));
    m_pagina->atualizarMesas();
    // The last piece is empty: table 13 has a zone id but no zone to name, which differs from
    // having no zone at all. It is also listed after the tables whose zone is known.
    QCOMPARE(coluna(m_pagina->tabelaMesas(), 1), "— Nenhuma —|Sala|Sala|");
    Dialogos d({[](QDialog *dlg) {
        // Entry 0 is "none", so saving without touching the combo drops the unknown zone id.
        QCOMPARE(campo<QComboBox>(dlg, "comboZona")->currentIndex(), 0);
        guardar(dlg);
    }});
    selecionar(m_pagina->tabelaMesas(), "Sala 3");
    m_pagina->findChild<QPushButton *>("botaoEditarMesa")->click();
    const QJsonObject corpo = m_loja->central().pedidosPara(kAcao).value(0).json();
    QCOMPARE(corpo.value("acao").toString(), "editar_mesa");
    QVERIFY(!corpo.contains("zona_id"));
}

// A refresh of the shown tables list after the shop database changed: every
// row as the database has it (text, alignment, id), the row the manager was
// on still current; one that changed nothing keeps the very cells.
void TstZonasMesasPagina::refrescar_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("nomes");
    QTest::addColumn<QString>("zonas");
    QTest::addColumn<QString>("ids");
    QTest::newRow("nothing changed") << QString() << "Balcão|Sala 1|Sala 2|Sala 3" << "— Nenhuma —|Sala|Sala|Sala"
                                     << "14|11|12|13";
    QTest::newRow("renamed") << "UPDATE mesas SET nome = 'Sala 2A' WHERE id = 12" << "Balcão|Sala 1|Sala 2A|Sala 3"
                             << "— Nenhuma —|Sala|Sala|Sala" << "14|11|12|13";
    // No visible text changes here, just the id kept behind the name. A refresh that compared
    // texts alone would leave 12 there, and an edit would then go to the wrong record.
    QTest::newRow("same name, other id")
        << "UPDATE mesas SET id = 20 WHERE id = 12" << "Balcão|Sala 1|Sala 2|Sala 3" << "— Nenhuma —|Sala|Sala|Sala"
        << "14|11|20|13";
    // Order 5 puts the table after "Balcão" and still before the zones, so the names keep their
    // places and only the zone cell of row 1 differs.
    QTest::newRow("moved out of its zone") << "UPDATE mesas SET zona_id = NULL, ordem = 5 WHERE id = 11"
                                           << "Balcão|Sala 1|Sala 2|Sala 3" << "— Nenhuma —|— Nenhuma —|Sala|Sala"
                                           << "14|11|12|13";
    // The current row is kept by position: row 2 was "Sala 2" and is "Sala 3" once the first row
    // has gone.
    QTest::newRow("one gone") << "DELETE FROM mesas WHERE id = 14" << "Sala 1|Sala 2|Sala 3" << "Sala|Sala|Sala"
                              << "11|12|13";
    // The new table is inactive and still listed, at the end because its zone comes after "Sala".
    QTest::newRow("one more") << "INSERT INTO mesas (id, nome, lugares, zona_id, ordem, ativo) VALUES "
                                 "(15, 'Esplanada 1', 2, 9, 1, 0)"
                              << "Balcão|Sala 1|Sala 2|Sala 3|Esplanada 1" << "— Nenhuma —|Sala|Sala|Sala|Esplanada"
                              << "14|11|12|13|15";
}

void TstZonasMesasPagina::refrescar()
{
    QFETCH(QString, sql);
    QFETCH(QString, zonas);
    QFETCH(QString, ids);
    QTableWidget *tabela = m_pagina->tabelaMesas();
    m_pagina->separadores()->setCurrentIndex(1);
    tabela->setCurrentCell(2, 0);
    // Kept to compare addresses later and not to be read, since a refresh may delete the cell.
    QTableWidgetItem *antes = tabela->item(2, 4);
    if (!sql.isEmpty())
        QVERIFY(m_loja->bd().exec(sql));
    m_pagina->atualizarMesas();
    // QTEST takes the expected value from the data column by name. Fetching it into a variable
    // called nomes would hide the function of that name.
    QTEST(nomes(tabela), "nomes");
    QCOMPARE(coluna(tabela, 1), zonas);
    QStringList lidos;
    for (int i = 0; i < tabela->rowCount(); ++i) {
        lidos << tabela->item(i, 0)->data(Qt::UserRole).toString();
        // Zero means that no alignment was set on the name cell. Column 1 is set to the left and
        // columns 2 to 4 are centred, and rows added by a refresh must follow the same rule.
        QCOMPARE(tabela->item(i, 0)->textAlignment(), 0);
        QCOMPARE(tabela->item(i, 1)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
        for (int c = 2; c < 5; ++c)
            QCOMPARE(tabela->item(i, c)->textAlignment(), int(Qt::AlignCenter));
    }
    QCOMPARE(lidos.join('|'), ids);
    QCOMPARE(tabela->currentRow(), 2);
    // The same address proves that the cell was left alone; equal text would not tell it from a
    // rebuilt one.
    if (sql.isEmpty())
        QCOMPARE(tabela->item(2, 4), antes);
}

// A refusal shows the back office's text; no pull, the lists as they were.
void TstZonasMesasPagina::recusa()
{
    m_loja->central().rota(kAcao, RespostaCentral::json(R"({"ok":false,"erro":"Nome repetido"})"));
    Dialogos d({[](QDialog *dlg) {
        campo<QLineEdit>(dlg, "campoNome")->setText("Sala");
        guardar(dlg);
    }});
    m_pagina->findChild<QPushButton *>("botaoNovaZona")->click();
    QCOMPARE(d.caixas.titulos, QStringList{t("comum.erro")});
    QCOMPARE(d.caixas.textos, QStringList{"Nome repetido"});
    QVERIFY(m_loja->central().pedidosPara(kPull).isEmpty());
    QCOMPARE(nomes(m_pagina->tabelaZonas()), "Sala|Esplanada");
}

// A blank name warns and keeps the dialog as typed; nothing is sent.
void TstZonasMesasPagina::nomeVazio()
{
    for (const char *botao : {"botaoNovaZona", "botaoNovaMesa"}) {
        QStringList depois;
        Dialogos d({[&](QDialog *dlg) {
            campo<QLineEdit>(dlg, "campoNome")->setText("   ");
            // 42 differs from the proposed orders, 3 for a zone and 4 for a table, so a dialog
            // that was filled again would show it.
            campo<QSpinBox>(dlg, "campoOrdem")->setValue(42);
            guardar(dlg);
            // Noted right after the save attempt, before reject() closes the dialog. A refused
            // save leaves it open, so the handler has to close it for the click to return.
            depois << (dlg->isVisible() ? "aberto" : "fechado") << campo<QLineEdit>(dlg, "campoNome")->text()
                   << QString::number(campo<QSpinBox>(dlg, "campoOrdem")->value());
            dlg->reject();
        }});
        m_pagina->findChild<QPushButton *>(botao)->click();
        QCOMPARE(d.caixas.textos, QStringList{t("gestao.campo_nome")});
        QCOMPARE(depois, (QStringList{"aberto", "   ", "42"}));
    }
    QVERIFY(m_loja->central().pedidos.isEmpty());
}

// A delete accepted but whose pull fails: one warning, and the lists are
// refreshed still showing the record.
void TstZonasMesasPagina::eliminacaoComPullFalhado()
{
    CentralFalsa &c = m_loja->central();
    // Only the pull is set to fail, which separates this case from a refused action, where no pull
    // is made.
    c.rota(kPull, RespostaCentral::json(R"({"ok":false,"erro":"Catálogo indisponível"})"));
    Dialogos d;
    d.botoes << botaoComPapel(QMessageBox::YesRole);
    selecionar(m_pagina->tabelaZonas(), "Esplanada");
    // A row changed locally shows that the lists are read again.
    QVERIFY(m_loja->bd().exec("UPDATE mesas SET lugares = 8 WHERE id = 14"));
    m_pagina->findChild<QPushButton *>("botaoEliminarZona")->click();
    QCOMPARE(c.pedidosPara(kAcao).size(), 1);
    // The first box is the question answered with Yes, the second the warning about the pull,
    // whose text is therefore at index 1.
    QCOMPARE(d.caixas.titulos, (QStringList{t("gestao.eliminar_zona_titulo"), t("gestao.sync_titulo_msg")}));
    QCOMPARE(d.caixas.textos.value(1), "Catálogo indisponível");
    QCOMPARE(nomes(m_pagina->tabelaZonas()), "Sala|Esplanada");
    // "Balcão" is the first row and had 2 places; the 8 can come only from reading the database
    // again after the failed pull.
    QCOMPARE(coluna(m_pagina->tabelaMesas(), 2), "8|4|4|4");
}

// Neither target is the first row of its list, which the test relies on when it makes row 0
// current beforehand.
void TstZonasMesasPagina::duploClique_data()
{
    QTest::addColumn<int>("separador");
    QTest::addColumn<QString>("linha");
    QTest::addColumn<QString>("dialogo");
    QTest::newRow("zona") << 0 << "Esplanada" << "dialogoZona";
    QTest::newRow("mesa") << 1 << "Sala 2" << "dialogoMesa";
}

// A double click on a row opens the editor of that row, not of the row that
// was current before; closing it sends nothing.
void TstZonasMesasPagina::duploClique()
{
    QFETCH(int, separador);
    QFETCH(QString, linha);
    QFETCH(QString, dialogo);
    m_pagina->separadores()->setCurrentIndex(separador);
    QTableWidget *tabela = separador == 0 ? m_pagina->tabelaZonas() : m_pagina->tabelaMesas();
    // Mouse positions are taken from the laid-out view, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(m_pagina.get()));
    tabela->setCurrentCell(0, 0);
    int r = -1;
    for (int i = 0; i < tabela->rowCount(); ++i)
        if (tabela->item(i, 0)->text() == linha)
            r = i;
    // Fails both when the row was not found (-1) and when it is row 0, which is already current
    // and would prove nothing.
    QVERIFY(r > 0);
    QStringList abertos;
    Dialogos d({[&](QDialog *dlg) {
        // Records which dialog opened and which name it holds, so a wrong dialog and a wrong row
        // both show up in one string.
        abertos << dlg->objectName() + '=' + campo<QLineEdit>(dlg, "campoNome")->text();
        dlg->reject();
    }});
    // visualRect() is in viewport coordinates, so the events go to the viewport and not to the
    // table widget.
    const QPoint ponto = tabela->visualRect(tabela->model()->index(r, 0)).center();
    // A finger's double tap: a click, then the second press that Qt reports as the double click.
    QTest::mouseClick(tabela->viewport(), Qt::LeftButton, {}, ponto);
    QTest::mouseDClick(tabela->viewport(), Qt::LeftButton, {}, ponto);
    // Exactly one entry is expected, so the single click that comes first must not open an editor
    // of its own.
    QCOMPARE(abertos, QStringList{dialogo + '=' + linha});
    QVERIFY(m_loja->central().pedidos.isEmpty());
}

// Supplies main() with the QApplication that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TstZonasMesasPagina)
#include "tst_zonasmesaspagina.moc"
