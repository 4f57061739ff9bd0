#include "ComandaTeste.h"

#include "catalogo/BarcodeArtigo.h"
#include "comanda/ItemComandaJson.h"

#include <QCheckBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStackedWidget>

// More of the shop: a deactivated article 6 Velho holding the code "VELHO",
// a pack code "P6" of Bica (6 for 4.50), a family 8 Vinhos (no colour) with 7 Tinto.
namespace {

void maisLoja(BdTeste &t)
{
    QVERIFY(t.exec("INSERT INTO artigos (id, codigo, designacao, preco1, familia, uid, desactivo) VALUES "
                   "(6, 'F6', 'Velho', 1.00, 1, 'uf', 1), (7, 'G7', 'Tinto', 9.00, 8, 'ug', 0)"));
    QVERIFY(t.exec("INSERT INTO familias (id, nome, cor_hex) VALUES (8, 'Vinhos', '')"));
    QVERIFY(t.exec("INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade, preco_override, uid) VALUES "
                   "('ub', 'P6', 6, 4.50, 'b1'), ('uf', 'VELHO', 1, NULL, 'b2')"));
}

QString auditoria(BdTeste &t, const QString &tipo)
{
    return t.valor(QStringLiteral("SELECT group_concat(entidade || '|' || entidade_id || '|' || valor_anterior || '|' "
                                  "|| valor_novo || '|' || detalhe, ';') FROM (SELECT * FROM log_auditoria WHERE tipo = '%1' "
                                  "ORDER BY id)").arg(tipo)).toString();
}

QList<QPushButton *> opcoesDe(QDialog *d)
{
    QList<QPushButton *> r;
    const auto bs = d->findChildren<QPushButton *>();
    for (QPushButton *b : bs)
        if (b->property("indice").isValid())
            r << b;
    return r;
}

QPushButton *tileDe(ComandaWidget *c, const char *prop, int id)
{
    // New tiles are shown, and old ones deleted, from the event loop.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto tiles = c->findChildren<QWidget *>(QStringLiteral("tile"));
    for (QWidget *t : tiles)
        if (t->property(prop).toInt() == id && t->isVisibleTo(c) && !t->property(prop).isNull())
            return t->findChild<QPushButton *>(QStringLiteral("botaoTile"));
    return nullptr;
}

void rato(QWidget *w, QEvent::Type tipo, const QPoint &global)
{
    QMouseEvent ev(tipo, QPointF(w->rect().center()), QPointF(global), tipo == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                   tipo == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &ev);
}

} // namespace

class TstComandaAcoes : public QObject {
    Q_OBJECT
private slots:
    void codigosDeBarras();
    void permissoesDeEdicao_data();
    void permissoesDeEdicao();
    void editarQuantidades();
    void comentariosGuardamOpcoes();
    void documento();
    void pagar();
    void descontos_data();
    void descontos();
    void descontoRepartidoEAuditado();
    void tiles();
    void definicoesDosTiles_data();
    void definicoesDosTiles();
    void pressaoLonga();
    void retalho();
};

