#include "mail/settings/frmMailMerge.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "mail/model/StoreSettings.h"
#include "mail/model/TextBits.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/settings/ToolText.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "shared/CsvRecords.h"
#include "shared/ErrorTrap.h"
#include "shared/MailAddress.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedHtmlTags.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedText.h"

namespace {
constexpr const char* kForm = "frmMailMerge";
bool BeginsWithSubject(const std::string& text) {
    return text.size() >= 8 && systext::EqualNoCase(text.substr(0, 8), "Subject:");
}

std::string FieldText(QLineEdit* box) { return platform::ToSystemText(box->text()); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// the dialog

frmMailMerge::frmMailMerge(QWidget* parent) : QDialog(parent) {
    setObjectName(kForm);
    setWindowTitle("Mail Merge");
    setModal(true);
    setWindowIcon(QApplication::windowIcon());

    auto help = [this](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(QString::fromLatin1(name));
        l->setWordWrap(true);
        return l;
    };
    QLabel* help1 = help(
        "lblHelpData",
        "You need two text files. The first is a comma-delimited file with one line of data on each row. The very "
        "first row contains field codes (for example, $EMAIL, $FIRSTNAME and so on)  The second and subsequent rows "
        "contain the actual data corresponding to the heading (in this example, email address followed by first "
        "name.) If you have a field which will contain commas, put it last.");
    QLabel* help2 = help(
        "lblHelpTemplate",
        "The second is your email template: a plain text document with field codes where the data should go, for "
        "example \"Dear $FIRSTNAME, this is being sent to $EMAIL\". A field code that is misspelt, or that has no "
        "match in the data file, is not replaced and goes out unchanged. The first part of the template file "
        "should be 'Subject: [email subject here]'");
    QLabel* help3 = help("lblHelpOutbox",
                         "Mail merge does not send messages right away - they're saved to your outbox, which means "
                         "you can check them first (and delete any mistakes!) ");

    txtDataFile = new QLineEdit(this);
    txtDataFile->setObjectName("txtDataFile");
    txtDataFile->setMinimumWidth(360);
    txtTemplateFile = new QLineEdit(this);
    txtTemplateFile->setObjectName("txtTemplateFile");
    cmdGo = new QPushButton("Go", this);
    cmdGo->setObjectName("cmdGo");
    cmdGo->setDefault(true);
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Names List (Data file):", this), 0, 0);
    grid->addWidget(txtDataFile, 0, 1);
    grid->addWidget(new QLabel("Email Template File:", this), 1, 0);
    grid->addWidget(txtTemplateFile, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdGo);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(help1);
    layout->addWidget(help2);
    layout->addLayout(grid);
    layout->addWidget(help3);
    layout->addLayout(buttons);
    resize(560, sizeHint().height());

    connect(cmdGo, &QPushButton::clicked, this, &frmMailMerge::cmdGo_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmMailMerge::cmdCancel_Click);

    ErrorTrap trap("Form_Load", kForm);
    cSHAREDSettings& main = store_settings::MainStore();
    txtDataFile->setText(
        platform::FromSystemText(trap.value_or(keys::GetText(main, keys::MergeDataFile), std::string())));
    txtTemplateFile->setText(
        platform::FromSystemText(trap.value_or(keys::GetText(main, keys::MergeTemplateFile), std::string())));
}

void frmMailMerge::SaveFileNames() {
    cSHAREDSettings& main = store_settings::MainStore();
    keys::Set(main, keys::MergeDataFile, Variant(FieldText(txtDataFile)));
    keys::Set(main, keys::MergeTemplateFile, Variant(FieldText(txtTemplateFile)));
}

void frmMailMerge::cmdGo_Click() {
    cSharedFileSubs& files = SharedFiles();
    if (!files.FileExists(FieldText(txtDataFile))) {
        platform::MsgBox("Name list file not found", platform::vbOKOnly, {}, this);
        return;
    }
    if (!files.FileExists(FieldText(txtTemplateFile))) {
        platform::MsgBox("Email template file not found", platform::vbOKOnly, {}, this);
        return;
    }
    std::string text;
    files.LoadTextFile(FieldText(txtTemplateFile), text);
    if (!BeginsWithSubject(platform::UserTextFile(std::move(text))))
        platform::MsgBox("Warning: The first line of your email template should be 'Subject: [subject here]'",
                         platform::vbOKOnly, {}, this);
    SaveFileNames();
    GoAhead = true;
    hide();
    QCoreApplication::processEvents();
}

void frmMailMerge::cmdCancel_Click() {
    SaveFileNames();
    GoAhead = false;
    hide();
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------------------------
// the merge

namespace mail_merge {

namespace {
// The report box names this many rows of each kind; the wrong file chosen as the data file makes
// thousands of them, and a box taller than the screen can be neither read nor answered. The log
// names every one.
constexpr size_t kShownRows = 25;
}  // namespace

std::string Report::Text() const {
    std::string text = "Processed " + std::to_string(Processed()) + " name(s)\r\n" + std::to_string(Saved) +
                       " saved to the outbox and \r\n" + std::to_string(Skipped) +
                       " had invalid email address(es) (skipped)";
    if (!TooFewValues.empty()) {
        text += "\r\n" + std::to_string(TooFewValues.size()) + " had fewer values than field codes (skipped): line(s) ";
        for (size_t i = 0; i < TooFewValues.size() && i < kShownRows; ++i)
            text += (i ? ", " : "") + std::to_string(TooFewValues[i]);
        if (TooFewValues.size() > kShownRows)
            text += " and " + std::to_string(TooFewValues.size() - kShownRows) + " more (see the log)";
    }
    // Queued all the same, as the upload may still take them; but the user must know why they are
    // refused there, or why nobody can answer them.
    if (NoSender && Saved > 0)
        text += "\r\nNo reply address set up: the messages were saved without a sender address. Please set a "
                "reply address for an account in the settings before sending them.";
    for (size_t i = 0; i < Lines.size() && i < kShownRows; ++i) text += "\r\n" + Lines[i];
    if (Lines.size() > kShownRows) text += "\r\n... and " + std::to_string(Lines.size() - kShownRows) + " more (see the log)";
    return text;
}

std::vector<std::string> HeaderCodes(const std::vector<std::string>& fields) {
    std::vector<std::string> codes;
    codes.reserve(fields.size());
    for (const std::string& field : fields) codes.emplace_back(tool_text::TrimBlanks(field));
    return codes;
}

std::vector<std::string> DataHeader(const std::string& dataText) {
    csv_records::Reader reader(dataText);
    csv_records::Record header;
    if (!reader.Next(header)) return {};
    return HeaderCodes(header.fields);
}

int EmailColumn(const std::vector<std::string>& codes) {
    for (size_t i = 0; i < codes.size(); ++i)
        if (systext::EqualNoCase(std::string(tool_text::TrimBlanks(codes[i])), "$EMAIL")) return int(i);
    return -1;
}

std::string FillCodes(const std::string& text, const std::vector<std::string>& codes,
                      const std::vector<std::string>& values) {
    std::vector<size_t> order;
    for (size_t c = 0; c < codes.size() && c < values.size(); ++c)
        if (!codes[c].empty()) order.push_back(c);
    // Equal codes keep header order, so the first column of a doubled code fills it.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return codes[a].size() > codes[b].size(); });
    bool canStart[256] = {};
    for (size_t c : order) canStart[mail_text::kLower.at[static_cast<unsigned char>(codes[c][0])]] = true;

    const auto isWordByte = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    const auto matchesAt = [&](size_t at, const std::string& code) {
        if (text.size() - at < code.size()) return false;
        for (size_t k = 0; k < code.size(); ++k)
            if (mail_text::kLower.at[static_cast<unsigned char>(text[at + k])] !=
                mail_text::kLower.at[static_cast<unsigned char>(code[k])])
                return false;
        // A code that runs on into more of a name ("$NAMEFUL" for "$NAME") is a misspelt code, which
        // goes out as it stands; punctuation or a non-ASCII character after it ends it.
        const size_t end = at + code.size();
        return end == text.size() || !isWordByte(code.back()) || !isWordByte(text[end]);
    };
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        if (canStart[mail_text::kLower.at[static_cast<unsigned char>(text[at])]]) {
            const auto hit = std::find_if(order.begin(), order.end(), [&](size_t c) { return matchesAt(at, codes[c]); });
            if (hit != order.end()) {
                out += values[*hit];
                at += codes[*hit].size();
                continue;
            }
        }
        out += text[at++];
    }
    return out;
}

std::vector<std::string> RowValues(std::vector<std::string> fields, size_t fieldCount) {
    if (fields.size() <= fieldCount || fieldCount == 0) return fields;
    // The empty fields at the row's end are no part of the last value: a spreadsheet writes a
    // column left empty as one more comma.
    while (fields.size() > fieldCount && tool_text::TrimBlanks(fields.back()).empty()) fields.pop_back();
    // A field that holds commas may stand last unquoted: the fields beyond the codes are its pieces,
    // joined again by the commas that split them.
    std::string& last = fields[fieldCount - 1];
    for (size_t k = fieldCount; k < fields.size(); ++k) {
        last += ',';
        last += fields[k];
    }
    fields.resize(fieldCount);
    return fields;
}

bool HasControlCharacters(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

namespace {
std::string WithoutSubjectWord(const std::string& line) {
    return std::string(tool_text::TrimBlanks(htmltags::ReplaceAll(line, "subject:", "", /*matchCase=*/false)));
}
}  // namespace

Report Merge(const std::string& givenTemplate, const std::string& givenData, const SpoolFn& spool,
             const std::string& outboxFolder) {
    ErrorTrap trap("DoMailMerge", kForm);
    Report report;
    // Files written on Linux end their lines in LF alone, a spreadsheet's "CSV (Macintosh)" in CR
    // alone, and a file edited in two places may mix them; mail's own line end is CR LF. A line
    // break inside a quoted value goes into the message with the CR LF of mail too.
    const std::string templateText = mail_text::WithEveryLineEndCrLf(givenTemplate);
    const std::string dataText = mail_text::WithEveryLineEndCrLf(givenData);
    csv_records::Reader reader(dataText);
    csv_records::Record record;
    if (!reader.Next(record)) return report;
    const std::vector<std::string> codes = HeaderCodes(record.fields);
    const int emailColumn = EmailColumn(codes);
    if (emailColumn < 0) return report;

    // The template's first line, up to its first CR, is the subject line when it begins with
    // "Subject:"; a template without a CR has none, and all of it is the body.
    std::string subjectTemplate, bodyTemplate = templateText;
    if (const size_t cr = templateText.find('\r'); BeginsWithSubject(templateText) && cr != std::string::npos) {
        subjectTemplate = templateText.substr(0, cr);
        bodyTemplate = templateText.substr(cr + 1);
    }
    const bool hasSubjectLine = !subjectTemplate.empty();

    // Every row goes out through the account whose reply address it carries.
    cSHAREDSettings& main = store_settings::MainStore();
    const int account = modMailSubs::FirstAccountWithReplyAddress();
    const std::string from =
        account >= 0 ? main.RetrieveSetting("REPLYADDRESS" + std::to_string(account), std::string()).toString()
                     : std::string();
    report.NoSender = modSubs::ExtractEmail(from).empty();

    clsMessage message;
    std::vector<std::string> oneLineValues;
    bool sawLine = false;
    // A row refused or not saved: named in the report, and in the log, which names every one.
    const auto name = [&](const std::string& rowName, const std::string& why) {
        report.Lines.push_back(rowName + ": " + why);
        SharedLog().AddAction(rowName + " of the data file: " + why, "DoMailMerge", kForm);
    };
    while (reader.Next(record)) {
        // Named as the user's editor numbers the data file's lines: where the row starts.
        const long lineNumber = record.line;
        const std::string rowName = "Line " + std::to_string(lineNumber);
        // An empty line holds no row (a blank line, or the end of the last line).
        sawLine = true;
        if (record.fields.size() == 1 && record.fields[0].empty() && !record.unclosed) continue;
        if (record.unclosed) {
            // Its quote runs to the end of the file: what follows it cannot be told apart into rows.
            ++report.Skipped;
            name(rowName, "a quoted value is not closed; the rest of the file is not merged");
            continue;
        }
        std::vector<std::string> values = RowValues(std::move(record.fields), codes.size());
        if (values.size() < codes.size()) {
            report.TooFewValues.push_back(lineNumber);
            SharedLog().AddAction(rowName + " of the data file has " + std::to_string(values.size()) +
                                      " value(s) for " + std::to_string(codes.size()) + " field code(s) (skipped)",
                                  "DoMailMerge", kForm);
            continue;
        }

        // Blanks and tabs around a value are padding, not part of it.
        for (std::string& value : values) value = std::string(tool_text::TrimBlanks(value));
        const std::string& address = values[size_t(emailColumn)];
        if (HasControlCharacters(address)) {
            ++report.Skipped;
            name(rowName, "the e-mail address holds control characters (skipped)");
            continue;
        }

        std::string subject;
        if (hasSubjectLine) {
            // The subject is one line: a value written over several lines joins them with blanks.
            oneLineValues.resize(values.size());
            for (size_t v = 0; v < values.size(); ++v) {
                std::string& line = oneLineValues[v];
                line.clear();
                for (char c : values[v])
                    if (c != '\r') line += c == '\n' ? ' ' : c;   // the data's line ends are CR LF by now
            }
            subject = WithoutSubjectWord(FillCodes(subjectTemplate, codes, oneLineValues));
        }
        std::string body = FillCodes(bodyTemplate, codes, values);
        if (hasSubjectLine) SharedText().EatCrapFromStart(body);

        message.setFrom(from);
        message.setReplyTo(from);
        message.setReturnPath(from);
        message.setFromAccount(std::max(account, 0));
        message.setSubject(subject);
        // The row's one recipient, written as the outbox reads an address list: a name that holds a
        // comma or a quote stays one name.
        const std::optional<mail_address::Mailbox> recipient = mail_address::OneMailbox(address);
        message.setTo_Email(recipient ? mail_address::EntryText(*recipient) : address);
        message.setMessageBody(body);

        if (address.find('@') == std::string::npos) {
            ++report.Skipped;
        } else if (!recipient) {
            ++report.Skipped;
            name(rowName, mail_address::RefusedText(address) + " is not one e-mail address (skipped)");
        } else if (spool && spool(message)) {
            modMailSubs::AddToUnreadTag(outboxFolder, 1);
            ++report.Saved;
        } else {
            ++report.Failed;
            name(rowName, "could not be saved to the outbox");
        }
        SharedDelay().RegularDoEvents();
    }
    // A file that gives no names at all says why, or the user is left with a count of nothing.
    if (report.Processed() == 0)
        report.Lines.push_back(sawLine ? "Every line after the data file's header line is empty: there are no names to merge"
                                       : "The data file has no line after its header line: there are no names to merge");
    return report;
}

void DoMailMerge(QWidget* parent, const SpoolFn& spool, const std::string& outboxFolder) {
    std::string templateText, dataText;
    {
        frmMailMerge dialog(parent);
        dialog.exec();
        if (!dialog.GoAhead) return;
        cSharedFileSubs& files = SharedFiles();
        files.LoadTextFile(FieldText(dialog.txtTemplateFile), templateText);
        files.LoadTextFile(FieldText(dialog.txtDataFile), dataText);
    }
    // A file saved as UTF-8 with its byte-order mark: the mark would hide the template's "Subject:"
    // and become part of the first field code, which then is never replaced.
    templateText = platform::UserTextFile(std::move(templateText));
    dataText = platform::UserTextFile(std::move(dataText));
    if (templateText.empty() || dataText.empty()) {
        platform::MsgBox("Error: One or both files are empty.", platform::vbOKOnly, {}, parent);
        return;
    }
    if (!BeginsWithSubject(templateText) &&
        platform::MsgBox("Warning: Your email will have no subject line. Continue anyway?", platform::vbYesNo, {},
                         parent) != platform::vbYes)
        return;
    if (EmailColumn(DataHeader(dataText)) < 0) {
        platform::MsgBox("Error: Your mail merge data file must contain an $EMAIL field", platform::vbOKOnly, {},
                         parent);
        return;
    }
    cSHAREDSubs subs;
    subs.BusyMouse();
    const Report report = Merge(templateText, dataText, spool, outboxFolder);
    subs.NormalMouse();
    platform::MsgBox(report.Text(), platform::vbOKOnly, {}, parent);
}

}  // namespace mail_merge
