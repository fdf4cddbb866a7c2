/*
 * Accepts connections on a loopback port and gives each one the next queued script. Run walks that
 * script step by step and returns whenever a step needs a client line not yet in inbox_, or waits
 * at Stall or Hold. OnReadyRead and Resume re-enter Run. Replies go out through Write, either at
 * once or byte by byte through PumpBytes. Client lines, data blocks and mismatches accumulate
 * across all connections.
 */
#include "testing/ScriptedServer.h"

#include <QTimer>

namespace testing_support {

namespace {

// A trailing '*' compares only the text before it as a prefix: "HELO *" matches "HELO host" but
// not "HELO" alone, and "*" matches any line. Otherwise the line must be equal.
bool Matches(const std::string& pattern, const std::string& line) {
    if (!pattern.empty() && pattern.back() == '*')
        return line.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return pattern == line;
}

}  // namespace

ScriptedServer::ScriptedServer(const std::string& address, QObject* parent) : QObject(parent), address_(address) {
    connect(&server_, &QTcpServer::newConnection, this, &ScriptedServer::OnNewConnection);
    server_.listen(QHostAddress(QString::fromStdString(address)), 0);
}

ScriptedServer::~ScriptedServer() {
    if (socket_) socket_->abort();
}

void ScriptedServer::AddScript(std::vector<ScriptStep> steps) { scripts_.push_back(std::move(steps)); }

// Unplayed scripts mean not finished. A script stopped at Stall counts as finished, but one
// waiting at Hold does not.
bool ScriptedServer::Finished() const {
    if (!scripts_.empty()) return false;
    if (step_ >= current_.size()) return true;
    return current_[step_].kind == ScriptStep::Stall;
}

void ScriptedServer::OnNewConnection() {
    // A new connection replaces the previous one: the old socket is aborted and all per-connection
    // state is reset. With no script left, the connection gets an empty script and only records
    // lines. The disconnected handler checks the socket, so an aborted older connection never
    // marks the new one closed.
    while (QTcpSocket* s = server_.nextPendingConnection()) {
        ++connections_;
        if (socket_) socket_->abort();
        socket_ = s;
        clientClosed_ = false;
        inbox_.clear();
        outbox_.clear();
        inData_ = false;
        current_.clear();
        step_ = 0;
        if (!scripts_.empty()) {
            current_ = std::move(scripts_.front());
            scripts_.pop_front();
        }
        connect(s, &QTcpSocket::readyRead, this, &ScriptedServer::OnReadyRead);
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            if (s == socket_) clientClosed_ = true;
        });
        Run();
    }
}

// Every line gets exactly CR LF, whether it ended in LF, CR LF or nothing. For example, "220
// hi\n250 ok" becomes "220 hi\r\n250 ok\r\n"; a final LF adds no empty line.
void ScriptedServer::Write(const std::string& text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        std::string line = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out += line + "\r\n";
        if (eol == std::string::npos) break;
        pos = eol + 1;
    }
    if (!splitBytes_) {
        socket_->write(out.data(), qint64(out.size()));
        socket_->flush();
        return;
    }
    // If bytes are already queued, the new ones only join the queue, so just one PumpBytes chain
    // runs at a time.
    const bool idle = outbox_.empty();
    outbox_ += out;
    if (idle) PumpBytes();
}

// Sends one byte and schedules itself 2 ms later until the queue is empty. It stops when there is
// no socket.
void ScriptedServer::PumpBytes() {
    if (!socket_ || outbox_.empty()) return;
    socket_->write(outbox_.data(), 1);
    socket_->flush();
    outbox_.erase(0, 1);
    if (!outbox_.empty()) QTimer::singleShot(2, this, [this] { PumpBytes(); });
}

void ScriptedServer::Run() {
    while (socket_ && step_ < current_.size()) {
        const ScriptStep& s = current_[step_];
        switch (s.kind) {
        case ScriptStep::Say:
            Write(s.text);
            ++step_;
            break;
        case ScriptStep::Drop:
            ++step_;
            if (!outbox_.empty()) {
                // Let the last words leave first.
                QTimer::singleShot(50, this, [this] {
                    if (socket_) socket_->disconnectFromHost();
                });
            } else {
                socket_->flush();
                socket_->disconnectFromHost();
            }
            return;
        case ScriptStep::Stall:
        case ScriptStep::Hold:
            return;
        case ScriptStep::Expect:
        case ScriptStep::ExpectAny:
        case ScriptStep::ReadData: {
            size_t eol = inbox_.find('\n');
            if (eol == std::string::npos) return;   // wait for more
            std::string line = inbox_.substr(0, eol);
            inbox_.erase(0, eol + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Lines inside the block go only into block_; the closing "." is recorded in Received
            // but not added to the block.
            if (s.kind == ScriptStep::ReadData) {
                if (line == ".") {
                    blocks_.push_back(block_);
                    block_.clear();
                    received_.push_back(line);
                    ++step_;
                } else {
                    block_ += line + "\r\n";
                }
                break;
            }
            received_.push_back(line);
            // A mismatch is only recorded; the script goes on to the next step.
            if (s.kind == ScriptStep::Expect && !Matches(s.text, line))
                mismatches_.push_back("expected \"" + s.text + "\", got \"" + line + "\"");
            ++step_;
            break;
        }
        }
    }
    // After the script: keep what the client still says.
    while (socket_ && step_ >= current_.size()) {
        size_t eol = inbox_.find('\n');
        if (eol == std::string::npos) return;
        std::string line = inbox_.substr(0, eol);
        inbox_.erase(0, eol + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        received_.push_back(line);
    }
}

// Steps past the Hold, then handles any client lines that queued while it held.
void ScriptedServer::Resume() {
    if (!Holding()) return;
    ++step_;
    Run();
}

// Data from a socket that is no longer the current connection is ignored.
void ScriptedServer::OnReadyRead() {
    auto* s = qobject_cast<QTcpSocket*>(sender());
    if (s != socket_) return;
    inbox_ += s->readAll().toStdString();
    Run();
}

}  // namespace testing_support
