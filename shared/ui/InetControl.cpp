/*
 * Runs one GET at a time through libcurl's multi interface on the calling thread. Execute checks
 * the address, sets up an easy handle and starts the poll timer. Each tick calls Pump, which
 * advances curl, raises state numbers one by one up to what the transfer has reached, emits
 * Activity for new body bytes, and passes completion to Finish. WriteBody and WriteHeader fill
 * body_ and headers_ while curl runs. generation_ is checked after each signal, so a receiver that
 * cancels or restarts stops the old loop.
 */
#include "shared/ui/InetControl.h"

#include <QUrl>
#include <algorithm>
#include <cctype>
#include <curl/curl.h>
#include <mutex>

#include "shared/cSharedLogging.h"

namespace {

// Pump runs about 66 times a second.
constexpr int kPollMs = 15;

bool CurlReady() {
    static std::once_flag once;
    static bool ok = false;
    // The global init runs once and its result is cached, so a failed init is never retried.
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

std::string Lower(std::string s) {
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    // An all-blank string gives an empty result, so a blank command or address fails the checks
    // that follow.
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

}  // namespace

InetControl::InetControl(QObject* parent) : QObject(parent) {
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &InetControl::Pump);
}

InetControl::~InetControl() {
    // The easy handle is removed from the multi handle before the multi handle is cleaned up.
    Release();
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

Result<void> InetControl::Execute(const std::string& url, const std::string& command) {
    if (handle_) return RunError{errRequestPending, "Still executing last request"};
    // The command is trimmed but case-sensitive: " GET " is accepted and "get" is refused.
    if (Trim(command) != "GET") return RunError{errs::InvalidCall, RunErrorText(errs::InvalidCall)};
    // Mail and settings are outside input: only the three transfer schemes may ever be fetched, never
    // a local file or anything else libcurl happens to speak.
    const QUrl parsed(QString::fromStdString(Trim(url)), QUrl::TolerantMode);
    const std::string scheme = Lower(parsed.scheme().toStdString());
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != "http" && scheme != "https" && scheme != "ftp")) {
        responseInfo_ = "Refused to fetch the address " + url;
        SharedLog().AddAction(responseInfo_);
        return RunError{errBadAddress, responseInfo_};
    }
    if (!CurlReady()) return RunError{errs::ObjectRequired, RunErrorText(errs::ObjectRequired)};
    // The multi handle is created on the first accepted request and kept until destruction.
    if (!multi_) multi_ = curl_multi_init();
    CURL* h = curl_easy_init();
    if (!multi_ || !h) {
        if (h) curl_easy_cleanup(h);
        return RunError{errs::OutOfMemory, RunErrorText(errs::OutOfMemory)};
    }
    // State is reset only after every refusal check, so a refused call leaves the previous body
    // and headers readable.
    ++generation_;
    body_.clear();
    readPos_ = 0;
    headers_.clear();
    responseInfo_.clear();
    responseCode_ = 0;
    reached_ = 0;
    headersDone_ = false;

    const std::string target = parsed.toString(QUrl::FullyEncoded).toStdString();
    curl_easy_setopt(h, CURLOPT_URL, target.c_str());
    // libcurl repeats the scheme limit itself, and the redirect option applies it to every
    // redirect target.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);   // an HTTP error status is a failed transfer
    // Zero means no limit in libcurl, so both times are kept at least 1 second. For example,
    // RequestTimeout 0 becomes 1.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, std::max(1L, RequestTimeout));
    curl_easy_setopt(h, CURLOPT_TIMEOUT, std::max(1L, OverallDeadline));
    // Static callbacks receive this as their user data pointer.
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &InetControl::WriteBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &InetControl::WriteHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Corvex");
    switch (AccessType) {
    case icDirect:
        curl_easy_setopt(h, CURLOPT_PROXY, "");   // no proxy, also none from the environment
        break;
    case icNamedProxy:
        curl_easy_setopt(h, CURLOPT_PROXY, Proxy.c_str());
        // Credentials are sent only when a user name is set. An empty Password is sent as given.
        if (!UserName.empty()) {
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, UserName.c_str());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, Password.c_str());
        }
        break;
    default:
        break;   // the system's settings: libcurl reads the usual proxy variables itself
    }
    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), h) != CURLM_OK) {
        // handle_ is not set yet, so Release would not free this handle. It is freed here instead.
        curl_easy_cleanup(h);
        return RunError{errs::InvalidCall, RunErrorText(errs::InvalidCall)};
    }
    handle_ = h;
    // The timer starts only once handle_ is set, because Pump does nothing without a handle.
    poll_.start();
    return {};
}

void InetControl::Cancel() {
    // Raising the generation makes a Pump or Finish loop that is raising signals stop. The headers
    // and ResponseInfo stay as they were.
    ++generation_;
    Release();
    body_.clear();
    readPos_ = 0;
}

void InetControl::Release() {
    poll_.stop();
    if (!handle_) return;
    CURL* h = static_cast<CURL*>(handle_);
    // handle_ is cleared before the cleanup, so re-entrant calls see no transfer.
    handle_ = nullptr;
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), h);
    curl_easy_cleanup(h);
}

