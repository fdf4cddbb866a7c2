/*
 * Wraps a QTemporaryDir and, when asked, points the platform's program and library folders at it,
 * restoring the earlier ones on destruction. dir_ is declared first, so the folder exists before
 * the constructor body runs and is removed only after the destructor body has restored the
 * folders.
 */
#include "testing/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/ProgramFolder.h"

namespace testing_support {

TempFolder::TempFolder(bool asProgramFolder) : asProgramFolder_(asProgramFolder) {
    // encodeName gives the path as local file-name bytes, and read and write decode them back, so
    // non-ASCII paths round-trip.
    path_ = QFile::encodeName(dir_.path()).toStdString();
    if (asProgramFolder_) {
        // The earlier folders are saved before they are replaced so the destructor can put them
        // back.
        previousProgramFolder_ = platform::ProgramFolder();
        previousLibraryFolder_ = platform::LibraryFolder();
        platform::SetProgramFolder(path_);
        // Tests put the libraries they need into their own folder.
        platform::SetLibraryFolder(path_);
    }
}

TempFolder::~TempFolder() {
    if (asProgramFolder_) {
        platform::SetProgramFolder(previousProgramFolder_);
        platform::SetLibraryFolder(previousLibraryFolder_);
    }
}

std::string TempFolder::write(const std::string& name, const std::string& bytes) const {
    std::string full = file(name);
    QString qfull = QFile::decodeName(full.c_str());
    QDir().mkpath(QFileInfo(qfull).absolutePath());
    QFile f(qfull);
    // If the open fails nothing is written, but the full path is still returned.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes.data(), qint64(bytes.size()));
    return full;
}

std::string TempFolder::read(const std::string& fullPath) {
    QFile f(QFile::decodeName(fullPath.c_str()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

}  // namespace testing_support
