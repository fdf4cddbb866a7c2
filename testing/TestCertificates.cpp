/*
 * Builds the certificates by running the openssl command line in the folder. It makes a
 * self-signed authority, then a server key and signing request, then an extension file with the
 * subject alternative names, and finally signs the server certificate with the authority. Each
 * step uses the files of the step before, so the order is fixed and the first failure stops the
 * rest.
 */
#include "testing/TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <sys/stat.h>

namespace testing_support {

namespace {

// Channels are merged so the error text carries openssl's own messages. A run longer than 60 s, a
// crash or a nonzero exit code all count as failure.
bool Run(const QStringList& args, const QString& folder, std::string& error) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = "openssl " + args.join(' ').toStdString() + ": " + p.readAll().toStdString() + p.errorString().toStdString();
        return false;
    }
    return true;
}

}  // namespace

// The authority is added on top of the default configuration, so system-trusted servers still
// verify as well.
QSslConfiguration TestCertificates::Trusting() const {
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.addCaCertificate(ca);
    return c;
}

bool MakeCertificates(const std::string& folder, const std::vector<std::string>& names, TestCertificates& out,
                      std::string& error) {
    const QString dir = QString::fromStdString(folder);
    QDir().mkpath(dir);
    // Elliptic-curve keys: made at once, where RSA keys would cost the test run real time.
    const QStringList key{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // The authority lasts three days and the server certificate two, so the signed certificate
    // never outlives its issuer.
    if (!Run(QStringList{"req", "-x509"} + key +
                 QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "3", "-subj", "/CN=Corvex test authority",
                             "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                             "keyUsage=critical,keyCertSign,cRLSign"},
             dir, error))
        return false;
    // The common name is the first name, or "localhost" when no names are given.
    if (!Run(QStringList{"req"} + key +
                 QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                             "/CN=" + QString::fromStdString(names.empty() ? "localhost" : names.front())},
             dir, error))
        return false;
    QString alt;
    for (const std::string& n : names) {
        if (!alt.isEmpty()) alt += ',';
        alt += (QHostAddress(QString::fromStdString(n)).isNull() ? "DNS:" : "IP:") + QString::fromStdString(n);
    }
    QFile ext(dir + "/server.ext");
    if (!ext.open(QIODevice::WriteOnly)) {
        error = "cannot write server.ext";
        return false;
    }
    ext.write(("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
               "extendedKeyUsage=serverAuth\nsubjectAltName=" + alt + "\n").toUtf8());
    ext.close();
    // -CAcreateserial creates the serial-number file that openssl needs beside ca.pem when
    // signing.
    if (!Run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
              "server.pem", "-days", "2", "-extfile", "server.ext"},
             dir, error))
        return false;
    out.caFile = folder + "/ca.pem";
    out.certFile = folder + "/server.pem";
    out.keyFile = folder + "/server.key";
    // Servers that drop their privileges still read their key as root first; the folder stays
    // readable for the ones that do not.
    ::chmod(out.keyFile.c_str(), 0644);
    // The authority's file is read back to fill out.ca, so Trusting() works from the same
    // certificate that signed the server's.
    const auto cas = QSslCertificate::fromPath(QString::fromStdString(out.caFile));
    if (cas.isEmpty()) {
        error = "the authority's certificate does not read back";
        return false;
    }
    out.ca = cas.front();
    return true;
}

}  // namespace testing_support
