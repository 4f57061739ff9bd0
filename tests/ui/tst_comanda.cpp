/*
 * Tests the order screen, ComandaWidget, against a fresh database in each test: how taps become
 * order lines, how lines are shown as sent and new rows, and how they are kept in the table's open
 * account. Most tests load a table, act as the operator would, and compare the lines in memory
 * with the text stored for the account. Message boxes and option dialogs are modal, so their
 * handlers are put in place before the call that opens them. Later tests close the till, let a
 * second station change the account, and make the database refuse reads and writes.
 */
#include "ComandaTeste.h"

#include "comanda/ItemComandaJson.h"
#include "db/DatabaseManager.h"
#include "sala/ContaAberta.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QSignalSpy>

class TstComanda : public QObject {
    Q_OBJECT
private slots:
    void guardarNaConta();
    void repartirLinhas();
    void adicionar_data();
    void adicionar();
    void opcoes();
    void opcoesLimites_data();
    void opcoesLimites();
    void caixaFechada();
    void contaAlteradaNoutroPosto();
    void falhasDaConta();
};

// Follows one account from an existing order through a tap, leaving and coming back, then checks
// that the counter (table 0) leaves it alone.
void TstComanda::guardarNaConta()
{
    Ecra e;
    const int conta = e.t.db().abrirConta(5, 11, QString());
    // The total is 2 x 1.00 + 1 x 0.80 = 2.80.
    QVERIFY(e.t.db().atualizarConta(conta, {linhaDe(1, 2, 1.0), linhaDe(2, 1, 0.8)}, 2.8));
    // The table already has an open account, so loading must take that one up and not open a
    // second.
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Mesa 5"), 11, QStringLiteral("Bea")));
    QCOMPARE(e.c->conta().id, conta);
    // Each entry is the quantity of one shown row, and a trailing star marks a row not yet sent.
    // Lines read from the account count as sent, so neither has a star.
    QCOMPARE(e.linhas(), QStringList({"2", "1"}));

    // A tap adds to the first line of A: the sent row stays, the new unit is highlighted.
    e.c->adicionarArtigo(artigoDe(e.t, 1));
    // The screen shows three rows for two stored lines: the 3 units of article 1 are split into
    // the 2 already sent and 1 new.
    QCOMPARE(e.linhas(), QStringList({"2", "1", "1*"}));
    QCOMPARE(e.c->itens.size(), 2);
    QCOMPARE(e.itensGuardados(conta), itensContaParaTexto(e.c->itens));
    // The exact text fixes the stored format: keys in alphabetical order, whole numbers without
    // decimals, and no key for comments or discount when a line has none.
    QCOMPARE(e.itensGuardados(conta),
             QStringLiteral("[{\"artigo_id\":1,\"codigo\":\"X1\",\"designacao\":\"Artigo 1\",\"iva\":%1,\"preco_unit\":1,"
                            "\"quantidade\":3},{\"artigo_id\":2,\"codigo\":\"X2\",\"designacao\":\"Artigo 2\",\"iva\":%1,"
                            "\"preco_unit\":0.8,\"quantidade\":1}]")
                 .arg(txtTaxa(taxaIva("normal"))));
    // 3 x 1.00 + 0.80 and three deposit units of 0.10 (the zone charges it).
    QCOMPARE(e.c->totalComanda(), 4.1);
    // The stored total includes the deposit, like the one on screen: 3.80 + 0.30 = 4.10.
    QCOMPARE(e.t.valor(QStringLiteral("SELECT total FROM contas_abertas WHERE id = %1").arg(conta)).toDouble(), 4.1);
    QVERIFY(e.c->labelSdr->isVisible());
    QCOMPARE(e.c->labelTotal->text(), QStringLiteral("€4,10"));

    // Leaving and coming back: everything counts as sent.
    QSignalSpy voltou(e.c.get(), &ComandaWidget::voltarPedido);
    e.c->onVoltar();
    QCOMPARE(voltou.size(), 1);
    // Loading again moves the sent mark forward: the rows 2 and 1* come back as a single 3.
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Mesa 5"), 11, QStringLiteral("Bea")));
    QCOMPARE(e.linhas(), QStringList({"3", "1"}));

    // The counter keeps no account.
    const int contas = e.t.valor(QStringLiteral("SELECT COUNT(*) FROM contas_abertas")).toInt();
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    // With table 0 the line stays in memory only: the account id is 0, the number of accounts does
    // not grow, and table 5 still holds its own lines.
    e.c->adicionarArtigo(artigoDe(e.t, 1));
    QCOMPARE(e.c->conta().id, 0);
    QCOMPARE(e.t.valor(QStringLiteral("SELECT COUNT(*) FROM contas_abertas")).toInt(), contas);
    QCOMPARE(e.itensGuardados(conta), itensContaParaTexto({linhaDe(1, 3, 1.0), linhaDe(2, 1, 0.8)}));
}

