#pragma once
// The header lines the program writes into a stored message for itself (read and replied marks,
// receive date, priority, tags, the account it came to; see clsMessage::RawMessage): they belong to the stored file and
// never go out with a message.
#include <string_view>

namespace own_headers {

inline constexpr std::string_view kNames[] = {"X-Message-Read", "X-Message-Replied", "X-Receive-Date",
                                              "X-Message-HighPriority", "X-Message-Tags", "X-Message-Account"};

}  // namespace own_headers
