#pragma once
// A line-based protocol server for tests (SMTP, POP3 ...), listening on a loopback address inside the
// test's own event loop. Each accepted connection plays the next script: the server sends what the
// script says, waits for each line the client must send and checks it, reads data blocks, and can
// fall silent or hang up at any point. Every line the client sent is kept for the test to inspect.
//
//     testing_support::ScriptedServer server("127.0.0.21");
//     server.AddScript({Say("220 hello"), Expect("HELO *"), Say("250 ok"), Expect("QUIT"), Say("221 bye")});
//     ... run the client until it is done (QSignalSpy::wait / QTRY_VERIFY) ...
//     EXPECT_TRUE(server.Mismatches().empty());
//
// With SplitEveryByte(true) every reply leaves in one-byte writes a little apart, so the client
// sees the reply cut at every byte, as a slow network can deliver it.
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <deque>
#include <string>
#include <vector>

namespace testing_support {

struct ScriptStep {
    enum Kind {
        Say,          // send text (CR LF added to every line that lacks it)
        Expect,       // the next line from the client must match (exact, or up to a trailing '*')
        ExpectAny,    // take the next line, whatever it is
        ReadData,     // take lines up to a line that is only "." (the SMTP DATA block)
        Stall,        // say nothing more; keep the connection open
        Drop,         // close the connection
        Hold,         // say nothing until the test calls Resume(); what the client sends meanwhile waits
    };
    Kind kind;
    std::string text;
};

inline ScriptStep Say(std::string text) { return {ScriptStep::Say, std::move(text)}; }
inline ScriptStep Expect(std::string line) { return {ScriptStep::Expect, std::move(line)}; }
inline ScriptStep ExpectAny() { return {ScriptStep::ExpectAny, {}}; }
inline ScriptStep ReadData() { return {ScriptStep::ReadData, {}}; }
inline ScriptStep Stall() { return {ScriptStep::Stall, {}}; }
inline ScriptStep Drop() { return {ScriptStep::Drop, {}}; }
inline ScriptStep Hold() { return {ScriptStep::Hold, {}}; }

class ScriptedServer : public QObject {
    Q_OBJECT
public:
    // Listens on the address at a free port.
    explicit ScriptedServer(const std::string& address, QObject* parent = nullptr);
    ~ScriptedServer() override;

    quint16 Port() const { return server_.serverPort(); }
    std::string Address() const { return address_; }

    // The script for the next connection that is accepted (one script a connection, in order).
    void AddScript(std::vector<ScriptStep> steps);
    void SplitEveryByte(bool on) { splitBytes_ = on; }
    // True while the script waits at a Hold; Resume goes on with the step after it.
    bool Holding() const { return socket_ && step_ < current_.size() && current_[step_].kind == ScriptStep::Hold; }
    void Resume();

    // Every line the client sent, without its line end, over all connections.
    const std::vector<std::string>& Received() const { return received_; }
    // The data blocks read by ReadData, exactly as they arrived (dot-stuffing kept, "." line not).
    const std::vector<std::string>& DataBlocks() const { return blocks_; }
    // One text for each Expect that did not match ("expected X, got Y").
    const std::vector<std::string>& Mismatches() const { return mismatches_; }
    int Connections() const { return connections_; }
    // True when every script has played to its end (a Stall counts as the end).
    bool Finished() const;
    // True once the client closed the connection of the last script.
    bool ClientClosed() const { return clientClosed_; }

private:
    void OnNewConnection();
    void OnReadyRead();
    void Run();
    void Write(const std::string& text);
    void PumpBytes();

    QTcpServer server_;
    std::string address_;
    std::deque<std::vector<ScriptStep>> scripts_;
    std::vector<ScriptStep> current_;
    size_t step_ = 0;
    QTcpSocket* socket_ = nullptr;
    std::string inbox_;
    std::string outbox_;        // bytes waiting to leave one at a time
    bool splitBytes_ = false;
    bool inData_ = false;
    std::string block_;
    std::vector<std::string> received_, blocks_, mismatches_;
    int connections_ = 0;
    bool clientClosed_ = false;
};

}  // namespace testing_support
