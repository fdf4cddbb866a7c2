#pragma once
// The first run: when there is no main settings file the start-up asks for the first account here.
#include "platform/Result.h"

namespace modSetupWizard {
// Shows the account wizard and, unless the user cancels, writes its account as account 0 into a new
// main settings file. Fails when that file cannot be written; the start-up deals with that as with
// any failed step of its own.
Result<void> RunSetupWizard();
}  // namespace modSetupWizard
