/*
 * Runs the operations on Tax Authority series (register, look up, close, cancel, and the two that
 * work on many rows) against a fake server on the local machine. A test fills a shop file, may
 * replace the server's answer, queues what to do in the dialogs to come and then calls one
 * GestaoWidget method, which returns when its windows are closed. What follows is compared in four
 * places: the request the server received, the message boxes, the table cells and the stored row.
 * The server and its settings are made once and shared, so its request list and its answer are
 * reset before each test.
 */
#include "../at/FalsaAT.h"
#include "../ui/UiTeste.h"
#include "TestSupport.h"

#include "at/ATSeriesWebService.h"
#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/SerieAt.h"
#include "i18n/I18n.h"
#include "ui/MainWindow.h"
#include "ui/gestao/GestaoWidget.h"
#include "ui/gestao/ValidacaoSerieAt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSettings>
#include <QTableWidget>

namespace {

// Used as the stored password and searched for afterwards in the log and the message boxes. It
// must stay distinctive, or a hit could be a coincidence.
const QString kPasswordAt = QStringLiteral("pw-AT-secreta-31");

// Answers every modal window: message boxes are recorded and closed; other
// dialogs get the queued actions in turn (none left: rejected); progress
// dialogs are left alone.
struct Janelas {
    // Filled by responderCaixa; the tests read its texts and titles, in the order the boxes came.
    CaixasVistas caixas;
    QList<Qt::TextFormat> formatos; // of the message boxes, in order
    QStringList dialogos; // titles of the dialogs seen
    // Taken from the front, one for each dialog that is neither a message box nor a progress
    // dialog. The actions capture the test's local variables by reference, so those have to
    // outlive the call that opens the dialogs.
    QList<std::function<void(QDialog *)>> acoes;
    // Declared last on purpose: members are built in order and destroyed in reverse, so the
    // handler exists only while the lists it writes to do. It captures this, which means a Janelas
    // must stay where it was made and not be copied.
    QuandoModal<QDialog> q{[this](QDialog *d) {
                               // The batch shows a progress dialog while it works, and rejecting
                               // it would count as cancelling the batch.
                               if (qobject_cast<QProgressDialog *>(d))
                                   return;
                               // A message box is a QDialog too, so it has to be sorted out before
                               // the general case; otherwise it would use up an action meant for a
                               // form.
                               if (auto *m = qobject_cast<QMessageBox *>(d)) {
                                   formatos << m->textFormat();
                                   responderCaixa(&caixas)(m);
                                   return;
                               }
                               // Noted before the action runs, so that titles stay in opening
                               // order when an action opens a further dialog.
                               dialogos << d->windowTitle();
                               // takeFirst removes the action before it is called. If that action
                               // opens another dialog, this handler runs again inside it and finds
                               // the next action at the front.
                               if (acoes.isEmpty())
                                   d->reject();
                               else
                                   acoes.takeFirst()(d);
                           },
                           QuandoModal<QDialog>::Sempre};
};

QDialogButtonBox *botoesDe(QDialog *d) { return d->findChild<QDialogButtonBox *>(); }
// Clicks the real button instead of calling accept(), so the form's own checks on OK run, and a
// disabled button does nothing.
void aceitar(QDialog *d) { botoesDe(d)->button(QDialogButtonBox::Ok)->click(); }

QString campoPedido(const PedidoAT &p, const QString &nome)
{
    // Accepts a tag with or without a namespace prefix and takes the text up to the next "<": for
    // serie, both <serie>A2026</serie> and <x:serie>A2026</x:serie> give A2026. The first match
    // counts and entities are not decoded. A missing field and an empty one both give an empty
    // string.
    const QRegularExpression re(QStringLiteral("<(?:\\w+:)?%1>([^<]*)</").arg(nome));
    return re.match(QString::fromUtf8(p.corpoSoap)).captured(1);
}

QString operacao(const PedidoAT &p)
{
    // Looks for the operation's name anywhere in the body and returns the first hit in this order,
    // or an empty string when there is none.
    for (const char *op : {"registarSerie", "consultarSeries", "finalizarSerie", "anularSerie"})
        if (p.corpoSoap.contains(op))
            return QString::fromLatin1(op);
    return QString();
}

// Builds one series entry of a reply. Entries can be joined with + to answer with several, and
// ultimo is the number of the last document issued. The values go in unescaped, so they must be
// plain text without & or <.
QByteArray info(const QString &serie, const QString &tipo, const QString &codigo, const QString &estado,
                qint64 ultimo = 0)
{
    return QStringLiteral("<infoSerie><serie>%1</serie><tipoDoc>%2</tipoDoc><codValidacaoSerie>%3"
                          "</codValidacaoSerie><estado>%4</estado><numInicialSeq>7</numInicialSeq>"
                          "<dataRegisto>2026-01-05</dataRegisto><seqUltimoDocEmitido>%5</seqUltimoDocEmitido>"
                          "</infoSerie>")
        .arg(serie, tipo, codigo, estado, QString::number(ultimo))
        .toUtf8();
}

RespostaAT resposta(int codigo, const QByteArray &series = QByteArray())
{
    // A refusal is told by the result code in the body and not by the HTTP status, which is 200
    // either way. Codes below 4000 carry "OK" and the rest the refusal text the tests look for.
    // Series entries follow the message.
    return {200, envelopeAT("<r><codResultOper>" + QByteArray::number(codigo) + "</codResultOper><msgResultOper>"
                            + (codigo < 4000 ? "OK" : "Recusado pela AT") + "</msgResultOper>" + series + "</r>"),
            false};
}

// The code the fake gives a registered series.
QString codigoPara(const QString &serie) { return QStringLiteral("COD") + serie; }

// A small series table: one row per series, with the widgets of the real one.
struct Tabela {
    // The table owns the items and cell widgets put into it, so the lists below hold plain
    // pointers that are valid as long as this object is. Position i in each list means row i,
    // which is how the operations on many rows match a series to its cells.
    QTableWidget tabela;
    QList<SerieAt> series;
    QList<QTableWidgetItem *> codigos;
    QList<QCheckBox *> ativas, selecoes;
    explicit Tabela(const QList<SerieAt> &s) : tabela(int(s.size()), 3), series(s)
    {
        for (int i = 0; i < s.size(); ++i) {
            auto *sel = new QCheckBox;
            // Same rule as in the real dialog: a row whose code is already valid cannot be picked
            // for registration. CODNC2026 disables the box, the placeholder FA12FA1 leaves it
            // enabled.
            sel->setEnabled(!codigoValidacaoSerieValido(s[i].cod_validacao));
            tabela.setCellWidget(i, 0, sel);
            auto *codigo = new QTableWidgetItem(s[i].cod_validacao);
            tabela.setItem(i, 1, codigo);
            auto *ativa = new QCheckBox;
            ativa->setChecked(s[i].ativa);
            tabela.setCellWidget(i, 2, ativa);
            codigos << codigo;
            ativas << ativa;
            selecoes << sel;
        }
    }
};

} // namespace

