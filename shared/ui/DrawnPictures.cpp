/*
 * Toolbar icons are drawn in code. A Drawing paints on a 16 x 16 grid, Pixmap scales the painter
 * so that grid fills any pixel size, and Icon collects four sizes into one QIcon. The other
 * functions are pieces a Drawing calls with its painter. Each sets the pen, and the brush where it
 * fills, that it draws with. Pen, brush and font stay on the painter for whatever is drawn next.
 */
#include "shared/ui/DrawnPictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace drawn_pictures {

QPixmap Pixmap(const Drawing& draw, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // For example, at size 24 the scale is 1.5, so grid point (8, 8) lands on pixel (12, 12).
    p.scale(size / 16.0, size / 16.0);
    // A Drawing that reports nothing yields a null pixmap rather than a transparent one.
    if (!draw(p)) return {};
    return pm;
}

QIcon Icon(const Drawing& draw) {
    QIcon icon;
    // If any size draws nothing, the whole icon is null, never partly filled.
    for (int size : {16, 24, 32, 48}) {
        const QPixmap pm = Pixmap(draw, size);
        if (pm.isNull()) return {};
        icon.addPixmap(pm);
    }
    return icon;
}

void CalendarPage(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    // A 1-unit pen centred on a .5 coordinate covers exactly one grid cell, so the edges are sharp
    // at 16 pixels.
    p.drawRect(QRectF(1.5, 2.5, 13, 12));
    p.fillRect(QRectF(2, 3, 12, 3), kRed);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) p.drawRect(QRectF(3.5 + col * 3.5, 8 + row * 3, 2, 2));
}

void Gear(QPainter& p, QPointF c, double outer, double inner, const QColor& colour) {
    QPainterPath gear;
    const int teeth = 8;
    // Builds 16 corners 22.5 degrees apart. Even i uses the outer radius and odd i the inner one,
    // giving 8 teeth.
    for (int i = 0; i < teeth * 2; ++i) {
        const double a = i * M_PI / teeth;
        const double r = i % 2 ? inner : outer;
        const QPointF pt = c + QPointF(std::cos(a) * r, std::sin(a) * r);
        if (i == 0) gear.moveTo(pt);
        else gear.lineTo(pt);
    }
    gear.closeSubpath();
    // The hub is added to the same path. Under the path's default odd-even fill it is left
    // unfilled, so it shows as a hole.
    gear.addEllipse(c, inner * 0.45, inner * 0.45);
    p.setPen(QPen(colour.darker(130), 0.8));
    p.setBrush(colour);
    p.drawPath(gear);
}

void HelpMark(QPainter& p) {
    p.setPen(QPen(kBlue.darker(120), 1));
    p.setBrush(kBlue);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    QFont f;
    f.setBold(true);
    // The pixel size is in grid units because the painter is scaled, so the "?" grows with the
    // icon.
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, QStringLiteral("?"));
}

void RefreshRing(QPainter& p, const QColor& colour) {
    QPainterPath ring;
    // The arc starts at the top (90 degrees) and sweeps 280 degrees counter-clockwise. This leaves
    // an 80 degree gap at the upper right, and the arrowhead drawn below sits over the arc's
    // start.
    ring.arcMoveTo(QRectF(2.5, 2.5, 11, 11), 90);
    ring.arcTo(QRectF(2.5, 2.5, 11, 11), 90, 280);
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(ring);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({QPointF(8, 0.5), QPointF(11.5, 2.8), QPointF(8, 5)}));
}

void Door(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(200, 205, 212));
    p.drawRect(QRectF(3.5, 1.5, 9, 13));
    p.setBrush(QColor(160, 110, 60));
    // The leaf's lower edge reaches y 15.5, below the frame, so the door appears swung toward the
    // viewer.
    p.drawPolygon(QPolygonF({QPointF(3.5, 1.5), QPointF(9.5, 3), QPointF(9.5, 15.5), QPointF(3.5, 14.5)}));
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    p.drawEllipse(QPointF(8.3, 9), 0.8, 0.8);
}

void CurvedArrow(QPainter& p, QPointF from, QPointF via, QPointF to, const QColor& colour) {
    QPainterPath shaft(from);
    shaft.quadTo(via, to);
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shaft);
    // A quadratic curve leaves its end in the direction from via to to, so the head follows the
    // shaft. If via equals to, the length is zero and the head points right instead of dividing by
    // zero.
    const QPointF dir = to - via;
    const double len = std::hypot(dir.x(), dir.y());
    const QPointF u = len > 0 ? dir / len : QPointF(1, 0);
    const QPointF n(-u.y(), u.x());
    // The tip lies 2.5 units past to. The base lies 2 units behind it and spreads 3 units to each
    // side along the normal.
    QPolygonF head({to + u * 2.5, to - u * 2 + n * 3, to - u * 2 - n * 3});
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(head);
}

void StraightArrow(QPainter& p, QPointF from, QPointF to, const QColor& colour) {
    // A control point at the midpoint makes the quadratic curve a straight line.
    CurvedArrow(p, from, (from + to) / 2, to, colour);
}

void Cross(QPainter& p, QPointF c, double r, const QColor& colour) {
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
    p.drawLine(c + QPointF(r, -r), c + QPointF(-r, r));
}

void Plus(QPainter& p, QPointF c, double r, const QColor& colour) {
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-r, 0), c + QPointF(r, 0));
    p.drawLine(c + QPointF(0, -r), c + QPointF(0, r));
}

void Pencil(QPainter& p) {
    p.setPen(QPen(kAmber.darker(130), 0.8));
    p.setBrush(kAmber);
    p.drawPolygon(QPolygonF({QPointF(15, 5), QPointF(16, 6.5), QPointF(9, 13.5), QPointF(7.5, 12)}));
    p.setBrush(kInk);
    // This triangle is the dark tip at the lower left end of the amber body.
    p.drawPolygon(QPolygonF({QPointF(7.5, 12), QPointF(9, 13.5), QPointF(6.5, 14.5)}));
}

}  // namespace drawn_pictures
