#pragma once
// Helpers for the mail-store tests: message texts, a store under the test's program folder, the log.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <string>
#include <vector>

#include "mail/model/StoreSettings.h"
#include "mail/model/modSubs.h"
#include "mail/model/tests/ModelTestSupport.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedLogging.h"

namespace store_testing {

inline std::string MessageText(const std::string& subject, const std::string& extraHeaders = {},
                               const std::string& body = "Hello there.\r\n") {
    return "Return-Path: <ann@example.org>\r\nFrom: Ann <ann@example.org>\r\nTo: bob@example.net\r\n"
           "Subject: " + subject + "\r\nDate: Tue, 9 Dec 2025 10:00:00 +0000\r\nMessage-ID: <" + subject +
           "@example.org>\r\n" + extraHeaders + "\r\n" + body;
}

inline std::string ProgramDir() { return platform::ProgramFolder(); }

inline void WriteFile(const std::string& path, const std::string& bytes) {
    QDir().mkpath(QFile::decodeName(path.substr(0, path.rfind('/')).c_str()));
    QFile f(QFile::decodeName(path.c_str()));
    f.open(QIODevice::WriteOnly);
    f.write(bytes.data(), qint64(bytes.size()));
}

inline std::string ReadFile(const std::string& path) { return testing_support::TempFolder::read(path); }

inline bool Exists(const std::string& path) { return QFile::exists(QFile::decodeName(path.c_str())); }

// Names in a folder, sorted, without hidden files.
inline std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> out;
    for (const QString& n : QDir(QFile::decodeName(folder.c_str())).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        out.push_back(QFile::encodeName(n).toStdString());
    std::sort(out.begin(), out.end());
    return out;
}

inline void SetMtime(const std::string& path, const QDateTime& when) {
    QFile f(QFile::decodeName(path.c_str()));
    f.open(QIODevice::ReadWrite);
    f.setFileTime(when, QFileDevice::FileModificationTime);
}

// The log of this test: a file in the program folder; Log() writes out what is buffered and reads it.
class TestLog {
public:
    TestLog() : path_(ProgramDir() + "/test-log.txt") { SharedLog().OverrideLogFilename(path_); }
    std::string Text() {
        SharedLog().WriteActionsToLog();
        return ReadFile(path_);
    }

private:
    std::string path_;
};

// A message store in the program folder, read through the folder readers from an empty paths file.
class Store {
public:
    Store() {
        store_settings::SetPathsStore(&paths);
        store_settings::SetMainStore(&main);
        store_settings::SetNoCache(false);
        modSubs::ReadMessageFolder();
        modSubs::ReadFilterFolder();
        modSubs::ReadDataFolder();
    }
    ~Store() {
        store_settings::SetPathsStore(nullptr);
        store_settings::SetMainStore(nullptr);
        store_settings::SetNoCache(false);
        platform::SetFixedNow(std::nullopt);
    }
    cSHAREDSettings paths;
    cSHAREDSettings main;
};

}  // namespace store_testing
