/*
 * The signal handler only marks the end as asked for and writes one byte to a socket pair. A
 * QSocketNotifier on the other end then runs onEnd from the event loop, where doing real work is
 * allowed.
 */
#include "mail/shell/EndSignals.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <cerrno>
#include <utility>

#include "shared/EndRequest.h"

namespace end_signals {
namespace {
int gSignalPipe[2] = {-1, -1};

void OnTerminate(int) {
    // errno is saved and restored because write inside a handler may change it under the
    // interrupted code.
    const int saved = errno;
    end_request::Set();
    const char byte = 1;
    (void)!::write(gSignalPipe[1], &byte, 1);
    errno = saved;
}
}  // namespace

bool EndOnSignals(QObject* owner, std::function<void()> onEnd) {
    // The pair is made only on the first call, and later calls reuse it.
    if (gSignalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) return false;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [notifier, onEnd = std::move(onEnd)] {
        char byte;
        (void)!::read(gSignalPipe[0], &byte, 1);
        // The notifier is turned off after the first byte, so onEnd runs once.
        notifier->setEnabled(false);
        onEnd();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    return true;
}

}  // namespace end_signals
