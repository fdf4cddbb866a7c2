/*
 * Offers the program's common dialogs: open, save as, colour, font, print and page set-up. Each
 * one packs its arguments into a DialogRequest and passes it to platform::dialogs::TakeAnswer
 * through Ask. A scripted answer is read back from the answer's text fields, a live session gets a
 * non-native Qt dialog, and with neither the call ends as if cancelled. Results go back through
 * the caller's reference arguments, and the file, colour, font and print calls leave 1 in
 * apiReturn_ on success. The custom colour table, devMode_ and the current printer's settings
 * outlive the call, and every dialog call clears eventReceiver_ before and after asking without
 * storing its EventSink there.
 */
#include "shared/ui/cSHAREDcDlgG.h"

#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QPageSetupDialog>
#include <QPalette>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedText.h"
#include "shared/ui/cSHAREDcDlg.h"

using platform::DialogAnswer;
using platform::DialogRequest;

namespace cdlg {

// Both 0 and -1 mean no owner. Any other value is looked up as a native window id among Qt's
// widgets, and the dialog gets no parent when no widget matches.
QWidget* OwnerWindow(long hWnd) {
    if (hWnd == 0 || hWnd == -1) return nullptr;
    return QWidget::find(WId(hWnd));
}

namespace {
// Packs red into the low byte, then green, then blue: Rgb(0x12, 0x34, 0x56) gives 0x563412.
// ToQColor unpacks the bytes in the same order.
long Rgb(int r, int g, int b) { return long(r) | (long(g) << 8) | (long(b) << 16); }
long FromQColor(const QColor& c) { return Rgb(c.red(), c.green(), c.blue()); }
}  // namespace

// Takes only indices 0 to 15 and answers -1 for any other, which is how TranslateColor rejects a
// system index out of range. Indices 0 and 1 are fixed values that never depend on the palette.
long SystemColour(int index) {
    // The desktop's palette where it has a matching role; the usual Windows colours otherwise.
    QPalette pal = qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::palette() : QPalette();
    switch (index) {
    case 0: return Rgb(0xC8, 0xC8, 0xC8);                            // scroll bar
    case 1: return Rgb(0x00, 0x00, 0x00);                            // desktop
    case 2: return FromQColor(pal.color(QPalette::Active, QPalette::Highlight));    // active caption
    case 3: return FromQColor(pal.color(QPalette::Inactive, QPalette::Highlight));  // inactive caption
    case 4: return FromQColor(pal.color(QPalette::Window));          // menu
    case 5: return FromQColor(pal.color(QPalette::Base));            // window
    case 6: return FromQColor(pal.color(QPalette::Shadow));          // window frame
    case 7: return FromQColor(pal.color(QPalette::WindowText));      // menu text
    case 8: return FromQColor(pal.color(QPalette::Text));            // window text
    case 9: return FromQColor(pal.color(QPalette::HighlightedText)); // caption text
    case 10: return FromQColor(pal.color(QPalette::Button));         // active border
    case 11: return FromQColor(pal.color(QPalette::Button));         // inactive border
    case 12: return FromQColor(pal.color(QPalette::Dark));           // application workspace
    case 13: return FromQColor(pal.color(QPalette::Highlight));      // highlight
    case 14: return FromQColor(pal.color(QPalette::HighlightedText));// highlighted text
    case 15: return FromQColor(pal.color(QPalette::Button));         // button face
    default: return -1;
    }
}

// A value whose top byte is 0x80 names a system colour by its low byte: 0x80000005 gives
// SystemColour(5), the palette's Base colour, and 0x80000020 gives -1 through SystemColour's
// default. Otherwise a negative value or one above 0xFFFFFF gives -1, and a plain packed colour
// comes back unchanged.
long TranslateColor(long colour) {
    if ((colour & 0xFF000000L) == 0x80000000L) return SystemColour(int(colour & 0xFF));
    if (colour < 0 || colour > 0xFFFFFF) return -1;
    return colour;
}

}  // namespace cdlg

