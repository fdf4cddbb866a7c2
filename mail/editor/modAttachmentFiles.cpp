#include "mail/editor/modAttachmentFiles.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <vector>
#include <QSet>
#include <sys/stat.h>

#include "mail/editor/frmAttachWarning.h"
#include "mail/editor/frmEmail.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modAttachments.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modSubs.h"
#include "mail/model/TextBits.h"
#include "platform/CaseBlindPath.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedFileSubs.h"
#include "shared/ui/cSHAREDcDlg.h"
#include "shared/ui/cSHAREDcDlgG.h"

namespace modAttachments {

namespace {

constexpr const char* kModule = "modAttachments";
// Room in a name of 255 bytes for " (n)" however many copies there are.
constexpr qsizetype kNameBytes = 200;

// A new message window for each message; it deletes itself when closed.
void ShowInNewWindow(std::shared_ptr<clsMessage> message) { (new frmEmail)->ReadMessage(std::move(message)); }

MessageViewer& Viewer() {
    static MessageViewer viewer = ShowInNewWindow;
    return viewer;
}

// Whether the desktop names a program for the file's kind. Where the desktop's own tool is not there
// to ask, the opener's answer decides.
bool DesktopHasOpenerFor(const std::string& path) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty()) return true;
    const QString type = QMimeDatabase().mimeTypeForFile(QFile::decodeName(path.c_str())).name();
    QProcess query;
    query.start(tool, {QStringLiteral("query"), QStringLiteral("default"), type});
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return true;
    }
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

bool OpenOnDesktop(const std::string& path) {
    constexpr long kOpened = 42;
    return DesktopHasOpenerFor(path) && SharedFiles().RunFile(path) == kOpened;
}

DocumentOpener& Opener() {
    static DocumentOpener opener = OpenOnDesktop;
    return opener;
}

