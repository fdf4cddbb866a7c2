#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <optional>

namespace platform {
namespace {
std::optional<std::string>& Override() {
    static auto* dir = new std::optional<std::string>;  // outlives the log's last flush
    return *dir;
}

std::string StripSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}
}  // namespace

std::string ExecutableFolder() {
    QString dir;
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    else
        dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
    return StripSlash(QFile::encodeName(dir).toStdString());
}

std::string ExecutableName() {
    QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFile::encodeName(QFileInfo(path).completeBaseName()).toStdString();
}

std::string ProgramFolder() {
    if (Override()) return *Override();
    static const std::string& folder = *new std::string([] {
        std::string exe = ExecutableFolder();
        QFileInfo info(QFile::decodeName(exe.c_str()));
        if (info.isDir() && info.isWritable()) return exe;
        QString data = qEnvironmentVariable("XDG_DATA_HOME");
        if (data.isEmpty()) data = QDir::homePath() + QStringLiteral("/.local/share");
        QString dir = data + QStringLiteral("/corvex");
        QDir().mkpath(dir);
        return QFile::encodeName(dir).toStdString();
    }());
    return folder;
}

void SetProgramFolder(const std::string& dir) { Override() = StripSlash(dir); }
}  // namespace platform
