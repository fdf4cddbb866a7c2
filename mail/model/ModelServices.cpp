#include "mail/model/ModelServices.h"

#include <cstdio>

#if __has_include("shared/cSharedLogging.h")
#include "shared/cSharedLogging.h"
#define MODEL_HAS_LOG 1
#endif

namespace model_services {

void AddAction(const std::string& text, const std::string& procedure, const std::string& module) {
#ifdef MODEL_HAS_LOG
    SharedLog().AddAction(text, procedure, module);
#else
    std::fprintf(stderr, "%s in %s of module %s\n", text.c_str(), procedure.c_str(), module.c_str());
#endif
}

void LogTrapped(const RunError& err, const std::string& procedure, const std::string& module) {
    AddAction(err.description + " (" + std::to_string(err.number) + ")", procedure, module);
}

void LogError(const RunError& err, const std::string& procedure, const std::string& module) {
    LogTrapped(err, procedure, module);
}

void DecodeEntities(std::string& text) { (void)text; }
void StripHtml(std::string& text) { (void)text; }
void CleanString(std::string& text) { (void)text; }
std::optional<QDateTime> ZoneDateToLocal(const std::string& dateText) {
    (void)dateText;
    return std::nullopt;
}

}  // namespace model_services
