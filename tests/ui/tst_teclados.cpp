/*
 * Checks the on-screen keypads from three levels: dialogs built and driven directly, functions
 * that open a keypad for a field and return whether it was confirmed, and functions that make a
 * field open its keypad on a mouse press. Table-driven tests describe input as a compact string,
 * which tocar turns into physical key events or clicks on screen keys. Opening a keypad through a
 * field holds up the caller until the dialog closes, so these tests first create a QuandoModal
 * with the answers and then trigger the opening. Results are read back from the display, the
 * dialog's value and the field's text.
 */
#include "UiTeste.h"

#include "fiscal/AppFiscal.h"
#include "i18n/I18n.h"
#include "ui/teclados/AlfanumericoKeypadDialog.h"
#include "ui/teclados/NumericKeypadDialog.h"
#include "ui/impressao/EscolhaFicheiro.h"
#include "ui/teclados/Teclados.h"
#include "ui/teclados/TextoNumericoDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Plays a sequence of space-separated inputs on a keypad:
//   "k" + key     a physical key: k0..k9, "k,", "k.", kBS, kDel, kC, kSP, kEsc, kRet,
//                 or any other character typed as text (kA, kx)
//   "<"           the erase key on the screen
//   "SH" "SY" "SP" shift, symbols layer and space keys on the screen
//   "PASTE"       the paste shortcut
//   anything else the screen key with that text
void tocar(QDialog *d, const QString &sequencia)
{
    // Spaces separate the inputs, so a token cannot contain one; a space character is entered with
    // "SP" or "kSP". An empty sequence plays nothing, which lets rows check the state on opening.
    const QStringList partes = sequencia.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &p : partes) {
        // The size check keeps a lone "k" as the screen key with that letter. With more characters
        // the prefix is removed: "k5" presses 5 on the physical keyboard, while "5" clicks the
        // screen key.
        if (p.size() > 1 && p.startsWith(QLatin1Char('k'))) {
            const QString k = p.mid(1);
            static const QHash<QString, Qt::Key> especiais = {
                {QStringLiteral("BS"), Qt::Key_Backspace}, {QStringLiteral("Del"), Qt::Key_Delete},
                {QStringLiteral("SP"), Qt::Key_Space},     {QStringLiteral("Esc"), Qt::Key_Escape},
                {QStringLiteral("Ret"), Qt::Key_Return},   {QStringLiteral("C"), Qt::Key_C},
                {QStringLiteral(","), Qt::Key_Comma},      {QStringLiteral("."), Qt::Key_Period},
            };
            // Named keys are looked up before single digits and plain text, so "kC" sends the C
            // key code and "kDel" the Delete key rather than typing letters. "kA" is in neither
            // group and is typed as text, which keeps its capital.
            if (especiais.contains(k))
                QTest::keyClick(d, especiais.value(k));
            else if (k.size() == 1 && k.at(0).isDigit())
                QTest::keyClick(d, static_cast<Qt::Key>(Qt::Key_0 + k.at(0).digitValue()));
            else
                QTest::keyClicks(d, k);
        } else if (p == QLatin1String("PASTE")) {
            QTest::keySequence(d, QKeySequence::Paste);
        } else {
            // Labels that depend on the language are fetched through I18n, so sequences stay the
            // same whatever translation is loaded.
            QString texto = p;
            if (p == QLatin1String("<"))
                texto = I18n::t(QStringLiteral("caixa.apagar"));
            else if (p == QLatin1String("SP"))
                texto = I18n::t(QStringLiteral("valordialog.espaco"));
            else if (p == QLatin1String("SH"))
                texto = QStringLiteral("⇧");
            // The layer key is looked up by object name and the others by their text. Sequences
            // press "SH" twice to turn shift on and off, so that key has to show the same symbol
            // in both states.
            QPushButton *b = p == QLatin1String("SY") ? achar<QPushButton>(d, QStringLiteral("simbolos"))
                                                      : teclaComTexto(d, texto);
            // QVERIFY2 returns from this function alone: the failure is recorded and the remaining
            // inputs are skipped, but the calling test carries on with its own checks.
            QVERIFY2(b, qPrintable(QStringLiteral("no key ") + p));
            QTest::mouseClick(b, Qt::LeftButton);
        }
    }
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot with the same name before the suffix, so both must be renamed together. The class has no
// fields: each test builds its own dialogs and widgets.
class TstTeclados : public QObject {
    Q_OBJECT
private slots:
    void numerico_data();
    void numerico();
    void numericoPontoLongo();
    void numericoConfirmar_data();
    void numericoConfirmar();
    void textoNumerico_data();
    void textoNumerico();
    void textoNumericoMascarado();
    void alfanumerico_data();
    void alfanumerico();
    void abrirNumerico_data();
    void abrirNumerico();
    void abrirTextoEAlfa();
    void campoNulo();
    void cliqueAbre();
    void nifComLetrasNoModuloDeDigitos();
    void outrosCampos_data();
    void outrosCampos();
    void aoConfirmar();
    void nomeFicheiroGravar();
};

