/*
 * Paints the mail program's toolbar and list pictures in code, chosen by a string key. Draw paints
 * one key onto a painter and returns false for a key it does not know. Drawn and Picture pass Draw
 * to the shared drawn_pictures Pixmap and Icon helpers. For the keys ThemeName lists, Picture
 * prefers the desktop theme's icon of that name and keeps the drawn one as its fallback.
 */
#include "mail/editor/MailPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "shared/ui/DrawnPictures.h"

namespace MailPictures {

namespace {

using namespace drawn_pictures;

// Everything is drawn on a 16 x 16 grid and scaled to the size asked for.
void Envelope(QPainter& p, QRectF r, const QColor& fill) {
    // The callers pass rectangles on half units, so a pen 1 wide covers whole grid cells instead
    // of straddling two.
    p.setPen(QPen(kInk, 1));
    p.setBrush(fill);
    p.drawRect(r);
    // The flap lines meet one unit below the centre: for the rectangle 13 x 9 at (1.5, 3.5), the
    // centre is (8, 8), so they meet at (8, 9).
    p.drawLine(r.topLeft(), QPointF(r.center().x(), r.center().y() + 1));
    p.drawLine(r.topRight(), QPointF(r.center().x(), r.center().y() + 1));
}

// Returns true once it has painted a known key. Keys that share a branch differ only by fill, an
// added dot or an added cross.
bool Draw(QPainter& p, const std::string& key) {
    if (key == "mailer") {
        Envelope(p, QRectF(1.5, 3.5, 13, 9), QColor(225, 235, 250));
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(13, 4), 2.5, 2.5);
    } else if (key == "message" || key == "unread") {
        // Unread mail gets a yellow envelope and a blue dot at its lower right, where the mailer
        // picture has its dot at the upper right.
        Envelope(p, QRectF(1.5, 3.5, 13, 9), key == "unread" ? QColor(255, 244, 200) : kPaper);
        if (key == "unread") {
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            p.drawEllipse(QPointF(12.5, 12), 2.5, 2.5);
        }
    } else if (key == "scanner") {
        // The list of mail waiting on the servers: a window of rows.
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        // The title bar fills from 2 to 14 across, just inside the outline stroked on the half
        // units.
        p.fillRect(QRectF(2, 3, 12, 2), kBlue);
        for (double y : {7.0, 9.5, 12.0}) p.fillRect(QRectF(3.5, y, 9, 1), kInk);
    } else if (key == "writenew") {
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        p.drawRect(QRectF(2.5, 1.5, 9, 13));
        for (double y : {4.5, 7.0, 9.5}) p.drawLine(QPointF(4, y), QPointF(10, y));
        Pencil(p);   // across the page
    } else if (key == "sendreceive" || key == "sendrcvdel") {
        // The left arrow points up in green and the right arrow points down in blue; sendrcvdel
        // adds a red cross in the lower right corner.
        StraightArrow(p, QPointF(5, 14), QPointF(5, 3.5), kGreen);
        StraightArrow(p, QPointF(11, 2), QPointF(11, 12.5), kBlue);
        if (key == "sendrcvdel") Cross(p, QPointF(13, 13), 2.2, kRed);
    } else if (key == "reply") {
        // Reply and forward are mirror images: reply curves from the right towards the left,
        // forward from the left towards the right.
        CurvedArrow(p, QPointF(14, 13), QPointF(13, 5), QPointF(3, 6), kBlue);
    } else if (key == "forward") {
        CurvedArrow(p, QPointF(2, 13), QPointF(3, 5), QPointF(13, 6), kGreen);
    } else if (key == "print") {
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(150, 158, 170));
        // The printer body is drawn over the paper in, then the paper out is drawn over the body,
        // so the order of these steps sets what overlaps what.
        p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1.5, 1.5);
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawEllipse(QPointF(12.5, 8.5), 0.9, 0.9);
    } else if (key == "contacts") {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(8, 5), 3, 3);
        QPainterPath body;
        body.moveTo(2, 15);
        // Both control points at height 9 make the rounded shoulders, and closeSubpath draws the
        // base back along y = 15.
        body.cubicTo(2, 9, 14, 9, 14, 15);
        body.closeSubpath();
        p.drawPath(body);
    } else if (key == "zorbel") {
        CalendarPage(p);
    } else if (key == "filters") {
        // A funnel.
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(120, 90, 170));
        // The funnel is wide across the top from 1.5 to 14.5 and narrows to a spout from 6.5 to
        // 9.5, whose right side ends lower (14 against 12.5).
        p.drawPolygon(QPolygonF({QPointF(1.5, 2.5), QPointF(14.5, 2.5), QPointF(9.5, 8.5), QPointF(9.5, 14),
                                 QPointF(6.5, 12.5), QPointF(6.5, 8.5)}));
    } else if (key == "settings") {
        Gear(p, QPointF(8, 8), 7, 5, QColor(110, 118, 128));
    } else if (key == "rescan") {
        RefreshRing(p, kGreen);
    } else if (key == "help") {
        HelpMark(p);
    } else if (key == "close") {
        Door(p);
    } else if (key == "attachments") {
        // A paper clip.
        QPainterPath clip;
        // One stroked line: down the outer side, round the bottom, up the left side, over the top
        // and down the inner side, with no fill.
        clip.moveTo(10, 4);
        clip.lineTo(10, 11);
        clip.cubicTo(10, 14.5, 5, 14.5, 5, 11);
        clip.lineTo(5, 3.5);
        clip.cubicTo(5, 0.5, 8.5, 0.5, 8.5, 3.5);
        clip.lineTo(8.5, 10.5);
        p.setPen(QPen(QColor(90, 96, 105), 1.4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(clip);
    } else {
        // Picture treats the resulting null icon as an unknown key and returns an empty icon
        // without asking the theme.
        return false;
    }
    return true;
}

// The desktop theme's names for the same things.
const char* ThemeName(const std::string& key) {
    // The keys mailer, message, scanner, sendrcvdel and filters have no entry here, so Picture
    // always gives them the drawn picture.
    static const struct {
        const char* key;
        const char* theme;
    } kNames[] = {{"writenew", "mail-message-new"}, {"sendreceive", "mail-send-receive"},
                  {"reply", "mail-reply-sender"},   {"forward", "mail-forward"},
                  {"print", "document-print"},      {"unread", "mail-unread"},
                  {"contacts", "x-office-address-book"}, {"zorbel", "x-office-calendar"},
                  {"settings", "preferences-system"}, {"rescan", "view-refresh"},
                  {"help", "help-contents"},        {"close", "window-close"},
                  {"attachments", "mail-attachment"}};
    for (const auto& n : kNames)
        if (key == n.key) return n.theme;
    // Null tells Picture to skip the theme lookup.
    return nullptr;
}

}  // namespace

// Only the drawn picture, never the theme's.
QPixmap Drawn(const std::string& key, int size) {
    return Pixmap([&key](QPainter& p) { return Draw(p, key); }, size);
}

QIcon Picture(const std::string& key) {
    const QIcon drawn = Icon([&key](QPainter& p) { return Draw(p, key); });
    if (drawn.isNull()) return {};
    // QIcon::fromTheme returns the drawn icon as the fallback when the theme has no icon of that
    // name.
    if (const char* theme = ThemeName(key)) return QIcon::fromTheme(QString::fromLatin1(theme), drawn);
    return drawn;
}

}  // namespace MailPictures