// Sets the lines and the sent quantities by hand and calls atualizarComanda, to check how rows are
// made from them without going through taps. Sent quantities are keyed by article, not by line.
void TstComanda::repartirLinhas()
{
    Ecra e;
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QString()));
    // An empty operator name falls back to the operator's number.
    QCOMPARE(e.c->operador_nome, QStringLiteral("11"));
    // Two lines of A (2 and 3) with 4 sent: one row of 4 without comments, one new row of 1.
    e.c->itens = {linhaDe(1, 2, 1.0, {"Sem gelo"}), linhaDe(1, 3, 1.0)};
    e.c->quantidadesEnviadas = {{1, 4.0}};
    e.c->atualizarComanda();
    // The units of an article are pooled before they are split: 2 + 3 = 5, less 4 sent, leaves 1
    // new. The row of 4 covers units from both lines, so the comment of the first would be wrong
    // for it.
    QCOMPARE(e.linhas(), QStringList({"4", "1*"}));
    QVERIFY(!e.linha(0)->findChild<QLabel *>(QStringLiteral("comentariosLinha")));
    // Maps each shown row to a line of itens, so that an action on a row knows which line to
    // change.
    QCOMPARE(e.c->indicesLinhas, (QList<int>{0, 1}));

    // One line with comments, all sent: its row shows them. Units show decimals, kg three.
    ItemComanda queijo = linhaDe(4, 1.25, 10.0);
    e.c->itens = {linhaDe(1, 2, 1.0, {"Sem gelo"}), linhaDe(2, 1.5, 0.8), queijo};
    e.c->quantidadesEnviadas = {{1, 2.0}};
    e.c->atualizarComanda();
    // Article 2 is sold by unit and shows 1,5; article 4 is sold by weight and shows 1,250.
    // Neither has a sent quantity, so both are new.
    QCOMPARE(e.linhas(), QStringList({"2", "1,5*", "1,250*"}));
    QVERIFY(e.linha(0)->findChild<QLabel *>(QStringLiteral("comentariosLinha")));
    // A line of 3 with 0.30 off shown as rows of 2 and 1: two thirds and one third of 2.70.
    ItemComanda d = linhaDe(2, 3, 1.0);
    d.desconto_val = 0.30;
    e.c->itens = {d};
    e.c->quantidadesEnviadas = {{2, 2.0}};
    e.c->atualizarComanda();
    QCOMPARE(e.linha(0)->findChild<QLabel *>(QStringLiteral("valorLinha"))->text(), QStringLiteral("€1,80"));
    QCOMPARE(e.linha(1)->findChild<QLabel *>(QStringLiteral("valorLinha"))->text(), QStringLiteral("€0,90"));

    // removerLinha outside the lines changes nothing.
    e.c->removerLinha(1);
    e.c->removerLinha(-1);
    QCOMPARE(e.c->itens.size(), 1);
}

