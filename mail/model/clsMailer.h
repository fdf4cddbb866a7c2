#pragma once
// The folder populator: walks the mail folders and lists the messages of one folder, telling the
// mailer window what to show through its signals. It knows nothing of the window's controls.
#include <QObject>
#include <QDate>
#include <cstdint>
#include <memory>
#include <string>

#include "mail/model/MessageRef.h"
#include "platform/Collection.h"
#include "shared/cSHAREDSubs.h"

class clsMessage;
class clsCache;

class clsMailer : public QObject {
    Q_OBJECT
public:
    explicit clsMailer(QObject* parent = nullptr);
    ~clsMailer() override;

    // True while a message listing runs.
    bool AddingMessages = false;
    // Every distinct tag met in the folder being listed (keys without regard to case).
    platform::Collection<std::string> TagsSeen;

    // Ends a running listing at its next check.
    void StopPopulating();
    // The folder tree; with ForceReload the folder list files are made again from the disk.
    void PopulateFolders(bool ForceReload);
    // A folder's messages from its filled cache (from its files when searching).
    void PopulateFromCache(clsCache& Cache, bool UnreadOnly, bool HighOnly, const std::string& TagFilter,
                           const std::string& SearchString);
    // A folder's messages from its message files; MessageFolder ends with a separator.
    void PopulateMessageList(const std::string& MessageFolder, bool UnreadOnly, bool HighOnly,
                             const std::string& TagFilter, const std::string& SearchString);
    void AddToSeenTags(const std::string& Tags);
    // The quick filter: the text (case-blind, any run of blanks as one) in the subject, sender,
    // recipients or header block.
    static bool MatchesSearch(const clsMessage& Message, const std::string& SearchString);

    // Makes foldernames.ini and folderlist.ini in the data folder from the folders on disk.
    static void GenerateFolderIni();

signals:
    void ClearFolders();
    void AddFolder(const std::string& NodeText, const std::string& ParentNodeText, const std::string& DiskPath);
    void FinishedAddingFolders();
    void ClearMessages();
    // A row of a cache's listing stays unmade: its values are read from the cache file's text.
    void AddMessage(const MessageRef& cMessage, qint32 CurrentNumber, qint32 TotalCount);
    void SomeUnreadMessages();
    void NoUnreadMessages();
    void FinishedAddingMessages(qint32 UnreadCount, qint32 MostRecentUnread);
    void FolderMessageCount(qint32 MessageCount);

private:
    struct Listing;
    void ComputeAgeCutoffs();
    // False when the listing must end (stopped, or a newer listing has begun meanwhile).
    bool HandleMessage(MessageRef& rec, long number, long total, bool unreadOnly, bool highOnly,
                       const std::string& tagFilter, const std::string& searchString, Listing& state);
    // The closing events of a listing that ran to its end; false when a newer listing took over.
    bool EndListing(const Listing& state, bool ended);

    bool stop_ = false;
    unsigned long generation_ = 0;   // counts listings; a listing waiting in a pump sees it move on
    QDate cutoff_[3];
    cSHAREDSubs subs_;
};
