/*
 * Keeps one signal-safe flag that Set raises, Pending reads and only Clear lowers.
 */
#include "shared/EndRequest.h"

#include <csignal>

namespace end_request {
namespace {
volatile std::sig_atomic_t gPending = 0;
}

void Set() noexcept { gPending = 1; }
bool Pending() noexcept { return gPending != 0; }
void Clear() noexcept { gPending = 0; }

}  // namespace end_request