// Each row gives the lines before, the article tapped and how often, and the quantities expected
// after. A forced quantity of 0.0 and a forced price of -1.0 mean a plain tap, which adds one unit
// at the article's own price.
void TstComanda::adicionar_data()
{
    QTest::addColumn<QList<ItemComanda>>("antes");
    QTest::addColumn<int>("artigo");
    QTest::addColumn<double>("qtdForcada");
    QTest::addColumn<double>("precoForcado");
    QTest::addColumn<int>("vezes");
    QTest::addColumn<QList<double>>("quantidades");
    QTest::newRow("three taps make one line") << QList<ItemComanda>{} << 1 << 0.0 << -1.0 << 3 << QList<double>{3};
    QTest::newRow("a commented line takes no merge")
        << QList<ItemComanda>{linhaDe(1, 1, 1.0, {"Sem gelo"})} << 1 << 0.0 << -1.0 << 1 << QList<double>{1, 1};
    // A plain tap ignores the price when it looks for a line to join: the line at 5.00 goes from 1
    // to 2 units.
    QTest::newRow("a hand-priced line does") << QList<ItemComanda>{linhaDe(1, 1, 5.0)} << 1 << 0.0 << -1.0 << 1
                                             << QList<double>{2};
    // With a forced price the line must match it to within less than a cent. 2.004 is 0.004 away
    // and joins, giving 1 + 0.5 = 1.5; 2.01 in the next row is a full cent away and stays apart.
    QTest::newRow("pack of 0.5 at 2.00 joins 2.004")
        << QList<ItemComanda>{linhaDe(1, 1, 2.004)} << 1 << 0.5 << 2.0 << 1 << QList<double>{1.5};
    QTest::newRow("pack of 0.5 at 2.00 not 2.01")
        << QList<ItemComanda>{linhaDe(1, 1, 2.01)} << 1 << 0.5 << 2.0 << 1 << QList<double>{1, 0.5};
    // Id 0 names no stored article, so two taps may be two different things and must stay two
    // lines, with or without a forced quantity.
    QTest::newRow("id 0 never merges") << QList<ItemComanda>{} << 0 << 0.0 << -1.0 << 2 << QList<double>{1, 1};
    QTest::newRow("id 0 pack never merges") << QList<ItemComanda>{} << 0 << 2.0 << 1.0 << 2 << QList<double>{2, 2};
}

void TstComanda::adicionar()
{
    QFETCH(QList<ItemComanda>, antes);
    QFETCH(int, artigo);
    QFETCH(double, qtdForcada);
    QFETCH(double, precoForcado);
    QFETCH(int, vezes);
    QFETCH(QList<double>, quantidades);
    Ecra e;
    // A real table rather than the counter, so that the stored account can be compared with the
    // lines at the end.
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Mesa 5"), 11, QStringLiteral("Bea")));
    // The earlier lines take the id of the tapped article, so only price and comments can keep
    // them from merging.
    for (ItemComanda &it : antes)
        it.artigo_id = artigo;
    e.c->itens = antes;
    const Artigo a = artigoDe(e.t, artigo);
    for (int i = 0; i < vezes; ++i)
        e.c->adicionarArtigo(a, qtdForcada, precoForcado);
    QList<double> r;
    for (const ItemComanda &it : std::as_const(e.c->itens))
        r << it.quantidade;
    QCOMPARE(r, quantidades);
    QCOMPARE(e.itensGuardados(e.c->conta().id), itensContaParaTexto(e.c->itens));
}

