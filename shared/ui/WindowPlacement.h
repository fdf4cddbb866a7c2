#pragma once
// Windows open wholly on a screen: the one that holds their owner, or the one they were placed on.
// A window placed partly off its screen (a position stored on a larger screen, a window opened
// beside its owner near the screen's edge) is moved, and shrunk where it is larger than the screen,
// so that its frame lies inside the screen's available area.
//
// Sizes and places that the program stores are outer ones, the window manager's frame included.
// That frame is known only once the window manager has framed the window, which is after the window
// is first shown; and it goes again when the window is hidden.
#include <QRect>
#include <optional>

class QWidget;

namespace window_placement {

// Fits one top-level window onto its screen now.
void FitOnScreen(QWidget* window);

// Places a window about to show over the window it belongs to (its parent's window, when that is
// on the screen; without one, the window the user works in; else the middle of the screen), wholly
// on that screen. The place is the program's own, so a window manager keeps it instead of putting
// the window at its default place.
void CentreOnOwner(QWidget* window);

// The outer rectangle of a top-level window, its frame included, in pixels. A window that is hidden,
// or not framed yet, counts with the frame it had when last framed, or else the frame its outer
// size was set with: a size stored then is the size that was asked for, frame and all.
QRect OuterGeometry(const QWidget* window);

// Gives a top-level window an outer size and, when one is given, the outer top-left corner. Until
// the window manager has framed the window, its inner size is taken with the frame the program's
// windows were given last; once the window is framed, the same outer size and corner are set again
// with its real frame. So a size and place stored and restored come back unchanged.
void SetOuterGeometry(QWidget* window, QSize outer, std::optional<QPoint> topLeft = std::nullopt);

// Keeps a top-level window's outer size at least `outer`: its inner minimum follows its frame.
void SetOuterMinimumSize(QWidget* window, QSize outer);

// The outer rectangle a top-level window has when it is neither maximised nor full screen: while it
// is, the one it had before and goes back to. This is the size and place to store, so a window
// saved maximised is un-maximised at the next start to where the user had it.
QRect NormalOuterGeometry(const QWidget* window);

// The outer top-left corner that centres a window of outer size `outer` on the available area of
// the window's screen: its place when none is stored yet.
QPoint CentredOnScreen(const QWidget* window, QSize outer);

// From now on every top-level window is placed as it is shown: one the program has not placed opens
// over the window it belongs to, and every one is fitted on its screen.
void KeepWindowsOnScreen();

}  // namespace window_placement
