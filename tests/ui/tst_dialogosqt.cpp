// Qt's own dialogs as the program shows them: their texts in the operator's
// language (Qt's translations, switched with it), and touch-sized, with their
// fields on the keypads.
#include "EcraOffscreen.h"
#include "TestSupport.h"
#include "UiTeste.h"
#include "VerificacaoEcra.h"

#include "db/DatabaseManager.h"

#include "i18n/I18n.h"
#include "i18n/TraducoesQt.h"
#include "ui/impressao/EscolhaFicheiro.h"
#include "ui/impressao/EscolhaImpressora.h"
#include "ui/teclados/AlfanumericoKeypadDialog.h"
#include "ui/teclados/NumericKeypadDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

namespace {

QString semAtalho(QString texto)
{
    return texto.remove(QLatin1Char('&'));
}

QAbstractButton *botaoDaCaixa(QDialogButtonBox *caixa, QDialogButtonBox::ButtonRole papel)
{
    const auto botoes = caixa->buttons();
    for (QAbstractButton *b : botoes)
        if (caixa->buttonRole(b) == papel)
            return b;
    return nullptr;
}

// Centred on the screen, within a pixel or two of rounding.
bool centrado(const QWidget *w)
{
    const QPoint d = w->frameGeometry().center() - w->screen()->availableGeometry().center();
    return qAbs(d.x()) <= 2 && qAbs(d.y()) <= 2;
}

// The rows of a list as drawn, the lowest first.
int linhaMaisBaixa(const QAbstractItemView *v)
{
    int menor = INT_MAX;
    const QAbstractItemModel *m = v->model();
    for (int l = 0; l < m->rowCount(v->rootIndex()); ++l) {
        const QRect r = v->visualRect(m->index(l, 0, v->rootIndex()));
        if (!r.isEmpty())
            menor = qMin(menor, r.height());
    }
    return menor;
}

} // namespace

class TstDialogosQt : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void textosDoGravarNaLingua_data();
    void textosDoGravarNaLingua();
    void catalogoEmFalta();
    void gravarAoToque();
    void imprimirAoToque();

private:
    BdTeste t;
    QTemporaryDir pasta;
};

// The program's start: the shop's language, and Qt's with it.
void TstDialogosQt::initTestCase()
{
    I18n::carregarIdioma(nullptr);
}

// Each row logs an operator in, as the login does, after the row before:
// the languages switch pt → en → nl → pt. The buttons of the save dialog and
// the question it asks before it replaces a file follow.
void TstDialogosQt::textosDoGravarNaLingua_data()
{
    QTest::addColumn<QString>("idioma");
    QTest::addColumn<QString>("gravar");
    QTest::addColumn<QString>("cancelar");
    QTest::addColumn<QString>("pergunta");
    QTest::addColumn<QStringList>("simNao");
    const QStringList pt{QStringLiteral("Sim"), QString::fromUtf8("Não")};
    QTest::newRow("pt") << "pt" << "Gravar" << "Cancelar" << QString::fromUtf8("saft.xml já existe.\nDeseja substituir?")
                        << pt;
    QTest::newRow("en") << "en" << "Save" << "Cancel" << "saft.xml already exists.\nDo you want to replace it?"
                        << QStringList{"Yes", "No"};
    QTest::newRow("nl") << "nl" << "Opslaan" << "Annuleren" << "saft.xml bestaat al.\nWilt u het vervangen?"
                        << QStringList{"Ja", "Nee"};
    QTest::newRow("pt de novo") << "pt" << "Gravar" << "Cancelar"
                                << QString::fromUtf8("saft.xml já existe.\nDeseja substituir?") << pt;
}

void TstDialogosQt::textosDoGravarNaLingua()
{
    QFETCH(QString, idioma);
    QVERIFY(t.valido() && pasta.isValid());
    QVERIFY(t.exec(QStringLiteral("DELETE FROM utilizadores WHERE id = 20")));
    QVERIFY(t.exec(QStringLiteral("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo, idioma) "
                                  "VALUES (20, 'Op', '135790', 1, 1, '%1')").arg(idioma)));
    // The shop speaks Dutch: only the operator's language can give pt or en.
    QVERIFY(t.db().configSet(QStringLiteral("idioma"), QStringLiteral("nl")));
    I18n::aplicarIdiomaUtilizador(&t.db(), 20);
    QCOMPARE(I18n::linguaAtual(), idioma);

    const QString ficheiro = QDir(pasta.path()).filePath(QStringLiteral("saft.xml"));
    QFile f(ficheiro);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    QString gravar, cancelar, pergunta;
    QStringList simNao;
    QuandoModal<QFileDialog> escolha(QStringLiteral("saftGravar"), [&](QFileDialog *d) {
        auto *caixa = d->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        QVERIFY(caixa);
        gravar = semAtalho(botaoDaCaixa(caixa, QDialogButtonBox::AcceptRole)->text());
        cancelar = semAtalho(botaoDaCaixa(caixa, QDialogButtonBox::RejectRole)->text());
        QuandoModal<QMessageBox> substituir([&](QMessageBox *m) {
            pergunta = m->text();
            simNao << semAtalho(m->button(QMessageBox::Yes)->text()) << semAtalho(m->button(QMessageBox::No)->text());
            m->button(QMessageBox::No)->click();
        });
        QMetaObject::invokeMethod(d, "accept");
        // "No" keeps the dialog open on the same name.
        QVERIFY(d->isVisible());
        d->reject();
    });
    const QString escolhido = EscolhaFicheiro::escolherGravar(nullptr, QStringLiteral("SAF-T"), ficheiro,
                                                              QStringLiteral("SAF-T (*.xml)"), QStringLiteral("saftGravar"));
    QVERIFY(escolhido.isEmpty());
    QTEST(gravar, "gravar");
    QTEST(cancelar, "cancelar");
    QTEST(pergunta, "pergunta");
    QTEST(simNao, "simNao");
}

