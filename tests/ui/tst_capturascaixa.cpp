/*
 * Shows the cash drawer and customer dialogs at two screen sizes and fails when a dialog is larger
 * than the screen. initTestCase() fills one database that both data rows share, so ecras() starts
 * by undoing what the previous row left in the drawer and inserts with OR IGNORE. ecras() stores
 * the row's size in a member, which guardar() then reads to measure a dialog. Dialogs that block
 * their caller are measured and closed by a QuandoModal handler, which has to exist before the
 * dialog is opened.
 */
#include "FiscalTeste.h"
#include "UiTeste.h"

#include "clientes/Cliente.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/ResultadoVenda.h"
#include "ui/caixa/CaixaDialog.h"
#include "ui/caixa/CaixaReciboDialog.h"
#include "ui/caixa/CaixaValorDialog.h"
#include "ui/clientes/DialogosClientes.h"

#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

// The cash drawer and customer dialogs as a cashier meets them, on the two
// common screen sizes: each must fit whole (the pictures of docs/screens come
// from tst_ecras).
class TstCapturasCaixa : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void ecras_data();
    void ecras();

private:
    void guardar(QWidget *w, const QString &nome);

    // Owned here as a raw pointer: created before the database and deleted after it.
    ChaveTeste *m_chave = nullptr;
    std::unique_ptr<BdTeste> m_bd;
    // Screen size of the current data row. ecras() must set it before the first guardar(), which
    // compares against it.
    QSize m_tamanho;
    QString m_sufixo;
};

void TstCapturasCaixa::initTestCase()
{
    m_chave = new ChaveTeste;
    QVERIFY(m_chave->valida());
    m_bd = std::make_unique<BdTeste>();
    QVERIFY(m_bd->valido());
    auto tipos = tiposDocumentoTeste();
    // The receipt at the end of ecras() is an RG document, so that type joins the list before the
    // series are registered.
    tipos.append({11, QStringLiteral("RG")});
    QVERIFY(registarSeriesTeste(*m_bd, tipos));
    QVERIFY(empresaTeste(*m_bd));
    QVERIFY(m_bd->db().configSet("loja_nome", QString::fromUtf8("Café Central do Largo")));
    QVERIFY(m_bd->db().configSet("posto_descricao", QString::fromUtf8("Balcão principal")));
    // Called once series, company and shop settings are stored, so whatever it loads from the
    // database is already in place.
    AppFiscal::carregar(&m_bd->db());
    // One customer has a long name, address and a credit limit to stretch the dialogs, the other
    // short data and a limit of 0. ecras() relies on both: it picks the second list row and
    // searches for "Restaurante".
    QVERIFY(m_bd->exec("INSERT INTO clientes (contribuinte, nome, morada, cod_postal, localidade, limite_credito) VALUES "
                       "('501234567', 'Restaurante Marisqueira Oceano Atlântico, Lda', 'Avenida da República 1500', "
                       "'1050-191', 'Lisboa', 2500),"
                       "('502222222', 'Ana Sousa', 'Rua 2', '4000-001', 'Porto', 0)"));
    // The third argument, the payment list, is empty, so these FT documents stay open on the
    // customer's account for the accounts dialog and the receipt.
    for (double v : {60.0, 40.0, 125.5}) {
        const ResultadoVenda r = m_bd->db().registarVendaReal({}, {itemTeste(0, "X", v)}, {}, 1, {},
                                                              Adquirente{"501234567", "Restaurante Marisqueira Oceano Atlântico, Lda", "Avenida da República 1500", "1050-191", "Lisboa"},
                                                              "FT");
        QVERIFY2(r.ok, qPrintable(r.erro));
    }
    // Three days before SQLite's current date, so the first document is overdue on whatever day
    // the test runs.
    QVERIFY(m_bd->exec("UPDATE docs SET d_venc = date('now', '-3 day') WHERE id = (SELECT MIN(id) FROM docs)"));
}

void TstCapturasCaixa::cleanupTestCase()
{
    // The database goes first, while the key created before it still exists.
    m_bd.reset();
    delete m_chave;
}

