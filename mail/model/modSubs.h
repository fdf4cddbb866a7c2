#pragma once
// Taking addresses and names out of address text ("Name" <user@host>, user@host (comment), ...);
// the message store's folder paths; unique names for new message files.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QObject;

namespace modSubs {

// The bare address of one entry in lower case; empty for a blank entry.
std::string ExtractEmail(std::string entry);
// The display name of one entry, quotes and apostrophes removed.
std::string ExtractName(std::string entry);
// The domain of the entry's address, or the entry itself when it holds no address.
std::string ExtractDomain(std::string entry);
// Splits a ";"-separated list into parallel ";"-separated address and name lists, one item each
// per item of the input, in order. A name that is empty is replaced by the item's address.
void SplitAddresses(std::string list, std::string& addresses, std::string& names);


// ---- the message store's folders ----
// Set by the readers below (the shell runs them at start-up, the settings window through the
// setters); read by the whole program. Paths use '/' and end without one, except that the filter and
// data folders are kept exactly as the user typed them.
extern std::string MessageStorePath;
extern std::string InboxPath;
extern std::string OutboxPath;
extern std::string SentItemsPath;
extern std::string ArchivePath;
extern std::string DeletedPath;
extern std::string FilterFolderPath;
extern std::string DataFolderPath;
extern std::string FolderNamesFile;
extern std::string FolderListFile;

// Each reader takes its value from the paths settings store (store_settings::PathsStore), stores it
// back, sets the shared paths and creates the folders that are missing.
void ReadMessageFolder();
void ReadFilterFolder();
void ReadDataFolder();
void SetMessageFolder(const std::string& Path);
void SetFilterFolder(const std::string& Path);
void SetDataFolder(const std::string& Path);
// Clears what a program stopped part-way left in the store, from Root down through every folder:
// its own temporary files, stale and only by their exact names (platform::ClearStaleReplacements).
// One written in full that may be the only copy of a message takes the name it was written for; one
// cut off while it was written goes and is never a message. The log says which.
// `OnlyWriter`: no other copy of the program writes in the store (this one holds the instance lock),
// so every such file this process is not writing is a leftover, however young: a copy started again
// right after a crash or a kill clears what it left too, instead of passing over whatever is less
// than a minute old and never looking again.
// A sweep goes one folder at a time, each read once, so that it can run while the windows are up.
class StoreLeftovers {
public:
    explicit StoreLeftovers(const std::string& Root, bool OnlyWriter = false);
    // Sweeps the next folder; false when none was left.
    bool SweepNext();

private:
    std::vector<std::string> pending_;
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen_;   // a link back up is walked once
    bool onlyWriter_;
};
// The whole sweep at once.
void ClearStoreLeftovers(const std::string& Root, bool OnlyWriter = false);
// The sweep off the start's path: it begins `DelayMs` after the call, once the windows are up, and
// goes a folder at a time between the events of the event loop, so no window waits on the size of
// the store. `Done` runs when every folder is swept. It ends early with `Owner`. What it gives
// sweeps every folder still left at once (nothing once the sweep is over): a run that stores mail
// calls it first, so that no new message takes the name a whole leftover still waits to take.
std::function<void()> SweepStoreLeftoversLater(QObject* Owner, const std::string& Root, int DelayMs,
                                               std::function<void()> Done, bool OnlyWriter = false);
// The store folder a filter's destination names: filters write it from the store's root with
// separators of either kind around it ("\SpamBayes\"); the store itself for one that names none.
// A destination that names a place outside the store ("../x", a drive or network path) is not a
// store folder: it is refused where filters are stored or imported, and the inbox takes the mail.
bool FilterDestinationLeavesStore(const std::string& Destination);
std::string FilterDestinationPath(const std::string& Destination);

// ---- message file names ----
// The full path of a file that does not exist yet in Folder: the cleaned base name, a time stamp
// " (HHMMSS-YYMMDD)", a counter when that name is taken, and the extension. The file name is lower
// case for a read message and upper case for an unread one; the folder keeps its case.
std::string GetUnusedFilename(bool Read, const std::string& Folder, std::string BaseName, std::string Extension);

}  // namespace modSubs
