#pragma once
// What the component's windows share: modal showing, opening documents, the date window, twips, the
// one window icon, and the installation of the windows into the component's factories.
#include <QDate>
#include <QString>
#include <functional>
#include <string>

class QDialog;
class QIcon;
class QWidget;
class QRect;

namespace zorbel {

// The component's 8-bit text shown in a window and back.
QString Q(const std::string& s);
std::string S(const QString& s);

// Shows a window modally and returns when it is hidden or closed. Tests install a driver that gets
// the shown window and works it instead of a nested event loop waiting for a user.
void RunModal(QDialog* window);
using ModalDriver = std::function<void(QDialog* window)>;
void SetModalDriver(ModalDriver driver);

// Opens a file or folder with the desktop's default handler (tests record instead of opening).
long OpenDocument(const std::string& path);
void SetDocumentOpener(std::function<long(const std::string& path)> opener);

// The date window: the date entered, or a null date when the user cancelled.
QDate AskDate(const std::string& title, const QDate& defaultDate);
void SetDateAsker(std::function<QDate(const std::string& title, const QDate& defaultDate)> asker);

// Twips to pixels and back, through the window helpers' one conversion.
int Px(double twips);
double Tw(int pixels);
// Places a child in twips relative to its parent.
void PlaceTw(QWidget* w, double left, double top, double width, double height);

// Whether a setting holds this number (a text such as " 1 " counts as the number it reads as).
bool SettingIs(const char* key, double number);
// A Boolean setting with its default.
bool SettingOn(const char* key, bool whenAbsent = false);
// Whether dates show the day before the month (DD/MM/YYYY). Only a DateStyle of 1 asks for it; a
// fresh set-up, without the setting, shows the month first like any other value.
bool DayFirstDates();

// The one icon of every component window.
const QIcon& ComponentIcon();
// Gives a window the component's icon and registers it so the component's shut-down closes it. Every
// window of the component comes through here.
void WindowLoaded(QWidget* window);

// Puts the component window, the event editor and the other windows into the component's factories.
void InstallWindows();

}  // namespace zorbel
