#include "mail/model/modMailSubs.h"

#include <QDate>
#include <algorithm>
#include <climits>

#include "mail/model/StoreSettings.h"
#include "mail/model/TextBits.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "platform/Clock.h"
#include "platform/CaseBlindPath.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedDateSubs.h"
#include "shared/cSharedFileSubs.h"

namespace modMailSubs {

namespace {

constexpr const char* kModule = "modMailSubs";
// Created under these names; asked for under another spelling ("Unread.Tag"), the file toolkit finds
// the same file. They are read under the spelling they are created with: a name that is on disk as
// spelled is found without a look through the folder, where any other spelling costs a read of
// every name in it, once for each message moved or stored.
constexpr const char* kUnreadWrite = "Unread.tag";
constexpr const char* kLastWrite = "LastMsg.tag";
// Every message folder may hold them: a look-up never indexes a big folder's names for them.
[[maybe_unused]] const bool kOwnNames = platform::AddOwnFileNames({kUnreadWrite, kLastWrite});

// Below any real day: a stored text that is no day number never holds back a newer message.
constexpr long kOlderThanAny = LONG_MIN;

std::string Folder(const std::string& f) { return cSharedFileSubs::AddSlashIfMissing(f); }

// The number at the start of a text: blanks and line breaks skipped, an optional sign, the digits.
long LeadingWholeNumber(const std::string& text, bool* found) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long v = 0;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (v < LLONG_MAX / 10 - 10) v = v * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    if (found) *found = digits > 0;
    if (!digits) return 0;
    v = negative ? -v : v;
    return long(std::clamp<long long>(v, LONG_MIN / 2, LONG_MAX / 2));
}

int32_t Clamp32(long long v) { return int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); }

// A tag file is a count the folder listing can rebuild: it is replaced whole, but renamed into
// place without waiting for the disk, and inside a download's batch written once at its end.
bool WriteValue(const std::string& path, long value, const ErrorTrap& trap) {
    if (Result<void> w = modLoadSaveMsg::WriteLater(path, std::to_string(value)); !w) {
        trap(w.error());
        return false;
    }
    return true;
}

}  // namespace

namespace {
// A tag file's text; inside a download's batch the file is read once, later reads see what the
// batch holds.
std::string TagText(const std::string& path) {
    std::string text;
    if (!modLoadSaveMsg::ReadLater(path, text)) {
        SharedFiles().LoadTextFile(path, text, file_bounds::kList);
        modLoadSaveMsg::NoteRead(path, text);
    }
    return text;
}
}  // namespace

QDate DayOf(const std::string& received) {
    auto digits = [&received](size_t from, size_t n) {
        int v = 0;
        for (size_t i = from; i < from + n; ++i) {
            if (received[i] < '0' || received[i] > '9') return -1;
            v = v * 10 + (received[i] - '0');
        }
        return v;
    };
    if (received.size() >= 10 && received[4] == '-' && received[7] == '-') {
        const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
        if (y >= 0 && m >= 0 && d >= 0) return QDate(y, m, d);
    }
    return QDate::fromString(QString::fromLatin1(received.substr(0, 10).c_str()), "yyyy-MM-dd");
}

int32_t ReadUnreadTag(const std::string& folder) {
    return Clamp32(LeadingWholeNumber(TagText(Folder(folder) + kUnreadWrite), nullptr));
}

long ReadLastMessageTag(const std::string& folder) {
    std::string text = TagText(Folder(folder) + kLastWrite);
    text = mail_text::ReplaceAll(text, "\r\n", "");
    if (text.empty()) return 0;
    // Only a whole number, blanks around it allowed.
    const size_t a = text.find_first_not_of(" \t"), b = text.find_last_not_of(" \t");
    if (a == std::string::npos) return kOlderThanAny;
    const std::string core = text.substr(a, b - a + 1);
    bool found = false;
    const long v = LeadingWholeNumber(core, &found);
    size_t end = (core[0] == '-' || core[0] == '+') ? 1 : 0;
    while (end < core.size() && core[end] >= '0' && core[end] <= '9') ++end;
    if (!found || end != core.size()) return kOlderThanAny;
    return v;
}

void AddToUnreadTag(const std::string& folder, int32_t count) {
    ErrorTrap trap("AddToUnreadTag", kModule);
    if (count == 0) count = 1;
    const long long sum = (long long)ReadUnreadTag(folder) + (long long)count;
    // Past the 32-bit range the count stays at its end rather than wrapping to the other sign.
    WriteValue(Folder(folder) + kUnreadWrite, Clamp32(sum), trap);
}

void RemoveFromUnreadTag(const std::string& folder, int32_t count) {
    if (count == 0) count = 1;
    AddToUnreadTag(folder, count == INT32_MIN ? INT32_MAX : int32_t(-count));
}

void CreateUnreadTag(const std::string& folder, int32_t count) {
    ErrorTrap trap("CreateUnreadTag", kModule);
    if (count == 0) count = 1;
    WriteValue(Folder(folder) + kUnreadWrite, count, trap);
}

void DeleteUnreadTag(const std::string& folder) {
    // Failures here are of no consequence: the tree recounts the folder.
    modLoadSaveMsg::ForgetLater(Folder(folder) + kUnreadWrite);
    SharedFiles().EraseFile(Folder(folder) + kUnreadWrite);
}

void AddToLastMessageTag(const std::string& folder, const clsMessage& message) {
    ErrorTrap trap("AddToLastMessageTag", kModule);
    if (message.Read()) return;
    const long stored = ReadLastMessageTag(folder);
    const std::string path = Folder(folder) + kLastWrite;
    const std::string& received = message.ReceiveDate();
    if (received.empty()) {
        WriteValue(path, DayNumber(platform::Now().date()), trap);
        return;
    }
    const QDate day = DayOf(received);
    if (!day.isValid()) {
        trap(errs::TypeMismatch);
        return;
    }
    const long n = DayNumber(day);
    if (n > stored) WriteValue(path, n, trap);
}

std::string RemoveCount(std::string text) {
    size_t from = 0;
    for (;;) {
        const size_t open = text.find(" (", from);
        if (open == std::string::npos) break;
        const size_t close = text.find(')', open + 2);
        if (close == std::string::npos) break;  // an unclosed group stays as it is
        text.erase(open, close - open + 1);
        // A blank left before the cut can meet a "(" after it and open a new group there.
        from = open > 0 ? open - 1 : 0;
    }
    return text;
}

int FirstAccountWithReplyAddress() {
    cSHAREDSettings& main = store_settings::MainStore();
    for (int n = 0; n < 20; ++n)
        if (!main.RetrieveSetting("REPLYADDRESS" + std::to_string(n), std::string()).toString().empty()) return n;
    return -1;
}

}  // namespace modMailSubs