// Rows: decimal places, currency, start value, inputs, display, value.
void TstTeclados::numerico_data()
{
    // The values streamed into each row must follow the order and the types of these columns,
    // which is why whole amounts are written as 7.0 and not 7. The names must match the QFETCH
    // calls in the test.
    QTest::addColumn<int>("casas");
    QTest::addColumn<bool>("moeda");
    QTest::addColumn<double>("inicial");
    QTest::addColumn<QString>("seq");
    QTest::addColumn<QString>("visor");
    QTest::addColumn<double>("valor");

    // The first digit typed replaces the opening value, so 7 over 12,50 gives 7,00.
    QTest::newRow("abre 12.5") << 2 << false << 12.5 << "" << "12,50" << 12.5;
    QTest::newRow("digito substitui") << 2 << false << 12.5 << "7" << "7,00" << 7.0;
    // Erasing, unlike typing a digit, edits the opening value, and it counts the padded decimals.
    // From 12,50 the first erase removes the final 0 and shows no change, the second removes the
    // 5, the third leaves decimal mode with 12,00 still shown, and the fourth removes the 2 and
    // leaves 1,00.
    QTest::newRow("apaga 0 guardado") << 2 << false << 12.5 << "<" << "12,50" << 12.5;
    QTest::newRow("apaga o 5") << 2 << false << 12.5 << "< <" << "12,00" << 12.0;
    QTest::newRow("sai do decimal") << 2 << false << 12.5 << "< < <" << "12,00" << 12.0;
    QTest::newRow("apaga inteiro") << 2 << false << 12.5 << "< < < <" << "1,00" << 1.0;
    // The opening value is rounded to the number of places, and the stored value changes with the
    // display. 0.125 is exact in binary, so this is a true half and it goes up to 0.13; 0.004
    // falls to zero.
    QTest::newRow("arredonda 0.125") << 2 << false << 0.125 << "" << "0,13" << 0.13;
    QTest::newRow("0.004 abre 0") << 2 << false << 0.004 << "" << "0,00" << 0.0;
    QTest::newRow("0.004 e digito") << 2 << false << 0.004 << "5" << "5,00" << 5.0;
    // The limit looks at the value before the new digit, not at the result. 9999998 still accepts
    // a 1 and becomes 99999981, whereas 9999999 ignores it.
    QTest::newRow("de 9999998 ainda cresce") << 0 << false << 0.0 << "9 9 9 9 9 9 8 1" << "99999981" << 99999981.0;
    QTest::newRow("de 9999999 para") << 0 << false << 0.0 << "9 9 9 9 9 9 9 1" << "9999999" << 9999999.0;
    // The double-zero key is all or nothing: 1000 grows to 100000, but 100000 stays as it is and
    // does not take a single zero either.
    QTest::newRow("00 em 1000") << 0 << false << 0.0 << "1 0 0 0 00" << "100000" << 100000.0;
    QTest::newRow("00 em 100000 nada") << 0 << false << 0.0 << "1 0 0 0 0 0 00" << "100000" << 100000.0;
    // With three places, 0,5 followed by 00 fills the two free decimals. The value remains 0.5;
    // what changes is how many decimals count as typed.
    QTest::newRow("00 completa decimais") << 3 << false << 0.0 << ". 5 00" << "0,500" << 0.5;
    QTest::newRow("00 substitui") << 2 << false << 12.5 << "00" << "0,00" << 0.0;
    // Without decimal places the decimal key still changes mode, so the 5 is dropped and not
    // joined to the 3. One erase leaves that mode without touching the 3, and the next 5 then
    // makes 35.
    QTest::newRow("casas 0 ignora decimais") << 0 << false << 0.0 << "3 . 5" << "3" << 3.0;
    QTest::newRow("casas 0 apaga sai") << 0 << false << 0.0 << "3 . 5 < 5" << "35" << 35.0;
    // Digits beyond the last place are dropped, not rounded in: 1,257 stays 1,25 and does not
    // become 1,26.
    QTest::newRow("decimais no limite") << 2 << false << 0.0 << "1 . 2 5 7" << "1,25" << 1.25;
    // Pressing the decimal key first keeps the opening value instead of replacing it. Both
    // decimals of 12,50 are then already taken, so the 7 finds no room.
    QTest::newRow("tecla decimal fixa decimais") << 2 << false << 12.5 << ". 7" << "12,50" << 12.5;
    // Comma and full stop on the physical keyboard both enter decimal mode, while the display
    // shows a comma in either case.
    QTest::newRow("teclado virgula") << 2 << false << 0.0 << "k1 k2 k, k5" << "12,50" << 12.5;
    QTest::newRow("teclado ponto") << 2 << false << 0.0 << "k1 k. k2 k5 k7" << "1,25" << 1.25;
    QTest::newRow("teclado backspace") << 2 << false << 0.0 << "1 2 3 kBS" << "12,00" << 12.0;
    QTest::newRow("teclado C") << 2 << false << 12.5 << "kC" << "0,00" << 0.0;
    QTest::newRow("teclado Delete") << 2 << false << 0.0 << "4 . 5 kDel" << "0,00" << 0.0;
    QTest::newRow("moeda") << 2 << true << 0.0 << "1 2" << "MOEDA12,00" << 12.0;
}

void TstTeclados::numerico()
{
    QFETCH(int, casas);
    QFETCH(bool, moeda);
    QFETCH(double, inicial);
    QFETCH(QString, seq);
    QFETCH(QString, visor);
    QFETCH(double, valor);

    NumericKeypadDialog d(QStringLiteral("Valor"), inicial, nullptr, moeda, casas);
    tocar(&d, seq);
    // The currency comes from the running configuration, so rows carry the placeholder MOEDA and
    // it is filled in here, in the local copy made by QFETCH.
    visor.replace(QStringLiteral("MOEDA"), AppFiscal::moeda());
    QCOMPARE(d.textoVisor(), visor);
    // Decimals such as 0.13 have no exact binary form, so the value is compared with a tolerance
    // far below the smallest place in use.
    QVERIFY(qAbs(d.valor() - valor) < 1e-9);
}

