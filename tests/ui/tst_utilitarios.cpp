// The utilities page of the configuration hub on a real shop file: the cards,
// what a super user and another operator may do, backup, restore, store reset,
// demo mode, the sync log and the detailed logs.
#include "TestSupport.h"
#include "UiTeste.h"

#include "app/LogHandler.h"
#include "db/DatabaseManager.h"
#include "db/TransacaoBd.h"
#include "i18n/I18n.h"
#include "sync/WebSyncClient.h"
#include "ui/gestao/PaginaUtilitarios.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

// Expected texts are looked up by key in the same table the page uses, so a check fails on a wrong
// message, not on reworded text. vars fills the named fields of a text, such as caminho in the
// backup message.
QString t(const char *chave, const QVariantMap &vars = QVariantMap())
{
    return I18n::t(QLatin1String(chave), vars);
}

// Returns the new row's id, or 0 when the insert fails. The id is read back as MAX(id), which
// relies on the newest user having the highest one. A test may call this twice on one shop to get
// both kinds of operator.
int novoUtilizador(BdTeste &b, bool super)
{
    if (!b.exec(QStringLiteral("INSERT INTO utilizadores (nome, pin_code, ativo, super_user) VALUES ('%1', '9182', 1, %2)")
                    .arg(super ? "Super" : "Outro")
                    .arg(super ? 1 : 0)))
        return 0;
    return b.valor("SELECT MAX(id) FROM utilizadores").toInt();
}

// Types the file's full path into the dialog and accepts it.
void escolher(QFileDialog *d, const QString &caminho)
{
    // fileNameEdit is the name Qt gives the line edit of its own file dialog. A native system
    // dialog has no such child widget, so the lookup works only with Qt's dialog.
    auto *nome = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(nome);
    nome->setText(caminho);
    // accept() is protected in QFileDialog but public in QDialog. The call through the base class
    // is virtual, so it still runs the file dialog's own version, which takes the typed path as
    // the selection.
    static_cast<QDialog *>(d)->accept();
}

// Stores the three settings that make a shop count as synchronised and stops at the first one that
// fails. The page sees them in the database without any client. A WebSyncClient has to be told to
// load them with carregarConfigDaBd().
bool configurarSync(BdTeste &b)
{
    return b.db().configSet("sync_servidor_url", "https://central.example") && b.db().configSet("sync_api_key", "chave")
        && b.db().configSet("sync_loja_id", "4");
}

// Answers Yes or No to every question, in turn; other boxes are accepted
// and their texts kept.
struct Respostas {
    // The handler captures this, so the object must stay where it was built. modal is declared,
    // and so initialised, before the members its handler uses. That works because the handler
    // touches them only once a box opens, after construction has ended.
    explicit Respostas(QList<bool> sim)
        : modal(
              [this](QMessageBox *m) {
                  // The text is kept for questions as well as for plain messages, so textos.size()
                  // counts every box answered: two questions and one error make 3.
                  textos << m->text();
                  QAbstractButton *sim = nullptr;
                  QAbstractButton *nao = nullptr;
                  // Buttons are told apart by role and not by label or standard button, so the
                  // answer does not depend on the language shown.
                  for (QAbstractButton *b : m->buttons()) {
                      if (m->buttonRole(b) == QMessageBox::YesRole)
                          sim = b;
                      else if (m->buttonRole(b) == QMessageBox::NoRole)
                          nao = b;
                  }
                  // Only a box with both a Yes and a No button counts as a question. A box with OK
                  // alone leaves both pointers null and is accepted without using up an answer.
                  if (sim && nao) {
                      ++perguntas;
                      // Once the list is used up the answer is No, so a question the test did not
                      // expect is declined, yet still counted in perguntas.
                      const bool s = !respostas.isEmpty() && respostas.takeFirst();
                      (s ? sim : nao)->click();
                  } else {
                      m->accept();
                  }
              },
              QuandoModal<QMessageBox>::Sempre),
          respostas(std::move(sim))
    {
    }
    QuandoModal<QMessageBox> modal;
    QList<bool> respostas;
    QStringList textos;
    int perguntas = 0;
};

