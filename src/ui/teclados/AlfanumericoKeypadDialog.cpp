/*
 * Edits one string, m_texto, from both the on-screen keys and the physical keyboard, and redraws
 * the display from it after each edit. A letter key carries its letter, its symbol and the one now
 * active as button properties. Shift and the symbols toggle change only that state and the labels,
 * and the click handler reads it at press time. The caller runs the dialog and, once it is
 * accepted, takes the result from texto(), not from the display, which adds a cursor mark and may
 * be masked.
 */
#include "ui/teclados/AlfanumericoKeypadDialog.h"

#include "i18n/I18n.h"
#include "ui/CoresTema.h"
#include "ui/teclados/TecladoMoldura.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// kPropLetra and kPropSimbolo are set once per key; kPropBase holds a copy of whichever of the two
// the current layer uses.
const char *kPropBase = "baseChar";
const char *kPropLetra = "letra";
const char *kPropSimbolo = "simbolo";

// Rows 1 to 4 of the letter layer and, in the same positions, the symbols
// layer; "⇧" and the plain keys "," "." "@" keep their place in both.
const QStringList &linhasLetras()
{
    // The constructor indexes ten QChars in each row, so a row must keep exactly ten characters,
    // each a single UTF-16 unit.
    static const QStringList l = {
        QStringLiteral("qwertyuiop"),
        QStringLiteral("asdfghjklç"),
        QStringLiteral("⇧zxcvbnm,."),
        QStringLiteral("áéíóúãõàâ@"),
    };
    return l;
}

const QStringList &linhasSimbolos()
{
    // A key's symbol is the one at the same row and index: "t" (row 1, index 4) becomes "&". The
    // last row repeats the accented letters, so those keys read the same in both layers.
    static const QStringList l = {
        QStringLiteral("-/_#&ºª+*="),
        QStringLiteral("êô():;!?\"'"),
        QStringLiteral("⇧€%$§<>|,."),
        QStringLiteral("áéíóúãõàâ@"),
    };
    return l;
}

bool ehTeclaSimples(QChar c)
{
    // These keys stay out of the letras list, so neither toggle relabels them or changes what they
    // insert.
    return c == QLatin1Char(',') || c == QLatin1Char('.') || c == QLatin1Char('@');
}

// Removes control characters, so pasted text stays on one line: "a", tab, "b", newline becomes
// "ab".
QString semNaoImprimiveis(const QString &s)
{
    QString r;
    for (const QChar c : s) {
        if (c.isPrint())
            r += c;
    }
    return r;
}

} // namespace

