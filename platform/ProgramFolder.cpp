/*
 * Tells where the program's data and its executable lie, each overridable for tests through an
 * optional allocated once and never freed. ProgramFolder chooses the executable's folder when a
 * settings file sits there, otherwise a folder under the user's data home, and caches that choice.
 * ExecutableFolder and LibraryFolder consult their overrides on every call.
 */
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <optional>

#include <sys/stat.h>

#include "platform/CaseBlindPath.h"

namespace platform {
namespace {
std::optional<std::string>& Override() {
    static auto* dir = new std::optional<std::string>;  // outlives the log's last flush
    return *dir;
}

std::optional<std::string>& LibraryOverride() {
    static auto* dir = new std::optional<std::string>;
    return *dir;
}

// Keeps a lone root slash: "///" becomes "/", "a/b//" becomes "a/b".
std::string StripSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::optional<std::string>& ExecutableOverride() {
    static auto* dir = new std::optional<std::string>;
    return *dir;
}
}  // namespace

// Without an application object the link /proc/self/exe is resolved and its last part dropped:
// "/opt/app/bin/prog" gives "/opt/app/bin".
std::string ExecutableFolder() {
    if (ExecutableOverride()) return *ExecutableOverride();
    QString dir;
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    else
        dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
    return StripSlash(QFile::encodeName(dir).toStdString());
}

std::string ExecutableName() {
    // Ignores the executable override; completeBaseName drops only the last suffix, so
    // "prog.tar.gz" gives "prog.tar".
    QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFile::encodeName(QFileInfo(path).completeBaseName()).toStdString();
}

std::string ProgramFolder() {
    if (Override()) return *Override();
    // Computed on the first call made without an override; a later change of the executable folder
    // leaves it as it was.
    static const std::string& folder = *new std::string([] {
        // A portable set-up keeps its settings beside the program; otherwise the user's data folder,
        // so a rebuild or a clean of the program's folder never takes mail or settings with it.
        std::string exe = ExecutableFolder();
        const std::string ini = ResolvePath(exe + "/Corvex.ini");
        if (QFileInfo(QFile::decodeName(ini.c_str())).isFile()) return exe;
        QString data = qEnvironmentVariable("XDG_DATA_HOME");
        if (data.isEmpty()) data = QDir::homePath() + QStringLiteral("/.local/share");
        QDir().mkpath(data);
        const QByteArray dir = QFile::encodeName(data + QStringLiteral("/corvex"));
        ::mkdir(dir.constData(), 0700);
        return dir.toStdString();
    }());
    return folder;
}

void SetProgramFolder(const std::string& dir) { Override() = StripSlash(dir); }

void SetExecutableFolder(std::optional<std::string> dir) {
    if (dir) dir = StripSlash(*dir);
    ExecutableOverride() = std::move(dir);
}

std::string LibraryFolder() { return LibraryOverride() ? *LibraryOverride() : ExecutableFolder(); }

// An empty folder clears the override, so LibraryFolder follows ExecutableFolder again.
void SetLibraryFolder(const std::string& dir) {
    if (dir.empty())
        LibraryOverride().reset();
    else
        LibraryOverride() = StripSlash(dir);
}
}  // namespace platform
