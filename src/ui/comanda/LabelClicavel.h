#pragma once

#include <QObject>

#include <functional>

// Makes a label clickable: a mouse release on it runs aoClicar.
class LabelClicavel : public QObject {
    Q_OBJECT
public:
    LabelClicavel(QWidget *label, std::function<void()> aoClicar);
    ~LabelClicavel() override;

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    std::function<void()> aoClicar;
};
