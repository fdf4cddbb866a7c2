/*
 * Offers the reminder component to a host as a plugin. CreateObject accepts the class name with or
 * without its library prefix, in any case, optionally records the program folder, and returns a
 * new Adapter around a clsComponent. The Adapter forwards each operation to that object and relays
 * its Qt signals to the sink last given to Advise. The exported C entry points write or remove the
 * class's registration record, which names the library file this code was loaded from, in a given
 * program folder or the current one.
 */
#include "reminders/component/ZorbelPlugin.h"

#include <dlfcn.h>

#include <memory>

#include "platform/ComponentRegistry.h"
#include "platform/ProgramFolder.h"
#include "reminders/windows/clsComponent.h"

namespace {

// The full class name written into registration records; IsOurClass also accepts the bare
// clsComponent.
constexpr const char* kClassName = "ZorbelLib.clsComponent";

// Passes the public class's operations through and its signals on to the host's sink, directly.
class Adapter : public platform::IZorbelComponent {
public:
    Adapter() {
        // The connections capture this and are tied to c_, which the Adapter owns, so they end
        // with it; until Advise is called each signal is dropped.
        QObject::connect(&c_, &clsComponent::TestEvent, [this] { if (sink_) sink_->TestEvent(); });
        QObject::connect(&c_, &clsComponent::TodaysEvents, [this](const platform::TextList& l) { if (sink_) sink_->TodaysEvents(l); });
        QObject::connect(&c_, &clsComponent::UpcomingEvents, [this](const platform::TextList& l) { if (sink_) sink_->UpcomingEvents(l); });
        QObject::connect(&c_, &clsComponent::MailEvent, [this](const std::string& to, const std::string& subject, const std::string& text) {
            if (sink_) sink_->MailEvent(to, subject, text);
        });
        QObject::connect(&c_, &clsComponent::ShutDownZorbel, [this] { if (sink_) sink_->ShutDownZorbel(); });
        QObject::connect(&c_, &clsComponent::Closed, [this] { if (sink_) sink_->Closed(); });
        QObject::connect(&c_, &clsComponent::AllEvents, [this](const std::string& all) { if (sink_) sink_->AllEvents(all); });
    }
    bool SettingsInitialised() override { return c_.SettingsInitialised(); }
    std::string DLLVersion() override { return c_.DLLVersion(); }
    void Startup(const std::string& RuntimePath) override { c_.Startup(RuntimePath); }
    void SetOptions(const std::string& RuntimePath) override { c_.SetOptions(RuntimePath); }
    void RefreshDates() override { c_.RefreshDates(); }
    void ScanEvents() override { c_.ScanEvents(); }
    void ShowMain() override { c_.ShowMain(); }
    void HideMain() override { c_.HideMain(); }
    void ShutDown() override { c_.ShutDown(); }
    // Replaces any earlier sink without owning it; passing nullptr stops forwarding.
    void Advise(platform::IZorbelEvents* sink) override { sink_ = sink; }

private:
    clsComponent c_;
    platform::IZorbelEvents* sink_ = nullptr;
};

bool IsOurClass(const std::string& name) {
    const QString n = QString::fromLatin1(name.c_str());
    return n.compare(QLatin1String(kClassName), Qt::CaseInsensitive) == 0 ||
           n.compare(QLatin1String("clsComponent"), Qt::CaseInsensitive) == 0;
}

std::string OwnFile() {
    Dl_info info{};
    // dladdr on a function of this library gives the path of the shared object that contains it,
    // so registration names this library's own file; empty when dladdr fails.
    if (::dladdr(reinterpret_cast<void*>(&OwnFile), &info) != 0 && info.dli_fname) return info.dli_fname;
    return {};
}

}  // namespace

platform::IZorbelComponent* ZorbelPlugin::CreateObject(const std::string& className, const std::string& programFolder) {
    if (!IsOurClass(className)) return nullptr;
    // An empty folder leaves the current program folder as it is.
    if (!programFolder.empty()) platform::SetProgramFolder(programFolder);
    return new Adapter();
}

// The registration entries: the class's entry in the program folder's registration file names this
// library. 0 on success, as the host expects of a registration entry.
extern "C" __attribute__((visibility("default"))) long DllRegisterServerIn(const char* programFolder) {
    const std::string self = OwnFile();
    // Returns 1 without touching the registration file when the library path is unknown or no
    // folder is given.
    if (self.empty() || !programFolder) return 1;
    return platform::WriteRegistration(programFolder, kClassName, self) ? 0 : 1;
}

extern "C" __attribute__((visibility("default"))) long DllRegisterServer() {
    return DllRegisterServerIn(platform::ProgramFolder().c_str());
}

// Removes the class's entry again, when it names this library.
extern "C" __attribute__((visibility("default"))) long DllUnregisterServerIn(const char* programFolder) {
    const std::string self = OwnFile();
    if (self.empty() || !programFolder) return 1;
    return platform::RemoveRegistration(programFolder, kClassName, self) ? 0 : 1;
}

extern "C" __attribute__((visibility("default"))) long DllUnregisterServer() {
    return DllUnregisterServerIn(platform::ProgramFolder().c_str());
}
