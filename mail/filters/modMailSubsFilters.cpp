/*
 * Keeps the program's two filter sets and its classifier in pointers handed over once through
 * SetFilterServices, and builds the store's filter actions on them. SuppressMessage and
 * FillFolderCombo need none of the three: the first compares an account's two exclusive addresses
 * with the To and CC texts, the second lists the mail folders. CreateFilterFromMessage,
 * ShowBayesBreakdown and MarkMessagesJunkOrNot each check the pointer they use, and when it is
 * null they report ObjectRequired through their ErrorTrap and return. Junk marking trains every
 * confirmed message first and then rebuilds and reloads the word table once for the whole batch.
 */
#include "mail/filters/modMailSubsFilters.h"

#include <QComboBox>
#include <QLineEdit>
#include <QCheckBox>
#include <QListWidget>
#include <algorithm>

#include "mail/filters/frmBayesFilter.h"
#include "mail/filters/frmConfirmMarkAs.h"
#include "mail/filters/frmFilters.h"
#include "mail/filters/frmFiltersEditor.h"
#include "mail/filters/frmList.h"
#include "mail/model/StoreSettings.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modMailSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "platform/CaseBlindPath.h"
#include "platform/CodePage.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedFileSubs.h"

namespace modMailSubs {

namespace {

// Module name given to every ErrorTrap here, so logged errors read "in <function> of module
// modMailSubs".
constexpr const char* kModule = "modMailSubs";

// Null until SetFilterServices runs; the pointers are stored as given and nothing here owns or
// deletes them.
frmFilters* g_server = nullptr;
frmFilters* g_local = nullptr;
frmBayesFilter* g_classifier = nullptr;

// Strips spaces only, not tabs; an empty or all-space text gives an empty string, e.g. "  a b "
// gives "a b".
std::string TrimSpaces(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

void SetFilterServices(frmFilters* serverSet, frmFilters* localSet, frmBayesFilter* classifier) {
    g_server = serverSet;
    g_local = localSet;
    g_classifier = classifier;
}
frmFilters* ServerFilterSet() { return g_server; }
frmFilters* LocalFilterSet() { return g_local; }
frmBayesFilter* Classifier() { return g_classifier; }

bool SuppressMessage(const clsMessage& Message, cSHAREDSettings* main) {
    const int account = Message.FromAccount();
    // An account index outside 0 to kAccountCount - 1 never suppresses the message.
    if (account < 0 || account >= keys::kAccountCount) return false;
    cSHAREDSettings& store = main ? *main : store_settings::MainStore();
    ErrorTrap trap("SuppressMessage", kModule);
    std::string exclusive[2];
    const keys::Slot exclusiveKeys[2] = {keys::EXCLUSIVE0_(account), keys::EXCLUSIVE1_(account)};
    // A failed settings read is taken as an empty address rather than an error that stops the
    // test.
    for (int i = 0; i < 2; ++i)
        exclusive[i] = TrimSpaces(
            trap.value_or(keys::GetText(store, exclusiveKeys[i], keys::Reader::Filters), std::string()));
    // With no exclusive address configured, no message is suppressed.
    if (exclusive[0].empty() && exclusive[1].empty()) return false;
    // Addresses are matched without regard to case: a recipient written with capitals is still
    // one of the account's own.
    const std::string to = systext::Fold(Message.To_Email());
    const std::string cc = systext::Fold(Message.CC());
    for (const std::string& address : exclusive) {
        if (address.empty()) continue;
        const std::string a = systext::Fold(address);
        if (to.find(a) != std::string::npos || cc.find(a) != std::string::npos) return false;
    }
    // Reached only when at least one address is set and none appears in To or CC.
    return true;
}

void FillFolderCombo(QComboBox& Combo, bool Sorted) {
    ErrorTrap trap("FillFolderCombo", kModule);
    Combo.clear();
    std::vector<std::string> folders;
    FillMailFolders(folders);
    std::vector<std::string> entries;
    entries.reserve(folders.size());
    for (const std::string& f : folders) {
        // Lists written by hand may use either separator.
        const std::string entry = platform::NormalizeSeparators(f);
        // The comparison is exact and runs after separators are normalised, so only that spelling
        // of the outbox is left out.
        if (entry == "Outbox/") continue;
        // The leading slash makes "Inbox/" into "/Inbox/", the text looked for below.
        entries.push_back("/" + entry);
    }
    // stable_sort keeps entries that fold to the same text in the order FillMailFolders gave them.
    if (Sorted)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const std::string& a, const std::string& b) { return systext::Fold(a) < systext::Fold(b); });
    for (const std::string& e : entries) Combo.addItem(platform::FromSystemText(e));
    // An empty box is left with no selection.
    if (Combo.count() == 0) return;
    Combo.setCurrentIndex(0);
    // The inbox must match exactly, case included; otherwise the first entry set just above stays
    // selected.
    const int inbox = Combo.findText(QStringLiteral("/Inbox/"), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (inbox >= 0) Combo.setCurrentIndex(inbox);
}

void CreateFilterFromMessage(const clsMessage& Message, bool LocalFilters) {
    ErrorTrap trap("CreateFilterFromMessage", kModule);
    frmFilters* set = LocalFilters ? g_local : g_server;
    if (!set) {
        trap(MakeError(errs::ObjectRequired));
        return;
    }
    frmFiltersEditor& window = set->Editor();
    window.DisplayFilters(LocalFilters);
    // The form is cleared after DisplayFilters so the new filter starts from empty rows.
    window.ClearForm();

    const std::string subject = Message.Subject();
    std::vector<std::string> words;
    // Splits on single spaces: "Win  big" gives "Win", "" and "big", and an empty subject gives
    // one empty word.
    size_t from = 0;
    while (true) {
        const size_t space = subject.find(' ', from);
        words.push_back(subject.substr(from, space == std::string::npos ? std::string::npos : space - from));
        if (space == std::string::npos) break;
        from = space + 1;
    }
    window.txtFilterName->setText(platform::FromSystemText(subject));
    // Only the first kRows words fill rows; any further words are dropped.
    for (size_t i = 0; i < words.size() && i < size_t(frmFiltersEditor::kRows); ++i) {
        std::string word = TrimSpaces(words[i]);
        word.erase(std::remove(word.begin(), word.end(), '.'), word.end());
        SharedFiles().CleanString(word);
        window.chkOn[i]->setChecked(true);
        window.txtText[i]->setText(platform::FromSystemText(word));
        // Field entry 3 is chosen only when the box holds more than three entries; otherwise the
        // field is left as ClearForm set it.
        if (window.cmbField[i]->count() > 3) window.cmbField[i]->setCurrentIndex(3);
    }
    // Both sets start on their first action: moving the message to a folder (local) or deleting it
    // from the server. A new filter never starts out running a program.
    window.cmbWhenMatched->setCurrentIndex(0);
    window.ShowModal();
    // Runs after the modal editor closes.
    SharedDelay().RegularDoEvents();
}

void ShowBayesBreakdown(clsMessage& Message) {
    ErrorTrap trap("ShowBayesBreakdown", kModule);
    if (!g_classifier) {
        trap(MakeError(errs::ObjectRequired));
        return;
    }
    // Scoring fills Message.SpamSplit, which the loop below breaks into lines.
    g_classifier->Spamminess(Message, false);
    frmList list;
    const std::string& split = Message.SpamSplit;
    size_t from = 0;
    while (true) {
        // "a\r\nb\r\n" gives the lines "a" and "b".
        const size_t end = split.find("\r\n", from);
        if (end == std::string::npos) break;  // the piece after the last CR LF is not a line
        list.lstWords->addItem(platform::FromSystemText(split.substr(from, end - from)));
        from = end + 2;
    }
    list.ShowModal();
}

void MarkMessagesJunkOrNot(MessageList& Messages, bool Junk, QWidget* parent) {
    ErrorTrap trap("MarkMessagesJunkOrNot", kModule);
    if (Messages.empty()) return;
    bool yes = false;
    {
        // The dialog is scoped so it is gone before any training starts.
        frmConfirmMarkAs question(parent);
        question.MessageCount = int32_t(Messages.size());
        if (Junk)
            question.DisplayMarkAsJunkQuestion();
        else
            question.DisplayMarkAsNOTJunkQuestion();
        question.ShowModal();
        yes = question.ClickedYes;
    }
    // Declined: the list and the classifier are left untouched.
    if (!yes) return;
    // Checked only after the user has confirmed.
    if (!g_classifier) {
        trap(MakeError(errs::ObjectRequired));
        return;
    }
    cSHAREDSubs subs;
    subs.BusyMouse();
    for (const auto& message : Messages) {
        // Null entries in the list are skipped.
        if (!message) continue;
        if (Junk)
            g_classifier->AddToJunk(*message);
        else
            g_classifier->RemoveFromJunk(*message);
    }
    Messages.clear();
    // RecreateWordHash builds the word table from the count tables and LoadWordHash reads it in,
    // so the next score reflects this training.
    g_classifier->RecreateWordHash();
    g_classifier->LoadWordHash();
    subs.NormalMouse();
}

void MarkAsJunk(MessageList& Messages, QWidget* parent) { MarkMessagesJunkOrNot(Messages, true, parent); }
void MarkAsNotJunk(MessageList& Messages, QWidget* parent) { MarkMessagesJunkOrNot(Messages, false, parent); }

}  // namespace modMailSubs
