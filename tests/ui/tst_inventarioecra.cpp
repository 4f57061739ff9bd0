// The stock-count screens of the purchasing screen: the new-count dialog, the
// count page's entries, its columns, import, close and annul, a failed read,
// and the paged lines, checked against the stored count.
#include "ComandaTeste.h"
#include "RedeTeste.h"
#include "UiTeste.h"

#include "../stock/FixtureCompras.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "ui/stock/ComprasStockAjudas.h"
#include "ui/stock/ComprasStockWidget.h"
#include "ui/stock/ModeloLinhasInventario.h"
#include "ui/teclados/NumericKeypadDialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using I18n::t;

// Drives the stock-count dialogs of ComprasStockWidget as an operator would and compares what they
// show with what the database holds. Before each test, and before each data row, init builds a new
// database, two articles and a widget on top of it. Dialogs are modal, so a QuandoModal handler
// has to exist before the call that opens its dialog; the check then runs inside the handler while
// that call is still waiting. Most page tests go through comPagina, which closes the page again,
// after which the stored count can be queried. The helpers find controls by object name or button
// text, so renaming one in the screens breaks the tests here.
class TstInventarioEcra : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void novoPreseleciona();
    void novoCasos_data();
    void novoCasos();
    void contar_data();
    void contar();
    void desvios();
    void colunasTeorico_data();
    void colunasTeorico();
    void importar_data();
    void importar();
    void fecharEAnular();
    void leituraFalhada();
    void paginasIguaisAUmaLeituraNova();
    void caminho();

private:
    // Runs the page of count id; acao gets it once open.
    void comPagina(qlonglong id, const std::function<void(QDialog *)> &acao);
    qlonglong novaContagem();
    double contado(qlonglong id, int artigo);

    // Declared before m_ecra because the widget is built on a pointer into this database; reverse
    // member destruction then also removes the widget first.
    std::unique_ptr<BdTeste> m_bd;
    std::unique_ptr<ComprasStockWidget> m_ecra;
    // Database ids of articles A1 and B2, set again by init because each run has its own database.
    int m_a = 0;
    int m_b = 0;
};

namespace {

QTableView *tabela(QDialog *d)
{
    return d->findChild<QTableView *>(QStringLiteral("linhasInventario"));
}

// Reads the display text, so expectations are formatted strings such as "2,5" and not numbers.
QString celula(QDialog *d, int linha, int col)
{
    return tabela(d)->model()->index(linha, col).data().toString();
}

QString estado(QDialog *d)
{
    return d->findChild<QLabel *>(QStringLiteral("estadoInventario"))->text();
}

QPushButton *botao(QWidget *w, const QString &parte)
{
    return botaoComTextoEm(w, parte);
}

// Enters codigo in the count page's code field; the keypads that open get teclas in turn.
void lerCodigo(QDialog *d, const QString &codigo, const QStringList &teclas, QStringList *titulos = nullptr)
{
    // One handler per expected keypad, in the order of teclas; an empty list registers none, for
    // codes that should not reach a keypad. titulos is captured as a pointer, so the caller's list
    // must outlive this call.
    QList<std::function<void(NumericKeypadDialog *)>> acoes;
    for (const QString &k : teclas)
        acoes.append([k, titulos](NumericKeypadDialog *kp) {
            // The title is taken before the keypad is answered, since either branch below ends the
            // dialog.
            if (titulos)
                titulos->append(kp->windowTitle());
            // "esc" stands for cancelling; other values are typed by digitar.
            if (k == QLatin1String("esc"))
                kp->reject();
            else
                digitar(kp, k);
        });
    QuandoModal<NumericKeypadDialog> kp(acoes);
    auto *campo = d->findChild<QLineEdit *>(QStringLiteral("codigoInventario"));
    campo->setText(codigo);
    // setText does not emit returnPressed, so the signal is raised by hand. The modal handlers
    // above must already be in place, because the keypad opens inside this emit.
    emit campo->returnPressed();
}

// Replaces the count of one row through the table: the double click is emitted for column 1, the
// counted quantity, and the keypad it opens receives tecla.
void duploClique(QDialog *d, int linha, const QString &tecla)
{
    QuandoModal<NumericKeypadDialog> kp([tecla](NumericKeypadDialog *k) { digitar(k, tecla); });
    emit tabela(d)->doubleClicked(tabela(d)->model()->index(linha, 1));
}

} // namespace