// Stands in for the program around the page: each hook records its call instead of acting, so a
// restore does not end the test process. The hooks capture this, so a Ganchos has to outlive the
// page that holds them, and the tests declare it first. Four hooks write to the same list, which
// lets a test check their order relative to each other.
struct Ganchos {
    int terminar = 0;
    QStringList ordem;
    QList<QUrl> urls;
    AcoesUtilitarios acoes()
    {
        AcoesUtilitarios a;
        a.terminar = [this]() { ++terminar; };
        a.abrirUrl = [this](const QUrl &u) {
            urls << u;
            return true;
        };
        a.estadoMudou = [this]() { ordem << "estado"; };
        a.verificarRestauroHistorico = [this]() { ordem << "historico"; };
        a.executarSincronizacao = [this]() { ordem << "sincronizar"; };
        a.abrirSeriesAt = [this]() { ordem << "series"; };
        return a;
    }
};

} // namespace

// Each test opens a shop of its own through BdTeste, so settings and users do not pass from one to
// the next. A slot ending in _data fills the rows for the slot of the same name, which then runs
// once for each row.
class TstUtilitarios : public QObject {
    Q_OBJECT
private slots:
    void dezCartoes();
    void operador_data();
    void operador();
    void backupSemNome();
    void reporRecusadoAntesDeEscolher();
    void reporDesistir_data();
    void reporDesistir();
    void reporBom();
    void reporFicheiroMau_data();
    void reporFicheiroMau();
    void reporLojaRecusas();
    void reporLoja();
    void reporLojaFalhaNaoApaga();
    void demoNaoFicaDesligado();
    void logSincronismo();
    void logsDetalhados();
};

void TstUtilitarios::dezCartoes()
{
    BdTeste b;
    PaginaUtilitarios p(&b.db(), {});
    QGridLayout *g = p.grelha();
    QCOMPARE(g->count(), 10);
    // Cards fill three columns row by row: i = 5 is row 1, column 2. Nine cards fill rows 0 to 2,
    // and the tenth stands alone at the start of row 3.
    for (int i = 0; i < 9; ++i)
        QVERIFY(g->itemAtPosition(i / 3, i % 3));
    QVERIFY(g->itemAtPosition(3, 0));
    QVERIFY(!g->itemAtPosition(3, 1));
    const QString emBreve = t("gestao.config_util_em_breve");
    int desligados = 0;
    // Cards still to come are recognised by their button text. Each must be disabled, and the
    // count makes sure that the loop found them at all.
    for (QPushButton *bt : p.findChildren<QPushButton *>())
        if (bt->text() == emBreve) {
            QVERIFY(!bt->isEnabled());
            ++desligados;
        }
    QCOMPARE(desligados, 2);
    QVERIFY(g->itemAtPosition(3, 0)->widget()->findChild<QLabel *>()->text() == t("gestao.config_util_recalc_stock"));
}

void TstUtilitarios::operador_data()
{
    QTest::addColumn<bool>("super");
    QTest::addColumn<bool>("sync");
    QTest::addColumn<bool>("demo");
    QTest::newRow("super, demo editavel") << true << false << true;
    QTest::newRow("outro operador") << false << false << false;
    // A super user on a synchronised shop: any lock seen on the demo box here comes from the sync
    // settings, not from the operator.
    QTest::newRow("super, loja sincronizada") << true << true << true;
}

void TstUtilitarios::operador()
{
    QFETCH(bool, super);
    QFETCH(bool, sync);
    QFETCH(bool, demo);
    BdTeste b;
    const int id = novoUtilizador(b, super);
    QVERIFY(id > 0);
    if (sync)
        QVERIFY(configurarSync(b));
    // The settings are written before the page is built, and the operator is set after, the order
    // in which the checks below expect them to show.
    QVERIFY(b.db().configSet("modo_demo", demo ? "1" : "0"));
    PaginaUtilitarios p(&b.db(), {});
    p.definirOperador(id);
    const QString aviso = super ? QString() : t("gestao.config_util_super_admin_aviso");
    auto *repor = p.findChild<QPushButton *>("botaoReporBackup");
    QCOMPARE(repor->isEnabled(), super);
    QCOMPARE(repor->text(), super ? t("gestao.config_util_repor_botao") : t("gestao.config_util_repor_bloqueado"));
    QCOMPARE(repor->toolTip(), aviso);
    for (const char *nome : {"botaoNovaSerie", "botaoReporLoja"}) {
        QCOMPARE(p.findChild<QPushButton *>(nome)->isEnabled(), super);
        QCOMPARE(p.findChild<QPushButton *>(nome)->toolTip(), aviso);
    }
    auto *chk = p.findChild<QCheckBox *>("chkModoDemo");
    QCOMPARE(chk->text(), t("demo.checkbox"));
    QCOMPARE(chk->isChecked(), demo);
    // The demo box needs both a super user and a shop without sync. When sync is configured its
    // tooltip names the central setting, and only otherwise does it show the super user notice.
    QCOMPARE(chk->isEnabled(), super && !sync);
    QCOMPARE(chk->toolTip(), sync ? t("demo.definido_central") : aviso);
    // Open to all.
    QVERIFY(p.findChild<QPushButton *>("botaoBackup")->isEnabled());
    QVERIFY(p.findChild<QPushButton *>("botaoSeriesAt")->isEnabled());
}