void TstComandaAcoes::codigosDeBarras()
{
    Ecra e(maisLoja);
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    // A pack of 6 at a fixed 4.50: six at 0.75.
    e.c->campoCodigo->setText(QStringLiteral(" P6 "));
    e.c->processarCodigoLido();
    QCOMPARE(e.c->campoCodigo->text(), QString());
    QCOMPARE(e.c->itens.size(), 1);
    QCOMPARE(e.c->itens.first().quantidade, 6.0);
    QCOMPARE(e.c->itens.first().preco_unit, 0.75);

    // Not found, linked through the picker and the keypads (2, no fixed price): added at once.
    QString filtrado;
    {
        Dialogos d({[&](QDialog *dlg) {
                        auto *pesquisa = dlg->findChild<QLineEdit *>(QStringLiteral("pesquisaArtigo"));
                        auto *lista = dlg->findChild<QListWidget *>(QStringLiteral("listaArtigos"));
                        QVERIFY(lista->count() >= 6);
                        pesquisa->setText(QStringLiteral("  tO"));  // Tosta, Tinto
                        QCOMPARE(lista->count(), 2);
                        pesquisa->setText(QStringLiteral("bica"));
                        filtrado = lista->item(0)->text();
                        lista->setCurrentRow(0);
                        dlg->accept();
                    },
                    [&](QDialog *dlg) { digitar(qobject_cast<NumericKeypadDialog *>(dlg), QStringLiteral("2")); }});
        d.botoes = {botaoComTexto(I18n::t("comanda.atribuir_artigo_existente"))};
        e.c->campoCodigo->setText(QStringLiteral("NOVO1"));
        e.c->processarCodigoLido();
        QCOMPARE(d.dialogos, 2);
        QCOMPARE(d.caixas.titulos, QStringList({I18n::t("comanda.codigo_nao_encontrado_titulo"),
                                                I18n::t("comanda.qtd_preco_titulo")}));
    }
    QCOMPARE(filtrado, QStringLiteral("B2 — Bica"));
    QCOMPARE(e.c->itens.size(), 2);
    QCOMPARE(e.c->itens.at(1).quantidade, 2.0);
    QCOMPARE(e.c->itens.at(1).preco_unit, 0.8);
    QVERIFY(e.t.db().artigoBarcodeBuscar(QStringLiteral("NOVO1")).encontrado);

    // A code still held by a deactivated article is refused, naming it; nothing is added.
    {
        Dialogos d({[&](QDialog *dlg) {
                        dlg->findChild<QListWidget *>(QStringLiteral("listaArtigos"))->setCurrentRow(0);
                        dlg->accept();
                    },
                    [&](QDialog *dlg) { digitar(qobject_cast<NumericKeypadDialog *>(dlg), QStringLiteral("1")); }});
        d.botoes = {botaoComTexto(I18n::t("comanda.atribuir_artigo_existente"))};
        e.c->campoCodigo->setText(QStringLiteral("VELHO"));
        e.c->processarCodigoLido();
        QCOMPARE(d.caixas.textos.last(), I18n::t("erro.codigo_barras_em_uso", {{"codigo", "VELHO"}, {"artigo", "Velho"}}));
    }
    QCOMPARE(e.c->itens.size(), 2);

    // Creating an article needs the catalogue screen; cancelling links nothing.
    {
        Dialogos d;
        d.botoes = {botaoComTexto(I18n::t("comanda.criar_novo_artigo"))};
        e.c->campoCodigo->setText(QStringLiteral("NOVO2"));
        e.c->processarCodigoLido();
        QCOMPARE(d.caixas.textos.last(), I18n::t("comanda.erro_tabelas_indisponivel"));
        d.botoes = {botaoComPapel(QMessageBox::RejectRole)};
        e.c->campoCodigo->setText(QStringLiteral("NOVO2"));
        e.c->processarCodigoLido();
        QCOMPARE(d.dialogos, 0);
    }
    QVERIFY(!e.t.db().artigoBarcodeBuscar(QStringLiteral("NOVO2")).encontrado);
    QCOMPARE(e.c->itens.size(), 2);
}

void TstComandaAcoes::permissoesDeEdicao_data()
{
    QTest::addColumn<QString>("grupo");
    QTest::addColumn<bool>("preco");
    QTest::newRow("quantity") << "venda_alterar_quantidade" << false;
    QTest::newRow("unit price") << "venda_alterar_preco" << true;
}

void TstComandaAcoes::permissoesDeEdicao()
{
    QFETCH(QString, grupo);
    QFETCH(bool, preco);
    Ecra e([&](BdTeste &t) { negar(t, {grupo}); });
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 12, QStringLiteral("Rui")));
    e.c->adicionarArtigo(artigoDe(e.t, 1));
    Dialogos d;
    // The tap on the row's label goes through the clickable label.
    QWidget *alvo = e.linha(0)->findChild<QLabel *>(preco ? QStringLiteral("valorLinha") : QStringLiteral("quantidadeLinha"));
    QTest::mouseClick(alvo, Qt::LeftButton);
    QCOMPARE(d.caixas.textos, QStringList{I18n::t("perm.negado_msg")});
    QCOMPARE(d.dialogos, 0);
    QCOMPARE(e.c->itens.first().quantidade, 1.0);
    QCOMPARE(e.c->itens.first().preco_unit, 1.0);
}