void TstInventarioEcra::init()
{
    // Expected texts depend on Portuguese, for example the decimal comma in "2,5" and "-1,5".
    I18n::definirIdiomaGlobal(nullptr, QStringLiteral("pt"));
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    m_a = fixture::artigo(*m_bd, QStringLiteral("A1"));
    m_b = fixture::artigo(*m_bd, QStringLiteral("B2"));
    m_ecra = std::make_unique<ComprasStockWidget>(&m_bd->db());
    m_ecra->operadorId = m_bd->valor("SELECT MIN(id) FROM utilizadores").toInt();
    // Makes the theoretical and deviation columns visible by default, which desvios reads;
    // colunasTeorico overwrites the setting with its own modes.
    QVERIFY(m_bd->db().configSet("stock_inv_desvio", "sempre"));
}

void TstInventarioEcra::cleanup()
{
    // The widget goes first because it was constructed with the address of the database.
    m_ecra.reset();
    m_bd.reset();
}

// Starts a count directly in the database for the main warehouse, under the widget's current
// operator. A test that needs another operator must set operadorId before calling it. Without an
// id in the answer the result is 0.
qlonglong TstInventarioEcra::novaContagem()
{
    return m_bd->db().inventarioNovoQml(m_bd->db().armazemPrincipalId(), m_ecra->operadorId).value("id").toLongLong();
}

// Returns the stored quantity, or -1 when the article has no line or its quantity is NULL. That
// keeps "not counted" apart from a counted zero, which returns 0.
double TstInventarioEcra::contado(qlonglong id, int artigo)
{
    const QVariant v = m_bd->valor(
        QStringLiteral("SELECT qtd_contada FROM inventario_linhas WHERE inventario_id = %1 AND artigo_id = %2").arg(id).arg(artigo));
    return v.isValid() && !v.isNull() ? v.toDouble() : -1;
}

// Opens the page and runs acao inside its modal loop, so code after a comPagina call sees the
// database as the page left it. A failed QVERIFY or QCOMPARE in acao returns from that lambda
// only; the page is still closed and the test function carries on.
void TstInventarioEcra::comPagina(qlonglong id, const std::function<void(QDialog *)> &acao)
{
    // Catches a page that did not open: without this flag the checks in acao would be skipped and
    // the test would still pass.
    bool correu = false;
    QuandoModal<QDialog> q(QStringLiteral("paginaInventario"), [&](QDialog *d) {
        acao(d);
        correu = true;
        // acao may have closed the page itself, as annulling does, so it is rejected only while
        // still visible.
        if (d->isVisible())
            d->reject();
    });
    m_ecra->abrirInventario(id);
    QVERIFY(correu);
}

void TstInventarioEcra::novoPreseleciona()
{
    // The widget already exists when these warehouses are inserted, so the dialog has to read them
    // on opening. Cave carries the principal flag and Bar does not, so Cave is the expected
    // choice.
    QVERIFY(m_bd->exec("INSERT INTO armazens (codigo, nome, ativo, ordem, principal) VALUES "
                       "('ARM02', 'Cave', 1, 2, 1), ('ARM03', 'Bar', 1, 3, 0)"));
    QString escolhido;
    QuandoModal<QDialog> q(QStringLiteral("novoInventario"), [&](QDialog *d) {
        escolhido = d->findChild<QComboBox *>("armazemInventario")->currentText();
        d->reject();
    });
    m_ecra->novoInventario();
    QCOMPARE(escolhido, QStringLiteral("Cave"));
    // Rejecting the dialog must leave no count behind.
    QCOMPARE(fixture::contar(*m_bd, "inventarios"), 0);
}

void TstInventarioEcra::novoCasos_data()
{
    QTest::addColumn<QString>("caso");
    QTest::newRow("já aberto") << "aberto";
    QTest::newRow("terminal") << "terminal";
    QTest::newRow("nenhum armazém ativo") << "inativos";
    QTest::newRow("só armazéns de outra loja") << "outra loja";
}