void TstUtilitarios::backupSemNome()
{
    BdTeste b;
    PaginaUtilitarios p(&b.db(), {});
    // Both handlers are in place before the click, because a modal dialog blocks inside click()
    // until something answers it.
    QuandoModal<QInputDialog> nome([](QInputDialog *d) {
        d->setTextValue(QString());
        d->accept();
    });
    QString texto;
    QuandoModal<QMessageBox> info([&](QMessageBox *m) {
        texto = m->text();
        m->accept();
    });
    p.findChild<QPushButton *>("botaoBackup")->click();
    // An empty name is accepted and still gives exactly one backup. The size check comes before
    // first(), which must not be called on an empty list.
    const QFileInfoList f = QDir(b.pasta() + "/backups").entryInfoList({"backup_*.sqlite"}, QDir::Files);
    QCOMPARE(f.size(), 1);
    QCOMPARE(texto, t("gestao.config_util_backup_ok", {{"caminho", f.first().absoluteFilePath()}}));
}

void TstUtilitarios::reporRecusadoAntesDeEscolher()
{
    BdTeste b;
    const int id = novoUtilizador(b, false);
    PaginaUtilitarios p(&b.db(), {});
    p.definirOperador(id);
    QuandoModal<QFileDialog> escolha([](QFileDialog *d) { d->reject(); });
    // Two Yes answers are ready, so a missing permission check would let the restore go on to the
    // file dialog. The single text and the count of 0 show that it stopped before either.
    Respostas r({true, true});
    p.reporBackupLocal();
    QCOMPARE(r.textos, QStringList{t("gestao.config_util_super_admin_aviso")});
    QCOMPARE(escolha.vistos, 0);
}

void TstUtilitarios::reporDesistir_data()
{
    QTest::addColumn<QList<bool>>("respostas");
    QTest::addColumn<bool>("escolhe");
    QTest::addColumn<int>("perguntas");
    // The restore asks, lets the user pick a file, then asks again. A No to the first question
    // ends it before the picker, so the escolhe value of this row has no effect.
    QTest::newRow("nao a primeira") << QList<bool>{false} << true << 1;
    QTest::newRow("cancela a escolha") << QList<bool>{true} << false << 1;
    QTest::newRow("nao a segunda") << QList<bool>{true, false} << true << 2;
}

void TstUtilitarios::reporDesistir()
{
    QFETCH(QList<bool>, respostas);
    QFETCH(bool, escolhe);
    QFETCH(int, perguntas);
    BdTeste b;
    const int id = novoUtilizador(b, true);
    QString backup, erro;
    QVERIFY(b.db().fazerBackupManual("x", backup, erro));
    // Written after the backup, so the backup lacks it. If the shop were replaced by mistake,
    // marca would be gone at the end.
    QVERIFY(b.exec("INSERT INTO config (chave, valor) VALUES ('marca', 'viva')"));
    Ganchos g;
    PaginaUtilitarios p(&b.db(), g.acoes());
    p.definirOperador(id);
    QuandoModal<QFileDialog> escolha(
        [&](QFileDialog *d) {
            if (escolhe) {
                escolher(d, backup);
            } else {
                d->reject();
            }
        },
        QuandoModal<QFileDialog>::Sempre);
    Respostas r(respostas);
    p.reporBackupLocal();
    QCOMPARE(r.perguntas, perguntas);
    QCOMPARE(g.terminar, 0);
    QCOMPARE(b.db().configStr("marca"), QStringLiteral("viva"));
    // The copy of the current shop is made only when it is about to be replaced, so giving up at
    // any of the three points leaves none behind.
    QVERIFY(QDir(b.pasta()).entryList({"loja.sqlite.bak_*"}).isEmpty());
}

