/*
 * Drives the order screen through table, retail and level states and opens its dialogs. Each test
 * function builds its own Ecra, whose callback fills the database, usually through lojaCheia();
 * encher() then writes order lines straight into the screen. ecra() checks that a state loads,
 * dialogos() that an action raises exactly one dialog, and acoes() also that the dialogs fit the
 * screen. Dialogs block the action that opens them, so their handlers are queued in a Dialogos
 * object before the action is called.
 */
#include "ComandaTeste.h"

#include "db/DatabaseManager.h"

#include <QPixmap>
#include <QStackedWidget>

// Renders the order screen in the states a cashier meets (the pictures of
// docs/screens come from tst_ecras).
class TstCapturasComanda : public QObject {
    Q_OBJECT
private slots:
    void ecra_data();
    void ecra();
    void dialogos();
    void acoes_data();
    void acoes();
};

namespace {

// Adds long family and article names, comments and an option group to the test database. It
// returns void because QVERIFY leaves the function with a plain return.
void lojaCheia(BdTeste &t)
{
    QVERIFY(t.exec("INSERT INTO familias (id, nome, cor_hex) VALUES (10, 'Sobremesas da casa e doçaria conventual', ''), "
                   "(11, 'Cafetaria', '#7c3aed'), (12, 'Vinhos', '')"));
    QVERIFY(t.exec("INSERT INTO artigos (codigo, designacao, preco1, familia, uid) VALUES "
                   "('S1', 'Pudim Abade de Priscos com calda de caramelo', 4.50, 10, 's1'), "
                   "('S2', 'Pastel de nata', 1.20, 10, 's2'), ('K1', 'Galão', 1.40, 11, 'k1'), "
                   "('V1', 'Tinto Douro DOC Reserva 2019 (garrafa 75 cl)', 24.00, 12, 'v1')"));
    QVERIFY(t.exec("INSERT INTO comentarios (descricao) VALUES ('Sem sal'), ('Bem passado'), ('Mal passado'), "
                   "('Sem cebola'), ('Molho à parte')"));
    // Minimum and maximum are both 1, so one option must be chosen, with "Médio" as the default.
    // No article is linked to the group here; dialogos() does that for article 3 only.
    QVERIFY(t.exec("INSERT INTO grupos_opcoes (id, nome, selecao_min, selecao_max) VALUES (1, 'Ponto da carne', 1, 1)"));
    QVERIFY(t.exec("INSERT INTO opcoes_grupo_itens (grupo_id, nome, preco_extra, padrao, ordem) VALUES "
                   "(1, 'Mal passado', 0, 0, 0), (1, 'Médio', 0, 1, 1), (1, 'Bem passado com ovo a cavalo', 0.5, 0, 2)"));
}

// Puts three contrasting lines in the order: a long name with options, a plain one, and a
// fractional quantity with a discount. The last comes to 0.35 x 10 = 3.50, less 12.5 %, about
// 3.06.
void encher(Ecra &e)
{
    ItemComanda longo = linhaDe(3, 2, 12.0, {"Ponto da carne: Médio", "Sem sal"});
    longo.designacao = QStringLiteral("Bife da vazia grelhado com batata frita e ovo estrelado");
    ItemComanda agua = linhaDe(1, 3, 1.0);
    agua.designacao = QStringLiteral("Água");
    ItemComanda queijo = linhaDe(4, 0.35, 10.0);
    queijo.designacao = QStringLiteral("Queijo da Serra");
    queijo.desconto_pct = 12.5;
    e.c->itens = {longo, agua, queijo};
    // Keyed by the number that linhaDe() takes first. Both steaks count as sent, 2 of the 3 waters
    // are sent, so one is still new, and the cheese has no entry at all.
    e.c->quantidadesEnviadas = {{3, 2.0}, {1, 2.0}};
    // The fields above were written directly, so the screen has to be refreshed by hand, after
    // both are set.
    e.c->atualizarComanda();
}

} // namespace

