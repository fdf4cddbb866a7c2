/*
 * Asks the user for a password and reports whether they cancelled and whether to remember it. An
 * answer queued under kDialogKind is used first; if none is queued and nobody can answer, the call
 * counts as a cancel; otherwise a modal fSHAREDPassword window asks. Remember is written only when
 * the user did not cancel.
 */
#include "shared/ui/mSHAREDPassword.h"

#include <exception>

#include "platform/Dialogs.h"
#include "shared/ErrorTrap.h"
#include "shared/ui/fSHAREDPassword.h"

namespace mSHAREDPassword {

std::string getpassword(const std::string& InitialPassword, const std::string& Prompt, bool& Remember,
                        bool& Cancelled) {
    ErrorTrap trap("getpassword", "mSHAREDPassword");
    std::string result;
    try {
        platform::DialogRequest req;
        req.kind = kDialogKind;
        req.prompt = Prompt;
        req.title = "Enter password or ESC to cancel";
        // The initial text is a password too: it is never put into the record a test can read.
        platform::DialogAnswer answer;
        bool interactive = false;
        // A queued answer is taken before any window is built, so a test never sees a window; its
        // "remember" field counts only when it is exactly "1".
        if (platform::dialogs::TakeAnswer(req, answer, interactive)) {
            Cancelled = answer.cancelled;
            if (!Cancelled) {
                result = answer.text;
                auto it = answer.fields.find("remember");
                Remember = it != answer.fields.end() && it->second == "1";
            }
            return result;
        }
        if (!interactive) {
            // Nobody there to answer: the same as Cancel.
            Cancelled = true;
            return {};
        }
        // Only reached when no answer was queued and a user can answer; exec blocks until the
        // window closes.
        fSHAREDPassword window;
        window.setPrompt(Prompt);
        window.setPassword(InitialPassword);
        window.exec();
        Cancelled = window.Cancelled;
        if (!Cancelled) {
            result = window.Password();
            Remember = window.Remember;
        }
    } catch (const std::exception&) {
        // Any standard exception in the steps above is reported through the trap as out-of-memory
        // instead of escaping the call.
        trap(MakeError(errs::OutOfMemory));
    }
    // A cancel always yields "" here, even if result was filled earlier.
    return Cancelled ? std::string() : result;
}

}  // namespace mSHAREDPassword
