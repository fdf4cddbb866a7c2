/*
 * Writes the folder list files and lists folders and messages to the mailer window, through
 * signals only. Each message listing (from a filled cache or from the folder's .EML files) takes a
 * new generation number, clears the window, computes the three age cutoffs, then passes every
 * record through HandleMessage and ends with EndListing. Window events run during the pumps, so a
 * handler may call StopPopulating or begin another listing. A listing that sees generation_ move
 * on stops at once and leaves the window to the newer one.
 */
#include "mail/model/clsMailer.h"

#include <QCoreApplication>
#include <algorithm>
#include <vector>

#include "mail/model/StoreSettings.h"
#include "platform/CodePage.h"
#include "mail/model/TextBits.h"
#include "mail/model/clsCache.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modSubs.h"
#include "platform/CaseBlindPath.h"
#include "platform/Clock.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedDateSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace {
constexpr const char* kModule = "clsMailer";
// Row colours, from the lightest grey for the oldest messages to green for the newest;
// HandleMessage picks one by comparing the receive date with cutoff_.
constexpr int32_t kLightGrey = 0xA7A7A7, kGrey = 0x808080, kDarkGrey = 0x595959, kGreen = 0x008000;

void PumpOnce() { SharedDelay().newDoEvents(); }
void PumpThrottled() { SharedDelay().RegularDoEvents(); }
}  // namespace

// State of one listing: the generation it was started under, its unread count, the newest unread
// day (as a DayNumber), and whether SomeUnreadMessages was already sent.
struct clsMailer::Listing {
    unsigned long generation = 0;
    long unread = 0;
    long newestUnread = 0;
    bool metUnread = false;
};

clsMailer::clsMailer(QObject* parent) : QObject(parent) {}
clsMailer::~clsMailer() { TagsSeen.Clear(); }

void clsMailer::StopPopulating() { stop_ = true; }

// Splits on commas and takes the piece after the last one too; empty pieces are skipped, so "a,,b"
// adds "a" and "b", and "" adds nothing.
void clsMailer::AddToSeenTags(const std::string& Tags) {
    size_t from = 0;
    while (from <= Tags.size()) {
        size_t comma = Tags.find(',', from);
        if (comma == std::string::npos) comma = Tags.size();
        std::string piece = Tags.substr(from, comma - from);
        if (!piece.empty() && !TagsSeen.Exists(piece)) TagsSeen.Add(piece, piece);
        from = comma + 1;
    }
}

void clsMailer::GenerateFolderIni() {
    ErrorTrap trap("GenerateFolderIni", kModule);
    cSharedFileSubs& files = SharedFiles();
    FileNameList found;
    files.FillFoldersRecursed(modSubs::MessageStorePath, "", found);
    std::vector<std::string> paths;
    paths.reserve(size_t(found.Count()));
    for (const std::string& p : found) paths.push_back(cSharedFileSubs::AddSlashIfMissing(platform::NormalizeSeparators(p)));
    // Byte order: a folder sorts before the folders below it.
    std::stable_sort(paths.begin(), paths.end());

    std::string names, list;
    // foldernames takes two lines per folder, its name and then its parent's name. For
    // "Work/Clients/" that is "Clients" and "Work"; a top-level folder's parent is "Folders", the
    // root node. folderlist takes the full path.
    for (const std::string& p : paths) {
        std::vector<std::string> parts;
        size_t from = 0;
        while (from < p.size()) {
            size_t slash = p.find('/', from);
            if (slash == std::string::npos) slash = p.size();
            if (slash > from) parts.push_back(p.substr(from, slash - from));
            from = slash + 1;
        }
        // A path made only of separators has no name and is left out of both files.
        if (parts.empty()) continue;
        names += parts.back() + "\r\n";
        names += (parts.size() == 1 ? std::string("Folders") : parts[parts.size() - 2]) + "\r\n";
        list += p + "\r\n";
    }
    if (!files.WriteTextFile(modSubs::FolderNamesFile, names)) trap(files.LastError());
    if (!files.WriteTextFile(modSubs::FolderListFile, list)) trap(files.LastError());
}