void TstUtilitarios::reporBom()
{
    BdTeste b;
    const int id = novoUtilizador(b, true);
    QString backup, erro;
    QVERIFY(b.db().fazerBackupManual("antes", backup, erro));
    QVERIFY(b.exec("INSERT INTO config (chave, valor) VALUES ('marca', 'depois')"));
    Ganchos g;
    PaginaUtilitarios p(&b.db(), g.acoes());
    p.definirOperador(id);
    QuandoModal<QFileDialog> escolha([&](QFileDialog *d) {
        // The picker has to open in the folder where manual backups are written.
        QCOMPARE(QDir(d->directory()).absolutePath(), QFileInfo(backup).absolutePath());
        escolher(d, backup);
    });
    Respostas r({true, true});
    p.reporBackupLocal();
    QCOMPARE(r.perguntas, 2);
    // A successful restore asks the program to end, exactly once.
    QCOMPARE(g.terminar, 1);
    const QStringList copias = QDir(b.pasta()).entryList({"loja.sqlite.bak_*"});
    QCOMPARE(copias.size(), 1);
    // The last message must name the copy of the replaced shop, so the operator can find the old
    // data.
    QVERIFY2(r.textos.last().contains(copias.first()), qPrintable(r.textos.last()));
    // The shop is the backup's, blocked for sync.
    QCOMPARE(b.db().configStr("marca", "<absent>"), QStringLiteral("<absent>"));
    QCOMPARE(b.db().configStr("sync_bloqueado"), QStringLiteral("1"));
    QCOMPARE(b.db().configStr("sync_bloqueado_motivo"), QStringLiteral("backup"));
}

void TstUtilitarios::reporFicheiroMau_data()
{
    QTest::addColumn<QString>("caso");
    QTest::newRow("nao e base de dados") << "texto";
    QTest::newRow("gatilho plantado") << "gatilho";
    QTest::newRow("restauro de historico em curso") << "reserva";
}

void TstUtilitarios::reporFicheiroMau()
{
    QFETCH(QString, caso);
    BdTeste b;
    const int id = novoUtilizador(b, true);
    QString ficheiro, erro;
    // A file with a database's extension but plain text inside, placed among the real backups.
    if (caso == "texto") {
        ficheiro = b.pasta() + "/backups/falso.sqlite";
        QVERIFY(QDir().mkpath(b.pasta() + "/backups"));
        QFile f(ficheiro);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("isto não é uma loja");
    } else {
        // The trigger exists in the shop only while the backup is taken and is dropped afterwards,
        // so it is the chosen file that carries it, not the open shop.
        if (caso == "gatilho")
            QVERIFY(b.exec("CREATE TRIGGER plantado AFTER INSERT ON docs BEGIN DELETE FROM config; END"));
        QVERIFY(b.db().fazerBackupManual("x", ficheiro, erro));
        if (caso == "gatilho")
            QVERIFY(b.exec("DROP TRIGGER plantado"));
    }
    QVERIFY(b.exec("INSERT INTO config (chave, valor) VALUES ('marca', 'viva')"));
    Ganchos g;
    PaginaUtilitarios p(&b.db(), g.acoes());
    p.definirOperador(id);
    // Holds the write reservation on the shop connection during the attempt, as a running history
    // restore would.
    std::unique_ptr<ReservaEscrita> reserva;
    if (caso == "reserva")
        reserva = std::make_unique<ReservaEscrita>(b.db().ligacao());
    QuandoModal<QFileDialog> escolha(
        [&](QFileDialog *d) {
            escolher(d, ficheiro);
        },
        QuandoModal<QFileDialog>::Sempre);
    Respostas r({true, true});
    p.reporBackupLocal();
    QCOMPARE(g.terminar, 0);
    // A bad file is noticed only after both questions, so there are three boxes: two questions and
    // the error. A reservation already held is reported at once, in one box with no question.
    QCOMPARE(r.textos.size(), caso == "reserva" ? 1 : 3);
    if (caso == "reserva")
        QCOMPARE(r.textos.first(), t("sync.erro_escrita_em_curso"));
    reserva.reset();
    // Whatever the reason for the refusal, the shop keeps its data and is not left blocked for
    // sync.
    QCOMPARE(b.db().configStr("marca"), QStringLiteral("viva"));
    QVERIFY(b.db().configStr("sync_bloqueado") != QLatin1String("1"));
}

