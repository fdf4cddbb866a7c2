#pragma once
// Which accounts' servers have spoken TLS. Once an account's server has been reached encrypted (by
// STLS or STARTTLS, or on its own encrypted port), a later session with the same server that cannot
// encrypt is not given the password: the offer was most likely taken out on the way.
//
// The memory is a small file in the program folder, one line for each account and protocol: the
// protocol, the account number and the server's host name. An account moved to another host is not
// bound by what its old host did; the line is replaced once the new host speaks TLS. A memory that
// is there but cannot be read is taken to name every server, and is left as it is.
#include <string>

namespace encrypted_servers {

enum class Protocol { Pop3, Smtp };

std::string File();

// True when the account's server `host` has been reached encrypted before.
bool Expected(Protocol protocol, int account, const std::string& host);
// Remembers that the account's server `host` has been reached encrypted.
void Remember(Protocol protocol, int account, const std::string& host);

// Why a session ends before the login: what happened, and what the user can do.
std::string RefusedInClear(Protocol protocol, int account, const std::string& host);
// The status text for a login that goes in clear to a server that never offered encryption.
std::string InClearNote(const std::string& host);

}  // namespace encrypted_servers