AlfanumericoKeypadDialog::AlfanumericoKeypadDialog(const QString &titulo, const QString &inicial, QWidget *pai,
                                                   int maxCaracteres, bool mascarar)
    : QDialog(pai)
    , maxCaracteres(maxCaracteres)
    , mascarar(mascarar)
{
    // A masked dialog ignores inicial, so confirming it untouched returns an empty text. Otherwise
    // inicial is cut to the limit here, because acrescentar() only stops further growth: "abcdef"
    // with a limit of 4 starts as "abcd".
    if (!mascarar) {
        m_texto = inicial;
        if (maxCaracteres > 0 && m_texto.size() > maxCaracteres)
            m_texto.truncate(maxCaracteres);
    }

    auto *conteudo = new QWidget;
    auto *lay = new QVBoxLayout(conteudo);
    lay->setContentsMargins(24, 24, 24, 24);
    lay->setSpacing(12);
    lay->addWidget(TecladoMoldura::titulo(titulo, 20, conteudo));

    visor = TecladoMoldura::visor(22, conteudo);
    visor->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    visor->setWordWrap(true);
    visor->setMinimumHeight(52);
    lay->addWidget(visor);

    auto *grelha = new QGridLayout;
    grelha->setSpacing(8);
    // Captures locals by reference, which is fine only because it is called during construction.
    // The click handlers outlive the constructor and so capture their values by copy.
    auto novaTecla = [&](const QString &texto, int linha, int coluna) {
        QPushButton *b = TecladoMoldura::tecla(texto, 28, conteudo);
        b->setMinimumSize(78, 62);
        grelha->addWidget(b, linha, coluna);
        return b;
    };
    const QString digitos = QStringLiteral("1234567890");
    for (int c = 0; c < 10; ++c) {
        const QString d = digitos.mid(c, 1);
        QPushButton *b = novaTecla(d, 0, c);
        connect(b, &QPushButton::clicked, this, [this, d]() { acrescentar(d); });
    }
    // Grid row 0 holds the digits, hence l + 1 for the letter rows.
    for (int l = 0; l < linhasLetras().size(); ++l) {
        const QString letrasLinha = linhasLetras().at(l);
        const QString simbolosLinha = linhasSimbolos().at(l);
        for (int c = 0; c < 10; ++c) {
            const QChar ch = letrasLinha.at(c);
            // U+21E7 is the "⇧" of the third row. Its button is kept in a member because
            // alternarMaiusculas() restyles it, and the iteration ends here so that it gets no
            // letter properties.
            if (ch == QChar(0x21E7)) {
                shift = novaTecla(QString(ch), l + 1, c);
                shift->setObjectName(QStringLiteral("shift"));
                connect(shift, &QPushButton::clicked, this, [this]() { alternarMaiusculas(); });
                continue;
            }
            QPushButton *b = novaTecla(QString(ch), l + 1, c);
            if (ehTeclaSimples(ch)) {
                const QString s(ch);
                connect(b, &QPushButton::clicked, this, [this, s]() { acrescentar(s); });
                continue;
            }
            b->setProperty(kPropLetra, QString(ch));
            b->setProperty(kPropSimbolo, QString(simbolosLinha.at(c)));
            b->setProperty(kPropBase, QString(ch));
            // Reads the property at click time, so one connection serves both layers. The button's
            // own text would not do, since its "&" is doubled for display.
            connect(b, &QPushButton::clicked, this, [this, b]() {
                const QString base = b->property(kPropBase).toString();
                acrescentar(maiusculas ? base.toUpper() : base);
            });
            letras.append(b);
        }
    }
    lay->addLayout(grelha);

    auto *linha = new QHBoxLayout;
    linha->setSpacing(8);
    // The doubled "&" shows as a single one, so the key reads "#&=".
    teclaSimbolos = TecladoMoldura::tecla(QStringLiteral("#&&="), 20, conteudo);
    teclaSimbolos->setObjectName(QStringLiteral("simbolos"));
    teclaSimbolos->setMinimumSize(100, 62);
    connect(teclaSimbolos, &QPushButton::clicked, this, [this]() { alternarSimbolos(); });
    QPushButton *espaco = TecladoMoldura::tecla(I18n::t(QStringLiteral("valordialog.espaco")), 20, conteudo);
    espaco->setObjectName(QStringLiteral("espaco"));
    espaco->setMinimumHeight(62);
    connect(espaco, &QPushButton::clicked, this, [this]() { acrescentar(QStringLiteral(" ")); });
    QPushButton *apagarB = TecladoMoldura::tecla(I18n::t(QStringLiteral("caixa.apagar")), 20, conteudo);
    apagarB->setObjectName(QStringLiteral("apagar"));
    apagarB->setMinimumHeight(62);
    // Chopping an empty string leaves it empty, so no length check is needed.
    connect(apagarB, &QPushButton::clicked, this, [this]() {
        m_texto.chop(1);
        atualizarVisor();
    });
    QPushButton *cancelar = TecladoMoldura::teclaCancelar(I18n::t(QStringLiteral("caixa.cancelar")), 20, conteudo);
    QPushButton *confirmar = TecladoMoldura::teclaConfirmar(I18n::t(QStringLiteral("caixa.confirmar")), 20, conteudo);
    cancelar->setObjectName(QStringLiteral("cancelar"));
    confirmar->setObjectName(QStringLiteral("confirmar"));
    // Setting 100 alone would discard the minimum width the factory measured from the caption, and
    // a longer translation could then be clipped.
    cancelar->setMinimumSize(qMax(100, cancelar->minimumWidth()), 62);
    confirmar->setMinimumSize(qMax(100, confirmar->minimumWidth()), 62);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirmar, &QPushButton::clicked, this, &QDialog::accept);
    linha->addWidget(teclaSimbolos, 1);
    linha->addWidget(espaco, 3);
    linha->addWidget(apagarB, 2);
    linha->addWidget(cancelar, 2);
    linha->addWidget(confirmar, 2);
    lay->addLayout(linha);

    // Measures conteudo and freezes its size, so it has to come after the last row is added.
    TecladoMoldura::montar(this, conteudo, titulo);
    atualizarVisor();
}