void TstUtilitarios::reporLojaRecusas()
{
    BdTeste b;
    const int outro = novoUtilizador(b, false);
    const int super = novoUtilizador(b, true);
    QVERIFY(b.exec("INSERT INTO config (chave, valor) VALUES ('marca', 'viva')"));
    // The client is attached but has no settings, so the second half reaches the configuration
    // check with an operator who has the right to reset.
    WebSyncClient ws(&b.db());
    PaginaUtilitarios p(&b.db(), {});
    p.definirWebSync(&ws);
    {
        p.definirOperador(outro);
        Respostas r({true, true});
        p.reporLoja();
        // The permission check comes first: the operator without rights gets the super user
        // notice, although sync is not configured either.
        QCOMPARE(r.textos, QStringList{t("gestao.config_util_super_admin_aviso")});
    }
    {
        // Without the back office configured: information, nothing asked.
        p.definirOperador(super);
        Respostas r({true, true});
        p.reporLoja();
        QCOMPARE(r.perguntas, 0);
        QCOMPARE(r.textos, QStringList{t("gestao.sync_nao_configurado_msg")});
    }
    QCOMPARE(b.db().configStr("marca"), QStringLiteral("viva"));
    QVERIFY(QDir(b.pasta()).entryList({"loja.sqlite.bak_*"}).isEmpty());
}

void TstUtilitarios::reporLoja()
{
    BdTeste b;
    const int super = novoUtilizador(b, true);
    QVERIFY(configurarSync(b));
    // These three settings start at values the reset has to change. Left unset, the checks at the
    // end could not tell a reset from a shop that never had them.
    QVERIFY(b.db().configSet("sync_bloqueado", "1"));
    QVERIFY(b.db().configSet("sync_bloqueado_motivo", "numeracao"));
    QVERIFY(b.db().configSet("sync_historico_verificado", "1"));
    WebSyncClient ws(&b.db());
    ws.carregarConfigDaBd();
    QVERIFY(ws.configurado());
    Ganchos g;
    PaginaUtilitarios p(&b.db(), g.acoes());
    p.definirWebSync(&ws);
    p.definirOperador(super);
    Respostas r({true, true});
    p.reporLoja();
    QCOMPARE(r.perguntas, 2);
    const QStringList copias = QDir(b.pasta()).entryList({"loja.sqlite.bak_*"});
    QCOMPARE(copias.size(), 1);
    QVERIFY(r.textos.last().contains(copias.first()));
    // utilizadores is in the list, so the reset also removes the super user who started it. The
    // table name is passed as the failure message to show which one kept rows.
    for (const char *tabela : {"docs", "artigos", "utilizadores", "zonas", "mesas", "series_at", "clientes"})
        QVERIFY2(b.valor(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabela)).toInt() == 0, tabela);
    QCOMPARE(b.valor("SELECT valor FROM config WHERE chave = 'sync_bloqueado_motivo'"), QVariant(QString()));
    QCOMPARE(b.db().configStr("sync_bloqueado"), QStringLiteral("0"));
    QCOMPARE(b.db().configStr("sync_historico_verificado"), QStringLiteral("0"));
    // The state is refreshed first, then the history check runs, and synchronisation comes last.
    // The exact comparison also shows that nothing ran twice and that the series page was not
    // opened.
    QCOMPARE(g.ordem, QStringList({"estado", "historico", "sincronizar"}));
}

void TstUtilitarios::reporLojaFalhaNaoApaga()
{
    BdTeste b;
    const int super = novoUtilizador(b, true);
    QVERIFY(configurarSync(b));
    // Makes the reset fail partway: SQLite refuses the delete on zonas when the trigger raises
    // ABORT.
    QVERIFY(b.exec("CREATE TRIGGER recusa BEFORE DELETE ON zonas BEGIN SELECT RAISE(ABORT, 'recusado'); END"));
    // SQLite triggers fire once per row, so without a row in zonas the delete would succeed and
    // nothing would be tested.
    QVERIFY(b.exec("INSERT INTO zonas (nome) VALUES ('Sala')"));
    const int utilizadores = b.valor("SELECT COUNT(*) FROM utilizadores").toInt();
    WebSyncClient ws(&b.db());
    ws.carregarConfigDaBd();
    QVERIFY(ws.configurado());
    Ganchos g;
    PaginaUtilitarios p(&b.db(), g.acoes());
    p.definirWebSync(&ws);
    p.definirOperador(super);
    Respostas r({true, true});
    p.reporLoja();
    // The copy is made before anything is deleted, so it exists, and is named in the last message,
    // even when the reset fails.
    const QStringList copias = QDir(b.pasta()).entryList({"loja.sqlite.bak_*"});
    QCOMPARE(copias.size(), 1);
    QVERIFY(r.textos.last().contains(copias.first()));
    // The users and the shop's sync identity are still there, so the failed delete did not leave
    // the shop half emptied.
    QCOMPARE(b.valor("SELECT COUNT(*) FROM utilizadores").toInt(), utilizadores);
    QCOMPARE(b.db().configStr("sync_loja_id"), QStringLiteral("4"));
    // A failed reset runs none of the follow-up steps, so no synchronisation starts on it.
    QVERIFY(g.ordem.isEmpty());
}