// Walks article 3 through its two option groups and checks the price, the comments and the merging
// that result.
void TstComanda::opcoes()
{
    Ecra e([](BdTeste &t) {
        // Ponto needs exactly one choice and Extras takes up to two. The group Nada gets no
        // options at all.
        QVERIFY(t.exec("INSERT INTO grupos_opcoes (id, nome, selecao_min, selecao_max) VALUES (1, 'Ponto', 1, 1), "
                       "(2, 'Extras', 0, 2), (3, 'Nada', 0, 1)"));
        // Queijo is ticked by default and adds 0.30; Menos lowers the price by 0.20.
        QVERIFY(t.exec("INSERT INTO opcoes_grupo_itens (grupo_id, nome, preco_extra, padrao, ordem) VALUES "
                       "(1, 'X', 0, 0, 0), (1, 'Y', 0.5, 0, 1), (2, 'Queijo', 0.3, 1, 0), (2, 'Menos', -0.2, 0, 1)"));
        // Article 3 asks for Ponto first and then Extras, by ordem. Article 2 has only the empty
        // group.
        QVERIFY(t.exec("INSERT INTO artigo_grupos_opcoes (id, artigo_id, grupo_id, ordem) VALUES "
                       "(1, 3, 1, 0), (2, 3, 2, 1), (3, 2, 3, 0)"));
    });
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    const Artigo bife = artigoDe(e.t, 3);
    // Ponto: saving with nothing chosen warns and keeps the dialog; then Y. Extras: the default stays on.
    QStringList dicas;
    {
        // One handler per option dialog, in the order they open. Warnings go to d.caixas and are
        // not counted as dialogs, so the refused save leaves the count at 2.
        Dialogos d({[&](QDialog *dlg) {
                        dicas << dlg->findChild<QLabel *>(QStringLiteral("dicaOpcoes"))->text();
                        clicarEm(dlg, QStringLiteral("guardar"));
                        QVERIFY(dlg->isVisible());
                        // Options are found by their caption: five spaces stand where the tick
                        // would be, and the surcharge follows the name.
                        clicarEm(dlg, QStringLiteral("     Y  (+€0,50)"));
                        clicarEm(dlg, QStringLiteral("guardar"));
                    },
                    [&](QDialog *dlg) {
                        dicas << dlg->findChild<QLabel *>(QStringLiteral("dicaOpcoes"))->text();
                        clicarEm(dlg, QStringLiteral("guardar"));
                    }});
        e.c->adicionarArtigo(bife);
        QCOMPARE(d.dialogos, 2);
        QCOMPARE(d.caixas.titulos, QStringList{"Ponto"});
    }
    // The hint depends on the limits: a group with a minimum names both, one without names only
    // the maximum.
    QCOMPARE(dicas, QStringList({I18n::t("comanda.opcoes_min_max_hint", {{"min", 1}, {"max", 1}}),
                                 I18n::t("comanda.opcoes_max_hint", {{"max", 2}})}));
    QCOMPARE(e.c->itens.size(), 1);
    QCOMPARE(e.c->itens.first().comentarios, QStringList({"Ponto: Y", "Extras: Queijo"}));
    // The base price is 12.00, plus 0.50 for Y and 0.30 for Queijo, which gives 12.80. The small
    // tolerance is for binary fractions.
    QVERIFY(qAbs(e.c->itens.first().preco_unit - 12.8) < 1e-9);

    // A cancelled second group adds nothing.
    {
        // The first group is answered in full and only the second is cancelled, so the line must
        // not be added halfway through.
        Dialogos d({[&](QDialog *dlg) {
                        clicarEm(dlg, QStringLiteral("     X"));
                        clicarEm(dlg, QStringLiteral("guardar"));
                    },
                    [&](QDialog *dlg) { clicarEm(dlg, QStringLiteral("cancelar")); }});
        e.c->adicionarArtigo(bife);
        QCOMPARE(d.dialogos, 2);
    }
    QCOMPARE(e.c->itens.size(), 1);

    // Options never merge; a negative surcharge lowers the price and shows only the name.
    {
        Dialogos d({[&](QDialog *dlg) {
                        clicarEm(dlg, QStringLiteral("     X"));
                        clicarEm(dlg, QStringLiteral("guardar"));
                    },
                    [&](QDialog *dlg) {
                        // Queijo comes ticked, so this tap takes it off and leaves Menos alone:
                        // 12.00 - 0.20 = 11.80.
                        clicarEm(dlg, QStringLiteral("✓  Queijo  (+€0,30)"));
                        clicarEm(dlg, QStringLiteral("     Menos"));
                        clicarEm(dlg, QStringLiteral("guardar"));
                    }});
        e.c->adicionarArtigo(bife);
    }
    QCOMPARE(e.c->itens.size(), 2);
    QCOMPARE(e.c->itens.at(1).comentarios, QStringList({"Ponto: X", "Extras: Menos"}));
    QVERIFY(qAbs(e.c->itens.at(1).preco_unit - 11.8) < 1e-9);
    QCOMPARE(textoOpcao(QStringLiteral("Menos"), -0.2, false), QStringLiteral("     Menos"));

    // Groups without options: a plain article that merges.
    e.c->adicionarArtigo(artigoDe(e.t, 2));
    e.c->adicionarArtigo(artigoDe(e.t, 2));
    QCOMPARE(e.c->itens.size(), 3);
    QCOMPARE(e.c->itens.at(2).quantidade, 2.0);
}