void TstTeclados::numericoPontoLongo()
{
    NumericKeypadDialog d(QStringLiteral("Valor"), 0.0, nullptr, false, 2);
    QPushButton *ponto = teclaComTexto(&d, QStringLiteral("."));
    QVERIFY(ponto);
    // Enters 42, so that the zero awaited next can only come from clearing and not from the
    // opening value.
    tocar(&d, "4 2");

    // Held for 450 ms: the value is cleared while still held; the release does nothing.
    QTest::mousePress(ponto, Qt::LeftButton);
    // The display is polled until it changes, with a generous limit of ten seconds, so a slow
    // machine does not fail the test. The button stays pressed meanwhile, which proves that
    // clearing does not wait for the release.
    QTRY_COMPARE_WITH_TIMEOUT(d.textoVisor(), QStringLiteral("0,00"), 10000);
    QTest::mouseRelease(ponto, Qt::LeftButton);
    // Shows that the release after a long hold is not also taken as a tap. Had it entered decimal
    // mode, this 7 would land in the decimals and show 0,70.
    tocar(&d, "7");
    QCOMPARE(d.textoVisor(), QStringLiteral("7,00"));

    // A short tap enters decimal mode.
    QTest::mousePress(ponto, Qt::LeftButton);
    QTest::mouseRelease(ponto, Qt::LeftButton);
    tocar(&d, "5");
    QCOMPARE(d.textoVisor(), QStringLiteral("7,50"));
}

void TstTeclados::numericoConfirmar_data()
{
    QTest::addColumn<QString>("seq");
    QTest::addColumn<bool>("permitirZero");
    QTest::addColumn<bool>("aceite");

    // A zero is refused whether nothing was typed or it was written out as 0,0, unless
    // permitirZero is set. The smallest amount with two places, 0,01, is accepted.
    QTest::newRow("positivo") << "5" << false << true;
    QTest::newRow("vazio") << "" << false << false;
    QTest::newRow("zero escrito") << "0 . 0" << false << false;
    QTest::newRow("zero permitido") << "" << true << true;
    QTest::newRow("centimo") << ". 0 1" << false << true;
}

void TstTeclados::numericoConfirmar()
{
    QFETCH(QString, seq);
    QFETCH(bool, permitirZero);
    QFETCH(bool, aceite);

    // The Return key and the confirm button must follow the same rule, so each row runs once
    // through each, with a new dialog so that no result carries over.
    for (const bool porTeclado : {false, true}) {
        NumericKeypadDialog d(QStringLiteral("Valor"), 0.0, nullptr, true, 2, permitirZero);
        d.show();
        tocar(&d, seq);
        CaixasVistas aviso;
        // Must exist before the confirmation below, because a refused value brings up a message
        // box that has to be answered before the click or key press can return.
        QuandoModal<QMessageBox> quando_aviso(responderCaixa(&aviso));
        if (porTeclado)
            QTest::keyClick(&d, Qt::Key_Return);
        else
            QTest::mouseClick(achar<QPushButton>(&d, QStringLiteral("confirmar")), Qt::LeftButton);
        // A refusal leaves the keypad open for correction and shows exactly one message; an
        // accepted value closes it with no message at all.
        QCOMPARE(d.result() == QDialog::Accepted, aceite);
        QCOMPARE(d.isVisible(), !aceite);
        QCOMPARE(aviso.textos, aceite ? QStringList() : QStringList{I18n::t(QStringLiteral("caixa.valor_msg"))});
    }
}

void TstTeclados::textoNumerico_data()
{
    QTest::addColumn<QString>("inicial");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("seq");
    QTest::addColumn<QString>("texto");

    // The opening text is reduced to its digits before the limit applies: the letters and spaces
    // of the first row go, and the nine digits that remain just fit.
    QTest::newRow("NIF formatado") << "PT 501 964 843" << 9 << "" << "501964843";
    QTest::newRow("corta ao maximo") << "1234567890123" << 9 << "" << "123456789";
    // Digits of other scripts are converted, not dropped. The two Arabic-Indic digits become 1 and
    // 2, the hyphen goes, and the result is 123.
    QTest::newRow("outros algarismos") << QStringLiteral("\u0661\u0662-3") << 9 << "" << "123";
    QTest::newRow("alem do maximo") << "" << 3 << "1 2 3 4 k5" << "123";
    QTest::newRow("C esvazia") << "123" << 9 << "C 4" << "4";
    QTest::newRow("apagar") << "123" << 9 << "< k5" << "125";
    QTest::newRow("Delete esvazia") << "123" << 9 << "kDel k7" << "7";
    // Erasing an empty text does nothing. A leading 0 is kept, because this keypad holds text and
    // not a number.
    QTest::newRow("Backspace vazio") << "" << 9 << "kBS kBS 0" << "0";
}