// Includes the cursor mark: "ab" comes back as "ab|", or as "●●|" when masked.
QString AlfanumericoKeypadDialog::textoVisor() const
{
    return visor->text();
}

void AlfanumericoKeypadDialog::acrescentar(const QString &s)
{
    // A limit of 0 or less means no limit. With a limit of 5, a character is taken at length 4 and
    // ignored at length 5.
    if (maxCaracteres > 0 && m_texto.size() >= maxCaracteres)
        return;
    m_texto += s;
    atualizarVisor();
}

// Works as a lock: capitals stay on until the key is pressed again, not just for the next letter.
void AlfanumericoKeypadDialog::alternarMaiusculas()
{
    maiusculas = !maiusculas;
    if (maiusculas)
        shift->setStyleSheet(QStringLiteral("QPushButton { background:" COR_CARMIM "; border:1px solid " COR_AZUL_BORDA
                                            ";"
                                            " border-radius:8px; color:white; font-weight:bold; font-size:15px; }"));
    else
        shift->setStyleSheet(TecladoMoldura::estiloTecla(15));
    rotularLetras();
}

void AlfanumericoKeypadDialog::alternarSimbolos()
{
    // The toggle's caption names the layer that the next press leads to, so it says "abc" while
    // symbols are showing.
    simbolos = !simbolos;
    teclaSimbolos->setText(simbolos ? QStringLiteral("abc") : QStringLiteral("#&&="));
    // Switch the active character on each key before relabelling, because rotularLetras() reads
    // kPropBase.
    for (QPushButton *b : qAsConst(letras))
        b->setProperty(kPropBase, b->property(simbolos ? kPropSimbolo : kPropLetra));
    rotularLetras();
}

// Applies the same uppercase rule as the click handler, so a key inserts what it shows. Change
// both together.
void AlfanumericoKeypadDialog::rotularLetras()
{
    for (QPushButton *b : qAsConst(letras)) {
        const QString base = b->property(kPropBase).toString();
        // "&" marks a mnemonic on a button; double it to show it.
        QString rotulo = maiusculas ? base.toUpper() : base;
        rotulo.replace(QLatin1Char('&'), QStringLiteral("&&"));
        b->setText(rotulo);
    }
}

void AlfanumericoKeypadDialog::atualizarVisor()
{
    const QString mostrado = mascarar ? QString(m_texto.size(), QChar(0x25CF)) : m_texto;
    visor->setText(mostrado + QLatin1Char('|'));
}

// The keys and the view refuse focus, so physical keys arrive here. They insert their own text and
// ignore the on-screen shift and symbols state. A handled key reaches the accept() at the end and
// goes no further; the rest go to QDialog.
void AlfanumericoKeypadDialog::keyPressEvent(QKeyEvent *e)
{
    const int k = e->key();
    if (e->matches(QKeySequence::Paste)) {
        QString colado = semNaoImprimiveis(QApplication::clipboard()->text());
        // Paste bypasses acrescentar(), so the limit is applied here: with a limit of 10 and 7
        // characters present, pasting "abcde" adds "abc".
        if (maxCaracteres > 0) {
            const int livre = maxCaracteres - m_texto.size();
            colado.truncate(qMax(0, livre));
        }
        m_texto += colado;
        atualizarVisor();
    } else if (k == Qt::Key_Space) {
        acrescentar(QStringLiteral(" "));
    } else if (k == Qt::Key_Escape) {
        reject();
    } else if (k == Qt::Key_Backspace) {
        m_texto.chop(1);
        atualizarVisor();
    } else if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        // The keys are not auto-default buttons, so Enter has to confirm explicitly.
        accept();
    } else if (!e->text().isEmpty() && e->text().at(0).isPrint()) {
        acrescentar(e->text());
    } else {
        QDialog::keyPressEvent(e);
        return;
    }
    e->accept();
}