// The dialog centred on a dark screen of the row's size; it must fit.
void TstCapturasCaixa::guardar(QWidget *w, const QString &nome)
{
    // Brings the dialog to the size its layout asks for with the content the caller has just set,
    // so that is what gets measured.
    w->adjustSize();
    const QPixmap dlg = w->grab();
    QVERIFY(!dlg.isNull());
    // The limit is inclusive: 1366x768 passes on the smaller row. QPixmap counts device pixels, so
    // with a display scale of 2 a dialog 700 wide would measure 1400 and fail there. A failed
    // check leaves only guardar(); the caller goes on to its next dialog and the row is still
    // reported as failed.
    QVERIFY2(dlg.width() <= m_tamanho.width() && dlg.height() <= m_tamanho.height(),
             qPrintable(QStringLiteral("%1: %2x%3").arg(nome).arg(dlg.width()).arg(dlg.height())));
}

void TstCapturasCaixa::ecras_data()
{
    // Column names and types must match the QFETCH calls in ecras(), which look them up at run
    // time.
    QTest::addColumn<QSize>("tamanho");
    QTest::addColumn<QString>("sufixo");
    QTest::newRow("1366") << QSize(1366, 768) << "";
    QTest::newRow("1920") << QSize(1920, 1080) << "_1920";
}