void TstTeclados::textoNumerico()
{
    QFETCH(QString, inicial);
    QFETCH(int, max);
    QFETCH(QString, seq);
    QFETCH(QString, texto);

    TextoNumericoDialog d(QStringLiteral("NIF"), inicial, nullptr, max);
    tocar(&d, seq);
    QCOMPARE(d.texto(), texto);
    QCOMPARE(d.textoVisor(), texto);

    // Confirms also empty; Escape rejects.
    d.show();
    // Delete comes first so that every row reaches the confirmation with an empty text, whatever
    // it held before. An empty text is a valid answer here, unlike the zero that
    // NumericKeypadDialog refuses by default.
    tocar(&d, "kDel kRet");
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.texto(), QString());
}

void TstTeclados::textoNumericoMascarado()
{
    // The last argument turns masking on. The existing text is not handed back by texto(); the
    // display hints at its length alone, with one small dot for each of the four characters.
    TextoNumericoDialog d(QStringLiteral("PIN"), QStringLiteral("9063"), nullptr, 6, true);
    QCOMPARE(d.texto(), QString());
    QCOMPARE(d.textoVisor(), QStringLiteral("·  ·  ·  ·"));
    tocar(&d, "1 2 k3");
    QCOMPARE(d.texto(), QStringLiteral("123"));
    // Typing starts a new text instead of continuing the old one, and the display changes to one
    // filled dot per typed digit.
    QCOMPARE(d.textoVisor(), QStringLiteral("●  ●  ●"));
    // The limit is six, so the 7 is dropped and the text ends at 123456.
    tocar(&d, "4 5 6 7");
    QCOMPARE(d.texto(), QStringLiteral("123456"));
    for (const QChar c : d.textoVisor())
        QVERIFY(!c.isDigit());
}

// Rows: start text, limit, inputs (clipboard holds "x\ny\tzw"), resulting text.
void TstTeclados::alfanumerico_data()
{
    QTest::addColumn<QString>("inicial");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("seq");
    QTest::addColumn<QString>("texto");

    QTest::newRow("limite corta o inicial") << "Tarvelo" << 5 << "" << "Tarve";
    // At the limit each way in is refused alike: screen letters, digits and symbols, both space
    // keys, pasting and physical typing.
    QTest::newRow("cheio nada entra") << "Tarvelo" << 5 << "a SP PASTE kSP kx 1 @" << "Tarve";
    QTest::newRow("apagar abre espaco") << "Tarvelo" << 5 << "< a" << "Tarva";
    // Line breaks and tabs are removed before the cut. The clipboard becomes xyzw, and the three
    // places left after "ab" take xyz; cutting first would have given abxy.
    QTest::newRow("colar limpa e corta") << "ab" << 5 << "PASTE" << "abxyz";
    // A limit of 0 means no limit, so the whole cleaned clipboard text enters.
    QTest::newRow("colar sem limite") << "" << 0 << "PASTE" << "xyzw";
    // Shift stays on until pressed again: both ç and a come out as capitals, and b is small after
    // the second press. The sequence names screen keys by their small letter even while shift is
    // on.
    QTest::newRow("shift trava") << "" << 0 << "SH ç a SH b" << "ÇAb";
    QTest::newRow("acentos") << "" << 0 << "á ã SH é" << "áãÉ";
    QTest::newRow("digitos e pontuacao") << "" << 0 << "1 , . @ SP 0" << "1,.@ 0";
    QTest::newRow("camada simbolos") << "" << 0 << "SY - / _ # º & ê ô" << "-/_#º&êô";
    // The shift state survives a change of layer. It is turned on among the symbols, so pressing
    // it back among the letters turns it off and gives a small a; a reset on changing layer would
    // have given A.
    QTest::newRow("simbolos com shift") << "" << 0 << "SY SH ê - SY SH a" << "Ê-a";
    QTest::newRow("volta as letras") << "" << 0 << "SY SY q" << "q";
    QTest::newRow("teclado fisico") << "" << 0 << "kA kb kSP k1 kBS k!" << "Ab !";
}

void TstTeclados::alfanumerico()
{
    QFETCH(QString, inicial);
    QFETCH(int, max);
    QFETCH(QString, seq);
    QFETCH(QString, texto);

    // Set for every row, so the pasting rows do not depend on what the system clipboard held or on
    // the order of the rows.
    QApplication::clipboard()->setText(QStringLiteral("x\ny\tzw"));
    AlfanumericoKeypadDialog d(QStringLiteral("Nome"), inicial, nullptr, max);
    tocar(&d, seq);
    QCOMPARE(d.texto(), texto);
    // The display appends a cursor bar that is not part of the text returned by the dialog.
    QCOMPARE(d.textoVisor(), texto + QLatin1Char('|'));
}