// Keeps what the tests share: one fake server for the whole run and the settings that point to it.
// Shop files are not shared; each test makes its own BdTeste and fills it with criarSeries, then
// calls configurar if the operation is to get as far as the server.
class TstSeriesAtOperacoes : public QObject {
    Q_OBJECT

    MaterialAT m;
    // Temporary home for the QSettings written here, so a run leaves the user's real settings
    // alone. It is removed together with the test object.
    QTemporaryDir pastaDefinicoes;
    // Null until initTestCase makes it, deleted in cleanupTestCase.
    FalsaAT *falsa = nullptr;
    std::function<RespostaAT(const PedidoAT &)> depoisDoPrimeiro; // for the batch's cancel

    // Series rows of the test shop (type, series, code, active).
    static void criarSeries(BdTeste &t)
    {
        // The ids are fixed because the tests pick rows by them. Rows 1 to 4 have the placeholder
        // and are inactive, ready to be registered; row 2 has a type without a document class and
        // row 4 a name starting with AT, which are the two local refusals. Row 5 is active with a
        // valid code, as looking up, closing and cancelling need.
        QVERIFY(t.exec("DELETE FROM series_at"));
        QVERIFY(t.exec("INSERT INTO series_at (id, tipo_doc, doc_type, doc_serie, posto, cod_validacao, ano, ativa) "
                       "VALUES (1, 3, 'FT', 'A2026', 1, 'FA12FA1', 2026, 0),"
                       " (2, 99, 'ZZ', 'A2026', 1, 'FA12FA1', 2026, 0),"
                       " (3, 1, 'FS', 'B2026', 1, 'FA12FA1', 2026, 0),"
                       " (4, 2, 'FR', 'ATX26', 1, 'FA12FA1', 2026, 0),"
                       " (5, 4, 'NC', 'C2026', 1, 'CODNC2026', 2026, 1)"));
    }
    static SerieAt serie(BdTeste &t, int id)
    {
        // Reads the table again on each call, so a call after an operation shows what was really
        // stored. An unknown id gives a default SerieAt and no error.
        for (const SerieAt &s : t.db().listarSeriesAt())
            if (s.id == id)
                return s;
        return SerieAt();
    }
    void configurar(BdTeste &t, const QString &ambiente = QStringLiteral("teste"))
    {
        // Stores all that a request needs: the certificate files, the login and the environment.
        // The environment is given twice, with the credentials and as the shop's own setting, and
        // both must name the same one.
        QString erro;
        QVERIFY2(t.db().atGravarCertificado(m.f("cliente.p12"), QString::fromLatin1(MaterialAT::kPassContentor),
                                            m.f("at.pem"), erro),
                 qPrintable(erro));
        // This call returns its error as text, so an empty string means it worked.
        QCOMPARE(t.db().atGravarCredenciaisLocais("123456789/1", kPasswordAt, ambiente), QString());
        QVERIFY(t.db().configSet("at_ws_ambiente", ambiente));
    }
    static void semSegredos(const CapturaLog &log, const CaixasVistas &c)
    {
        // Covers both secrets in use, the login password and the one that opens the certificate
        // container. The log capture must be made before the operation starts, or earlier lines
        // would escape the search.
        for (const QString &segredo : {kPasswordAt, QString::fromLatin1(MaterialAT::kPassContentor)}) {
            QVERIFY(!log.contem(segredo));
            for (const QString &texto : c.textos)
                QVERIFY(!texto.contains(segredo));
        }
    }
    // The boxes show the Tax Authority's texts as plain text, never as markup.
    static void textoSimples(const Janelas &j)
    {
        // formatos has one entry for each message box seen. With no boxes the loop does nothing,
        // so a test that expects one has to check that separately.
        for (Qt::TextFormat f : j.formatos)
            QCOMPARE(f, Qt::PlainText);
    }
    static QString titulo() { return I18n::t("gestao.config_util_series_at"); }

private slots:
    void initTestCase()
    {
        // The tests close their last window over and over, which by default would ask the
        // application to quit.
        QApplication::setQuitOnLastWindowClosed(false);
        QCoreApplication::setOrganizationName(QStringLiteral("Tarvelo"));
        QCoreApplication::setApplicationName(QStringLiteral("Tarvelo POS"));
        // Must run before the first QSettings object with these names is used; from then on
        // reading and writing go to the temporary folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, pastaDefinicoes.path());
        QVERIFY2(m.criar(), qPrintable(m.erro));
        m.confiarNaCa();
        falsa = new FalsaAT;
        // The port is known once the server runs, so the settings with host and port are written
        // after this. The widget's requests then reach the fake server and not the real service.
        QVERIFY(falsa->iniciar(m));
        QSettings s;
        s.setValue(QStringLiteral("at_ws/host"), QStringLiteral("127.0.0.1"));
        s.setValue(QStringLiteral("at_ws/porta"), QString::number(falsa->porta()));
        s.setValue(QStringLiteral("at_ws/ns_series"), QStringLiteral("http://teste.invalid/series"));
    }
    void cleanupTestCase() { delete falsa; }
    void init()
    {
        // Runs before every test and every data row. Requests are checked by their exact count, so
        // the list must start empty, and an answer set by the previous row must be gone.
        AppFiscal::carregar(nullptr);
        falsa->pedidos.clear();
        // registers every series with its own code; other calls from the test
        falsa->responder = [](const PedidoAT &p) {
            // Takes series and type from the request itself, so one answer fits any row: B2026
            // comes back with CODB2026 in state A. Every other operation is refused with 4001, so
            // the tests for those set their own answer.
            if (operacao(p) == QLatin1String("registarSerie"))
                return resposta(2001, info(campoPedido(p, "serie"), campoPedido(p, "tipoDoc"),
                                           codigoPara(campoPedido(p, "serie")), "A"));
            return resposta(4001);
        };
    }