void TstUtilitarios::demoNaoFicaDesligado()
{
    BdTeste b;
    const int super = novoUtilizador(b, true);
    PaginaUtilitarios p(&b.db(), {});
    p.definirOperador(super);
    auto *chk = p.findChild<QCheckBox *>("chkModoDemo");
    QVERIFY(chk->isEnabled());
    Respostas r({false});
    // click() toggles the box before the page can ask its question. After the No, both the box and
    // the stored mode must be off.
    chk->click();
    QCOMPARE(r.perguntas, 1);
    QVERIFY(!chk->isChecked());
    QVERIFY(!b.db().modoDemo());
}

void TstUtilitarios::logSincronismo()
{
    BdTeste b;
    b.db().syncLogGravar("upload", false, "sem rede", -1);
    // One failed run and then 249 good ones make 250 entries, 50 more than the table shows. The
    // 200 newest are those with i from 49 to 248.
    for (int i = 0; i < 249; ++i)
        b.db().syncLogGravar("pull", true, "ok", i);
    PaginaUtilitarios p(&b.db(), {});
    int linhas = 0;
    QString estado, registos;
    QuandoModal<QDialog> dialogo("dialogoLogSincronismo", [&](QDialog *d) {
        auto *tab = d->findChild<QTableWidget *>("tabelaLogSincronismo");
        linhas = tab->rowCount();
        // Newest first: the failed run is the oldest, beyond the 200 shown.
        estado = tab->item(0, 2)->text();
        d->reject();
    });
    p.dialogoLogSincronismo();
    QCOMPARE(linhas, 200);
    QCOMPARE(estado, QStringLiteral("\u2705"));

    // A second shop holds the failed run alone, so that it lands in row 0 and its cells can be
    // read.
    BdTeste c;
    c.db().syncLogGravar("upload", false, "sem rede", -1);
    PaginaUtilitarios q(&c.db(), {});
    QuandoModal<QDialog> outro("dialogoLogSincronismo", [&](QDialog *d) {
        auto *tab = d->findChild<QTableWidget *>("tabelaLogSincronismo");
        estado = tab->item(0, 2)->text();
        registos = tab->item(0, 4)->text();
        d->reject();
    });
    q.dialogoLogSincronismo();
    QCOMPARE(estado, QStringLiteral("\u274C"));
    // The run was logged with -1 records, which the table shows as a dash and not as a number.
    QCOMPARE(registos, QStringLiteral("\u2014"));
}

void TstUtilitarios::logsDetalhados()
{
    QTemporaryDir pasta;
    const QString logs = pasta.path() + "/logs";
    // This installs a message handler for the whole process, not just for this page, which is why
    // the test undoes it at the end.
    instalarLogFicheiro(logs);
    BdTeste b;
    Ganchos g;
    {
        PaginaUtilitarios p(&b.db(), g.acoes());
        auto *chk = p.findChild<QCheckBox *>("chkLogsDetalhados");
        QVERIFY(!chk->isChecked());
        chk->click();
        QCOMPARE(b.db().configStr("logs_detalhados_ativo"), QStringLiteral("1"));
        // Written while detailed logging is on. The check that follows looks only for the day's
        // file, not for this line in it.
        qInfo("linha do teste");
        QVERIFY(QFile::exists(logs + "/app_" + QDate::currentDate().toString("yyyyMMdd") + ".log"));
        p.findChild<QPushButton *>("botaoPastaLogs")->click();
        // The folder button goes through the abrirUrl hook, so the test sees the address without
        // opening a file manager.
        QCOMPARE(g.urls, QList<QUrl>{QUrl::fromLocalFile(logs)});
        chk->click();
        QCOMPARE(b.db().configStr("logs_detalhados_ativo"), QStringLiteral("0"));
    }
    // Both settings outlive the page and the shop. Detail is switched off and Qt's default handler
    // put back before pasta goes out of scope and removes the log folder.
    definirLogDetalhado(false);
    qInstallMessageHandler(nullptr);
}

// Supplies main() with the application object that widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstUtilitarios)
#include "tst_utilitarios.moc"