// Rows: field text, comecarVazio, formatoLivre, places, currency, display on
// opening, inputs ending in kRet or kEsc, field afterwards, result.
void TstTeclados::abrirNumerico_data()
{
    QTest::addColumn<QString>("campo");
    QTest::addColumn<bool>("vazio");
    QTest::addColumn<bool>("livre");
    QTest::addColumn<int>("casas");
    QTest::addColumn<bool>("moeda");
    QTest::addColumn<bool>("zero");
    QTest::addColumn<QString>("visorInicial");
    QTest::addColumn<QString>("seq");
    QTest::addColumn<QString>("depois");
    QTest::addColumn<bool>("confirmado");

    // In free format the field's 3 is not read, and the keypad opens at zero with three decimals
    // and no currency, whatever places and currency are asked for. The result is written without
    // padding: 2, 0,25 or 1,5.
    QTest::newRow("livre abre vazio, 2") << "3" << false << true << 2 << true << false << "0,000" << "k2 kRet" << "2" << true;
    QTest::newRow("livre 0,25") << "3" << false << true << 2 << true << false << "0,000" << "k0 k, k2 k5 kRet" << "0,25" << true;
    QTest::newRow("livre 1,5") << "" << false << true << 2 << true << false << "0,000" << "k1 k, k5 kRet" << "1,5" << true;
    QTest::newRow("livre 0,125") << "" << false << true << 0 << false << false << "0,000" << "k, k1 k2 k5 kRet" << "0,125" << true;
    // In fixed format the field is read and written back with all its places, so 12,5 becomes
    // 12,50. The currency appears on the display but is not written to the field.
    QTest::newRow("fixo le o campo") << "12,5" << false << false << 2 << true << false << "MOEDA12,50" << "kRet" << "12,50" << true;
    // A full stop is understood when reading, but the field is written back with a comma.
    QTest::newRow("fixo le ponto") << "7.25" << false << false << 2 << false << false << "7,25" << "kRet" << "7,25" << true;
    QTest::newRow("comecar vazio") << "12,5" << true << false << 2 << false << false << "0,00" << "k3 kRet" << "3,00" << true;
    // Text that is not a number opens at zero instead of blocking the keypad.
    QTest::newRow("texto invalido") << "abc" << false << false << 2 << false << false << "0,00" << "k4 kRet" << "4,00" << true;
    QTest::newRow("quatro casas") << "1,23456" << false << false << 4 << true << false << "MOEDA1,2346" << "kRet" << "1,2346" << true;
    // Cancelling leaves the text exactly as it was: 12,5 is not even padded to 12,50.
    QTest::newRow("cancelar") << "12,5" << false << false << 2 << false << false << "12,50" << "k9 kEsc" << "12,5" << false;
    QTest::newRow("zero permitido") << "5" << false << false << 2 << false << true << "5,00" << "kDel kRet" << "0,00" << true;
}

void TstTeclados::abrirNumerico()
{
    QFETCH(QString, campo);
    QFETCH(bool, vazio);
    QFETCH(bool, livre);
    QFETCH(int, casas);
    QFETCH(bool, moeda);
    QFETCH(bool, zero);
    QFETCH(QString, visorInicial);
    QFETCH(QString, seq);
    QFETCH(QString, depois);
    QFETCH(bool, confirmado);

    visorInicial.replace(QStringLiteral("MOEDA"), AppFiscal::moeda());
    QLineEdit e(campo);
    QString visto;
    // Prepared before the call below, which returns after the keypad has closed. The display is
    // copied before any input is played, so visto holds the opening state.
    QuandoModal<NumericKeypadDialog> ao([&](NumericKeypadDialog *d) {
        visto = d->textoVisor();
        tocar(d, seq);
    });
    QCOMPARE(abrirTecladoNumerico(&e, QStringLiteral("Quantidade"), nullptr, vazio, livre, casas, moeda, zero),
             confirmado);
    QCOMPARE(ao.vistos, 1);
    QCOMPARE(visto, visorInicial);
    QCOMPARE(e.text(), depois);
}

void TstTeclados::abrirTextoEAlfa()
{
    QLineEdit nif(QStringLiteral("PT 501 964 843"));
    QString visor;
    QStringList visores;
    // The answers are used in the order in which the keypads open below. The static_casts rely on
    // that order, so inserting or moving an opening means changing this list too. visor is written
    // by several answers and must be compared before the next one overwrites it.
    QuandoModal<QDialog> ao({
        [&](QDialog *d) {
            visor = static_cast<TextoNumericoDialog *>(d)->textoVisor();
            tocar(d, "kRet");
        },
        [&](QDialog *d) {
            auto *t = static_cast<TextoNumericoDialog *>(d);
            visores << t->textoVisor();
            // Six digits on a field that held four: the display seen afterwards must count the
            // typed digits and not the old ones.
            tocar(d, "k2 k4 k6 k8 k1 k0");
            visores << t->textoVisor();
            tocar(d, "kRet");
        },
        [&](QDialog *d) { tocar(d, "kx kEsc"); },
        [&](QDialog *d) {
            visor = static_cast<AlfanumericoKeypadDialog *>(d)->textoVisor();
            // Adds to the existing name instead of replacing it: a space and a capital S turn Ana
            // into "Ana S".
            tocar(d, "SP SH s kRet");
        },
        [&](QDialog *d) {
            tocar(d, "ka kb");
            visor = static_cast<AlfanumericoKeypadDialog *>(d)->textoVisor();
            tocar(d, "kRet");
        },
    });
    QVERIFY(abrirTecladoTextoNumerico(&nif, QStringLiteral("NIF"), nullptr, 9));
    QCOMPARE(visor, QStringLiteral("501964843"));
    QCOMPARE(nif.text(), QStringLiteral("501964843"));

    // A PIN field: the keypad opens empty and never shows the digits.
    QLineEdit pin(QStringLiteral("9063"));
    pin.setEchoMode(QLineEdit::Password);
    QVERIFY(abrirTecladoTextoNumerico(&pin, QStringLiteral("PIN"), nullptr, 6));
    QCOMPARE(visores, QStringList({QStringLiteral("·  ·  ·  ·"), QStringLiteral("●  ●  ●  ●  ●  ●")}));
    QCOMPARE(pin.text(), QStringLiteral("246810"));

    // Free text: cancel keeps the field, confirm replaces it.
    QLineEdit nome(QStringLiteral("Ana"));
    QVERIFY(!abrirTecladoAlfanumerico(&nome, QStringLiteral("Nome"), nullptr, 20));
    QCOMPARE(nome.text(), QStringLiteral("Ana"));
    QVERIFY(abrirTecladoAlfanumerico(&nome, QStringLiteral("Nome"), nullptr, 20));
    QCOMPARE(visor, QStringLiteral("Ana|"));
    QCOMPARE(nome.text(), QStringLiteral("Ana S"));

    // A password field on the text keyboard is masked the same way.
    QLineEdit senha(QStringLiteral("segredo"));
    senha.setEchoMode(QLineEdit::Password);
    QVERIFY(abrirTecladoAlfanumerico(&senha, QStringLiteral("Senha"), nullptr, 0));
    QCOMPARE(visor, QStringLiteral("●●|"));
    // The old password is not the starting point for typing, so the field ends as "ab" and not as
    // "segredoab".
    QCOMPARE(senha.text(), QStringLiteral("ab"));
    QCOMPARE(ao.vistos, 5);
}

