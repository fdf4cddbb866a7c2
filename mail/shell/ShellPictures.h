#pragma once
// The pictures of the scanner window, its toolbar, tray icon and splash window, drawn at run time
// so the program needs no picture files beside it.
#include <QPixmap>
#include <string>

namespace ShellPictures {
// A toolbar or tray picture by its key ("scan", "stop", "largeS", "gotmail" ...); size in pixels.
QPixmap Picture(const std::string& key, int size = 24);
// The splash window's picture.
QPixmap SplashPicture();
}  // namespace ShellPictures