std::unique_ptr<QTemporaryDir>& ViewingDir() {
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

// A folder of its own for one opened part inside the viewing folder: a page's other parts keep
// their own names beside it, and a second opening never meets the first one's files.
std::string NewViewingSubfolder() {
    const std::string root = ViewingFolder();
    if (root.empty()) return {};
    QTemporaryDir sub(QFile::decodeName(root.c_str()) + QStringLiteral("/open-XXXXXX"));
    if (!sub.isValid()) return {};
    sub.setAutoRemove(false);
    const QByteArray path = QFile::encodeName(sub.path());
    return std::string(path.constData(), size_t(path.size()));
}

// The program's own files in its store and program folders, and the libraries it loads, in lower
// case. A store may be set up in the program folder, so a part named like any of them must not
// take its place.
const char* const kStoreFiles[] = {"sig.txt",        "cache.xml",          "unread.tag",
                                   "lastmsg.tag",    "showunreadonly.tag", "showunreadhighonly.tag",
                                   "corvex.ini",     "paths.ini",          "components.reg",
                                   "contacts.txt",   "log.txt",            "msglog.txt",
                                   "libglint2.so",   "libglint.so",        "libhash.so",
                                   "libzorbellib.so",
                                   "rules.txt",      "localrules.txt",     "ignore.txt",
                                   "blocked.txt",    "blockeddomains.txt", "blockedrecipdomains.txt",
                                   "blockedrecip.txt", "foldernames.ini",  "folderlist.ini",
                                   "hashtable.dat",  "hashgood.dat",       "hashbad.dat",
                                   "blacklistedwords.txt", "components.ini"};

bool Named(const clsMimeType& part) { return !part.Filename.empty(); }

std::string Join(const std::string& folder, const QString& name) {
    const QByteArray bytes = QFile::encodeName(name);
    return cSharedFileSubs::RemoveSlashFromEnd(folder) + "/" + std::string(bytes.constData(), size_t(bytes.size()));
}

// Saved attachments never run: whatever mode a replaced file had, the execute bits go.
void ClearExecuteBits(const std::string& onDisk) {
    struct stat st {};
    if (::lstat(onDisk.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) ::chmod(onDisk.c_str(), st.st_mode & ~mode_t(S_IXUSR | S_IXGRP | S_IXOTH) & 07777);
}

// onDisk: a path found free in its folder's listing (see FreeNames), not looked up again.
void WriteBytes(const std::string& path, std::string_view body, std::string_view encoding, bool onDisk) {
    const std::string target = onDisk ? path : platform::ResolvePath(path);
    WriteFile(target, body, encoding, true);
    ClearExecuteBits(target);
}

void WritePart(const std::string& path, const clsMimeType& part, bool onDisk = false) {
    WriteBytes(path, part.Content, part.Encoding, onDisk);
}

// The part's name cleaned as SafeAttachmentName does it, "" when nothing is left.
QString CleanName(const std::string& Name);

// The names of one folder, read once, and those handed out since: parts saved into a folder of
// thousands of files find their free names without reading the folder again for each.
class FreeNames {
public:
    explicit FreeNames(const std::string& folder) : folder_(platform::ResolvePath(folder)) {
        platform::ListOptions options;
        options.birthTime = false;
        if (auto listed = platform::ListFolder(folder_, "*", options); listed.ok())
            for (const platform::DirEntry& e : listed.value()) taken_.insert(Fold(e.name));
    }
    // The path to write a part named Name to: its clean name, or "name (n).ext" with the first n that
    // names nothing in the folder (in any letter case) when the name is taken or is one of the
    // store's own files; "attachment n" when the name cleans to nothing.
    std::string Take(const std::string& Name) {
        const QString name = CleanName(Name);
        if (name.isEmpty()) {
            for (;;) {
                const QString candidate = QStringLiteral("attachment %1").arg(++unnamed_);
                if (Free(candidate)) return Use(candidate);
            }
        }
        if (!IsStoreFileName(platform::ToSystemText(name)) && Free(name)) return Use(name);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot > 0 ? name.left(dot) : name;
        const QString ext = dot > 0 ? name.mid(dot) : QString();
        // Names only ever join the taken ones, so every number below the one a name last got stays
        // taken: the next part of that name is numbered from there on. Thousands of parts whose names
        // clean to one (long names shortened alike) otherwise tried every number before theirs.
        int& n = next_[Fold(name)];
        for (n = std::max(n, 1);; ++n) {
            const QString candidate = stem + QStringLiteral(" (%1)").arg(n) + ext;
            if (Free(candidate)) return Use(candidate);
        }
    }

private:
    static QString Fold(std::string_view name) {
        return QFile::decodeName(QByteArray(name.data(), qsizetype(name.size()))).toCaseFolded();
    }
    static QString Fold(const QString& name) { return name.toCaseFolded(); }
    bool Free(const QString& name) const { return !taken_.contains(Fold(name)); }
    std::string Use(const QString& name) {
        taken_.insert(Fold(name));
        return Join(folder_, name);
    }

    std::string folder_;
    QSet<QString> taken_;   // folded names
    QHash<QString, int> next_;   // folded name -> the number its next numbered form starts from
    int unnamed_ = 0;
};

std::string DecodedContent(const clsMimeType& part) {
    if (part.Encoding == "base64") return DecodeBase64Exact(part.Content);
    if (part.Encoding == "quoted-printable") return DecodeQuotedPrintableExact(part.Content);
    return part.Content;
}

// A page's "cid:" links (RFC 2392: the Content-ID, percent-encoded) pointed at the files the parts
// they name were written to, beside the page; a link to no written part stays as it is.
std::string LinkContentIDs(std::string_view html, const std::map<std::string, std::string, std::less<>>& links) {
    std::string out;
    out.reserve(html.size());
    size_t pos = 0;
    for (size_t at = mail_text::FindNoCase(html, "cid:"); at != std::string_view::npos;
         at = mail_text::FindNoCase(html, "cid:", at + 4)) {
        // The scheme of a link, not the end of a longer word ("acid:").
        if (at > 0 && std::isalnum(static_cast<unsigned char>(html[at - 1]))) continue;
        size_t end = at + 4;
        while (end < html.size() && std::string_view("\"'()<> \t\r\n").find(html[end]) == std::string_view::npos) ++end;
        const QByteArray coded(html.data() + at + 4, qsizetype(end - at - 4));
        const QByteArray id = QByteArray::fromPercentEncoding(coded);
        const auto link = links.find(std::string_view(id.constData(), size_t(id.size())));
        if (link == links.end()) continue;
        out.append(html, pos, at - pos);
        out += link->second;
        pos = end;
    }
    out.append(html, pos, std::string_view::npos);
    return out;
}

// Every named part of the message written into `folder`, in part order, each under a free name
// there; a page among them then shows the pictures it names by Content-ID from the files beside it.
// The path each part went to, by part number ("" for a part without a name).
std::vector<std::string> WriteNamedParts(const clsMessage& Message, const std::string& folder) {
    FreeNames names(folder);
    std::vector<std::string> paths(size_t(Message.MimePartCount()) + 1);
    std::map<std::string, std::string, std::less<>> links;   // Content-ID -> file name as a link
    for (int i = 1; i <= Message.MimePartCount(); ++i) {
        const clsMimeType& part = Message.MimePart(i);
        if (!Named(part)) continue;
        paths[size_t(i)] = names.Take(part.Filename);
        if (part.ContentID.empty()) continue;
        const std::string& path = paths[size_t(i)];
        const QByteArray file = QByteArray::fromStdString(path.substr(path.rfind('/') + 1)).toPercentEncoding();
        links.emplace(part.ContentID, file.toStdString());
    }
    for (int i = 1; i <= Message.MimePartCount(); ++i) {
        const clsMimeType& part = Message.MimePart(i);
        if (!Named(part)) continue;
        if (part.ContentType == "text/html" && !links.empty())
            WriteBytes(paths[size_t(i)], LinkContentIDs(DecodedContent(part), links), {}, true);
        else
            WritePart(paths[size_t(i)], part, true);
    }
    return paths;
}

// The folder part of a path the save dialog gave, ending in '/'.
std::string FolderOf(const std::string& chosen) {
    const std::string normal = platform::NormalizeSeparators(chosen);
    const size_t slash = normal.rfind('/');
    return slash == std::string::npos ? std::string() : normal.substr(0, slash + 1);
}

}  // namespace

void SetMessageViewer(MessageViewer viewer) { Viewer() = viewer ? std::move(viewer) : ShowInNewWindow; }
void SetDocumentOpener(DocumentOpener opener) { Opener() = opener ? std::move(opener) : OpenOnDesktop; }

std::string ViewingFolder() {
    std::unique_ptr<QTemporaryDir>& dir = ViewingDir();
    if (!dir) {
        // QTemporaryDir makes the folder readable by its owner only.
        auto made = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/corvex-XXXXXX"));
        if (!made->isValid()) {
            ErrorTrap("ViewingFolder", kModule)(MakeError(errs::PathNotFound));
            return {};
        }
        dir = std::move(made);
        static bool registered = false;
        if (!registered && QCoreApplication::instance()) {
            registered = true;
            qAddPostRoutine(RemoveViewingFolder);
        }
    }
    const QByteArray path = QFile::encodeName(dir->path());
    return std::string(path.constData(), size_t(path.size()));
}

void RemoveViewingFolder() { ViewingDir().reset(); }

bool IsStoreFileName(const std::string& FileName) {
    const std::string lower = systext::Fold(FileName);
    for (const char* f : kStoreFiles)
        if (lower == f) return true;
    return false;
}

namespace {

QString CleanName(const std::string& Name) {
    // Only the last component counts, whichever separator the sender used.
    const size_t cut = Name.find_last_of("/\\");
    std::string base = cut == std::string::npos ? Name : Name.substr(cut + 1);
    std::string clean;
    clean.reserve(base.size());
    // Control characters never; nor the wildcards, which the file layer reads as patterns.
    for (char c : base)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f && c != '*' && c != '?') clean.push_back(c);
    // No hidden files, no "." or "..", no name that starts or ends with blanks.
    const size_t first = clean.find_first_not_of(". ");
    clean = first == std::string::npos ? std::string() : clean.substr(first);
    while (!clean.empty() && clean.back() == ' ') clean.pop_back();
    if (clean.empty()) return {};

    QString name = platform::FromSystemText(clean);
    if (QFile::encodeName(name).size() > kNameBytes) {
        // Shorten the stem, keep a short extension: the name still opens with the right program.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        QString ext = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
        QString stem = ext.isEmpty() ? name : name.left(dot);
        // No character is less than a byte: what is left is at most that many, and is shortened a
        // character at a time from there, not from the whole of a name of any length.
        if (stem.size() > kNameBytes) stem.truncate(stem.at(kNameBytes - 1).isHighSurrogate() ? kNameBytes - 1 : kNameBytes);
        while (!stem.isEmpty() && QFile::encodeName(stem + ext).size() > kNameBytes)
            stem.chop(stem.size() > 1 && stem.back().isLowSurrogate() ? 2 : 1);  // never half a character
        name = stem + ext;
    }
    return name;
}

}  // namespace

