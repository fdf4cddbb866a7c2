/*
 * Splits address entries such as "Name <addr>" into lowercase addresses, names and domains, and
 * sets up the message store's folder paths from the stored settings. ReadMessageFolder,
 * ReadFilterFolder and ReadDataFolder fill the namespace-wide path strings that other code reads
 * directly, so they must run before those paths are used; each Set function stores a new value and
 * re-runs its Read. StoreLeftovers walks a folder tree depth-first, one folder per SweepNext call,
 * clearing files left by a stopped program, and SweepStoreLeftoversLater spreads that walk over
 * timer ticks. GetUnusedFilename builds a time-stamped file name that is not yet on disk, and
 * remembers the last one it handed out so it can skip counters that are already taken.
 */
#include "mail/model/modSubs.h"

#include "mail/model/TextBits.h"

namespace modSubs {

using mail_text::ReplaceAll;
using mail_text::TrimSpaces;

std::string ExtractEmail(std::string entry) {
    if (TrimSpaces(entry).empty()) return {};
    std::string e;
    if (size_t lt = entry.find('<'); lt != std::string::npos) {
        e = std::string(TrimSpaces(std::string_view(entry).substr(lt + 1)));
        e = ReplaceAll(e, ">", "");
    } else {
        e = std::string(TrimSpaces(entry));
    }
    e = mail_text::Lower(e);
    e = ReplaceAll(e, " @", "@");
    e = ReplaceAll(e, "@ ", "@");
    if (size_t sp = e.find(' '); sp != std::string::npos) e.resize(sp);  // a trailing comment or name
    return e;
}

std::string ExtractName(std::string entry) {
    std::string n;
    size_t lt = entry.find('<');
    if (lt != std::string::npos && lt >= 1)
        n = std::string(TrimSpaces(std::string_view(entry).substr(0, lt)));
    else
        n = std::move(entry);
    std::string out;
    out.reserve(n.size());
    // Quote marks are dropped anywhere in the name, so "O'Brien" becomes "OBrien".
    for (char c : n)
        if (c != '"' && c != '\'') out.push_back(c);
    return out;
}

std::string ExtractDomain(std::string entry) {
    std::string email = ExtractEmail(entry);
    if (size_t at = email.find('@'); at != std::string::npos)
        return std::string(TrimSpaces(std::string_view(email).substr(at + 1)));
    // With no '@' the entry is returned as given, neither lowercased nor trimmed.
    return entry;
}

// Each ';'-separated item yields one address and one name, joined with ';' in the same order, so
// the two outputs always hold the same number of items. For example, "Ann <a@x>;b@y" gives
// addresses "a@x;b@y" and names "Ann;b@y", and a trailing ';' adds an empty item to both.
void SplitAddresses(std::string list, std::string& addresses, std::string& names) {
    addresses.clear();
    names.clear();
    if (list.empty()) return;
    size_t start = 0;
    while (true) {
        size_t semi = list.find(';', start);
        std::string item = list.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        std::string email = ExtractEmail(item);
        std::string name = ExtractName(item);
        addresses += email;
        names += name.empty() ? email : name;
        if (semi == std::string::npos) break;
        addresses += ';';
        names += ';';
        start = semi + 1;
    }
}

}  // namespace modSubs

// ---------------------------------------------------------------------------------------------
// Folder paths and message file names.

#include <sys/stat.h>

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "mail/model/StoreSettings.h"
#include "mail/model/modLoadSaveMsg.h"
#include "platform/CaseBlindPath.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "shared/ErrorTrap.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedText.h"