// An open count is continued after the notice; a terminal refuses and opens
// nothing; with no warehouse of this shop to offer, starting does nothing.
void TstInventarioEcra::novoCasos()
{
    QFETCH(QString, caso);
    // Declared before doTerminal so that the terminal's widget is destroyed before the database it
    // points to.
    std::unique_ptr<ParRede> par;
    ComprasStockWidget *ecra = m_ecra.get();
    std::unique_ptr<ComprasStockWidget> doTerminal;
    qlonglong existente = 0;
    if (caso == "terminal") {
        par = std::make_unique<ParRede>();
        QVERIFY(par->valido());
        doTerminal = std::make_unique<ComprasStockWidget>(&par->terminal.db());
        ecra = doTerminal.get();
    } else if (caso == "aberto") {
        // Leaves a count open in the main warehouse, so pressing start for the same warehouse runs
        // into it.
        existente = novaContagem();
    } else if (caso == "inativos") {
        QVERIFY(m_bd->exec("UPDATE armazens SET ativo = 0"));
    } else {
        QVERIFY(m_bd->db().configSet("armazens_rede_json",
                                     R"([{"id": 7, "nome": "Loja Norte", "principal": 1, "desta_loja": 0, "loja_nome": "Porto"}])"));
        // Proves that the other shop's warehouse was read from the setting. Otherwise the empty
        // choice expected below could simply mean that the JSON had been ignored.
        QCOMPARE(m_bd->db().stockArmazensQml(true).size(), 1);
    }
    CaixasVistas caixas;
    QuandoModal<QMessageBox> r(responderCaixa(&caixas), QuandoModal<QMessageBox>::Sempre);
    // -1 means the dialog was never inspected, which keeps that apart from the expected result of
    // 0 warehouses offered.
    int oferecidos = -1;
    QuandoModal<QDialog> novo(QStringLiteral("novoInventario"), [&](QDialog *d) {
        oferecidos = d->findChild<QComboBox *>("armazemInventario")->count();
        d->findChild<QPushButton *>("primario")->click();
    });
    // 0 if no page opened, 1 if it opened with a title, -1 if its title was empty.
    qlonglong aberta = 0;
    QuandoModal<QDialog> pagina(QStringLiteral("paginaInventario"), [&](QDialog *d) {
        aberta = d->windowTitle().isEmpty() ? -1 : 1;
        d->reject();
    });
    ecra->novoInventario();
    // The dialog appears once in all four cases, even when it has no warehouse to offer; the cases
    // differ in what pressing start does.
    QCOMPARE(novo.vistos, 1);
    if (caso == "aberto") {
        QCOMPARE(caixas.textos, QStringList{t("cs.inv_ja_aberto")});
        QCOMPARE(aberta, 1);
        // Still one row, so the open count was continued and no second one was created.
        QCOMPARE(fixture::contar(*m_bd, "inventarios"), 1);
        QVERIFY(existente);
    } else if (caso == "terminal") {
        QCOMPARE(caixas.textos, QStringList{t("stock.erro_terminal")});
        QCOMPARE(pagina.vistos, 0);
        QCOMPARE(fixture::contar(par->terminal, "inventarios"), 0);
        // The refusal must hold on both sides: nothing is stored in the terminal's database nor in
        // the server's, which is queried through correr.
        QCOMPARE(par->servidor.correr([](BdTeste &b) { return fixture::contar(b, "inventarios"); }), 0);
    } else {
        QCOMPARE(oferecidos, 0);
        QCOMPARE(caixas.textos, QStringList{});
        QCOMPARE(pagina.vistos, 0);
        QCOMPARE(fixture::contar(*m_bd, "inventarios"), 0);
    }
}

