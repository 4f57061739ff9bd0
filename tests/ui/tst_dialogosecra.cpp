// Dialogs inside the real main window on a 1366 x 768 screen (or the size in
// TARVELO_ECRA): each opens inside the screen's available area, centred over
// the main window, and content taller than the screen scrolls inside it.
#include "EcraOffscreen.h"
#include "PercursoEcras.h"

#include "../guias/ApoioGuias.h"

#include "catalogo/GrupoOpcoesArtigo.h"
#include "db/DatabaseManager.h"
#include "guias/Guia.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/guias/FormGuia.h"
#include "ui/layout/DialogoNoEcra.h"
#include "ui/tabelas/TabelasWidget.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Where a dialog showed, taken while it is open.
struct Vista {
    // Stays false when no dialog of the expected name opened; the other fields then hold only
    // their defaults.
    bool vista = false;
    QRect quadro;
    QRect area;
    bool rolagem = false;      // its content scrolls
    int conteudoAltura = 0;    // what the content asks for
};

// Arms the handler before calling abrir(), since a modal dialog blocks there until it closes. The
// handler runs while the dialog is open, fills v by reference and rejects the dialog, which lets
// abrir() return.
Vista verAoAbrir(const std::function<void()> &abrir, const QString &nome)
{
    Vista v;
    QuandoModal<QDialog> quando(nome, [&v](QDialog *d) {
        v.vista = true;
        v.quadro = d->frameGeometry();
        v.area = d->screen()->availableGeometry();
        // Direct children only, so a scroll area deeper in the dialog's own content is not taken
        // for the one around it. A dialog without one keeps rolagem false and conteudoAltura 0.
        auto *area = d->findChild<QScrollArea *>(QStringLiteral("rolagemDialogo"), Qt::FindDirectChildrenOnly);
        if (area && area->widget()) {
            // The bar's maximum rises above 0 only when the content is taller than the viewport.
            v.rolagem = area->verticalScrollBar()->maximum() > 0;
            v.conteudoAltura = area->widget()->minimumSizeHint().height();
        }
        d->reject();
    });
    abrir();
    return v;
}

} // namespace

class TstDialogosEcra : public QObject {
    Q_OBJECT
private slots:
    // Closing a row's last window must not quit the application while later rows still need its
    // event loop.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void dialogo_data();
    void dialogo();
};

void TstDialogosEcra::dialogo_data()
{
    // "caso" picks the branch in dialogo(), where a value other than the four it tests for falls
    // through to the tall dialog. "nome" must equal the object name of the dialog that branch
    // opens.
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<bool>("rola"); // the content is taller than the screen at 1366 x 768
    QTest::newRow("option group with many options") << "grupo" << "dialogoGrupo" << false;
    QTest::newRow("article editor") << "artigo" << "dialogoArtigo" << false;
    QTest::newRow("AT series") << "series" << "dialogoSeriesAt" << false;
    QTest::newRow("transport-document form") << "guia" << "formGuia" << false;
    QTest::newRow("a dialog three screens tall") << "alto" << "dialogoAlto" << true;
}

