#pragma once
// One copy of the program does the work. The first copy holds a lock file in the program folder,
// beside the settings and the store it makes it the only writer of, and listens on a local socket in
// the user's runtime folder (a folder only the user may enter), whose path it notes beside the lock.
// A later copy of the same program folder finds the lock taken, hands its command line over that
// socket and ends, whatever runtime folder it was started with (from cron, su or a service).
//
// The wire form is one line: the tag "CORVEX-RELAY/1 ", the command as 8-bit text, and "\n". The
// running copy answers "OK\n" when its mailbox took the command and "BUSY\n" when a command still
// waits there. Anything else is ignored and the connection dropped.
#include <string>

namespace modInstance {

inline constexpr const char* kRelayTag = "CORVEX-RELAY/1 ";
inline constexpr int kMaxCommand = 32 * 1024;

// $XDG_RUNTIME_DIR/corvex, or <temp folder>/corvex-<uid> without one; created 0700 and refused when it is
// not the user's own folder or others may enter it. A refused /tmp folder (another user made it
// first) gives way to "relay" in the program folder, which only the user can own.
std::string RelayFolder();
std::string RelaySocketName();   // full path of the socket
std::string LockFileName();      // in the program folder
// The holder of the lock notes where its relay listens, for copies started with another runtime
// folder; a note that cannot be written is logged (those copies then end with a message).
void NoteRelay(const std::string& socketPath);

enum class Handover {
    RunHere,      // no other copy runs: this process holds the lock and does the work
    HandedOver,   // a running copy took the command line: this process ends
    Unreachable,  // a copy holds the lock but did not take the command line: this process ends too
};
// A copy that answers "BUSY" is still working on an earlier command: the line is offered again,
// for a few seconds at most.
Handover PassToPreviousInstance(const std::string& commandLine);
// How long a start offers its line before it gives up (ten seconds; tests shorten it).
void SetHandoverPatience(int milliseconds);

// Whether this process holds the lock; ReleaseInstanceLock gives it up (tests, shut-down).
bool HoldsInstanceLock();
void ReleaseInstanceLock();

}  // namespace modInstance