// Taps on the options of a group of three (A, B, C) within its limits.
void TstComanda::opcoesLimites_data()
{
    // toques holds button positions, 0 for A, 1 for B and 2 for C. recusas is the number of
    // warning boxes expected.
    QTest::addColumn<int>("minimo");
    QTest::addColumn<int>("maximo");
    QTest::addColumn<QString>("padrao"); // the default option's name, or empty
    QTest::addColumn<QList<int>>("toques");
    QTest::addColumn<QStringList>("escolhidas");
    QTest::addColumn<int>("recusas");
    // When one choice is the most allowed, a tap on another option replaces the ticked one instead
    // of being refused.
    QTest::newRow("one of one: a tap moves the tick") << 1 << 1 << "A" << QList<int>{1} << QStringList{"B"} << 0;
    QTest::newRow("one of one: taps move it on") << 1 << 1 << "" << QList<int>{0, 2, 1} << QStringList{"B"} << 0;
    QTest::newRow("up to one: the ticked one unticks") << 0 << 1 << "" << QList<int>{0, 0} << QStringList() << 0;
    QTest::newRow("up to two: the third tap is refused")
        << 0 << 2 << "" << QList<int>{0, 1, 2} << QStringList{"A", "B"} << 1;
    // A and B fill the group; the second tap on A frees a place, so C is accepted and B and C
    // remain.
    QTest::newRow("up to two: untick, then another") << 0 << 2 << "" << QList<int>{0, 1, 0, 2} << QStringList{"B", "C"}
                                                     << 0;
}

// Builds one group from the row's limits, plays the taps in its dialog and checks both the
// warnings and the comments on the resulting line.
void TstComanda::opcoesLimites()
{
    QFETCH(int, minimo);
    QFETCH(int, maximo);
    QFETCH(QString, padrao);
    QFETCH(QList<int>, toques);
    QFETCH(QStringList, escolhidas);
    QFETCH(int, recusas);
    Ecra e([&](BdTeste &t) {
        QVERIFY(t.exec(QStringLiteral("INSERT INTO grupos_opcoes (id, nome, selecao_min, selecao_max) VALUES (9, 'G', %1, %2)")
                           .arg(minimo)
                           .arg(maximo)));
        QVERIFY(t.exec(QStringLiteral("INSERT INTO opcoes_grupo_itens (grupo_id, nome, preco_extra, padrao, ordem) VALUES "
                                      "(9, 'A', 0, %1, 0), (9, 'B', 0, 0, 1), (9, 'C', 0, 0, 2)")
                           .arg(padrao == QLatin1String("A") ? 1 : 0)));
        QVERIFY(t.exec("INSERT INTO artigo_grupos_opcoes (id, artigo_id, grupo_id, ordem) VALUES (1, 3, 9, 0)"));
    });
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    QString dica;
    Dialogos d({[&](QDialog *dlg) {
        dica = dlg->findChild<QLabel *>(QStringLiteral("dicaOpcoes"))->text();
        // Buttons are taken by position, so the taps only mean A, B and C while the dialog creates
        // them by ordem.
        const auto botoes = dlg->findChildren<QPushButton *>(QStringLiteral("opcao"));
        for (int i : std::as_const(toques))
            QTest::mouseClick(botoes.at(i), Qt::LeftButton);
        clicarEm(dlg, QStringLiteral("guardar"));
        // A dialog still open would block adicionarArtigo for good. Rejecting it lets the call
        // return, and the check for one line then fails plainly.
        if (dlg->isVisible()) // refused on saving
            dlg->reject();
    }});
    e.c->adicionarArtigo(artigoDe(e.t, 3));
    // This constructor repeats the hint recusas times, and 0 gives an empty list. A refusal must
    // therefore show the same text as the dialog's hint.
    QCOMPARE(d.caixas.textos, QStringList(recusas, dica));
    QCOMPARE(e.c->itens.size(), 1);
    QStringList esperado;
    for (const QString &o : std::as_const(escolhidas))
        esperado << QStringLiteral("G: ") + o;
    QCOMPARE(e.c->itens.first().comentarios, esperado);
}

