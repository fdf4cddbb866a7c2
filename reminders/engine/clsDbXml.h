#pragma once
// One event store: its events in memory, loaded from and saved to one event file as a whole. The
// three long-lived stores (local, expired, shared) and the month view's stores are all of this class.
#include <QDateTime>
#include <memory>
#include <string>
#include <vector>

#include "reminders/engine/clsEvent.h"

class clsDbXml {
public:
    clsDbXml();

    // The events themselves, shared with the windows and the engine, which change them in place.
    std::vector<EventPtr> AllEvents;
    bool IsEventsDB = false;   // every save publishes the user's shared events
    bool IsSharedDB = false;   // loading drops events meant for others and maps categories
    bool IsExpiredDB = false;

    void SetDBFilename(const std::string& Filename) { storeFilename_ = Filename; }
    const std::string& DBFilename() const { return storeFilename_; }
    // Whether the file (after LoadMultiple: any listed file) was written since it was last loaded or saved.
    bool DatabaseChanged() const;
    void LoadDBIfChanged(const std::string& vDBName);
    void LoadDB(const std::string& vDBName, bool NoClear = false, bool ReadOnly = false);
    // Rewrites the file from AllEvents; false when the new file could not be written (the old one stays).
    bool SaveDB();
    long RecordCount() const { return static_cast<long>(AllEvents.size()); }
    void DeleteRecord(const std::string& IDCode);
    EventPtr ReadEvent(const std::string& IDCode) const;
    void StoreRecord(const EventPtr& cEvent, bool ForceNewId = false);
    Result<void> WipeDiskFile();
    void WipeRecordsByOwner(const std::string& Owner);
    void SetAllToSingleUser();
    void WipeAllButThisOwner(const std::string& Owner);
    void RenameOwner(const std::string& OldOwner, const std::string& NewOwner);
    // Rebuilds the store from the shared files of the users named in the user list.
    void LoadMultiple(const std::string& ListFile);

    // The event file's text for the events not marked deleted, and one event's block.
    std::string FileText() const;
    static std::string TransferObjectToXML(const clsEvent& e);
    // A new event from one block's text; unreadable values are logged and keep their initial value.
    static EventPtr TransferXMLToObject(const std::string& block);

    const std::vector<std::string>& FileList() const { return fileList_; }
    const std::vector<QDateTime>& FileDateList() const { return fileDateList_; }

private:
    std::string UniqueIDCode() const;
    // Whether a file that gave no event is an empty store (the declaration alone, or blank).
    static bool LooksLikeEventFile(const std::string& text);
    // Moves an unreadable store file out of the way under a dated name, so it is never saved over.
    void SetAside(const std::string& file);
    long SeekEventIndex(const std::string& IDCode) const;  // 0-based; -1 when absent

    std::string storeFilename_;
    std::vector<std::string> fileList_;
    std::vector<QDateTime> fileDateList_;  // a null date: the file was missing
    QDateTime storeFileDate_;
    bool multiFile_ = false;
};

using DbPtr = std::shared_ptr<clsDbXml>;

namespace zorbel {
// User IDs name files in the shared folder: only letters, digits, "_", "-" and "." may make them up,
// and they may not start with ".".
bool IsValidUserId(const std::string& id);
// "Shared_" + ID + ".xml" as a file-system name.
std::string SharedFileName(const std::string& id);
// Draws a six-digit event code from the component's one seeded generator.
std::string RandomIDCode();
// The code for a draw r with 0 <= r < 1: r times 100000 rounded to a whole number, six digits with
// zeros in front, so codes run from "000000" to "100000".
std::string IDCodeFromFraction(double r);
}  // namespace zorbel