namespace modSubs {

// These stay empty until the matching Read functions run.
std::string MessageStorePath;
std::string InboxPath;
std::string OutboxPath;
std::string SentItemsPath;
std::string ArchivePath;
std::string DeletedPath;
std::string FilterFolderPath;
std::string DataFolderPath;
std::string FolderNamesFile;
std::string FolderListFile;

namespace {

constexpr const char* kModule = "modSubs";

// Only spaces and tabs count as blank.
bool Blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

// An empty folder value would put the store's files at the top of the file system; it is taken as a
// missing value instead, and the log says so.
std::string FolderValueOrDefault(const char* key, const std::string& fallback, const char* procedure) {
    // A missing key falls back silently, while a present but blank one falls back and writes a log
    // line; a non-blank value is used as stored.
    std::optional<std::string> v = store_settings::PathsValue(key);
    if (!v) return fallback;
    if (Blank(*v)) {
        SharedLog().AddAction(std::string(key) + " is empty; using " + fallback, procedure, kModule);
        return fallback;
    }
    return *v;
}

std::string ToUpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

}  // namespace

void ReadMessageFolder() {
    const std::string fallback = platform::ProgramFolder() + "/Messages";
    std::string root = cSharedFileSubs::RemoveSlashFromEnd(FolderValueOrDefault(store_settings::kMessageFolder, fallback, "ReadMessageFolder"));
    if (root.empty()) {
        // The value was the top of the file system itself.
        SharedLog().AddAction(std::string(store_settings::kMessageFolder) + " names no folder; using " + fallback,
                              "ReadMessageFolder", kModule);
        root = fallback;
    }
    MessageStorePath = root;
    // The chosen root is written back, so a missing or blank setting is replaced by the fallback
    // and later reads see that value as set.
    store_settings::StorePathsValue(store_settings::kMessageFolder, MessageStorePath);
    InboxPath = MessageStorePath + "/Inbox";
    OutboxPath = MessageStorePath + "/Outbox";
    SentItemsPath = MessageStorePath + "/Sent Items";
    ArchivePath = MessageStorePath + "/Archive";
    DeletedPath = MessageStorePath + "/Deleted";
    cSharedFileSubs& files = SharedFiles();
    // Each fixed folder is made when missing, and the list's order puts every parent before its
    // children: the root first, then SpamBayes before BayesOld.
    for (const std::string& f : {MessageStorePath, SentItemsPath, InboxPath, OutboxPath, DeletedPath, ArchivePath,
                                 MessageStorePath + "/SpamBayes", MessageStorePath + "/SpamBayes/BayesOld"})
        files.MkMissingDir(f);
}

void ReadFilterFolder() {
    // The fallback here is the program folder itself, and unlike the message root the trailing
    // slash is not removed.
    FilterFolderPath = FolderValueOrDefault(store_settings::kFilterFolder, platform::ProgramFolder(), "ReadFilterFolder");
    store_settings::StorePathsValue(store_settings::kFilterFolder, FilterFolderPath);
    SharedFiles().MkMissingDir(FilterFolderPath);
}

void ReadDataFolder() {
    DataFolderPath = FolderValueOrDefault(store_settings::kDataFolder, platform::ProgramFolder(), "ReadDataFolder");
    store_settings::StorePathsValue(store_settings::kDataFolder, DataFolderPath);
    SharedFiles().MkMissingDir(DataFolderPath);
    // Both ini paths hang off DataFolderPath, so FillMailFolders needs ReadDataFolder to have run
    // first.
    FolderNamesFile = DataFolderPath + "/foldernames.ini";
    FolderListFile = DataFolderPath + "/folderlist.ini";
}

// Path is stored as given, then ReadMessageFolder applies the blank fallback and the slash removal
// and stores the result again.
void SetMessageFolder(const std::string& Path) {
    store_settings::StorePathsValue(store_settings::kMessageFolder, Path);
    ReadMessageFolder();
}

void SetFilterFolder(const std::string& Path) {
    store_settings::StorePathsValue(store_settings::kFilterFolder, Path);
    ReadFilterFolder();
}

void SetDataFolder(const std::string& Path) {
    store_settings::StorePathsValue(store_settings::kDataFolder, Path);
    ReadDataFolder();
}

// The root is resolved once; pending_ is the stack of folders still to visit, and seen_ holds the
// device and inode pairs already visited.
StoreLeftovers::StoreLeftovers(const std::string& Root, bool OnlyWriter)
    : pending_{platform::ResolvePath(Root)}, onlyWriter_(OnlyWriter) {}

bool StoreLeftovers::SweepNext() {
    ErrorTrap trap("ClearStoreLeftovers", kModule);
    while (!pending_.empty()) {
        const std::string folder = std::move(pending_.back());
        pending_.pop_back();
        struct stat st;
        // A folder that cannot be stat'ed is skipped. The (device, inode) pair stops one folder
        // from being swept twice when it is reached through links, so a loop in the tree still
        // ends.
        if (::stat(folder.c_str(), &st) != 0 || !seen_.insert({st.st_dev, st.st_ino}).second) continue;
        Result<platform::LeftoverSweep> swept = platform::ClearStaleReplacements(folder, "*.EML", onlyWriter_);
        if (!swept) {
            trap(swept.error());
            // On a failed sweep the error is reported and true is returned: that folder's
            // subfolders are not queued, but the walk goes on with the rest.
            return true;
        }
        for (const std::string& name : swept.value().restored)
            SharedLog().AddAction("A file left half-done by a stopped program was kept as " + folder + "/" + name,
                                  "ClearStoreLeftovers", kModule);
        // Written in full, but another message took its name meanwhile: it is a message of its own.
        for (const auto& [leftover, taken] : swept.value().displaced) {
            // The kept name comes from modLoadSaveMsg::UnusedVariant of the taken path. A failed
            // move is reported and the leftover stays where it is.
            const std::string kept = modLoadSaveMsg::UnusedVariant(folder + "/" + taken);
            if (Result<void> moved = platform::MoveFile(folder + "/" + leftover, kept); !moved) {
                trap(moved.error());
                continue;
            }
            SharedLog().AddAction("A message left whole by a stopped program was kept as " + kept + ", since " +
                                      folder + "/" + taken + " holds another one",
                                  "ClearStoreLeftovers", kModule);
        }
        for (const std::string& name : swept.value().cut)
            SharedLog().AddAction("A copy of " + folder + "/" + name +
                                      " cut off by a stopped program was removed; it is no message",
                                  "ClearStoreLeftovers", kModule);
        // Subfolders go onto the stack, so the walk is depth-first. Each true return stands for
        // exactly one folder handled, and false comes only once the stack is empty.
        for (const std::string& sub : swept.value().folders) pending_.push_back(folder + "/" + sub);
        return true;
    }
    return false;
}

void ClearStoreLeftovers(const std::string& Root, bool OnlyWriter) {
    StoreLeftovers sweep(Root, OnlyWriter);
    // Runs the whole walk at once and blocks until every folder has been swept.
    while (sweep.SweepNext()) {
    }
}

std::function<void()> SweepStoreLeftoversLater(QObject* Owner, const std::string& Root, int DelayMs,
                                               std::function<void()> Done, bool OnlyWriter) {
    struct Later {
        std::string root;
        bool onlyWriter;
        std::function<void()> done;
        // The walk is built on the first Sweep call rather than when the timer is set, so the root
        // is resolved when sweeping starts.
        std::optional<StoreLeftovers> sweep;
        QPointer<QTimer> timer;
        bool over = false;
        // The next folder, or every one left; the end is told once.
        void Sweep(bool all) {
            // Once the end has been reached, later calls from the timer or from the returned
            // function do nothing, so Done runs exactly once.
            if (over) return;
            if (!sweep) sweep.emplace(root, onlyWriter);
            while (sweep->SweepNext())
                if (!all) return;
            over = true;
            // timer is a QPointer, so if Owner has already destroyed it, it reads null and is
            // skipped.
            if (timer) {
                timer->stop();
                timer->deleteLater();
            }
            if (done) done();
        }
    };
    // The timer's slot and the returned function share this state, so it lives as long as either
    // of them does.
    auto later = std::make_shared<Later>(Later{Root, OnlyWriter, std::move(Done), std::nullopt, nullptr, false});
    auto* timer = new QTimer(Owner);
    later->timer = timer;
    timer->setObjectName("TimerStoreLeftovers");
    // A negative delay counts as 0; only the first tick waits DelayMs.
    timer->setInterval(std::max(DelayMs, 0));
    // The timer is the context object, so the slot goes away with it, and deleteLater in Sweep
    // ends further ticks.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, later] {
        timer->setInterval(0);   // from now on one folder each time the event loop comes round
        later->Sweep(false);
    });
    timer->start();
    // The returned function finishes the whole remaining walk at once and calls Done unless it has
    // already run.
    return [later] { later->Sweep(true); };
}

