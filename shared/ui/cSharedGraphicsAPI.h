#pragma once
// Window helpers: a redraw lock, system sizes in a window's own units, topmost switching, the cursor
// position. Window sizes are kept in twips and converted at 15 twips a pixel at 96 dpi here only.
#include <QImage>
#include <QPoint>
#include <string>

#include "platform/Result.h"

class QComboBox;
class QWidget;
class PictureBox;

class cSharedGraphicsAPI {
public:
    enum ScaleMode { vbUser = 0, vbTwips = 1, vbPoints = 2, vbPixels = 3, vbInches = 5, vbMillimeters = 6, vbCentimeters = 7 };

    // The one twips/pixels conversion (the screen's dots per inch; 96 gives 15 twips a pixel).
    static double TwipsPerPixel(const QWidget* w = nullptr);
    static long PixelsToTwips(double pixels, const QWidget* w = nullptr);
    static long TwipsToPixels(double twips, const QWidget* w = nullptr);
    // A window's scale mode: its "ScaleMode" property, twips when it has none.
    static int WindowScaleMode(const QWidget* w);
    // Pixels in a window's own units, rounded half to even.
    static long FromPixels(double pixels, const QWidget* w);
    // The same, unrounded, and back again.
    static double ToUnits(double pixels, const QWidget* w);
    static double ToPixels(double units, const QWidget* w);

    void LockWindowUpdate(long hWnd);   // 0 lets the locked window redraw again
    long hScrollBarHeight(QWidget* frm);
    long vScrollBarWidth(QWidget* frm);
    long hWindowFrameWidth(QWidget* frm);
    long FrameThickness(QWidget* frm) { return hWindowFrameWidth(frm); }
    long BorderThickness(QWidget* frm) { return hWindowFrameWidth(frm); }
    long WindowFrameWidth(QWidget* frm) { return hWindowFrameWidth(frm); }
    long WindowTitleHeight(QWidget* frm);
    long WindowMenuHeight(QWidget* frm);
    void MakeNormal(long& hWnd);
    void MakeTopMost(long& hWnd);
    // Grows a window whose title bar is taller than the classic 276 twips by the difference.
    void AdjustWindowHeight(QWidget* aForm);

    // Copies the source picture turned by angle radians about its centre onto the destination.
    Result<void> RotatePictureBox(PictureBox& picSrc, PictureBox& picDest, double angle);
    // A picture of the whole screen, or of the active window only. The clipboard is left as it was.
    QImage GetScreenBitmap(bool ActiveWindow = false);
    // Lets the drop-down list of a combo box with more than 8 items show as many rows as fit between
    // the box and max_extent (fForm's units, from the top of the box's container).
    Result<void> SetDropdownHeight(QWidget* fForm, QComboBox* cbo, int max_extent);
    // Draws txt in bold, turned angle degrees counter-clockwise, centred on (x, y) in pic's units. The
    // centring takes the text height in twips, so it is exact for a picture that works in twips.
    void DrawCenteredRotatedText(PictureBox& pic, const std::string& txt, const std::string& Fontname, float x, float y,
                                 float angle, int font_points);

    // The cursor on the screen, in pixels.
    void GetCursorPos(QPoint& pt);
    // Converts points from one window's coordinates to another's (0: the screen).
    void MapWindowPoints(long hWndFrom, long hWndTo, QPoint* points, int count);

private:
    // Turns pt about (cx, cy) by angle radians; the result also replaces pt.
    static Result<QPoint> RotatePoint(long cx, long cy, QPoint& pt, double angle);
};

cSharedGraphicsAPI& SharedGraphics();
