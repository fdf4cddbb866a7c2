/*
 * Checks spelling against word lists read from a Dict folder beside the program, and marks
 * misspelt words in rich text boxes. The shared instance loads every list on first need through
 * InitDict. WordOK then accepts numbers and dates, any word found in a loaded list, and words that
 * are found once their "'s" is dropped. SpellCheckRichText cleans the box's plain text into
 * blank-separated words that keep their positions. It checks each word and recolours the wrong
 * ones inside one edit block. Only the first list takes new words.
 */
#include "shared/ui/cSharedSpell.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QPalette>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <cmath>

#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedDateSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedText.h"

namespace {

constexpr const char* kModule = "cSpell";
constexpr const char* k12dictsAddress = "http://wordlist.aspell.net/12dicts/";

// Words are runs of letters of any alphabet (with their combining accents), digits and apostrophes.
bool WordCharacter(char32_t c) {
    // Below 0x80 only ASCII letters, digits, the blank and the apostrophe count. Blanks are kept
    // so that cleaning leaves the gaps between words in place.
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '\'';
    return QChar::isLetter(c) || QChar::isMark(c);
}

// Removes every "'s", whatever its case.
std::string WithoutApostropheS(const std::string& word) {
    // Example: "Mary's" becomes "Mary", and "it'S" becomes "it".
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '\'' && i + 1 < word.size() && (word[i + 1] == 's' || word[i + 1] == 'S')) {
            ++i;
            continue;
        }
        out += word[i];
    }
    return out;
}

}  // namespace

cSharedSpell& SharedSpell() {
    static cSharedSpell instance;
    return instance;
}

cSharedSpell::cSharedSpell() = default;
cSharedSpell::~cSharedSpell() = default;

const std::array<const char*, cSharedSpell::kLists>& cSharedSpell::ListFiles() {
    // Index 0 is the user's own list. AddWordToCustomDict extends it, and InitDict does not count
    // it towards availability.
    static const std::array<const char*, kLists> files = {"Custom.txt", "2of12inf.txt", "5desk.txt", "2of4brif.txt",
                                                          "2of12.txt",  "6of12.txt",    "3esl.txt"};
    return files;
}

std::string cSharedSpell::DictFolder() const {
    return cSharedFileSubs::RemoveSlashFromEnd(platform::ProgramFolder()) + "/Dict";
}

bool cSharedSpell::InitDict() {
    // Marked as done before loading, so a missing folder or failed lists are not retried on later
    // calls.
    initialised_ = true;
    available_ = false;
    const std::string folder = DictFolder();
    if (SharedFiles().FolderExists(folder)) {
        for (int i = 0; i < kLists; ++i) {
            dicts_[size_t(i)] = std::make_unique<cDict>();
            dicts_[size_t(i)]->LoadDict(folder + "/" + ListFiles()[size_t(i)]);
            // Lets window messages run between list loads so that the windows keep responding.
            SharedDelay().RegularDoEvents();
        }
        // The user's own list alone does not make a spell checker.
        for (int i = 1; i < kLists; ++i)
            if (dicts_[size_t(i)]->Available) available_ = true;
        SharedLog().LogEvent("Dictionaries initialised");
    }
    return available_;
}

bool cSharedSpell::DictAvailable() {
    if (!initialised_) InitDict();
    return available_;
}

bool cSharedSpell::ReadsAsNumberOrDate(const std::string& Word) const {
    const QString w = platform::FromSystemText(Word).trimmed();
    if (w.isEmpty()) return false;
    const QLocale& loc = SharedDates().Locale();
    // Qt also reads "inf" and "nan" as numbers; the system's number rules do not, so those stay words.
    bool ok = false;
    double v = loc.toDouble(w, &ok);
    if (ok && std::isfinite(v)) return true;
    v = QLocale::c().toDouble(w, &ok);
    if (ok && std::isfinite(v)) return true;
    // A short date is tried as the locale writes it. If that format has a two-digit year, it is
    // tried again with the year widened: "dd/MM/yy" becomes "dd/MM/yyyy", so "05/03/2021" also
    // counts.
    QString fmt = loc.dateFormat(QLocale::ShortFormat);
    if (loc.toDate(w, fmt).isValid()) return true;
    if (!fmt.contains(QLatin1String("yyyy"))) {
        fmt.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        if (loc.toDate(w, fmt).isValid()) return true;
    }
    return false;
}

bool cSharedSpell::Known(const std::string& Word) const {
    // One list containing the word is enough; lists that were never created are skipped.
    for (const auto& d : dicts_)
        if (d && d->WordExists(Word)) return true;
    return false;
}

bool cSharedSpell::WordOK(const std::string& Word) {
    if (!initialised_) InitDict();
    if (ReadsAsNumberOrDate(Word)) return true;
    if (Known(Word)) return true;
    std::string folded = systext::Fold(Word);
    // Folding lets this test find "'S" as well. The stripped word then gets one more lookup, and
    // that answer is final.
    if (folded.find("'s") != std::string::npos) return Known(WithoutApostropheS(Word));
    return false;
}

void cSharedSpell::AddWordToCustomDict(const std::string& Word) {
    if (!dicts_[0]) {
        // The lists exist only after InitDict found the Dict folder; otherwise this reports an
        // object-required error and adds nothing.
        ErrorTrap("AddWordToCustomDict", kModule)(errs::ObjectRequired);
        return;
    }
    dicts_[0]->AddNewWord(Word);
}

