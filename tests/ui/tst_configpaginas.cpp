// The peripherals, zones and tables, utilities, interface and purchases-and-
// stock pages inside the management screen: each card opens its page, the
// buttons open their dialogs, and a login in English re-texts the pages.
#include "TestSupport.h"
#include "PercursoGestao.h"
#include "UiTeste.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "sync/WebSyncClient.h"
#include "i18n/I18n.h"
#include "ui/MainWindow.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/gestao/PaginaConfigComprasStock.h"
#include "ui/gestao/PaginaConfigInterface.h"
#include "ui/gestao/PaginaConfigPerifericos.h"
#include "ui/gestao/PaginaUtilitarios.h"
#include "ui/gestao/PaginaZonasMesas.h"
#include "ui/login/LoginWidget.h"
#include "ui/mesas/MesasWidget.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QtTest>

class TstConfigPaginas : public QObject {
    Q_OBJECT
private slots:
    // By Qt's default the application quits when its last visible window closes, which could end
    // the event loops that later waits rely on.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init() { I18n::carregarIdioma(nullptr); }
    void paginasPelaJanela();
};

void TstConfigPaginas::paginasPelaJanela()
{
    // The order of the locals matters: the database is declared before the window, so it is
    // destroyed after the window that holds a pointer to it.
    BdTeste t;
    // Rui has no language of his own and opens the page; Bea carries 'en' and is kept for the
    // login at the end. Both are super users, so the later login changes the language and not the
    // rights.
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo, super_user, papel, idioma) VALUES "
                   "(11, 'Bea', '975311', 1, 1, 1, NULL, 'en'), (12, 'Rui', '135799', 1, 1, 1, NULL, NULL)"));
    t.db().seriesEmFalta();
    QVERIFY(t.exec("UPDATE series_at SET cod_validacao = 'REGISTADA1', ativa = 1"));
    AppFiscal::carregar(&t.db());
    MainWindow w(&t.db());
    w.resize(1366, 768);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    GestaoWidget *g = nullptr;
    auto *pilha = abrirConfiguracoes(w, 12, "Rui", &g);
    QVERIFY(pilha);

    // Card n shows the page of that card.
    const QList<QPair<int, QWidget *>> paginas{{3, g->findChild<PaginaConfigPerifericos *>()},
                                              {4, g->findChild<PaginaZonasMesas *>()},
                                              {5, g->findChild<PaginaUtilitarios *>()},
                                              {7, g->findChild<PaginaConfigInterface *>()},
                                              {8, g->findChild<PaginaConfigComprasStock *>()}};
    // The pages were looked up before any click, so they must already exist once the hub is open;
    // the check on the pointer stops the test before a null one is used.
    for (const auto &[n, pagina] : paginas) {
        QVERIFY(pagina);
        g->findChild<QPushButton *>(QStringLiteral("cartaoConfig%1").arg(n))->click();
        // isAncestorOf is false for a widget and itself, so this holds only when the stack's
        // current entry is a container around the page.
        QVERIFY(pilha->currentWidget()->isAncestorOf(pagina));
        QVERIFY(pagina->isVisible());
    }

    // The utilities' buttons open their dialogs; a super user may restore.
    g->findChild<QPushButton *>("cartaoConfig5")->click();
    auto *util = g->findChild<PaginaUtilitarios *>();
    QVERIFY(util->findChild<QPushButton *>("botaoReporBackup")->isEnabled());
    {
        // The watcher must exist before the click, because a modal dialog keeps click() from
        // returning until the handler has rejected it. The block's scope ends this watcher before
        // the next is made.
        QuandoModal<QDialog> series(QStringLiteral("dialogoSeriesAt"), [](QDialog *d) { d->reject(); });
        util->findChild<QPushButton *>("botaoSeriesAt")->click();
        QCOMPARE(series.vistos, 1);
    }
    {
        QuandoModal<QDialog> log(QStringLiteral("dialogoLogSincronismo"), [](QDialog *d) { d->reject(); });
        util->findChild<QPushButton *>("botaoLogSincronismo")->click();
        QCOMPARE(log.vistos, 1);
    }
    {
        // Matched by dialog class alone, with no object name. Rejecting it cancels the backup at
        // this question.
        QuandoModal<QInputDialog> nome([](QInputDialog *d) { d->reject(); });
        util->findChild<QPushButton *>("botaoBackup")->click();
        QCOMPARE(nome.vistos, 1);
    }

    // The zone and table dialogs open from their buttons once a back office is set.
    WebSyncClient cliente(&t.db());
    cliente.configurar(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("chave"), 3);
    g->definirWebSync(&cliente);
    g->findChild<QPushButton *>("cartaoConfig4")->click();
    auto *zonas = g->findChild<PaginaZonasMesas *>();
    for (const char *botao : {"botaoNovaZona", "botaoNovaMesa"}) {
        QuandoModal<QDialog> dialogo(QString::fromLatin1(botao) == "botaoNovaZona" ? QStringLiteral("dialogoZona")
                                                                                  : QStringLiteral("dialogoMesa"),
                                     [](QDialog *d) { d->reject(); });
        zonas->findChild<QPushButton *>(botao)->click();
        QCOMPARE(dialogo.vistos, 1);
    }

    // An English login re-texts the pages.
    emit w.findChild<LoginWidget *>()->loginSucesso(11, "Bea");
    // Reads the English table directly, so the expected texts do not depend on which language is
    // current.
    const auto en = [](const char *chave) { return I18n::tabelaEn().value(QLatin1String(chave)); };
    QCOMPARE(g->findChild<PaginaConfigInterface *>()->chkPressaoLonga()->text(), en("gestao.config_interface_pl_ativo"));
    QCOMPARE(g->findChild<PaginaConfigPerifericos *>()->abas()->tabText(3), en("gestao.config_tab_balancas"));
    // util and zonas were fetched before the login, so the existing widgets themselves must have
    // changed their text.
    QCOMPARE(util->findChild<QPushButton *>("botaoBackup")->text(), en("gestao.config_util_backup_botao"));
    QCOMPARE(util->findChild<QCheckBox *>("chkLogsDetalhados")->text(), en("gestao.config_util_logs_toggle"));
    QCOMPARE(zonas->separadores()->tabText(1), en("gestao.config_tab_mesas"));
    QCOMPARE(zonas->findChild<QPushButton *>("botaoNovaZona")->text(), en("gestao.nova_zona"));
    // cliente is declared after the window and so is destroyed before it; without this call the
    // page would still point to a client that is gone.
    g->definirWebSync(nullptr);
    I18n::carregarIdioma(nullptr);
}

QTEST_MAIN(TstConfigPaginas)
#include "tst_configpaginas.moc"