    // ---- register one series ----
    void registar_data()
    {
        // Each row says how far a registration gets. dialogo tells whether the form opens, enviado
        // whether the server receives a request, and caixa which message ends it; an empty caixa
        // means no message at all.
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("ambiente");
        QTest::addColumn<QString>("caso"); // "aceitar", "cancelar", "sem numero", "recusa", "falha gravar"
        QTest::addColumn<bool>("dialogo");
        QTest::addColumn<bool>("enviado");
        QTest::addColumn<QString>("caixa"); // last box text; "codigo" = the success text
        QTest::newRow("registada e guardada") << 1 << "teste" << "aceitar" << true << true << "sucesso";
        QTest::newRow("producao no titulo") << 1 << "producao" << "aceitar" << true << true << "sucesso";
        QTest::newRow("dialogo cancelado") << 1 << "teste" << "cancelar" << true << false << "";
        // ZZ has no document class, so the operation stops before the form: one message, no dialog
        // and no request. The next row stops at the same point because of its name.
        QTest::newRow("tipo sem classe") << 2 << "teste" << "aceitar" << false << false
                                         << I18n::t("fis.at_ws_val_tipo_doc", {{"tipo", "ZZ"}, {"classe", "-"}});
        QTest::newRow("serie comecada por AT") << 4 << "teste" << "aceitar" << false << false
                                               << I18n::t("fis.at_ws_val_serie_at", {{"serie", "ATX26"}});
        // Here the form does open and the check on OK refuses the empty number, so there is a
        // dialog but still no request.
        QTest::newRow("numero inicial vazio") << 1 << "teste" << "sem numero" << true << false
                                              << I18n::t("fis.at_ws_val_num_inicial");
        QTest::newRow("recusada pela AT") << 1 << "teste" << "recusa" << true << true << "recusa";
        // A refusal whose text contains tags and a "%1", to see that it reaches the user
        // unchanged.
        QTest::newRow("recusa com marcação") << 1 << "teste" << "marcacao" << true << true << "marcacao";
        // The server accepts and gives a code, and then the local UPDATE fails. It is the one row
        // where cell and stored row end up different.
        QTest::newRow("gravacao local falha") << 1 << "teste" << "falha gravar" << true << true << "falha";
    }
    void registar()
    {
        QFETCH(int, id);
        QFETCH(QString, ambiente);
        QFETCH(QString, caso);
        QFETCH(bool, dialogo);
        QFETCH(bool, enviado);
        QFETCH(QString, caixa);
        BdTeste t;
        criarSeries(t);
        configurar(t, ambiente);
        if (caso == "recusa")
            falsa->responder = [](const PedidoAT &) { return resposta(4002); };
        if (caso == "marcacao")
            falsa->responder = [](const PedidoAT &) {
                // Unescaped, the message reads <b>S%1rie</b><img src=x>. A box in rich text would
                // swallow the tags, and a later arg() on the text would replace the %1; the check
                // further down wants both still there.
                return RespostaAT{200,
                                  envelopeAT("<r><codResultOper>4003</codResultOper><msgResultOper>"
                                             "&lt;b&gt;S%1rie&lt;/b&gt;&lt;img src=x&gt;</msgResultOper></r>"),
                                  false};
            };
        // The trigger refuses each UPDATE of series_at. It comes after the rows have been inserted
        // and leaves the request to the server untouched, so just the storing at the end fails.
        if (caso == "falha gravar")
            QVERIFY(t.exec("CREATE TRIGGER bloqueio BEFORE UPDATE ON series_at BEGIN "
                           "SELECT RAISE(ABORT, 'disco cheio'); END"));
        // Made before the widget, so that whatever the operation writes to the log is caught for
        // semSegredos.
        CapturaLog log;
        GestaoWidget g(&t.db());
        const SerieAt s = serie(t, id);
        Tabela tab({s});
        Janelas j;
        QString numeroProposto;
        // Runs when the form opens. In the cases that are stopped earlier it is simply left in the
        // queue and numeroProposto stays empty, which is why that is compared under dialogo.
        j.acoes << [&](QDialog *d) {
            auto *numero = d->findChild<QLineEdit *>("numInicialAt");
            numeroProposto = numero->text();
            if (caso == "cancelar") {
                botoesDe(d)->button(QDialogButtonBox::Cancel)->click();
                return;
            }
            if (caso == "sem numero")
                numero->clear();
            aceitar(d);
        };
        g.dialogoRegistarSerieAt(s, tab.codigos[0], tab.ativas[0]);

        QCOMPARE(j.dialogos.size(), dialogo ? 1 : 0);
        QCOMPARE(falsa->pedidos.size(), enviado ? 1 : 0);
        const QString codigo = codigoPara(s.doc_serie);
        const SerieAt depois = serie(t, id);
        if (dialogo) {
            // The title names the environment, so the user can tell a real registration from a
            // trial one before pressing OK.
            QCOMPARE(j.dialogos[0], I18n::t("fis.at_ws_reg_titulo") + QString::fromUtf8(" — ")
                                        + I18n::t(ambiente == "producao" ? "fis.at_ws_ambiente_producao"
                                                                         : "fis.at_ws_ambiente_teste"));
            QCOMPARE(numeroProposto, QStringLiteral("1"));
        }
        // The rows that send anything all use series 1, type FT, hence one fixed set of values:
        // class SI, normal series N, first number 1, today as start date and PI as the means of
        // processing.
        if (enviado) {
            const PedidoAT &p = falsa->pedidos[0];
            QCOMPARE(campoPedido(p, "classeDoc"), QStringLiteral("SI"));
            QCOMPARE(campoPedido(p, "tipoSerie"), QStringLiteral("N"));
            QCOMPARE(campoPedido(p, "numInicialSeq"), QStringLiteral("1"));
            QCOMPARE(campoPedido(p, "dataInicioPrevUtiliz"), QDate::currentDate().toString(Qt::ISODate));
            QCOMPARE(campoPedido(p, "meioProcessamento"), QStringLiteral("PI"));
        }
        if (caixa.isEmpty()) {
            QVERIFY(j.caixas.textos.isEmpty());
        } else if (caixa == "sucesso") {
            // Success must show in three places at once: the message with the code, the cells of
            // the table and the stored row, which is also switched to active.
            QCOMPARE(j.caixas.textos, QStringList{I18n::t("fis.at_ws_sucesso", {{"codigo", codigo}})});
            QCOMPARE(tab.codigos[0]->text(), codigo);
            QVERIFY(tab.ativas[0]->isChecked());
            QCOMPARE(depois.cod_validacao, codigo);
            QVERIFY(depois.ativa);
        } else if (caixa == "recusa") {
            QCOMPARE(j.caixas.textos.size(), 1);
            QVERIFY2(j.caixas.textos[0].contains("Recusado pela AT"), qPrintable(j.caixas.textos[0]));
        } else if (caixa == "marcacao") {
            QCOMPARE(j.caixas.textos.size(), 1);
            QVERIFY2(j.caixas.textos[0].contains("<b>S%1rie</b><img src=x>"), qPrintable(j.caixas.textos[0]));
        } else if (caixa == "falha") {
            // the cells keep the AT's answer; the row keeps its old values
            QCOMPARE(j.caixas.titulos, QStringList{I18n::t("comum.erro")});
            QVERIFY(j.caixas.textos[0].contains(codigo));
            QVERIFY(j.caixas.textos[0].contains("disco cheio"));
            QCOMPARE(tab.codigos[0]->text(), codigo);
            QVERIFY(tab.ativas[0]->isChecked());
        } else {
            QCOMPARE(j.caixas.textos, QStringList{caixa});
        }
        // Whatever went wrong, the stored row must be as before. The cell has its own check below
        // without "falha", because there it already shows the new code.
        if (caixa != "sucesso") {
            QCOMPARE(depois.cod_validacao, s.cod_validacao);
            QCOMPARE(depois.ativa, s.ativa);
        }
        if (caixa != "sucesso" && caixa != "falha")
            QCOMPARE(tab.codigos[0]->text(), s.cod_validacao);
        semSegredos(log, j.caixas);
        textoSimples(j);
    }

