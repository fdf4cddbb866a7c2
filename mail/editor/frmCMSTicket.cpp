/*
 * Edits one ticket in a dialog. FillEditor copies a clsCMSTicket into the boxes, ReadFromEditor
 * copies them back, and the caller reads Cancelled and SendAck once the dialog ends. Unsaved edits
 * are found by comparing the current Shown() with a snapshot taken at construction and after each
 * FillEditor; reject uses this to ask before leaving. closeEvent and reject share closedByProgram_
 * and letGo_, so a program-made close after the user has already agreed to lose the edits is not
 * asked about twice. The details box has a menu that copies its selection into the Version or Desc
 * field.
 */
#include "mail/editor/frmCMSTicket.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>

#include "mail/editor/BodyBox.h"
#include "mail/editor/EditorText.h"
#include "mail/editor/clsCMSTicket.h"
#include "mail/editor/frmCMSSettings.h"
#include "mail/editor/modCMS.h"
#include "platform/Dialogs.h"
#include "shared/ui/PasteOnce.h"

using editor_text::Q;
using editor_text::S;
using editor_text::Trim;

// Position gives the priority: an index plus one is the value, so "5 - Medium" at index 4 means 5.
// FillEditor and ReadFromEditor both depend on this order.
const char* const frmCMSTicket::kPriorities[9] = {"1 - High", "2", "3", "4", "5 - Medium", "6", "7", "8", "9 - Low"};
const char* const frmCMSTicket::kTypes[4] = {"Bug", "Feature Request", "Help Request", "N/A"};
const char* const frmCMSTicket::kCategories[8] = {"Tallygraph", "Folivo", "Shelvar",  "Zorbel",
                                                  "Pinglet",    "Scribbane", "Flightwick", "Corvex"};

namespace {
template <class W>
W* Named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Selects the entry showing the text; a stored value the list does not offer is added, so it is
// shown and saved again as it was.
void ShowValue(QComboBox* box, const std::string& value) {
    // A blank value leaves the current entry selected, which is the constructor's default or what
    // an earlier fill chose. Example: a stored type "Question" that kTypes lacks is appended and
    // selected, so ReadFromEditor reads "Question" back; later fills find it and do not add it
    // again.
    if (Trim(value).empty()) return;
    const QString text = Q(value);
    int at = box->findText(text);
    if (at < 0) {
        box->addItem(text);
        at = box->count() - 1;
    }
    box->setCurrentIndex(at);
}

std::string BoxText(const QTextEdit* box) { return editor_text::ToCRLF(S(body_box::Text(box))); }
}  // namespace

