#pragma once
// What the scanner window does with a downloaded message: into the folder the filters chose (the
// inbox when none), named by the shared naming routine, the folder's tag files told. Shared by the
// end-to-end test and the download benchmark.
#include <string>

#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modSubs.h"
#include "shared/cSharedFileSubs.h"

namespace pop3_test {

// The folder the message went to, or "" when it could not be stored.
inline std::string StoreAsScanner(clsMessage& m) {
    const std::string target = m.DestFolder().empty() ? modSubs::InboxPath : modSubs::MessageStorePath + m.DestFolder();
    SharedFiles().MkMissingDir(target);
    std::string base = m.Subject();
    if (base.size() > 50) base = base.substr(0, 35);
    m.setFilename(modSubs::GetUnusedFilename(m.Read(), target, base, ".eml"));
    if (!modLoadSaveMsg::SaveMessage(m)) return {};
    modMailSubs::AddToUnreadTag(target, 0);
    modMailSubs::AddToLastMessageTag(target, m);
    return target;
}

}  // namespace pop3_test