namespace {
constexpr const char* kModule = "clscDlgGC";

QColor ToQColor(long c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Parses with base 0, so "0x1F" is read as hex, a leading 0 as octal, and "12abc" stops at 12. A
// missing, empty, unparsable or out-of-range field gives fallback.
long Num(const DialogAnswer& a, const char* key, long fallback) {
    auto it = a.fields.find(key);
    if (it == a.fields.end() || it->second.empty()) return fallback;
    try {
        return std::stol(it->second, nullptr, 0);
    } catch (...) {
        return fallback;
    }
}
// Presence alone counts here: a field that exists but is empty makes Has true while Num still
// falls back.
bool Has(const DialogAnswer& a, const char* key) { return a.fields.count(key) != 0; }
// A missing field reads as an empty string, the same as a field that is present but empty.
std::string Str(const DialogAnswer& a, const char* key) {
    auto it = a.fields.find(key);
    return it == a.fields.end() ? std::string() : it->second;
}
// Any non-zero number reads as true, and a field that is absent or not a number keeps the
// fallback.
bool Flag(const DialogAnswer& a, const char* key, bool fallback) { return Num(a, key, fallback ? 1 : 0) != 0; }

// Runs newDoEvents on a fresh cSHAREDDelay. The print dialog calls this before and after asking.
void Pump() { cSHAREDDelay().newDoEvents(); }

// Grows s with NULs up to size but never shortens it: PadNul("ab", 4) is "ab\0\0", and a
// 40-character string padded to 32 stays 40 long.
std::string PadNul(std::string s, size_t size) {
    if (s.size() < size) s.append(size - s.size(), '\0');
    return s;
}

// A dialog answered by the test script, shown for real, or (nobody to ask) ended without a choice.
enum class Outcome { Answered, Interactive, Unanswered };
// TakeAnswer takes the request by move and returns true when it supplies an answer. Otherwise its
// interactive flag chooses between showing a Qt dialog and ending with no choice.
Outcome Ask(DialogRequest req, DialogAnswer& answer) {
    bool interactive = false;
    if (platform::dialogs::TakeAnswer(std::move(req), answer, interactive)) return Outcome::Answered;
    return interactive ? Outcome::Interactive : Outcome::Unanswered;
}

// A scripted failure ("apiReturn" other than 0 and 1) stands for the platform's own failure.
bool ScriptedFailure(const DialogAnswer& a, long& apiReturn, long& extendedError) {
    // Without an apiReturn field the script leaves the outcome alone. An apiReturn of 1 is no
    // failure, and 0 fails as a plain cancel without touching extendedError. Any other value, say
    // 5, fails, is stored in apiReturn, and copies the answer's extendedError, which defaults to
    // 0.
    if (!Has(a, "apiReturn")) return false;
    apiReturn = Num(a, "apiReturn", 0);
    if (apiReturn != 0 && apiReturn != 1) extendedError = Num(a, "extendedError", 0);
    return apiReturn != 1;
}

// Splits on '/' only: "/tmp/a.txt" gives "a.txt", "a.txt" comes back whole, and "/tmp/" gives an
// empty string.
std::string FileNamePart(const std::string& path) {
    size_t p = path.find_last_of('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

// Appends ext only when the last path part is non-empty and holds no dot. "/tmp/report" with
// ".txt" or "txt" becomes "/tmp/report.txt", while "/tmp/report.v2" and "/tmp/" stay as they are.
std::string WithDefaultExt(const std::string& path, const std::string& ext) {
    if (ext.empty()) return path;
    std::string name = FileNamePart(path);
    if (name.empty() || name.find('.') != std::string::npos) return path;
    std::string e = ext;
    if (!e.empty() && e.front() == '.') e.erase(0, 1);
    return path + "." + e;
}
}  // namespace

// ---------------------------------------------------------------- filters and buffers

std::string cSHAREDcDlgG::PlatformFilter(const std::string& filter) {
    // Turns the caller's list, separated by '|' or ':', into NUL-separated pairs closed by two
    // NULs: "Text|*.txt|All|*.*" becomes "Text\0*.txt\0All\0*.*\0\0". Every colon splits the list
    // just as a bar does.
    std::string out;
    out.reserve(filter.size() + 2);
    for (char c : filter) out += (c == '|' || c == ':') ? '\0' : c;
    out += '\0';
    out += '\0';
    return out;
}

// Returns the index-th pair, counting from 1, as "description\0pattern". It returns empty for an
// index of 0 or less, an empty list, or an index past the last pair. With the list above, index 2
// starts at offset 11, finds NULs at 14 and 18, and returns "All\0*.*". Index 3 lands on the
// closing "\0" and returns empty, which ends RunFileDialog's filter loop.
std::string cSHAREDcDlgG::FilterLookup(const std::string& platformFilter, long index) {
    if (platformFilter.empty() || index <= 0) return {};
    size_t start = 0;
    long n = index;
    while (start < platformFilter.size()) {
        size_t first = platformFilter.find('\0', start);
        if (first == std::string::npos) return {};
        size_t second = platformFilter.find('\0', first + 1);
        std::string pair = platformFilter.substr(start, second == std::string::npos ? std::string::npos : second - start);
        if (n == 1) {
            // The list's closing NULs are no pair.
            if (pair.empty() || pair == std::string(1, '\0')) return {};
            return pair;
        }
        --n;
        // A pair with no NUL after its pattern is the last one, so any higher index has nothing
        // left to reach.
        if (second == std::string::npos) return {};
        start = second + 1;
    }
    return {};
}

// Keeps the text before the first NUL, or the whole string when there is none.
std::string cSHAREDcDlgG::StrZToStr(const std::string& s) {
    size_t p = s.find('\0');
    return p == std::string::npos ? s : s.substr(0, p);
}

// An empty vector takes the string whole. A sized vector keeps its size, so a 32-byte field gets a
// short name padded with NULs and a longer one cut to 32 bytes with no NUL left in it.
void cSHAREDcDlgG::StrToBytes(std::vector<unsigned char>& ab, const std::string& s) {
    if (ab.empty()) {
        ab.assign(s.begin(), s.end());
        return;
    }
    std::string padded = PadNul(s, ab.size());
    for (size_t i = 0; i < ab.size(); ++i) ab[i] = static_cast<unsigned char>(padded[i]);
}

// Copies every byte, padding NULs included, so callers pass the result through StrZToStr to get
// the name alone.
std::string cSHAREDcDlgG::BytesToStr(const std::vector<unsigned char>& ab) { return std::string(ab.begin(), ab.end()); }

// ---------------------------------------------------------------- hook

namespace {
// The notification header a WM_NOTIFY message points to.
struct NotifyHeader {
    // DialogHook reads only code. The two pointer-sized members come first so that code sits after
    // them in the layout.
    std::intptr_t hwndFrom;
    std::intptr_t idFrom;
    int code;
};
}  // namespace

// Routes hook messages to eventReceiver_ and returns 0 when none is set. Message 272 returns
// InitDialog's result, 2 calls DialogClose, and 273 passes wParam and lParam narrowed to long to
// WMCommand. Message 78 reads a NotifyHeader through lParam and switches on its code.
long cSHAREDcDlgG::DialogHook(long hDlg, long msg, std::intptr_t wParam, std::intptr_t lParam) {
    if (!eventReceiver_) return 0;
    cSHAREDcDlg& r = *eventReceiver_;
    switch (msg) {
    case 272: return r.InitDialog(hDlg);
    case 2: r.DialogClose(); return 0;
    case 273: {
        long w = long(wParam), l = long(lParam);
        r.WMCommand(hDlg, w, l);
        return 0;
    }
    case 78: {
        // A null lParam has no header to read, so it is answered with 0 before the cast.
        if (!lParam) return 0;
        int code = reinterpret_cast<const NotifyHeader*>(lParam)->code;
        switch (code) {
        case -607: return r.TypeChange(hDlg);
        // ConfirmOK's answer is inverted: acceptance returns 0 and a refusal returns 1.
        case -606: return r.ConfirmOK() ? 0 : 1;
        case -603: return r.FolderChange(hDlg);
        case -602: return r.FileChange(hDlg);
        default: return 0;
        }
    }
    default: return 0;
    }
}

// ---------------------------------------------------------------- open and save as

struct cSHAREDcDlgG::FileRequest {
    // Carries one open or save request into RunFileDialog and its results back out. chosen
    // receives one full path per selected file, and the two returned fields start as copies of
    // filterIndex and flags.
    bool save = false;
    bool multiselect = false;
    long flags = 0;
    std::string filter;     // platform form
    long filterIndex = 0;
    std::string initDir, title, defExt, fileName;
    long owner = 0;
    long hInstance = 0, templateName = 0;
    // out
    std::vector<std::string> chosen;
    // Counts from 1 like filterIndex, and is overwritten only when the answer or the Qt dialog
    // names a filter.
    long returnedIndex = 0;
    long returnedFlags = 0;
};

// Fills a DialogRequest from r, then reads the chosen files from the script or from a QFileDialog.
// On success each path gets the default extension and apiReturn_ becomes 1. A cancel, an
// unanswered request, a scripted failure or an empty selection returns false with r.chosen empty,
// and apiReturn_ is 0 unless the script supplied another value.
bool cSHAREDcDlgG::RunFileDialog(FileRequest& r) {
    DialogRequest req;
    req.kind = r.save ? "FileSave" : "FileOpen";
    req.prompt = r.title;
    req.title = r.title;
    req.defaultText = r.fileName;
    req.fields["filter"] = r.filter;
    req.fields["filterIndex"] = std::to_string(r.filterIndex);
    req.fields["initDir"] = r.initDir;
    req.fields["defaultExt"] = r.defExt;
    req.fields["flags"] = std::to_string(r.flags);
    req.fields["owner"] = std::to_string(r.owner);
    // Template details travel only when the template bit survived FillFileRequest, which needs a
    // positive hInstance for that.
    if (r.flags & cdlg::OFN_ENABLETEMPLATE) {
        req.fields["hInstance"] = std::to_string(r.hInstance);
        req.fields["templateName"] = std::to_string(r.templateName);
    }
    // Seeded before asking, so an answer that lacks filterIndex or readOnly hands back the
    // request's own values.
    r.returnedFlags = r.flags;
    r.returnedIndex = r.filterIndex;

    DialogAnswer a;
    switch (Ask(req, a)) {
    case Outcome::Unanswered: apiReturn_ = 0; return false;
    case Outcome::Answered: {
        if (a.cancelled) {
            apiReturn_ = 0;
            return false;
        }
        if (ScriptedFailure(a, apiReturn_, extendedError_)) return false;
        // A "files" field holds one path per line and wins over the answer text. Blank lines are
        // dropped, so "a\n\nb\n" gives two paths. Without that field, a non-empty answer text is
        // taken as a single path.
        std::string files = Str(a, "files");
        if (!files.empty()) {
            size_t s = 0;
            while (s <= files.size()) {
                size_t e = files.find('\n', s);
                std::string line = files.substr(s, e == std::string::npos ? std::string::npos : e - s);
                if (!line.empty()) r.chosen.push_back(line);
                if (e == std::string::npos) break;
                s = e + 1;
            }
        } else if (!a.text.empty()) {
            r.chosen.push_back(a.text);
        }
        // An answer that names no file counts as a cancel, not as a success with nothing in it.
        if (r.chosen.empty()) {
            apiReturn_ = 0;
            return false;
        }
        if (Has(a, "filterIndex")) r.returnedIndex = Num(a, "filterIndex", r.filterIndex);
        // readOnly changes the read-only bit only when the field is present. Its absence keeps the
        // bit set from the caller's ReadOnly.
        if (Has(a, "readOnly")) {
            if (Flag(a, "readOnly", false)) r.returnedFlags |= cdlg::OFN_READONLY;
            else r.returnedFlags &= ~cdlg::OFN_READONLY;
        }
        break;
    }
    case Outcome::Interactive: {
        QFileDialog dlg(cdlg::OwnerWindow(r.owner), platform::FromSystemText(r.title), QFile::decodeName(r.initDir.c_str()));
        // Qt's own dialog behaves the same on every desktop, and never touches the current folder.
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        QStringList filters;
        // Builds one Qt filter per pair until FilterLookup returns empty. "Text\0*.txt;*.log"
        // becomes "Text (*.txt *.log)", and a pair with no pattern gets "*".
        for (long i = 1;; ++i) {
            std::string pair = FilterLookup(r.filter, i);
            if (pair.empty()) break;
            size_t nul = pair.find('\0');
            QString desc = platform::FromSystemText(pair.substr(0, nul));
            QString pattern = nul == std::string::npos ? QString() : platform::FromSystemText(pair.substr(nul + 1));
            pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
            filters << QStringLiteral("%1 (%2)").arg(desc, pattern.isEmpty() ? QStringLiteral("*") : pattern);
        }
        if (!filters.isEmpty()) {
            dlg.setNameFilters(filters);
            // Any index outside 1 to the number of filters, 0 included, selects the first filter.
            long idx = r.filterIndex >= 1 && r.filterIndex <= filters.size() ? r.filterIndex : 1;
            dlg.selectNameFilter(filters.at(int(idx - 1)));
        }
        if (r.save) {
            dlg.setAcceptMode(QFileDialog::AcceptSave);
            dlg.setFileMode(QFileDialog::AnyFile);
            // Overwrite confirmation follows the caller's overwrite-prompt bit rather than Qt's
            // default of always asking.
            if (!(r.flags & cdlg::OFN_OVERWRITEPROMPT)) dlg.setOption(QFileDialog::DontConfirmOverwrite);
        } else {
            dlg.setAcceptMode(QFileDialog::AcceptOpen);
            // Multiselect takes precedence. Otherwise only the must-exist bit limits the choice to
            // an existing file.
            dlg.setFileMode(r.multiselect ? QFileDialog::ExistingFiles
                            : (r.flags & cdlg::OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                                  : QFileDialog::AnyFile);
        }
        // Qt adds this suffix only to a typed name that has none. WithDefaultExt below then finds
        // the dot and leaves the name alone.
        if (!r.defExt.empty()) dlg.setDefaultSuffix(QString::fromStdString(r.defExt));
        if (!r.fileName.empty()) dlg.selectFile(QFile::decodeName(r.fileName.c_str()));
        // Acceptance with nothing selected is treated as a cancel.
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
            apiReturn_ = 0;
            return false;
        }
        // encodeName turns each path back into the local 8-bit form used by the caller's strings,
        // matching decodeName on the way in.
        for (const QString& f : dlg.selectedFiles()) r.chosen.push_back(QFile::encodeName(f).toStdString());
        // A selected filter that is not found in the list leaves returnedIndex at the request's
        // index.
        int idx = filters.indexOf(dlg.selectedNameFilter());
        if (idx >= 0) r.returnedIndex = idx + 1;
        break;
    }
    }
    // Applied to scripted and interactive results alike.
    for (auto& c : r.chosen) c = WithDefaultExt(c, r.defExt);
    apiReturn_ = 1;
    return true;
}

// What the Open and Save As requests share: no hook is ever installed, a template only with an
// instance to take it from, and the caller's file name cut at its first NUL.
void cSHAREDcDlgG::FillFileRequest(FileRequest& r, const std::string& Filename, const std::string& Filter,
                                   long FilterIndex, const std::string& InitDir, const std::string& DlgTitle,
                                   const std::string& DefaultExt, long Owner, long flags, long hInstance,
                                   long TemplateName) {
    // r.flags already holds the bits built from the caller's options. Only the template bit is
    // taken from the caller's flags, and the hook bit is cleared whatever was built.
    r.flags &= ~cdlg::OFN_ENABLEHOOK;
    // An owner of -1 is stored as 0, and OwnerWindow treats both values as no parent.
    r.owner = Owner == -1 ? 0 : Owner;
    r.initDir = InitDir;
    r.defExt = DefaultExt;
    r.title = DlgTitle;
    if ((flags & cdlg::OFN_ENABLETEMPLATE) && hInstance > 0) {
        r.flags |= cdlg::OFN_ENABLETEMPLATE;
        r.hInstance = hInstance;
        r.templateName = TemplateName;
    }
    r.filter = PlatformFilter(Filter);
    r.filterIndex = FilterIndex;
    // A buffer such as "report\0\0\0" arrives as "report".
    r.fileName = StrZToStr(Filename);
    eventReceiver_ = nullptr;
}

// Builds the open request from the boolean options, runs it and rewrites the caller's arguments.
// On success, flags, FilterIndex and Filter report the choice. On failure the three strings are
// cleared, flags becomes 0 and FilterIndex becomes -1.
bool cSHAREDcDlgG::VBGetOpenFileName2(std::string& Filename, std::string& FileTitle, bool& FileMustExist,
                                      bool& Multiselect, bool& ReadOnly, bool& HideReadOnly, std::string& Filter,
                                      long& FilterIndex, std::string& InitDir, std::string& DlgTitle,
                                      std::string& DefaultExt, long& Owner, long& flags, bool& Hook, long& hInstance,
                                      long& TemplateName, cSHAREDcDlg* EventSink) {
    (void)Hook;
    (void)EventSink;  // no hook is installed, so nothing ever calls the receiver
    apiReturn_ = 0;
    extendedError_ = 0;
    FileRequest r;
    // Options are combined with Or: a caller's bit that is already set must not carry into another.
    r.flags = (FileMustExist ? cdlg::OFN_FILEMUSTEXIST : 0) | (Multiselect ? cdlg::OFN_ALLOWMULTISELECT : 0) |
              (ReadOnly ? cdlg::OFN_READONLY : 0) | (HideReadOnly ? cdlg::OFN_HIDEREADONLY : 0);
    r.multiselect = Multiselect;
    // Multiselect also sets the explorer bit next to the multi-select bit, and both come back in
    // flags on success.
    if (Multiselect) r.flags |= cdlg::OFN_EXPLORER;
    FillFileRequest(r, Filename, Filter, FilterIndex, InitDir, DlgTitle, DefaultExt, Owner, flags, hInstance,
                    TemplateName);

    bool ok = RunFileDialog(r);
    eventReceiver_ = nullptr;
    if (ok) {
        std::string list;
        // Two or more paths are packed folder first. A single path, even under Multiselect, comes
        // back as the full path.
        if (Multiselect && r.chosen.size() > 1) {
            std::string folder = r.chosen.front();
            size_t slash = folder.find_last_of('/');
            // The folder is cut from the first path only. "/home/u/a.txt" gives "/home/u", a file
            // at the root gives "/", and a bare name gives an empty folder. For "/home/u/a.txt"
            // and "/home/u/b.txt" the list is "/home/u\0a.txt\0b.txt\0\0".
            folder = slash == std::string::npos ? std::string() : folder.substr(0, slash == 0 ? 1 : slash);
            list = folder;
            list += '\0';
            for (auto& c : r.chosen) {
                list += FileNamePart(c);
                list += '\0';
            }
            list += '\0';
        } else {
            list = r.chosen.front();
        }
        // Under Multiselect, FileTitle is left as the caller passed it, even when only one file
        // was chosen.
        if (Multiselect) {
            // A list longer than the buffer comes back whole rather than failing the choice.
            Filename = PadNul(list, cdlg::kMultiBuffer);
        } else {
            Filename = StrZToStr(list);
            FileTitle = FileNamePart(Filename);
        }
        flags = r.returnedFlags;
        FilterIndex = r.returnedIndex;
        // Filter is replaced by the chosen pair in "description\0pattern" form, or by an empty
        // string when the index names no pair.
        Filter = FilterLookup(r.filter, FilterIndex);
        // The read-only bit can turn ReadOnly on but never turns it off.
        if (flags & cdlg::OFN_READONLY) ReadOnly = true;
        return true;
    }
    Filename.clear();
    FileTitle.clear();
    Filter.clear();
    flags = 0;
    // A failed open reports FilterIndex -1, while the save path reports 0.
    FilterIndex = -1;
    return false;
}

// Clears the template bit in the caller's flags and passes a zero instance. FillFileRequest needs
// a positive instance to enable a template, so none is ever used here.
bool cSHAREDcDlgG::VBGetOpenFileName(std::string& Filename, std::string& FileTitle, bool& FileMustExist,
                                     bool& Multiselect, bool& ReadOnly, bool& HideReadOnly, std::string& Filter,
                                     long& FilterIndex, std::string& InitDir, std::string& DlgTitle,
                                     std::string& DefaultExt, long& Owner, long& flags, bool& Hook,
                                     cSHAREDcDlg* EventSink) {
    flags &= ~cdlg::OFN_ENABLETEMPLATE;
    long noInstance = 0, noTemplate = 0;
    return VBGetOpenFileName2(Filename, FileTitle, FileMustExist, Multiselect, ReadOnly, HideReadOnly, Filter,
                              FilterIndex, InitDir, DlgTitle, DefaultExt, Owner, flags, Hook, noInstance, noTemplate,
                              EventSink);
}

// Works like the open path with the save kind. The read-only box is always hidden, OverwritePrompt
// sets the overwrite bit, and only the first chosen path is returned, with FileTitle as its last
// part.
bool cSHAREDcDlgG::VBGetSaveFileName2(std::string& Filename, std::string& FileTitle, bool& OverwritePrompt,
                                      std::string& Filter, long& FilterIndex, std::string& InitDir,
                                      std::string& DlgTitle, std::string& DefaultExt, long& Owner, long& flags,
                                      bool& Hook, long& hInstance, long& TemplateName, cSHAREDcDlg* EventSink) {
    (void)Hook;
    (void)EventSink;
    apiReturn_ = 0;
    extendedError_ = 0;
    FileRequest r;
    r.save = true;
    // The hide-read-only bit is set for every save request and comes back in flags on success.
    r.flags = (OverwritePrompt ? cdlg::OFN_OVERWRITEPROMPT : 0) | cdlg::OFN_HIDEREADONLY;
    FillFileRequest(r, Filename, Filter, FilterIndex, InitDir, DlgTitle, DefaultExt, Owner, flags, hInstance,
                    TemplateName);

    bool ok = RunFileDialog(r);
    eventReceiver_ = nullptr;
    if (ok) {
        Filename = r.chosen.front();
        FileTitle = FileNamePart(Filename);
        flags = r.returnedFlags;
        FilterIndex = r.returnedIndex;
        Filter = FilterLookup(r.filter, FilterIndex);
        return true;
    }
    Filename.clear();
    FileTitle.clear();
    Filter.clear();
    flags = 0;
    FilterIndex = 0;
    return false;
}

// Like VBGetOpenFileName, it drops the template bit and passes a zero instance, so no template is
// used.
bool cSHAREDcDlgG::VBGetSaveFileName(std::string& Filename, std::string& FileTitle, bool& OverwritePrompt,
                                     std::string& Filter, long& FilterIndex, std::string& InitDir,
                                     std::string& DlgTitle, std::string& DefaultExt, long& Owner, long& flags,
                                     bool& Hook, cSHAREDcDlg* EventSink) {
    flags &= ~cdlg::OFN_ENABLETEMPLATE;
    long noInstance = 0, noTemplate = 0;
    return VBGetSaveFileName2(Filename, FileTitle, OverwritePrompt, Filter, FilterIndex, InitDir, DlgTitle,
                              DefaultExt, Owner, flags, Hook, noInstance, noTemplate, EventSink);
}

std::string cSHAREDcDlgG::VBGetFileTitle(const std::string& sFIle) {
    std::string f = StrZToStr(sFIle);
    if (f.empty()) return {};
    std::string t = FileNamePart(f);
    if (t.empty() || t.find_first_of("*?") != std::string::npos) return {};
    return t;
}

// ---------------------------------------------------------------- colour

void cSHAREDcDlgG::InitColors() {
    // Seeds all 16 slots from SystemColour, so slot 5 starts as the palette's Base colour.
    // coloursReady_ limits this seeding to the first use.
    for (int i = 0; i < 16; ++i) customColours_[size_t(i)] = cdlg::SystemColour(i);
    coloursReady_ = true;
}

// An index out of range gives -1, but only after the table is seeded, so the first call of any
// kind fills it.
long cSHAREDcDlgG::CustomColor(int i) {
    if (!coloursReady_) InitColors();
    if (i < 0 || i > 15) return -1;
    return customColours_[size_t(i)];
}

// The value is stored as given, with no range check. An index outside 0 to 15 is ignored.
void cSHAREDcDlgG::setCustomColor(int i, long value) {
    if (!coloursReady_) InitColors();
    if (i < 0 || i > 15) return;
    customColours_[size_t(i)] = value;
}

// Shows the colour dialog starting from Color and keeps the 16 custom colours in the member table
// between calls. On success Color holds the choice in packed form and apiReturn_ is 1. On failure
// Color becomes -1.
bool cSHAREDcDlgG::VBChooseColor(long& Color, bool AnyColor, bool FullOpen, bool DisableFullOpen, long Owner,
                                 long flags, bool Hook, cSHAREDcDlg* EventSink) {
    (void)flags;
    (void)Hook;
    (void)EventSink;
    long f = (AnyColor ? cdlg::CC_ANYCOLOR : cdlg::CC_SOLIDCOLOR) | cdlg::CC_RGBINIT | (FullOpen ? cdlg::CC_FULLOPEN : 0) |
             (DisableFullOpen ? cdlg::CC_PREVENTFULLOPEN : 0);
    f &= 0xFFFFFFCFL;
    if (!coloursReady_) InitColors();
    eventReceiver_ = nullptr;

    DialogRequest req;
    req.kind = "Color";
    req.fields["color"] = std::to_string(Color);
    req.fields["flags"] = std::to_string(f);
    for (int i = 0; i < 16; ++i) req.fields["custom" + std::to_string(i)] = std::to_string(customColours_[size_t(i)]);
    DialogAnswer a;
    long ret = 0;
    long chosen = -1;
    switch (Ask(req, a)) {
    case Outcome::Unanswered: break;
    case Outcome::Answered:
        if (a.cancelled) break;
        if (ScriptedFailure(a, ret, extendedError_)) break;
        ret = 1;
        // A scripted answer without "color" returns the starting Color. Each custom slot changes
        // only when the answer names it, so "custom3" alone changes slot 3 only.
        chosen = Num(a, "color", Color);
        for (int i = 0; i < 16; ++i) {
            std::string k = "custom" + std::to_string(i);
            if (Has(a, k.c_str())) customColours_[size_t(i)] = Num(a, k.c_str(), customColours_[size_t(i)]);
        }
        break;
    case Outcome::Interactive: {
        // QColorDialog's custom colours are shared across the process, so the member table is
        // written into them before each dialog and read back afterwards.
        for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, ToQColor(customColours_[size_t(i)]));
        // A negative Color, such as the -1 a failed call leaves behind, opens the dialog on black.
        QColorDialog dlg(ToQColor(Color < 0 ? 0 : Color), cdlg::OwnerWindow(Owner));
        dlg.setOption(QColorDialog::DontUseNativeDialog);
        if (dlg.exec() == QDialog::Accepted) {
            ret = 1;
            QColor c = dlg.selectedColor();
            chosen = long(c.red()) | (long(c.green()) << 8) | (long(c.blue()) << 16);
        }
        // The custom colours are read back whether or not the dialog was accepted, so edits made
        // before a cancel are kept.
        for (int i = 0; i < 16; ++i) {
            QColor c = QColorDialog::customColor(i);
            customColours_[size_t(i)] = long(c.red()) | (long(c.green()) << 8) | (long(c.blue()) << 16);
        }
        break;
    }
    }
    eventReceiver_ = nullptr;
    apiReturn_ = ret;
    if (ret == 1) {
        Color = chosen;
        return true;
    }
    Color = -1;
    return false;
}

// ---------------------------------------------------------------- font

bool cSHAREDcDlgG::VBChooseFont(QFont& CurFont, long PrinterDC, long Owner, long& Color, long MinSize, long MaxSize,
                                long& flags, bool Hook, cSHAREDcDlg* EventSink) {
    (void)Hook;
    (void)EventSink;
    // Builds font flags from the arguments, then sends the face name, point size, colour and size
    // limits. On success it copies the chosen face, style, weight and size into CurFont and the
    // colour into Color. On failure both CurFont and Color are left untouched.
    apiReturn_ = 0;
    extendedError_ = 0;
    // Any PrinterDC other than -1 turns on the printer-fonts bit in the caller's flags.
    if (PrinterDC == -1) {
        PrinterDC = 0;
        // The printer's fonts are the screen's here: there is no separate printer device to ask.
        if (flags & cdlg::CF_PRINTERFONTS) PrinterDC = 1;
    } else {
        flags |= cdlg::CF_PRINTERFONTS;
    }
    // Screen fonts are requested whenever printer fonts are not. A non-zero Color asks for
    // effects, and any size limit sets the limit bit. All these changes stay in the caller's
    // flags, whether the dialog succeeds or not.
    if (!(flags & cdlg::CF_PRINTERFONTS)) flags |= cdlg::CF_SCREENFONTS;
    if (Color != 0) flags |= cdlg::CF_EFFECTS;
    if (MinSize != 0 || MaxSize != 0) flags |= cdlg::CF_LIMITSIZE;
    flags |= cdlg::CF_INITTOLOGFONTSTRUCT;
    flags &= ~0x218L;

    // The face name travels in the platform's 32-byte field, so a longer name arrives cut.
    std::vector<unsigned char> face(32, 0);
    StrToBytes(face, platform::ToSystemText(CurFont.family()));
    eventReceiver_ = nullptr;

    DialogRequest req;
    req.kind = "Font";
    req.fields["name"] = StrZToStr(BytesToStr(face));
    // The size is sent as std::to_string of a double, for example "12.000000".
    req.fields["size"] = std::to_string(CurFont.pointSizeF());
    req.fields["flags"] = std::to_string(flags);
    req.fields["color"] = std::to_string(Color);
    req.fields["minSize"] = std::to_string(MinSize);
    req.fields["maxSize"] = std::to_string(MaxSize);
    DialogAnswer a;
    long ret = 0;
    QFont chosen = CurFont;
    long chosenColour = Color;
    switch (Ask(req, a)) {
    case Outcome::Unanswered: break;
    case Outcome::Answered: {
        if (a.cancelled) break;
        if (ScriptedFailure(a, ret, extendedError_)) break;
        ret = 1;
        // Name, size, weight and bold apply only when present, and a size that does not parse is
        // ignored. Italic, underline and strikeout fall back to the current font's values.
        if (Has(a, "name")) chosen.setFamily(platform::FromSystemText(Str(a, "name")));
        if (Has(a, "size")) {
            try {
                chosen.setPointSizeF(std::stod(Str(a, "size")));
            } catch (...) {
            }
        }
        // The weight is clamped to 1..1000 before the cast, so 0 becomes 1 and 1200 becomes 1000.
        // A bold field read afterwards can still replace that weight.
        if (Has(a, "weight")) chosen.setWeight(QFont::Weight(std::clamp(Num(a, "weight", 400), 1L, 1000L)));
        if (Has(a, "bold")) chosen.setBold(Flag(a, "bold", false));
        chosen.setItalic(Flag(a, "italic", chosen.italic()));
        chosen.setUnderline(Flag(a, "underline", chosen.underline()));
        chosen.setStrikeOut(Flag(a, "strikeout", chosen.strikeOut()));
        // Without a "color" field, the caller's Color is kept.
        chosenColour = Num(a, "color", Color);
        break;
    }
    case Outcome::Interactive: {
        QFontDialog dlg(CurFont, cdlg::OwnerWindow(Owner));
        dlg.setOption(QFontDialog::DontUseNativeDialog);
        // The Qt font dialog offers no colour here, so an interactive choice hands Color back as
        // it was passed.
        if (dlg.exec() == QDialog::Accepted) {
            ret = 1;
            chosen = dlg.selectedFont();
        }
        break;
    }
    }
    eventReceiver_ = nullptr;
    apiReturn_ = ret;
    if (ret != 1) return false;
    Color = chosenColour;
    // The chosen face goes through the same 32-byte field as the request, so a name of 32 bytes or
    // more in the system encoding comes back cut to its first 32 bytes.
    std::vector<unsigned char> outFace(32, 0);
    StrToBytes(outFace, platform::ToSystemText(chosen.family()));
    // The field's padding NULs are no part of the name.
    CurFont.setFamily(platform::FromSystemText(StrZToStr(BytesToStr(outFace))));
    CurFont.setBold(chosen.bold());
    CurFont.setItalic(chosen.italic());
    CurFont.setUnderline(chosen.underline());
    CurFont.setStrikeOut(chosen.strikeOut());
    // The weight is set after bold, so the chosen weight is the one that remains.
    CurFont.setWeight(chosen.weight());
    // The platform hands the size back in tenths of a point.
    double tenths = std::nearbyint(chosen.pointSizeF() * 10.0);
    if (tenths > 0) CurFont.setPointSizeF(tenths / 10.0);
    return true;
}

// ---------------------------------------------------------------- print

bool cSHAREDcDlgG::VBPrintDlg(long& hDC, long& PrintRange, bool DisablePageNumbers, long& FromPage, long& ToPage,
                              bool DisableSelection, int& Copies, bool ShowPrintToFile, bool DisablePrintToFile,
                              bool& PrintToFile, bool& Collate, bool PreventWarning, long Owner,
                              const std::optional<mSHAREDPrinters::PrinterRef>& NewPrinter, long& flags, bool Hook,
                              cSHAREDcDlg* EventSink) {
    (void)Hook;
    (void)EventSink;
    // Builds print flags from the arguments and asks for a printer. On success it hands back a
    // counter value as hDC, plus the range, pages, copies, collation and print-to-file choice. It
    // records the device settings in devMode_ and, when NewPrinter is given, makes the chosen
    // printer current with those settings.
    apiReturn_ = 0;
    extendedError_ = 0;
    // The caller's flags are kept and the option bits are Or-ed onto them. The device
    // copies-and-collate bit and the return-DC bit are always set.
    long f = flags | (DisablePageNumbers ? cdlg::PD_NOPAGENUMS : 0) |
             (DisablePrintToFile ? cdlg::PD_DISABLEPRINTTOFILE : 0) | (DisableSelection ? cdlg::PD_NOSELECTION : 0) |
             (PrintToFile ? cdlg::PD_PRINTTOFILE : 0) | (!ShowPrintToFile ? cdlg::PD_HIDEPRINTTOFILE : 0) |
             (PreventWarning ? cdlg::PD_NOWARNING : 0) | (Collate ? cdlg::PD_COLLATE : 0) |
             cdlg::PD_USEDEVMODECOPIESANDCOLLATE | cdlg::PD_RETURNDC;
    // PrintRange 1 selects page numbers and 2 the selection. Any other value adds neither bit.
    if (PrintRange == 1) f |= cdlg::PD_PAGENUMS;
    else if (PrintRange == 2) f |= cdlg::PD_SELECTION;
    // Hook and template bits are cleared whatever the caller passed.
    f &= ~(cdlg::PD_ENABLEPRINTHOOK | cdlg::PD_ENABLEPRINTTEMPLATE | cdlg::PD_ENABLESETUPHOOK |
           cdlg::PD_ENABLESETUPTEMPLATE);
    // Page numbers travel as 16-bit values.
    int from = int(static_cast<short>(FromPage));
    // Out-of-range page numbers wrap, so a ToPage of 70000 is sent as 4464.
    int to = int(static_cast<short>(ToPage));
    eventReceiver_ = nullptr;

    mSHAREDPrinters::PrinterSettings& current = mSHAREDPrinters::Current();
    // A NewPrinter with a non-empty name gives the starting printer. Otherwise the current
    // printer's name is used.
    std::string startPrinter = NewPrinter && !NewPrinter->DeviceName.empty() ? NewPrinter->DeviceName : current.DeviceName;

    DialogRequest req;
    req.kind = "Printer";
    req.title = {};
    req.fields["flags"] = std::to_string(f);
    req.fields["fromPage"] = std::to_string(from);
    req.fields["toPage"] = std::to_string(to);
    req.fields["printer"] = startPrinter;
    req.fields["owner"] = std::to_string(Owner);

    struct Outcome_ {
        std::string device;
        int copies = 1, orientation = 1, paperSize = 0, printQuality = 0, duplex = 1;
        bool collateChosen = false;
        long range = 0;
        int from = 0, to = 0;
        bool toFile = false;
        std::string outputFile;
    } o;
    // Seeded from the current printer and the caller's values. Any field a scripted answer omits
    // keeps these values.
    o.device = startPrinter;
    o.copies = current.Copies;
    o.orientation = current.Orientation;
    o.paperSize = current.PaperSize;
    o.printQuality = current.PrintQuality;
    o.duplex = current.Duplex;
    o.from = from;
    o.to = to;
    o.range = PrintRange;
    o.collateChosen = Collate;

    Pump();
    DialogAnswer a;
    long ret = 0;
    switch (Ask(req, a)) {
    case Outcome::Unanswered: break;
    case Outcome::Answered:
        if (a.cancelled) break;
        if (ScriptedFailure(a, ret, extendedError_)) break;
        ret = 1;
        if (Has(a, "printer")) o.device = Str(a, "printer");
        o.copies = int(Num(a, "copies", o.copies));
        o.collateChosen = Flag(a, "collate", o.collateChosen);
        o.range = Num(a, "printRange", o.range);
        o.from = int(Num(a, "fromPage", o.from));
        o.to = int(Num(a, "toPage", o.to));
        // printToFile falls back to the print-to-file bit built from the caller's PrintToFile, and
        // outputFile is empty when absent.
        o.toFile = Flag(a, "printToFile", (f & cdlg::PD_PRINTTOFILE) != 0);
        o.outputFile = Str(a, "outputFile");
        o.orientation = int(Num(a, "orientation", o.orientation));
        o.paperSize = int(Num(a, "paperSize", o.paperSize));
        o.printQuality = int(Num(a, "printQuality", o.printQuality));
        o.duplex = int(Num(a, "duplex", o.duplex));
        break;
    case Outcome::Interactive: {
        QPrinter printer;
        mSHAREDPrinters::ConfigurePrinter(printer);
        if (!startPrinter.empty()) printer.setPrinterName(QString::fromStdString(startPrinter));
        // Page numbers of 0 or less are given to QPrinter as 0.
        printer.setFromTo(from > 0 ? from : 0, to > 0 ? to : 0);
        QPrintDialog dlg(&printer, cdlg::OwnerWindow(Owner));
        QAbstractPrintDialog::PrintDialogOptions opts = QAbstractPrintDialog::PrintShowPageSize;
        if (!(f & cdlg::PD_NOPAGENUMS)) opts |= QAbstractPrintDialog::PrintPageRange;
        if (!(f & cdlg::PD_NOSELECTION)) opts |= QAbstractPrintDialog::PrintSelection;
        if (!(f & cdlg::PD_HIDEPRINTTOFILE) && !(f & cdlg::PD_DISABLEPRINTTOFILE)) opts |= QAbstractPrintDialog::PrintToFile;
        opts |= QAbstractPrintDialog::PrintCollateCopies;
        dlg.setOptions(opts);
        // The page numbers the dialog offers run from 1 to 4095.
        dlg.setMinMax(1, 0xFFF);
        if (dlg.exec() == QDialog::Accepted) {
            ret = 1;
            // Print to file is recognised only as PDF output. In that case the device name stays
            // the starting printer and the output file name is kept.
            o.toFile = printer.outputFormat() == QPrinter::PdfFormat;
            o.outputFile = o.toFile ? QFile::encodeName(printer.outputFileName()).toStdString() : std::string();
            o.device = o.toFile ? startPrinter : printer.printerName().toStdString();
            o.copies = printer.copyCount();
            o.collateChosen = printer.collateCopies();
            // Qt's range becomes 1 for a page range, 2 for a selection and 0 otherwise, the same
            // codes PrintRange uses.
            o.range = printer.printRange() == QPrinter::PageRange ? 1 : printer.printRange() == QPrinter::Selection ? 2 : 0;
            o.from = printer.fromPage();
            o.to = printer.toPage();
            o.orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
            o.paperSize = printer.pageLayout().pageSize().windowsId();
            o.printQuality = printer.resolution();
            // Long-side duplex becomes 2, short-side becomes 3, and anything else becomes 1.
            o.duplex = printer.duplex() == QPrinter::DuplexLongSide ? 2 : printer.duplex() == QPrinter::DuplexShortSide ? 3 : 1;
        }
        break;
    }
    }
    Pump();
    eventReceiver_ = nullptr;
    apiReturn_ = ret;
    if (ret != 1) return false;

    // hDC receives the next value of a function-static counter shared by every instance in the
    // process, starting at 1.
    static long nextDc = 0;
    hDC = ++nextDc;
    // The range, collate and print-to-file bits are replaced by the outcome's, and the rest of f
    // is kept.
    long returned = f & ~(cdlg::PD_PAGENUMS | cdlg::PD_SELECTION | cdlg::PD_COLLATE | cdlg::PD_PRINTTOFILE);
    if (o.range == 1) returned |= cdlg::PD_PAGENUMS;
    else if (o.range == 2) returned |= cdlg::PD_SELECTION;
    if (o.toFile) returned |= cdlg::PD_PRINTTOFILE;
    PrintRange = (returned & cdlg::PD_PAGENUMS) ? 1 : (returned & cdlg::PD_SELECTION) ? 2 : 0;
    FromPage = o.from;
    ToPage = o.to;
    PrintToFile = (returned & cdlg::PD_PRINTTOFILE) != 0;

    // The device settings the dialog ended with. Its device name field holds 31 characters and a NUL.
    devMode_ = DevModeRecord{};
    // A device name longer than 31 characters is cut to 31, then padded to 32 bytes.
    std::string name = o.device.substr(0, 31);
    devMode_.dmDeviceName = PadNul(name, 32);
    devMode_.dmCopies = o.copies;
    devMode_.dmOrientation = o.orientation;
    devMode_.dmPaperSize = o.paperSize;
    devMode_.dmPrintQuality = o.printQuality;
    devMode_.dmCollate = o.collateChosen ? 1 : 0;
    devMode_.dmDuplex = o.duplex;
    // With the device's own copies and collation in use, the dialog reports them in the device settings.
    Collate = devMode_.dmCollate == 1;
    Copies = devMode_.dmCopies;

    if (NewPrinter) {
        // The trimmed name is looked up in two passes. The first finds a printer StringsEqual
        // accepts, and the second the first printer whose name starts with it. The prefix pass
        // finds a printer whose full name was longer than the 31 characters kept above.
        std::string want = SharedText().cTrim(StrZToStr(devMode_.dmDeviceName));
        while (!want.empty() && want.back() == ' ') want.pop_back();
        devMode_.dmDeviceName = PadNul(want, 32);
        std::string match;
        // An empty name matches nothing: it must never switch to whichever printer happens to come first.
        if (!want.empty()) {
            auto all = mSHAREDPrinters::Printers();
            for (auto& p : all)
                if (SharedText().StringsEqual(p, want)) {
                    match = p;
                    break;
                }
            if (match.empty())
                for (auto& p : all)
                    if (p.compare(0, want.size(), want) == 0) {
                        match = p;
                        break;
                    }
        }
        // Without a match the current printer stays, but its settings are still overwritten with
        // the dialog's.
        if (!match.empty()) mSHAREDPrinters::SetCurrent(match);
        mSHAREDPrinters::PrinterSettings& cur = mSHAREDPrinters::Current();
        cur.Copies = Copies;
        cur.Orientation = devMode_.dmOrientation;
        cur.PaperSize = devMode_.dmPaperSize;
        cur.PrintQuality = devMode_.dmPrintQuality;
        cur.Duplex = devMode_.dmDuplex;
        // The output file is kept only for a print to file and cleared otherwise.
        cur.OutputFile = PrintToFile ? o.outputFile : std::string();
    }
    return true;
}

// ---------------------------------------------------------------- page set-up

bool cSHAREDcDlgG::VBPageSetupDlg2(long Owner, bool DisableMargins, bool DisableOrientation, bool DisablePaper,
                                   bool DisablePrinter, float& LeftMargin, float& MinLeftMargin, float& RightMargin,
                                   float& MinRightMargin, float& TopMargin, float& MinTopMargin, float& BottomMargin,
                                   float& MinBottomMargin, long& PaperSize, long& Orientation, long& PrintQuality,
                                   long Units, const std::optional<mSHAREDPrinters::PrinterRef>& ThisPrinter,
                                   long flags, bool Hook, cSHAREDcDlg* EventSink) {
    (void)flags;
    (void)Hook;
    (void)EventSink;
    // Converts the eight margins to whole thousandths of an inch, or hundredths of a millimetre
    // when Units is non-zero, and asks with the four working margins. On success it writes all
    // eight back in the caller's units, along with paper size, orientation and quality. The four
    // minimum margins are never changed by the dialog, only rounded to the unit. On failure every
    // argument keeps its value.
    apiReturn_ = 0;
    extendedError_ = 0;
    long f = (DisableMargins ? cdlg::PSD_DISABLEMARGINS : 0) | (DisableOrientation ? cdlg::PSD_DISABLEORIENTATION : 0) |
             (DisablePaper ? cdlg::PSD_DISABLEPAPER : 0) | (DisablePrinter ? cdlg::PSD_DISABLEPRINTER : 0);
    double factor;
    if (Units != 0) {
        f |= cdlg::PSD_INHUNDREDTHSOFMILLIMETERS;
        factor = 100;
    } else {
        f |= cdlg::PSD_INTHOUSANDTHSOFINCHES;
        factor = 1000;
    }
    // Rounds to whole units: 1.25 inches gives 1250, and 0.3333 gives 333, which comes back to the
    // caller as 0.333.
    auto whole = [&](float v) { return long(std::nearbyint(double(v) * factor)); };
    long m[8] = {whole(LeftMargin), whole(MinLeftMargin), whole(RightMargin), whole(MinRightMargin),
                 whole(TopMargin),  whole(MinTopMargin),  whole(BottomMargin), whole(MinBottomMargin)};
    eventReceiver_ = nullptr;

    DialogRequest req;
    req.kind = "PageSetup";
    req.fields["flags"] = std::to_string(f);
    req.fields["left"] = std::to_string(m[0]);
    req.fields["right"] = std::to_string(m[2]);
    req.fields["top"] = std::to_string(m[4]);
    req.fields["bottom"] = std::to_string(m[6]);
    DialogAnswer a;
    bool ok = false;
    long paper = PaperSize, orient = Orientation, quality = PrintQuality;
    long copies = mSHAREDPrinters::Current().Copies;
    switch (Ask(req, a)) {
    case Outcome::Unanswered: break;
    case Outcome::Answered:
        // Only a cancel or an apiReturn of 0 stops the answer. Any other apiReturn lets it
        // through, and extendedError_ is not read.
        if (a.cancelled || (Has(a, "apiReturn") && Num(a, "apiReturn", 0) == 0)) break;
        ok = true;
        m[0] = Num(a, "left", m[0]);
        m[2] = Num(a, "right", m[2]);
        m[4] = Num(a, "top", m[4]);
        m[6] = Num(a, "bottom", m[6]);
        paper = Num(a, "paperSize", paper);
        orient = Num(a, "orientation", orient);
        quality = Num(a, "printQuality", quality);
        copies = Num(a, "copies", copies);
        break;
    case Outcome::Interactive: {
        QPrinter printer;
        mSHAREDPrinters::ConfigurePrinter(printer);
        // QMarginsF takes left, top, right, bottom, hence the order 0, 4, 2, 6. The values read
        // back are rounded the same way as the caller's.
        QPageLayout::Unit unit = Units != 0 ? QPageLayout::Millimeter : QPageLayout::Inch;
        printer.setPageMargins(QMarginsF(m[0] / factor, m[4] / factor, m[2] / factor, m[6] / factor), unit);
        QPageSetupDialog dlg(&printer, cdlg::OwnerWindow(Owner));
        if (dlg.exec() == QDialog::Accepted) {
            ok = true;
            QMarginsF mm = printer.pageLayout().margins(unit);
            m[0] = long(std::nearbyint(mm.left() * factor));
            m[2] = long(std::nearbyint(mm.right() * factor));
            m[4] = long(std::nearbyint(mm.top() * factor));
            m[6] = long(std::nearbyint(mm.bottom() * factor));
            paper = printer.pageLayout().pageSize().windowsId();
            orient = printer.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
            quality = printer.resolution();
            copies = printer.copyCount();
        }
        break;
    }
    }
    eventReceiver_ = nullptr;
    if (!ok) return false;
    LeftMargin = float(m[0] / factor);
    MinLeftMargin = float(m[1] / factor);
    RightMargin = float(m[2] / factor);
    MinRightMargin = float(m[3] / factor);
    TopMargin = float(m[4] / factor);
    MinTopMargin = float(m[5] / factor);
    BottomMargin = float(m[6] / factor);
    MinBottomMargin = float(m[7] / factor);
    PaperSize = paper;
    Orientation = orient;
    PrintQuality = quality;
    // Printer settings change only when ThisPrinter is given. Copies come from the script or the
    // dialog, or else stay at the current value.
    if (ThisPrinter) {
        mSHAREDPrinters::PrinterSettings& cur = mSHAREDPrinters::Current();
        cur.Copies = int(copies);
        cur.Orientation = int(orient);
        cur.PaperSize = int(paper);
        cur.PrintQuality = int(quality);
    }
    return true;
}

// Hands the whole-number margins to the float form and rounds the results to the nearest integer,
// ties to even under the default rounding mode, so 2.5 becomes 2. The float form reads margins in
// inches or millimetres, so each value here counts whole inches or millimetres.
bool cSHAREDcDlgG::VBPageSetupDlg(long Owner, bool DisableMargins, bool DisableOrientation, bool DisablePaper,
                                  bool DisablePrinter, long& LeftMargin, long& MinLeftMargin, long& RightMargin,
                                  long& MinRightMargin, long& TopMargin, long& MinTopMargin, long& BottomMargin,
                                  long& MinBottomMargin, long& PaperSize, long& Orientation, long& PrintQuality,
                                  long Units, const std::optional<mSHAREDPrinters::PrinterRef>& ThisPrinter, long flags,
                                  bool Hook, cSHAREDcDlg* EventSink) {
    // The dialog starts from the caller's margins, as the Single form does.
    float l = float(LeftMargin), ml = float(MinLeftMargin), r = float(RightMargin), mr = float(MinRightMargin);
    float t = float(TopMargin), mt = float(MinTopMargin), b = float(BottomMargin), mb = float(MinBottomMargin);
    bool ok = VBPageSetupDlg2(Owner, DisableMargins, DisableOrientation, DisablePaper, DisablePrinter, l, ml, r, mr, t,
                              mt, b, mb, PaperSize, Orientation, PrintQuality, Units, ThisPrinter, flags, Hook,
                              EventSink);
    auto even = [](float v) { return long(std::nearbyint(double(v))); };
    LeftMargin = even(l);
    MinLeftMargin = even(ml);
    RightMargin = even(r);
    MinRightMargin = even(mr);
    TopMargin = even(t);
    MinTopMargin = even(mt);
    BottomMargin = even(b);
    MinBottomMargin = even(mb);
    return ok;
}
