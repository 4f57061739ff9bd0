/*
 * Drives the modal dialogs for fiscal series, certificates and web service credentials against a
 * test database, then checks which windows opened, what they said and what was stored. A dialog
 * method blocks until its windows close, so a test first queues actions in ModaisPorOrdem; they
 * are applied to the modal windows in opening order, and the windows seen are kept for the checks
 * afterwards. The new-series dialog gets its proposal and its answer from a fake source, so its
 * tests decide what the server says, while the local source is tested directly. AppFiscal and I18n
 * are shared by the whole process, so they are loaded from the test's own database where a test
 * depends on them.
 */
#include "../ui/UiTeste.h"
#include "TestSupport.h"

#include "fiscal/SerieAt.h"
#include "at/ATSeriesWebService.h"
#include "at/CredenciaisAT.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "sync/FonteNovaSerieLocal.h"
#include "ui/MainWindow.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/gestao/ValidacaoSerieAt.h"
#include "ui/login/LoginWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryFile>
#include <QtTest>

#include <functional>

namespace {

// Compares the whole visible text, so callers pass the same I18n key that the dialog uses. When no
// button matches, QFAIL records the failure but returns from this helper alone: the calling action
// goes on and the window has not been clicked.
void clicarTexto(QWidget *w, const QString &texto)
{
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
        if (b->text() == texto) {
            // Return straight after the click, because its slots may close the window and a second
            // button with the same text must not be pressed.
            b->click();
            return;
        }
    QFAIL(qPrintable("sem botão " + texto));
}

// Closes a message box, then the dialog behind it (noting it was still open).
void fecharCaixaEDialogo(QWidget *caixa, bool *dialogoAberto)
{
    // The dialog is found through the box's parent, so this works only for a box created with that
    // dialog as its parent; otherwise dlg is null and the flag becomes false.
    auto *dlg = qobject_cast<QDialog *>(caixa->parentWidget());
    // Read the visibility before anything is closed, as the rejection below would hide the dialog.
    if (dialogoAberto)
        *dialogoAberto = dlg && dlg->isVisible();
    static_cast<QDialog *>(caixa)->accept();
    if (dlg)
        dlg->reject();
}

// Types the file's full path into the dialog and accepts it.
void escolherNoDialogo(QFileDialog *d, const QString &caminho)
{
    // The object name is that of the name field in Qt's own widget file dialog. The lookup gives
    // null if that field does not exist, which the check below reports.
    auto *nome = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(nome);
    nome->setText(caminho);
    // QFileDialog makes accept() protected, while in QDialog it is public. The call is virtual, so
    // going through the base class still runs the file dialog's own handling of the typed path.
    static_cast<QDialog *>(d)->accept();
}

// The tests refer to these two by id: 20 is an ordinary operator and 21 a super user.
void criarOperadores(BdTeste &t)
{
    QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, usa_pos, ativo, super_user) VALUES "
                   "(20, 'Caixa', '246810', 1, 1, 0), (21, 'Dono', '975311', 1, 1, 1)"));
}

// Proposal and start from a fixture, recording the letters asked for.
class FonteFalsa : public FonteNovaSerie {
public:
    // Both maps have to be filled before the dialog opens, because the overrides hand them back
    // unchanged.
    QVariantMap proposta;
    QVariantMap resposta;
    QStringList pedidas;
    QVariantMap novaSeriePropostaQml() override { return proposta; }
    QVariantMap iniciarNovaSerieQml(const QString &letra) override
    {
        // Recorded before answering, so a letter that the answer refuses still counts as asked
        // for.
        pedidas << letra;
        return resposta;
    }
};