// A language whose catalogue is missing shows Qt's texts in English and says
// so in one log line, once; English needs no catalogue.
void TstDialogosQt::catalogoEmFalta()
{
    QTemporaryDir vazia;
    QVERIFY(vazia.isValid());
    const auto linhas = [](const CapturaLog &log) {
        return log.mensagens().filter(QString::fromUtf8("traduções do Qt em falta")).size();
    };
    {
        CapturaLog log;
        QVERIFY(TraducoesQt::aplicar(QStringLiteral("nl")));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuleren"));
        QVERIFY(!TraducoesQt::aplicar(QStringLiteral("nl"), vazia.path()));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        QCOMPARE(linhas(log), 1);
        QVERIFY(log.contem(QStringLiteral("qtbase_nl")));
        // Back and again: no second line for the same language and folder.
        QVERIFY(TraducoesQt::aplicar(QStringLiteral("pt")));
        QVERIFY(!TraducoesQt::aplicar(QStringLiteral("nl"), vazia.path()));
        QVERIFY(TraducoesQt::aplicar(QStringLiteral("en"), vazia.path()));
        QCOMPARE(linhas(log), 1);
    }
    QVERIFY(TraducoesQt::aplicar(I18n::linguaAtual()));
}

// The save dialog: centred, its file rows, places and list of types a
// finger's height, its buttons and fields too (the screen list's layout
// check).
void TstDialogosQt::gravarAoToque()
{
    QVERIFY(pasta.isValid());
    // More files than the screen holds: the list scrolls, the dialog keeps
    // the size it was given.
    for (int i = 0; i < 40; ++i) {
        QFile f(QDir(pasta.path()).filePath(QStringLiteral("f%1.pdf").arg(i, 2, 10, QLatin1Char('0'))));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QString erro;
    const QStringList familias = familiasInstaladas(&erro);
    QVERIFY2(erro.isEmpty(), qPrintable(erro));
    QStringList problemas;
    int linhaFicheiro = 0, linhaLugar = 0, linhaTipo = 0;
    bool noCentro = false;
    QuandoModal<QFileDialog> escolha(QStringLiteral("gravarToque"), [&](QFileDialog *d) {
        auto *lista = d->findChild<QTreeView *>(QStringLiteral("treeView"));
        if (lista && lista->isVisible()
            && QTest::qWaitFor([&] { return lista->model()->rowCount(lista->rootIndex()) == 40; }, 30000))
            linhaFicheiro = linhaMaisBaixa(lista);
        linhaLugar = linhaMaisBaixa(d->findChild<QListView *>(QStringLiteral("sidebar")));
        // The list of file types opens with rows a finger's height.
        auto *tipos = d->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        tipos->showPopup();
        linhaTipo = linhaMaisBaixa(tipos->view());
        tipos->hidePopup();
        // Whatever asks the layouts again (a list filled late, a style
        // polished) leaves the size as it was given.
        for (QAbstractItemView *v : d->findChildren<QAbstractItemView *>())
            v->updateGeometry();
        QTest::qWait(50);
        noCentro = centrado(d);
        problemas = verificarEcra(d, {}, familias);
        const QRect area = d->screen()->availableGeometry();
        if (d->height() > area.height() * 6 / 7 || d->width() > area.width() * 4 / 5)
            problemas << QStringLiteral("the dialog grew to %1x%2").arg(d->width()).arg(d->height());
        // Qt caps its tool buttons at 22 px: grown past it, they must not
        // reach into the list below them.
        const int lista0 = d->findChild<QWidget *>(QStringLiteral("splitter"))->geometry().top();
        for (QToolButton *b : d->findChildren<QToolButton *>())
            if (b->isVisible() && b->parentWidget() == d && b->geometry().bottom() >= lista0)
                problemas << QStringLiteral("%1 reaches into the list").arg(b->objectName());
        d->reject();
    });
    QVERIFY(EscolhaFicheiro::escolherGravar(nullptr, QStringLiteral("PDF"), QDir(pasta.path()).filePath("d.pdf"),
                                            QStringLiteral("PDF (*.pdf)"), QStringLiteral("gravarToque"))
                .isEmpty());
    QVERIFY2(problemas.isEmpty(), qPrintable(problemas.join(QLatin1Char('\n'))));
    QVERIFY2(linhaFicheiro >= 44, qPrintable(QString::number(linhaFicheiro)));
    QVERIFY2(linhaLugar >= 44, qPrintable(QString::number(linhaLugar)));
    QVERIFY2(linhaTipo >= 44, qPrintable(QString::number(linhaTipo)));
    QVERIFY(noCentro);
}

// The print dialog with its options open, as the tap on "Opções >>" leaves
// it (no pass of the event loop between), over the program's full-screen
// window, and the printer's properties and the choice of a file over it:
// everything a finger's height, inside the screen and centred; the copies and
// the pages show their numbers and are typed on the keypad.
void TstDialogosQt::imprimirAoToque()
{
    QString erro;
    const QStringList familias = familiasInstaladas(&erro);
    QVERIFY2(erro.isEmpty(), qPrintable(erro));
    QWidget fundo;
    fundo.setGeometry(QGuiApplication::primaryScreen()->geometry());
    fundo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fundo));
    QStringList problemas;
    bool noCentro = false, propriedades = false, ficheiroAoToque = false;
    QuandoModal<QPrintDialog> escolha([&](QPrintDialog *d) {
        auto *caixa = d->findChild<QDialogButtonBox *>();
        QVERIFY(caixa);
        QAbstractButton *opcoes = botaoDaCaixa(caixa, QDialogButtonBox::ResetRole);
        QVERIFY(opcoes);
        opcoes->click();
        noCentro = centrado(d);
        problemas = verificarEcra(&fundo, {}, familias);

        // "Páginas de" takes the pages' numbers.
        auto *paginas = d->findChild<QRadioButton *>(QStringLiteral("printRange"));
        QVERIFY(paginas);
        paginas->click();
        const QList<QPair<QString, int>> campos{
            {QStringLiteral("copies"), 3}, {QStringLiteral("from"), 2}, {QStringLiteral("to"), 5}};
        for (const auto &[nome, valor] : campos) {
            auto *campo = d->findChild<QSpinBox *>(nome);
            QVERIFY2(campo && campo->isVisible() && campo->isEnabled(), qPrintable(nome));
            const int n = valor;
            QuandoModal<NumericKeypadDialog> teclado([n](NumericKeypadDialog *k) {
                QTest::keyClicks(k, QString::number(n));
                QTest::keyClick(k, Qt::Key_Return);
            });
            QTest::mouseClick(campo->findChild<QLineEdit *>(), Qt::LeftButton);
            QVERIFY2(teclado.vistos == 1, qPrintable(nome));
            QCOMPARE(campo->value(), valor);
        }
        problemas += verificarEcra(&fundo, {}, familias);

        QuandoModal<QDialog> sobre([&](QDialog *p) {
            propriedades = true;
            QCoreApplication::processEvents();
            problemas += verificarEcra(&fundo, {}, familias);
            if (!centrado(p))
                problemas << QStringLiteral("the printer's properties are not centred");
            p->reject();
        });
        if (auto *b = d->findChild<QPushButton *>(QStringLiteral("properties")))
            b->click();

        // Its choice of a file is the program's file dialog as well.
        QuandoModal<QFileDialog> ficheiro([&](QFileDialog *f) {
            ficheiroAoToque = centrado(f) && linhaMaisBaixa(f->findChild<QListView *>(QStringLiteral("sidebar"))) >= 44;
            problemas += verificarEcra(&fundo, {}, familias);
            f->reject();
        });
        if (auto *b = d->findChild<QToolButton *>(QStringLiteral("fileBrowser")))
            b->click();
        d->reject();
    });
    QPrinter impressora(QPrinter::HighResolution);
    QVERIFY(!EscolhaImpressora::escolher(impressora, &fundo, QStringLiteral("Teste")));
    QCOMPARE(escolha.vistos, 1);
    problemas.removeDuplicates();
    QVERIFY2(problemas.isEmpty(), qPrintable(problemas.join(QLatin1Char('\n'))));
    QVERIFY(noCentro);
    QVERIFY(propriedades);
    QVERIFY(ficheiroAoToque);
}

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    usarEcraOffscreen(dir);
    QApplication app(argc, argv);
    TstDialogosQt t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_dialogosqt.moc"