void TstComandaAcoes::editarQuantidades()
{
    Ecra e;
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Mesa 5"), 11, QStringLiteral("Bea")));
    // kg: three decimals in the keypad.
    e.c->itens = {linhaDe(4, 1.25, 10.0)};
    QString visor;
    {
        Dialogos d({[&](QDialog *dlg) {
            auto *k = qobject_cast<NumericKeypadDialog *>(dlg);
            visor = k->textoVisor();
            digitar(k, QStringLiteral("0.5"));
        }});
        e.c->editarQuantidade(0);
    }
    QVERIFY2(visor.contains(QStringLiteral("250")), qPrintable(visor));
    QCOMPARE(e.c->itens.first().quantidade, 0.5);

    // The only line of A, 2 sent, becomes 3: one row of 3 without highlight.
    e.c->itens = {linhaDe(1, 2, 1.0)};
    e.c->quantidadesEnviadas = {{1, 2.0}};
    e.c->atualizarComanda();
    {
        Dialogos d({[&](QDialog *dlg) { digitar(qobject_cast<NumericKeypadDialog *>(dlg), QStringLiteral("3")); }});
        e.c->editarQuantidade(0);
    }
    QCOMPARE(e.linhas(), QStringList{"3"});
    // One of two lines of A: the sent quantities stay, the added part is new.
    e.c->itens = {linhaDe(1, 2, 1.0), linhaDe(1, 1, 1.0, {"Sem gelo"})};
    e.c->quantidadesEnviadas = {{1, 2.0}};
    e.c->atualizarComanda();
    {
        Dialogos d({[&](QDialog *dlg) { digitar(qobject_cast<NumericKeypadDialog *>(dlg), QStringLiteral("3")); }});
        e.c->editarQuantidade(0);
    }
    QCOMPARE(e.c->quantidadesEnviadas.value(1), 2.0);
    QCOMPARE(e.linhas(), QStringList({"2", "1*", "1*"}));
    // A new unit price keeps the percentage working on the new gross.
    e.c->itens.first().desconto_pct = 10;
    {
        Dialogos d({[&](QDialog *dlg) { digitar(qobject_cast<NumericKeypadDialog *>(dlg), QStringLiteral("2")); }});
        e.c->editarPrecoUnitario(0);
    }
    QCOMPARE(e.c->itens.first().preco_unit, 2.0);
    QCOMPARE(e.c->itens.first().valorDesconto(), 0.6);
    QCOMPARE(e.itensGuardados(e.c->conta_id), itensContaParaTexto(e.c->itens));
}

void TstComandaAcoes::comentariosGuardamOpcoes()
{
    Ecra e([](BdTeste &t) { QVERIFY(t.exec("INSERT INTO comentarios (descricao) VALUES ('Sem sal'), ('Bem passado')")); });
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    Dialogos d;
    // No lines: the comment button asks for a line.
    e.c->botaoComentario->click();
    QCOMPARE(d.caixas.textos, QStringList{I18n::t("comanda.comentario_sel_msg")});

    e.c->itens = {linhaDe(1, 1, 1.0, {"Ponto: Mal", "Sem sal", "sem sal"}), linhaDe(2, 1, 1.0)};
    e.c->atualizarComanda();
    QStringList marcados;
    d.acoes = {[&](QDialog *dlg) {
        const auto caixas = dlg->findChildren<QCheckBox *>();
        for (QCheckBox *c : caixas) {
            if (c->isChecked())
                marcados << c->text();
            if (c->text() == QStringLiteral("Bem passado"))
                c->setChecked(true);
        }
        clicarEm(dlg, QStringLiteral("guardar"));
    }};
    e.c->listaComanda->setCurrentRow(0);
    e.c->botaoComentario->click();
    QCOMPARE(marcados, QStringList{"Sem sal"});
    // The option entry and a text that is no catalogue comment stay, first.
    QCOMPARE(e.c->itens.first().comentarios, QStringList({"Ponto: Mal", "sem sal", "Bem passado", "Sem sal"}));
    QCOMPARE(e.c->itens.at(1).comentarios, QStringList());
}

