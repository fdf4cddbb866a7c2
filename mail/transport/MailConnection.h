#pragma once
// What the POP3 and SMTP clients share about reaching a server: where it is ("host" or
// "host:port"), the encrypted socket both speak through, and how a refused certificate is told.
//
// Certificates are always checked, against the trust store of the configuration handed in (the
// system's by default) and against the server's name. Nothing here can switch that off: an owner
// that trusts a further authority (a test's own, a company's) adds its certificate to the
// configuration.
#include <QList>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <functional>
#include <optional>
#include <string>

#include "platform/Result.h"

namespace mail_connection {

struct ServerAddress {
    std::string host;
    quint16 port = 0;
};

// "pop.example.org", "pop.example.org:995", "[2001:db8::1]:995" or a bare IPv6 address; blanks
// around the parts are dropped. Without a port the default port is used. A port that is not a
// number from 1 to 65535, or an empty host, is an error that names the server as written.
Result<ServerAddress> SplitServer(const std::string& server, quint16 defaultPort);

// The configuration a client starts with: the system's trust store, peers always verified.
QSslConfiguration DefaultConfiguration();

// The first socket or configuration of the process loads the TLS library, which costs more than
// showing a window. The clients are made at the program's start and may never connect, so their
// socket and configuration are made on first use.
class LazySocket {
public:
    // `prepare` runs once on the new socket, a child of `owner` (its name, its connections).
    LazySocket(QObject* owner, std::function<void(QSslSocket*)> prepare)
        : owner_(owner), prepare_(std::move(prepare)) {}
    LazySocket(const LazySocket&) = delete;
    LazySocket& operator=(const LazySocket&) = delete;
    QSslSocket* get() const {
        if (!socket_) {
            socket_ = new QSslSocket(owner_);
            prepare_(socket_);
        }
        return socket_;
    }
    QSslSocket* operator->() const { return get(); }
    QSslSocket& operator*() const { return *get(); }
    bool made() const { return socket_ != nullptr; }

private:
    QObject* owner_;
    std::function<void(QSslSocket*)> prepare_;
    mutable QSslSocket* socket_ = nullptr;
};

// DefaultConfiguration, made on first use unless one was set before.
class LazyConfiguration {
public:
    LazyConfiguration& operator=(const QSslConfiguration& c) {
        configuration_ = c;
        return *this;
    }
    operator const QSslConfiguration&() const {
        if (!configuration_) configuration_ = DefaultConfiguration();
        return *configuration_;
    }

private:
    mutable std::optional<QSslConfiguration> configuration_;
};

// Readies the socket for a new connection with the owner's configuration; verification stays on
// whatever the configuration says.
void Prepare(QSslSocket& socket, const QSslConfiguration& configuration);

// Connects, encrypted from the first byte when `implicitTls`.
void Open(QSslSocket& socket, const ServerAddress& where, bool implicitTls);

// Why an encrypted connection to `host` could not be made: the certificate problems the socket
// reported, or else the socket's own error text.
std::string HandshakeFailure(const std::string& host, const QList<QSslError>& errors, const QString& socketError);

// Why a server that offered encryption is left before the login: it refused the upgrade.
std::string RefusedUpgrade(const std::string& host, const std::string& reply);

// "Encrypted connection to <host> (TLS 1.3)".
std::string EncryptedNote(const std::string& host, const QSslSocket& socket);
// The log line for a session that goes on in clear.
std::string PlainNote(const std::string& host);

}  // namespace mail_connection