void clsMailer::PopulateFolders(bool ForceReload) {
    // A failure goes to the log at once, and the window still hears that the walk is over.
    auto fail = [this](const RunError& err) {
        SharedLog().LogError(err, "PopulateFolders", kModule);
        emit FinishedAddingFolders();
    };
    emit ClearFolders();
    cSharedFileSubs& files = SharedFiles();
    if (modSubs::FolderNamesFile.empty() || modSubs::FolderListFile.empty()) {
        fail(MakeError(errs::BadFileName));
    } else {
        if (ForceReload) {
            files.EraseFile(modSubs::FolderNamesFile);
            files.EraseFile(modSubs::FolderListFile);
        }
        // Only a missing names file makes both files again; a missing list file alone does not.
        if (!files.FileExists(modSubs::FolderNamesFile)) GenerateFolderIni();
    }

    // The root comes first so that the top-level folders read from the file can name "Folders" as
    // their parent.
    emit AddFolder("Folders", "", modSubs::MessageStorePath);

    std::string text;
    // A read failure is logged only when the file exists; a missing file leaves text empty, so
    // only the root is listed.
    if (!modSubs::FolderNamesFile.empty() && !files.LoadTextFile(modSubs::FolderNamesFile, text, file_bounds::kList) &&
        files.FileExists(modSubs::FolderNamesFile))
        fail(files.LastError());
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t eol = text.find("\r\n", from);
        if (eol == std::string::npos) eol = text.size();
        lines.push_back(text.substr(from, eol - from));
        from = eol + 2;
    }
    // The lines are taken in pairs (name, parent). A pair whose name is blank is skipped, and an
    // odd last line gets an empty parent.
    for (size_t i = 0; i < lines.size(); i += 2) {
        if (mail_text::TrimSpaces(lines[i]).empty()) continue;
        emit AddFolder(lines[i], i + 1 < lines.size() ? lines[i + 1] : std::string(), "");
    }
    emit FinishedAddingFolders();
}

void clsMailer::ComputeAgeCutoffs() {
    const QDate today = platform::Now().date();
    // cutoff_[i] is AgeDays(i) days before today; these three dates split the receive dates into
    // the four colour bands.
    for (int i = 0; i < 3; ++i) cutoff_[i] = today.addDays(-store_settings::AgeDays(i));
}

namespace {
// Runs of blanks, tabs and line breaks read as one blank: a phrase matches across a folded header
// line and however the sender spaced it.
std::string Squeezed(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool blank = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = true;
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    if (blank) out += ' ';
    return out;
}
}  // namespace

bool clsMailer::MatchesSearch(const clsMessage& msg, const std::string& searchString) {
    const std::string wanted = Squeezed(searchString);
    // The header block as sent holds encoded words ("=?utf-8?Q?aus_M...?="): the decoded fields are
    // what the user sees in the list and types.
    for (const std::string* field : {&msg.Subject(), &msg.From(), &msg.To_Email(), &msg.CC(), &msg.Headers()})
        if (systext::ContainsNoCase(Squeezed(*field), wanted)) return true;
    return false;
}

bool clsMailer::HandleMessage(MessageRef& rec, long number, long total, bool unreadOnly, bool highOnly,
                              const std::string& tagFilter, const std::string& searchString, Listing& state) {
    const RecordFlags flags = rec.Flags();
    // Returning true skips the record but keeps the listing going. With unreadOnly set, highOnly
    // is not checked; on its own, highOnly lets through only unread high-priority records.
    if (unreadOnly && flags.read) return true;
    if (highOnly && !unreadOnly && (flags.read || !flags.highPriority)) return true;

    const bool unread = !flags.read;
    std::string receiveDate = rec.Text(RecordText::ReceiveDate);
    if (unread && receiveDate.empty()) {
        // The record itself takes the file's date, as every later reader of it should see.
        clsMessage& msg = *rec;
        const std::string file = msg.Filename();
        const QDateTime when = file.empty() ? platform::Now() : SharedFiles().FileDate(file);
        msg.setReceiveDate(when.toString("yyyy-MM-dd HH:mm:ss").toStdString());
        receiveDate = msg.ReceiveDate();
    }
    const QDate received = modMailSubs::DayOf(receiveDate);
    if (unread) {
        ++state.unread;
        // The newest unread day is kept as a day number; a date that cannot be read is counted as
        // unread but sets no day.
        if (received.isValid() && DayNumber(received) > state.newestUnread) state.newestUnread = DayNumber(received);
    }

    // A record with no readable date stays light grey. Otherwise a date before cutoff_[0] is light
    // grey, one up to cutoff_[1] grey, one up to cutoff_[2] dark grey, and anything later green.
    int32_t colour = kLightGrey;
    if (received.isValid()) {
        if (received < cutoff_[0]) colour = kLightGrey;
        else if (received <= cutoff_[1]) colour = kGrey;
        else if (received <= cutoff_[2]) colour = kDarkGrey;
        else colour = kGreen;
    }
    rec.SetColour(colour);

    if ((tagFilter.empty() || clsMessage::TagsPass(rec.Text(RecordText::Tags), tagFilter)) &&
        (searchString.empty() || MatchesSearch(*rec, searchString)))
        emit AddMessage(rec, int32_t(number), int32_t(total));
    // Handlers of AddMessage may have begun a newer listing; a stale listing must not send
    // SomeUnreadMessages into the new one's window.
    if (state.generation != generation_) return false;

    // SomeUnreadMessages is sent once per listing, at its first unread record that passes the read
    // and priority checks.
    if (unread && !state.metUnread) {
        state.metUnread = true;
        emit SomeUnreadMessages();
    }
    return state.generation == generation_;
}

