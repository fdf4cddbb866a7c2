#pragma once
// Batch tools of the mailer window over the listed messages: exporting sender addresses or the first
// address a message mentions, selecting the later messages of repeated senders or the messages
// whose sender is on the clipboard; filing the previewed message in the suggestion database; and
// turning it into a support ticket.
#include <string>
#include <utility>
#include <vector>

class frmMailer;

namespace frmMailerExtras {

// Connects the list menu's export and suggestion entries; with ticket features on, fills the
// suggestion submenu from the database folder.
void Install(frmMailer& w, bool cmsMode);

void mnuExportAddr_Click(frmMailer& w);
void mnuExportFirst_Click(frmMailer& w);
void SelectDuplicateSenders(frmMailer& w);
void SelectFromClipboard(frmMailer& w);
void FillSuggestionMenu(frmMailer& w);
// Files the previewed message under suggestion database Index (from 0, the submenu's order).
void mnuSug_Click(frmMailer& w, int Index);
// A new ticket from the previewed message: the selected preview text as its details, else the
// whole preview.
void mnuOpenInCMS_Click(frmMailer& w);

// The first address a text mentions, as the export writes it: the blank-delimited word around its
// first "@", cut to what stands between "<" and ">"; nothing when the text has no "@".
bool FirstAddressMentioned(const std::string& text, std::string& address);
// The rows (from 0) that repeat an earlier kept row's shown sender text (compared trimmed and
// without regard to case) or its sender address. One pass: a row picked as a repeat is never the
// reference of a later one.
std::vector<int> DuplicateRows(const std::vector<std::pair<std::string, std::string>>& textAndAddress);

}  // namespace frmMailerExtras
