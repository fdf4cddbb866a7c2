#include "mail/editor/MailPictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace MailPictures {

namespace {

const QColor kInk(45, 55, 70);
const QColor kBlue(47, 109, 181);
const QColor kGreen(52, 140, 72);
const QColor kRed(190, 45, 45);
const QColor kPaper(250, 250, 246);
const QColor kAmber(205, 140, 40);

// Everything is drawn on a 16 x 16 grid and scaled to the size asked for.
void Envelope(QPainter& p, QRectF r, const QColor& fill) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(fill);
    p.drawRect(r);
    p.drawLine(r.topLeft(), QPointF(r.center().x(), r.center().y() + 1));
    p.drawLine(r.topRight(), QPointF(r.center().x(), r.center().y() + 1));
}

// An arrow with a curved shaft from `from` through `via` to `to`, its head at `to`.
void CurvedArrow(QPainter& p, QPointF from, QPointF via, QPointF to, const QColor& colour) {
    QPainterPath shaft(from);
    shaft.quadTo(via, to);
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shaft);
    const QPointF dir = to - via;
    const double len = std::hypot(dir.x(), dir.y());
    const QPointF u = len > 0 ? dir / len : QPointF(1, 0);
    const QPointF n(-u.y(), u.x());
    QPolygonF head({to + u * 2.5, to - u * 2 + n * 3, to - u * 2 - n * 3});
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(head);
}

void StraightArrow(QPainter& p, QPointF from, QPointF to, const QColor& colour) {
    CurvedArrow(p, from, (from + to) / 2, to, colour);
}

void Cross(QPainter& p, QPointF c, double r, const QColor& colour) {
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
    p.drawLine(c + QPointF(r, -r), c + QPointF(-r, r));
}

void Gear(QPainter& p, QPointF c, double outer, double inner, const QColor& colour) {
    QPainterPath gear;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const double a = i * M_PI / teeth;
        const double r = i % 2 ? inner : outer;
        const QPointF pt = c + QPointF(std::cos(a) * r, std::sin(a) * r);
        if (i == 0) gear.moveTo(pt);
        else gear.lineTo(pt);
    }
    gear.closeSubpath();
    gear.addEllipse(c, inner * 0.45, inner * 0.45);
    p.setPen(QPen(colour.darker(130), 0.8));
    p.setBrush(colour);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPath(gear);
}

bool Draw(QPainter& p, const std::string& key) {
    if (key == "mailer") {
        Envelope(p, QRectF(1.5, 3.5, 13, 9), QColor(225, 235, 250));
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(13, 4), 2.5, 2.5);
    } else if (key == "message" || key == "unread") {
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
        p.fillRect(QRectF(2, 3, 12, 2), kBlue);
        for (double y : {7.0, 9.5, 12.0}) p.fillRect(QRectF(3.5, y, 9, 1), kInk);
    } else if (key == "writenew") {
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        p.drawRect(QRectF(2.5, 1.5, 9, 13));
        for (double y : {4.5, 7.0, 9.5}) p.drawLine(QPointF(4, y), QPointF(10, y));
        // A pencil across the page.
        p.setPen(QPen(kAmber.darker(130), 0.8));
        p.setBrush(kAmber);
        p.drawPolygon(QPolygonF({QPointF(15, 5), QPointF(16, 6.5), QPointF(9, 13.5), QPointF(7.5, 12)}));
        p.setBrush(kInk);
        p.drawPolygon(QPolygonF({QPointF(7.5, 12), QPointF(9, 13.5), QPointF(6.5, 14.5)}));
    } else if (key == "sendreceive" || key == "sendrcvdel") {
        StraightArrow(p, QPointF(5, 14), QPointF(5, 3.5), kGreen);
        StraightArrow(p, QPointF(11, 2), QPointF(11, 12.5), kBlue);
        if (key == "sendrcvdel") Cross(p, QPointF(13, 13), 2.2, kRed);
    } else if (key == "reply") {
        CurvedArrow(p, QPointF(14, 13), QPointF(13, 5), QPointF(3, 6), kBlue);
    } else if (key == "forward") {
        CurvedArrow(p, QPointF(2, 13), QPointF(3, 5), QPointF(13, 6), kGreen);
    } else if (key == "print") {
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(150, 158, 170));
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
        body.cubicTo(2, 9, 14, 9, 14, 15);
        body.closeSubpath();
        p.drawPath(body);
    } else if (key == "zorbel") {
        // A calendar page.
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        p.drawRect(QRectF(1.5, 2.5, 13, 12));
        p.fillRect(QRectF(2, 3, 12, 3), kRed);
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col) p.drawRect(QRectF(3.5 + col * 3.5, 8 + row * 3, 2, 2));
    } else if (key == "filters") {
        // A funnel.
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(120, 90, 170));
        p.drawPolygon(QPolygonF({QPointF(1.5, 2.5), QPointF(14.5, 2.5), QPointF(9.5, 8.5), QPointF(9.5, 14),
                                 QPointF(6.5, 12.5), QPointF(6.5, 8.5)}));
    } else if (key == "settings") {
        Gear(p, QPointF(8, 8), 7, 5, QColor(110, 118, 128));
    } else if (key == "rescan") {
        QPainterPath ring;
        ring.arcMoveTo(QRectF(2.5, 2.5, 11, 11), 90);
        ring.arcTo(QRectF(2.5, 2.5, 11, 11), 90, 280);
        p.setPen(QPen(kGreen, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(ring);
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawPolygon(QPolygonF({QPointF(8, 0.5), QPointF(11.5, 2.8), QPointF(8, 5)}));
    } else if (key == "help") {
        p.setPen(QPen(kBlue.darker(120), 1));
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        QFont f;
        f.setBold(true);
        f.setPixelSize(11);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, QStringLiteral("?"));
    } else if (key == "close") {
        // A door left ajar: the window goes away.
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(200, 205, 212));
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
        p.setBrush(QColor(160, 110, 60));
        p.drawPolygon(QPolygonF({QPointF(3.5, 1.5), QPointF(9.5, 3), QPointF(9.5, 15.5), QPointF(3.5, 14.5)}));
        p.setPen(Qt::NoPen);
        p.setBrush(kAmber);
        p.drawEllipse(QPointF(8.3, 9), 0.8, 0.8);
    } else if (key == "attachments") {
        // A paper clip.
        QPainterPath clip;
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
        return false;
    }
    return true;
}

// The desktop theme's names for the same things.
const char* ThemeName(const std::string& key) {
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
    return nullptr;
}

}  // namespace

QPixmap Drawn(const std::string& key, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    if (!Draw(p, key)) return {};
    return pm;
}

QIcon Picture(const std::string& key) {
    QIcon drawn;
    for (int size : {16, 24, 32, 48}) {
        const QPixmap pm = Drawn(key, size);
        if (pm.isNull()) return {};
        drawn.addPixmap(pm);
    }
    if (const char* theme = ThemeName(key)) return QIcon::fromTheme(QString::fromLatin1(theme), drawn);
    return drawn;
}

}  // namespace MailPictures
