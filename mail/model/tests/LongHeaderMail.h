#pragma once
// Mail whose header block runs long before its sender and subject: a thread's References, the
// trace of many relays, the seals, signatures and spam reports of two hosted-mail tenants. Shared by
// the tests of every road that reads a message for its header.
#include <string>
#include <vector>

namespace long_header_mail {

// Header blocks as long as real mail makes them, From and Subject after the long part, in CR LF.
inline std::string LongReferences(size_t bytes) {
    std::string h = "In-Reply-To: <thread-0-0123456789abcdef@lists.example.test>\r\nReferences:";
    for (int i = 0; h.size() < bytes; ++i) h += " <thread-" + std::to_string(i) + "-0123456789abcdef@lists.example.test>\r\n";
    return h;
}
inline std::string ManyRelays(size_t bytes) {
    std::string h;
    for (int i = 0; h.size() < bytes; ++i)
        h += "Received: from relay" + std::to_string(i) + ".example.test (relay" + std::to_string(i) +
             ".example.test [192.0.2." + std::to_string(i % 250) + "])\r\n\tby mx.example.test with ESMTPS id " +
             std::to_string(100000 + i) + "\r\n\tfor <bob@y.test>; Tue, 9 Dec 2025 10:00:00 +0000\r\n";
    return h;
}
inline std::string TwoTenants(size_t bytes) {
    std::string h;
    for (int i = 0; h.size() < bytes; ++i) {
        h += "ARC-Seal: i=" + std::to_string(i) + "; a=rsa-sha256; s=arcselector; d=tenant.example.test; cv=none;\r\n b=" +
             std::string(340, 'S') + "\r\n";
        h += "ARC-Message-Signature: i=" + std::to_string(i) + "; a=rsa-sha256; c=relaxed/relaxed;\r\n bh=" +
             std::string(44, 'B') + ";\r\n b=" + std::string(340, 'M') + "\r\n";
        h += "DKIM-Signature: v=1; a=rsa-sha256; d=tenant.example.test; s=s1;\r\n b=" + std::string(340, 'D') + "\r\n";
        h += "X-Forefront-Antispam-Report: CIP:192.0.2.1;CTRY:;LANG:en;SCL:1;SRV:;IPV:NLI;SFV:NSPM;\r\n " +
             std::string(600, 'F') + "\r\n";
    }
    return h;
}

// The long header, then the fields the list shows, then the body.
inline std::string LongHeaderMessage(const std::string& longPart, const std::string& body,
                                     const std::string& subject = "Plans for May") {
    return longPart + "From: Ann <ann@example.org>\r\nSubject: " + subject +
           "\r\nDate: Tue, 9 Dec 2025 10:00:00 +0000\r\n\r\n" + body;
}

// A body of 3 MB and a little more, which a read for the header never needs.
inline const std::string& BigBody() {
    static const std::string body = [] {
        std::string b;
        while (b.size() < 3u << 20) b += "A line of the body that a header read never needs to see.\r\n";
        return b;
    }();
    return body;
}

struct LongHeader {
    std::string subject, text;
};
// Messages from Ann whose sender and subject stand after a long header, each with its own subject.
inline std::vector<LongHeader> LongHeaders() {
    std::vector<LongHeader> out;
    auto add = [&](const std::string& subject, const std::string& longPart, const std::string& body) {
        out.push_back({subject, LongHeaderMessage(longPart, body, subject)});
    };
    add("A thread's references", LongReferences(12 << 10), "Hello.\r\n");
    add("Many relays", ManyRelays(16 << 10), "Hello.\r\n");
    add("Two hosted tenants and a big body", TwoTenants(18 << 10), BigBody());
    add("A short header", "", "Hello.\r\n");
    return out;
}

}  // namespace long_header_mail
