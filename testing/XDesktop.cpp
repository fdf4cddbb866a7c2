#include "testing/XDesktop.h"

#include <QRegularExpression>
#include <QStandardPaths>

#include "testing/PeerProcess.h"
#include "testing/QtApp.h"
#include "testing/RunUntil.h"

namespace testing_support {

namespace {
QString Tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }
}  // namespace

bool XDesktop::StartChild(QProcess& process, const QString& program, const QStringList& arguments) {
    testing_peers::EndWithTestProgram(process);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    return process.waitForStarted(5000);
}

bool XDesktop::Start(bool withTray) {
    // xev shows the window that tells when the window manager takes windows, xprop reads its state.
    QStringList tools = {QStringLiteral("Xvfb"), QStringLiteral("openbox"), QStringLiteral("xev"), QStringLiteral("xprop")};
    if (withTray) tools << QStringLiteral("trayer") << QStringLiteral("xwininfo");
    for (const QString& tool : tools)
        if (QStandardPaths::findExecutable(tool).isEmpty()) missing_ += (missing_.isEmpty() ? QString() : QStringLiteral(", ")) + tool;
    if (!missing_.isEmpty()) return false;
    App();
    // The server picks a free display and says which.
    testing_peers::EndWithTestProgram(server_);
    server_.start(Tool("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                 QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                 QStringLiteral("1280x1024x24")});
    if (!server_.waitForStarted(5000)) return Failed("Xvfb did not start");
    QByteArray number;
    if (!RunUntil([&] {
            number += server_.readAllStandardOutput();
            return number.contains('\n');
        }, 10000))
        return Failed("Xvfb named no display: " + server_.readAllStandardError());
    env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(number.trimmed()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (QByteArray why; !ShowProbe(why)) return Failed("the probe window never showed: " + why);
    // openbox owns the screen, names itself and lists what it supports well before it takes windows:
    // a window shown in between waits, and one whose map request comes while openbox still loads its
    // configuration is never taken at all. A window already on the screen is taken as the last step
    // before openbox handles requests, so the probe shown before it started being framed is the sign
    // that it is ready. On a machine starting several desktops at once openbox was seen to end now
    // and then before it took anything: it is started again then.
    QByteArray ended;
    for (int attempt = 0;; ++attempt) {
        if (!StartChild(manager_, Tool("openbox"), {})) return Failed("openbox did not start");
        if (RunUntil([&] { return manager_.state() == QProcess::NotRunning || ProbeFramed(); }, 20000) &&
            manager_.state() != QProcess::NotRunning)
            break;
        if (manager_.state() != QProcess::NotRunning || attempt == 2)
            return Failed("openbox never took a window on " + env.value(QStringLiteral("DISPLAY")).toLocal8Bit() +
                          ended + (manager_.state() == QProcess::NotRunning ? " and ended" : " and still runs") +
                          ": " + manager_.readAllStandardError());
        ended += " (ended with " +
                 QByteArray(manager_.exitStatus() == QProcess::CrashExit ? "signal " : "status ") +
                 QByteArray::number(manager_.exitCode()) + ": " + manager_.readAllStandardError() + ")";
    }
    EndProbe();
    if (!withTray) return true;
    if (!StartChild(tray_, Tool("trayer"),
                    {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"), QStringLiteral("right"),
                     QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("120"),
                     QStringLiteral("--height"), QStringLiteral("28"), QStringLiteral("--transparent"), QStringLiteral("false")}))
        return Failed("trayer did not start");
    // Its panel is mapped once it has taken the notification area.
    if (!RunUntil([&] { return !Run(QStringLiteral("xwininfo"), {QStringLiteral("-name"), QStringLiteral("panel")}).isEmpty(); },
                  10000))
        return Failed("trayer never showed its panel: " + tray_.readAllStandardError());
    return true;
}

namespace {
// The probe's title; its window is the only one of that name on the desktop.
const QString kProbe = QStringLiteral("XDesktop probe");
}  // namespace

bool XDesktop::ShowProbe(QByteArray& why) {
    probe_.setStandardOutputFile(QProcess::nullDevice());
    // Like openbox, a client started as the server comes up was seen now and then to find no display
    // there ("unable to open display"): it is started again then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!StartChild(probe_, Tool("xev"), {QStringLiteral("-name"), kProbe, QStringLiteral("-geometry"), QStringLiteral("40x40+0+0")})) {
            why += "xev did not start";
            return false;
        }
        // Without a window manager a window is on the screen as soon as it is mapped.
        if (RunUntil([&] {
                return probe_.state() == QProcess::NotRunning ||
                       Run(QStringLiteral("xprop"), {QStringLiteral("-name"), kProbe, QStringLiteral("WM_NAME")}).contains(kProbe);
            }, 20000) &&
            probe_.state() != QProcess::NotRunning)
            return true;
        why += (probe_.state() == QProcess::NotRunning ? "xev ended: " : "xev still runs: ") + probe_.readAllStandardError() +
               (server_.state() == QProcess::NotRunning ? " (Xvfb ended: " + server_.readAllStandardError() + ") " : " ");
        if (probe_.state() != QProcess::NotRunning) return false;
    }
    return false;
}

bool XDesktop::ProbeFramed() const {
    // A window manager that takes a window sets its WM_STATE.
    return Run(QStringLiteral("xprop"), {QStringLiteral("-name"), kProbe, QStringLiteral("WM_STATE")})
        .contains(QStringLiteral("window state: Normal"));
}

void XDesktop::EndProbe() {
    if (probe_.state() == QProcess::NotRunning) return;
    probe_.kill();
    probe_.waitForFinished(5000);
}

bool XDesktop::Failed(const QByteArray& why) {
    failure_ = QString::fromLocal8Bit(why);
    return false;
}

QString XDesktop::Run(const QString& tool, const QStringList& arguments) const {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStandardPaths::findExecutable(tool), arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString XDesktop::DockedIcon(const QString& windowClass) const {
    // trayer's panel holds a socket window for each icon, the icon's own window inside it.
    const QString tree = Run(QStringLiteral("xwininfo"), {QStringLiteral("-name"), QStringLiteral("panel"), QStringLiteral("-tree")});
    const QRegularExpression icon(QStringLiteral("^\\s+(0x[0-9a-f]+) .*\\(\"[^\"]*\" \"%1\"\\)")
                                      .arg(QRegularExpression::escape(windowClass)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = icon.match(tree);
    return match.hasMatch() ? match.captured(1) : QString();
}

XDesktop::~XDesktop() {
    for (QProcess* process : {&probe_, &tray_, &manager_, &server_}) {
        if (process->state() == QProcess::NotRunning) continue;
        process->kill();
        process->waitForFinished(5000);
    }
}

}  // namespace testing_support
