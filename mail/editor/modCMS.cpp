#include "mail/editor/modCMS.h"

#include <memory>

#include "mail/model/modSubs.h"
#include "platform/ProgramFolder.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedFileSubs.h"

namespace modCMS {
namespace {
std::unique_ptr<cSHAREDSettings>& Store() {
    static auto* store = new std::unique_ptr<cSHAREDSettings>;
    return *store;
}
}  // namespace

std::string CMSFolder() {
    std::string base = modSubs::FilterFolderPath.empty() ? platform::ProgramFolder() : modSubs::FilterFolderPath;
    while (base.size() > 1 && (base.back() == '/' || base.back() == '\\')) base.pop_back();
    return base + "/CMS";
}

void InitCMS() {
    const std::string folder = CMSFolder();
    if (!Store()) {
        cSharedFileSubs files;
        files.MkMissingDir(folder);
        Store() = std::make_unique<cSHAREDSettings>();
    }
    Store()->LoadSettings(folder + "/settings.ini");
}

cSHAREDSettings& CMSSettings() {
    if (!Store()) Store() = std::make_unique<cSHAREDSettings>();
    return *Store();
}

bool CMSInitialised() { return Store() != nullptr; }

}  // namespace modCMS
