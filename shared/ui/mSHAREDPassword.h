#pragma once
// The one call that asks the user for a password.
#include <string>

namespace mSHAREDPassword {

// The dialog kind under which tests answer the question in advance (platform::dialogs::Script). An
// answer's text is the password; its field "remember" set to "1" ticks the remember box; a cancelled
// answer stands for Cancel.
inline constexpr const char* kDialogKind = "Password";

// Shows a new prompt window modally with the prompt text and the initial password, and returns the
// password typed, or "" when the user cancelled. Cancelled is always written; Remember only when the
// user did not cancel.
std::string getpassword(const std::string& InitialPassword, const std::string& Prompt, bool& Remember,
                        bool& Cancelled);

}  // namespace mSHAREDPassword