// The till is closed only after the table is loaded, so the check has to be made at each addition
// and not just on entry.
void TstComanda::caixaFechada()
{
    Ecra e;
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Mesa 5"), 11, QStringLiteral("Bea")));
    QVERIFY(e.t.exec("UPDATE caixa_sessao SET estado = 'fechada'"));
    QSignalSpy caixa(e.c.get(), &ComandaWidget::irCaixa);
    // Declared before quando, whose handler writes into it, so it is still there when quando is
    // destroyed. Sempre keeps answering, since more than one box is expected.
    CaixasVistas avisos;
    QuandoModal<QMessageBox> quando(responderCaixa(&avisos), QuandoModal<QMessageBox>::Sempre);
    e.c->adicionarArtigo(artigoDe(e.t, 1));
    e.c->campoCodigo->setText(QStringLiteral("QUALQUER"));
    // The scanned code exists by the time it is processed, so the closed till is what stops it,
    // not an unknown code.
    QVERIFY(e.t.exec("INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade, uid) VALUES ('ua', 'QUALQUER', 1, 'x')"));
    e.c->processarCodigoLido();
    QCOMPARE(avisos.textos, QStringList(2, I18n::t("caixa.fechada_bloqueio_msg")));
    QCOMPARE(avisos.titulos.first(), I18n::t("caixa.fechada_bloqueio_titulo"));
    // One request to go to the till for each refusal, the tap and the scan alike.
    QCOMPARE(caixa.size(), 2);
    QVERIFY(e.c->itens.isEmpty());
}

void TstComanda::contaAlteradaNoutroPosto()
{
    // Two stations on one file, taking turns on the connection.
    Ecra e;
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Mesa 5"), 11, QStringLiteral("Bea")));
    const Artigo x = artigoDe(e.t, 1);
    // The connection is closed but the widget stays as loaded, so it still holds the account as it
    // was before the other station's change.
    e.t.db().fecharLigacao();
    auto outroDb = std::make_unique<DatabaseManager>();
    QVERIFY(outroDb->ligarSqlite(e.t.caminho()));
    // The second station loads the same open account, adds article 1 and saves it, which makes the
    // first station's copy out of date.
    ComandaWidget outro(outroDb.get());
    QVERIFY(outro.carregarMesa(5, QStringLiteral("Mesa 5"), 11, QStringLiteral("Bea")));
    outro.adicionarArtigo(x);
    outroDb->fecharLigacao();

    QVERIFY(e.t.db().ligarSqlite(e.t.caminho()));
    CaixasVistas avisos;
    QuandoModal<QMessageBox> quando(responderCaixa(&avisos), QuandoModal<QMessageBox>::Sempre);
    Artigo y;
    y.id = 2;
    y.codigo = QStringLiteral("B2");
    y.designacao = QStringLiteral("Bica");
    y.preco = 0.8;
    e.c->adicionarArtigo(y);  // stale
    QCOMPARE(avisos.textos, QStringList{I18n::t("comanda.conta_alterada_msg")});
    // The refused addition is dropped and the widget takes over the stored account: one line,
    // article 1 from the other station, and no article 2.
    QCOMPARE(e.c->itens.size(), 1);
    QCOMPARE(e.c->itens.first().artigo_id, 1);
    QCOMPARE(e.linhas().size(), 1);
    QCOMPARE(e.itensGuardados(e.c->conta().id), itensContaParaTexto(e.c->itens));
    // The next change goes through on the reloaded version.
    e.c->adicionarArtigo(y);
    // No second warning appears, and the account now holds the lines of both stations.
    QCOMPARE(avisos.textos.size(), 1);
    QCOMPARE(e.t.db().contasAbertas(5).first().itens.size(), 2);
}