void TstCapturasComanda::ecra_data()
{
    QTest::addColumn<QSize>("tamanho");
    QTest::addColumn<QString>("estado");
    for (const QSize &s : {QSize(1366, 768), QSize(1920, 1080)}) {
        // The suffix keeps row names unique across sizes: "mesa" for 1366 and "mesa_1920" for the
        // larger screen.
        const QString suf = s.width() == 1366 ? QString() : QStringLiteral("_1920");
        QTest::newRow(qPrintable("mesa" + suf)) << s << "comanda_mesa" + suf;
        QTest::newRow(qPrintable("retalho" + suf)) << s << "comanda_retalho" + suf;
        QTest::newRow(qPrintable("nivel" + suf)) << s << "comanda_nivel" + suf;
    }
}

void TstCapturasComanda::ecra()
{
    QFETCH(QSize, tamanho);
    QFETCH(QString, estado);
    // Tests the start of the name because the 1920 rows end in "_1920"; an exact comparison would
    // miss them.
    const bool retalho = estado.startsWith(QStringLiteral("comanda_retalho"));
    Ecra e([&](BdTeste &t) {
        lojaCheia(t);
        if (retalho) {
            QVERIFY(t.db().definirModoVenda(QStringLiteral("retalho")));
            // Retail starts with one sale already parked. A result above 0 is the sign that it was
            // stored.
            QVERIFY(t.db().suspenderVenda({linhaDe(1, 1, 1.0)}, 1.0, 11, QString()) > 0);
        }
    });
    e.c->resize(tamanho);
    if (retalho) {
        // The retail counter is loaded as table 0 and gets its lines through adicionarArtigo(),
        // whereas the table state uses table 5 and lines set by encher().
        QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
        e.c->adicionarArtigo(artigoDe(e.t, 1));
        e.c->adicionarArtigo(artigoDe(e.t, 4));
    } else {
        QVERIFY(e.c->carregarMesa(5, QStringLiteral("Esplanada 12"), 11, QStringLiteral("Beatriz Albuquerque")));
        encher(e);
    }
    if (estado.startsWith(QStringLiteral("comanda_nivel"))) {
        e.c->mostrarNivel(2, QStringLiteral("Comida"), true);
    }
    // Runs pending layout and paint events while the screen still exists; they would be discarded
    // with it at the end of the function.
    QCoreApplication::processEvents();
}

void TstCapturasComanda::dialogos()
{
    Ecra e(lojaCheia);
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Esplanada 12"), 11, QStringLiteral("Bea")));
    encher(e);
    const auto captar = [](const QString &nome) {
        // The handler is called long after captar() has returned, so it holds its own copy of
        // nome. It must reject the dialog, or the action that opened it would never return.
        return [nome](QDialog *d) {
            QCoreApplication::processEvents();
            d->reject();
        };
    };
    {
        Dialogos d({captar(QStringLiteral("comanda_opcoes.png"))});
        Artigo a = artigoDe(e.t, 3);
        // Links article 3 to the group that demands one choice, so adding the article has to stop
        // and ask.
        QVERIFY(e.t.exec("INSERT INTO artigo_grupos_opcoes (id, artigo_id, grupo_id, ordem) VALUES (1, 3, 1, 0)"));
        e.c->adicionarArtigo(a);
        QCOMPARE(d.dialogos, 1);
    }
    {
        Dialogos d({captar(QStringLiteral("comanda_comentarios.png"))});
        // Index 0 is the steak line from encher(), which already carries "Sem sal".
        e.c->editarComentarios(0);
        QCOMPARE(d.dialogos, 1);
    }
    {
        Dialogos d({captar(QStringLiteral("comanda_documento.png"))});
        e.c->escolherDocumento();
        QCOMPARE(d.dialogos, 1);
    }
    {
        Dialogos d({captar(QStringLiteral("comanda_desconto.png"))});
        e.c->aplicarDesconto();
        QCOMPARE(d.dialogos, 1);
    }
    {
        Dialogos d({captar(QStringLiteral("comanda_escolher_artigo.png"))});
        // The unknown code first raises a message box. It is answered here, by button text in the
        // current language, and is not included in d.dialogos, so only the article picker that
        // follows counts.
        d.botoes = {[](QMessageBox *m) -> QAbstractButton * {
            QCoreApplication::processEvents();
            return botaoComTexto(I18n::t("comanda.atribuir_artigo_existente"))(m);
        }};
        // This code belongs to none of the articles lojaCheia() adds, which is what leads to the
        // question about assigning it.
        e.c->campoCodigo->setText(QStringLiteral("5601234567890"));
        e.c->processarCodigoLido();
        QCOMPARE(d.dialogos, 1);
    }
}

