#pragma once
// The folder cache: one record per message file of a folder, kept in the folder as cache.xml so the
// folder can be listed without opening every message. Each fill brings the records up to date with
// the folder's files by file date: records of changed or vanished files are dropped, new and changed
// files are read (headers only).
#include <QDateTime>
#include <cstdint>
#include <memory>
#include <string>

#include "mail/model/MessageCollection.h"

class clsMessage;
class StatusTextParent;

class clsCache {
public:
    // The records, keyed by file name (no folder), in the order they were added.
    MessageCollection MailCol;

    bool CacheFilling() const { return filling_; }
    bool CacheFilled() const { return filled_; }
    const std::string& Path() const { return folderPath_; }   // ends with '/'; empty before a fill
    const std::string& MailFolderName() const { return folderName_; }

    // With bDeleteDiskCache the cache file is erased, otherwise written when it changed; then the
    // cache forgets its records and its folder.
    void Clear(bool bDeleteDiskCache);
    // Fills the records for DiskPath from cache.xml and the folder's files; progress texts go to
    // ParentForm's status bar.
    void FillCache(StatusTextParent* ParentForm, const std::string& MailFolderName, const std::string& DiskPath);
    int32_t Count() const { return MailCol.Count(); }
    // From 1; beyond Count a new empty record; below 1 nothing (logged).
    std::shared_ptr<clsMessage> Item(int Index);

    // A record whose file name is already held leaves the cache unchanged.
    void AddNewMsg(std::shared_ptr<clsMessage> cMessage, bool SuppressDuplicates = false);
    void RemoveMsg(const clsMessage& cMessage);
    // A full path or a bare file name; only the part after the last separator counts.
    void RemoveByFilename(const std::string& MsgFilename);
    // Many at once, in one pass over the cache (one at a time, each removal shifts the rest).
    void RemoveByFilenames(const std::vector<std::string>& MsgFilenames);
    void MarkMsgReadUnread(const std::string& MsgFilename, bool AsRead);
    void MarkMsgPriority(const std::string& MsgFilename, bool AsHigh);
    void MarkMsgRepliedOrNot(const std::string& MsgFilename, bool Replied);
    void ChangeTags(const std::string& MsgFilename, const std::string& NewTags);

    // Writes cache.xml when the records changed (or always with EvenIfUnchanged), unless the run has
    // caching switched off.
    void WriteCache(bool EvenIfUnchanged);

    static constexpr const char* kCacheFileName = "cache.xml";
    // Raised whenever records read from unchanged files would read otherwise: a cache of an older
    // version is rebuilt from the files once (4: headers are read to their end, not their first
    // 10,000 bytes, and a letter's own colon lines are no part of its header). An older program
    // still reads a newer cache.
    static constexpr int kCacheVersion = 4;

private:
    struct Listing;
    void ReadCacheFile(const Listing& listing);
    void Progress(const std::string& text);
    void Pump();
    std::string CacheFile() const { return folderPath_ + cacheFileName_; }
    std::shared_ptr<clsMessage> Record(const std::string& msgFilename) const;

    bool changed_ = false;
    bool filling_ = false;
    bool filled_ = false;
    bool progressFailed_ = false;
    bool listFailed_ = false;  // the last fill could not list the folder
    std::string folderPath_;
    std::string folderName_;
    std::string cacheFileName_;
    StatusTextParent* parent_ = nullptr;
};
