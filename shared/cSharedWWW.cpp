#include "shared/cSharedWWW.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <set>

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
}  // namespace

void cSharedWWW::RegisterOwnFile(const std::string& path) { OwnFiles().insert(Canonical(path)); }

bool cSharedWWW::WebSiteVisit(long hWnd, const std::string& Url) {
    (void)hWnd;
    QUrl url = Checked(Url);
    if (url.isEmpty()) {
        SharedLog().AddAction("Refused to open the address \"" + Url + "\"", "WebSiteVisit", kModule);
        return false;
    }
    cSHAREDSubs subs;
    subs.BusyBGmouse();
    bool ok = QDesktopServices::openUrl(url);
    subs.NormalMouse();
    if (!ok) SharedLog().AddAction("Could not open the address \"" + Url + "\"", "WebSiteVisit", kModule);
    return ok;
}
