/*
 * Routes the message model's logging, HTML decoding, file-name cleaning, zone-date and Base64
 * needs to the shared singletons and the time-zone module. Callers use this one namespace and need
 * no shared headers.
 */
#include "mail/model/ModelServices.h"

#include "shared/cSHAREDHtml2.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/mSHAREDTimeZone.h"

namespace model_services {

void AddAction(const std::string& text, const std::string& procedure, const std::string& module) {
    SharedLog().AddAction(text, procedure, module);
}

void LogTrapped(const RunError& err, const std::string& procedure, const std::string& module) {
    // For example, a description "Not found" with number 5 becomes the text "Not found (5)" before
    // it is buffered.
    AddAction(err.description + " (" + std::to_string(err.number) + ")", procedure, module);
}

void LogError(const RunError& err, const std::string& procedure, const std::string& module) {
    SharedLog().LogError(err, procedure, module);
}

void DecodeEntities(std::string& text) {
    SharedHtml2().HTMLConstToChar(text);
    // The same text goes through both shared passes, HTMLConstToChar first.
    SharedHtml2().HtmlToChar(text);
}

void StripHtml(std::string& text) { SharedHtml2().StripHtml(text); }

void CleanString(std::string& text) { SharedFiles().CleanString(text); }

std::optional<QDateTime> ZoneDateToLocal(const std::string& dateText) {
    Result<QDateTime> r = mSHAREDTimeZone::ZoneDateToLocal(dateText);
    // A failed Result turns into nullopt, so its error is not passed on to the caller.
    if (!r.ok()) return std::nullopt;
    return r.value();
}

std::string DecodeBase64Exact(const std::string& text) { return SharedHtml2().DecodeMime64Exact(text); }

}  // namespace model_services