// The current series ends in B and C is suggested, yet D is already used. That gap lets a test
// tell a letter below the minimum (B) from one above it that is taken (D).
QVariantMap propostaC()
{
    return {{"ok", true}, {"prefixo", "26LJ1"}, {"serieAtual", "26LJ1B"}, {"letraSugerida", "C"},
            {"usadas", QStringList{"A", "B", "D"}}};
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data supplies the rows for the slot
// of the same name, which then runs once per row with new local objects.
class TstSeriesAt : public QObject {
    Q_OBJECT

private slots:
    // Closing the last visible window would otherwise quit the application, and that would also
    // end the event loops in which later dialogs run.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    // Runs before each test and each data row, and loads the fiscal module without a database, so
    // that a row such as "MZ" does not leave its module to the next one.
    void init() { AppFiscal::carregar(nullptr); }

    // ---- the check after login ----
    void verificacao_data()
    {
        // The case name selects the database setup in verificacao(); the other columns hold who is
        // logged in, what is clicked and what should be seen.
        QTest::addColumn<QString>("caso");
        QTest::addColumn<int>("operador");
        QTest::addColumn<QStringList>("botoes"); // texts clicked on the boxes, in order
        QTest::addColumn<QStringList>("classes"); // modal windows seen, in order
        // The series name is known only once the test database exists, so the expected text
        // carries "@" and verificacao() puts the real series in its place.
        QTest::addColumn<QString>("primeiroTexto");
        // An empty class list means that no window at all may open, even for a super user.
        QTest::newRow("terminal de demonstracao") << "demo" << 21 << QStringList() << QStringList() << "";
        QTest::newRow("outro modulo fiscal") << "MZ" << 21 << QStringList() << QStringList() << "";
        QTest::newRow("series registadas") << "registadas" << 21 << QStringList() << QStringList() << "";
        // A new shop: nothing was ever registered, so the series must be registered first.
        QTest::newRow("nao super user")
            << "nova" << 20 << QStringList() << QStringList{"QMessageBox"}
            << I18n::t("serie.obrigatoria_msg_primeira", {{"serie", "@"}})
                   + "\n\n" + I18n::t("serie.obrigatoria_peca_admin");
        // A super user gets the message without the added request to call an administrator, and
        // can put the registration off.
        QTest::newRow("super user mais tarde")
            << "nova" << 21 << QStringList{I18n::t("serie.btn_mais_tarde")} << QStringList{"QMessageBox"}
            << I18n::t("serie.obrigatoria_msg_primeira", {{"serie", "@"}});
        // One action for two windows: the click opens the new-series dialog, which has no action
        // of its own here.
        QTest::newRow("iniciar e cancelar a nova serie")
            << "nova" << 21 << QStringList{I18n::t("serie.btn_iniciar_registar")}
            << QStringList{"QMessageBox", "QDialog"}
            << I18n::t("serie.obrigatoria_msg_primeira", {{"serie", "@"}});
        // A series that issued documents unregistered (in demo mode) can no longer issue.
        QTest::newRow("serie usada sem registo")
            << "usada" << 21 << QStringList{I18n::t("serie.btn_mais_tarde")} << QStringList{"QMessageBox"}
            << I18n::t("serie.obrigatoria_msg_nova", {{"serie", "@"}});
        // FS is the one type given a code, so the first box lists the other five. The series
        // dialog is then closed without entering codes, and a last box names the same five as
        // still blocked.
        QTest::newRow("registar e fechar ainda bloqueado")
            << "registar" << 21 << QStringList{I18n::t("serie.btn_registar")}
            << QStringList{"QMessageBox", "QDialog", "QMessageBox"}
            << I18n::t("serie.obrigatoria_msg_registar", {{"serie", "@"}, {"tipos", "FR, FT, NC, CM, RG"}});
    }
    void verificacao()
    {
        QFETCH(QString, caso);
        QFETCH(int, operador);
        QFETCH(QStringList, botoes);
        QFETCH(QStringList, classes);
        QFETCH(QString, primeiroTexto);
        BdTeste t;
        criarOperadores(t);
        if (caso == "demo")
            QVERIFY(t.db().configSet("modo_demo", "1"));
        if (caso == "MZ")
            QVERIFY(t.db().configSet("fiscal_modulo", "MZ"));
        // The module is loaded from the configuration, so this has to follow the two configSet
        // calls above.
        AppFiscal::carregar(&t.db());
        // The result is not needed; the call comes first for the series_at rows that the updates
        // below change. An UPDATE that matches no row still succeeds, so the checks on them would
        // not notice missing rows.
        t.db().seriesEmFalta();
        if (caso == "registadas")
            QVERIFY(t.exec("UPDATE series_at SET cod_validacao = 'REGISTADA1'"));
        if (caso == "registar")
            QVERIFY(t.exec("UPDATE series_at SET cod_validacao = 'REGISTADA1' WHERE doc_type = 'FS'"));
        const QString serie = t.db().serieAtual(t.db().postoAtual());
        // One FS document in the current series while its code is still missing: this is what
        // turns the message from "register the first series" into "start a new one".
        if (caso == "usada")
            QVERIFY(t.exec(QStringLiteral("INSERT INTO docs (doc_type, doc_serie, tipo_doc, numero, d_doc, h_doc) "
                                          "VALUES ('FS', '%1', 1, 1, '2026-01-02', '10:00:00')")
                               .arg(serie)));

        GestaoWidget g(&t.db());
        g.definirOperador(operador);
        ModaisPorOrdem m;
        // Action n belongs to window n, so the order of the texts in the row matters.
        for (const QString &b : botoes)
            m.acoes << [b](QWidget *w) { clicarTexto(w, b); };
        g.verificarSeriesAposLogin();
        QStringList vistas;
        for (const auto &v : m.vistos)
            vistas << v.classe;
        // Compared before the texts, since a mismatch ends the test here and first() and last()
        // below then have an element to read.
        QCOMPARE(vistas, classes);
        if (!classes.isEmpty()) {
            QCOMPARE(m.vistos.first().texto, QString(primeiroTexto).replace("@", serie));
            QCOMPARE(m.vistos.first().titulo, I18n::t("serie.obrigatoria_titulo"));
        }
        if (caso == "registar")
            QCOMPARE(m.vistos.last().texto, I18n::t("serie.ainda_bloqueado", {{"tipos", "FR, FT, NC, CM, RG"}}));
    }

    // MainWindow runs the check as the last step of a login.
    void verificacaoNoLogin()
    {
        BdTeste t;
        criarOperadores(t);
        AppFiscal::carregar(&t.db());
        I18n::carregarIdioma(&t.db());
        MainWindow w(&t.db());
        w.show();
        ModaisPorOrdem m;
        // Emitting the signal by hand skips the PIN entry. The check below comes right after it,
        // so it relies on the login steps, boxes included, having finished when emit returns.
        emit w.findChild<LoginWidget *>()->loginSucesso(20, QStringLiteral("Caixa"));
        // All windows are searched, as the position of this box during a login is not fixed here.
        // Operator 20 is no super user, so the request for an administrator closes the text, after
        // the part about the series.
        bool viu = false;
        for (const auto &v : m.vistos)
            viu = viu || v.texto.endsWith(I18n::t("serie.obrigatoria_peca_admin"));
        QVERIFY(viu);
        // Load the language again without a database, so that later tests do not keep the one read
        // from this test's database.
        I18n::carregarIdioma(nullptr);
    }

    // ---- the new-series dialog ----
    void letras_data()
    {
        // What is typed, what the field then shows, and whether OK is enabled.
        QTest::addColumn<QString>("escrito");
        QTest::addColumn<QString>("mostrado");
        QTest::addColumn<bool>("permitida");
        QTest::newRow("minuscula passa a maiuscula") << "c" << "C" << true;
        QTest::newRow("abaixo da proposta") << "B" << "B" << false;
        QTest::newRow("usada acima da proposta") << "D" << "D" << false;
        // Two letters rank after all single ones. A plain text comparison would put "AA" before
        // the minimum "C" and refuse it.
        QTest::newRow("duas letras") << "aa" << "AA" << true;
        // The digit never reaches the field, and an empty field is not an allowed series either.
        QTest::newRow("algarismo recusado") << "1" << "" << false;
        // The third key is dropped, which leaves "EF", allowed as a two-letter series.
        QTest::newRow("terceira letra recusada") << "EFG" << "EF" << true;
    }
    void letras()
    {
        QFETCH(QString, escrito);
        QFETCH(QString, mostrado);
        QFETCH(bool, permitida);
        BdTeste t;
        criarOperadores(t);
        GestaoWidget g(&t.db());
        g.definirOperador(21);
        FonteFalsa fonte;
        fonte.proposta = propostaC();
        g.definirFonteNovaSerie(&fonte);
        ModaisPorOrdem m;
        QString visto;
        // Starts as the opposite of the expected value, so the comparison fails if the action
        // never ran.
        bool okAtivo = !permitida;
        QString resultado;
        m.acoes << [&](QWidget *w) {
            auto *campo = w->findChild<QLineEdit *>("letrasNovaSerie");
            // Clear the field and type with key events, because QLineEdit::setText() bypasses a
            // validator and the refused characters would not be tested.
            campo->selectAll();
            QTest::keyClick(campo, Qt::Key_Backspace);
            QTest::keyClicks(campo, escrito);
            visto = campo->text();
            okAtivo = w->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled();
            resultado = w->findChild<QLabel *>("resultadoNovaSerie")->text();
            static_cast<QDialog *>(w)->reject();
        };
        // The dialog is cancelled even when the letter is allowed, so the result is false in all
        // rows and no letter may have been asked for.
        QVERIFY(!g.dialogoNovaSerie(false));
        QCOMPARE(visto, mostrado);
        QCOMPARE(okAtivo, permitida);
        // For an allowed letter the label shows prefix plus letters, such as 26LJ1 + AA = 26LJ1AA.
        // The refusal names the minimum C for B, for the used D and for an empty field alike.
        QCOMPARE(resultado, permitida ? I18n::t("serie.dlg_resultado", {{"serie", "26LJ1" + mostrado}})
                                      : I18n::t("serie.dlg_letra_nao_permitida", {{"minima", "C"}}));
        QVERIFY(fonte.pedidas.isEmpty());
    }

    void iniciarNovaSerie_data()
    {
        QTest::addColumn<bool>("confirma");
        QTest::addColumn<bool>("respostaOk");
        QTest::addColumn<bool>("resultado");
        QTest::addColumn<QString>("ultimoTexto");
        // Enter must choose No, so that a stray key press cannot start a series. No window
        // follows, and the question itself stays the last text.
        QTest::newRow("Enter na confirmacao e Nao") << false << true << false << I18n::t("serie.confirmar", {{"serie", "26LJ1C"}});
        QTest::newRow("iniciada") << true << true << true << I18n::t("serie.iniciada", {{"serie", "26LJ1C"}});
        // The text of the refusal is shown just as the source returned it.
        QTest::newRow("recusada") << true << false << false << QString("Letra recusada pelo servidor");
    }
    void iniciarNovaSerie()
    {
        QFETCH(bool, confirma);
        QFETCH(bool, respostaOk);
        QFETCH(bool, resultado);
        QFETCH(QString, ultimoTexto);
        BdTeste t;
        criarOperadores(t);
        GestaoWidget g(&t.db());
        g.definirOperador(21);
        FonteFalsa fonte;
        fonte.proposta = propostaC();
        // The error text is present even when "ok" is true, so the "iniciada" row also shows that
        // "ok" decides and the text is then ignored.
        fonte.resposta = {{"ok", respostaOk}, {"erro", "Letra recusada pelo servidor"}, {"serie", "26LJ1C"}};
        g.definirFonteNovaSerie(&fonte);
        ModaisPorOrdem m;
        // Accepted without touching the field, so the suggested C is what goes on to the
        // confirmation: 26LJ1 + C = 26LJ1C.
        m.acoes << [](QWidget *w) { static_cast<QDialog *>(w)->accept(); };
        m.acoes << [confirma](QWidget *w) {
            if (confirma)
                clicarTexto(w, I18n::t("app.sim"));
            else
                QTest::keyClick(w, Qt::Key_Return);
        };
        QCOMPARE(g.dialogoNovaSerie(false), resultado);
        QCOMPARE(m.vistos.last().texto, ultimoTexto);
        // A refused start has still asked for C; answering No asks for nothing.
        QCOMPARE(fonte.pedidas, confirma ? QStringList{"C"} : QStringList());
    }

    // The rights are checked before the dialog: operator 20 sees one warning and no series is
    // started. The fake source does not record proposal requests, so those are not covered here.
    void naoSuperUserNemPede()
    {
        BdTeste t;
        criarOperadores(t);
        GestaoWidget g(&t.db());
        g.definirOperador(20);
        FonteFalsa fonte;
        fonte.proposta = propostaC();
        g.definirFonteNovaSerie(&fonte);
        ModaisPorOrdem m;
        QVERIFY(!g.dialogoNovaSerie(false));
        QCOMPARE(m.vistos.size(), 1);
        QCOMPARE(m.vistos.first().texto, I18n::t("gestao.config_util_super_admin_aviso"));
        QVERIFY(fonte.pedidas.isEmpty());
    }

    // Uses the real local source, with no dialog. The first proposal in a new database is A, and
    // the prefix plus that letter must equal the suggested series.
    void rotaLocal()
    {
        BdTeste t;
        FonteNovaSerieLocal local(&t.db());
        const QVariantMap p = local.novaSeriePropostaQml();
        QVERIFY(p.value("ok").toBool());
        QCOMPARE(p.value("sincronizado").toBool(), false);
        QCOMPARE(p.value("letraSugerida").toString(), QStringLiteral("A"));
        QCOMPARE(p.value("prefixo").toString() + "A", p.value("serieSugerida").toString());
        QVariantMap r = local.iniciarNovaSerieQml("A1");
        // The whole map is compared, so a refusal may carry nothing besides "ok" and the error.
        QCOMPARE(r, (QVariantMap{{"ok", false}, {"erro", I18n::t("serie.letra_invalida")}}));
        // Spaces are trimmed and the letter is raised to upper case. B is accepted although A was
        // suggested, so a letter may be skipped.
        r = local.iniciarNovaSerieQml(" b ");
        QVERIFY2(r.value("ok").toBool(), qPrintable(r.value("erro").toString()));
        QCOMPARE(r.value("serie_revisao").toInt(), 1);
        QCOMPARE(r.value("letra").toString(), QStringLiteral("B"));
        // The revision in the answer must also have been saved to the configuration.
        QCOMPARE(t.db().configStr("serie_revisao"), QStringLiteral("1"));
        QVERIFY(r.value("serie").toString().endsWith("B"));
    }

    // ---- certificate and credentials ----
    void certificado_data()
    {
        QTest::addColumn<bool>("escolheChave");
        QTest::newRow("cancelado no passo da chave") << false;
        QTest::newRow("completo") << true;
    }
    void certificado()
    {
        QFETCH(bool, escolheChave);
        BdTeste t;
        QTemporaryDir dir;
        const QString pfx = dir.filePath("loja.pfx"), cer = dir.filePath("at.cer");
        // Empty files are enough, since the dialog is expected to store their paths without
        // reading a certificate from them.
        for (const QString &f : {pfx, cer}) {
            QFile ficheiro(f);
            QVERIFY(ficheiro.open(QIODevice::WriteOnly));
        }
        GestaoWidget g(&t.db());
        ModaisPorOrdem m;
        // The actions follow the fixed order of the steps: certificate container, its password,
        // then the key file. When all three are completed, a fourth window confirms.
        m.acoes << [&](QWidget *w) {
            auto *d = qobject_cast<QFileDialog *>(w);
            escolherNoDialogo(d, pfx);
        };
        m.acoes << [](QWidget *w) {
            auto *d = qobject_cast<QInputDialog *>(w);
            d->setTextValue("pfx-segredo-77");
            static_cast<QDialog *>(d)->accept();
        };
        m.acoes << [&](QWidget *w) {
            auto *d = qobject_cast<QFileDialog *>(w);
            if (!escolheChave) {
                d->reject();
                return;
            }
            escolherNoDialogo(d, cer);
        };
        // Starts capturing before the dialog runs. The search is for the beginning of the
        // password, so a shortened copy in the log is caught too.
        CapturaLog log;
        g.dialogoCertificadoAt();
        for (const QString &l : log.mensagens())
            QVERIFY(!l.contains("pfx-segredo"));
        if (!escolheChave) {
            QCOMPARE(m.vistos.size(), 3);
            // Cancelling at the last step must store nothing from the earlier ones. The default
            // "-" comes back for a key that was never written, which tells it apart from one saved
            // as empty.
            for (const char *k : {"at_ws_cert_pfx_path", "at_ws_cert_pfx_pass", "at_ws_pubkey_path"})
                QCOMPARE(t.db().configStr(k, "-"), QStringLiteral("-"));
            return;
        }
        QCOMPARE(m.vistos.size(), 4);
        QCOMPARE(m.vistos.last().texto, I18n::t("fis.at_ws_config_ok"));
        QCOMPARE(t.db().configStr("at_ws_cert_pfx_path"), pfx);
        QCOMPARE(t.db().configStr("at_ws_pubkey_path"), cer);
        // The stored value must not contain the readable password, while the accessor on the next
        // line must still give back the original.
        QVERIFY(!t.db().configStr("at_ws_cert_pfx_pass").contains("pfx-segredo"));
        QCOMPARE(t.db().atCertPfxPassEfetiva(), QStringLiteral("pfx-segredo-77"));
        for (const auto &v : m.vistos)
            QVERIFY(!v.texto.contains("pfx-segredo"));
    }

    void credenciais()
    {
        BdTeste t;
        GestaoWidget g(&t.db());
        // The blocks below share one database and build on each other, so their order matters.
        // Window texts from the first two are gathered here because each block has its own
        // recorder; the end of the test searches them for the password.
        QStringList textos;
        {
            // wrong format: the error is shown and the dialog stays open
            ModaisPorOrdem m;
            m.acoes << [](QWidget *w) {
                w->findChild<QLineEdit *>("utilizadorAt")->setText("12345678/1");
                w->findChild<QLineEdit *>("passwordAt")->setText("pw-AT-secreta");
                clicarTexto(w, I18n::t("comum.guardar"));
            };
            bool ficouAberto = false;
            m.acoes << [&ficouAberto](QWidget *w) { fecharCaixaEDialogo(w, &ficouAberto); };
            g.dialogoCredenciaisAt();
            QVERIFY(ficouAberto);
            QCOMPARE(m.vistos.size(), 2);
            QCOMPARE(m.vistos[1].texto, I18n::t("fis.at_cred_erro_formato"));
            // The refused entry must leave no user behind.
            QCOMPARE(t.db().atUtilizadorConfigurado(), QString());
            for (const auto &v : m.vistos)
                textos << v.texto;
        }
        {
            ModaisPorOrdem m;
            m.acoes << [](QWidget *w) {
                // The surrounding spaces are removed before the format check, so "123456789/12" is
                // what gets stored. Nine digits before the slash pass, where the eight in the
                // block above did not.
                w->findChild<QLineEdit *>("utilizadorAt")->setText(" 123456789/12 ");
                w->findChild<QLineEdit *>("passwordAt")->setText("pw-AT-secreta");
                // Index 1 is production; a later block relies on this choice still being stored.
                w->findChild<QComboBox *>("ambienteAt")->setCurrentIndex(1);
                clicarTexto(w, I18n::t("comum.guardar"));
            };
            g.dialogoCredenciaisAt();
            QCOMPARE(m.vistos.size(), 2);
            QCOMPARE(m.vistos.last().texto, I18n::t("fis.at_cred_ok"));
            QCOMPARE(t.db().atUtilizadorConfigurado(), QStringLiteral("123456789/12"));
            QCOMPARE(t.db().atPasswordEfetiva(), QStringLiteral("pw-AT-secreta"));
            for (const auto &v : m.vistos)
                textos << v.texto;
        }
        {
            // an empty password keeps the stored one
            ModaisPorOrdem m;
            QString marcador;
            m.acoes << [&](QWidget *w) {
                // The placeholder tells the user that leaving the field blank keeps the password,
                // and the save right after tests that promise.
                marcador = w->findChild<QLineEdit *>("passwordAt")->placeholderText();
                clicarTexto(w, I18n::t("comum.guardar"));
            };
            g.dialogoCredenciaisAt();
            QCOMPARE(marcador, I18n::t("fis.at_cred_pass_manter"));
            QCOMPARE(t.db().atPasswordEfetiva(), QStringLiteral("pw-AT-secreta"));
        }
        {
            // back to the back office's credentials; the environment stays
            ModaisPorOrdem m;
            m.acoes << [](QWidget *w) { w->findChild<QPushButton *>("usarCentralAt")->click(); };
            g.dialogoCredenciaisAt();
            // The button closes the dialog by itself, with no confirmation window.
            QCOMPARE(m.vistos.size(), 1);
            QCOMPARE(t.db().atUtilizadorConfigurado(), QString());
            QCOMPARE(t.db().atAmbiente(), QStringLiteral("producao"));
        }
        {
            // no station credentials: no "use central" button, no placeholder
            ModaisPorOrdem m;
            // Both start with values that the checks reject, so an action that never ran cannot
            // pass.
            bool temCentral = true;
            QString marcador = "-";
            m.acoes << [&](QWidget *w) {
                temCentral = w->findChild<QPushButton *>("usarCentralAt") != nullptr;
                marcador = w->findChild<QLineEdit *>("passwordAt")->placeholderText();
                static_cast<QDialog *>(w)->reject();
            };
            g.dialogoCredenciaisAt();
            QVERIFY(!temCentral);
            QCOMPARE(marcador, QString());
        }
        for (const QString &texto : textos)
            QVERIFY(!texto.contains("pw-AT-secreta"));
    }

    void prepararCredenciais_data()
    {
        // An empty warning stands for success: the function then returns true and opens no window.
        QTest::addColumn<QString>("ambiente");
        QTest::addColumn<bool>("comUtilizador");
        QTest::addColumn<QString>("aviso");
        // Production needs a certificate and none is configured here. The test environment does
        // without one, as the last row shows.
        QTest::newRow("producao sem contentor") << "producao" << true << I18n::t("fis.at_ws_erro_sem_certificado");
        QTest::newRow("teste sem utilizador") << "teste" << false << I18n::t("fis.at_ws_erro_sem_credenciais");
        QTest::newRow("teste completo") << "teste" << true << "";
    }
    void prepararCredenciais()
    {
        QFETCH(QString, ambiente);
        QFETCH(bool, comUtilizador);
        QFETCH(QString, aviso);
        BdTeste t;
        // Saving returns an error text, and an empty one means success.
        if (comUtilizador)
            QCOMPARE(t.db().atGravarCredenciaisLocais("123456789/1", "pw", ambiente), QString());
        // Set separately because the row without a user skips the save above, which would
        // otherwise store the environment.
        QVERIFY(t.db().configSet("at_ws_ambiente", ambiente));
        GestaoWidget g(&t.db());
        ModaisPorOrdem m;
        CredenciaisAT c;
        QCOMPARE(g.prepararCredenciaisAt(c), aviso.isEmpty());
        QCOMPARE(m.vistos.isEmpty() ? QString() : m.vistos.first().texto, aviso);
        if (aviso.isEmpty()) {
            // The user is passed on whole, with the part after the slash, in the nif field.
            QCOMPARE(c.nif, QStringLiteral("123456789/1"));
            QCOMPARE(c.password, QStringLiteral("pw"));
        }
    }

    // ---- series table: the code-cell check ----
    void celulaCodigo()
    {
        BdTeste t;
        AppFiscal::carregar(&t.db());
        t.db().seriesEmFalta();
        GestaoWidget g(&t.db());
        ModaisPorOrdem m;
        // Column 0 holds the selection box inside a container widget, column 5 the code and column
        // 6 the validity mark. The checks run inside the open dialog, as the table exists only
        // there.
        m.acoes << [](QWidget *w) {
            auto *tabela = w->findChild<QTableWidget *>("tabelaSeriesAt");
            QVERIFY(tabela->rowCount() > 0);
            auto *sel = tabela->cellWidget(0, 0)->findChild<QCheckBox *>();
            QVERIFY(sel->isEnabled());
            sel->setChecked(true);
            // Changing the item notifies the dialog at once, so the mark can be read on the next
            // line. The spaces do not count: ABCD1234 is valid.
            tabela->item(0, 5)->setText("  ABCD1234 ");
            QCOMPARE(tabela->item(0, 6)->text(), QStringLiteral("\u2714"));
            // A row that has a valid code no longer needs registering, so its box is cleared as
            // well as disabled.
            QVERIFY(!sel->isEnabled());
            QVERIFY(!sel->isChecked());
            // The hyphen makes the code invalid: the mark goes, the tooltip says so and the row
            // can be selected again.
            tabela->item(0, 5)->setText("ABC-1234");
            QCOMPARE(tabela->item(0, 6)->text(), QString());
            QCOMPARE(tabela->item(0, 6)->toolTip(), I18n::t("fis.at_col_valida_nao"));
            QVERIFY(sel->isEnabled());
            // Accept with a valid code in the cell, so that the check after the dialog can find it
            // in the database.
            tabela->item(0, 5)->setText("ZXCV9876");
            static_cast<QDialog *>(w)->accept();
        };
        g.dialogoSeriesAt();
        QCOMPARE(t.db().listarSeriesAt().first().cod_validacao, QStringLiteral("ZXCV9876"));
    }

    // ---- screens, in the main window's dark style ----
    void capturas()
    {
        // Walks through the dialogs in a fixed order and checks no more than the setup. One
        // recorder serves them all, so the actions for a dialog are queued just before it is
        // opened.
        BdTeste t;
        criarOperadores(t);
        AppFiscal::carregar(&t.db());
        t.db().seriesEmFalta();
        // With FS and FT registered and other types not, the table shows both states and the check
        // at the end still has a reason to open its box.
        QVERIFY(t.exec("UPDATE series_at SET cod_validacao = 'REGISTADA1' WHERE doc_type IN ('FS', 'FT')"));
        MainWindow w(&t.db());
        w.resize(1366, 768);
        w.show();
        auto *g = w.findChild<GestaoWidget *>();
        QVERIFY(g);
        g->definirOperador(21);
        FonteFalsa fonte;
        fonte.proposta = propostaC();
        g->definirFonteNovaSerie(&fonte);
        ModaisPorOrdem m;
        m.acoes << [](QWidget *d) {
            // B is below the suggested C, so the dialog is seen with its refusal text.
            d->findChild<QLineEdit *>("letrasNovaSerie")->setText("B");
            static_cast<QDialog *>(d)->reject();
        };
        g->dialogoNovaSerie(true);
        m.acoes << [](QWidget *d) {
            static_cast<QDialog *>(d)->reject();
        };
        g->dialogoSeriesAt();
        m.acoes << [](QWidget *d) {
            // Eight digits before the slash make the save fail, so the error box opens over the
            // dialog and the next action closes both.
            d->findChild<QLineEdit *>("utilizadorAt")->setText("12345678/1");
            clicarTexto(d, I18n::t("comum.guardar"));
        };
        m.acoes << [](QWidget *d) {
            fecharCaixaEDialogo(d, nullptr);
        };
        g->dialogoCredenciaisAt();
        m.acoes << [](QWidget *d) {
            auto *f = qobject_cast<QFileDialog *>(d);
            f->selectFile(QDir::tempPath());
            // Cancelled at the first step, so the password and key windows do not follow.
            f->reject();
        };
        g->dialogoCertificadoAt();
        m.acoes << [](QWidget *d) {
            clicarTexto(d, I18n::t("serie.btn_mais_tarde"));
        };
        g->verificarSeriesAposLogin();
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include below is required
// because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TstSeriesAt)
#include "tst_seriesat.moc"
