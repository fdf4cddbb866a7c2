#pragma once
// One support ticket of the store: its fields, its three files (ticket, details, comment), its
// published page, and its editing through the ticket editor with an optional acknowledgement mail.
#include <memory>
#include <string>
#include <vector>

#include "platform/Result.h"

class clsMessage;
class frmCMSTicket;
class QWidget;

class clsCMSTicket {
public:
    clsCMSTicket();
    ~clsCMSTicket();

    std::string sFromName;
    std::string sFromEmail;
    std::string sDesc;
    std::string sBodyText;
    std::string sComment;
    std::string sDate;          // send date of the source message
    bool bNotify = false;
    bool bClosed = false;
    std::vector<std::string> colInterested;
    std::string sCategory;
    std::string sType;
    std::string sVersion;
    long TicketNumber = 0;      // 0: not numbered yet
    int iPriority = 0;          // 1 to 9, 0 for none
    std::string TicketFilename;
    std::string DescFilename;
    std::string CommentsFilename;
    bool bNewTicket = false;

    // Stores the ticket: a new ticket takes the first free number from its own on and joins the
    // ticket list, and LastTicket follows it. Nothing is stored when the ticket file cannot be
    // written. Publishes the page afterwards.
    Result<void> Save();
    Result<void> Load(long LoadTicketNum);
    // Reads one ticket file and its two side files. Fails for a file that exists but cannot be read
    // and for a ticketnum, closed or notify value that is no number.
    Result<void> Loadfile(const std::string& LoadTicketFile);
    // Numbers a new ticket, shows the editor, stores the ticket and queues the acknowledgement when
    // asked, and the closing notice to the interested parties when the save closes the ticket with
    // notification ticked. True when the ticket was stored.
    bool Edit(QWidget* parent = nullptr);
    void LoadWithMessage(const clsMessage& cMessage, const std::string& ReplacementBody);
    // Writes the ticket's page into the store's Webpath folder when one is set.
    Result<void> PublishToWeb();

    // The page of this ticket made from a template (the values escaped for HTML, each placeholder
    // filled once; blank lines become <BR>).
    std::string FillPageTemplate(const std::string& Template) const;
    // The acknowledgement text with its [ticket] and [version] placeholders filled.
    std::string FillResponse(const std::string& Response) const;
    // The number as the store writes it in names ("12").
    std::string NumberText() const { return std::to_string(TicketNumber); }

    // While Edit runs: the editor window.
    frmCMSTicket* Editor() const { return editor_; }

private:
    // Writes the ticket's files (and for a new ticket its list line and counter).
    Result<void> StoreFiles();
    // Queues one response text (its placeholders filled, the query and the comment after it) to
    // each of the addresses, from the store's return address.
    Result<void> QueueResponse(const std::string& ResponseFile, const std::vector<std::string>& Recipients,
                               QWidget* parent);
    // The interested parties' addresses, each once; the owner's when none has one.
    std::vector<std::string> InterestedAddresses() const;
    frmCMSTicket* editor_ = nullptr;
};

// The tickets a list window shows, in list order.
class clsCMSTickets {
public:
    long TicketCount() const { return long(tickets_.size()); }
    std::shared_ptr<clsCMSTicket> cTicket(long Index) const { return tickets_.at(size_t(Index - 1)); }   // from 1
    void AddTicket(std::shared_ptr<clsCMSTicket> ticket) { tickets_.push_back(std::move(ticket)); }
    void Clear() { tickets_.clear(); }
    void Load() {}
    void Save() {}

private:
    std::vector<std::shared_ptr<clsCMSTicket>> tickets_;
};

// Users of the register, kept for the day the store has accounts of its own.
class clsCMSUser {
public:
    std::string strID, strEmail, strName;
    int iLevel = 0;
    std::string strPasswd;
};

class clsCMSUsers {
public:
    long UserCount() const { return long(users_.size()); }
    std::shared_ptr<clsCMSUser> cUser(long Index) const { return users_.at(size_t(Index - 1)); }
    void AddUser(std::shared_ptr<clsCMSUser> user) { users_.push_back(std::move(user)); }
    void Load() {}
    void Save() {}

private:
    std::vector<std::shared_ptr<clsCMSUser>> users_;
};

namespace modCMS {
// A new ticket from a message (Body replaces the message's text when not empty), edited and stored
// through the ticket editor. True when it was stored.
bool OpenTicketFromMessage(const clsMessage& Message, const std::string& Body, QWidget* parent = nullptr);
}