void TstCapturasComanda::acoes_data()
{
    QTest::addColumn<QSize>("tamanho");
    QTest::newRow("1366") << QSize(1366, 768);
    QTest::newRow("1920") << QSize(1920, 1080);
}

// The waste ticket's preview and the parked-sales list each fit a screen of
// the row's size.
void TstCapturasComanda::acoes()
{
    QFETCH(QSize, tamanho);
    Ecra e([](BdTeste &t) {
        lojaCheia(t);
        // With no printer set up, the waste ticket comes up as a preview, the second dialog
        // expected at the end.
        QVERIFY(t.exec("DELETE FROM impressoras"));
        QVERIFY(t.db().definirModoVenda(QStringLiteral("retalho")));
        ItemComanda pudim = linhaDe(1, 2, 4.5);
        pudim.designacao = QStringLiteral("Pudim Abade de Priscos com calda de caramelo");
        // The total is passed in and has to match the lines: 2 x 4.5 + 1.5 x 0.8 = 10.2. The long
        // note tests the width of the list.
        QVERIFY(t.db().suspenderVenda({pudim, linhaDe(2, 1.5, 0.8)}, 10.2, 11,
                                      QStringLiteral("Sr. Albuquerque — volta já com o cartão")) > 0);
        QVERIFY(t.db().suspenderVenda({linhaDe(3, 1, 12.0)}, 12.0, 11, QString()) > 0);
        QVERIFY(t.db().suspenderVenda({linhaDe(4, 0.35, 10.0)}, 3.5, 11, QStringLiteral("Queijo")) > 0);
    });
    e.c->resize(tamanho);
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Beatriz Albuquerque")));
    const auto captar = [&](const QString &nome) {
        // Copies nome and tamanho into the handler; nome is a parameter of captar() and would
        // dangle if held by reference.
        return [=](QDialog *d) {
            d->adjustSize();
            QCoreApplication::processEvents();
            const QPixmap dlg = d->grab();
            QVERIFY2(dlg.width() <= tamanho.width() && dlg.height() <= tamanho.height(), qPrintable(nome));
            d->reject();
        };
    };
    {
        Dialogos d({captar(QStringLiteral("comanda_suspensas"))});
        // The order is still empty at this point, so the call brings up the list of parked sales
        // instead of parking one. That is why the lines are only added afterwards.
        e.c->suspenderVenda();
        QCOMPARE(d.dialogos, 1);
    }
    ItemComanda longo = linhaDe(3, 2, 12.0);
    longo.designacao = QStringLiteral("Bife da vazia grelhado com batata frita e ovo estrelado");
    ItemComanda queijo = linhaDe(4, 0.35, 10.0);
    queijo.designacao = QStringLiteral("Queijo da Serra");
    e.c->itens = {longo, queijo};
    e.c->atualizarComanda();
    {
        // Answers the first dialog by clicking the button whose "indice" is 1. Buttons without
        // that property can't match: an invalid QVariant converts to 0.
        Dialogos d({[](QDialog *dlg) {
                        for (QPushButton *b : dlg->findChildren<QPushButton *>())
                            if (b->property("indice").toInt() == 1 && b->property("indice").isValid())
                                b->click();
                    },
                    captar(QStringLiteral("comanda_desperdicio"))});
        d.botoes = {botaoComTexto(I18n::t("app.ok"))};
        e.c->registarDesperdicio();
        // Two dialogs: the one answered by the click and then the ticket preview. The message box
        // answered through botoes is not counted.
        QCOMPARE(d.dialogos, 2);
    }
}

QTEST_MAIN(TstCapturasComanda)
#include "tst_capturascomanda.moc"