void TstInventarioEcra::contar_data()
{
    QTest::addColumn<QStringList>("passos"); // "código:tecla[,tecla]" or "duplo:tecla" or "vazio"
    QTest::addColumn<double>("esperado");     // count of A1; -1: no line
    QTest::addColumn<QString>("fator");       // the keypad title's end; empty: no factor
    QTest::addColumn<QString>("ultimo");      // the quantity the status line reports
    // Two boxes of 6 give 12, and the status line reports the converted 12, not the typed 2.
    QTest::newRow("caixa de 6 e 2") << QStringList{"PACK6:2"} << 12.0 << "  (× 6)" << "12";
    QTest::newRow("meia caixa") << QStringList{"MEIA:5"} << 2.5 << "  (× 0,5)" << "2,5";
    // The line adds up to 7 while the status line reports just the last entry, 4.
    QTest::newRow("3 e 4 somam") << QStringList{"A1:3", "A1:4"} << 7.0 << "" << "4";
    // The entries first add up to 7, then the double click sets the line to 5 instead of adding to
    // it.
    QTest::newRow("duplo clique substitui") << QStringList{"A1:3", "A1:4", "duplo:5"} << 5.0 << "" << "5";
    // A typed zero creates a line with quantity 0; cancelling, in the next row, creates none and
    // is expected as -1.
    QTest::newRow("zero conta zero") << QStringList{"A1:0"} << 0.0 << "" << "0";
    QTest::newRow("cancelar nada") << QStringList{"A1:esc"} << -1.0 << "" << "";
    QTest::newRow("Enter vazio nada") << QStringList{"vazio"} << -1.0 << "" << "";
    // Nothing follows the colon, which makes contar expect the article search instead of a keypad.
    QTest::newRow("código desconhecido, pesquisa cancelada") << QStringList{"ZZZ:"} << -1.0 << "" << "";
}

void TstInventarioEcra::contar()
{
    QFETCH(QStringList, passos);
    QFETCH(double, esperado);
    QFETCH(QString, fator);
    QFETCH(QString, ultimo);
    // Barcodes refer to an article by uid, not by id, so the uid is looked up first.
    const QString uid = m_bd->valor(QStringLiteral("SELECT uid FROM artigos WHERE id = %1").arg(m_a)).toString();
    QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO artigo_barcodes (artigo_uid, codigo, quantidade) VALUES "
                                      "('%1', 'PACK6', 6), ('%1', 'MEIA', 0.5)")
                           .arg(uid)));
    const qlonglong id = novaContagem();
    comPagina(id, [&](QDialog *d) {
        QStringList titulos;
        QString pesquisa;
        for (const QString &p : passos) {
            // Splits at the first colon: "PACK6:2" gives the code PACK6 and the key 2, "duplo:5" a
            // double click on row 0 followed by 5.
            const QString cod = p.section(':', 0, 0);
            const QString tecla = p.section(':', 1);
            if (cod == "duplo") {
                duploClique(d, 0, tecla);
            } else if (cod == "vazio") {
                lerCodigo(d, "   ", {});
            } else if (tecla.isEmpty()) {
                // An unknown code must open the search with that code already filled in; rejecting
                // it must leave the count untouched.
                QuandoModal<QDialog> procura(QStringLiteral("escolherArtigo"), [&](QDialog *e) {
                    pesquisa = e->findChild<QLineEdit *>()->text();
                    e->reject();
                });
                lerCodigo(d, cod, {});
                // pesquisa is already filled here, because lerCodigo returns after the search
                // dialog has closed.
                QCOMPARE(pesquisa, cod);
            } else {
                lerCodigo(d, cod, {tecla}, &titulos);
            }
        }
        // value(0) yields an empty string if no keypad opened, so the check fails with a message
        // instead of reading past the list.
        if (!fator.isEmpty())
            QVERIFY2(titulos.value(0).endsWith(fator), qPrintable(titulos.value(0)));
        if (esperado >= 0) {
            // Row 0 is enough, since all these steps count the same article and share one line.
            QCOMPARE(estado(d), QStringLiteral("\u2713 Artigo A1 — ") + ultimo);
            QCOMPARE(celula(d, 0, 1), textoQuantidade(esperado));
        } else {
            QVERIFY(estado(d).isEmpty());
            QCOMPARE(tabela(d)->model()->rowCount(), 0);
        }
    });
    QCOMPARE(contado(id, m_a), esperado);
}

