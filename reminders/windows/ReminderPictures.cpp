#include "reminders/windows/ReminderPictures.h"

#include <QPainter>

#include "shared/ui/DrawnPictures.h"

namespace ReminderPictures {

namespace {

using namespace drawn_pictures;

// A sheet of paper with lines of text, `lines` of them from the top.
void Sheet(QPainter& p, int lines) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(QRectF(2.5, 1.5, 11, 13));
    for (int i = 0; i < lines; ++i) p.fillRect(QRectF(4.5, 4 + i * 2.5, 7, 1), kInk);
}

// A small white disc in the lower right corner, for a sign over a picture.
void Badge(QPainter& p) {
    p.setPen(QPen(kInk, 0.6));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(11.5, 11.5), 4.2, 4.2);
}

bool Draw(QPainter& p, const std::string& key) {
    if (key == "exit") {
        Door(p);
    } else if (key == "addevent") {
        CalendarPage(p);
        Badge(p);
        Plus(p, QPointF(11.5, 11.5), 2.5, kGreen);
    } else if (key == "editevent") {
        CalendarPage(p);
        Pencil(p);
    } else if (key == "pushevent") {
        CalendarPage(p);
        Badge(p);
        StraightArrow(p, QPointF(8.5, 11.5), QPointF(13, 11.5), kBlue);
    } else if (key == "deleteevent") {
        CalendarPage(p);
        Badge(p);
        Cross(p, QPointF(11.5, 11.5), 2.2, kRed);
    } else if (key == "tasklist") {
        // A list with ticks down its side.
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        for (int i = 0; i < 3; ++i) {
            const double y = 4.5 + i * 3.5;
            p.setPen(QPen(kGreen, 1.4, Qt::SolidLine, Qt::RoundCap));
            p.drawPolyline(QPolygonF({QPointF(3.5, y), QPointF(4.5, y + 1), QPointF(6.5, y - 1.5)}));
            p.fillRect(QRectF(8, y - 0.5, 5, 1), kInk);
        }
    } else if (key == "monthview") {
        // A month: a page of days, five weeks of seven.
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        p.drawRect(QRectF(0.5, 1.5, 15, 13));
        p.fillRect(QRectF(1, 2, 14, 2.5), kRed);
        for (int week = 0; week < 5; ++week)
            for (int day = 0; day < 7; ++day) p.fillRect(QRectF(1.6 + day * 2, 5.3 + week * 1.8, 1.2, 1.1), kInk);
    } else if (key == "editlayers") {
        // Three coloured labels, one over the other: the categories.
        const QColor colours[] = {kBlue, kGreen, kAmber};
        for (int i = 0; i < 3; ++i) {
            const double y = 2.5 + i * 4;
            p.setPen(QPen(colours[i].darker(140), 0.8));
            p.setBrush(colours[i]);
            p.drawPolygon(QPolygonF({QPointF(1.5, y), QPointF(11.5, y), QPointF(14.5, y + 1.5), QPointF(11.5, y + 3),
                                     QPointF(1.5, y + 3)}));
        }
    } else if (key == "options") {
        Gear(p, QPointF(8, 8), 7, 5, QColor(110, 118, 128));
    } else if (key == "refresh") {
        RefreshRing(p, kGreen);
    } else if (key == "log") {
        Sheet(p, 4);
    } else if (key == "help") {
        HelpMark(p);
    } else {
        return false;
    }
    return true;
}

}  // namespace

QIcon Picture(const std::string& key) {
    return Icon([&key](QPainter& p) { return Draw(p, key); });
}

}  // namespace ReminderPictures
