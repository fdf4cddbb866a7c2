#pragma once
// Windows open wholly on a screen: the one that holds their owner, or the one they were placed on.
// A window placed partly off its screen (a position stored on a larger screen, a window opened
// beside its owner near the screen's edge) is moved, and shrunk where it is larger than the screen,
// so that its frame lies inside the screen's available area.
class QWidget;

namespace window_placement {

// Fits one top-level window onto its screen now.
void FitOnScreen(QWidget* window);

// Places a window about to show over the window it belongs to (its parent's window, when that is
// on the screen; else the middle of the screen), wholly on that screen. The place is the program's
// own, so a window manager keeps it instead of putting the window at its default place.
void CentreOnOwner(QWidget* window);

// From now on every top-level window is fitted as it is shown.
void KeepWindowsOnScreen();

}  // namespace window_placement
