/*
 * Carries out operations on document series through the AT series web service: register, query,
 * close and cancel for one table row, and query or register for many. An operation first obtains
 * credentials with prepararCredenciaisAt, collects input in a modal dialog where it needs any,
 * sends the request, and hands the outcome to gravarCodigoValidacao, which updates the row's code
 * cell and active box and then the database. Single requests and the query of all series go
 * through pedirAt; bulk registration calls the service itself so that it can gather the refusals
 * into one summary. The bulk methods take lists that share one index: entry i of each belongs to
 * series[i].
 */
#include "ui/gestao/GestaoWidget.h"

#include "at/ATSeriesWebService.h"
#include "at/CredenciaisAT.h"
#include "at/FiltroSeriesAT.h"
#include "db/DatabaseManager.h"
#include "fiscal/SerieAt.h"
#include "i18n/I18n.h"
#include "ui/i18n/I18nPerguntas.h"
#include "ui/CoresTema.h"
#include "ui/CursorEspera.h"
#include "ui/gestao/EstiloGestao.h"
#include "ui/gestao/ValidacaoSerieAt.h"
#include "ui/teclados/Teclados.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidgetItem>
#include <QVBoxLayout>

#include <functional>

namespace {

QString tituloSeries() { return I18n::t(QStringLiteral("gestao.config_util_series_at")); }

// Appends the label of the environment chosen by cred.producao, so the operator sees where a
// request will go before confirming it. cred must already be filled in by prepararCredenciaisAt.
QString tituloComAmbiente(const QString &chave, const CredenciaisAT &cred)
{
    return I18n::t(chave) + QStringLiteral(" \u2014 ") + rotuloAmbienteAt(cred.producao);
}

// A sequence number of 1 to 18 digits without a leading zero.
QLineEdit *campoNumero(qint64 valor, const QString &nome, const QString &titulo, QWidget *pai)
{
    auto *e = new QLineEdit(QString::number(valor), pai);
    e->setObjectName(nome);
    // The validator matches the whole text, so the pattern needs no anchors: 120 passes and 0120
    // does not. Eighteen digits also keep the later toLongLong in range, since the largest qint64
    // has nineteen. The field owns the validator.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[1-9][0-9]{0,17}")), e));
    instalarTecladoTextoNumerico(e, titulo, pai, 18);
    return e;
}

// The item data, not the translated caption, is what callers read with currentData and send to the
// service, so captions can change freely but the data letters cannot. The first item added, N, is
// the initial choice.
QComboBox *comboTipoSerie(QWidget *pai)
{
    auto *c = new QComboBox(pai);
    c->setObjectName(QStringLiteral("tipoSerieAt"));
    c->addItem(I18n::t(QStringLiteral("fis.at_ws_tipo_serie_n")), QStringLiteral("N"));
    c->addItem(I18n::t(QStringLiteral("fis.at_ws_tipo_serie_f")), QStringLiteral("F"));
    c->addItem(I18n::t(QStringLiteral("fis.at_ws_tipo_serie_r")), QStringLiteral("R"));
    return c;
}

// Starts at today and accepts no earlier day. The display format affects the screen only; callers
// format the date again as yyyy-MM-dd when they build the request.
QDateEdit *campoDataInicio(QWidget *pai)
{
    auto *d = new QDateEdit(QDate::currentDate(), pai);
    d->setObjectName(QStringLiteral("dataInicioAt"));
    d->setCalendarPopup(true);
    d->setMinimumDate(QDate::currentDate());
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return d;
}

QLabel *nota(const QString &chave, QWidget *pai)
{
    auto *l = new QLabel(I18n::t(chave), pai);
    l->setWordWrap(true);
    // COR_CINZA_500 is joined to its neighbours as adjacent string literals, so it has to stay a
    // macro that expands to a literal; a variable would not compile here.
    l->setStyleSheet(QStringLiteral("color: " COR_CINZA_500 "; font-size: 12px;"));
    return l;
}

// Only the captions change: the buttons keep their standard roles, so accepted and rejected still
// end the dialog's exec with the matching result. Callers can fetch the Ok button from the
// returned box to hold it back until a condition is met.
QDialogButtonBox *botoesOkCancelar(const QString &chaveOk, QDialog *dlg)
{
    auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
    b->button(QDialogButtonBox::Ok)->setText(I18n::t(chaveOk));
    b->button(QDialogButtonBox::Cancel)->setText(I18n::t(QStringLiteral("app.cancelar")));
    for (QAbstractButton *x : b->buttons())
        x->setMinimumHeight(44);
    QObject::connect(b, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return b;
}

// Message for a document type for which classeDocPara gives an empty class; the dash fills the
// class slot of the text, which would otherwise be blank.
QString avisoTipoSemClasse(const QString &tipo)
{
    return I18n::t(QStringLiteral("fis.at_ws_val_tipo_doc"),
                   {{QStringLiteral("tipo"), tipo}, {QStringLiteral("classe"), QStringLiteral("-")}});
}

// The row's code for close and cancel: the cell's text trimmed, else the copy.
QString codigoAtual(const SerieAt &s, QTableWidgetItem *codigo)
{
    // An existing cell wins even when it is blank; the copy in s serves only when there is no
    // cell. The table's menu actions hold s as it was when the menu was filled, so a code obtained
    // since then is found in the cell and not in s.
    return codigo ? codigo->text().trimmed() : s.cod_validacao;
}

// A registered series has a code of more than 7 characters; without one the
// operator is told so and false comes back.
bool temCodigoRegistado(QWidget *pai, const QString &cod)
{
    if (cod.size() > 7)
        return true;
    I18n::informar(pai, tituloSeries(), I18n::t(QStringLiteral("fis.at_ws_sem_codigo")));
    return false;
}

// A dialog of the series operations: its object name, its title with the
// environment, and its least width.
void prepararDialogo(QDialog &dlg, const QString &nome, const QString &chaveTitulo, const CredenciaisAT &cred,
                     int largura = 480)
{
    dlg.setObjectName(nome);
    dlg.setWindowTitle(tituloComAmbiente(chaveTitulo, cred));
    dlg.setMinimumWidth(largura);
}

// One request to the series service under the wait cursor; a refusal is
// shown to the operator and answers false.
bool pedirAt(QWidget *pai, ResultadoSerieAT &r, const std::function<ResultadoSerieAT(ATSeriesWebService &)> &pedido)
{
    {
        // The inner block ends the wait cursor and the service object before any message box
        // opens; without it the operator would have to answer the warning under a busy cursor.
        CursorEspera espera;
        ATSeriesWebService ws;
        r = pedido(ws);
    }
    if (r.ok)
        return true;
    I18n::avisar(pai, tituloSeries(), r.erro);
    return false;
}

} // namespace

// Puts a code and active state into the row and then into the database, returning whether the
// database took them. codigo and ativa may be null, in which case that part of the row is skipped.
// The warning on failure is shown here, so callers need not repeat it and only hold back their
// success message.
bool GestaoWidget::gravarCodigoValidacao(QWidget *pai, DatabaseManager *db, const SerieAt &serie,
                                         QTableWidgetItem *codigo, QCheckBox *ativa, const QString &cod, bool ativo)
{
    // The row changes before the database does and is not rolled back on failure, so a code the
    // service has just issued stays visible and can still be stored with the table's own save. In
    // the series table setText also fires itemChanged, which refreshes the validity mark and the
    // selection box.
    if (codigo)
        codigo->setText(cod);
    if (ativa)
        ativa->setChecked(ativo);
    QString erro;
    // A null db counts as a failure, with erro left empty in the message. The code is part of that
    // message so that the operator can note it down.
    const bool ok = db && db->guardarSerieAt(serie.id, cod, ativo, erro);
    if (!ok)
        I18n::avisar(pai, I18n::t(QStringLiteral("comum.erro")),
                             I18n::t(QStringLiteral("fis.at_ws_erro_gravar_local"),
                                     {{QStringLiteral("codigo"), cod}, {QStringLiteral("erro"), erro}}));
    return ok;
}

// Registers one series and stores the code that comes back. The type's class and the series
// identifier are checked before the dialog is built, so the operator is not asked to fill in a
// form for a series that cannot be sent.
void GestaoWidget::dialogoRegistarSerieAt(const SerieAt &serie, QTableWidgetItem *codigo, QCheckBox *ativa)
{
    CredenciaisAT cred;
    if (!prepararCredenciaisAt(cred))
        return;
    const QString classe = ATSeriesWebService::classeDocPara(serie.doc_type);
    const QString msgSerie = ATSeriesWebService::validarIdentificadorSerie(serie.doc_serie);
    if (classe.isEmpty()) {
        I18n::avisar(this, tituloSeries(), avisoTipoSemClasse(serie.doc_type));
        return;
    }
    if (!msgSerie.isEmpty()) {
        I18n::avisar(this, tituloSeries(), msgSerie);
        return;
    }

    QDialog dlg(this);
    prepararDialogo(dlg, QStringLiteral("dialogoRegistarSerieAt"), QStringLiteral("fis.at_ws_reg_titulo"), cred);
    auto *form = new QFormLayout(&dlg);
    form->addRow(I18n::t(QStringLiteral("fis.at_ws_campo_serie")), new QLabel(serie.doc_serie, &dlg));
    form->addRow(I18n::t(QStringLiteral("fis.at_ws_campo_tipo_doc")),
                 new QLabel(serie.doc_type + QStringLiteral(" (") + classe + QStringLiteral(")"), &dlg));
    auto *tipoSerie = comboTipoSerie(&dlg);
    form->addRow(I18n::t(QStringLiteral("fis.at_ws_campo_tipo_serie")), tipoSerie);
    // Proposes the next document number the database gives for this type and series; the operator
    // can change it, and the field's text is what gets sent.
    auto *numero = campoNumero(m_db->proximoNumeroDoc(serie.doc_type, serie.doc_serie), QStringLiteral("numInicialAt"),
                               I18n::t(QStringLiteral("fis.at_ws_campo_num_inicial")), &dlg);
    form->addRow(I18n::t(QStringLiteral("fis.at_ws_campo_num_inicial")), numero);
    auto *data = campoDataInicio(&dlg);
    form->addRow(I18n::t(QStringLiteral("fis.at_ws_campo_data_inicio")), data);
    instalarTecladoDataHora(data, I18n::t(QStringLiteral("fis.at_ws_campo_data_inicio")), &dlg);
    form->addRow(nota(QStringLiteral("fis.at_ws_reg_nota"), &dlg));
    form->addRow(botoesOkCancelar(QStringLiteral("fis.at_ws_registar_botao"), &dlg));
    if (dlg.exec() != QDialog::Accepted)
        return;

    ResultadoSerieAT r;
    // The fields are read after exec has returned. That works because dlg lives on the stack until
    // the method ends, and closing it only hides its children.
    const bool pedido = pedirAt(this, r, [&](ATSeriesWebService &ws) {
        return ws.registarSerie(cred, serie.doc_serie, tipoSerie->currentData().toString(), classe, serie.doc_type,
                                numero->text().toLongLong(), data->date().toString(QStringLiteral("yyyy-MM-dd")), 0,
                                QStringLiteral("PI"));
    });
    // The short circuit keeps a refused request from touching the row or the database. If the
    // request succeeds but storing fails, the series is already registered with the service; the
    // code stays in the cell and the success message is withheld.
    if (!pedido || !gravarCodigoValidacao(this, m_db, serie, codigo, ativa, r.codValidacao, true))
        return;
    I18n::informar(this, tituloSeries(),
                             I18n::t(QStringLiteral("fis.at_ws_sucesso"), {{QStringLiteral("codigo"), r.codValidacao}}));
}

// Asks the service about one series, shows what it answers and brings the row into line with it.
// No dialog is needed, since the filter comes entirely from the row.
void GestaoWidget::consultarSerieAt(const SerieAt &serie, QTableWidgetItem *codigo, QCheckBox *ativa)
{
    CredenciaisAT cred;
    if (!prepararCredenciaisAt(cred))
        return;
    FiltroSeriesAT filtro;
    filtro.serie = serie.doc_serie;
    filtro.classeDoc = ATSeriesWebService::classeDocPara(serie.doc_type);
    filtro.tipoDoc = serie.doc_type;
    ResultadoSerieAT r;
    if (!pedirAt(this, r, [&](ATSeriesWebService &ws) { return ws.consultarSeries(cred, filtro); }))
        return;
    // Points into r.series, so r must stay alive and unchanged until the last use of achada below.
    const InfoSerie *achada = nullptr;
    for (const InfoSerie &i : r.series) {
        // The answer is matched again here in spite of the filter: the series name ignores case,
        // the document type must be identical, and the first match wins. With series "a2024" and
        // type "FT", an entry "A2024"/"FT" matches while "A2024"/"FS" does not.
        if (i.serie.compare(serie.doc_serie, Qt::CaseInsensitive) == 0 && i.tipoDoc == serie.doc_type) {
            achada = &i;
            break;
        }
    }
    if (!achada) {
        I18n::informar(this, tituloSeries(),
                                 I18n::t(QStringLiteral("fis.at_ws_con_nao_encontrada"),
                                         {{QStringLiteral("serie"), serie.doc_serie},
                                          {QStringLiteral("tipo"), serie.doc_type}}));
        return;
    }
    QString estado = achada->estado;
    // These three states have a translation, found by lower-casing the letter: "A" gives the key
    // fis.at_ws_estado_a. A different state is shown as received, which avoids looking up a key
    // that may not exist.
    if (estado == QLatin1String("A") || estado == QLatin1String("N") || estado == QLatin1String("F"))
        estado = I18n::t(QStringLiteral("fis.at_ws_estado_") + estado.toLower());
    QString texto = I18n::t(QStringLiteral("fis.at_ws_con_resultado"),
                            {{QStringLiteral("serie"), achada->serie},
                             {QStringLiteral("tipo"), achada->tipoDoc},
                             {QStringLiteral("estado"), estado},
                             {QStringLiteral("codigo"), achada->codValidacaoSerie},
                             {QStringLiteral("data"), achada->dataRegisto},
                             {QStringLiteral("inicio"), QString::number(achada->numInicialSeq)}});
    // The line about the last issued document is added only for a positive number, so a zero does
    // not appear as if it were a document.
    if (achada->seqUltimoDocEmitido > 0)
        texto += QLatin1Char('\n')
                 + I18n::t(QStringLiteral("fis.at_ws_con_ultimo"),
                           {{QStringLiteral("num"), QString::number(achada->seqUltimoDocEmitido)}});
    // Only state "A" counts as active; N, F and unknown states all clear the active box.
    const bool ativoAt = achada->estado == QLatin1String("A");
    const bool ativaDifere = ativa && ativa->isChecked() != ativoAt;
    // The comparison is with what the row shows, and a missing cell or box does not count as a
    // difference. When both already agree nothing is written and the text gains no "updated" line.
    // With the same code but a ticked box and state "F", ativaDifere alone triggers the write.
    const bool mudar = (codigo && codigo->text() != achada->codValidacaoSerie) || ativaDifere;
    if (mudar && gravarCodigoValidacao(this, m_db, serie, codigo, ativa, achada->codValidacaoSerie, ativoAt))
        texto += QStringLiteral("\n\n") + I18n::t(QStringLiteral("fis.at_ws_con_atualizada"));
    I18n::informar(this, tituloSeries(), texto);
}

// Closes a registered series at its last used number. On success the code is kept and only the
// active state is turned off, so the series remains identifiable afterwards.
void GestaoWidget::dialogoFinalizarSerieAt(const SerieAt &serie, QTableWidgetItem *codigo, QCheckBox *ativa)
{
    const QString cod = codigoAtual(serie, codigo);
    CredenciaisAT cred;
    // The code is checked first, so a row without one stops before credentials are dealt with. cod
    // was copied above and is the value both sent and stored, whatever happens to the cell in
    // between.
    if (!temCodigoRegistado(this, cod) || !prepararCredenciaisAt(cred))
        return;
    QDialog dlg(this);
    prepararDialogo(dlg, QStringLiteral("dialogoFinalizarSerieAt"), QStringLiteral("fis.at_ws_fin_titulo"), cred);
    auto *form = new QFormLayout(&dlg);
    form->addRow(I18n::t(QStringLiteral("fis.at_ws_campo_serie")),
                 new QLabel(serie.doc_type + QStringLiteral(" \u00b7 ") + serie.doc_serie, &dlg));
    const int proximo = m_db->proximoNumeroDoc(serie.doc_type, serie.doc_serie);
    // Proposes the number before the next one, but never less than 1: a next number of 8 gives 7,
    // while 2 and 1 both give 1. The lower bound matters because the field's pattern does not
    // admit 0.
    auto *ultimo = campoNumero(proximo >= 3 ? proximo - 1 : 1, QStringLiteral("seqUltimoAt"),
                               I18n::t(QStringLiteral("fis.at_ws_campo_seq_ultimo")), &dlg);
    form->addRow(I18n::t(QStringLiteral("fis.at_ws_campo_seq_ultimo")), ultimo);
    auto *justificacao = new QPlainTextEdit(&dlg);
    justificacao->setObjectName(QStringLiteral("justificacaoAt"));
    justificacao->setFixedHeight(70);
    instalarTecladoAlfanumericoTexto(justificacao, I18n::t(QStringLiteral("fis.at_ws_campo_justificacao")), &dlg, 0);
    form->addRow(I18n::t(QStringLiteral("fis.at_ws_campo_justificacao")), justificacao);
    form->addRow(nota(QStringLiteral("fis.at_ws_fin_nota"), &dlg));
    form->addRow(botoesOkCancelar(QStringLiteral("fis.at_ws_finalizar_botao"), &dlg));
    if (dlg.exec() != QDialog::Accepted)
        return;

    ResultadoSerieAT r;
    if (!pedirAt(this, r, [&](ATSeriesWebService &ws) {
            return ws.finalizarSerie(cred, serie.doc_serie, ATSeriesWebService::classeDocPara(serie.doc_type),
                                     serie.doc_type, cod, ultimo->text().toLongLong(), justificacao->toPlainText());
        }))
        return;
    if (gravarCodigoValidacao(this, m_db, serie, codigo, ativa, cod, false))
        I18n::informar(this, tituloSeries(), I18n::t(QStringLiteral("fis.at_ws_fin_sucesso")));
}

// Cancels a registered series after an explicit declaration by the operator. As with closing, the
// row's code is required before credentials are dealt with or the dialog is built.
void GestaoWidget::dialogoAnularSerieAt(const SerieAt &serie, QTableWidgetItem *codigo, QCheckBox *ativa)
{
    const QString cod = codigoAtual(serie, codigo);
    CredenciaisAT cred;
    if (!temCodigoRegistado(this, cod) || !prepararCredenciaisAt(cred))
        return;
    QDialog dlg(this);
    prepararDialogo(dlg, QStringLiteral("dialogoAnularSerieAt"), QStringLiteral("fis.at_ws_anu_titulo"), cred);
    auto *lay = new QVBoxLayout(&dlg);
    auto *aviso = new QLabel(I18n::t(QStringLiteral("fis.at_ws_anu_aviso"),
                                     {{QStringLiteral("serie"), serie.doc_serie},
                                      {QStringLiteral("tipo"), serie.doc_type}}),
                             &dlg);
    aviso->setWordWrap(true);
    lay->addWidget(aviso);
    auto *declaracao = new QCheckBox(I18n::t(QStringLiteral("fis.at_ws_anu_declaracao")), &dlg);
    declaracao->setObjectName(QStringLiteral("declaracaoAt"));
    declaracao->setStyleSheet(estiloCaixasSelecaoGestao);
    lay->addWidget(declaracao);
    auto *botoes = botoesOkCancelar(QStringLiteral("fis.at_ws_anular_botao"), &dlg);
    QPushButton *ok = botoes->button(QDialogButtonBox::Ok);
    // Ok starts disabled and follows the declaration box in both directions, so unticking the box
    // disables it again. The initial call is needed because toggled fires only on a change.
    ok->setEnabled(false);
    connect(declaracao, &QCheckBox::toggled, ok, &QPushButton::setEnabled);
    lay->addWidget(botoes);
    // The box is tested again after exec, so an accepted dialog alone is not enough to send the
    // request; the declaration must still be ticked.
    if (dlg.exec() != QDialog::Accepted || !declaracao->isChecked())
        return;

    ResultadoSerieAT r;
    const bool pedido = pedirAt(this, r, [&](ATSeriesWebService &ws) {
        return ws.anularSerie(cred, serie.doc_serie, ATSeriesWebService::classeDocPara(serie.doc_type),
                              serie.doc_type, cod, QStringLiteral("ER"), true);
    });
    if (!pedido || !gravarCodigoValidacao(this, m_db, serie, codigo, ativa, QString(), false))
        return;
    if (codigo)
        codigo->setText(QStringLiteral("FA12FA1"));
    I18n::informar(this, tituloSeries(), I18n::t(QStringLiteral("fis.at_ws_anu_sucesso")));
}

// Queries all series with one request and then matches the answer to the table, instead of sending
// a request per row. Each series needs a non-null cell and active box at its index, since both are
// read directly; the table dialog creates the controls of all rows before calling this.
void GestaoWidget::consultarSeriesAtTodas(const QList<SerieAt> &series, const QList<QTableWidgetItem *> &codigos,
                                          const QList<QCheckBox *> &ativas)
{
    CredenciaisAT cred;
    if (!prepararCredenciaisAt(cred))
        return;
    ResultadoSerieAT r;
    // A default-constructed filter is passed in place of the one consultarSerieAt narrows to a
    // single series.
    if (!pedirAt(this, r, [&](ATSeriesWebService &ws) { return ws.consultarSeries(cred, FiltroSeriesAT()); }))
        return;
    int atualizadas = 0;
    for (int i = 0; i < series.size(); ++i) {
        const SerieAt &s = series[i];
        const InfoSerie *achada = nullptr;
        for (const InfoSerie &info : r.series) {
            // Same match as in consultarSerieAt: type exact, name without regard to case, first
            // hit wins. Keep the two alike, or a single query and the bulk query could update a
            // row differently.
            if (info.tipoDoc == s.doc_type && info.serie.compare(s.doc_serie, Qt::CaseInsensitive) == 0) {
                achada = &info;
                break;
            }
        }
        // A series absent from the answer keeps its code and state; absence is not taken as
        // inactive.
        if (!achada)
            continue;
        const bool ativoAt = achada->estado == QLatin1String("A");
        // Rows that already agree are skipped, which saves a database write and keeps them out of
        // the count.
        if (codigos[i]->text() == achada->codValidacaoSerie && ativas[i]->isChecked() == ativoAt)
            continue;
        if (gravarCodigoValidacao(this, m_db, s, codigos[i], ativas[i], achada->codValidacaoSerie, ativoAt))
            ++atualizadas;
    }
    // The two numbers count different things: n is the entries the service returned, m the rows
    // changed and stored. With 12 entries, 5 table rows, 4 of them matched and 1 of those already
    // in agreement, the message says 12 and 3, provided all three writes succeed.
    I18n::informar(this, tituloSeries(),
                             I18n::t(QStringLiteral("fis.at_ws_con_todas_resultado"),
                                     {{QStringLiteral("n"), QString::number(r.series.size())},
                                      {QStringLiteral("m"), QString::number(atualizadas)}}));
}

// Registers the ticked rows one after another with a shared series type and start date. A row that
// fails does not stop the others: its reason goes into erros and is reported at the end.
void GestaoWidget::dialogoRegistarSeriesSelecionadas(const QList<SerieAt> &series,
                                                     const QList<QTableWidgetItem *> &codigos,
                                                     const QList<QCheckBox *> &ativas,
                                                     const QList<QCheckBox *> &selecoes)
{
    QList<int> linhas;
    for (int i = 0; i < selecoes.size(); ++i) {
        // The table disables the box of a row whose code is valid, so such rows are left out.
        // linhas keeps table indexes: with boxes 0, 2 and 3 ticked and 2 disabled it holds 0 and
        // 3, and these index series, codigos and ativas below.
        if (selecoes[i]->isChecked() && selecoes[i]->isEnabled())
            linhas << i;
    }
    if (linhas.isEmpty()) {
        I18n::informar(this, tituloSeries(), I18n::t(QStringLiteral("fis.at_ws_reg_sel_nada")));
        return;
    }
    CredenciaisAT cred;
    if (!prepararCredenciaisAt(cred))
        return;

    QDialog dlg(this);
    prepararDialogo(dlg, QStringLiteral("dialogoRegistarSeriesSelecionadas"), QStringLiteral("fis.at_ws_reg_sel_titulo"),
                    cred, 600);
    auto *form = new QFormLayout(&dlg);
    QStringList lista;
    // The three values go into one arg call, which replaces all the places in a single pass;
    // chained calls would expand a percent sequence that happened to be inside a series name.
    for (int i : linhas)
        lista << QStringLiteral("%1  %2  (n.º inicial %3)")
                     .arg(series[i].doc_type, series[i].doc_serie,
                          QString::number(m_db->proximoNumeroDoc(series[i].doc_type, series[i].doc_serie)));
    auto *listaLabel = new QLabel(lista.join(QLatin1Char('\n')), &dlg);
    listaLabel->setObjectName(QStringLiteral("listaSeriesAt"));
    listaLabel->setStyleSheet(QStringLiteral("font-family: monospace;"));
    form->addRow(I18n::t(QStringLiteral("fis.at_ws_reg_sel_lista")), listaLabel);
    auto *tipoSerie = comboTipoSerie(&dlg);
    form->addRow(I18n::t(QStringLiteral("fis.at_ws_campo_tipo_serie")), tipoSerie);
    auto *data = campoDataInicio(&dlg);
    form->addRow(I18n::t(QStringLiteral("fis.at_ws_campo_data_inicio")), data);
    instalarTecladoDataHora(data, I18n::t(QStringLiteral("fis.at_ws_campo_data_inicio")), &dlg);
    form->addRow(nota(QStringLiteral("fis.at_ws_reg_sel_nota"), &dlg));
    form->addRow(botoesOkCancelar(QStringLiteral("fis.at_ws_reg_sel_botao"), &dlg));
    // Style sheet fonts take effect when a widget is polished, normally on showing. Polishing
    // first lets adjustSize measure the list in its monospace font; otherwise the dialog could be
    // sized for a different font.
    dlg.ensurePolished();
    listaLabel->ensurePolished();
    dlg.adjustSize();
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QString tipo = tipoSerie->currentData().toString();
    const QString dataInicio = data->date().toString(QStringLiteral("yyyy-MM-dd"));

    QProgressDialog progresso(I18n::t(QStringLiteral("fis.at_ws_reg_sel_titulo")), I18n::t(QStringLiteral("app.cancelar")),
                              0, int(linhas.size()), this);
    progresso.setObjectName(QStringLiteral("progressoRegistoSeries"));
    progresso.setWindowModality(Qt::WindowModal);
    // Shows the progress window at once instead of after Qt's default delay.
    progresso.setMinimumDuration(0);
    // One service object serves the whole batch. pedirAt is not used here because it would stop at
    // a message box for each refusal.
    ATSeriesWebService ws;
    int registadas = 0;
    QStringList erros;
    for (int j = 0; j < linhas.size(); ++j) {
        // Cancelling takes effect between rows. A click handled by processEvents below is seen
        // only on the next turn, so the current row is still sent; rows already registered keep
        // their codes.
        if (progresso.wasCanceled())
            break;
        const int i = linhas[j];
        const SerieAt &s = series[i];
        const QString rotulo = s.doc_type + QLatin1Char(' ') + s.doc_serie;
        progresso.setLabelText(rotulo);
        progresso.setValue(j);
        // registarSerie holds this thread until it has its result, so pending events are handled
        // first; this lets the row's label be drawn and a click on Cancel be noticed.
        QCoreApplication::processEvents();
        const QString classe = ATSeriesWebService::classeDocPara(s.doc_type);
        const QString msgSerie = ATSeriesWebService::validarIdentificadorSerie(s.doc_serie);
        if (classe.isEmpty()) {
            erros << rotulo + QStringLiteral(": ") + avisoTipoSemClasse(s.doc_type);
            continue;
        }
        if (!msgSerie.isEmpty()) {
            erros << rotulo + QStringLiteral(": ") + msgSerie;
            continue;
        }
        // The initial number is read from the database again at the moment of sending, not taken
        // from the list shown in the dialog.
        const ResultadoSerieAT r = ws.registarSerie(cred, s.doc_serie, tipo, classe, s.doc_type,
                                                    m_db->proximoNumeroDoc(s.doc_type, s.doc_serie), dataInicio, 0,
                                                    QStringLiteral("PI"));
        if (!r.ok) {
            erros << rotulo + QStringLiteral(": ") + r.erro;
            continue;
        }
        // When only the local write fails, the series is nevertheless registered with the service,
        // so the code itself goes into the error list for the operator to keep. Such a row does
        // not count as registered.
        if (gravarCodigoValidacao(this, m_db, s, codigos[i], ativas[i], r.codValidacao, true))
            ++registadas;
        else
            erros << rotulo + QStringLiteral(": ") + r.codValidacao + QStringLiteral(" (")
                         + I18n::t(QStringLiteral("fis.at_ws_reg_sel_nao_gravado")) + QLatin1Char(')');
    }
    // Reaching the maximum makes the progress window reset and hide itself, also after a cancelled
    // run, so it is gone before the summary appears.
    progresso.setValue(int(linhas.size()));

    // n is the number of rows chosen, not of rows tried. With 5 chosen, 2 registered, 1 refused
    // and a cancel after that, the summary says 2 of 5 and lists one error; rows never reached are
    // not listed. A cancelled run without errors therefore ends in the plain information message.
    QString resumo = I18n::t(QStringLiteral("fis.at_ws_reg_sel_resultado"),
                             {{QStringLiteral("ok"), QString::number(registadas)},
                              {QStringLiteral("n"), QString::number(linhas.size())}});
    if (erros.isEmpty()) {
        I18n::informar(this, tituloSeries(), resumo);
        return;
    }
    resumo += QStringLiteral("\n\n") + I18n::t(QStringLiteral("fis.at_ws_reg_sel_erros")) + QLatin1Char('\n')
              + erros.join(QLatin1Char('\n'));
    I18n::avisar(this, tituloSeries(), resumo);
}