// "/SpamBayes/" stays inside the store, while "//server/x", "~/x", "C:/x" and "a/../b" leave it;
// any ".." segment counts as leaving.
bool FilterDestinationLeavesStore(const std::string& Destination) {
    const std::string dest = platform::NormalizeSeparators(Destination);
    // One leading separator is how filters name the store's root ("/SpamBayes/"); two start a
    // network path, a drive letter or "~" names a place of its own.
    if (dest.rfind("//", 0) == 0 || dest.rfind("~", 0) == 0) return true;
    if (dest.size() >= 2 && dest[1] == ':' && std::isalpha(static_cast<unsigned char>(dest[0]))) return true;
    size_t start = 0;
    // Using <= also checks the last segment after the final '/', which is empty when dest ends in
    // '/'.
    while (start <= dest.size()) {
        size_t end = dest.find('/', start);
        if (end == std::string::npos) end = dest.size();
        if (std::string_view(dest).substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

std::string FilterDestinationPath(const std::string& Destination) {
    if (FilterDestinationLeavesStore(Destination)) {
        SharedLog().AddAction("Filter destination " + Destination + " is outside the message store; the message goes to the inbox",
                              "FilterDestinationPath", kModule);
        return InboxPath;
    }
    const std::string dest = platform::NormalizeSeparators(Destination);
    // Leading and trailing slashes are stripped: "/SpamBayes/" becomes MessageStorePath +
    // "/SpamBayes", and an empty or all-slash destination names the root.
    const size_t first = dest.find_first_not_of('/');
    if (first == std::string::npos) return MessageStorePath;
    return MessageStorePath + "/" + dest.substr(first, dest.find_last_not_of('/') + 1 - first);
}

namespace {
// The name the naming routine handed out last. Every counter below its counter was taken when it
// searched, so while that file stands, the next search for the same name in the same folder starts
// after it: many messages of one subject stored or moved within one second find their names without
// trying again every counter handed out before them in that second.
struct HandedOut {
    std::string folder, base, stamp, extension;
    // -1 means no name has been handed out yet.
    long counter = -1;
    std::string path;   // as handed out: the file the caller writes bears this very name
};
HandedOut& LastHandedOut() {
    static HandedOut last;
    return last;
}
}  // namespace

std::string GetUnusedFilename(bool Read, const std::string& Folder, std::string BaseName, std::string Extension) {
    if (!Extension.empty() && Extension[0] != '.') Extension.insert(0, ".");
    // Everything from the last '(' on is cut: "Plan (2)" becomes "Plan ".
    if (size_t p = BaseName.rfind('('); p != std::string::npos) BaseName.erase(p);
    SharedText().RemoveNonAlphaNumeric(BaseName);
    BaseName = std::string(TrimSpaces(BaseName));
    if (BaseName.empty()) BaseName = "message";
    // The stamp is taken to the second, so a name handed out in an earlier second never matches
    // and counters restart at 0.
    const std::string stamp = platform::NowToTheSecond().toString(" (HHmmss-yyMMdd)").toStdString();

    const std::string folder = cSharedFileSubs::AddSlashIfMissing(Folder);
    cSharedFileSubs& files = SharedFiles();
    HandedOut& last = LastHandedOut();
    long counter = 0;
    // The shortcut holds only when every part matches and the last file still exists. If the
    // caller never wrote that file, or it was removed, the search starts again from 0.
    if (last.counter >= 0 && last.folder == folder && last.base == BaseName && last.stamp == stamp &&
        last.extension == Extension && files.FileExists(last.path))
        counter = last.counter + 1;
    std::string name;
    bool cut = false;
    for (;; ++counter) {
        // A long subject is cut so the whole name fits the file system; the time stamp, the counter
        // and the extension always stay.
        const std::string tail = stamp + (counter ? " " + std::to_string(counter) : std::string()) + Extension;
        name = mail_text::Lower(platform::FitFileName(BaseName, tail));
        // The name counts as cut when the fitted name is shorter than base plus tail, and this is
        // logged once after the loop.
        cut = cut || name.size() < BaseName.size() + tail.size();
        if (!files.FileExists(folder + name)) break;
    }
    if (cut) SharedLog().AddAction("Name too long for a file, cut to " + name, "GetUnusedFilename", kModule);
    // With Read true the lowercase name is kept; with Read false its ASCII letters are made upper
    // case.
    std::string path = folder + (Read ? name : ToUpperAscii(name));
    // The remembered path is the exact one returned, so the next call's FileExists check looks at
    // the file the caller wrote.
    last = HandedOut{folder, BaseName, stamp, Extension, counter, path};
    return path;
}

}  // namespace modSubs
