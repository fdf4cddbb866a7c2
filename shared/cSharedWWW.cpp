#include "shared/cSharedWWW.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <set>
#include <unistd.h>

#include "platform/CodePage.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedLogging.h"

namespace {
constexpr const char* kModule = "cWWW";

std::set<std::string>& OwnFiles() {
    static std::set<std::string> files;
    return files;
}

std::string Canonical(const std::string& path) {
    QFileInfo fi(QFile::decodeName(path.c_str()));
    QString c = fi.canonicalFilePath();
    return QFile::encodeName(c.isEmpty() ? fi.absoluteFilePath() : c).toStdString();
}

// The address to open, or an empty URL when it must not be opened.
QUrl Checked(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(0, 1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n')) t.pop_back();
    if (t.empty()) return {};
    // A local path: only the program's own files.
    if (t.front() == '/') {
        std::string c = Canonical(t);
        return OwnFiles().count(c) ? QUrl::fromLocalFile(QFile::decodeName(c.c_str())) : QUrl();
    }
    QString s = platform::FromSystemText(t);
    if (s.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) s.prepend(QLatin1String("http://"));
    else if (s.startsWith(QLatin1String("ftp."), Qt::CaseInsensitive)) s.prepend(QLatin1String("ftp://"));
    // Links in mail often carry blanks or characters that should have been escaped ("Hi there" in a
    // mailto subject, "{" in a query); they are escaped here rather than refused. Only the scheme
    // decides what may be opened.
    QUrl url(s, QUrl::TolerantMode);
    if (!url.isValid()) return {};
    QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp"))
        return url.host().isEmpty() ? QUrl() : url;
    if (scheme == QLatin1String("mailto")) return url;
    if (scheme == QLatin1String("file") && url.isLocalFile() && url.host().isEmpty()) {
        std::string c = Canonical(QFile::encodeName(url.toLocalFile()).toStdString());
        return OwnFiles().count(c) ? QUrl::fromLocalFile(QFile::decodeName(c.c_str())) : QUrl();
    }
    return {};
}

// The address to open; an empty one, logged, when it must not be opened.
QUrl Allowed(const std::string& Url) {
    QUrl url = Checked(Url);
    if (url.isEmpty()) SharedLog().AddAction("Refused to open the address \"" + Url + "\"", "WebSiteVisit", kModule);
    return url;
}

// How long the opener's answer counts. One that cannot open anything answers at once; one still
// running by then has started the program that shows the page (on a plain desktop the opener waits
// for the browser it started, however long it is used).
constexpr int kOpenerAnswerMs = 10000;
}  // namespace

void cSharedWWW::RegisterOwnFile(const std::string& path) { OwnFiles().insert(Canonical(path)); }

bool cSharedWWW::WebSiteVisit(long hWnd, const std::string& Url) {
    (void)hWnd;
    QUrl url = Allowed(Url);
    if (url.isEmpty()) return false;
    cSHAREDSubs subs;
    subs.BusyBGmouse();
    bool ok = QDesktopServices::openUrl(url);
    subs.NormalMouse();
    if (!ok) SharedLog().AddAction("Could not open the address \"" + Url + "\"", "WebSiteVisit", kModule);
    return ok;
}

void cSharedWWW::WebSiteVisitWatched(long hWnd, const std::string& Url, std::function<void()> Failed) {
    (void)hWnd;
    QUrl url = Allowed(Url);
    if (url.isEmpty()) {
        Failed();
        return;
    }
    OpenWatched(url, std::move(Failed));
}

// The desktop's opener runs as a child whose end is heard: started detached, as the toolkit starts
// it, only its start would be known, and "no method available" would pass for an opened page.
void cSharedWWW::OpenWatched(const QUrl& Url, std::function<void()> Failed) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        // The toolkit then tries the browser variables and the browsers it knows; only whether one
        // started can be learnt.
        if (!QDesktopServices::openUrl(Url)) Failed();
        return;
    }
    // Without a parent, and in a session of its own: neither the opener nor the browser it may wait
    // for ends with this program or with a Ctrl+C in its terminal.
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setChildProcessModifier([] { ::setsid(); });
    auto pending = std::make_shared<std::function<void()>>(std::move(Failed));
    auto report = [pending] {
        if (!*pending) return;
        const std::function<void()> failed = std::move(*pending);
        *pending = nullptr;
        failed();
    };
    QTimer::singleShot(kOpenerAnswerMs, process, [pending] { *pending = nullptr; });
    QObject::connect(process, &QProcess::finished, process, [process, report, Url](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0) {
            SharedLog().AddAction("The desktop could not open \"" + Url.toString().toStdString() + "\" (opener status " +
                                      std::to_string(code) + ")",
                                  "OpenWatched", kModule);
            report();
        }
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        SharedLog().AddAction("The desktop's opener could not be started", "OpenWatched", kModule);
        report();
        process->deleteLater();
    });
    process->start(opener, {QString::fromUtf8(Url.toEncoded())});
    process->closeWriteChannel();
}
