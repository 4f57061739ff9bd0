#pragma once

#include "i18n/I18n.h"
#include "ui/teclados/AlfanumericoKeypadDialog.h"
#include "ui/teclados/TextoNumericoDialog.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <utility>

// Widgets that screens show through a QGraphicsScene are not Qt children of
// the screen: look for them in the scenes the screen owns.
template <class T>
T *achar(QObject *raiz, const QString &nome = QString())
{
    if (T *w = raiz->findChild<T *>(nome))
        return w;
    const auto cenas = raiz->findChildren<QGraphicsScene *>();
    for (QGraphicsScene *cena : cenas) {
        const auto itens = cena->items();
        for (QGraphicsItem *it : itens) {
            auto *proxy = dynamic_cast<QGraphicsProxyWidget *>(it);
            if (!proxy || !proxy->widget())
                continue;
            if (T *w = qobject_cast<T *>(proxy->widget()); w && (nome.isEmpty() || w->objectName() == nome))
                return w;
            if (T *w = proxy->widget()->template findChild<T *>(nome))
                return w;
        }
    }
    return nullptr;
}

template <class T>
QList<T *> acharTodos(QObject *raiz)
{
    QList<T *> r = raiz->findChildren<T *>();
    const auto cenas = raiz->findChildren<QGraphicsScene *>();
    for (QGraphicsScene *cena : cenas) {
        const auto itens = cena->items();
        for (QGraphicsItem *it : itens) {
            if (auto *proxy = dynamic_cast<QGraphicsProxyWidget *>(it); proxy && proxy->widget())
                r += proxy->widget()->template findChildren<T *>();
        }
    }
    return r;
}

// Answers the modal windows of type T (a dialog, a message box) that open
// while it lives: the actions run in turn, one per window, each window within
// 5 s of the previous one; with Sempre the one action answers every such
// window for as long as the object lives. An action runs from the event loop
// of the window it answers, so it may open a further modal window, which a
// second QuandoModal can answer. A window reopened after being closed counts
// as a new one. The progress dialog of long work ("dialogoProgresso") is left
// alone unless asked for by name.
template <class T>
class QuandoModal {
public:
    enum Repeticao { Sempre };

    explicit QuandoModal(QList<std::function<void(T *)>> acoes) : acoes(std::move(acoes)) { armar(); }
    explicit QuandoModal(std::function<void(T *)> acao) : QuandoModal(QList<std::function<void(T *)>>{std::move(acao)})
    {
    }
    QuandoModal(std::function<void(T *)> acao, Repeticao) : acoes{std::move(acao)}, sempre(true) { armar(); }
    // Only the windows whose object name is nome (plain QDialogs, which a
    // QMessageBox would otherwise also match).
    QuandoModal(const QString &nome, std::function<void(T *)> acao) : acoes{std::move(acao)}, nome(nome) { armar(); }
    QuandoModal(const QString &nome, std::function<void(T *)> acao, Repeticao)
        : acoes{std::move(acao)}, sempre(true), nome(nome)
    {
        armar();
    }

    QuandoModal(const QuandoModal &) = delete;
    QuandoModal &operator=(const QuandoModal &) = delete;

    int vistos = 0;

private:
    void armar()
    {
        relogio.start();
        QObject::connect(&timer, &QTimer::timeout, [this]() { verificar(); });
        timer.start(10);
    }

    void verificar()
    {
        for (qsizetype i = tratados.size() - 1; i >= 0; --i) {
            if (!tratados.at(i) || !tratados.at(i)->isVisible())
                tratados.removeAt(i);
        }
        T *w = qobject_cast<T *>(QApplication::activeModalWidget());
        if (w && !nome.isEmpty() && w->objectName() != nome)
            w = nullptr;
        // The progress dialog of long work comes and goes by itself (only
        // when the work takes long): answered only where asked for by name.
        if (w && nome.isEmpty() && w->objectName() == QLatin1String("dialogoProgresso"))
            w = nullptr;
        if (w && w->isVisible() && !tratados.contains(w) && !acoes.isEmpty()) {
            tratados.append(w);
            ++vistos;
            relogio.restart();
            const std::function<void(T *)> acao = sempre ? acoes.first() : acoes.takeFirst();
            // Out of the timer's own call, so that its next ticks still come
            // while the action has a further window open.
            QPointer<T> alvo(w);
            QTimer::singleShot(0, &timer, [acao, alvo]() {
                if (alvo)
                    acao(alvo.data());
            });
        }
        if (!sempre && (acoes.isEmpty() || relogio.elapsed() > 5000))
            timer.stop();
    }