void TstDialogosEcra::dialogo()
{
    QFETCH(QString, caso);
    QFETCH(QString, nome);
    QFETCH(bool, rola);
    Percurso p(true, [&caso](LojaEcras &l) {
        if (caso != QLatin1String("guia"))
            return;
        AppFiscal::carregar(&l.db());
        QVERIFY(registarSeriesTeste(l.t, {{6, QStringLiteral("GT")}, {7, QStringLiteral("GA")}}));
        QVERIFY(l.t.exec("UPDATE series_at SET cod_validacao = 'REGISTADA1', ativa = 1"));
        QVERIFY(l.db().configSet("armazens_rede_json", QString::fromUtf8(ApoioGuias::kRede)));
    });
    p.mesas();
    auto *tabelas = p.janela->findChild<TabelasWidget *>();
    auto *gestao = p.janela->findChild<GestaoWidget *>();
    // The cases open their dialogs from either widget, so both get the operator, the same 10 that
    // FormGuia is given.
    tabelas->definirOperador(10);
    gestao->definirOperador(10);

    Vista v;
    if (caso == QLatin1String("grupo")) {
        GrupoOpcoesArtigo g;
        g.nome = QStringLiteral("Extras");
        g.selecao_max = 3;
        // Even with 25 options the row expects rola false: the dialog as a whole must fit without
        // scrolling.
        for (int i = 0; i < 25; ++i)
            g.itens << OpcaoGrupo{0, QStringLiteral("Opção %1").arg(i + 1), 0.5, false};
        v = verAoAbrir([&] { tabelas->editarGrupoOpcoes(g); }, nome);
    } else if (caso == QLatin1String("artigo")) {
        v = verAoAbrir([&] { tabelas->editarArtigoPorId(6); }, nome);
    } else if (caso == QLatin1String("series")) {
        v = verAoAbrir([&] { gestao->dialogoSeriesAt(); }, nome);
    } else if (caso == QLatin1String("guia")) {
        QList<GuiaLinha> linhas;
        for (int i = 0; i < 30; ++i) {
            GuiaLinha l;
            l.artigo_id = 1;
            l.codigo = QStringLiteral("S1");
            l.descricao = QStringLiteral("Linha %1").arg(i + 1);
            l.quantidade = 1;
            l.unidade = QStringLiteral("un");
            linhas << l;
        }
        // The form lives on the lambda's stack: exec() holds it there until the handler has
        // measured and rejected it.
        v = verAoAbrir([&] {
            FormGuia f(gestao, &p.db(), 10, QStringLiteral("GT"), linhas, nullptr, {});
            f.exec();
        }, nome);
    } else {
        // A plain dialog that builds no scroll area itself: the row passes only if showing it puts
        // its content inside one named "rolagemDialogo".
        v = verAoAbrir([&] {
            QDialog d(gestao);
            d.setObjectName(QStringLiteral("dialogoAlto"));
            auto *l = new QVBoxLayout(&d);
            for (int i = 0; i < 40; ++i) {
                auto *b = new QPushButton(QStringLiteral("Linha %1").arg(i + 1), &d);
                // 40 buttons of 56 px need 2240 px before spacing and margins, nearly three times
                // 768.
                b->setMinimumHeight(56);
                l->addWidget(b);
            }
            d.exec();
        }, nome);
    }
    // Checked first, as the geometry below means nothing if the dialog never opened.
    QVERIFY2(v.vista, qPrintable(nome + QStringLiteral(" did not open")));
    QVERIFY2(v.area.contains(v.quadro), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                                        .arg(nome)
                                                        .arg(v.quadro.x())
                                                        .arg(v.quadro.y())
                                                        .arg(v.quadro.width())
                                                        .arg(v.quadro.height())));
    const QPoint centro = p.janela->frameGeometry().center();
    // QRect::center() rounds to whole pixels (a 1366 px wide window at x 0 gives 682), so one
    // pixel of difference is allowed.
    QVERIFY2(qAbs(v.quadro.center().x() - centro.x()) <= 1 && qAbs(v.quadro.center().y() - centro.y()) <= 1,
             qPrintable(QStringLiteral("%1 centred at %2,%3").arg(nome).arg(v.quadro.center().x()).arg(v.quadro.center().y())));
    // Content taller than the area scrolls inside the dialog; shorter content does not.
    if (Percurso::tamanho().height() <= 768)
        QCOMPARE(v.rolagem, rola);
    // Holds at any screen size: a dialog may scroll only when its content's minimum height exceeds
    // the dialog's whole frame, not because it was made smaller than needed.
    if (v.rolagem)
        QVERIFY(v.conteudoAltura > v.quadro.height());
}

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    // Must come before QApplication, whose constructor loads the platform plugin. The folder is
    // declared first so that it outlives the application.
    usarEcraOffscreen(dir);
    QApplication app(argc, argv);
    TstDialogosEcra t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_dialogosecra.moc"