std::string SafeAttachmentName(const std::string& Name) {
    const QString name = CleanName(Name);
    return name.isEmpty() ? std::string("attachment 1") : platform::ToSystemText(name);
}

std::string UnusedAttachmentPath(const std::string& Folder, const std::string& Name) {
    return FreeNames(Folder).Take(Name);
}

namespace {
// The save dialog on one part, named as the part is; nothing is written when the user cancels.
void SavePartAs(const clsMimeType& part) {
    cSHAREDcDlg dialog;
    dialog.setCancelError(true);
    dialog.setFilename(SafeAttachmentName(part.Filename));
    // Replacing a file the user picked is asked about first.
    dialog.setFlags(cdlg::OFN_OVERWRITEPROMPT);
    Result<void> shown = dialog.ShowSave();
    SharedDelay().RegularDoEvents();
    if (shown.ok() && !dialog.Filename().empty()) WritePart(dialog.Filename(), part);
}
}  // namespace

void OpenAttachment(clsMessage& Message, int Index, QWidget* owner) {
    if (Index < 1 || Index > Message.MimePartCount()) return;
    const clsMimeType& part = Message.MimePart(Index);
    if (part.Filename.empty()) return;
    // Everything below judges the name the file will have on disk, not the name as sent: a control
    // character or an encoded tab after ".desktop" is dropped by the cleaning.
    const std::string Name = SafeAttachmentName(part.Filename);

    if (Name.size() >= 4 && systext::Fold(Name.substr(Name.size() - 4)) == ".eml") {
        const std::string folder = NewViewingSubfolder();
        if (folder.empty()) return;
        const std::string path = UnusedAttachmentPath(folder, Name);
        WritePart(path, part, true);
        std::shared_ptr<clsMessage> attached = modLoadSaveMsg::ReadFullMessage(path);
        if (Viewer())
            Viewer()(attached);
        else
            ErrorTrap("OpenAttachment", kModule)(MakeError(errs::ObjectRequired));
        return;
    }

    const std::string content = DecodedContent(part);
    bool save = false, open = false;
    {
        frmAttachWarning warning(owner ? owner->window() : QApplication::activeWindow());
        warning.GetConfirmation(Name, content);
        save = warning.SaveAttachment;
        open = warning.OpenAttachment;
    }
    if (save) {
        SavePartAs(part);
        return;
    }
    if (!open) return;
    // Only kinds the warning lets open get here; runnable ones were offered saving alone.
    const std::string folder = NewViewingSubfolder();
    if (folder.empty()) return;
    std::string target;
    if (systext::Fold(Name).find(".htm") != std::string::npos) {
        // A page opens with the message's other named parts beside it.
        target = WriteNamedParts(Message, folder)[size_t(Index)];
    } else {
        target = UnusedAttachmentPath(folder, Name);
        WritePart(target, part, true);
    }
    if (target.empty() || Opener()(target)) return;
    // Nothing on this desktop opens the kind: say so, and offer the file to keep instead.
    const std::string kind =
        platform::ToSystemText(QMimeDatabase().mimeTypeForFile(QFile::decodeName(target.c_str())).comment());
    if (platform::MsgBox("No program on this computer opens " + kind + " files such as \"" + SafeAttachmentName(Name) +
                             "\".\r\n\r\nDo you want to save the attachment instead?",
                         platform::vbYesNo | platform::vbExclamation) == platform::vbYes)
        SavePartAs(part);
}

