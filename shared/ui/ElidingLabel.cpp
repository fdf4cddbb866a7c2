#include "shared/ui/ElidingLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

// The room inside the frame and margin; an indent (a picture at the left edge) is kept clear.
QRect ElidingLabel::TextRoom() const {
    QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (indent() > 0) room.setLeft(room.left() + indent());
    return room;
}

QString ElidingLabel::ShownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, TextRoom().width()));
}

QSize ElidingLabel::minimumSizeHint() const {
    const QSize whole = QLabel::minimumSizeHint();
    const QMargins frame = contentsMargins();
    const int narrow = fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + frame.left() + frame.right() +
                       2 * margin() + std::max(0, indent());
    return QSize(std::min(whole.width(), narrow), whole.height());
}

bool ElidingLabel::event(QEvent* e) {
    // A cut text without a tip of its own shows whole in the tip.
    if (e->type() == QEvent::ToolTip && toolTip().isEmpty() && IsCut()) {
        QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(e);
}

void ElidingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, TextRoom(), int(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), ShownText(), foregroundRole());
}
