/*
 * Keeps three replaceable hooks (the modal driver, the document opener and the date asker), each
 * held in a function-local static. When a hook is empty the real behaviour runs instead: a nested
 * exec, SharedFiles().RunFile, or the cSharedGetDate window. Tests set the hooks, and windows call
 * RunModal, OpenDocument and AskDate the same way either way. The rest converts between twips and
 * pixels, reads settings, and gives each registered window the shared icon.
 */
#include "reminders/windows/ZorbelWindows.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QStyle>
#include <QWidget>
#include <cmath>

#include "platform/CodePage.h"
#include "reminders/engine/modZorbel.h"
#include "shared/cSharedFileSubs.h"
#include "shared/ui/cSharedGetDate.h"
#include "shared/ui/cSharedGraphicsAPI.h"

namespace zorbel {
namespace {

ModalDriver& Driver() {
    static ModalDriver driver;
    return driver;
}
std::function<long(const std::string&)>& Opener() {
    static std::function<long(const std::string&)> opener;
    return opener;
}
std::function<QDate(const std::string&, const QDate&)>& DateAsker() {
    static std::function<QDate(const std::string&, const QDate&)> asker;
    return asker;
}

}  // namespace

QString Q(const std::string& s) { return platform::FromSystemText(s); }
std::string S(const QString& s) { return platform::ToSystemText(s); }

void RunModal(QDialog* window) {
    if (!window) return;
    // The window may be unloaded while it is up (the component's shut-down).
    QPointer<QDialog> guard = window;
    if (Driver()) {
        window->setModal(true);
        window->show();
        // The driver is copied before the call, so a driver that calls SetModalDriver while
        // running does not destroy the function in use.
        ModalDriver driver = Driver();
        driver(window);
        // If the driver returns with the window still shown, it is hidden so the caller sees the
        // same end state as after exec. The guard is null when the window was deleted meanwhile.
        if (guard && guard->isVisible()) guard->hide();
        return;
    }
    window->exec();
}

void SetModalDriver(ModalDriver driver) { Driver() = std::move(driver); }

long OpenDocument(const std::string& path) {
    if (Opener()) return Opener()(path);
    return SharedFiles().RunFile(path);
}

void SetDocumentOpener(std::function<long(const std::string& path)> opener) { Opener() = std::move(opener); }

QDate AskDate(const std::string& title, const QDate& defaultDate) {
    if (DateAsker()) return DateAsker()(title, defaultDate);
    cSharedGetDate ask;
    const QDate d = ask.GetDate(title, defaultDate);
    // An invalid date and the date 30 December 1899 both come back as a null date, which callers
    // treat as cancelled.
    if (!d.isValid() || d == QDate(1899, 12, 30)) return {};
    return d;
}

void SetDateAsker(std::function<QDate(const std::string&, const QDate&)> asker) { DateAsker() = std::move(asker); }

// The cast truncates toward zero, so 14.9 pixels becomes 14.
int Px(double twips) { return static_cast<int>(cSharedGraphicsAPI::TwipsToPixels(twips)); }
double Tw(int pixels) { return static_cast<double>(cSharedGraphicsAPI::PixelsToTwips(pixels)); }

void PlaceTw(QWidget* w, double left, double top, double width, double height) {
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
}

bool SettingIs(const char* key, double number) {
    bool ok = false;
    const double v = modZorbel::Settings().sGet(key).toDouble(&ok);
    // A value that does not parse as a number is never equal: "abc" gives false for any number,
    // while " 1 " matches 1.
    return ok && v == number;
}

bool DayFirstDates() { return SettingIs("DateStyle", 1); }

bool SettingOn(const char* key, bool whenAbsent) {
    // whenAbsent is returned only when the key is missing; a present value is converted by
    // Variant::toBool.
    return modZorbel::Settings().sGet(key, Variant(whenAbsent)).toBool();
}

const QIcon& ComponentIcon() {
    // Kept for the life of the process: windows may still hold it while the component unloads.
    static const QIcon* icon = new QIcon(QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    return *icon;
}

void WindowLoaded(QWidget* window) {
    window->setWindowIcon(ComponentIcon());
    modZorbel::WindowLoaded(window);
}

}  // namespace zorbel
