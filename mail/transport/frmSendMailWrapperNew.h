#pragma once
// The outbox spooler and uploader. SpoolMessage writes a finished message into the outbox as a
// message file of its account ("01_outbound_0.eml"); nothing is sent then. UploadSpooledMail later
// sends every outbox file, account by account in ascending order over one SMTP connection each,
// stores a copy of each sent message in Sent Items and only then erases its outbox file.
//
// Nothing leaves the outbox unless the server took it and its sent copy is stored. A message the
// server refuses stays in the outbox, is reported through Failed, and the upload goes on with the
// next one; a failure of the connection ends the upload with the rest still in the outbox.
#include <QObject>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Result.h"

class cSHAREDSettings;
class clsMessage;
class frmSendMailNew;

class frmSendMailWrapperNew : public QObject {
    Q_OBJECT
public:
    // `settings` is the main settings store (accounts, servers, passwords).
    explicit frmSendMailWrapperNew(cSHAREDSettings& settings, QObject* parent = nullptr);
    ~frmSendMailWrapperNew() override;

    // The folders this spooler works in: the message store's outbox and sent items unless set here.
    void setFolders(const std::string& outboxFolder, const std::string& sentItemsFolder);
    std::string OutboxFolder() const;
    std::string SentItemsFolder() const;

    // Writes the message to the outbox. The record's From becomes its bare address. True when the
    // file was written; a failure is raised as Progress and Failed.
    bool SpoolMessage(clsMessage& cMessage, const std::string& SenderEmail = {}, const std::string& SenderName = {});
    void UploadSpooledMail();
    void CancelSend();

    bool Sending() const { return sending_; }
    // The servers of the last upload that took a login unencrypted, and those that took mail without
    // a login unencrypted: the first sent a password in clear, the second only the mail.
    const std::vector<std::string>& LoginsInClear() const { return loginsInClear_; }
    const std::vector<std::string>& ServersInClear() const { return serversInClear_; }
    frmSendMailNew& poSendMail() { return *client_; }

signals:
    void Progress(const std::string& StatusMsg);
    // Raised for a failed upload, and for a single message the server refused (the upload then goes
    // on; SendingFinished still ends it).
    void Failed(const std::string& FailString);
    void NoMailToSend();
    void SendingFinished();

private slots:
    void poSendMail_Connected();
    void poSendMail_ErrorConnecting();
    void poSendMail_Progress(long PercentComplete);
    void poSendMail_SendFailed(const std::string& Explanation);
    void poSendMail_SendSuccessful();
    void poSendMail_Status(const std::string& Status);
    void poSendMail_Disconnected();
    void poSendMail_MessageRefused(const std::string& Explanation);

private:
    struct Outgoing;   // the message being sent: its file and text

    void NextAccount();
    void Connect(int account);
    void Finish();
    void SendNextFile();
    // fileText: the outbox file as read (its envelope); rawMessage: the text to transmit.
    void SendSpooledMessage(const std::string& fileText, const std::string& rawMessage);
    bool AccountHasFiles(int account) const;
    // The outbox files in the order they were spooled, oldest first.
    void OldestFirst(std::vector<std::string>& names) const;
    bool StoreSentCopy(const std::string& fileText, const std::string& outboxName);

    cSHAREDSettings& settings_;
    std::unique_ptr<frmSendMailNew> client_;
    std::string outbox_, sentItems_;
    std::string server_, user_, password_;
    bool connected_ = false, sending_ = false, inFlight_ = false;
    bool haveList_ = false;
    bool authorisationOn_ = false;   // the account's "Authorisation Rqd"
    // The server's reply, with what to do about it where the settings can mend it.
    std::string Explained(const std::string& reply) const;
    std::vector<std::string> files_;
    std::vector<std::string> serversInClear_, loginsInClear_;
    int current_ = -1;       // index into files_ of the message being sent
    int account_ = -1;
    std::string currentText_;   // the outbox file as read
    std::map<int, long> nextCounter_;   // per account: the outbox counter after the last one this spooler took
};
