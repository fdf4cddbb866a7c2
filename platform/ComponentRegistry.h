#pragma once
// Creating a component by class name. A registration file in the program folder maps each class name
// to the library that holds it; a component library writes its own entry when its registration entry
// DllRegisterServer is called, so a host can register a library that was not yet registered, wait and
// try again.
#include <memory>
#include <string>

#include "platform/Result.h"
#include "platform/ZorbelComponent.h"

namespace platform {

namespace errs_component {
inline constexpr long CantCreateObject = 429;  // "ActiveX component can't create object"
inline constexpr long NoSuchInterface = 430;   // "Class does not support Automation or does not support expected interface"
}  // namespace errs_component

enum class CreateStatus {
    Ok,
    NotRegistered,   // no entry for the class, or its library file is gone
    LoadFailed,      // the library is there but cannot be loaded
    WrongInterface,  // the library loads but is no component library, or lacks the class
};

struct ComponentCreation {
    CreateStatus status = CreateStatus::NotRegistered;
    RunError error;  // 429 or 430 with a description, when status is not Ok
    std::unique_ptr<ZorbelComponent> component;
};

// "Components.reg" in the program folder.
std::string RegistrationFile(const std::string& programFolder);
// Adds or replaces the class's entry; the file is replaced as a whole.
Result<void> WriteRegistration(const std::string& programFolder, const std::string& className,
                               const std::string& libraryFile);
// Drops the class's entry when it names libraryFile (the same file, by any path); other entries
// stay. The file is replaced as a whole.
Result<void> RemoveRegistration(const std::string& programFolder, const std::string& className,
                                const std::string& libraryFile);
// The library registered for the class ("" when none).
std::string RegisteredLibrary(const std::string& programFolder, const std::string& className);

// Creates the class registered in the program folder.
ComponentCreation CreateComponent(const std::string& className);
// Calls the library's registration entry. A bare name is looked for beside the program, then in the
// program folder, then by the system's library search. True when the entry ran and succeeded.
bool RegisterComponentLibrary(const std::string& library);

}  // namespace platform