frmCMSTicket::frmCMSTicket(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmCMSTicket"));
    setWindowTitle(QStringLiteral("Customer Management System"));
    auto* grid = new QGridLayout(this);
    int row = 0;
    auto label = [&](const char* text, int r, int c) { grid->addWidget(new QLabel(QString::fromLatin1(text), this), r, c); };

    label("From:", row, 0);
    grid->addWidget(txtFrom = Named(new QLineEdit(this), "txtFrom"), row, 1);
    label("Ticket:", row, 2);
    grid->addWidget(lblTicket = Named(new QLabel(this), "lblTicket"), row++, 3);
    label("Email:", row, 0);
    grid->addWidget(txtEmail = Named(new QLineEdit(this), "txtEmail"), row, 1);
    label("Priority:", row, 2);
    grid->addWidget(cmbPriority = Named(new QComboBox(this), "cmbPriority"), row++, 3);
    label("Date:", row, 0);
    grid->addWidget(txtDate = Named(new QLineEdit(this), "txtDate"), row, 1);
    label("Type:", row, 2);
    grid->addWidget(cmbType = Named(new QComboBox(this), "cmbType"), row++, 3);
    label("Desc:", row, 0);
    grid->addWidget(txtSubject = Named(new QLineEdit(this), "txtSubject"), row, 1);
    label("Category:", row, 2);
    grid->addWidget(cmbCategory = Named(new QComboBox(this), "cmbCategory"), row++, 3);
    label("Version:", row, 2);
    grid->addWidget(txtVersion = Named(new QLineEdit(this), "txtVersion"), row++, 3);
    label("Details:", row++, 0);
    grid->addWidget(TB1 = Named(new BodyBox(this), "TB1"), row++, 0, 1, 4);
    label("My Comment:", row, 0);
    label("Interested Parties:", row++, 2);
    grid->addWidget(txtComment = Named(new PasteOnceTextEdit(this), "txtComment"), row, 0, 1, 2);
    grid->addWidget(lstUsers = Named(new QListWidget(this), "lstUsers"), row++, 2, 1, 2);
    grid->addWidget(chkClosed = Named(new QCheckBox(QStringLiteral("Mark Ticket as Closed"), this), "chkClosed"), row, 0, 1, 2);
    grid->addWidget(chkNotify = Named(new QCheckBox(QStringLiteral("Notify Users when saved as closed"), this), "chkNotify"),
                    row++, 2, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdSettings = Named(new QPushButton(QStringLiteral("CMS Settings"), this), "cmdSettings"));
    buttons->addStretch(1);
    buttons->addWidget(cmdExitNoSave = Named(new QPushButton(QStringLiteral("Exit without Saving"), this), "cmdExitNoSave"));
    buttons->addWidget(cmdSaveAndExit = Named(new QPushButton(QStringLiteral("Save and Exit"), this), "cmdSaveAndExit"));
    grid->addLayout(buttons, row, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(5, 3);
    grid->setRowStretch(7, 1);
    TB1->setAcceptRichText(false);
    txtComment->setAcceptRichText(false);
    // With auto-default off and no default button, Enter in a field presses none of these buttons.
    cmdSaveAndExit->setAutoDefault(false);
    cmdExitNoSave->setAutoDefault(false);
    cmdSettings->setAutoDefault(false);
    resize(720, 560);

    // The details box's own menu: a selected phrase (a version number, a better title) goes into a box.
    mnuInsertVersion = Named(new QAction(QStringLiteral("Insert into Version field"), this), "mnuInsertVersion");
    mnuInsertDesc = Named(new QAction(QStringLiteral("Insert into Desc field"), this), "mnuInsertDesc");
    // With nothing selected, SelectedDetailsText is empty, so the chosen field is cleared.
    connect(mnuInsertVersion, &QAction::triggered, this, [this] { txtVersion->setText(Q(SelectedDetailsText())); });
    connect(mnuInsertDesc, &QAction::triggered, this, [this] { txtSubject->setText(Q(SelectedDetailsText())); });
    TB1->setContextMenuPolicy(Qt::CustomContextMenu);
    // A fresh menu is built on each request and reuses the two actions, which are owned by the
    // dialog.
    connect(TB1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(mnuInsertVersion);
        menu.addAction(mnuInsertDesc);
        menu.exec(TB1->mapToGlobal(at));
    });

    connect(cmdSaveAndExit, &QPushButton::clicked, this, [this] { cmdSaveAndExit_Click(); });
    connect(cmdExitNoSave, &QPushButton::clicked, this, [this] { cmdExitNoSave_Click(); });
    connect(cmdSettings, &QPushButton::clicked, this, [this] { cmdSettings_Click(); });

    // Loading: the store's settings afresh, then the fixed lists.
    modCMS::InitCMS();
    for (const char* p : kPriorities) cmbPriority->addItem(QString::fromLatin1(p));
    // Index 4 is "5 - Medium".
    cmbPriority->setCurrentIndex(4);
    for (const char* t : kTypes) cmbType->addItem(QString::fromLatin1(t));
    cmbType->setCurrentIndex(0);
    for (const char* c : kCategories) cmbCategory->addItem(QString::fromLatin1(c));
    cmbCategory->setCurrentIndex(0);
    // Taken after the defaults are set, so a dialog nobody touched holds no unsaved text.
    filled_ = Shown();
}

// Turns everything ReadFromEditor reads into strings, with the booleans as words and the
// interested parties appended. Comparing two snapshots therefore notices any change, including a
// change in the list's length: ticking Closed, for example, turns "open" into "closed".
std::vector<std::string> frmCMSTicket::Shown() const {
    clsCMSTicket t;
    ReadFromEditor(t);
    std::vector<std::string> shown = {t.sFromName, t.sFromEmail, t.sDesc, std::to_string(t.iPriority), t.sType,
                                      t.sCategory, t.sVersion, t.sDate, t.sBodyText, t.sComment,
                                      t.bClosed ? "closed" : "open", t.bNotify ? "notify" : "quiet"};
    shown.insert(shown.end(), t.colInterested.begin(), t.colInterested.end());
    return shown;
}

bool frmCMSTicket::HoldsUnsavedText() const { return Shown() != filled_; }

bool frmCMSTicket::MayLoseUnsavedText() {
    // Any answer except No counts as agreeing to lose the edits; reject consults the stored
    // answer.
    letGo_ = platform::MsgBox("You will lose any changes to this ticket. Are you sure?", platform::vbYesNo, {}, this) !=
             platform::vbNo;
    return letGo_;
}