    // The number field takes 1 to 18 digits without a leading zero; the date
    // cannot go before today.
    void registarCampos()
    {
        BdTeste t;
        criarSeries(t);
        configurar(t);
        GestaoWidget g(&t.db());
        Janelas j;
        QStringList depois;
        QDate minimo;
        j.acoes << [&](QDialog *d) {
            auto *numero = d->findChild<QLineEdit *>("numInicialAt");
            // The validator drops each key that does not fit. "0" leaves the field empty, "012"
            // loses its zero and gives "12", and of the 19 digits the last is refused. The field
            // is cleared each time, or the keys would add up.
            for (const QString &tecla : {QStringLiteral("0"), QStringLiteral("012"), QStringLiteral("1234567890123456789")}) {
                numero->clear();
                QTest::keyClicks(numero, tecla);
                depois << numero->text();
            }
            minimo = d->findChild<QDateEdit *>("dataInicioAt")->minimumDate();
            d->reject();
        };
        // The cell pointers may be null here: the form is rejected, so there is no result to write
        // into them.
        g.dialogoRegistarSerieAt(serie(t, 1), nullptr, nullptr);
        QCOMPARE(depois, (QStringList{"", "12", "123456789012345678"}));
        QCOMPARE(minimo, QDate::currentDate());
        QVERIFY(falsa->pedidos.isEmpty());
    }

    // Storing an empty code: the cell stays empty while the row holds the placeholder.
    void gravarCodigoVazio()
    {
        BdTeste t;
        criarSeries(t);
        // Row 5 starts with a valid code and active, so both the lost code and the cleared flag
        // are visible changes.
        const SerieAt s = serie(t, 5);
        Tabela tab({s});
        QVERIFY(GestaoWidget::gravarCodigoValidacao(nullptr, &t.db(), s, tab.codigos[0], tab.ativas[0], QString(), false));
        QCOMPARE(tab.codigos[0]->text(), QString());
        QVERIFY(!tab.ativas[0]->isChecked());
        QCOMPARE(serie(t, 5).cod_validacao, QStringLiteral("FA12FA1"));
        QVERIFY(!serie(t, 5).ativa);
    }

