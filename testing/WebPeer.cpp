/*
 * Starts python3 with http.server, pyftpdlib, or a script written into the folder, all bound to
 * the given address and port. It counts the server as started once a TCP connection to that port
 * succeeds.
 */
#include "testing/WebPeer.h"
#include "testing/PeerProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

namespace testing_support {

WebPeer::WebPeer(Kind kind, const std::string& address, int port, const std::string& folder, const std::string& script)
    : kind_(kind), address_(address), port_(port) {
    QStringList args;
    const QString addr = QString::fromStdString(address), portText = QString::number(port);
    if (kind == Http) {
        args << "-m" << "http.server" << "--bind" << addr << portText << "--directory" << QString::fromStdString(folder);
    } else if (kind == Ftp) {
        args << "-m" << "pyftpdlib" << "-i" << addr << "-p" << portText << "-d" << QString::fromStdString(folder);
    } else {
        const QString file = QString::fromStdString(folder) + "/peer_script.py";
        QFile f(file);
        if (f.open(QIODevice::WriteOnly)) f.write(QByteArray::fromStdString(script));
        f.close();
        args << file << addr << portText;
    }
    // Merged channels let output_ hold both the server's output and its errors when it fails to
    // start.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    testing_peers::EndWithTestProgram(process_);
    process_.start("/usr/bin/python3", args);
    // If python3 does not start, started_ stays false and output_ stays empty.
    if (!process_.waitForStarted(10000)) return;
    QElapsedTimer t;
    t.start();
    // Each probe waits up to 200 ms and then 50 ms more, giving up after 15 s or as soon as the
    // process ends.
    while (t.elapsed() < 15000 && process_.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(addr, quint16(port));
        if (probe.waitForConnected(200)) {
            probe.abort();
            started_ = true;
            return;
        }
        QThread::msleep(50);
    }
    output_ = process_.readAll().toStdString();
}

WebPeer::~WebPeer() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
}

std::string WebPeer::Url(const std::string& path) const {
    return std::string(kind_ == Ftp ? "ftp://" : "http://") + address_ + ":" + std::to_string(port_) + "/" + path;
}

}  // namespace testing_support
