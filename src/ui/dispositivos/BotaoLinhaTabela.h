#pragma once

#include <QFont>
#include <QHash>
#include <QPushButton>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

// The button of a table row (the printer test, the weight reading). The
// buttons made by one refill of a table share their measures: every row's
// button has the same text and look, and a text with a colour pictograph
// costs a decoded picture at each measure. A button whose text or font
// differs from the others' measures itself.
class BotaoLinhaTabela : public QPushButton {
public:
    struct Medidas {
        QHash<QString, QSize> sugerida, minima;
    };
    // medidas: shared by the buttons of one refill of a table.
    BotaoLinhaTabela(const QString &texto, std::shared_ptr<Medidas> medidas);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QString chave() const;
    // The measure medir of this button, taken once per text and font for all the refill's buttons.
    QSize partilhada(QHash<QString, QSize> &guardadas, const std::function<QSize()> &medir) const;

    std::shared_ptr<Medidas> m_medidas;
};