void TstTeclados::campoNulo()
{
    // Rejects a keypad that opens in spite of the null field, so the count at the end reports it
    // and the test does not wait for input.
    QuandoModal<QDialog> ao([](QDialog *d) { d->reject(); }, QuandoModal<QDialog>::Sempre);
    QVERIFY(!abrirTecladoNumerico(nullptr, QStringLiteral("x"), nullptr, false, false, 2, true));
    QVERIFY(!abrirTecladoTextoNumerico(nullptr, QStringLiteral("x"), nullptr, 9));
    QVERIFY(!abrirTecladoAlfanumerico(nullptr, QStringLiteral("x"), nullptr, 9));
    instalarTecladoNumerico(nullptr, QStringLiteral("x"), nullptr, false, 2, true);
    instalarTecladoTextoNumerico(nullptr, QStringLiteral("x"), nullptr, 9);
    instalarTecladoAlfanumerico(nullptr, QStringLiteral("x"), nullptr, 9);
    QCOMPARE(ao.vistos, 0);
    QVERIFY(!QApplication::activeModalWidget());
}

// In a module whose tax numbers are digits, the tax-number field opens the
// digits keypad; a number it cannot hold (letters typed on a keyboard)
// opens the letters keypad instead, and nothing of it is dropped.
void TstTeclados::nifComLetrasNoModuloDeDigitos()
{
    // The choice of keypad depends on the active module, so this states the condition the rest of
    // the test needs; nothing here sets it.
    QCOMPARE(AppFiscal::modulo(), QStringLiteral("PT"));
    QWidget janela;
    auto *lay = new QHBoxLayout(&janela);
    auto *nif = new QLineEdit(&janela);
    lay->addWidget(nif);
    int confirmados = 0;
    instalarTecladoNif(nif, QStringLiteral("NIF"), &janela, 20, [&] { ++confirmados; });
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));
    QStringList tipos;
    QuandoModal<QDialog> ao(QList<std::function<void(QDialog *)>>{
        [&](QDialog *d) {
            tipos << QString::fromLatin1(d->metaObject()->className());
            tocar(d, "k5 k0 k1 kRet");
        },
        [&](QDialog *d) {
            tipos << QString::fromLatin1(d->metaObject()->className());
            tocar(d, "kRet");
        }});
    QTest::mouseClick(nif, Qt::LeftButton);
    QCOMPARE(nif->text(), QStringLiteral("501"));
    // The digits keypad would reduce this to 12345678. Confirming it unchanged on the letters
    // keypad must return all eleven characters, and still counts as a confirmation for the
    // callback.
    nif->setText(QStringLiteral("ESB12345678"));
    QTest::mouseClick(nif, Qt::LeftButton);
    QCOMPARE(tipos, QStringList({QStringLiteral("TextoNumericoDialog"), QStringLiteral("AlfanumericoKeypadDialog")}));
    QCOMPARE(nif->text(), QStringLiteral("ESB12345678"));
    QCOMPARE(confirmados, 2);
}