    // ---- look up one series ----
    void consultar_data()
    {
        // One lookup against different replies. The local row is C2026 of type NC with code
        // CODNC2026; the columns say what the server returns, how the active flag starts, and what
        // must be shown and stored.
        QTest::addColumn<QByteArray>("series");
        QTest::addColumn<bool>("ativaAntes");
        QTest::addColumn<QString>("codigoDepois"); // empty: the row is not stored
        QTest::addColumn<bool>("ativaDepois");
        QTest::addColumn<QString>("estado");       // shown state; empty: not found
        QTest::addColumn<QString>("ultimo");       // the "last document" line, empty when absent
        // The series name is matched without regard to case, so c2026 finds the local C2026. The
        // new code replaces the old one and state A keeps the row active.
        QTest::newRow("serie em minusculas, codigo novo")
            << info("c2026", "NC", "NOVO12345", "A") << true << "NOVO12345" << true << I18n::t("fis.at_ws_estado_a") << "";
        // Code and flag already agree with the reply, so there is nothing to store and the message
        // must not claim an update.
        QTest::newRow("mesmo codigo e estado: nada guardado")
            << info("C2026", "NC", "CODNC2026", "A") << true << "" << true << I18n::t("fis.at_ws_estado_a") << "";
        // The code is the same, but state A asks for an active row and the flag is off. That
        // difference alone is enough to store the row.
        QTest::newRow("mesmo codigo, caixa desligada")
            << info("C2026", "NC", "CODNC2026", "A") << false << "CODNC2026" << true << I18n::t("fis.at_ws_estado_a") << "";
        // State N switches the row off but, unlike a cancellation made from here, leaves the code
        // in place.
        QTest::newRow("anulada desliga a caixa")
            << info("C2026", "NC", "CODNC2026", "N") << true << "CODNC2026" << false << I18n::t("fis.at_ws_estado_n") << "";
        // A closed series should be inactive and already is, so nothing is stored. The number 125
        // has to appear in the message.
        QTest::newRow("finalizada com ultimo documento")
            << info("C2026", "NC", "CODNC2026", "F", 125) << false << "" << false << I18n::t("fis.at_ws_estado_f")
            << I18n::t("fis.at_ws_con_ultimo", {{"num", "125"}});
        // Z has no text of its own, so the letter is shown as it came and neither code nor flag
        // changes.
        QTest::newRow("estado desconhecido mostrado como veio")
            << info("C2026", "NC", "CODNC2026", "Z") << false << "" << false << "Z" << "";
        // The type, unlike the name, must match exactly: "nc" is not NC, so the lookup ends as not
        // found although the reply has an entry.
        QTest::newRow("tipo noutra caixa de letra nao serve") << info("C2026", "nc", "X1234567", "A") << true << ""
                                                                << true << "" << "";
        // Two entries fit the row. The first gives code and state; had the second been used, the
        // row would have become inactive.
        QTest::newRow("duplicada: so a primeira")
            << info("C2026", "NC", "PRIMEIRA1", "A") + info("C2026", "NC", "SEGUNDA12", "N") << true << "PRIMEIRA1"
            << true << I18n::t("fis.at_ws_estado_a") << "";
    }
    void consultar()
    {
        QFETCH(QByteArray, series);
        QFETCH(bool, ativaAntes);
        QFETCH(QString, codigoDepois);
        QFETCH(bool, ativaDepois);
        QFETCH(QString, estado);
        QFETCH(QString, ultimo);
        BdTeste t;
        criarSeries(t);
        configurar(t);
        falsa->responder = [series](const PedidoAT &) { return resposta(2002, series); };
        SerieAt s = serie(t, 5);
        s.ativa = ativaAntes;
        // The flag must start the same in the stored row, in the SerieAt and in the table's box,
        // which is built from it. Otherwise a difference made by the set-up could be taken for one
        // found by the lookup.
        QVERIFY(t.db().guardarSerieAtQml(5, s.cod_validacao, ativaAntes).value("ok").toBool());
        Tabela tab({s});
        CapturaLog log;
        GestaoWidget g(&t.db());
        Janelas j;
        g.consultarSerieAt(s, tab.codigos[0], tab.ativas[0]);

        QCOMPARE(falsa->pedidos.size(), 1);
        // The request carries the local spelling, also in the row where the reply comes back in
        // lower case.
        QCOMPARE(campoPedido(falsa->pedidos[0], "serie"), QStringLiteral("C2026"));
        QCOMPARE(campoPedido(falsa->pedidos[0], "classeDoc"), QStringLiteral("SI"));
        QCOMPARE(campoPedido(falsa->pedidos[0], "tipoDoc"), QStringLiteral("NC"));
        QCOMPARE(j.caixas.textos.size(), 1);
        const QString texto = j.caixas.textos[0];
        if (estado.isEmpty()) {
            QCOMPARE(texto, I18n::t("fis.at_ws_con_nao_encontrada", {{"serie", "C2026"}, {"tipo", "NC"}}));
        } else {
            QVERIFY2(texto.contains(estado), qPrintable(texto));
            // Checks both directions: the line about the last document appears where one is
            // expected and is absent elsewhere.
            QCOMPARE(texto.contains(I18n::t("fis.at_ws_con_ultimo", {{"num", "125"}})), !ultimo.isEmpty());
        }
        // An empty codigoDepois means that nothing was stored. The note about the update, the
        // stored code and flag, and the box in the table all have to agree with that.
        const bool guardada = !codigoDepois.isEmpty();
        QCOMPARE(texto.contains(I18n::t("fis.at_ws_con_atualizada")), guardada);
        const SerieAt depois = serie(t, 5);
        QCOMPARE(depois.cod_validacao, guardada ? codigoDepois : s.cod_validacao);
        QCOMPARE(depois.ativa, guardada ? ativaDepois : ativaAntes);
        QCOMPARE(tab.ativas[0]->isChecked(), guardada ? ativaDepois : ativaAntes);
        semSegredos(log, j.caixas);
        textoSimples(j);
    }

    // ---- close and cancel ----
    void semCodigoNaoPede_data()
    {
        // Three texts that do not count as a validation code: the placeholder, blanks alone, and
        // seven characters.
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<bool>("anular");
        QTest::newRow("fechar com o provisorio") << "FA12FA1" << false;
        QTest::newRow("anular com codigo vazio") << "  " << true;
        QTest::newRow("anular com 7 caracteres") << "ABCDEF1" << true;
    }
    void semCodigoNaoPede()
    {
        QFETCH(QString, codigo);
        QFETCH(bool, anular);
        BdTeste t;
        criarSeries(t);
        configurar(t);
        const SerieAt s = serie(t, 5);
        Tabela tab({s});
        // Only the cell is changed; the stored row still has its valid CODNC2026. The refusal
        // shows that the operation goes by what the table shows and not by the SerieAt passed to
        // it.
        tab.codigos[0]->setText(codigo);
        GestaoWidget g(&t.db());
        Janelas j;
        if (anular)
            g.dialogoAnularSerieAt(s, tab.codigos[0], tab.ativas[0]);
        else
            g.dialogoFinalizarSerieAt(s, tab.codigos[0], tab.ativas[0]);
        // One message and nothing more: neither a form nor a request, for closing as for
        // cancelling.
        QCOMPARE(j.caixas.textos, QStringList{I18n::t("fis.at_ws_sem_codigo")});
        QVERIFY(j.dialogos.isEmpty());
        QVERIFY(falsa->pedidos.isEmpty());
    }

