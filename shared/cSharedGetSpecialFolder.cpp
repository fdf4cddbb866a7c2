/*
 * Each folder comes from Qt: the writable standard location for data, documents and desktop, and
 * QDir::tempPath for temp, with the window argument unused.
 */
#include "shared/cSharedGetSpecialFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {
// Converted with the local file-name encoding; one '/' is added unless already present, and an
// empty location stays "".
std::string WithSlash(const QString& path) {
    if (path.isEmpty()) return {};
    std::string s = QFile::encodeName(path).toStdString();
    if (s.back() != '/') s += '/';
    return s;
}
}  // namespace

std::string cSharedGetSpecialFolder::LocalAppsFolder(QWidget*) {
    return WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

std::string cSharedGetSpecialFolder::MyDocsFolder(QWidget*) {
    return WithSlash(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

std::string cSharedGetSpecialFolder::DesktopFolder(QWidget*) {
    return WithSlash(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

std::string cSharedGetSpecialFolder::SystemTempFolder(QWidget*) { return WithSlash(QDir::tempPath()); }