// Deviations: 0 grey, +2 green, -1,5 red, against the live warehouse stock.
void TstInventarioEcra::desvios()
{
    const int c = fixture::artigo(*m_bd, QStringLiteral("C3"));
    const int arm = m_bd->db().armazemPrincipalId();
    fixture::stockArmazem(*m_bd, m_a, arm, 5);
    fixture::stockArmazem(*m_bd, m_b, arm, 3);
    fixture::stockArmazem(*m_bd, c, arm, 4);
    const qlonglong id = novaContagem();
    // Deviation is counted minus stock: A1 5 - 5 = 0, B2 5 - 3 = +2, and C3 below 2.5 - 4 = -1.5.
    QVERIFY(m_bd->db().inventarioContarQml(id, m_a, 5, false).value("ok").toBool());
    QVERIFY(m_bd->db().inventarioContarQml(id, m_b, 5, false).value("ok").toBool());
    QVERIFY(m_bd->db().inventarioContarQml(id, c, 2.5, false).value("ok").toBool());
    // With equal times the order rests on the line id alone. The last line counted comes first, so
    // the rows are expected as C3, B2, A1.
    QVERIFY(m_bd->exec("UPDATE inventario_linhas SET contado_em = '2026-01-01 10:00:00'")); // same second: by id
    comPagina(id, [&](QDialog *d) {
        auto *m = tabela(d)->model();
        QCOMPARE(m->rowCount(), 3);
        const QStringList textos{"-1,5", "+2", "0"};
        const QList<QColor> cores{QColor("#f87171"), QColor("#34d399"), QColor("#9ca3af")};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(m->index(i, 3).data().toString(), textos.at(i));
            QCOMPARE(m->index(i, 3).data(Qt::ForegroundRole).value<QBrush>().color(), cores.at(i));
        }
        // Column 1 holds the counted quantity, which is shown in bold.
        QVERIFY(m->index(0, 1).data(Qt::FontRole).value<QFont>().bold());
        QCOMPARE(tabela(d)->verticalHeader()->defaultSectionSize(), 38);
    });
}

void TstInventarioEcra::colunasTeorico_data()
{
    QTest::addColumn<QString>("modo");
    QTest::addColumn<bool>("comDireito");
    QTest::addColumn<bool>("vê");
    // "sempre" and "nunca" decide regardless of the operator's right; with "papel" the right
    // decides.
    QTest::newRow("sempre, sem direito") << "sempre" << false << true;
    QTest::newRow("nunca, com direito") << "nunca" << true << false;
    QTest::newRow("papel, com direito") << "papel" << true << true;
    QTest::newRow("papel, sem direito") << "papel" << false << false;
}

// Also after closing; the remove column only while open.
void TstInventarioEcra::colunasTeorico()
{
    QFETCH(QString, modo);
    QFETCH(bool, comDireito);
    QFETCH(bool, vê);
    QVERIFY(m_bd->db().configSet("stock_inv_desvio", modo));
    if (!comDireito) {
        QVERIFY(m_bd->exec("INSERT INTO utilizadores (nome, pin_code, ativo, super_user, papel) VALUES ('Sem', '13579', 1, 0, 'caixa')"));
        // The right is denied explicitly for the role, and the user is not a super user, so in
        // "papel" mode the columns must be hidden.
        QVERIFY(m_bd->exec("INSERT INTO papel_permissoes (papel, grupo, permitido) VALUES ('caixa', 'stock_ver_teorico', 0)"));
        // The user just inserted has the highest id. The change has to come before novaContagem
        // and the page, which both work with this operator.
        m_ecra->operadorId = m_bd->valor("SELECT MAX(id) FROM utilizadores").toInt();
    }
    const qlonglong id = novaContagem();
    QVERIFY(m_bd->db().inventarioContarQml(id, m_a, 2, false).value("ok").toBool());
    comPagina(id, [&](QDialog *d) {
        QCOMPARE(!tabela(d)->isColumnHidden(2), vê);
        QCOMPARE(!tabela(d)->isColumnHidden(3), vê);
        QVERIFY(!tabela(d)->isColumnHidden(4));
        // Must exist before the click, because the confirmation box blocks inside click().
        QuandoModal<QMessageBox> sim([](QMessageBox *m) { botaoComPapel(QMessageBox::YesRole)(m)->click(); });
        d->findChild<QPushButton *>("primario")->click();
        QCOMPARE(!tabela(d)->isColumnHidden(2), vê);
        QVERIFY(tabela(d)->isColumnHidden(4));
        // Asks the model and not the view: without the right the theoretical quantity must be
        // missing from the data itself, not merely sit in a hidden column.
        QCOMPARE(celula(d, 0, 2).isEmpty(), !vê);
    });
}

