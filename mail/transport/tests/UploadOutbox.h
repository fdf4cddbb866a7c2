#pragma once
// Runs an upload of the whole outbox, as the user starts one, for tests of whatever queues mail.
#include <QObject>
#include <string>
#include <vector>

#include "mail/transport/frmSendMailWrapperNew.h"
#include "shared/cSHAREDSettings.h"
#include "testing/RunUntil.h"

namespace transport_testing {

// Uploads the outbox through the accounts of `main` and waits for the upload's end. Gives the
// failures it reported ("timed out" when it never ended).
inline std::vector<std::string> UploadOutbox(cSHAREDSettings& main) {
    frmSendMailWrapperNew upload(main);
    bool finished = false;
    std::vector<std::string> failed;
    QObject::connect(&upload, &frmSendMailWrapperNew::SendingFinished, [&] { finished = true; });
    QObject::connect(&upload, &frmSendMailWrapperNew::Failed, [&](const std::string& f) { failed.push_back(f); });
    upload.UploadSpooledMail();
    if (!testing_support::RunUntil([&] { return finished || !failed.empty(); }, 30000)) failed.push_back("timed out");
    return failed;
}

}  // namespace transport_testing