void TstComandaAcoes::documento()
{
    Ecra e([](BdTeste &t) {
        negar(t, {"venda_desperdicio"});
        QVERIFY(t.exec("UPDATE tipos_docs SET limite_maxim = 100 WHERE numero = 1"));
    });
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Mesa 5"), 12, QStringLiteral("Rui")));
    e.c->itens = {linhaDe(3, 1, 100.0)};
    QList<bool> ativos;
    QString subtitulo;
    const auto ler = [&](QDialog *dlg, int escolha) {
        ativos.clear();
        for (QPushButton *b : opcoesDe(dlg))
            ativos << b->isEnabled();
        const auto labels = dlg->findChildren<QLabel *>();
        subtitulo = labels.size() > 1 ? labels.at(1)->text() : QString();
        if (escolha < 0)
            clicarEm(dlg, QStringLiteral("cancelar"));
        else
            opcoesDe(dlg).at(escolha)->click();
    };
    {
        Dialogos d({[&](QDialog *dlg) { ler(dlg, 2); }});
        e.c->escolherDocumento();
    }
    // FS offered at exactly the limit; waste greyed by the role; FT and GT allowed.
    QCOMPARE(ativos, (QList<bool>{true, true, true, true, false, true}));
    QCOMPARE(subtitulo, I18n::t("comanda.documento_sub_limite", {{"moeda", AppFiscal::moeda().trimmed()}, {"limite", "100.00"}}));
    QCOMPARE(e.c->tipoDocumento, QStringLiteral("FR"));
    QCOMPARE(e.c->botaoDocumento->text(), QStringLiteral("📄 FR"));
    e.c->itens = {linhaDe(3, 1, 100.01)};
    {
        Dialogos d({[&](QDialog *dlg) {
            QCOMPARE(opcoesDe(dlg).at(2)->objectName(), QStringLiteral("destacada"));
            ler(dlg, 2);
        }});
        e.c->escolherDocumento();
    }
    QCOMPARE(ativos.at(1), false);
    {
        Dialogos d({[&](QDialog *dlg) { ler(dlg, 0); }});
        e.c->escolherDocumento();
    }
    // Audit only on a change: auto -> FR, then FR -> auto.
    QCOMPARE(auditoria(e.t, QStringLiteral("comanda_tipo_documento")),
             QStringLiteral("comanda|5|auto|FR|mesa Mesa 5;comanda|5|FR|auto|mesa Mesa 5"));
    QCOMPARE(e.c->botaoDocumento->text(), I18n::t("comanda.btn_documento"));

    // Without the right to change the document the dialog does not open.
    negar(e.t, {"venda_alterar_documento"});
    Dialogos d;
    e.c->escolherDocumento();
    QCOMPARE(d.dialogos, 0);
    QCOMPARE(d.caixas.textos, QStringList{I18n::t("perm.negado_msg")});
}

void TstComandaAcoes::pagar()
{
    Ecra e;
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Mesa 5"), 11, QStringLiteral("Bea")));
    QSignalSpy pagar(e.c.get(), &ComandaWidget::irPagar);
    Dialogos d;
    e.c->onPagar();
    QCOMPARE(d.caixas.textos, QStringList{I18n::t("comanda.vazia_msg")});
    e.c->adicionarArtigo(artigoDe(e.t, 1));
    e.c->adicionarArtigo(artigoDe(e.t, 1));
    // QB and FT go to their own flows, not to payment.
    for (const QString &tipo : {QStringLiteral("QB"), QStringLiteral("FT")}) {
        e.c->tipoDocumento = tipo;
        e.c->atualizarBotaoDocumento();
        e.c->botaoPagar->click();
    }
    QCOMPARE(d.caixas.textos.size(), 3);
    QCOMPARE(pagar.size(), 0);
    e.c->tipoDocumento = QStringLiteral("FR");
    e.c->botaoPagar->click();
    QCOMPARE(pagar.size(), 1);
    QCOMPARE(pagar.first().at(0).toInt(), e.c->conta_id);
    const auto itens = pagar.first().at(1).value<QList<ItemComanda>>();
    QCOMPARE(itens.size(), 2);
    QCOMPARE(itens.last().codigo, QStringLiteral("SDR"));
    QCOMPARE(itens.last().quantidade, 2.0);
    QCOMPARE(pagar.first().at(2).toDouble(), 2.2);
    QCOMPARE(e.c->itens.size(), 1);  // the order itself keeps no deposit line
}

void TstComandaAcoes::descontos_data()
{
    QTest::addColumn<int>("escolha");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<bool>("aceite");
    QTest::newRow("100 %") << 0 << "100" << true;
    QTest::newRow("100.01 %") << 0 << "100.01" << false;
    QTest::newRow("the gross total") << 1 << "30" << true;
    QTest::newRow("a cent more") << 1 << "30.01" << false;
}