// A press on the field opens its keypad instead of reaching the field; other
// events and other widgets are left alone.
void TstTeclados::cliqueAbre()
{
    QWidget janela;
    auto *lay = new QHBoxLayout(&janela);
    auto *preco = new QLineEdit(QStringLiteral("1,50"), &janela);
    auto *nif = new QLineEdit(&janela);
    auto *nome = new QLineEdit(&janela);
    auto *livre = new QLineEdit(&janela);
    auto *outro = new QLineEdit(&janela);
    for (QLineEdit *e : {preco, nif, nome, livre, outro})
        lay->addWidget(e);
    instalarTecladoNumerico(preco, QStringLiteral("Preço"), &janela, false, 2, true);
    instalarTecladoTextoNumerico(nif, QStringLiteral("NIF"), &janela, 9);
    instalarTecladoAlfanumerico(nome, QStringLiteral("Nome"), &janela, 10);
    instalarTecladoNumerico(livre, QStringLiteral("Qtd"), &janela, true, 2, false);
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));
    // Focus starts on the field without a keypad. Otherwise preco could hold it from the
    // beginning, and the later check that the click gave it no focus would mean nothing.
    outro->setFocus();

    QString tipo;
    QString titulo;
    QWidget *paiVisto = nullptr;
    auto responder = [&](const QString &seq) {
        // The sequence is captured by value because the parameter is gone once responder returns,
        // while the answer runs later. The variables it fills belong to the test and are captured
        // by reference.
        return [&, seq](QDialog *d) {
            tipo = QString::fromLatin1(d->metaObject()->className());
            titulo = d->windowTitle();
            paiVisto = d->parentWidget();
            tocar(d, seq);
        };
    };
    // Held by pointer so that it can be replaced further down by a handler that rejects what
    // should not open. The four answers follow the order of the clicks below.
    auto ao = std::make_unique<QuandoModal<QDialog>>(QList<std::function<void(QDialog *)>>{
        responder("k2 kRet"), responder("k5 k0 k1 kRet"), responder("kL ku kz kRet"), responder("k1 k, k5 kRet")});
    QTest::mouseClick(preco, Qt::LeftButton);
    QCOMPARE(tipo, QStringLiteral("NumericKeypadDialog"));
    QCOMPARE(titulo, QStringLiteral("Preço"));
    QCOMPARE(paiVisto, &janela);
    QCOMPARE(preco->text(), QStringLiteral("2,00"));
    QVERIFY(!preco->hasFocus());

    // The right button opens the keypad as well, so the field's own context menu does not take the
    // press.
    QTest::mouseClick(nif, Qt::RightButton);
    QCOMPARE(tipo, QStringLiteral("TextoNumericoDialog"));
    QCOMPARE(nif->text(), QStringLiteral("501"));

    QTest::mouseClick(nome, Qt::LeftButton);
    QCOMPARE(tipo, QStringLiteral("AlfanumericoKeypadDialog"));
    QCOMPARE(nome->text(), QStringLiteral("Luz"));

    QTest::mouseClick(livre, Qt::LeftButton);
    // This field was installed in free format, so it gets 1,5, while preco above, with two fixed
    // places, gets 2,00.
    QCOMPARE(livre->text(), QStringLiteral("1,5"));
    QCOMPARE(ao->vistos, 4);

    // Keys typed into a field, and presses on a field without a keypad, open nothing.
    ao = std::make_unique<QuandoModal<QDialog>>([](QDialog *d) { d->reject(); }, QuandoModal<QDialog>::Sempre);
    // The keypads took activation away from the window, and a widget has focus only in the active
    // window, so this must come before the focus and key checks.
    janela.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&janela));
    preco->setFocus();
    QTest::keyClick(preco, Qt::Key_9);
    QTest::mouseClick(outro, Qt::LeftButton);
    // Gives events still in the queue a chance to run, so a keypad opened with a delay would be
    // counted too.
    QCoreApplication::processEvents();
    QCOMPARE(ao->vistos, 0);
    QVERIFY(outro->hasFocus());
}

// A tap on a spin box, a date field or a multi-line field opens its keypad;
// what is confirmed is written back as the field holds it.
void TstTeclados::outrosCampos_data()
{
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("teclas");
    QTest::addColumn<QString>("teclado");
    QTest::addColumn<QString>("depois");
    QTest::newRow("whole number") << "spin" << "k7 kRet" << "NumericKeypadDialog" << "7";
    // The keypad itself accepts 99; the value is brought down to the spin box's maximum of 50 when
    // it is written.
    QTest::newRow("whole number held to its range") << "spin" << "k9 k9 kRet" << "NumericKeypadDialog" << "50";
    QTest::newRow("zero where the range has it") << "spin" << "k0 kRet" << "NumericKeypadDialog" << "0";
    QTest::newRow("decimals") << "decimal" << "k2 k, k5 kRet" << "NumericKeypadDialog" << "2.5";
    QTest::newRow("cancelled") << "spin" << "k7 kEsc" << "NumericKeypadDialog" << "3";
    // Delete removes the digits of the current date, then eight digits are typed in the order of
    // the display format: 01022026 is read as day 01, month 02, year 2026.
    QTest::newRow("date digits") << "data" << "kDel k0 k1 k0 k2 k2 k0 k2 k6 kRet" << "TextoNumericoDialog"
                                 << "01/02/2026";
    // 31 February and an incomplete date are not corrected or completed: the field keeps the date
    // it had.
    QTest::newRow("a date that does not exist") << "data" << "kDel k3 k1 k0 k2 k2 k0 k2 k6 kRet"
                                                << "TextoNumericoDialog" << "14/03/2026";
    QTest::newRow("too few digits") << "data" << "kDel k0 k1 kRet" << "TextoNumericoDialog" << "14/03/2026";
    QTest::newRow("multi-line text") << "texto" << "kO kl kRet" << "AlfanumericoKeypadDialog" << "Ol";
}