    void finalizar()
    {
        BdTeste t;
        criarSeries(t);
        configurar(t);
        // The reply has a success code and no series entry, so what is stored afterwards cannot
        // come from the server.
        falsa->responder = [](const PedidoAT &) { return resposta(2004); };
        const SerieAt s = serie(t, 5);
        Tabela tab({s});
        GestaoWidget g(&t.db());
        Janelas j;
        QString proposta;
        j.acoes << [&](QDialog *d) {
            proposta = d->findChild<QLineEdit *>("seqUltimoAt")->text();
            // The justification contains & and <, which XML allows in text only in escaped form.
            d->findChild<QPlainTextEdit *>("justificacaoAt")->setPlainText("Fim do ano & <mudança>");
            aceitar(d);
        };
        g.dialogoFinalizarSerieAt(s, tab.codigos[0], tab.ativas[0]);
        QCOMPARE(proposta, QStringLiteral("1"));
        QCOMPARE(falsa->pedidos.size(), 1);
        QCOMPARE(campoPedido(falsa->pedidos[0], "codValidacaoSerie"), QStringLiteral("CODNC2026"));
        QCOMPARE(campoPedido(falsa->pedidos[0], "seqUltimoDocEmitido"), QStringLiteral("1"));
        QCOMPARE(j.caixas.textos, QStringList{I18n::t("fis.at_ws_fin_sucesso")});
        // Closing switches the series off, in the row and in the table, but its code stays.
        // Cancelling, tested next, takes the code away as well.
        QCOMPARE(serie(t, 5).cod_validacao, QStringLiteral("CODNC2026"));
        QVERIFY(!serie(t, 5).ativa);
        QVERIFY(!tab.ativas[0]->isChecked());
    }

    void anular()
    {
        BdTeste t;
        criarSeries(t);
        configurar(t);
        falsa->responder = [](const PedidoAT &) { return resposta(2003); };
        const SerieAt s = serie(t, 5);
        Tabela tab({s});
        GestaoWidget g(&t.db());
        Janelas j;
        // The state of the OK button at three moments: when the form opens, after the declaration
        // is ticked, and after it is unticked again. The button must follow each change and not
        // just the first.
        QList<bool> okAtivo;
        j.acoes << [&](QDialog *d) {
            QPushButton *ok = botoesDe(d)->button(QDialogButtonBox::Ok);
            auto *declaracao = d->findChild<QCheckBox *>("declaracaoAt");
            okAtivo << ok->isEnabled();
            declaracao->setChecked(true);
            okAtivo << ok->isEnabled();
            declaracao->setChecked(false);
            okAtivo << ok->isEnabled();
            // Ticked once more, as click() on a disabled button does nothing and the form would
            // stay open.
            declaracao->setChecked(true);
            ok->click();
        };
        g.dialogoAnularSerieAt(s, tab.codigos[0], tab.ativas[0]);
        QCOMPARE(okAtivo, (QList<bool>{false, true, false}));
        QCOMPARE(falsa->pedidos.size(), 1);
        QCOMPARE(campoPedido(falsa->pedidos[0], "motivo"), QStringLiteral("ER"));
        QCOMPARE(campoPedido(falsa->pedidos[0], "declaracaoNaoEmissao"), QStringLiteral("true"));
        QCOMPARE(j.caixas.textos, QStringList{I18n::t("fis.at_ws_anu_sucesso")});
        // A cancelled series has lost its code, so both cell and row go back to the placeholder
        // and the row becomes inactive.
        QCOMPARE(tab.codigos[0]->text(), QStringLiteral("FA12FA1"));
        QCOMPARE(serie(t, 5).cod_validacao, QStringLiteral("FA12FA1"));
        QVERIFY(!serie(t, 5).ativa);
        // a second attempt stops before the dialog
        g.dialogoAnularSerieAt(s, tab.codigos[0], tab.ativas[0]);
        // The SerieAt passed in still holds the old code, yet the operation stops, because the
        // cell now has the placeholder. The request count stays at 1.
        QCOMPARE(j.caixas.textos.last(), I18n::t("fis.at_ws_sem_codigo"));
        QCOMPARE(falsa->pedidos.size(), 1);
    }

    // ---- look up all ----
    void consultarTodas()
    {
        BdTeste t;
        criarSeries(t);
        configurar(t);
        // FT gets a code, NC already agrees, a series with no local row, and
        // a second FT entry that is ignored
        const QByteArray series = info("a2026", "FT", "CODFT2026", "A") + info("C2026", "NC", "CODNC2026", "A")
                                  + info("Q2026", "FS", "OUTRA1234", "A") + info("A2026", "FT", "SEGUNDO12", "N");
        falsa->responder = [series](const PedidoAT &) { return resposta(2002, series); };
        // Three local rows against four entries. FS B2026 has no entry and must keep its
        // placeholder, while the entry for FS Q2026 must not be taken for it just because the type
        // is the same.
        Tabela tab({serie(t, 1), serie(t, 3), serie(t, 5)});
        GestaoWidget g(&t.db());
        Janelas j;
        g.consultarSeriesAtTodas(tab.series, tab.codigos, tab.ativas);
        QCOMPARE(falsa->pedidos.size(), 1);
        QCOMPARE(campoPedido(falsa->pedidos[0], "serie"), QString()); // every series asked for
        // n counts the entries received, 4, including the repeated one and the one without a local
        // row. m counts the rows that changed: only FT A2026, as NC C2026 already agreed.
        QCOMPARE(j.caixas.textos, QStringList{I18n::t("fis.at_ws_con_todas_resultado", {{"n", "4"}, {"m", "1"}})});
        QCOMPARE(serie(t, 1).cod_validacao, QStringLiteral("CODFT2026"));
        QVERIFY(serie(t, 1).ativa);
        QCOMPARE(serie(t, 3).cod_validacao, QStringLiteral("FA12FA1"));
        QCOMPARE(tab.codigos[0]->text(), QStringLiteral("CODFT2026"));
    }