void SaveAllAttachments(clsMessage& Message, bool AskUser, const std::string& Folder) {
    const std::string start = cSharedFileSubs::AddSlashIfMissing(AskUser ? modSubs::MessageStorePath : Folder);
    cSHAREDcDlg dialog;
    int named = 0;
    int firstNamed = 0;
    for (int i = 1; i <= Message.MimePartCount() && named < 2; ++i) {
        if (!Named(Message.MimePart(i))) continue;
        if (++named == 1) firstNamed = i;
    }
    dialog.setInitDir(start);
    dialog.setDialogTitle("Save attachments");
    dialog.setCancelError(true);
    if (named == 1) {
        const clsMimeType& part = Message.MimePart(firstNamed);
        dialog.setFilename(SafeAttachmentName(part.Filename));
        std::string target;
        if (AskUser) {
            dialog.setFlags(cdlg::OFN_OVERWRITEPROMPT);
            if (!dialog.ShowSave().ok() || dialog.Filename().empty()) return;
            target = dialog.Filename();
        } else {
            target = UnusedAttachmentPath(start, part.Filename);
        }
        WritePart(target, part, !AskUser);
        return;
    }
    dialog.setFilename("Click SAVE to save all files");
    std::string folder = start;
    if (AskUser) {
        if (!dialog.ShowSave().ok()) return;
        folder = FolderOf(dialog.Filename());
    }
    WriteNamedParts(Message, folder);
    platform::MsgBox("All attachments saved to:\r\n" + folder, platform::vbOKOnly);
}

void SaveAttachmentsToStore(clsMessage& Message) { WriteNamedParts(Message, modSubs::MessageStorePath); }

}  // namespace modAttachments
