#pragma once

#include <QGraphicsView>

class QGraphicsScene;

// Shows a panel laid out at its natural size; with apenasReduzir it is scaled
// down uniformly and centred when the view is smaller, never enlarged.
// Without it the scene is stretched to the view on each axis.
class PainelEscalavelView : public QGraphicsView {
public:
    PainelEscalavelView(QGraphicsScene *cena, QWidget *pai = nullptr, bool apenasReduzir = true);

    // Fits the scene rectangle again, as on a resize; for a scene that changed size.
    void ajustar();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    const bool apenasReduzir;
};
