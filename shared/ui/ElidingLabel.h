#pragma once
// A one-line label for a status panel: a text wider than the label is cut at its end with an
// ellipsis, never in the middle of a letter, and the whole text shows in its tip. text() stays
// the whole text, as it was set.
#include <QLabel>

class ElidingLabel : public QLabel {
public:
    explicit ElidingLabel(QWidget* parent = nullptr);

    // The text as drawn: the whole text, or its beginning and an ellipsis.
    QString ShownText() const;
    bool IsCut() const { return ShownText() != text(); }

    // As narrow as an ellipsis: a status bar may give it less room than its whole text.
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QRect TextRoom() const;
};
