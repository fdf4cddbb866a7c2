/*
 * Draws the shell's pictures with QPainter at run time instead of loading them from files. Picture
 * looks its key up in a fixed table of a colour and a glyph, then paints a rounded square with a
 * vertical gradient from a lighter shade down to that colour and centres the glyph on it in white
 * bold text. SplashPicture paints one fixed 420 by 240 scene. Every call draws a fresh pixmap;
 * nothing is cached.
 */
#include "mail/shell/ShellPictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace ShellPictures {
namespace {

// What a key turns into: the tile's base colour and the text drawn on it.
struct Look {
    QColor colour;
    QString glyph;
};

// Linear search with an exact, case-sensitive match, so "SmallS" is not "smallS"; an unknown key
// falls back to a grey tile with "?". Glyphs are stored as narrow literals and read back as UTF-8.
Look LookOf(const std::string& key) {
    static const struct {
        const char* key;
        const char* colour;
        const char* glyph;
    } kLooks[] = {
        {"mailer", "#3b6ea5", "\u2709"},      {"writenew", "#4c8c4a", "\u270E"},
        {"sendreceive", "#2f7f9f", "\u21C5"}, {"stop", "#b03030", "\u25A0"},
        {"sendrcvdel", "#8a5a1f", "\u21C5"},  {"scan", "#3d7d3d", "\u2315"},
        {"scandelete", "#a04040", "\u2715"},  {"filters", "#6a4c93", "\u2261"},
        {"settings", "#555d66", "\u2699"},    {"help", "#2a6fb0", "?"},
        {"contacts", "#a0702a", "\u263A"},    {"zorbel", "#c08020", "\u2691"},
        {"cms", "#4a6a8a", "#"},         {"close", "#707070", "\u2716"},
        {"largeS", "#2f6db5", "S"},           {"smallS", "#2f6db5", "s"},
        {"gotmail", "#2f8f3f", "\u2709"},     {"lotsofmail", "#c0601f", "\u2709"},
        {"error", "#c02020", "!"},
    };
    for (const auto& l : kLooks)
        if (key == l.key) return {QColor(l.colour), QString::fromUtf8(l.glyph)};
    return {QColor("#808080"), QStringLiteral("?")};
}

}  // namespace

QPixmap Picture(const std::string& key, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const Look look = LookOf(key);
    // Only "smallS" draws a smaller tile inside the same pixmap, inset by 22% per side: at size 24
    // the box is 24 - 2 * 5.28 = 13.44 px. Every other key keeps a 1 px margin so the 1 px outline
    // is not clipped.
    const bool small = key == "smallS";
    const qreal inset = small ? size * 0.22 : 1.0;
    QRectF box(inset, inset, size - 2 * inset, size - 2 * inset);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, look.colour.lighter(135));
    fill.setColorAt(1, look.colour);
    p.setPen(QPen(look.colour.darker(140), 1));
    p.setBrush(fill);
    // The corner radius follows the full size, not the box, so the small tile's corners are
    // rounder for its size.
    p.drawRoundedRect(box, size * 0.18, size * 0.18);
    QFont f;
    f.setBold(true);
    // The glyph is 68% of the box height, truncated: at size 24 the box is 22 px and the font is
    // int(14.96) = 14 px.
    f.setPixelSize(int(box.height() * 0.68));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, look.glyph);
    return pm;
}

QPixmap SplashPicture() {
    // No transparent fill is needed: the gradient below covers every pixel.
    QPixmap pm(420, 240);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 240);
    sky.setColorAt(0, QColor("#1f4e79"));
    sky.setColorAt(1, QColor("#4f8fc9"));
    p.fillRect(pm.rect(), sky);
    // An envelope behind a shield: mail that is kept clean.
    p.setPen(QPen(QColor(255, 255, 255, 200), 3));
    p.setBrush(QColor(255, 255, 255, 40));
    QRectF env(95, 48, 130, 88);
    p.drawRect(env);
    // The envelope's flap: two lines from the top corners meeting at the rectangle's centre.
    p.drawLine(env.topLeft(), env.center());
    p.drawLine(env.topRight(), env.center());
    QPainterPath shield;
    // The shield runs from (245,42) across to (315,58), curves down to a point at (280,148),
    // curves back up the left side and closes.
    shield.moveTo(245, 42);
    shield.lineTo(315, 58);
    shield.cubicTo(315, 115, 290, 140, 280, 148);
    shield.cubicTo(270, 140, 245, 115, 245, 58);
    shield.closeSubpath();
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawPath(shield);
    QFont title;
    title.setBold(true);
    title.setPixelSize(34);
    p.setFont(title);
    p.setPen(Qt::white);
    // The title sits under the drawing, centred across the full width.
    p.drawText(QRectF(0, 152, 420, 44), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Corvex"));
    return pm;
}

}  // namespace ShellPictures