void TstTeclados::outrosCampos()
{
    QFETCH(QString, campo);
    QFETCH(QString, teclas);
    QFETCH(QString, teclado);
    QFETCH(QString, depois);
    QWidget janela;
    auto *lay = new QHBoxLayout(&janela);
    auto *spin = new QSpinBox(&janela);
    spin->setRange(0, 50);
    spin->setValue(3);
    auto *decimal = new QDoubleSpinBox(&janela);
    decimal->setRange(0, 10);
    auto *data = new QDateEdit(QDate(2026, 3, 14), &janela);
    data->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    auto *texto = new QPlainTextEdit(&janela);
    // The casts give the list a single element type, which the range loop needs in order to deduce
    // it.
    for (QWidget *w : {static_cast<QWidget *>(spin), static_cast<QWidget *>(decimal), static_cast<QWidget *>(data),
                       static_cast<QWidget *>(texto)})
        lay->addWidget(w);
    instalarTecladoSpin(spin, QStringLiteral("Mesas"), &janela);
    instalarTecladoSpin(decimal, QStringLiteral("Peso"), &janela);
    instalarTecladoDataHora(data, QStringLiteral("Data"), &janela);
    instalarTecladoAlfanumericoTexto(texto, QStringLiteral("Motivo"), &janela, 0);
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));

    QString visto;
    QuandoModal<QDialog> ao([&](QDialog *d) {
        visto = QString::fromLatin1(d->metaObject()->className());
        tocar(d, teclas);
    });
    // The click goes to the widget that really receives the mouse: the line edit inside a spin box
    // or date field, and the viewport of a text edit. The name "data" has no test of its own and
    // is the final case, here and where the result is read.
    QWidget *alvo = campo == QLatin1String("texto") ? texto->viewport()
                    : campo == QLatin1String("spin")    ? spin->findChild<QLineEdit *>()
                    : campo == QLatin1String("decimal") ? decimal->findChild<QLineEdit *>()
                                                        : data->findChild<QLineEdit *>();
    QTest::mouseClick(alvo, Qt::LeftButton);
    QCOMPARE(visto, teclado);
    // QString::number writes a full stop in any locale, which is why the decimal row expects 2.5
    // although a comma was typed.
    const QString lido = campo == QLatin1String("texto")     ? texto->toPlainText()
                         : campo == QLatin1String("spin")    ? QString::number(spin->value())
                         : campo == QLatin1String("decimal") ? QString::number(decimal->value())
                                                             : data->text();
    QCOMPARE(lido, depois);
}

// What runs after a keypad writes a field (a scanner field's "code read")
// runs once per confirmed value, never on a cancel.
void TstTeclados::aoConfirmar()
{
    QWidget janela;
    auto *codigo = new QLineEdit(&janela);
    auto *nif = new QLineEdit(&janela);
    auto *lay = new QHBoxLayout(&janela);
    lay->addWidget(codigo);
    lay->addWidget(nif);
    QStringList lidos;
    // The callback reads the field itself, so the test also proves that the new text is already in
    // place when the callback runs.
    instalarTecladoAlfanumerico(codigo, QStringLiteral("Código"), &janela, 0, [&] { lidos << codigo->text(); });
    instalarTecladoTextoNumerico(nif, QStringLiteral("NIF"), &janela, 9, [&] { lidos << nif->text(); });
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));
    QuandoModal<QDialog> ao(QList<std::function<void(QDialog *)>>{[](QDialog *d) { tocar(d, "kA k1 kRet"); },
                                                                   [](QDialog *d) { tocar(d, "kB kEsc"); },
                                                                   [](QDialog *d) { tocar(d, "k5 k0 kRet"); }});
    QTest::mouseClick(codigo, Qt::LeftButton);
    // The second opening types a B and cancels. It must add nothing to the list, which therefore
    // goes straight from A1 to the 50 of the other field.
    QTest::mouseClick(codigo, Qt::LeftButton);
    QTest::mouseClick(nif, Qt::LeftButton);
    QCOMPARE(lidos, (QStringList{QStringLiteral("A1"), QStringLiteral("50")}));
}

// The program's save dialog: its file-name field opens the keypad, and the
// name typed there is the file chosen.
void TstTeclados::nomeFicheiroGravar()
{
    QTemporaryDir pasta;
    QVERIFY(pasta.isValid());
    QString teclado;
    // The name given here is the same one passed to escolherGravar below. The handler for the
    // keypad is created inside this one because that dialog opens on top of the save dialog, while
    // the latter is still running.
    QuandoModal<QFileDialog> escolha(QStringLiteral("saftGravar"), [&](QFileDialog *f) {
        QuandoModal<AlfanumericoKeypadDialog> k([&](AlfanumericoKeypadDialog *a) {
            teclado = a->windowTitle();
            // Twenty presses are more than the eight characters of saft.xml; the extra ones do
            // nothing on an empty text, so the new name starts from scratch.
            for (int i = 0; i < 20; ++i)
                QTest::keyClick(a, Qt::Key_Backspace);
            QTest::keyClicks(a, QStringLiteral("mes.xml"));
            QTest::keyClick(a, Qt::Key_Return);
        });
        // fileNameEdit is the object name Qt gives the name field in its own file dialog, so this
        // works with the widget-based dialog and not with a native one.
        QTest::mouseClick(f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), Qt::LeftButton);
        // accept() is protected in QFileDialog but public in QDialog. The cast makes the call
        // possible, and being virtual it still runs the file dialog's own version.
        static_cast<QDialog *>(f)->accept();
    });
    const QString caminho = EscolhaFicheiro::escolherGravar(nullptr, QStringLiteral("SAF-T"),
                                                            QDir(pasta.path()).filePath(QStringLiteral("saft.xml")),
                                                            QStringLiteral("SAF-T (*.xml)"), QStringLiteral("saftGravar"));
    QCOMPARE(teclado, I18n::t("comum.nome_ficheiro"));
    // The folder is kept and just the name changes, from saft.xml to mes.xml.
    QCOMPARE(caminho, QDir(pasta.path()).filePath(QStringLiteral("mes.xml")));
}

// Generates a main that creates the QApplication the widgets need and runs the test class. The
// .moc include after it is required because a class with Q_OBJECT is declared in a source file,
// and its name must follow the name of that file.
QTEST_MAIN(TstTeclados)
#include "tst_teclados.moc"
