#pragma once

#include <QFont>
#include <QHash>
#include <QLabel>
#include <QMargins>
#include <QString>

// A word-wrapped label that measures its height for a width once per text:
// layouts ask it again at every pass of every enclosing layout (tabs, stacked
// pages), and a long text is laid out anew each time. The kept heights go
// with a change of text, font, style, margins, indent, alignment or wrapping.
class EtiquetaQuebraGuardada : public QLabel {
public:
    explicit EtiquetaQuebraGuardada(QWidget *pai = nullptr);

    int heightForWidth(int largura) const override;

protected:
    void changeEvent(QEvent *evento) override;

private:
    struct Aspeto {
        QString texto;
        QFont fonte;
        QMargins margens;
        int margem = 0, recuo = 0, alinhamento = 0, formato = 0;
        bool quebra = false;
        bool operator==(const Aspeto &o) const;
    };
    Aspeto aspeto() const;

    mutable Aspeto m_aspeto;
    mutable QHash<int, int> m_alturas;
};