void TstInventarioEcra::importar_data()
{
    QTest::addColumn<QString>("botao"); // cs.inv_somar / cs.inv_substituir
    QTest::addColumn<QByteArray>("ficheiro");
    QTest::addColumn<double>("a");      // count of A1 after (it held 2)
    QTest::addColumn<QString>("fim");   // "verde", "vermelho", "linha"
    // A1 already holds 2, so adding 3 gives 5.
    QTest::newRow("somar") << "cs.inv_somar" << QByteArray("A1;3\nB2;1\n") << 5.0 << "verde";
    // The 3 from the file replaces the 2 already held.
    QTest::newRow("substituir") << "cs.inv_substituir" << QByteArray("A1;3\n") << 3.0 << "verde";
    // The known code is still applied, 2 + 1 = 3, while XX9 is named in the red message.
    QTest::newRow("códigos desconhecidos") << "cs.inv_somar" << QByteArray("A1;1\nXX9;4\n") << 3.0 << "vermelho";
    // The second line cannot be read, so the valid first line is not applied either and A1 stays
    // at 2.
    QTest::newRow("linha ilegível") << "cs.inv_somar" << QByteArray("A1;1\nlixo\n") << 2.0 << "linha";
}

void TstInventarioEcra::importar()
{
    QFETCH(QString, botao);
    QFETCH(QByteArray, ficheiro);
    QFETCH(double, a);
    QFETCH(QString, fim);
    QTemporaryDir dir;
    const QString caminho = dir.filePath("contagem.csv");
    {
        // The inner scope closes the file, which flushes its contents before the import reads it.
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ficheiro);
    }
    const qlonglong id = novaContagem();
    QVERIFY(m_bd->db().inventarioContarQml(id, m_a, 2, false).value("ok").toBool());
    comPagina(id, [&](QDialog *d) {
        // The box asking for add or replace and the file dialog both open during the one import
        // click, so both handlers are set up beforehand.
        QuandoModal<QMessageBox> modo([&](QMessageBox *m) { botaoComTexto(t(botao))(m)->click(); });
        QuandoModal<QFileDialog> abrir(QStringLiteral("abrirContagens"), [&](QFileDialog *f) {
            // fileNameEdit is the name field inside Qt's own file dialog; a native system dialog
            // would have no such child.
            f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(caminho);
            // accept() is protected in QFileDialog, so it is called through the meta-object.
            QMetaObject::invokeMethod(f, "accept");
        });
        ::botao(d, t("cs.inv_importar"))->click();
        QCOMPARE(abrir.vistos, 1);
        const QString texto = estado(d);
        const bool vermelho = d->findChild<QLabel *>("estadoInventario")->styleSheet().contains("#f87171");
        QCOMPARE(vermelho, fim != "verde");
        if (fim == "vermelho")
            QVERIFY(texto.endsWith("\n" + t("cs.inv_nao_encontrados", {{"lista", "XX9"}})));
        // Only the first 12 characters are compared, which leaves the rest of the message free to
        // vary.
        if (fim == "linha")
            QVERIFY2(texto.startsWith(t("inv.erro_linha", {{"linha", 2}}).left(12)), qPrintable(texto));
        // the table shows what is stored
        QCOMPARE(celula(d, tabela(d)->model()->rowCount() - 1, 1), textoQuantidade(a));
    });
    // Read from the database after the page has closed, to confirm that the table showed the
    // stored value.
    QCOMPARE(contado(id, m_a), a);
}