// Makes the database fail through a renamed table and triggers, one fault at a time. Each is
// removed before the next, so every warning belongs to the fault just set.
void TstComanda::falhasDaConta()
{
    Ecra e;
    CaixasVistas avisos;
    QuandoModal<QMessageBox> quando(responderCaixa(&avisos), QuandoModal<QMessageBox>::Sempre);

    // A failed read is not "no account": nothing is opened.
    QVERIFY(e.t.exec("ALTER TABLE contas_abertas RENAME TO guardadas"));
    QVERIFY(!e.c->carregarMesa(5, QStringLiteral("Mesa 5"), 11, QStringLiteral("Bea")));
    QCOMPARE(avisos.textos.size(), 1);
    // The message is built with an empty error to get its fixed beginning, because the database's
    // own wording follows it.
    QVERIFY(avisos.textos.first().startsWith(I18n::t("comanda.erro_abrir_conta", {{"erro", ""}})));
    QVERIFY(e.t.exec("ALTER TABLE guardadas RENAME TO contas_abertas"));
    // Counted once the table has its name back: the failed load must not have inserted an account.
    QCOMPARE(e.t.valor("SELECT COUNT(*) FROM contas_abertas").toInt(), 0);

    // Opening refused by the database: no order is taken.
    QVERIFY(e.t.exec("CREATE TRIGGER nao_abre BEFORE INSERT ON contas_abertas BEGIN SELECT RAISE(ABORT, 'sem espaco'); END"));
    QVERIFY(!e.c->carregarMesa(5, QStringLiteral("Mesa 5"), 11, QStringLiteral("Bea")));
    QVERIFY(avisos.textos.last().contains(QStringLiteral("sem espaco")));
    QVERIFY(e.t.exec("DROP TRIGGER nao_abre"));

    // A failed write-back: warned, marked, and the table cannot be left while it fails.
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Mesa 5"), 11, QStringLiteral("Bea")));
    // Set after the table is loaded, so the account is already open and it is the write of the
    // first line that fails.
    QVERIFY(e.t.exec("CREATE TRIGGER nao_grava BEFORE UPDATE ON contas_abertas BEGIN SELECT RAISE(ABORT, 'disco cheio'); END"));
    e.c->adicionarArtigo(artigoDe(e.t, 1));
    QVERIFY(avisos.textos.last().contains(QStringLiteral("disco cheio")));
    QVERIFY(e.c->naoGuardado());
    QVERIFY(e.c->marcaNaoGuardado->isVisible());
    // The line is kept in memory although it was not stored, so the order is not lost and can be
    // saved later.
    QCOMPARE(e.c->itens.size(), 1);
    QSignalSpy voltou(e.c.get(), &ComandaWidget::voltarPedido);
    QSignalSpy pagar(e.c.get(), &ComandaWidget::irPagar);
    // Leaving and paying both have to wait for a successful save, so neither signal may be sent
    // while the trigger is there.
    e.c->onVoltar();
    e.c->onPagar();
    QCOMPARE(voltou.size(), 0);
    QCOMPARE(pagar.size(), 0);
    // The credit-invoice and waste routes off the same button refuse as paying does:
    // no document, no waste record, nothing sent to the kitchen.
    const int avisosAntes = int(avisos.textos.size());
    // The same button acts by tipoDocumento. Each of the two types must stop at the failed save
    // with exactly one warning, hence two more boxes in all.
    for (const char *tipo : {"FT", "QB"}) {
        e.c->tipoDocumento = QLatin1String(tipo);
        e.c->onPagar();
        QVERIFY2(avisos.textos.last().contains(QStringLiteral("disco cheio")), tipo);
    }
    QCOMPARE(int(avisos.textos.size()), avisosAntes + 2);
    e.c->tipoDocumento.clear();
    QCOMPARE(voltou.size(), 0);
    // The signals alone would not show a document or waste record written before the refusal, so
    // the tables are counted too.
    QCOMPARE(e.t.valor("SELECT COUNT(*) FROM docs").toInt(), 0);
    QCOMPARE(e.t.valor("SELECT COUNT(*) FROM quebras").toInt(), 0);
    QCOMPARE(e.t.valor("SELECT COUNT(*) FROM mesa_comandas_enviadas").toInt(), 0);
    QVERIFY(e.c->naoGuardado());
    QVERIFY(e.t.exec("DROP TRIGGER nao_grava"));
    // With the trigger gone, leaving saves the pending line first. The signal goes out once, the
    // unsaved mark is cleared, and the stored text matches the lines in memory.
    e.c->onVoltar();
    QCOMPARE(voltou.size(), 1);
    QVERIFY(!e.c->naoGuardado());
    QCOMPARE(e.itensGuardados(e.c->conta().id), itensContaParaTexto(e.c->itens));
}

QTEST_MAIN(TstComanda)
#include "tst_comanda.moc"
