#pragma once
// A throwaway certificate authority and a server certificate it signs, made with the openssl tool in
// the test's folder, for servers that speak TLS in tests. A client trusts the authority only by
// being handed a configuration that adds it: nothing is installed and no check is switched off.
#include <QSslCertificate>
#include <QSslConfiguration>
#include <string>
#include <vector>

namespace testing_support {

struct TestCertificates {
    std::string caFile;       // the authority's certificate (PEM)
    std::string certFile;     // the server's certificate (PEM)
    std::string keyFile;      // the server's private key (PEM)
    QSslCertificate ca;

    // A client configuration: the system's trust store plus this authority.
    QSslConfiguration Trusting() const;
};

// Makes the authority and a server certificate for `names` (host names, or IP addresses such as a
// test's loopback address) in `folder`. False, with `error` telling why, when openssl failed.
bool MakeCertificates(const std::string& folder, const std::vector<std::string>& names, TestCertificates& out,
                      std::string& error);

}  // namespace testing_support