// Close: disabled until something is counted; then the green message,
// "Fechado", everything disabled, warehouse stock = counts. Annul: the page
// closes, stock unchanged.
void TstInventarioEcra::fecharEAnular()
{
    const int arm = m_bd->db().armazemPrincipalId();
    // A stock of 9 against a count of 0 makes a real adjustment, hence one adjusted and one
    // counted article in the message.
    fixture::stockArmazem(*m_bd, m_a, arm, 9);
    const qlonglong id = novaContagem();
    comPagina(id, [&](QDialog *d) {
        auto *fechar = d->findChild<QPushButton *>("primario");
        QVERIFY(!fechar->isEnabled());
        // A counted zero is still a count, so it must enable the close button.
        lerCodigo(d, "A1", {"0"});
        QVERIFY(fechar->isEnabled());
        QuandoModal<QMessageBox> sim([](QMessageBox *m) { botaoComPapel(QMessageBox::YesRole)(m)->click(); });
        fechar->click();
        QVERIFY(estado(d).startsWith(t("cs.inv_fechado_ok", {{"ref", d->windowTitle()}, {"ajustados", 1}, {"contados", 1}})));
        QVERIFY(d->findChild<QLabel *>("estadoInventario")->styleSheet().contains("#34d399"));
        QVERIFY(d->findChild<QLabel *>("tituloInventario")->text().contains(t("cs.inv_fechado")));
        // Closing leaves the page open for reading, so each control that could change the count is
        // checked.
        for (const QString &nome : QStringList{"cs.inv_importar", "cs.pesquisar", "cs.inv_anular", "cs.inv_fechar"})
            QVERIFY2(!::botao(d, t(nome))->isEnabled(), qPrintable(nome));
        QVERIFY(!d->findChild<QLineEdit *>("codigoInventario")->isEnabled());
        QVERIFY(tabela(d)->isColumnHidden(4));
    });
    // Closing writes the counted quantity over the old stock: 9 becomes 0.
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT stock FROM stock_armazem WHERE artigo_id = %1 AND armazem_id = %2")
                             .arg(m_a)
                             .arg(arm))
                 .toDouble(),
             0.0);

    fixture::stockArmazem(*m_bd, m_b, arm, 4);
    // A new count can start in the same warehouse because the previous one is closed.
    const qlonglong outro = novaContagem();
    QVERIFY(m_bd->db().inventarioContarQml(outro, m_b, 1, false).value("ok").toBool());
    bool fechou = false;
    comPagina(outro, [&](QDialog *d) {
        QuandoModal<QMessageBox> sim([](QMessageBox *m) { botaoComPapel(QMessageBox::YesRole)(m)->click(); });
        ::botao(d, t("cs.inv_anular"))->click();
        // Read straight after the click, before comPagina would reject a page that is still
        // visible; this shows that annulling closed it.
        fechou = !d->isVisible();
    });
    QVERIFY(fechou);
    // The annulled count stays in the table with its state changed. The stock of B2 keeps its 4
    // although 1 had been counted.
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT estado FROM inventarios WHERE id = %1").arg(outro)).toString(),
             QStringLiteral("anulado"));
    QCOMPARE(m_bd->valor(QStringLiteral("SELECT stock FROM stock_armazem WHERE artigo_id = %1").arg(m_b)).toDouble(), 4.0);
}

// A count whose lines cannot be read is not an empty count: the error shows
// and nothing can be changed.
void TstInventarioEcra::leituraFalhada()
{
    const qlonglong id = novaContagem();
    QVERIFY(m_bd->db().inventarioContarQml(id, m_a, 2, false).value("ok").toBool());
    // Renaming the table makes reading the lines fail after one has been stored, so a page that
    // showed an empty count would be wrong.
    QVERIFY(m_bd->exec("ALTER TABLE inventario_linhas RENAME TO il_x"));
    comPagina(id, [&](QDialog *d) {
        // Only the start is compared, because the text of the database error may follow it.
        QVERIFY2(estado(d).startsWith(t("cs.erro_leitura_documento", {{"erro", ""}})), qPrintable(estado(d)));
        QVERIFY(d->findChild<QLabel *>("estadoInventario")->styleSheet().contains("#f87171"));
        QVERIFY(!d->findChild<QLineEdit *>("codigoInventario")->isEnabled());
        for (const QString &nome : QStringList{"cs.inv_importar", "cs.pesquisar", "cs.inv_anular", "cs.inv_fechar"})
            QVERIFY2(!::botao(d, t(nome))->isEnabled(), qPrintable(nome));
    });
}