void TstComandaAcoes::descontos()
{
    QFETCH(int, escolha);
    QFETCH(QString, valor);
    QFETCH(bool, aceite);
    Ecra e;
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Mesa 5"), 11, QStringLiteral("Bea")));
    e.c->itens = {linhaDe(3, 1, 10.0), linhaDe(3, 2, 10.0)};
    e.c->atualizarComanda();
    Dialogos d({[&](QDialog *dlg) { opcoesDe(dlg).at(escolha)->click(); },
                [&](QDialog *dlg) { digitar(qobject_cast<NumericKeypadDialog *>(dlg), valor); }});
    e.c->aplicarDesconto();
    double desconto = 0;
    for (const ItemComanda &it : std::as_const(e.c->itens))
        desconto += it.valorDesconto();
    QCOMPARE(desconto, aceite ? 30.0 : 0.0);
    QCOMPARE(d.caixas.textos.size(), aceite ? 0 : 1);
    if (!aceite && escolha == 1)
        QCOMPARE(d.caixas.textos.first(), I18n::t("comanda.desconto_valor_invalido", {{"max", "30.00"}}));
    QCOMPARE(e.t.valor("SELECT COUNT(*) FROM log_auditoria WHERE tipo = 'comanda_desconto'").toInt(), aceite ? 1 : 0);
}

void TstComandaAcoes::descontoRepartidoEAuditado()
{
    Ecra e;
    QVERIFY(e.c->carregarMesa(5, QStringLiteral("Salão 1"), 11, QStringLiteral("Bea")));
    e.c->itens = {linhaDe(3, 1, 10.0), linhaDe(2, 1, 10.0), linhaDe(5, 1, 10.0)};
    e.c->atualizarComanda();
    QString subtitulo;
    bool remover = true;
    {
        Dialogos d({[&](QDialog *dlg) {
                        subtitulo = dlg->findChildren<QLabel *>().at(1)->text();
                        remover = opcoesDe(dlg).at(2)->isEnabled();
                        opcoesDe(dlg).at(1)->click();
                    },
                    [&](QDialog *dlg) { digitar(qobject_cast<NumericKeypadDialog *>(dlg), QStringLiteral("10")); }});
        e.c->aplicarDesconto();
    }
    QCOMPARE(subtitulo, I18n::t("comanda.desconto_alvo_total", {{"n", 3}}));
    QVERIFY(!remover);
    QCOMPARE(e.c->itens.at(0).desconto_val, 3.34);
    QCOMPARE(e.c->itens.at(1).desconto_val, 3.33);
    QCOMPARE(e.c->itens.at(2).desconto_val, 3.33);
    // 12.5 % on the whole order, then 5 on the selected second line.
    {
        Dialogos d({[&](QDialog *dlg) { opcoesDe(dlg).at(0)->click(); },
                    [&](QDialog *dlg) { digitar(qobject_cast<NumericKeypadDialog *>(dlg), QStringLiteral("12.5")); }});
        e.c->listaComanda->setCurrentRow(-1);
        e.c->aplicarDesconto();
    }
    {
        Dialogos d({[&](QDialog *dlg) { opcoesDe(dlg).at(1)->click(); },
                    [&](QDialog *dlg) { digitar(qobject_cast<NumericKeypadDialog *>(dlg), QStringLiteral("5")); }});
        e.c->listaComanda->setCurrentRow(1);
        e.c->aplicarDesconto();
    }
    const QString m = AppFiscal::moeda();
    QCOMPARE(auditoria(e.t, QStringLiteral("comanda_desconto")),
             QStringLiteral("comanda|5|0.00|10.00|toda a conta — %1 (mesa Salão 1);"
                            "comanda|5|10.00|3.75|toda a conta — 12,5% (mesa Salão 1);"
                            "artigo|2|1.25|5.00|Artigo 2 — %2 (mesa Salão 1)")
                 .arg(m + QStringLiteral("10.00"), m + QStringLiteral("5.00")));
    QCOMPARE(e.linha(1)->findChild<QLabel *>(QStringLiteral("descontoLinha"))->text(), QStringLiteral("🏷 −5.00"));
    QCOMPARE(e.linha(0)->findChild<QLabel *>(QStringLiteral("descontoLinha"))->text(), QStringLiteral("🏷 −12,5%"));
}

