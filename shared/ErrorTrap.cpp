/*
 * Turns a run error into one buffered log action naming its procedure.
 */
#include "shared/ErrorTrap.h"

#include "shared/cSharedLogging.h"

void ErrorTrap::operator()(const RunError& err) const {
    SharedLog().AddAction(err.description + " (" + std::to_string(err.number) + ")", procedure_, module_);
}
