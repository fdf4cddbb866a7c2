/*
 * Carries out the mailer window's batch list commands and its suggestion and ticket entries,
 * working on the listed rows through MessageListModel and the window's selection. SenderAddresses
 * clears the selection and reads each row's sender address. The duplicate and clipboard searches
 * pick row positions from those addresses, and SelectRows selects the picked rows in ranges.
 * Export writes a CSV line for each selected row that yields an address. Suggestion entries carry
 * a database name as text and its file as data, which mnuSug_Click reads back.
 */
#include "mail/mailer/frmMailerExtras.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelection>
#include <QMenu>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeView>
#include <unordered_set>

#include "mail/editor/BodyBox.h"
#include "mail/editor/EditorText.h"
#include "mail/editor/clsCMSTicket.h"
#include "mail/editor/modSuggestions.h"
#include "mail/mailer/MessageListModel.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMime.h"
#include "mail/model/modSubs.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/PasteGuard.h"
#include "shared/ui/cSharedFileSelect.h"

namespace frmMailerExtras {
namespace {

constexpr const char* kModule = "frmMailer";

std::string TrimBlanks(const std::string& s) { return editor_text::Trim(s); }

// The text compared as the shared comparison does: cut at a NUL, trimmed, case folded.
std::string CompareKey(std::string s) {
    // Any text after an embedded NUL is dropped.
    if (const size_t nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
    // Spaces and tabs are trimmed at both ends, so "  Bob " gives "Bob"; an all-blank text gives
    // an empty key, so all such texts compare equal.
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    s = s.substr(b, s.find_last_not_of(" \t") - b + 1);
    return systext::Fold(s);
}

// Selects the rows (ascending positions) in one step.
void SelectRows(frmMailer& w, const std::vector<int>& rows) {
    // Runs of consecutive positions become one range spanning all columns: {2,3,4,7} gives the
    // ranges 2–4 and 7–7. The rows are added to any current selection rather than replacing it,
    // and an empty list selects nothing.
    QTreeView* view = w.MessageList();
    MessageListModel* model = w.ListModel();
    QItemSelection selection;
    const int last = model->columnCount() - 1;
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
        selection.select(model->index(rows[i], 0), model->index(rows[j], last));
        i = j + 1;
    }
    view->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Unselects every row and gives each row's lower-case sender address, in list order.
std::vector<std::string> SenderAddresses(frmMailer& w) {
    // The selection is cleared first, so what callers select replaces the previous selection. A
    // row without a record gives an empty address, which keeps positions aligned with the rows.
    QTreeView* view = w.MessageList();
    MessageListModel* model = w.ListModel();
    view->selectionModel()->clearSelection();
    std::vector<std::string> out;
    out.reserve(size_t(model->Count()));
    for (int r = 0; r < model->Count(); ++r) {
        const auto& msg = model->RowAt(r).msg;
        // The listed record holds the message's headers as its file does.
        out.push_back(msg ? modSubs::ExtractEmail(msg.Text(RecordText::From)) : std::string());
    }
    // Drops the current row without touching the selection.
    view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return out;
}

// The record's filename, or the row's key when the row has no record.
std::string RowFile(frmMailer& w, int row) {
    const auto& r = w.ListModel()->RowAt(row);
    return r.msg ? r.msg.Filename() : r.key;
}

// A cancelled file choice returns silently, and a file that won't open is reported in a message
// box. The sender export reads only headers, while the first-mentioned export reads the full
// message. Each row runs in its own Guard call with the trap, and the file is closed and the
// cursor restored after the loop.
void Export(frmMailer& w, bool firstMentioned, const char* procedure) {
    const ErrorTrap trap(procedure, kModule);
    cSharedFileSelect select;
    const std::string file =
        select.GetOutputFilename("Specify your output file", modSubs::MessageStorePath, "emails.csv", "*.csv");
    if (file.empty()) return;
    cSharedFileSubs files;
    const int out = files.OpenOutputFile(file);
    if (out < 1) {
        platform::MsgBox("Could not open " + file, platform::vbOKOnly, {}, &w);
        return;
    }
    cSHAREDSubs subs;
    subs.BusyMouse();
    for (int row : w.SelectedRows()) {
        editor_text::Guard(trap, [&] {
            std::string line;
            if (firstMentioned) {
                const auto msg = modLoadSaveMsg::ReadFullMessage(RowFile(w, row));
                // A message with no "@" in its plain text writes no line.
                if (!FirstAddressMentioned(modMime::ExtractPlainMessage(*msg), line)) return;
            } else {
                line = modSubs::ExtractEmail(modLoadSaveMsg::ReadMessageHeaders(RowFile(w, row))->From());
            }
            if (Result<void> r = files.PrintLine(out, line); !r) trap(r.error());
        });
    }
    if (Result<void> r = files.CloseFile(out); !r) trap(r.error());
    subs.NormalMouse();
}

// Gives the preview in CRLF form. With selectionOnly it gives the selection, with paragraph
// separators turned into newlines, or an empty string when nothing is selected.
std::string PreviewText(frmMailer& w, bool selectionOnly) {
    auto* pane = w.findChild<QTextEdit*>(QStringLiteral("txtMessage"));
    if (!pane) return {};
    QString text;
    if (selectionOnly) {
        const QTextCursor c = pane->textCursor();
        if (!c.hasSelection()) return {};
        text = body_box::SelectedText(c);
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    } else {
        text = body_box::Text(pane);
    }
    return editor_text::ToCRLF(platform::ToSystemText(text));
}

}  // namespace

bool FirstAddressMentioned(const std::string& text, std::string& address) {
    const size_t at = text.find('@');
    if (at == std::string::npos) return false;
    size_t start = text.rfind(' ', at);
    if (start == std::string::npos) start = 0;
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size() - 1;
    std::string candidate = TrimBlanks(text.substr(start, end - start + 1));
    if (const size_t lt = candidate.find('<'); lt != std::string::npos) candidate.erase(0, lt + 1);
    if (const size_t gt = candidate.find('>'); gt != std::string::npos) candidate.resize(gt);
    address = candidate;
    return true;
}

// Example: ("Bob","b@x"), ("bob ","c@y"), ("Ann","b@x"), ("Cy","d@z") picks row 1 by its text and
// row 2 by its address, while rows 0 and 3 are kept.
std::vector<int> DuplicateRows(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::unordered_set<std::string> texts, addresses;
    texts.reserve(rows.size());
    addresses.reserve(rows.size());
    std::vector<int> picked;
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string text = CompareKey(rows[i].first);
        if (texts.count(text) || addresses.count(rows[i].second)) {
            picked.push_back(int(i));
            continue;
        }
        texts.insert(std::move(text));
        addresses.insert(rows[i].second);
    }
    return picked;
}

void mnuExportAddr_Click(frmMailer& w) { Export(w, false, "mnuExportAddr_Click"); }
void mnuExportFirst_Click(frmMailer& w) { Export(w, true, "mnuExportFirst_Click"); }

// Progress is shown every 500 rows, starting at the first (r = 0, 500, … shows "1/N", "501/N").
// Events run only at those points, which is where a change of folder or row count is checked.
void SelectDuplicateSenders(frmMailer& w) {
    cSHAREDSubs subs;
    cSHAREDDelay delay;
    subs.BusyMouse();
    w.ShowStatusText("Scanning");
    delay.DoEventss();
    const std::vector<std::string> senders = SenderAddresses(w);
    MessageListModel* model = w.ListModel();
    const int n = model->Count();
    const int folder = w.SelectedNode();
    std::vector<std::pair<std::string, std::string>> rows;
    rows.reserve(size_t(n));
    for (int r = 0; r < n; ++r) {
        rows.emplace_back(model->CellText(r, MessageListModel::ColFrom), senders[size_t(r)]);
        if (r % 500 == 0) {
            w.ShowStatusText(std::to_string(r + 1) + "/" + std::to_string(n) + ": " + senders[size_t(r)]);
            delay.RegularDoEvents();
            // A folder clicked meanwhile has other rows (its listing wrote the status text): the search
            // is over and selects nothing.
            if (w.SelectedNode() != folder || model->Count() != n) {
                subs.NormalMouse();
                return;
            }
        }
    }
    // SenderAddresses has already cleared the list's selection, so the repeats are selected on a
    // clean list.
    SelectRows(w, DuplicateRows(rows));
    w.ShowStatusText("Tidying up");
    delay.DoEventss();
    w.ShowStatusText("");
    subs.NormalMouse();
}

// The clipboard is lower-cased, and a row is picked when its sender address occurs anywhere within
// it, by substring. Rows with an empty address are skipped, since an empty string is found in any
// text.
void SelectFromClipboard(frmMailer& w) {
    // One reading, as a paste takes: a program holding the clipboard that has hung is waited for once.
    const std::string clip = platform::ToSystemText(paste_guard::TextToPaste(QClipboard::Clipboard, &w).toLower());
    if (clip.empty()) return;
    cSHAREDSubs subs;
    subs.BusyMouse();
    w.ShowStatusText("Scanning");
    cSHAREDDelay().DoEventss();
    const std::vector<std::string> senders = SenderAddresses(w);
    std::vector<int> rows;
    for (size_t r = 0; r < senders.size(); ++r)
        if (!senders[r].empty() && clip.find(senders[r]) != std::string::npos) rows.push_back(int(r));
    SelectRows(w, rows);
    subs.NormalMouse();
}

// Entries are reused by position, and only their text (the database name) and data (its file)
// change. Missing entries are added and connected with their own index. With one entry and three
// databases, entry 0 is relabelled and mnuSug1 and mnuSug2 are added. Entries beyond the database
// count keep their old text and data.
void FillSuggestionMenu(frmMailer& w) {
    auto* menu = w.findChild<QMenu*>(QStringLiteral("mnuSuggestion"));
    if (!menu) return;
    const auto databases = modSuggestions::ListDatabases();
    QList<QAction*> entries = menu->actions();
    // The first entry stands in the menu from the start; a database fills it and each further one
    // gets an entry of its own.
    if (entries.isEmpty()) {
        QAction* first = menu->addAction(QStringLiteral("Sugg0"));
        first->setObjectName(QStringLiteral("mnuSug0"));
        QObject::connect(first, &QAction::triggered, &w, [&w] { mnuSug_Click(w, 0); });
        entries.push_back(first);
    }
    for (size_t i = 0; i < databases.size(); ++i) {
        QAction* entry = int(i) < entries.size() ? entries[int(i)] : nullptr;
        if (!entry) {
            entry = menu->addAction(QString());
            entry->setObjectName(QStringLiteral("mnuSug%1").arg(i));
            const int index = int(i);
            QObject::connect(entry, &QAction::triggered, &w, [&w, index] { mnuSug_Click(w, index); });
        }
        entry->setText(QString::fromLocal8Bit(databases[i].first.c_str()));
        entry->setData(QString::fromLocal8Bit(databases[i].second.c_str()));
    }
}

// The chosen entry's name and file are read back from the menu. The preview text is taken once and
// used both for filing and for the reply. The four steps run in separate Guard calls, in this
// order.
void mnuSug_Click(frmMailer& w, int Index) {
    const ErrorTrap trap("mnuSug_Click", kModule);
    auto* menu = w.findChild<QMenu*>(QStringLiteral("mnuSuggestion"));
    if (!menu || Index < 0 || Index >= menu->actions().size()) return;
    QAction* entry = menu->actions()[Index];
    const std::string name = entry->text().toLocal8Bit().toStdString();
    const std::string file = entry->data().toString().toLocal8Bit().toStdString();
    if (file.empty()) {
        // The menu's own first entry when the database folder holds no database.
        SharedLog().AddAction("No suggestion database to add to", "mnuSug_Click", kModule);
        return;
    }
    const std::shared_ptr<clsMessage> message = w.cPreviewMessage;
    if (!message) {
        trap(MakeError(errs::ObjectRequired));
        return;
    }
    const std::string preview = PreviewText(w, false);
    editor_text::Guard(trap, [&] { modSuggestions::FileMessage(*message, preview, file); });
    editor_text::Guard(trap, [&] { w.MarkSelectedReadUnread(true); });
    editor_text::Guard(trap, [&] { w.MarkSelectedRepliedOrNot(true); });
    editor_text::Guard(trap, [&] { modSuggestions::QueueReply(*message, preview, name); });
}

// Does nothing when there is no previewed message.
void mnuOpenInCMS_Click(frmMailer& w) {
    const ErrorTrap trap("mnuOpenInCMS_Click", kModule);
    const std::shared_ptr<clsMessage> message = w.cPreviewMessage;
    if (!message) return;
    std::string text = PreviewText(w, true);
    if (text.empty()) text = PreviewText(w, false);
    editor_text::Guard(trap, [&] { modCMS::OpenTicketFromMessage(*message, text, &w); });
}

// The export entries are found by object name, so a second Install neither adds nor connects them
// again.
void Install(frmMailer& w, bool cmsMode) {
    if (auto* list = w.ListMenu()) {
        if (!w.findChild<QAction*>(QStringLiteral("mnuExportAddr"))) {
            list->addSeparator();
            QAction* all = list->addAction(QStringLiteral("Export all email addresses"));
            all->setObjectName(QStringLiteral("mnuExportAddr"));
            QAction* first = list->addAction(QStringLiteral("Export first email address mentioned in selected emails"));
            first->setObjectName(QStringLiteral("mnuExportFirst"));
            // Connected once with the entries: the window's load runs again after an unload.
            QObject::connect(all, &QAction::triggered, &w, [&w] { mnuExportAddr_Click(w); });
            QObject::connect(first, &QAction::triggered, &w, [&w] { mnuExportFirst_Click(w); });
        }
    }
    if (cmsMode) FillSuggestionMenu(w);
}

}  // namespace frmMailerExtras
