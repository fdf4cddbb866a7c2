#pragma once
// A POP3 client under test with an owner that records every event in order and stores downloaded
// messages in the inbox, as the scanner window does.
#include <QApplication>
#include <QElapsedTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/transport/frmGetMail.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedLogging.h"
#include "testing/QtApp.h"
#include "testing/TempFolder.h"

namespace pop3_test {

using testing_support::App;

// Sockets and servers need the application object before the first test builds any.
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override { App(); }
};
inline ::testing::Environment* const kAppEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

struct Harness {
    testing_support::TempFolder dir{true};
    cSHAREDSettings main;
    std::unique_ptr<frmGetMail> client;
    std::vector<std::string> events;
    std::vector<std::shared_ptr<clsMessage>> headers, messages, specific;
    std::vector<std::string> storedFiles;
    // The owner's storing of a downloaded message; true when it is safely on disk.
    std::function<bool(clsMessage&)> store;
    int finishedCount = 0;

    Harness(const std::string& server, quint16 port, const std::string& user = "alice",
            const std::string& password = "secret") {
        App();
        SharedLog().OverrideLogFilename(dir.file("log.txt"));
        keys::Set(main, keys::SERVER(0), server);
        keys::Set(main, keys::UNAME(0), user);
        if (!password.empty()) keys::SetPassword(main, keys::PWD(0), password);
        keys::Set(main, keys::TITLE(0), "Test");
        keys::Set(main, keys::MailTimeout, 20L);
        modSubs::SetMessageFolder(dir.path() + "/Messages");
        store = [this](clsMessage& m) {
            m.setFilename(modSubs::GetUnusedFilename(false, modSubs::InboxPath, m.Subject(), "eml"));
            bool ok = modLoadSaveMsg::SaveMessage(m);
            if (ok) storedFiles.push_back(m.Filename());
            return ok;
        };
        client = std::make_unique<frmGetMail>(main);
        client->setServerPort(port);
        Wire();
    }

    // The log's buffered lines go to this test's log while its folder is still there, not into the
    // next test's folder.
    ~Harness() {
        client.reset();
        SharedLog().WriteActionsToLog();
    }

    void Wire() {
        auto* c = client.get();
        auto n = [](long v) { return std::to_string(v); };
        QObject::connect(c, &frmGetMail::HeaderReceived, [this](std::shared_ptr<clsMessage> m) {
            events.push_back("HeaderReceived:" + std::to_string(m->MessageNumThisAcc));
            headers.push_back(m);
        });
        QObject::connect(c, &frmGetMail::MessageReceived, [this](std::shared_ptr<clsMessage> m, bool& stored) {
            events.push_back("MessageReceived:" + std::to_string(m->MessageNumThisAcc));
            messages.push_back(m);
            stored = store ? store(*m) : false;
        });
        QObject::connect(c, &frmGetMail::SpecificMessage, [this](std::shared_ptr<clsMessage> m) {
            events.push_back("SpecificMessage:" + std::to_string(m->MessageNumThisAcc));
            specific.push_back(m);
        });
        QObject::connect(c, &frmGetMail::Progress, [this](const std::string& t) { events.push_back("Progress:" + t); });
        QObject::connect(c, &frmGetMail::NumberMessagesFound, [this, n](const std::string& s, long k) {
            events.push_back("NumberMessagesFound:" + s + ":" + n(k));
        });
        QObject::connect(c, &frmGetMail::POPError, [this](const std::string& s, const std::string& t) {
            events.push_back("POPError:" + s + ":" + t);
        });
        QObject::connect(c, &frmGetMail::DoingServer, [this](const std::string& s) { events.push_back("DoingServer:" + s); });
        QObject::connect(c, &frmGetMail::TimedOut, [this, n](const std::string& s, int k) {
            events.push_back("TimedOut:" + s + ":" + n(k));
        });
        QObject::connect(c, &frmGetMail::Finished, [this, n](const std::string& s, long k) {
            events.push_back("Finished:" + s + ":" + n(k));
            ++finishedCount;
        });
        QObject::connect(c, &frmGetMail::Cancelled, [this](const std::string& s) { events.push_back("Cancelled:" + s); });
        QObject::connect(c, &frmGetMail::NoMailServer, [this] { events.push_back("NoMailServer"); });
        QObject::connect(c, &frmGetMail::DeletedSpam, [this, n](long k) { events.push_back("DeletedSpam:" + n(k)); });
        QObject::connect(c, &frmGetMail::NoMail, [this](const std::string& s) { events.push_back("NoMail:" + s); });
        QObject::connect(c, &frmGetMail::NoConnection, [this] { events.push_back("NoConnection"); });
    }

    // Runs the event loop until the session in progress has finished (a safety limit keeps a broken
    // client from hanging the test run).
    bool RunSession(int safetyMs = 60000) {
        const int before = finishedCount;
        QElapsedTimer guard;
        guard.start();
        while (finishedCount == before && guard.elapsed() < safetyMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // Let a last write (QUIT) leave and the server take it.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return finishedCount > before;
    }

    // The events without the progress texts.
    std::vector<std::string> Events(bool withProgress = false) const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (withProgress || e.rfind("Progress:", 0) != 0) out.push_back(e);
        return out;
    }
    // The program log so far.
    std::string Log() const {
        SharedLog().WriteActionsToLog();
        return testing_support::TempFolder::read(dir.file("log.txt"));
    }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

    bool Saw(const std::string& e) const {
        for (const auto& x : events)
            if (x == e) return true;
        return false;
    }
};

// The message text as the server holds it, taken back out of a stored file: the program's own
// header lines removed.
inline std::string WithoutOwnHeaders(std::string text) {
    for (const char* name : {"X-Message-Read: ", "X-Message-Replied: ", "X-Message-HighPriority: ", "X-Receive-Date: ",
                             "X-Message-Tags: "}) {
        size_t p;
        while ((p = text.find(name)) != std::string::npos) {
            size_t eol = text.find("\r\n", p);
            text.erase(p, eol == std::string::npos ? std::string::npos : eol + 2 - p);
        }
    }
    return text;
}

}  // namespace pop3_test
