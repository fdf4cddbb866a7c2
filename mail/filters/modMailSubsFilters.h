#pragma once
// The mail store's operations that lean on the filter sets and the spam classifier: the exclusive-
// address test, the folder box, a new filter made from a message, a message's spam breakdown and
// the junk marking that trains the classifier.
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QWidget;
class cSHAREDSettings;
class clsMessage;
class frmBayesFilter;
class frmFilters;

namespace modMailSubs {

// The program's two filter sets and its classifier, handed over by the shell at start-up.
void SetFilterServices(frmFilters* serverSet, frmFilters* localSet, frmBayesFilter* classifier);
frmFilters* ServerFilterSet();
frmFilters* LocalFilterSet();
frmBayesFilter* Classifier();

// True when the message's account has exclusive addresses and the message is addressed (To or CC)
// to none of them. main: the store to read; the program's main store when not given.
bool SuppressMessage(const clsMessage& Message, cSHAREDSettings* main = nullptr);

// Fills the box with the mail folders below the message store ("/Inbox/"), the outbox left out,
// and selects the inbox (else the first entry). Sorted: the entries are ordered without regard to
// case, as a sorting box orders them.
void FillFolderCombo(QComboBox& Combo, bool Sorted = false);

// Opens the set's filter window on a new filter made from the message's subject.
void CreateFilterFromMessage(const clsMessage& Message, bool LocalFilters);
// Scores the message and lists the score's breakdown in a word-list window.
void ShowBayesBreakdown(clsMessage& Message);

using MessageList = std::vector<std::shared_ptr<clsMessage>>;
// After the user confirms, trains the classifier with every message (as spam, or as good mail),
// emptying the list, then rebuilds and reloads the word table once. Declined: the list stays.
void MarkMessagesJunkOrNot(MessageList& Messages, bool Junk, QWidget* parent = nullptr);
void MarkAsJunk(MessageList& Messages, QWidget* parent = nullptr);
void MarkAsNotJunk(MessageList& Messages, QWidget* parent = nullptr);

}  // namespace modMailSubs