    QList<std::function<void(T *)>> acoes;
    bool sempre = false;
    QString nome;
    QTimer timer;
    QElapsedTimer relogio;
    QList<QPointer<T>> tratados;
};

// What the message boxes answered by responderCaixa showed, in order.
struct CaixasVistas {
    QStringList titulos;
    QStringList textos;
    QList<QMessageBox::Icon> icones;
};

// The button of a message box that an answer presses; none: the box's
// default button, else its first.
using EscolhaBotao = std::function<QAbstractButton *(QMessageBox *)>;

inline EscolhaBotao botaoComTexto(const QString &texto)
{
    return [texto](QMessageBox *m) -> QAbstractButton * {
        const auto botoes = m->buttons();
        for (QAbstractButton *b : botoes) {
            if (b->text() == texto)
                return b;
        }
        return nullptr;
    };
}

// The box's default button, else its first.
inline EscolhaBotao padraoOuPrimeiro()
{
    return [](QMessageBox *m) -> QAbstractButton * {
        return m->defaultButton() ? m->defaultButton() : m->buttons().value(0);
    };
}

// The box's "Yes" button; a box without one (a notice) its first button.
inline EscolhaBotao simOuPrimeiro()
{
    return [](QMessageBox *m) -> QAbstractButton * {
        QAbstractButton *sim = botaoComTexto(I18n::t("app.sim"))(m);
        return sim ? sim : m->buttons().value(0);
    };
}

inline EscolhaBotao botaoComPapel(QMessageBox::ButtonRole papel)
{
    return [papel](QMessageBox *m) -> QAbstractButton * {
        const auto botoes = m->buttons();
        for (QAbstractButton *b : botoes) {
            if (m->buttonRole(b) == papel)
                return b;
        }
        return nullptr;
    };
}

// An action for QuandoModal<QMessageBox>: records the box, then answers it
// with the button escolher picks (none: padraoOuPrimeiro).
inline std::function<void(QMessageBox *)> responderCaixa(CaixasVistas *vistas, EscolhaBotao escolher = {})
{
    if (!escolher)
        escolher = padraoOuPrimeiro();
    return [vistas, escolher](QMessageBox *m) {
        vistas->titulos << m->windowTitle();
        vistas->textos << m->text();
        vistas->icones << m->icon();
        QAbstractButton *b = escolher(m);
        if (!b) {
            QTest::qFail(qPrintable(QStringLiteral("no button to answer \"%1\"").arg(m->text())), __FILE__, __LINE__);
            m->reject();
            return;
        }
        b->click();
    };
}

// Answers every modal window while it lives: message boxes are recorded and
// answered with their default (or first) button, other dialogs take the
// actions in turn. One watcher for both, since a message box is a dialog too.
struct Dialogos {
    CaixasVistas caixas;
    QList<std::function<void(QDialog *)>> acoes;
    QList<EscolhaBotao> botoes;  // for the message boxes in turn; then their default
    int dialogos = 0;
    QuandoModal<QDialog> quando{[this](QDialog *d) {
                                    if (auto *m = qobject_cast<QMessageBox *>(d)) {
                                        responderCaixa(&caixas, botoes.isEmpty() ? EscolhaBotao() : botoes.takeFirst())(m);
                                        return;
                                    }
                                    ++dialogos;
                                    if (!acoes.isEmpty())
                                        acoes.takeFirst()(d);
                                    else
                                        d->reject();
                                },
                                QuandoModal<QDialog>::Sempre};
    explicit Dialogos(QList<std::function<void(QDialog *)>> a = {}) : acoes(std::move(a)) {}
};

