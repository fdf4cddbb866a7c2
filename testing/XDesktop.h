#pragma once
// An X server of the test's own (Xvfb on a free display) with openbox on it, and, when asked, a
// notification area (trayer): windows, and a program's icon in the tray, behave there as on a
// user's desktop. Everything it started ends with it, or with the test program.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testing_support {

class XDesktop {
public:
    XDesktop() = default;
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;
    ~XDesktop();

    // False when a tool it needs is not installed (the test is then skipped) or the desktop did not
    // come up; Missing() names what is missing.
    bool Start(bool withTray = false);
    const QString& Missing() const { return missing_; }
    // Which step failed when the desktop did not come up.
    const QString& Failure() const { return failure_; }

    // DISPLAY and the xcb platform, for the programs shown on this desktop.
    QProcessEnvironment env;

    // What an X tool (xwininfo, xdotool) run on this display prints; empty when it fails.
    QString Run(const QString& tool, const QStringList& arguments) const;
    // The window of the class given docked in the notification area, or empty while there is none.
    QString DockedIcon(const QString& windowClass) const;

private:
    bool StartChild(QProcess& process, const QString& program, const QStringList& arguments);
    bool Failed(const QByteArray& why);
    // A window of its own, shown before the window manager starts; framed once the window manager
    // takes windows.
    bool ShowProbe(QByteArray& why);
    bool ProbeFramed() const;
    void EndProbe();

    QProcess server_, manager_, tray_, probe_;
    QString missing_, failure_;
};

}  // namespace testing_support
