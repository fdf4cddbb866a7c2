// One-time hints of the scanner window and the notice shown when it closes to the notification area.
#include "mail/shell/frmHint.h"
#include "mail/filters/frmBayesFilter.h"
#include "mail/mailer/frmMailer.h"
#include "mail/shell/frmMain.h"
#include "shared/ErrorTrap.h"

namespace {

// The one title all three hints share; each hint is told apart by the name passed with it to
// DisplayForm.
constexpr const char* kHintTitle = "Corvex hint";

// `over`: the window the hint explains, which it opens over.
void ShowHint(frmMain& owner, QWidget* over, const char* name, const std::string& text) {
    // The trap's name is built from the hint's name, so "MailerWindow" gives
    // "ShowMailerWindowHint" and a reported error says which hint failed.
    ErrorTrap trap(std::string("Show") + name + "Hint", "frmMain");
    // A null `over` falls back to the scanner window, so a hint always has a window to open over.
    frmHint hint(owner.MainSettings(), over ? over : &owner);
    hint.DisplayForm(kHintTitle, name, text);
}

}  // namespace

void frmMain::ShowMailerHint() {
    // fMailer is null until CreateMailerWindow has run; the hint then opens over the scanner
    // window instead.
    ShowHint(*this, fMailer, "MailerWindow",
             std::string("The mailer window is where you can read and reply to downloaded messages. ") +
                 "The left-hand pane shows your mail folders, clicking a folder will display the messages stored "
                 "within it. ");
}

void frmMain::ShowScannerHint() {
    ShowHint(*this, this, "ScannerWindow",
             std::string("The scanner window displays messages yet to be downloaded. ") +
                 "To mark messages as spam, hold the ctrl key and left-click messages in the list to select them. " +
                 "Once selected, right-click any selected message and choose 'Mark as Spam' from the menu. " +
                 "Use 'Mark as Good' in the same way for non-spam messages.");
}

void frmMain::ShowBayesHint() {
    // Classifier() may give null, as ShowBayes allows for; the hint then opens over the scanner
    // window.
    ShowHint(*this, Classifier(), "BayesWindow",
             std::string("This form allows you to train your filters from mail in your database. ") +
                 "You should use 'Read spam mail from file generated during the previous run', " +
                 "otherwise any training which has been done on headers only (mail not downloaded) " + "will be lost.");
}

void frmMain::ShowTrayNotice() {
    // Traps errors under its own name, as ShowHint does for each hint.
    ErrorTrap trap("ShowTrayNotice", "frmMain");
    frmSystrayNotice notice(MainSettings(), this);
    notice.Display();
}