// 450 lines: the view reads pages as it scrolls, each once; after counting,
// correcting and removing, the model equals a freshly read one.
void TstInventarioEcra::paginasIguaisAUmaLeituraNova()
{
    QVERIFY(m_bd->exec("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM s WHERE i < 450) "
                       "INSERT INTO artigos (codigo, designacao, uid) SELECT 'P' || i, 'Peça ' || i, 'p-' || i FROM s"));
    const qlonglong id = novaContagem();
    // The remainder by 97 spreads 450 lines over 97 different minutes, so four or five lines share
    // each time. Paging must order those ties consistently, or lines would be repeated or lost
    // between pages.
    QVERIFY(m_bd->exec(QStringLiteral("INSERT INTO inventario_linhas (inventario_id, artigo_id, artigo_uid, codigo, "
                                      "designacao, qtd_contada, contado_em) SELECT %1, id, uid, codigo, designacao, 1, "
                                      "datetime('2026-01-01', '+' || (id % 97) || ' minutes') FROM artigos "
                                      "WHERE codigo LIKE 'P%'")
                           .arg(id)));
    comPagina(id, [&](QDialog *d) {
        auto *modelo = dynamic_cast<ModeloLinhasInventario *>(tabela(d)->model());
        QVERIFY(modelo);
        // Opening the page loads the first page alone; the remainder waits for scrolling.
        QCOMPARE(modelo->rowCount(), ModeloLinhasInventario::kPagina);
        tabela(d)->scrollToBottom();
        QCoreApplication::processEvents();
        // Each pass scrolls to the current end and lets the view handle its events, so the pages
        // are fetched by the view itself and not by the test calling fetchMore.
        while (modelo->canFetchMore(QModelIndex())) {
            tabela(d)->scrollToBottom();
            QCoreApplication::processEvents();
        }
        QCOMPARE(modelo->rowCount(), 450);
        // Three reads for 450 lines show that no page was fetched twice.
        QCOMPARE(modelo->paginasLidas(), 3);
        // These four steps change the loaded model in different ways: P7 adds to an existing line,
        // A1 creates a new one, the double click replaces a quantity, and the click in column 4
        // removes a line.
        lerCodigo(d, "P7", {"4"});
        lerCodigo(d, "A1", {"2"});
        duploClique(d, 300, "9");
        emit tabela(d)->clicked(modelo->index(120, 4));
        // A second model on the same count, read entirely from the database, serves as the
        // reference for the one that was updated in place.
        ModeloLinhasInventario fresco(&m_bd->db(), id);
        QVERIFY(fresco.recarregar(true));
        while (fresco.canFetchMore(QModelIndex()))
            fresco.fetchMore(QModelIndex());
        QCOMPARE(modelo->rowCount(), fresco.rowCount());
        // 450 lines, plus the new one for A1, minus the one removed.
        QCOMPARE(modelo->rowCount(), 450);
        // Comparing row by row also checks the order, since counting again can move a line. Column
        // 4 is left out because it only holds the remove action.
        for (int r = 0; r < fresco.rowCount(); ++r)
            for (int c = 0; c < 4; ++c)
                QCOMPARE(modelo->index(r, c).data().toString(), fresco.index(r, c).data().toString());
    });
}

// Stock screen → counts tile → new count → warehouse → the page; the counts
// list is refilled when the page closes.
void TstInventarioEcra::caminho()
{
    m_ecra->findChild<QPushButton *>("tile3")->click();
    QCOMPARE(m_ecra->tabelas[3]->rowCount(), 0);
    // Accepts the dialog with the warehouse it has preselected.
    QuandoModal<QDialog> novo(QStringLiteral("novoInventario"), [](QDialog *d) { d->findChild<QPushButton *>("primario")->click(); });
    QuandoModal<QDialog> pagina(QStringLiteral("paginaInventario"), [](QDialog *d) { d->accept(); });
    ::botao(m_ecra->pilha->widget(3), t("cs.novo_inventario"))->click();
    QCOMPARE(pagina.vistos, 1);
    // The list showed 0 rows before, so this row proves that it was refilled after the page
    // closed.
    QCOMPARE(m_ecra->tabelas[3]->rowCount(), 1);
    QuandoModal<QDialog> outra(QStringLiteral("paginaInventario"), [](QDialog *d) { d->accept(); });
    // A double click on a row of the list opens the count page again.
    emit m_ecra->tabelas[3]->cellDoubleClicked(0, 2);
    QCOMPARE(outra.vistos, 1);
}

QTEST_MAIN(TstInventarioEcra)
#include "tst_inventarioecra.moc"