// Every modal dialog that opens while it lives, in turn (a message box and a
// file dialog count): recorded, then given the next action; one with no
// action left is rejected and its class added to inesperados.
struct ModaisPorOrdem {
    struct Visto {
        QString classe, titulo, texto; // texto: a message box's text
    };
    QList<Visto> vistos;
    QList<std::function<void(QDialog *)>> acoes;
    QStringList inesperados;
    QuandoModal<QDialog> quando{[this](QDialog *d) {
                                    auto *caixa = qobject_cast<QMessageBox *>(d);
                                    vistos << Visto{QString::fromLatin1(d->metaObject()->className()), d->windowTitle(),
                                                    caixa ? caixa->text() : QString()};
                                    if (acoes.isEmpty()) {
                                        inesperados << vistos.last().classe;
                                        d->reject();
                                        return;
                                    }
                                    acoes.takeFirst()(d);
                                },
                                QuandoModal<QDialog>::Sempre};
};

// The master-data page button with that key next to the table.
inline QPushButton *botaoDe(QWidget *raiz, const QWidget *tabela, const QString &chave)
{
    for (QPushButton *b : raiz->findChildren<QPushButton *>())
        if (b->property("chaveTabelas").toString() == chave && b->parentWidget()
            && b->parentWidget()->isAncestorOf(tabela))
            return b;
    qWarning() << "no button" << chave;
    return nullptr;
}

// True when no window is waiting: the events already posted are handled
// first (a window opened through the event loop shows by then), then no
// modal window is active and no dialog is visible. A deterministic "nothing
// opened", in place of a wait.
inline bool nenhumaJanelaAberta()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    if (QApplication::activeModalWidget())
        return false;
    const auto janelas = QApplication::topLevelWidgets();
    for (QWidget *w : janelas) {
        if (w->isVisible() && qobject_cast<QDialog *>(w))
            return false;
    }
    return true;
}

// The key of an on-screen keypad with that letter ("baseChar") or text.
inline QPushButton *teclaComTexto(QDialog *d, const QString &texto)
{
    const auto botoes = acharTodos<QPushButton>(d);
    for (QPushButton *b : botoes) {
        if (b->property("baseChar").toString() == texto)
            return b;
    }
    for (QPushButton *b : botoes) {
        QString t = b->text();
        t.replace(QStringLiteral("&&"), QStringLiteral("&"));
        if (t == texto)
            return b;
    }
    return nullptr;
}

// Taps texto on an on-screen keypad key by key (a blank on the space key),
// then its confirm key. A key it lacks fails the test and closes the keypad.
inline void teclarEConfirmar(QDialog *teclado, const QString &texto)
{
    for (const QChar c : texto + QChar(0)) {
        const QString tecla = c == QChar(0)           ? I18n::t(QStringLiteral("caixa.confirmar"))
                              : c == QLatin1Char(' ') ? I18n::t(QStringLiteral("valordialog.espaco"))
                                                      : QString(c);
        QPushButton *b = teclaComTexto(teclado, tecla);
        if (!b) {
            teclado->reject();
            QFAIL(qPrintable(QStringLiteral("no key ") + tecla));
        }
        QTest::mouseClick(b, Qt::LeftButton);
    }
}

// Taps a field and answers the text keypad it opens, digits or letters, with
// teclarEConfirmar; the keypad's class name, empty when none opened.
inline QString tocarETeclar(QLineEdit *campo, const QString &teclas)
{
    QString aberto;
    const auto responder = [&](QDialog *k) {
        aberto = QString::fromLatin1(k->metaObject()->className());
        teclarEConfirmar(k, teclas);
    };
    QuandoModal<TextoNumericoDialog> digitos([&](TextoNumericoDialog *k) { responder(k); });
    QuandoModal<AlfanumericoKeypadDialog> letras([&](AlfanumericoKeypadDialog *k) { responder(k); });
    QTest::mouseClick(campo, Qt::LeftButton);
    return aberto;
}

inline void clicarEm(QDialog *d, const QString &nomeOuTexto)
{
    const auto bs = d->findChildren<QPushButton *>();
    for (QPushButton *b : bs)
        if (b->objectName() == nomeOuTexto || b->text() == nomeOuTexto) {
            b->click();
            return;
        }
    QFAIL(qPrintable("no button " + nomeOuTexto));
}
