#pragma once
// One copy of the program does the work. The first copy holds a lock file and listens on a local
// socket in the user's runtime folder (a folder only the user may enter); a later copy finds the lock
// taken, hands its command line over the socket and ends.
//
// The wire form is one line: the tag "CORVEX-RELAY/1 ", the command as 8-bit text, and "\n". The
// running copy answers "OK\n" when its mailbox took the command and "BUSY\n" when a command still
// waits there. Anything else is ignored and the connection dropped.
#include <string>

namespace modInstance {

inline constexpr const char* kRelayTag = "CORVEX-RELAY/1 ";
inline constexpr int kMaxCommand = 32 * 1024;

// $XDG_RUNTIME_DIR/corvex, or /tmp/corvex-<uid> without one; created 0700 and refused when it is
// not the user's own folder or others may enter it.
std::string RelayFolder();
std::string RelaySocketName();   // full path of the socket
std::string LockFileName();

// True when the command line was handed to a running copy: the caller must end the process.
// False: no other copy runs (this process now holds the lock), or it could not be reached (logged).
bool PassToPreviousInstance(const std::string& commandLine);

// Whether this process holds the lock; ReleaseInstanceLock gives it up (tests, shut-down).
bool HoldsInstanceLock();
void ReleaseInstanceLock();

}  // namespace modInstance