bool clsMailer::EndListing(const Listing& state, bool ended) {
    if (state.generation != generation_) return false;  // a newer listing owns the window now
    if (ended) {
        if (!state.metUnread) emit NoUnreadMessages();
        emit FinishedAddingMessages(int32_t(state.unread), int32_t(state.newestUnread));
    }
    if (state.generation != generation_) return false;  // a handler of those events started one
    // AddingMessages is cleared only by the listing that still owns the window; a newer one keeps
    // it set.
    AddingMessages = false;
    return true;
}

void clsMailer::PopulateFromCache(clsCache& Cache, bool UnreadOnly, bool HighOnly, const std::string& TagFilter,
                                  const std::string& SearchString) {
    if (!SearchString.empty()) {
        // Records read back from cache.xml keep no header block to search in.
        PopulateMessageList(Cache.Path(), UnreadOnly, HighOnly, TagFilter, SearchString);
        return;
    }
    Listing state;
    // Bumping generation_ here is what makes an older listing, still waiting in a pump, stop at
    // its next check.
    state.generation = ++generation_;
    subs_.BusyBGmouse();
    stop_ = false;
    AddingMessages = true;
    emit ClearMessages();
    emit FolderMessageCount(Cache.Count());
    TagsSeen.Clear();
    ComputeAgeCutoffs();

    // ended stays true only if every record was handled; a break makes EndListing send no closing
    // events.
    bool ended = true;
    // A copy: window handlers run during the pumps and may change the cache. Records not made yet
    // stay so: a row reads its values from the cache file's text.
    std::vector<MessageRef> records = Cache.MailCol.Refs();
    const long total = long(records.size());
    long n = 0;
    for (MessageRef& rec : records) {
        ++n;
        // Checked before each record, because the previous record's pump may have run
        // StopPopulating or a newer listing.
        if (stop_ || state.generation != generation_) {
            PumpThrottled();
            ended = false;
            break;
        }
        AddToSeenTags(rec.Text(RecordText::Tags));
        if (!HandleMessage(rec, n, total, UnreadOnly, HighOnly, TagFilter, SearchString, state) || stop_) {
            PumpThrottled();
            ended = false;
            break;
        }
        // Events are pumped every 50 records, so the window stays responsive without pumping at
        // each row.
        if (n % 50 == 0) PumpThrottled();
    }
    // On false a newer listing owns the window, and the mouse cursor is left to it.
    if (!EndListing(state, ended)) return;
    PumpOnce();
    subs_.NormalMouse();
}

void clsMailer::PopulateMessageList(const std::string& MessageFolder, bool UnreadOnly, bool HighOnly,
                                    const std::string& TagFilter, const std::string& SearchString) {
    ErrorTrap trap("PopulateMessageList", kModule);
    Listing state;
    state.generation = ++generation_;
    stop_ = false;
    AddingMessages = true;
    emit ClearMessages();
    subs_.BusyBGmouse();
    TagsSeen.Clear();
    ComputeAgeCutoffs();

    const std::string folder = cSharedFileSubs::AddSlashIfMissing(platform::ResolvePath(MessageFolder));
    std::vector<platform::DirEntry> entries;
    platform::ListOptions options;
    options.removeStaleReplacements = true;  // left by a program killed while it saved in this folder
    // A failed listing is logged and leaves entries empty, so the window gets a count of 0 and an
    // empty, finished listing.
    if (auto listed = platform::ListFolder(folder, "*.EML", options); listed) entries = std::move(listed.value());
    else trap(listed.error());
    // Folders whose names match the pattern are not messages and are dropped before the total is
    // counted.
    std::erase_if(entries, [](const platform::DirEntry& e) { return e.facts.isFolder; });
    const long total = long(entries.size());
    emit FolderMessageCount(int32_t(total));

    // The signals above run window handlers, which may already have stopped this listing or begun
    // another; then no file is read at all.
    bool ended = !stop_ && state.generation == generation_;
    long n = 0;
    for (size_t i = 0; ended && i < entries.size(); ++i) {
        ++n;
        if (stop_ || state.generation != generation_) {
            PumpThrottled();
            ended = false;
            break;
        }
        MessageRef rec = modLoadSaveMsg::ReadMessageWithFacts(folder + entries[i].name, true, entries[i].facts);
        AddToSeenTags(rec->Tags());
        if (!HandleMessage(rec, n, total, UnreadOnly, HighOnly, TagFilter, SearchString, state) || stop_) {
            PumpThrottled();
            ended = false;
            break;
        }
        // Here events are pumped every 50 files with PumpOnce, where the cache listing uses
        // PumpThrottled.
        if (n % 50 == 0) PumpOnce();
    }
    if (!EndListing(state, ended)) return;
    subs_.NormalMouse();
}