void frmCMSTicket::FillEditor(const clsCMSTicket& t) {
    txtFrom->setText(Q(t.sFromName));
    txtEmail->setText(Q(t.sFromEmail));
    txtDate->setText(Q(t.sDate));
    txtSubject->setText(Q(t.sDesc));
    lblTicket->setText(QString::number(t.TicketNumber));
    // An out-of-range priority shows no selection, which ReadFromEditor then reads back as 0:
    // priority 12 gives index -1, and -1 + 1 = 0.
    cmbPriority->setCurrentIndex(t.iPriority >= 1 && t.iPriority <= 9 ? t.iPriority - 1 : -1);
    body_box::SetText(TB1, Q(t.sBodyText));
    ShowValue(cmbType, t.sType);
    ShowValue(cmbCategory, t.sCategory);
    txtVersion->setText(Q(t.sVersion));
    txtComment->setPlainText(Q(t.sComment));
    chkClosed->setChecked(t.bClosed);
    chkNotify->setChecked(t.bNotify);
    lstUsers->clear();
    // A ticket made from a message and never stored shows its owner; a stored one its own list.
    if (t.TicketFilename.empty()) {
        lstUsers->addItem(Q(t.sFromName + " <" + t.sFromEmail + ">"));
    } else {
        for (const std::string& who : t.colInterested) lstUsers->addItem(Q(who));
    }
    // Taken after filling, so the loaded values count as unchanged.
    filled_ = Shown();
}

void frmCMSTicket::ReadFromEditor(clsCMSTicket& t) const {
    t.sFromName = Trim(S(txtFrom->text()));
    t.sFromEmail = Trim(S(txtEmail->text()));
    t.sDesc = Trim(S(txtSubject->text()));
    // Inverse of FillEditor: "1 - High" at index 0 gives 1.
    t.iPriority = cmbPriority->currentIndex() + 1;
    t.sType = Trim(S(cmbType->currentText()));
    t.sCategory = Trim(S(cmbCategory->currentText()));
    t.sVersion = Trim(S(txtVersion->text()));
    t.sDate = Trim(S(txtDate->text()));
    t.sBodyText = Trim(BoxText(TB1));
    t.sComment = Trim(BoxText(txtComment));
    t.colInterested.clear();
    // Stores each entry as the list shows it, for example "name <address>" for a ticket never
    // stored.
    for (int i = 0; i < lstUsers->count(); ++i) t.colInterested.push_back(S(lstUsers->item(i)->text()));
    t.bClosed = chkClosed->isChecked();
    t.bNotify = chkNotify->isChecked();
}

void frmCMSTicket::SetBodyText(const std::string& BodyText) { body_box::SetText(TB1, Q(BodyText)); }

std::string frmCMSTicket::SelectedDetailsText() const {
    const QTextCursor c = TB1->textCursor();
    if (!c.hasSelection()) return {};
    QString s = body_box::SelectedText(c);
    // A selection spanning paragraphs separates them with U+2029. Each one is turned into "\n"
    // first, so ToCRLF makes the break CR LF instead of leaving the separator in the field.
    s.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return Trim(editor_text::ToCRLF(S(s)));
}

void frmCMSTicket::cmdSaveAndExit_Click() {
    // Any answer except Yes sends no acknowledgement.
    SendAck = platform::MsgBox("Send acknowledgement?", platform::vbYesNo, {}, this) == platform::vbYes;
    Cancelled = false;
    hide();
    done(QDialog::Accepted);
}

void frmCMSTicket::cmdExitNoSave_Click() {
    Cancelled = true;
    SendAck = false;
    hide();
    done(QDialog::Rejected);
}

// Modal over the ticket. Its saves change the store's settings and files, not the boxes of this
// ticket.
void frmCMSTicket::cmdSettings_Click() {
    frmCMSSettings settings(this);
    settings.exec();
}

void frmCMSTicket::closeEvent(QCloseEvent* e) {
    // The dialog's own handling rejects, which asks; a window that stays ignores the close. Only the
    // program closes the window unprompted by the user (its Quit, past the question).
    closedByProgram_ = !e->spontaneous();
    QDialog::closeEvent(e);
    // Reset at once, so a later Escape or close box is not taken as a close made by the program.
    closedByProgram_ = false;
}

void frmCMSTicket::reject() {
    // Escape and the close box leave without saving: what was typed or ticked is not lost without
    // a question, as in the message window. Edits let go at a Quit's question are not asked about
    // again when that Quit closes the window; a Quit called off afterwards leaves the question as
    // it was.
    const bool asked = letGo_ && closedByProgram_;
    // Example: the user edits a comment, answers Yes at Quit's question (letGo_ true), and Quit
    // then calls close(), so asked is true and no second question appears. The same edits left
    // with Escape still ask, because closedByProgram_ is false.
    if (!asked && HoldsUnsavedText() && !MayLoseUnsavedText()) return;
    Cancelled = true;
    SendAck = false;
    // Sets the result to Rejected and hides the dialog, which ends exec.
    QDialog::reject();
}