QByteArray InetControl::GetChunk(int maxBytes) {
    // A negative maxBytes reads 0. With a 100-byte body, readPos_ 90 and maxBytes 50, n is 10.
    const int n = std::min<int>(std::max(0, maxBytes), body_.size() - readPos_);
    QByteArray out = body_.mid(readPos_, n);
    readPos_ += n;
    // Once everything is read the buffer is freed, so the next call returns empty.
    if (readPos_ >= body_.size()) {
        body_.clear();
        readPos_ = 0;
    }
    return out;
}

std::string InetControl::GetHeader(const std::string& name) const {
    // Lookup is case-insensitive because stored names are lower-case. "Content-Length" finds
    // "content-length".
    auto it = headers_.find(Lower(name));
    return it == headers_.end() ? std::string() : it->second;
}

size_t InetControl::WriteBody(char* data, size_t size, size_t count, void* self) {
    auto* me = static_cast<InetControl*>(self);
    me->body_.append(data, qsizetype(size * count));
    // Returning fewer bytes than given would make libcurl abort the transfer.
    return size * count;
}

size_t InetControl::WriteHeader(char* data, size_t size, size_t count, void* self) {
    auto* me = static_cast<InetControl*>(self);
    const std::string line(data, size * count);
    // For example, after a 301 and then a 200, only the 200's headers remain.
    if (line.rfind("HTTP/", 0) == 0) {   // a new response (after a redirect or a 100 Continue)
        me->headers_.clear();
        me->headersDone_ = false;
    } else if (Trim(line).empty()) {
        me->headersDone_ = true;
    } else {
        const size_t colon = line.find(':');
        // "Content-Type: text/html" is stored as "content-type" → "text/html". A repeated name
        // keeps the last value, and lines without a colon are ignored.
        if (colon != std::string::npos) me->headers_[Lower(Trim(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
    }
    return size * count;
}

void InetControl::Raise(int state) {
    emit StateChanged(state);
}

void InetControl::Pump() {
    if (!handle_) return;
    // The generation is captured before any signal, so a receiver's Cancel or Execute is noticed.
    const unsigned gen = generation_;
    CURLM* m = static_cast<CURLM*>(multi_);
    CURL* h = static_cast<CURL*>(handle_);
    const int before = body_.size();
    int running = 0;
    curl_multi_perform(m, &running);

    // The connection states, each raised once, in order, as far as the transfer got.
    curl_off_t lookup = 0, connect = 0, pretransfer = 0;
    curl_easy_getinfo(h, CURLINFO_NAMELOOKUP_TIME_T, &lookup);
    curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connect);
    curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    // The states are derived from curl's timing figures. States between those figures are still
    // raised, one by one: with reached_ 0 and a nonzero connect time, 1 to 4 are raised. The loop
    // never goes past icResponseReceived.
    int target = reached_;
    if (lookup > 0 || connect > 0) target = std::max(target, int(icHostResolved));
    if (connect > 0) target = std::max(target, int(icConnected));
    if (pretransfer > 0) target = std::max(target, int(icRequestSent));
    if (headersDone_ || body_.size() > 0) target = std::max(target, int(icResponseReceived));
    // Until curl reports anything, the first tick raises icResolvingHost.
    if (reached_ == 0 && target == 0) target = icResolvingHost;
    while (reached_ < target) {
        ++reached_;
        Raise(reached_);
        if (gen != generation_) return;   // the owner cancelled or started anew
    }
    if (body_.size() != before) {
        emit Activity();
        if (gen != generation_) return;
    }

    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
        // Only the done message for this handle ends the transfer. Finish frees the handle, so
        // Pump returns at once.
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
            Finish(msg->data.result);
            return;
        }
    }
}

void InetControl::Finish(int result) {
    CURL* h = static_cast<CURL*>(handle_);
    long code = 0;
    // The status is read before Release frees the handle.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    responseCode_ = code;
    const unsigned gen = generation_;
    Release();
    if (result != CURLE_OK) {
        const CURLcode c = static_cast<CURLcode>(result);
        // With CURLOPT_FAILONERROR set, a 404 gives "The server answered 404 (...)". Any partial
        // body is dropped so it cannot be read.
        responseInfo_ = (c == CURLE_HTTP_RETURNED_ERROR && code >= 400)
                            ? "The server answered " + std::to_string(code) + " (" + curl_easy_strerror(c) + ")"
                            : std::string(curl_easy_strerror(c));
        body_.clear();
        readPos_ = 0;
        Raise(icError);
        return;
    }
    // An empty body and no headers (an empty FTP file) still passes through the response states,
    // so the owner always sees "response received" before "completed".
    while (reached_ < icResponseReceived) {
        ++reached_;
        Raise(reached_);
        if (gen != generation_) return;
    }
    // On success ResponseInfo stays empty because Execute cleared it.
    Raise(icResponseCompleted);
}