void TstComandaAcoes::tiles()
{
    Ecra e(maisLoja);
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    // Visible: Bebidas, Comida, Vinhos; Vazia hidden but counted in the palette.
    QVERIFY(tileDe(e.c.get(), "familia_id", 1));
    QVERIFY(tileDe(e.c.get(), "familia_id", 2));
    QVERIFY(!tileDe(e.c.get(), "familia_id", 3));
    QVERIFY(!tileDe(e.c.get(), "familia_id", 4));
    QCOMPARE(tileDe(e.c.get(), "familia_id", 1)->property("cor").toString(), QStringLiteral("#e67e22"));
    QCOMPARE(tileDe(e.c.get(), "familia_id", 2)->property("cor").toString(), QStringLiteral("#123456"));
    QCOMPARE(tileDe(e.c.get(), "familia_id", 8)->property("cor").toString(), QStringLiteral("#8e44ad"));
    // Comida counts Bife and its sub-family's two articles.
    QCOMPARE(tileDe(e.c.get(), "familia_id", 2)->parentWidget()->findChild<QLabel *>(QStringLiteral("contagemTile"))->text(),
             I18n::t("familias.artigos_count", {{"n", 3}}));

    tileDe(e.c.get(), "familia_id", 2)->click();
    QCOMPARE(e.c->pilhaPaineis->currentIndex(), 1);
    QCOMPARE(e.c->tituloNivel->text(), QStringLiteral("Comida"));
    QVERIFY(tileDe(e.c.get(), "familia_id", 4));
    QVERIFY(tileDe(e.c.get(), "artigo_id", 3));
    tileDe(e.c.get(), "familia_id", 4)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(e.c->tituloNivel->text(), QStringLiteral("Comida › Tostas"));
    QVERIFY(tileDe(e.c.get(), "artigo_id", 4));
    QVERIFY(!tileDe(e.c.get(), "artigo_id", 3));
    tileDe(e.c.get(), "artigo_id", 5)->click();
    QCOMPARE(e.c->itens.size(), 1);
    QCOMPARE(e.c->itens.first().designacao, QStringLiteral("Tosta"));
    e.c->botaoVoltarNivel->click();
    QCOMPARE(e.c->tituloNivel->text(), QStringLiteral("Comida"));
    e.c->botaoVoltarNivel->click();
    QCOMPARE(e.c->pilhaPaineis->currentIndex(), 0);
    QCOMPARE(e.c->familiaAtualId, -1);
    // A family with only its own articles opens straight to them; back returns to the families.
    tileDe(e.c.get(), "familia_id", 1)->click();
    QCOMPARE(e.c->nivelPaiId, -1);
    QCOMPARE(e.c->familiaAtualId, 1);
    e.c->botaoVoltarNivel->click();
    QCOMPARE(e.c->pilhaPaineis->currentIndex(), 0);
}

void TstComandaAcoes::definicoesDosTiles_data()
{
    QTest::addColumn<QString>("ms");
    QTest::addColumn<QString>("scanner");
    QTest::addColumn<int>("esperado");
    QTest::addColumn<bool>("campoVisivel");
    QTest::newRow("abc") << "abc" << "1" << 300 << true;
    QTest::newRow("0") << "0" << "true" << 300 << true;
    QTest::newRow("-5") << "-5" << "2" << 300 << true;
    QTest::newRow("300") << "300" << " 0 " << 300 << false;
    QTest::newRow("50000") << "50000" << "0" << 10000 << false;
    QTest::newRow("missing") << QString() << QString() << 2000 << true;
}

void TstComandaAcoes::definicoesDosTiles()
{
    QFETCH(QString, ms);
    QFETCH(QString, scanner);
    QFETCH(int, esperado);
    QFETCH(bool, campoVisivel);
    Ecra e([&](BdTeste &t) {
        if (!ms.isNull())
            QVERIFY(t.db().configSet(QStringLiteral("ui_pressao_longa_ms"), ms));
        if (!scanner.isNull())
            QVERIFY(t.db().configSet(QStringLiteral("ui_usa_scanner"), scanner));
    });
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    QCOMPARE(e.c->pressaoLongaMs, esperado);
    QCOMPARE(e.c->campoCodigo->isVisible(), campoVisivel);
}