    // ---- register the ticked rows ----
    void lote_data()
    {
        // Every row listed in ids is ticked. In the summary ok is the number registered and
        // stored, and n the number ticked, whether or not they were all reached.
        QTest::addColumn<QList<int>>("ids");       // rows of the table, all ticked
        QTest::addColumn<QString>("caso");         // "", "cancelar", "falha gravar"
        QTest::addColumn<QString>("resumo");
        QTest::addColumn<QStringList>("erros");
        QTest::addColumn<QStringList>("guardadas"); // "type series" of the rows that hold their code afterwards
        // The failing row stands in the middle to show that the batch goes on after it: 2 of 3
        // succeed and the third is listed with its reason.
        QTest::newRow("tipo sem classe no meio")
            << QList<int>{1, 2, 3} << "" << I18n::t("fis.at_ws_reg_sel_resultado", {{"ok", "2"}, {"n", "3"}})
            << QStringList{"ZZ A2026: " + I18n::t("fis.at_ws_val_tipo_doc", {{"tipo", "ZZ"}, {"classe", "-"}})}
            << QStringList{"FT A2026", "FS B2026"};
        // ZZ comes last on purpose. If the batch went on after the cancel, its error would appear
        // in the list; the empty list shows that the remaining rows were left alone, and they are
        // not reported as errors.
        QTest::newRow("cancelado depois da primeira")
            << QList<int>{1, 3, 2} << "cancelar" << I18n::t("fis.at_ws_reg_sel_resultado", {{"ok", "1"}, {"n", "3"}})
            << QStringList() << QStringList{"FT A2026"};
        // The server did register FS B2026, so the error line gives the code it returned,
        // CODB2026, which the local row does not have. The row is not counted as ok: 1 of 2.
        QTest::newRow("gravacao falha numa")
            << QList<int>{1, 3} << "falha gravar" << I18n::t("fis.at_ws_reg_sel_resultado", {{"ok", "1"}, {"n", "2"}})
            << QStringList{"FS B2026: CODB2026 (" + I18n::t("fis.at_ws_reg_sel_nao_gravado") + ")"}
            << QStringList{"FT A2026"};
    }
    void lote()
    {
        QFETCH(QList<int>, ids);
        QFETCH(QString, caso);
        QFETCH(QString, resumo);
        QFETCH(QStringList, erros);
        QFETCH(QStringList, guardadas);
        BdTeste t;
        criarSeries(t);
        configurar(t);
        if (caso == "falha gravar")
            QVERIFY(t.exec("CREATE TRIGGER bloqueio BEFORE UPDATE ON series_at WHEN NEW.doc_type = 'FS' BEGIN "
                           "SELECT RAISE(ABORT, 'disco cheio'); END"));
        if (caso == "cancelar") {
            // The usual answer is copied first, because the new one calls it. The cancel arrives
            // while the first request is being answered; that series is still completed and
            // stored, and the batch stops before the next.
            const auto normal = falsa->responder;
            falsa->responder = [normal](const PedidoAT &p) {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *pd = qobject_cast<QProgressDialog *>(w); pd && pd->isVisible())
                        pd->cancel();
                return normal(p);
            };
        }
        QList<SerieAt> linhas;
        for (int id : ids)
            linhas << serie(t, id);
        Tabela tab(linhas);
        // Row 2 and the others in use have the placeholder, so their boxes are enabled and the
        // ticks count.
        for (QCheckBox *c : tab.selecoes)
            c->setChecked(true);
        CapturaLog log;
        GestaoWidget g(&t.db());
        Janelas j;
        QString lista;
        // One form serves the whole batch: the series type chosen here goes into each request, and
        // index 1 must arrive there as F.
        j.acoes << [&](QDialog *d) {
            lista = d->findChild<QLabel *>("listaSeriesAt")->text();
            d->findChild<QComboBox *>("tipoSerieAt")->setCurrentIndex(1);
            aceitar(d);
        };
        g.dialogoRegistarSeriesSelecionadas(tab.series, tab.codigos, tab.ativas, tab.selecoes);

