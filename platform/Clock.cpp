#include "platform/Clock.h"

namespace platform {
namespace {
std::optional<QDateTime>& Fixed() {
    static std::optional<QDateTime> fixed;
    return fixed;
}
}  // namespace

QDateTime Now() { return Fixed() ? *Fixed() : QDateTime::currentDateTime(); }
void SetFixedNow(std::optional<QDateTime> when) { Fixed() = std::move(when); }
}  // namespace platform
