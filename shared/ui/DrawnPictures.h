#pragma once
// Toolbar pictures drawn at run time, so the program needs no picture files beside it. Each is drawn
// on a 16 x 16 grid and scaled to the size asked for; the pieces that several windows' pictures
// share (a calendar page, a gear, a help mark, a refresh ring, a door) are drawn here once.
#include <QColor>
#include <QIcon>
#include <QPointF>
#include <functional>

class QPainter;

namespace drawn_pictures {

inline const QColor kInk(45, 55, 70);
inline const QColor kBlue(47, 109, 181);
inline const QColor kGreen(52, 140, 72);
inline const QColor kRed(190, 45, 45);
inline const QColor kPaper(250, 250, 246);
inline const QColor kAmber(205, 140, 40);

// Draws one picture on the 16 x 16 grid; false when it has nothing to draw.
using Drawing = std::function<bool(QPainter&)>;

// The drawing at `size` pixels square; null when it drew nothing.
QPixmap Pixmap(const Drawing& draw, int size);
// The drawing at the sizes toolbars and title bars ask for; null when it drew nothing.
QIcon Icon(const Drawing& draw);

void CalendarPage(QPainter& p);                 // a page with a red header and day squares
void Gear(QPainter& p, QPointF centre, double outer, double inner, const QColor& colour);
void HelpMark(QPainter& p);                     // a white "?" on a blue disc
void RefreshRing(QPainter& p, const QColor& colour);
void Door(QPainter& p);                         // a door left ajar: the window goes away
// An arrow with a curved shaft from `from` through `via` to `to`, its head at `to`.
void CurvedArrow(QPainter& p, QPointF from, QPointF via, QPointF to, const QColor& colour);
void StraightArrow(QPainter& p, QPointF from, QPointF to, const QColor& colour);
void Cross(QPainter& p, QPointF centre, double radius, const QColor& colour);
void Plus(QPainter& p, QPointF centre, double radius, const QColor& colour);
void Pencil(QPainter& p);                       // across the lower left of the grid

}  // namespace drawn_pictures
