#pragma once
// Mail merge: one template message and one comma-separated data file give one outgoing message per
// data row, all queued in the outbox (nothing is sent until the user uploads), so they can be looked
// over and deleted first. frmMailMerge is the dialog that names the two files; mail_merge::DoMailMerge
// runs the whole merge. The caller hands in how a finished message is queued (the spooler lives in
// the transport library, which builds on this one).
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class clsMessage;

class frmMailMerge : public QDialog {
    Q_OBJECT
public:
    explicit frmMailMerge(QWidget* parent = nullptr);

    // True when the user pressed Go and both files were found.
    bool GoAhead = false;

    QLineEdit* txtDataFile = nullptr;
    QLineEdit* txtTemplateFile = nullptr;
    QPushButton* cmdGo = nullptr;
    QPushButton* cmdCancel = nullptr;

public slots:
    void cmdGo_Click();
    void cmdCancel_Click();

private:
    void SaveFileNames();
};

namespace mail_merge {

// Queues one finished message; false when it could not be written to the outbox.
using SpoolFn = std::function<bool(clsMessage& message)>;

struct Report {
    long Saved = 0;     // rows queued
    long Skipped = 0;   // rows refused for their e-mail value
    long Failed = 0;    // rows the outbox could not take
    std::vector<long> TooFewValues;   // data-file lines (the header is line 1) of rows too short to merge
    std::vector<std::string> Lines;   // one line per refused or failed row
    bool NoSender = false;            // no account has a reply address: the rows went without a sender
    long Processed() const { return Saved + Skipped + long(TooFewValues.size()) + Failed; }
    // The three report lines, a line naming the rows too short to merge when there are any, a line
    // saying the queued messages have no sender address when that is so, then the lines of refused
    // and failed rows: the first 25 of each, and how many more the log names.
    std::string Text() const;
};

// The field codes of the data file's header record: its fields without the blanks and tabs around
// them ("$EMAIL, $NAME" is written so as often as "$EMAIL,$NAME").
std::vector<std::string> HeaderCodes(const std::vector<std::string>& fields);
// The field codes of a data file's text: its first record, read as comma-separated text.
std::vector<std::string> DataHeader(const std::string& dataText);

// The position of the e-mail column: the first code that, trimmed of blanks and tabs and in upper
// case, is "$EMAIL"; -1 when there is none.
int EmailColumn(const std::vector<std::string>& codes);

// The text with every field code replaced by the value of its column, in one pass: where several
// codes match at one place the longest wins ("$NAMEFULL" over "$NAME"), codes compare without
// regard to ASCII case, and a value is never searched for codes again. A code ending in a letter,
// digit or underscore counts only where the text does not go on with one of those ("$NAMEFUL" and
// "$NAME1" stay as they are when only "$NAME" is a code).
std::string FillCodes(const std::string& text, const std::vector<std::string>& codes,
                      const std::vector<std::string>& values);

// A data row's values for `fieldCount` field codes, from the fields of its record: the fields
// beyond the codes are joined onto the last value, each after a comma, less the empty fields
// (nothing, or only blanks and tabs) at the row's end; fewer values when the row has fewer fields.
std::vector<std::string> RowValues(std::vector<std::string> fields, size_t fieldCount);

// Whether the text holds CR, LF or another control character.
bool HasControlCharacters(const std::string& text);

// Merges every data row into the template and queues one message per row through `spool`, raising
// the outbox's unread count for each one queued. The data text is comma-separated text as
// spreadsheets write it (values in quotes may hold commas, quotes and line breaks); its first
// record holds the codes and must have an e-mail column (see EmailColumn). Lines of either text
// may end in CR LF, LF alone or CR alone. A row's e-mail value must be exactly one address in any
// form (mail_address::OneMailbox); the message goes to that address, its name in the To header.
// A file that gives no rows at all says why in the report.
Report Merge(const std::string& templateText, const std::string& dataText, const SpoolFn& spool,
             const std::string& outboxFolder);

// The whole merge: the dialog, the checks and questions, the run and the report.
void DoMailMerge(QWidget* parent, const SpoolFn& spool, const std::string& outboxFolder);

}  // namespace mail_merge
