#pragma once
// Window helpers: a redraw lock, system sizes in a window's own units, topmost switching, the cursor
// position. Window sizes are kept in twips and converted at 15 twips a pixel at 96 dpi here only.
#include <QPoint>

class QWidget;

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

    // The cursor on the screen, in pixels.
    void GetCursorPos(QPoint& pt);
    // Converts points from one window's coordinates to another's (0: the screen).
    void MapWindowPoints(long hWndFrom, long hWndTo, QPoint* points, int count);
};

cSharedGraphicsAPI& SharedGraphics();