void cSharedSpell::CleanUpScene(std::string& StringToClean) const {
    if (StringToClean.find_first_not_of(' ') == std::string::npos) return;
    // Every byte of a character that is no word character becomes a blank, so byte positions stay.
    for (size_t i = 0; i < StringToClean.size();) {
        const size_t start = i;
        // NextChar moves i past one whole character, so a multi-byte character is blanked in all
        // of its bytes or in none.
        if (!WordCharacter(systext::NextChar(StringToClean, i)))
            std::fill(StringToClean.begin() + std::ptrdiff_t(start), StringToClean.begin() + std::ptrdiff_t(i), ' ');
    }
}

QString cSharedSpell::CleanUpScene(const QString& text) {
    QString out = text;   // an empty or all-blank text maps to itself
    // A letter beyond the 16-bit range is a pair of units: both are kept or both become blanks.
    for (qsizetype i = 0; i < out.size();) {
        // A high surrogate without a low one after it is treated as a single unit.
        const qsizetype units = out.at(i).isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate() ? 2 : 1;
        const char32_t c = units == 2 ? QChar::surrogateToUcs4(out.at(i), out.at(i + 1)) : out.at(i).unicode();
        if (!WordCharacter(c))
            for (qsizetype k = 0; k < units; ++k) out[i + k] = QChar(' ');
        i += units;
    }
    return out;
}

QColor cSharedSpell::ColourFromValue(long value) {
    const quint32 v = quint32(value);
    if (v & 0x80000000u) {
        const QPalette pal = QApplication::palette();
        switch (v & 0xFFu) {
        case 5: return pal.color(QPalette::Base);              // window background
        case 13: return pal.color(QPalette::Highlight);
        case 14: return pal.color(QPalette::HighlightedText);
        case 15: return pal.color(QPalette::Button);
        case 18: return pal.color(QPalette::ButtonText);
        default: return pal.color(QPalette::Text);              // window text and the rest
        }
    }
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

void cSharedSpell::SpellCheckRichText(QTextEdit* txtMain, bool Force, long FGColour, long Spellingcolour) {
    SpellCheckRichText(txtMain, Force, ColourFromValue(FGColour), ColourFromValue(Spellingcolour));
}

void cSharedSpell::SpellCheckRichText(QTextEdit* txtMain, bool Force, const QColor& FGColour,
                                      const QColor& Spellingcolour) {
    if (!DictAvailable() || !txtMain) return;
    ErrorTrap trap("SpellCheck", kModule);

    // The box is recoloured unseen and redrawn once at the end.
    const bool wasUpdating = txtMain->updatesEnabled();
    txtMain->setUpdatesEnabled(false);
    // The caret position is saved before recolouring and put back, clamped, afterwards.
    savedCaret_ = txtMain->textCursor().position();

    QTextDocument* doc = txtMain->document();
    QTextCursor cur(doc);
    // One edit block groups the whole recolouring into a single undo step.
    cur.beginEditBlock();
    cur.select(QTextCursor::Document);
    QTextCharFormat normal;
    normal.setForeground(FGColour);
    // Every character first gets the normal colour, so marks on words that have since been
    // corrected are cleared.
    cur.mergeCharFormat(normal);

    QTextCharFormat wrong;
    wrong.setForeground(Spellingcolour);
    // Positions in the cleaned text are positions in the box: cleaning keeps every character's place.
    const QString cleaned = CleanUpScene(txtMain->toPlainText());
    const int n = int(cleaned.size());
    int i = 0;
    while (i < n) {
        while (i < n && cleaned.at(i) == QChar(' ')) ++i;
        int start = i;
        while (i < n && cleaned.at(i) != QChar(' ')) ++i;
        int end = i;
        while (start < end && cleaned.at(start) == QChar('\'')) ++start;
        while (end > start && cleaned.at(end - 1) == QChar('\'')) --end;
        if (start >= end) continue;
        const std::string word = platform::ToSystemText(cleaned.mid(start, end - start));
        if (!WordOK(word)) {
            cur.setPosition(start);
            cur.setPosition(end, QTextCursor::KeepAnchor);
            // KeepAnchor selects from start to end, so only that word's colour changes.
            cur.mergeCharFormat(wrong);
        }
    }
    cur.endEditBlock();

    QTextCursor caret = txtMain->textCursor();
    // characterCount includes the document's final paragraph separator, so the count minus 1 is
    // the last valid caret position. A caret saved past the end of a now shorter text lands at the
    // end.
    caret.setPosition(std::min(savedCaret_, int(doc->characterCount()) - 1));
    txtMain->setTextCursor(caret);
    txtMain->setFocus();
    txtMain->setUpdatesEnabled(wasUpdating);
}

void cSharedSpell::ShowInstructions() {
    if (DictAvailable()) return;
    // The folder path is decoded with the platform's file-name encoding before it is shown.
    const std::string folder = platform::ToSystemText(QFile::decodeName(QByteArray::fromStdString(DictFolder())));
    const std::string text = std::string("To enable spell checking, follow these instructions:") + "\r\n" +
                             "1) Download the latest 12dicts from " + k12dictsAddress + "\r\n" +
                             "2) Extract to " + folder + "\r\n" + "3) Restart this program";
    platform::MsgBox(text, platform::vbOKOnly);
}