        QStringList esperadas;
        // The form lists every ticked row, including one that fails later, since the checks on
        // each row come after OK.
        for (const SerieAt &s : linhas)
            esperadas << QStringLiteral("%1  %2  (n.º inicial 1)").arg(s.doc_type, s.doc_serie);
        QCOMPARE(lista, esperadas.join('\n'));
        for (const PedidoAT &p : falsa->pedidos)
            QCOMPARE(campoPedido(p, "tipoSerie"), QStringLiteral("F"));
        // The list of errors follows the summary after an empty line, and its heading appears only
        // when there is something to list.
        QString texto = resumo;
        if (!erros.isEmpty())
            texto += "\n\n" + I18n::t("fis.at_ws_reg_sel_erros") + "\n" + erros.join('\n');
        QCOMPARE(j.caixas.textos.last(), texto);
        // A failed store shows its own warning at once, so there are two boxes, with the summary
        // last. The other cases, the cancelled one included, end with the summary alone.
        if (caso == "falha gravar") {
            // the store's own warning came during the run
            QCOMPARE(j.caixas.titulos.first(), I18n::t("comum.erro"));
            QCOMPARE(j.caixas.textos.size(), 2);
        } else {
            QCOMPARE(j.caixas.textos.size(), 1);
        }
        // Rows that were refused, not reached or not stored must still have the placeholder; the
        // rest hold the code made from their name.
        for (const SerieAt &s : linhas) {
            const bool guardada = guardadas.contains(s.doc_type + " " + s.doc_serie);
            QCOMPARE(serie(t, s.id).cod_validacao, guardada ? codigoPara(s.doc_serie) : QStringLiteral("FA12FA1"));
        }
        semSegredos(log, j.caixas);
        textoSimples(j);
    }

    // Nothing ticked (or only disabled boxes): no credentials asked for.
    void loteSemSelecao()
    {
        // configurar is left out on purpose: if the operation looked for credentials before the
        // selection, a different message would come up.
        BdTeste t;
        criarSeries(t);
        Tabela tab({serie(t, 1), serie(t, 5)});
        // Two ways to have nothing to do: the first row could be picked but is not ticked, the
        // second is ticked but disabled.
        tab.selecoes[1]->setChecked(true);
        tab.selecoes[1]->setEnabled(false);
        GestaoWidget g(&t.db());
        Janelas j;
        g.dialogoRegistarSeriesSelecionadas(tab.series, tab.codigos, tab.ativas, tab.selecoes);
        QCOMPARE(j.caixas.textos, QStringList{I18n::t("fis.at_ws_reg_sel_nada")});
        QVERIFY(j.dialogos.isEmpty());
    }

    // ---- the series table starts the operations from its rows ----
    void tabelaMenuRegista()
    {
        BdTeste t;
        criarSeries(t);
        configurar(t);
        // The operations in the table are kept for super users, so the operator set below needs
        // super_user 1.
        QVERIFY(t.exec("INSERT INTO utilizadores (id, nome, pin_code, ativo, super_user) VALUES (40, 'Super', '9182', 1, 1)"));
        GestaoWidget g(&t.db());
        g.definirOperador(40);
        Janelas j;
        QString codigo, marca, serieFt;
        bool selecaoAtiva = true;
        // This action runs inside the series dialog and opens a second one from it. Its results
        // are copied into local variables, because the table is gone once dialogoSeriesAt returns.
        j.acoes << [&](QDialog *d) {
            auto *tabela = d->findChild<QTableWidget *>("tabelaSeriesAt");
            int linha = -1;
            // The dialog adds the station's own series and sorts the rows, so the position of FT
            // is not known beforehand. The last FT row found is used, and its series name is read
            // from the table for the checks that follow.
            for (int i = 0; i < tabela->rowCount(); ++i)
                if (tabela->item(i, 1)->text() == "FT")
                    linha = i;
            QVERIFY(linha >= 0);
            serieFt = tabela->item(linha, 2)->text();
            auto *botao = tabela->cellWidget(linha, 8)->findChild<QPushButton *>();
            QVERIFY(botao && botao->menu());
            QList<QAction *> acoes;
            // Separators are actions as well; left in, they would shift the positions and the
            // count.
            for (QAction *a : botao->menu()->actions())
                if (!a->isSeparator())
                    acoes << a;
            QCOMPARE(acoes.size(), 4);
            acoes[0]->trigger(); // register: its dialog is the next queued action
            // trigger() returns once the registration is finished, so the row can be read at once.
            // It must already show the new code, the check mark and a disabled box, without the
            // table being opened again.
            codigo = tabela->item(linha, 5)->text();
            marca = tabela->item(linha, 6)->text();
            selecaoAtiva = tabela->cellWidget(linha, 0)->findChild<QCheckBox *>()->isEnabled();
            d->reject();
        };
        // For the registration form. It is queued before dialogoSeriesAt is called, since both
        // dialogs open within that one call.
        j.acoes << [](QDialog *d) { aceitar(d); };
        g.dialogoSeriesAt();
        QCOMPARE(codigo, codigoPara(serieFt));
        QCOMPARE(marca, QStringLiteral("\u2714"));
        QVERIFY(!selecaoAtiva);
        bool guardada = false;
        // The series dialog was rejected, not saved, so a stored row proves that the registration
        // writes its result by itself.
        for (const SerieAt &s : t.db().listarSeriesAt())
            guardada = guardada || (s.doc_type == "FT" && s.doc_serie == serieFt && s.cod_validacao == codigo && s.ativa);
        QVERIFY(guardada);
    }

    // ---- screens, in the main window's dark style ----
    void capturas()
    {
        BdTeste t;
        criarSeries(t);
        // A long series name puts the widths of the table and the forms to the test.
        QVERIFY(t.exec("UPDATE series_at SET doc_serie = 'LOJA-CENTRO-2026-BALCAO' WHERE id = 3"));
        configurar(t);
        // The dialogs are opened from the GestaoWidget inside a real main window, so that they
        // take on its style; the other tests use a widget on its own.
        MainWindow w(&t.db());
        w.resize(1366, 768);
        w.show();
        auto *g = w.findChild<GestaoWidget *>();
        QVERIFY(g);
        Janelas j;
        j.acoes << [](QDialog *d) {
            d->reject();
        };
        g->dialogoSeriesAt();
        // Positions 0, 1 and 2 are ids 1, 3 and 5. Position 1 has the long name and can be
        // registered; position 2 has the valid code without which closing and cancelling would
        // stop before their forms.
        Tabela tab({serie(t, 1), serie(t, 3), serie(t, 5)});
        j.acoes << [](QDialog *d) {
            d->reject();
        };
        g->dialogoRegistarSerieAt(tab.series[1], tab.codigos[1], tab.ativas[1]);
        j.acoes << [](QDialog *d) {
            d->findChild<QPlainTextEdit *>("justificacaoAt")->setPlainText("Mudança de programa de faturação");
            d->reject();
        };
        g->dialogoFinalizarSerieAt(tab.series[2], tab.codigos[2], tab.ativas[2]);
        j.acoes << [](QDialog *d) {
            d->reject();
        };
        g->dialogoAnularSerieAt(tab.series[2], tab.codigos[2], tab.ativas[2]);
        // Both rows have the placeholder, so their boxes are enabled. With nothing ticked the
        // batch would end in a message and its form would not open.
        tab.selecoes[0]->setChecked(true);
        tab.selecoes[1]->setChecked(true);
        j.acoes << [](QDialog *d) {
            d->reject();
        };
        g->dialogoRegistarSeriesSelecionadas(tab.series, tab.codigos, tab.ativas, tab.selecoes);
        // One title for each of the five dialogs: an operation that stopped at a message box would
        // be missing here. Each was rejected, so the server must not have received anything.
        QCOMPARE(j.dialogos.size(), 5);
        QVERIFY(falsa->pedidos.isEmpty());
    }
};

// The application object is made before the tests run; the widgets and the network requests both
// need it.
QTEST_MAIN(TstSeriesAtOperacoes)
#include "tst_seriesatoperacoes.moc"
