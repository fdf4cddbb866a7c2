#pragma once
// A test server started by a test program must not outlive it: a test that crashes or is killed
// by a time-out would otherwise leave the server holding its address (and the test run's pipes).
#include <QProcess>
#include <csignal>
#include <sys/prctl.h>

namespace testing_peers {

inline void EndWithTestProgram(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

}  // namespace testing_peers
