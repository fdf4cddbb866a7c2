/*
 * Implements what the POP3 and SMTP clients share about reaching a server: parsing the server
 * field into host and port, forcing peer verification on any configuration handed to a socket,
 * connecting plain or encrypted from the first byte, and building the texts that report a
 * handshake failure or the encryption state. The functions are free and keep no state. A client
 * splits its server field, calls Prepare before Open, and uses the text helpers once the
 * connection's outcome is known; EncryptedNote reads the session protocol, so it belongs after the
 * handshake.
 */
#include "mail/transport/MailConnection.h"

#include <charconv>

#include "platform/CodePage.h"

namespace mail_connection {

namespace {

// Only spaces and tabs are dropped: "  host:110\t" becomes "host:110".
std::string Trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return std::string(s.substr(a, b - a));
}

RunError BadServer(const std::string& server) {
    // The message quotes the server as passed in, untrimmed, so the user sees the field as they
    // wrote it.
    return RunError{errs::InvalidCall, "The server '" + server + "' is not a host name with an optional :port"};
}

std::string ProtocolName(QSsl::SslProtocol p) {
    // Only TLS 1.2 and 1.3 are named; any other or unknown protocol reads as plain "TLS".
    switch (p) {
        case QSsl::TlsV1_2: return "TLS 1.2";
        case QSsl::TlsV1_3: return "TLS 1.3";
        default: return "TLS";
    }
}

}  // namespace

Result<ServerAddress> SplitServer(const std::string& server, quint16 defaultPort) {
    const std::string s = Trim(server);
    std::string host = s, port;
    // Bracketed form: "[2001:db8::1]:995" gives host "2001:db8::1" and port "995"; no closing
    // bracket, text after it not starting with ':', or a bare trailing ':' is an error.
    if (!s.empty() && s.front() == '[') {
        const size_t close = s.find(']');
        if (close == std::string::npos) return BadServer(server);
        // "[]" leaves an empty host, which the check below refuses.
        host = s.substr(1, close - 1);
        const std::string rest = Trim(std::string_view(s).substr(close + 1));
        if (!rest.empty()) {
            if (rest.front() != ':') return BadServer(server);
            port = Trim(std::string_view(rest).substr(1));
            if (port.empty()) return BadServer(server);
        }
    } else if (const size_t colon = s.find(':'); colon != std::string::npos && s.find(':', colon + 1) == std::string::npos) {
        // One colon separates the port; more than one is an IPv6 address without one.
        host = Trim(std::string_view(s).substr(0, colon));
        // "pop.example.test : 995" gives host "pop.example.test" and port "995"; "host:" is an
        // error. A bare IPv6 address skips this branch and is kept whole as the host with the
        // default port.
        port = Trim(std::string_view(s).substr(colon + 1));
        if (port.empty()) return BadServer(server);
    }
    host = Trim(host);
    if (host.empty()) return BadServer(server);
    ServerAddress out{host, defaultPort};
    if (!port.empty()) {
        unsigned value = 0;
        // The whole port must be digits: "99x" stops early and a sign is not accepted for an
        // unsigned value; "0" and "70000" fail the range check, and a value too large for unsigned
        // sets ec.
        auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (ec != std::errc() || p != port.data() + port.size() || value < 1 || value > 65535)
            return BadServer(server);
        out.port = quint16(value);
    }
    return out;
}

QSslConfiguration DefaultConfiguration() {
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return c;
}

void Prepare(QSslSocket& socket, const QSslConfiguration& configuration) {
    // A copy, so the caller's configuration keeps whatever mode it had.
    QSslConfiguration c = configuration;
    // A configuration that asks for less than a verified peer is not taken at its word.
    c.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket.setSslConfiguration(c);
}

void Open(QSslSocket& socket, const ServerAddress& where, bool implicitTls) {
    const QString host = QString::fromStdString(where.host);
    if (implicitTls)
        socket.connectToHostEncrypted(host, where.port);
    else
        socket.connectToHost(host, where.port);
}

std::string HandshakeFailure(const std::string& host, const QList<QSslError>& errors, const QString& socketError) {
    std::string why;
    for (const QSslError& e : errors) {
        if (e.error() == QSslError::NoError) continue;
        const std::string text = platform::ToSystemText(e.errorString());
        // Equal texts are joined once, e.g. the same name mismatch reported twice; a text already
        // contained in an earlier one is skipped as well.
        if (why.find(text) != std::string::npos) continue;
        if (!why.empty()) why += "; ";
        why += text;
    }
    // With no certificate error to tell, the socket's own error text explains the failure.
    if (why.empty()) why = platform::ToSystemText(socketError);
    return "Could not open an encrypted connection to " + host + ": " + why;
}

std::string RefusedUpgrade(const std::string& host, const std::string& reply) {
    return "The server " + host + " offered encryption and then refused it: " + reply;
}

std::string EncryptedNote(const std::string& host, const QSslSocket& socket) {
    return "Encrypted connection to " + host + " (" + ProtocolName(socket.sessionProtocol()) + ")";
}

std::string PlainNote(const std::string& host) {
    return "The connection to " + host + " is not encrypted";
}

}  // namespace mail_connection