void TstCapturasCaixa::ecras()
{
    QFETCH(QSize, tamanho);
    QFETCH(QString, sufixo);
    m_tamanho = tamanho;
    m_sufixo = sufixo;
    DatabaseManager &db = m_bd->db();
    // The previous row leaves the drawer open in the shared database; without this delete the
    // closed-drawer dialog below would find that session.
    QVERIFY(m_bd->exec("DELETE FROM caixa_sessao"));

    {
        CaixaValorDialog v(QString::fromUtf8("Saída"), QString::fromUtf8("Valor a retirar da gaveta e respetivo motivo."),
                           true);
        // The keys 1, 2, comma, 5 enter 12,5, and a long reason is filled in, so the dialog is
        // measured with content rather than empty.
        v.premirDigito(1);
        v.premirDigito(2);
        v.premirVirgula();
        v.premirDigito(5);
        achar<QLineEdit>(&v, "campoMotivo")->setText(QString::fromUtf8("Pagamento ao fornecedor de pão"));
        v.show();
        guardar(&v, "caixa_valor_motivo");
    }
    {
        CaixaDialog d(&db, 1, "Ana");
        d.show();
        guardar(&d, "caixa_fechada");
    }
    // Opens the drawer with 150 between the two CaixaDialog blocks, so the second dialog is built
    // with a session present.
    QVERIFY(abrirCaixaTeste(*m_bd, 1, 150));
    {
        CaixaDialog d(&db, 1, "Ana");
        d.show();
        guardar(&d, "caixa_aberta");
    }
    {
        CaixaReciboDialog a(12, "Ana Sousa", "17/12/2026 08:00:00", 150, nullptr, "SERVIDOR");
        a.show();
        guardar(&a, "talao_abertura");
        // The figures follow from the opening slip: 150 in the drawer less 12.5 taken out leaves
        // 137.5.
        CaixaReciboDialog m(12, QString::fromUtf8("Saída"), "Ana Sousa", "17/12/2026 11:42:10", 12.5,
                            QString::fromUtf8("Pagamento ao fornecedor de pão"), 137.5, nullptr, "SERVIDOR");
        m.show();
        guardar(&m, "talao_movimento");
        // The real summary supplies the structure and the lines below overwrite the parts to be
        // printed. They agree with each other: 40 at 13.5 % gives 5.4 and 100 at 23 % gives 23,
        // together 168.4, which equals 123.4 in cash plus 45 by card, over 5 + 2 = 7 documents.
        ResumoFechoCaixa r = db.resumoFechoCaixa(db.caixaSessaoAtual(1), 1);
        r.resumoIva = {{13.5, 40.0, 5.4}, {23, 100, 23}};
        r.porMetodo = {{QString::fromUtf8("Numerário"), 5, 123.4}, {"Multibanco", 2, 45}};
        r.vendasArtigos = {{"A1", QString::fromUtf8("Café"), 12, 9.6}, {"B7", "Tosta mista", 1.5, 4.5}};
        r.nDocs = 7;
        r.totValor = 168.4;
        // Opening 150 plus 123.4 in cash makes 273.4; 270 counted leaves a difference of -3.4.
        CaixaReciboDialog f(12, "Ana Sousa", "2026-12-17 08:00:00", "Rui", "2026-12-17 20:01:00", r, 273.4, true, 270,
                            -3.4, nullptr, "SERVIDOR");
        f.show();
        guardar(&f, "talao_fecho");
    }

    // Customer editor without the credit-limit permission.
    QVERIFY(m_bd->exec("INSERT OR IGNORE INTO utilizadores (id, nome, pin_code, usa_pos, ativo, papel) "
                       "VALUES (40, 'Rui', 'x', 1, 1, 'caixa')"));
    // OR IGNORE because the second screen size repeats these inserts on the same database, where a
    // plain insert of an existing key would fail.
    QVERIFY(m_bd->exec("INSERT OR IGNORE INTO papel_permissoes (papel, grupo, permitido) "
                       "VALUES ('caixa', 'misc_limite_credito', 0)"));
    {
        QuandoModal<QDialog> editor("dialogoCliente", [this](QDialog *d) {
            guardar(d, "cliente_editor_sem_limite");
            d->reject();
        });
        Cliente c;
        QVERIFY(db.clienteObter("501234567", c));
        // Operator 40 has the role whose credit-limit permission was just set to 0. The call
        // blocks until the handler rejects the dialog, hence the false result.
        QVERIFY(!dialogoCliente(nullptr, &db, c, false, 40));
        QCOMPARE(editor.vistos, 1);
    }
    {
        QuandoModal<QDialog> picker("dialogoEscolherCliente", [this](QDialog *d) {
            auto *l = d->findChild<QListWidget *>("lista");
            l->setCurrentRow(1);
            guardar(d, "cliente_escolher");
            d->reject();
        });
        Cliente c;
        QVERIFY(!dialogoEscolherCliente(nullptr, &db, &c, 1));
    }
    {
        QuandoModal<QDialog> contas("dialogoContasClientes", [this](QDialog *d) {
            auto *l = d->findChild<QListWidget *>("lista");
            // Finds the customer by the start of its text, so the test doesn't depend on the
            // list's sort order.
            for (int i = 0; i < l->count(); ++i) {
                if (l->item(i)->text().startsWith("Restaurante"))
                    l->setCurrentRow(i);
            }
            // Lets updates queued by the new selection finish before the dialog is measured.
            QCoreApplication::processEvents();
            guardar(d, "contas_clientes_vencida");
            d->accept();
        });
        dialogoContasClientes(nullptr, &db, 1, "Ana");
        QCOMPARE(contas.vistos, 1);
    }
    {
        QuandoModal<QDialog> preview("dialogoTalaoTexto", [this](QDialog *d) {
            guardar(d, "talao_recibo_preview");
            d->accept();
        });
        const qint64 doc = m_bd->valor("SELECT MIN(id) FROM docs").toLongLong();
        // Pays 10 of the first document with 100 handed over, so the change is 90, as in the
        // message below. Both data rows do this, so the document takes 10 twice.
        const QVariantMap r = db.registarReciboQml("501234567", {QVariantMap{{"doc_id", doc}, {"valor", 10}}}, "cash",
                                                   100, 1, "Ana Sousa");
        QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
        dialogoTalaoTexto(nullptr, &db, "Clientes e recibos", r.value("texto").toString(),
                          QString::fromUtf8("Recibo RG %1 emitido (€10,00).\nTroco: €90,00").arg(r.value("numero_txt").toString()),
                          r.value("qr").toString());
        QCOMPARE(preview.vistos, 1);
    }
}

QTEST_MAIN(TstCapturasCaixa)
#include "tst_capturascaixa.moc"
