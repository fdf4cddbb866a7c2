#pragma once
// The relay window: hidden for its whole life, titled "CorvexRunner". Its text box txtRunner is a
// mailbox that reads "RUNNER" while idle; a command handed over by a second start replaces that text,
// and the timer, once a second, passes it on to the scanner window as ShowMail or ShowWindow and sets
// the box back to idle. Commands arrive on the relay socket (modInstance) from the same user only.
#include <QWidget>
#include <string>

class QLabel;
class QLineEdit;
class QLocalServer;
class QLocalSocket;
class QTimer;

class frmRunner : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kIdle = "RUNNER";

    explicit frmRunner(QWidget* parent = nullptr);
    ~frmRunner() override;

    // Starts listening on the relay socket; false (logged) when it cannot.
    bool Listen();
    bool Listening() const;

    // The mailbox: true when it was idle and now holds the command.
    bool Deliver(const std::string& command);
    std::string MailboxText() const;

    QWidget* picRunner = nullptr;
    QLineEdit* txtRunner = nullptr;
    QTimer* TimerRunner = nullptr;
    QLabel* Label1 = nullptr;

    // One poll of the mailbox, as the timer does it.
    void TimerRunner_Timer();

signals:
    void ShowMail(const std::string& CommandString);
    void ShowWindow();

private:
    void NewConnection();
    void ReadCommand(QLocalSocket* socket);
    void SetMailbox(const std::string& text);

    std::string mailbox_ = kIdle;

    QLocalServer* server_ = nullptr;
};
