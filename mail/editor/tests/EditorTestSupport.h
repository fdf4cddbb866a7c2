#pragma once
// Every editor test runs in a program folder of its own: a message store, a data folder, the main
// and paths settings, the native text library beside the program, and scripted dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <functional>
#include <string>

#include "mail/editor/EditorServices.h"
#include "mail/model/StoreSettings.h"
#include "mail/model/modSubs.h"
#include "mail/transport/frmSendMailWrapperNew.h"
#include "mail/transport/tests/UploadOutbox.h"
#include "mail/settings/SettingsAccess.h"
#include "shared/cSHAREDSettings.h"
#include "testing/ModalSteps.h"
#include "testing/QtApp.h"
#include "testing/RunUntil.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TempFolder.h"

namespace editor_testing {

class Program {
public:
    Program() : folder(true) {
        testing_support::App();
        QFile::copy(QStringLiteral(CORVEX_BIN_DIR "/libGlint2.so"), QString::fromStdString(folder.file("libGlint2.so")));
        store_settings::SetMainStore(&main);
        store_settings::SetPathsStore(&paths);
        modSubs::SetMessageFolder(folder.file("Messages"));
        modSubs::SetDataFolder(folder.file("Data"));
        editor_services::SetAddressBook(nullptr);
    }
    ~Program() {
        store_settings::SetMainStore(nullptr);
        store_settings::SetPathsStore(nullptr);
    }
    void ReplyAddress(int account, const std::string& address) {
        keys::Set(main, keys::REPLYADDRESS(account), Variant(address));
    }
    std::string Store(const std::string& sub) const { return folder.file("Messages/" + sub); }

    testing_support::TempFolder folder;
    cSHAREDSettings main, paths;
    testing_support::ScriptedDialogs dialogs;
};

using testing_support::RunUntil;

// Runs `drive` on the first visible top-level window of type W once it is shown (inside its modal
// display); looks again until it appears.
template <class W>
void WhenShown(std::function<void(W&)> drive, int triesLeft = 200) {
    testing_support::WhenWindowShown<W>(std::move(drive), triesLeft);
}

using transport_testing::UploadOutbox;

}  // namespace editor_testing