void TstComandaAcoes::pressaoLonga()
{
    Ecra e([](BdTeste &t) { QVERIFY(t.db().configSet(QStringLiteral("ui_pressao_longa_ms"), QStringLiteral("300"))); });
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    tileDe(e.c.get(), "familia_id", 1)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QPushButton *b = tileDe(e.c.get(), "artigo_id", 1);
    QVERIFY(b);
    Dialogos d;
    const QPoint o(200, 200);

    // Held to 300 ms: the editor path runs once (no catalogue screen here), the release adds nothing.
    rato(b, QEvent::MouseButtonPress, o);
    QTRY_COMPARE_WITH_TIMEOUT(d.caixas.textos.size(), 1, 5000);
    QCOMPARE(d.caixas.textos.first(), I18n::t("comanda.erro_tabelas_indisponivel"));
    rato(b, QEvent::MouseButtonRelease, o);
    QVERIFY(e.c->itens.isEmpty());

    // 26 px of movement cancels the timing, 25 px does not; a cancelled press still taps.
    rato(b, QEvent::MouseButtonPress, o);
    rato(b, QEvent::MouseMove, o + QPoint(13, 13));
    rato(b, QEvent::MouseButtonRelease, o + QPoint(13, 13));
    QCOMPARE(e.c->itens.size(), 1);
    QCOMPARE(d.caixas.textos.size(), 1);
    rato(b, QEvent::MouseButtonPress, o);
    rato(b, QEvent::MouseMove, o + QPoint(12, 13));
    // Still timing at 25 px: it fires.
    QTRY_COMPARE_WITH_TIMEOUT(d.caixas.textos.size(), 2, 5000);
    rato(b, QEvent::MouseButtonRelease, o);
    QCOMPARE(e.c->itens.size(), 1);
}

void TstComandaAcoes::retalho()
{
    Ecra e([](BdTeste &t) {
        QVERIFY(t.db().definirModoVenda(QStringLiteral("retalho")));
        QVERIFY(t.db().suspenderVenda({linhaDe(1, 1, 1.0)}, 1.0, 11, QString()) > 0);
        QVERIFY(t.db().suspenderVenda({linhaDe(2, 1, 1.0)}, 1.0, 11, QString()) > 0);
    });
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    QVERIFY(!e.c->botaoVoltar->isVisible());
    QCOMPARE(e.c->botaoMesas->text(), QStringLiteral("💰  ") + I18n::t("retalho.btn_caixa"));
    QCOMPARE(e.c->botaoComentario->text(), QStringLiteral("▶  ") + I18n::t("retalho.btn_recuperar") + QStringLiteral(" (2)"));
    QCOMPARE(e.c->tituloMesa->text(), QStringLiteral("🛒  Balcão"));
    QCOMPARE(e.c->labelMesa->text(), QStringLiteral("Balcão"));
    e.c->adicionarArtigo(artigoDe(e.t, 1));
    QCOMPARE(e.c->botaoComentario->text(), QStringLiteral("⏸  ") + I18n::t("retalho.btn_suspender"));

    QSignalSpy voltou(e.c.get(), &ComandaWidget::voltarPedido);
    QSignalSpy caixa(e.c.get(), &ComandaWidget::irCaixa);
    Dialogos d;
    e.c->onVoltar();
    QCOMPARE(d.caixas.textos, QStringList{I18n::t("retalho.sair_com_artigos")});
    QCOMPARE(voltou.size(), 0);
    e.c->botaoMesas->click();
    QCOMPARE(caixa.size(), 1);

    // Restaurant mode: the counter with lines cannot be left either.
    QVERIFY(e.t.db().definirModoVenda(QStringLiteral("restauracao")));
    QVERIFY(e.c->carregarMesa(0, QStringLiteral("Balcão"), 11, QStringLiteral("Bea")));
    QVERIFY(e.c->botaoVoltar->isVisibleTo(e.c.get()));
    e.c->adicionarArtigo(artigoDe(e.t, 1));
    e.c->botaoMesas->click();
    QCOMPARE(d.caixas.textos.last(), I18n::t("comanda.balcao_bloqueado_msg"));
    QCOMPARE(voltou.size(), 0);
    QCOMPARE(caixa.size(), 1);
}

QTEST_MAIN(TstComandaAcoes)
#include "tst_comandaacoes.moc"
