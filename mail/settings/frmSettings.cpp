/*
 * A settings dialog that builds its seven pages in code, fills them from the main and paths
 * settings stores, and on OK checks, writes back and saves both stores. The constructor runs
 * BuildControls and then Form_Load. After that, tab clicks swap the visible page and account
 * choices swap which slot of the in-memory account table the account boxes show. Only one slot is
 * on screen at a time: StoreSlot copies the boxes into accounts_[shownSlot_] and ShowSlot copies a
 * slot back, so every change of slot must store before it shows. cmdOK_Click runs ValidateInput,
 * CorrectPaths, StoreEverything, SaveFiles and WorkOutChanges in that order. If saving fails it
 * puts the stores, folders and signature file back as they were.
 */
#include "mail/settings/frmSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "mail/model/StoreSettings.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedMath.h"
#include "shared/ui/cSharedFileSelect.h"
#include "shared/ui/PasteOnce.h"
#include "shared/ui/cSharedGraphicsAPI.h"
#include "shared/ui/cSharedHelp.h"
#include "shared/ui/cSharedLang.h"

namespace {

// Form name passed to every ErrorTrap and log entry made here, so failures are filed against this
// window.
constexpr const char* kForm = "frmSettings";

// Design sizes in twips; the window helpers convert them.
int Px(double twips) { return int(cSharedGraphicsAPI::TwipsToPixels(twips)); }
// Inverse of Px; the int cast drops any fraction, so a round trip can lose a pixel or a twip.
int Twips(int pixels) { return int(cSharedGraphicsAPI::PixelsToTwips(pixels)); }
// The fixed window size in twips; the geometry block in BuildControls derives every page, strip
// and button rectangle from these constants.
constexpr int kWindowWidth = 5460;
constexpr int kWindowHeight = 6465;
constexpr int kMargin = 90;
// Buttons are 1095 by 375 twips; OK sits 90 twips to the left of Cancel, and Help sits on the far
// left.
constexpr int kButtonWidth = 1095;
constexpr int kButtonHeight = 375;
constexpr int kTextBoxHeight = 285;

// The colours in which mail of each age is drawn elsewhere: older than Age0, Age1, Age2, current.
constexpr int kAgeColours[4][3] = {{167, 167, 167}, {128, 128, 128}, {89, 89, 89}, {0, 128, 0}};

// A handler is where an unexpected failure stops: it is logged against the handler and the window.
template <class F>
void Guard(const char* procedure, F&& body) {
    // Only std::exception is caught; anything else thrown by a handler body still propagates out
    // of the slot.
    try {
        body();
    } catch (const std::exception& e) {
        // The failure is reported as an invalid-call run error that carries the exception's
        // message, under the handler's name and kForm.
        ErrorTrap(procedure, kForm)(RunError{errs::InvalidCall, e.what()});
    }
}

// Converts between the box's Unicode text and the program's system text; SetText is the reverse,
// and every non-path box goes through this pair.
std::string Text(const QLineEdit* box) { return platform::ToSystemText(box->text()); }
void SetText(QLineEdit* box, const std::string& text) { box->setText(platform::FromSystemText(text)); }
// Folder fields hold file-system names, which are not converted.
std::string PathText(const QLineEdit* box) { return QFile::encodeName(box->text()).toStdString(); }
// Mirror of PathText: QFile decodes a file-system name the same way it encodes one, so a path read
// from a box and written back is unchanged.
void SetPathText(QLineEdit* box, const std::string& path) { box->setText(QFile::decodeName(path.c_str())); }

// Strips only spaces, not tabs. For "  ab  ", a is 2 and the last non-blank is 3, so the result is
// substr(2, 2) = "ab". Empty or all-space text gives "".
std::string TrimBlanks(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The numeric value of a text: its leading number, 0 when it has none.
double Val(const std::string& text) { return LeadingNumber(text); }
// Numeric value of a box's converted text, so "30 days" gives 30 and "x" gives 0.
double Val(const QLineEdit* box) { return Val(Text(box)); }

// Lower-cases system text; used to compare folder names without regard to case.
std::string Lower(const std::string& s) { return systext::Lower(s); }

// Whether a box's text is a whole number from `low` to `high`: digits only, blanks around them
// aside. A sign, a point, an exponent or "&H" would be saved as typed and read back by each reader
// in its own way ("1.5" as 2 by one and 1.5 by another, "-5" as 0): what is saved must be the very
// number the box shows.
bool IsWholeNumberIn(const std::string& text, long long low, long long high) {
    // Spaces and tabs at either end are skipped but not inside. For " 42 " with 1..999: a is 1, b
    // is 2, n becomes 42 and true is returned. For "4 2" the inner space fails the digit test.
    // Empty or all-blank text is refused.
    const auto a = text.find_first_not_of(" \t");
    if (a == std::string::npos) return false;
    const auto b = text.find_last_not_of(" \t");
    long long n = 0;
    for (size_t i = a; i <= b; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
        if (n > high) return false;   // also keeps a long run of digits from overflowing
    }
    // The low bound is checked only after every digit has been read, so "007" passes as 7 and "0"
    // fails a range that starts at 1.
    return n >= low;
}

// The largest size limit, in Kb: the filters hold the limit as a single-precision number and name
// it in a message's reason ("Over 9999999Kb"), where a larger one would read "1E+07".
constexpr long long kMaxSizeLimitKb = 9999999;

// Signature text travels with CR LF line ends; the box shows plain line feeds.
QString SigForBox(const std::string& text) {
    QString s = platform::FromSystemText(text);
    // Only CR LF pairs are collapsed, so text loaded from the file shows one line per line in the
    // box.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s;
}
std::string SigFromBox(const QPlainTextEdit* box) {
    QString s = box->toPlainText();
    // Every line feed from the box becomes CR LF, undoing SigForBox, so text loaded and saved
    // unchanged reaches the file with the same line ends.
    s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return platform::ToSystemText(s);
}

// The trimmed text of a folder's sig.txt; "" when it is missing.
std::string ReadSigFile(const std::string& file) {
    std::string text;
    // A file that cannot be loaded gives an empty signature rather than an error; trimming takes
    // only spaces, so line ends stay.
    if (!SharedFiles().LoadTextFile(file, text)) return {};
    return TrimBlanks(text);
}

// For "C:\Mail" this gives the folder with a separator added if missing, followed by "sig.txt"; a
// folder already ending in one gets no second separator.
std::string SigFileOf(const std::string& folder) { return cSharedFileSubs::AddSlashIfMissing(folder) + "sig.txt"; }

// A check box set from a stored check state (0 clear, 1 ticked); other values leave it as it was.
void SetCheckState(QCheckBox* box, const Result<long>& value, const ErrorTrap& trap) {
    // A failed read is reported through the trap and the box keeps whatever it showed before.
    if (!value) {
        trap(value.error());
        return;
    }
    // Values 0 to 2 are accepted and any non-zero one ticks the box, so 2 shows as ticked;
    // anything outside is reported as error 380 and leaves the box alone.
    if (value.value() < 0 || value.value() > 2) {
        trap(RunError{380, "Invalid property value"});
        return;
    }
    box->setChecked(value.value() != 0);
}
// Writes only 0 or 1, whatever state was read at load.
long CheckState(const QCheckBox* box) { return box->isChecked() ? 1 : 0; }

// The buddy link is what BoxName follows to name a refused number box; the object name is how the
// buddy loop in BuildControls finds captions again.
QLabel* Caption(const QString& text, QWidget* parent, const char* name, QWidget* buddy = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    if (buddy) l->setBuddy(buddy);
    return l;
}

template <class W>
W* Named(W* w, const char* name, int index = -1) {
    // Controls that share a name (the page frames, the two exclusive boxes, the window options,
    // the age boxes and swatches) are told apart by the dynamic Index property; the default of -1
    // sets none.
    w->setObjectName(QString::fromLatin1(name));
    if (index >= 0) w->setProperty("Index", index);
    return w;
}

// Tight margins and spacing shared by every page grid so the fixed-size window holds all rows.
QGridLayout* Grid(QWidget* parent) {
    auto* g = new QGridLayout(parent);
    g->setContentsMargins(6, 2, 6, 2);
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(2);
    return g;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Building the window

frmSettings::frmSettings(QWidget* parent) : QDialog(parent) {
    // BuildControls must come first because Form_Load fills the widgets it creates; loading_ is
    // cleared only once the load has finished.
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    BuildControls();
    Form_Load();
    loading_ = false;
}

void frmSettings::BuildControls() {
    // Set on the dialog so every child widget inherits the 8-point font.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    // Framed panel behind the tab bar; PlacePage centres each page inside this panel's geometry.
    stripArea_ = new QFrame(this);
    stripArea_->setFrameShape(QFrame::StyledPanel);
    TabStrip1 = Named(new QTabBar(this), "TabStrip1");
    TabStrip1->setDrawBase(false);
    TabStrip1->setExpanding(false);
    TabStrip1->setUsesScrollButtons(false);
    TabStrip1->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 5px; }"));
    // Tab order must match frames_ order, since TabStrip1_Click and RefuseBox use a tab index
    // directly as a frames_ index.
    for (const char* t : {"Accounts", "Settings", "Paths", "Fonts", "Language", "Sig", "Colours"})
        TabStrip1->addTab(QString::fromLatin1(t));

    // One caption per page in tab order; an empty string leaves that group box untitled.
    static const char* const kCaptions[] = {"Email account setup", "", "Set up the paths for mail store, filters, etc",
                                            "", "Select your language",
                                            "This signature will appear at the end of outbound emails", ""};
    // Seven pages, one per tab; only the Accounts page starts visible, and the others are shown
    // one at a time by TabStrip1_Click.
    for (int i = 0; i < 7; ++i) {
        auto* f = Named(new QGroupBox(QString::fromLatin1(kCaptions[i]), this), "FraContainer", i);
        f->setVisible(i == 0);
        frames_.push_back(f);
    }

    // ---- Accounts ----
    {
        QGroupBox* page = frames_[0];
        auto* g = Grid(page);
        // Running grid row; each r++ ends a row, so rows can be inserted without renumbering.
        int r = 0;
        g->addWidget(Caption(QStringLiteral("Select Account:"), page, "lblSelectAccount"), r, 0);
        cmbAccount = Named(new QComboBox(page), "cmbAccount");
        g->addWidget(cmbAccount, r++, 1, 1, 3);
        g->addWidget(Caption(QStringLiteral("Title:"), page, "lblTitle"), r, 0);
        txtTitle = Named(new QLineEdit(page), "txtTitle");
        g->addWidget(txtTitle, r++, 1, 1, 3);
        // Maps to the account's Check flag; Form_Load clears that flag for a slot whose server is
        // blank.
        chkUseServer = Named(new QCheckBox(QStringLiteral("Include this account when checking mail"), page), "chkUseServer");
        g->addWidget(chkUseServer, r++, 0, 1, 4);

        auto* incoming = Named(new QGroupBox(QStringLiteral("Incoming Mail"), page), "fraIncoming");
        auto* gi = Grid(incoming);
        gi->addWidget(Caption(QStringLiteral("Server:"), incoming, "lblServer"), 0, 0);
        txtServer = Named(new QLineEdit(incoming), "txtServer");
        gi->addWidget(txtServer, 0, 1, 1, 3);
        gi->addWidget(Caption(QStringLiteral("User:"), incoming, "lblUser"), 1, 0);
        txtUsername = Named(new QLineEdit(incoming), "txtUsername");
        gi->addWidget(txtUsername, 1, 1);
        gi->addWidget(Caption(QStringLiteral("Pwd:"), incoming, "lblPwd"), 1, 2);
        txtPassword = Named(new QLineEdit(incoming), "txtPassword");
        // Shows dots instead of the incoming password's characters.
        txtPassword->setEchoMode(QLineEdit::Password);
        gi->addWidget(txtPassword, 1, 3);
        chkStopAtLast = Named(new QCheckBox(QStringLiteral("This account times out after last message"), incoming),
                              "chkStopAtLast");
        gi->addWidget(chkStopAtLast, 2, 0, 1, 4);
        chkDeleteOnRetrieve = Named(new QCheckBox(QStringLiteral("Delete Mail from Server when retrieving"), incoming),
                                    "chkDeleteOnRetrieve");
        gi->addWidget(chkDeleteOnRetrieve, 3, 0, 1, 4);
        gi->setColumnStretch(1, 1);
        gi->setColumnStretch(3, 1);
        g->addWidget(incoming, r++, 0, 1, 4);

        auto* outgoing = Named(new QGroupBox(QStringLiteral("Outgoing Mail"), page), "fraOutgoing");
        auto* go = Grid(outgoing);
        go->addWidget(Caption(QStringLiteral("Server"), outgoing, "lblSMTP"), 0, 0);
        txtSMTP = Named(new QLineEdit(outgoing), "txtSMTP");
        go->addWidget(txtSMTP, 0, 1, 1, 3);
        go->addWidget(Caption(QStringLiteral("Port"), outgoing, "lblSMTPPort"), 0, 4);
        txtSMTPPort = Named(new QLineEdit(outgoing), "txtSMTPPort");
        // Form_Load and ShowSlot show "25" when a slot's stored port is blank.
        txtSMTPPort->setToolTip(QStringLiteral("Default is 25. Don't change this unless you know what you're doing."));
        txtSMTPPort->setFixedWidth(Px(600));
        go->addWidget(txtSMTPPort, 0, 5);
        chkSMTPAuth = Named(new QCheckBox(QStringLiteral("Authorisation Rqd"), outgoing), "chkSMTPAuth");
        go->addWidget(chkSMTPAuth, 1, 0, 1, 6);
        go->addWidget(Caption(QStringLiteral("User"), outgoing, "lblSMTPUser"), 2, 0);
        txtSMTPUser = Named(new QLineEdit(outgoing), "txtSMTPUser");
        go->addWidget(txtSMTPUser, 2, 1);
        go->addWidget(Caption(QStringLiteral("Pwd"), outgoing, "lblSMTPPwd"), 2, 2);
        txtSMTPPasswd = Named(new QLineEdit(outgoing), "txtSMTPPasswd");
        txtSMTPPasswd->setEchoMode(QLineEdit::Password);
        go->addWidget(txtSMTPPasswd, 2, 3, 1, 3);
        // Start disabled; ShowSlot and chkSMTPAuth_Click enable them only while authorisation is
        // ticked.
        txtSMTPUser->setEnabled(false);
        txtSMTPPasswd->setEnabled(false);
        go->setColumnStretch(1, 1);
        go->setColumnStretch(3, 1);
        g->addWidget(outgoing, r++, 0, 1, 4);

        g->addWidget(Caption(QStringLiteral("Reply Address:"), page, "lblReplyAddress"), r, 0);
        txtReplyAddress = Named(new QLineEdit(page), "txtReplyAddress");
        g->addWidget(txtReplyAddress, r++, 1, 1, 3);
        g->addWidget(Caption(QStringLiteral("Display Name:"), page, "lblDisplayName"), r, 0);
        txtDisplayName = Named(new QLineEdit(page), "txtDisplayName");
        g->addWidget(txtDisplayName, r++, 1, 1, 3);
        // Both boxes share one name and differ by Index 0 and 1; they map to Exclusive[0] and
        // Exclusive[1] of the shown slot.
        exclusive_[0] = Named(new QLineEdit(page), "txtExclusive", 0);
        exclusive_[1] = Named(new QLineEdit(page), "txtExclusive", 1);
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(Caption(QStringLiteral("Ignore mail not addressed to:"), page, "lblExclusive"));
        row->addWidget(exclusive_[0], 1);
        row->addWidget(Caption(QStringLiteral("or"), page, "lblOr"));
        row->addWidget(exclusive_[1], 1);
        g->addLayout(row, r++, 0, 1, 4);
        g->addWidget(Caption(QStringLiteral("(Leave these blank on a single user account)"), page, "lblSingleUser"), r++,
                     0, 1, 4);
        g->setColumnStretch(1, 1);
        g->setRowStretch(r, 1);
        // The page holds a lot: its boxes take the classic text-box height and the rows pack close.
        for (QLineEdit* e : page->findChildren<QLineEdit*>()) e->setFixedHeight(Px(kTextBoxHeight));
        // Nested grids (incoming and outgoing) get the same 1-pixel row spacing as the page grid.
        for (QGridLayout* l : page->findChildren<QGridLayout*>()) l->setVerticalSpacing(1);
        g->setVerticalSpacing(1);
    }

    // ---- Settings ----
    {
        QGroupBox* page = frames_[1];
        auto* g = Grid(page);
        // This page has fewer rows, so it gets slightly looser spacing than the page grid default.
        g->setVerticalSpacing(3);
        int r = 0;
        g->addWidget(Caption(QStringLiteral("Display this window first:"), page, "lblFirstWindow"), r, 0);
        // Both radio buttons share the page as parent, so Qt keeps them mutually exclusive;
        // StoreEverything saves ShowScannerFirst from the first one alone.
        optWindow_[0] = Named(new QRadioButton(QStringLiteral("Scanner"), page), "optWindow", 0);
        optWindow_[1] = Named(new QRadioButton(QStringLiteral("Mail"), page), "optWindow", 1);
        auto* opts = new QHBoxLayout;
        opts->addWidget(optWindow_[0]);
        opts->addWidget(optWindow_[1]);
        opts->addStretch();
        g->addLayout(opts, r++, 1, 1, 2);
        g->addWidget(Caption(QStringLiteral("Check mail every:"), page, "lblCheckEvery"), r, 0);
        txtSeconds = Named(new QLineEdit(page), "txtSeconds");
        txtSeconds->setFixedWidth(Px(700));
        g->addWidget(txtSeconds, r, 1);
        g->addWidget(Caption(QStringLiteral("seconds (0 for never)"), page, "lblSeconds"), r++, 2);
        chkAutoDelete = Named(new QCheckBox(QStringLiteral("Delete failed messages automatically"), page), "chkAutoDelete");
        g->addWidget(chkAutoDelete, r++, 0, 1, 3);
        chkAudio = Named(new QCheckBox(QStringLiteral("Play Audio Alerts on new messages"), page), "chkAudio");
        g->addWidget(chkAudio, r++, 0, 1, 3);
        chkStartMinimised =
            Named(new QCheckBox(QStringLiteral("Start program minimised to System Tray"), page), "chkStartMinimised");
        g->addWidget(chkStartMinimised, r++, 0, 1, 3);
        g->addWidget(Caption(QStringLiteral("Bounce Prefix:"), page, "lblBouncePrefix"), r, 0);
        txtBouncePrefix = Named(new QLineEdit(page), "txtBouncePrefix");
        g->addWidget(txtBouncePrefix, r++, 1, 1, 2);
        g->addWidget(Caption(QStringLiteral("Bounce Subject:"), page, "lblBounceSubject"), r, 0);
        txtBounceSubject = Named(new QLineEdit(page), "txtBounceSubject");
        g->addWidget(txtBounceSubject, r++, 1, 1, 2);
        chkScanOnStartup = Named(new QCheckBox(QStringLiteral("Scan for mail on startup"), page), "chkScanOnStartup");
        g->addWidget(chkScanOnStartup, r++, 0, 1, 3);
        chkRetrieveOnStartup =
            Named(new QCheckBox(QStringLiteral("Retrieve mail on startup"), page), "chkRetrieveOnStartup");
        chkRetrieveOnStartup->setToolTip(QStringLiteral(
            "Only switch on 'Delete failed messages' if you are completely confident with your spam filters"));
        g->addWidget(chkRetrieveOnStartup, r++, 0, 1, 3);
        chkDisableReadFromServer = Named(new QCheckBox(QStringLiteral("Disable 'Read email on server' option"), page),
                                         "chkDisableReadFromServer");
        g->addWidget(chkDisableReadFromServer, r++, 0, 1, 3);
        chkAutoUpdateCheck = Named(new QCheckBox(QStringLiteral("Automatically Check for Corvex updates"), page),
                                   "chkAutoUpdateCheck");
        g->addWidget(chkAutoUpdateCheck, r++, 0, 1, 3);
        g->addWidget(Caption(QStringLiteral("Mail retrieval timeout:"), page, "lblTimeout"), r, 0);
        txtTimeout = Named(new QLineEdit(page), "txtTimeout");
        // Three characters at most, so no more than 999 can be typed, which matches the 1 to 999
        // range NumbersWork enforces.
        txtTimeout->setMaxLength(3);
        txtTimeout->setFixedWidth(Px(700));
        g->addWidget(txtTimeout, r, 1);
        g->addWidget(Caption(QStringLiteral("seconds"), page, "lblTimeoutSeconds"), r++, 2);
        g->addWidget(Caption(QStringLiteral("Ignore mail bigger than:"), page, "lblMaxSize"), r, 0);
        txtMaxSize = Named(new QLineEdit(page), "txtMaxSize");
        txtMaxSize->setFixedWidth(Px(700));
        g->addWidget(txtMaxSize, r, 1);
        g->addWidget(Caption(QStringLiteral("Kb (0 for none)"), page, "lblKb"), r++, 2);
        g->setColumnStretch(2, 1);
        g->setRowStretch(r, 1);
    }

    // ---- Paths ----
    {
        QGroupBox* page = frames_[2];
        auto* g = Grid(page);
        g->setVerticalSpacing(4);
        // One table row describes a caption line followed by a box-and-button line; the pointers
        // let the loop fill the member fields directly.
        struct Row {
            const char* caption;
            const char* label;
            QLineEdit** box;
            const char* boxName;
            QPushButton** button;
            const char* buttonName;
            const char* tip;
        };
        const Row rows[] = {
            {"Mail Store", "lblMailStore", &txtMessageStore, "txtMessageStore", &cmdSelectMailPath, "cmdSelectMailPath",
             nullptr},
            {"Spam Archive", "lblSpamArchive", &txtSpamArchive, "txtSpamArchive", &cmdSelectSpamPath,
             "cmdSelectSpamPath",
             "If your spam archive gets big, move it out of the SpamBayes folder and specify the path here."},
            {"Filter Location", "lblFilterFolder", &txtFilterFolder, "txtFilterFolder", &cmdSelectFilterPath,
             "cmdSelectFilterPath", "This is the folder where all filter-related files will be stored."},
            {"Other Data", "lblDataFolder", &txtDataFolder, "txtDataFolder", &cmdSelectDataPath, "cmdSelectDataPath",
             "This is the folder where contacts and other data will be stored."},
        };
        int r = 0;
        // Each row takes two grid rows, so r advances twice per entry.
        for (const Row& row : rows) {
            g->addWidget(Caption(QString::fromLatin1(row.caption), page, row.label), r++, 0, 1, 2);
            *row.box = Named(new QLineEdit(page), row.boxName);
            if (row.tip) (*row.box)->setToolTip(QString::fromLatin1(row.tip));
            g->addWidget(*row.box, r, 0);
            *row.button = Named(new QPushButton(QStringLiteral(". . ."), page), row.buttonName);
            (*row.button)->setFixedWidth(Px(500));
            // The narrow ". . ." button beside each box opens the folder chooser for that box.
            g->addWidget(*row.button, r++, 1);
        }
        g->setColumnStretch(0, 1);
        g->setRowStretch(r, 1);
    }

    // ---- Fonts ----
    {
        QGroupBox* page = frames_[3];
        auto* g = Grid(page);
        g->setVerticalSpacing(6);
        // Column 1 stretches, so the font-name box takes the rest of the page width.
        g->addWidget(Caption(QStringLiteral("Message  preview font:"), page, "lblFontname"), 0, 0);
        txtFontname = Named(new QLineEdit(page), "txtFontname");
        txtFontname->setToolTip(QStringLiteral("Enter a font name. Careful with the spelling"));
        g->addWidget(txtFontname, 0, 1);
        g->addWidget(Caption(QStringLiteral("Font size for lists:"), page, "lblFontSize"), 1, 0);
        cmbFontSize = Named(new QComboBox(page), "cmbFontSize");
        // Left-aligned so the short size lists keep their natural width instead of filling the
        // column.
        g->addWidget(cmbFontSize, 1, 1, Qt::AlignLeft);
        g->addWidget(Caption(QStringLiteral("Font size for messages:"), page, "lblMsgFontSize"), 2, 0);
        cmbMsgFontSize = Named(new QComboBox(page), "cmbMsgFontSize");
        g->addWidget(cmbMsgFontSize, 2, 1, Qt::AlignLeft);
        g->setColumnStretch(1, 1);
        g->setRowStretch(3, 1);
    }

    // ---- Language ----
    {
        QGroupBox* page = frames_[4];
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(6, 4, 6, 6);
        lstLanguages = Named(new QListWidget(page), "lstLanguages");
        l->addWidget(lstLanguages);
    }

    // ---- Sig ----
    {
        QGroupBox* page = frames_[5];
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(6, 4, 6, 6);
        // No wrapping, so each signature line shows as it will be sent; both scroll bars stay on.
        txtSig = Named(new PasteOncePlainTextEdit(page), "txtSig");
        txtSig->setLineWrapMode(QPlainTextEdit::NoWrap);
        txtSig->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        txtSig->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        l->addWidget(txtSig, 1);
        cmdEditSignature = Named(new QPushButton(QStringLiteral("Edit Default Signature"), page), "cmdEditSignature");
        l->addWidget(cmdEditSignature, 0, Qt::AlignRight);
    }

    // ---- Colours ----
    {
        QGroupBox* page = frames_[6];
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(6, 4, 6, 6);
        auto* ages = Named(new QGroupBox(QStringLiteral("Message Age"), page), "fraMessageAge");
        auto* g = Grid(ages);
        g->setVerticalSpacing(6);
        // Four swatches: the first three pair with an age box in the same row, and the fourth
        // marks current mail. Their colours are set at the end of Form_Load.
        for (int i = 0; i < 4; ++i) {
            swatches_[size_t(i)] = Named(new QFrame(ages), "picAgeColour", i);
            swatches_[size_t(i)]->setFrameShape(QFrame::Box);
            swatches_[size_t(i)]->setFixedSize(Px(600), Px(285));
            swatches_[size_t(i)]->setAutoFillBackground(true);
            g->addWidget(swatches_[size_t(i)], i, 0);
            if (i < 3) {
                age_[size_t(i)] = Named(new QLineEdit(ages), "txtAge", i);
                // The caption is the age box's buddy, which is how BoxName names an age box before
                // adding its row.
                g->addWidget(Caption(QStringLiteral("Message is older than"), ages, "lblOlderThan", age_[size_t(i)]), i, 1);
                age_[size_t(i)]->setFixedWidth(Px(600));
                g->addWidget(age_[size_t(i)], i, 2);
                g->addWidget(Caption(QStringLiteral("days"), ages, "lblDays"), i, 3);
            } else {
                g->addWidget(Caption(QStringLiteral("Message is current"), ages, "lblCurrent"), i, 1, 1, 3);
            }
        }
        g->setColumnStretch(3, 1);
        l->addWidget(ages);
        l->addStretch();
    }

    // A number box is named by its caption when it is refused.
    for (auto [caption, box] : {std::pair{"lblSMTPPort", txtSMTPPort}, std::pair{"lblCheckEvery", txtSeconds},
                                std::pair{"lblTimeout", txtTimeout}, std::pair{"lblMaxSize", txtMaxSize}})
        findChild<QLabel*>(QString::fromLatin1(caption))->setBuddy(box);

    // ---- buttons ----
    cmdOK = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    // Help, Cancel and OK are placed by absolute geometry below the tab strip, not by a layout.
    cmdCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    cmdHelp = Named(new QPushButton(QStringLiteral("Help"), this), "cmdHelp");
    // The default button, so Enter in a box runs cmdOK_Click.
    cmdOK->setDefault(true);

    // ---- geometry: the window's design size; each page is placed over the tab strip ----
    setFixedSize(Px(kWindowWidth), Px(kWindowHeight));
    // Worked through: buttons start at 6465 - 90 - 375 = 6000 twips.
    const int buttonTop = kWindowHeight - kMargin - kButtonHeight;
    const int stripTop = kMargin;
    // The strip runs from 90 twips down to 90 twips above the buttons: 6000 - 90 - 90 = 5820 twips
    // high.
    const int stripHeight = buttonTop - kMargin - stripTop;
    // The strip is 5460 - 180 = 5280 twips wide.
    const int stripWidth = kWindowWidth - 2 * kMargin;
    stripArea_->setGeometry(Px(kMargin), Px(stripTop), Px(stripWidth), Px(stripHeight));
    TabStrip1->setGeometry(Px(kMargin), Px(stripTop), Px(stripWidth), TabStrip1->sizeHint().height());
    // Lowered so the panel sits behind the tab bar and the pages placed over it.
    stripArea_->lower();
    // A frame as high as leaves the tabs uncovered once it is centred 100 twips below the middle.
    const int tabsHeight = Twips(TabStrip1->sizeHint().height());
    // With tabs 300 twips high this gives 5820 - 2 * 255 = 5330 twips. Centred by PlacePage 100
    // twips below the middle, the page then starts below the tabs.
    const int frameHeight = stripHeight - 2 * (tabsHeight - 100 + 45);
    // All pages share one size, 100 twips narrower than the strip, so PlacePage can centre any of
    // them the same way.
    for (QGroupBox* f : frames_) f->resize(Px(stripWidth - 100), Px(frameHeight));
    cmdHelp->setGeometry(Px(kMargin), Px(buttonTop), Px(kButtonWidth), Px(kButtonHeight));
    // Cancel's left edge is 5460 - 90 - 1095 = 4275 twips.
    cmdCancel->setGeometry(Px(kWindowWidth - kMargin - kButtonWidth), Px(buttonTop), Px(kButtonWidth),
                           Px(kButtonHeight));
    // OK's left edge is 5460 - 90 - 2190 - 90 = 3090, ending at 4185, so there is a 90-twip gap
    // before Cancel.
    cmdOK->setGeometry(Px(kWindowWidth - kMargin - 2 * kButtonWidth - 90), Px(buttonTop), Px(kButtonWidth),
                       Px(kButtonHeight));

    // ---- handlers ----
    connect(cmdOK, &QPushButton::clicked, this, &frmSettings::cmdOK_Click);
    // Cancel and the dialog's own reject() both clear ChangesMade.
    connect(cmdCancel, &QPushButton::clicked, this, &frmSettings::cmdCancel_Click);
    connect(cmdHelp, &QPushButton::clicked, this, &frmSettings::cmdHelp_Click);
    // currentChanged passes the new index; it also fires when RefuseBox sets the tab by code.
    connect(TabStrip1, &QTabBar::currentChanged, this, &frmSettings::TabStrip1_Click);
    // activated fires only for a user's choice, not for setCurrentIndex, so Form_Load and
    // NumbersWork handle the slot change themselves.
    connect(cmbAccount, &QComboBox::activated, this, &frmSettings::cmbAccount_Click);
    // The rules run whenever a box changes, by a click or by the window.
    connect(chkScanOnStartup, &QCheckBox::toggled, this, &frmSettings::chkScanOnStartup_Click);
    // Because toggled also fires on setChecked, the two startup boxes stay mutually exclusive
    // during load as well.
    connect(chkRetrieveOnStartup, &QCheckBox::toggled, this, &frmSettings::chkRetrieveOnStartup_Click);
    // Keeps the SMTP user and password boxes enabled only while authorisation is ticked.
    connect(chkSMTPAuth, &QCheckBox::toggled, this, &frmSettings::chkSMTPAuth_Click);
    connect(cmdSelectMailPath, &QPushButton::clicked, this, &frmSettings::cmdSelectMailPath_Click);
    connect(cmdSelectSpamPath, &QPushButton::clicked, this, &frmSettings::cmdSelectSpamPath_Click);
    connect(cmdSelectFilterPath, &QPushButton::clicked, this, &frmSettings::cmdSelectFilterPath_Click);
    connect(cmdSelectDataPath, &QPushButton::clicked, this, &frmSettings::cmdSelectDataPath_Click);
    connect(cmdEditSignature, &QPushButton::clicked, this, &frmSettings::cmdEditSignature_Click);
    // currentRowChanged fires for a change made by code as well as by a click, so selecting the
    // saved language at load runs lstLanguages_Click.
    connect(lstLanguages, &QListWidget::currentRowChanged, this, &frmSettings::lstLanguages_Click);
}

// ---------------------------------------------------------------------------------------------
// Loading

void frmSettings::Form_Load() {
    // Both stores are edited in place by the whole window; cmdOK_Click copies them first so it can
    // put them back.
    cSHAREDSettings& main = store_settings::MainStore();
    cSHAREDSettings& paths = store_settings::PathsStore();
    // Every read here names the settings window as its reader, so defaults are the ones this
    // window uses.
    const keys::Reader W = keys::Reader::SettingsWindow;
    ErrorTrap trap("Form_Load", kForm);
    // A failed read is reported through the trap and shows as an empty box.
    auto text = [&](const cSHAREDSettings& s, const keys::Slot& k) { return trap.value_or(keys::GetText(s, k, W), std::string()); };
    // Flags, check states and sizes: an absent or blank key shows the window's default.
    auto filled = [&](const keys::Slot& k) { return keys::GetFilled(main, k, W); };
    // Reads a stored check state, with the window's default for a blank key, and sets the box
    // through SetCheckState.
    auto checkState = [&](QCheckBox* box, const keys::Slot& k) { SetCheckState(box, keys::AsLong(filled(k)), trap); };

    // 1. The language list, with the saved language chosen (which translates the window).
    cSharedLang& lang = SharedLang();
    // Falls back to "English" when the stored language cannot be read.
    lang.LangID = trap.value_or(keys::GetText(main, keys::langID, W), std::string("English"));
    lang.FillLanguageList(lstLanguages);
    // Selecting the row changes the list's current row, which fires lstLanguages_Click.
    lang.SetListToSelected(lang.LangID, lstLanguages);

    // 2. The first page, and the scanner window's icon, which is the application's.
    PlacePage();
    setWindowIcon(QApplication::windowIcon());

    // 3. Paths.
    SetPathText(txtMessageStore, modSubs::MessageStorePath);
    // The spam, data and filter folders come from the paths store; the message store comes from
    // modSubs.
    SetPathText(txtSpamArchive, text(paths, keys::SpamFolder));
    SetPathText(txtDataFolder, text(paths, keys::DataFolder));
    SetPathText(txtFilterFolder, text(paths, keys::FilterFolder));

    // 4. The default signature.
    txtSig->setPlainText(SigForBox(ReadSigFile(SigFileOf(modSubs::MessageStorePath))));

    // 5. Options.
    {
        // Only a value that reads true clears the box; an absent one reads as nothing.
        const auto off = keys::AsBool(filled(keys::DisableAutoUpdateCheck));
        // A failed read counts as not disabled, so the update check box ends up ticked.
        chkAutoUpdateCheck->setChecked(!(off && off.value()));
    }
    // Order matters: if both are stored as ticked, ticking retrieve afterwards clears scan through
    // chkRetrieveOnStartup_Click, so retrieve wins.
    checkState(chkScanOnStartup, keys::ScanOnStart);
    checkState(chkRetrieveOnStartup, keys::RetrieveOnStart);
    checkState(chkDisableReadFromServer, keys::DisableReadOnServer);
    // The raw text is shown unchecked; NumbersWork refuses a bad value only when OK is pressed.
    SetText(txtSeconds, text(main, keys::DELAY));
    checkState(chkAutoDelete, keys::AUTODELETE);
    checkState(chkAudio, keys::AUDIO);
    checkState(chkStartMinimised, keys::STARTMIN);
    checkState(chkDeleteOnRetrieve, keys::DELETEONRETRIEVE);
    SetText(txtBounceSubject, text(main, keys::BOUNCESUBJECT));
    SetText(txtBouncePrefix, text(main, keys::BOUNCEPREFIX));
    SetText(txtMaxSize, text(main, keys::MaxMailSize));
    // Only a successful read moves the radio buttons; on failure neither is changed and the error
    // is reported.
    if (auto scannerFirst = keys::AsBool(filled(keys::ShowScannerFirst))) {
        optWindow_[0]->setChecked(scannerFirst.value());
        optWindow_[1]->setChecked(!scannerFirst.value());
    } else {
        trap(scannerFirst.error());
    }
    // Trimmed so a stored " 60" passes the whole-number check untouched.
    SetText(txtTimeout, TrimBlanks(text(main, keys::MailTimeout)));

    // 6. The account table.
    cmbAccount->clear();
    // Fills every slot of the account table from the store, not only the one shown.
    for (int n = 0; n < keys::kAccountCount; ++n) {
        Account& a = accounts_[size_t(n)];
        // On a failed read the slot keeps the value it already held.
        a.Password = trap.value_or(keys::GetPassword(main, keys::PWD(n), W), a.Password);
        a.UserName = text(main, keys::UNAME(n));
        a.Server = text(main, keys::SERVER(n));
        // A slot with a blank server is never checked, whatever its stored flag says.
        if (TrimBlanks(a.Server).empty()) {
            a.Check = false;
        } else {
            a.Check = trap.value_or(keys::AsBool(filled(keys::CHECK(n))), a.Check);
        }
        a.Title = text(main, keys::TITLE(n));
        a.StopAtLast = trap.value_or(keys::AsBool(filled(keys::STOPATLAST(n))), a.StopAtLast);
        a.SMTPServer = text(main, keys::SMTP(n));
        a.SMTPAuth = trap.value_or(keys::AsBool(filled(keys::SMTPAuth(n))), a.SMTPAuth);
        a.SMTPPort = text(main, keys::SMTPPORT(n));
        // What the slot shows once chosen, and what it is saved with when it never is.
        if (TrimBlanks(a.SMTPPort).empty()) a.SMTPPort = "25";
        a.SMTPPassword = trap.value_or(keys::GetPassword(main, keys::SMTPPWD(n), W), a.SMTPPassword);
        a.SMTPUser = text(main, keys::SMTPUNAME(n));
        a.ReplyAddress = text(main, keys::REPLYADDRESS(n));
        a.DisplayName = text(main, keys::DISPLAYNAME(n));
        a.Exclusive[0] = text(main, keys::EXCLUSIVE0_(n));
        a.Exclusive[1] = text(main, keys::EXCLUSIVE1_(n));
        // The entry is "n - Title" with n counted from 1, such as "1 - Home"; cmbAccount_Click
        // reads the slot back from that leading number.
        cmbAccount->addItem(platform::FromSystemText(AccountEntry(n)));
    }

    // 7. Slot 0 shown, then chosen in the selector as a click would.
    shownSlot_ = 0;
    // Slot 0 is shown first so that the store step in cmbAccount_Click copies back the same values
    // it just put out.
    ShowSlot(0);
    // setCurrentIndex does not emit activated, so the click handler is called by hand on the next
    // line.
    cmbAccount->setCurrentIndex(0);
    // Trace: item 0 reads "1 - Home", Val gives 1, so slot 0 is stored, its entry refreshed, and
    // shown again.
    cmbAccount_Click(0);

    // 8. Message ages.
    SetText(age_[0], text(main, keys::Age0));
    // Raw age texts go into the boxes; NumbersWork checks their range and descending order when OK
    // is pressed.
    SetText(age_[1], text(main, keys::Age1));
    SetText(age_[2], text(main, keys::Age2));

    // 9. The whole window in the chosen language.
    lang.TranslateForm(this);

    // 10. Fonts.
    SetText(txtFontname, text(main, keys::NewFontName));
    // Both lists hold sizes 6 to 16 (eleven entries), start at 6 and are then moved up by
    // moveTowards.
    for (QComboBox* box : {cmbFontSize, cmbMsgFontSize}) {
        box->clear();
        for (int size = 6; size <= 16; ++size) box->addItem(QString::number(size));
        box->setCurrentIndex(0);
    }
    // Steps up until an entry is at least the size or the list ends: 9.5 stops at 10, 20 stops at
    // 16, and 3 stays at 6.
    auto moveTowards = [](QComboBox* box, double size) {
        while (Val(platform::ToSystemText(box->currentText())) < size && box->currentIndex() < box->count() - 1)
            box->setCurrentIndex(box->currentIndex() + 1);
    };
    {
        auto listSize = keys::AsNumber(filled(keys::FontSize));
        // A failed or blank read, or a size below 6, falls back to 8 for the list font.
        double size = listSize ? listSize.value() : 8;
        if (size < 6) size = 8;
        moveTowards(cmbFontSize, size);
    }
    // The message size has no such fallback: on a failed read the list stays at 6 and the error is
    // reported.
    if (auto msgSize = keys::AsNumber(filled(keys::MsgFontSize)))
        moveTowards(cmbMsgFontSize, msgSize.value());
    else
        trap(msgSize.error());

    // The language as loaded; cmdOK_Click compares the final language against it to decide whether
    // Language changed.
    langAtLoad_ = lang.LangID;

    // 11. The age colours.
    for (size_t i = 0; i < swatches_.size(); ++i) {
        // Swatches fill their background, so setting the Window role of the palette is what shows
        // the colour.
        QPalette p = swatches_[i]->palette();
        p.setColor(QPalette::Window, QColor(kAgeColours[i][0], kAgeColours[i][1], kAgeColours[i][2]));
        swatches_[i]->setPalette(p);
    }
}

void frmSettings::PlacePage() {
    // QList::value gives null for an index outside the list, so a bad shownPage_ places nothing.
    QGroupBox* frame = frames_.value(shownPage_);
    if (!frame) return;
    const QRect strip = stripArea_->geometry();
    // Worked in twips: the page's left edge is 50 twips inside the strip's left edge.
    const int left = Twips(strip.left()) + 50;
    // Strip top 90, strip height 5820 and page height 5330 give 90 + 100 + 245 = 435 twips, the
    // page centred 100 twips below the middle.
    const int top = Twips(strip.top()) + 100 + (Twips(strip.height()) - Twips(frame->height())) / 2;
    frame->move(Px(left), Px(top));
    frame->setVisible(true);
    // Raised above the strip panel and the other pages so it is the one seen.
    frame->raise();
    cSHAREDDelay().DoEventss();
}

std::string frmSettings::AccountEntry(int slot) const {
    // Slot is 0-based and the shown number is slot + 1; a blank title gives "3 - ".
    return std::to_string(slot + 1) + " - " + accounts_[size_t(slot)].Title;
}

void frmSettings::ShowSlot(int slot) {
    const Account& a = accounts_[size_t(slot)];
    // Copies every field of the slot into the account boxes; StoreSlot must copy back the same
    // fields or edits are lost on switching.
    SetText(txtPassword, a.Password);
    SetText(txtUsername, a.UserName);
    SetText(txtServer, a.Server);
    SetText(txtTitle, a.Title);
    SetText(txtSMTP, a.SMTPServer);
    chkSMTPAuth->setChecked(a.SMTPAuth);
    SetText(txtSMTPPasswd, a.SMTPPassword);
    SetText(txtSMTPPort, a.SMTPPort);
    // A blank port shows as "25", so a later StoreSlot saves 25 for that slot.
    if (TrimBlanks(Text(txtSMTPPort)).empty()) txtSMTPPort->setText(QStringLiteral("25"));
    SetText(txtSMTPUser, a.SMTPUser);
    SetText(txtReplyAddress, a.ReplyAddress);
    SetText(txtDisplayName, a.DisplayName);
    SetText(exclusive_[0], a.Exclusive[0]);
    SetText(exclusive_[1], a.Exclusive[1]);
    chkUseServer->setChecked(a.Check);
    chkStopAtLast->setChecked(a.StopAtLast);
    // The SMTP user and password boxes follow the slot's authorisation flag, as chkSMTPAuth_Click
    // does.
    txtSMTPPasswd->setEnabled(a.SMTPAuth);
    txtSMTPUser->setEnabled(a.SMTPAuth);
}

void frmSettings::StoreSlot(int slot) {
    // Reads the boxes into the given slot; callers pass shownSlot_, the slot whose values the
    // boxes currently hold.
    Account& a = accounts_[size_t(slot)];
    a.Password = Text(txtPassword);
    a.UserName = Text(txtUsername);
    a.Server = Text(txtServer);
    a.Title = Text(txtTitle);
    a.SMTPServer = Text(txtSMTP);
    a.SMTPAuth = chkSMTPAuth->isChecked();
    a.SMTPUser = Text(txtSMTPUser);
    a.SMTPPassword = Text(txtSMTPPasswd);
    a.SMTPPort = Text(txtSMTPPort);
    a.ReplyAddress = Text(txtReplyAddress);
    a.DisplayName = Text(txtDisplayName);
    a.Exclusive[0] = Text(exclusive_[0]);
    a.Exclusive[1] = Text(exclusive_[1]);
    a.Check = chkUseServer->isChecked();
    a.StopAtLast = chkStopAtLast->isChecked();
}

// ---------------------------------------------------------------------------------------------
// Handlers

bool frmSettings::ShowModal() {
    // exec blocks until the dialog closes; ChangesMade is then true only after a successful OK.
    exec();
    return ChangesMade;
}

void frmSettings::TabStrip1_Click(int index) {
    Guard("TabStrip1_Click", [&] {
        // Ignores -1, a click on the page already shown, and any index past the last page.
        if (index < 0 || index == shownPage_ || index >= frames_.size()) return;
        // The new page is shown before the old one is hidden, then shownPage_ moves and PlacePage
        // positions the new page.
        frames_[index]->setVisible(true);
        frames_[shownPage_]->setVisible(false);
        shownPage_ = index;
        PlacePage();
    });
}

void frmSettings::cmbAccount_Click(int index) {
    Guard("cmbAccount_Click", [&] {
        // The edits of the slot on screen are saved before another slot replaces them.
        StoreSlot(shownSlot_);
        // Refreshes the old slot's entry, so a changed title appears in the list.
        cmbAccount->setItemText(shownSlot_, platform::FromSystemText(AccountEntry(shownSlot_)));
        // The slot comes from the entry's leading number: "4 - Work" gives 3.
        const int slot = int(Val(platform::ToSystemText(cmbAccount->itemText(index)))) - 1;
        // An entry without a valid number is reported as a subscript error and the old slot stays
        // shown.
        if (slot < 0 || slot >= keys::kAccountCount) {
            ErrorTrap("cmbAccount_Click", kForm)(errs::SubscriptRange);
            return;
        }
        shownSlot_ = slot;
        ShowSlot(shownSlot_);
    });
}

void frmSettings::chkScanOnStartup_Click() {
    // Scanning and retrieving on startup exclude each other: ticking one clears the other.
    if (chkScanOnStartup->isChecked()) chkRetrieveOnStartup->setChecked(false);
}

void frmSettings::chkRetrieveOnStartup_Click() {
    if (chkRetrieveOnStartup->isChecked()) chkScanOnStartup->setChecked(false);
}

void frmSettings::chkSMTPAuth_Click() {
    // Both boxes follow the authorisation tick, whether it was changed by a click or by ShowSlot.
    txtSMTPUser->setEnabled(chkSMTPAuth->isChecked());
    txtSMTPPasswd->setEnabled(chkSMTPAuth->isChecked());
}

void frmSettings::lstLanguages_Click(int row) {
    Guard("lstLanguages_Click", [&] {
        // Row is -1 when the list has no current item, such as after it is cleared.
        if (row < 0) return;
        cSharedLang& lang = SharedLang();
        // The chosen row's text becomes the current language; cmdOK_Click later saves it and
        // compares it with langAtLoad_.
        lang.LangID = platform::ToSystemText(lstLanguages->item(row)->text());
        lang.Localise(this, row);
    });
}

void frmSettings::cmdHelp_Click() {
    // Opens the settings help page; any failure is caught and logged by Guard.
    Guard("cmdHelp_Click", [] { SharedHelp().ShowHelp(0, "settings.htm"); });
}

void frmSettings::cmdSelectMailPath_Click() {
    // The chooser starts at the box's path and its result replaces the box text.
    Guard("cmdSelectMailPath_Click", [&] { SetPathText(txtMessageStore, SharedFileSelect().GetPath(PathText(txtMessageStore))); });
}

void frmSettings::cmdSelectSpamPath_Click() {
    Guard("cmdSelectSpamPath_Click", [&] { SetPathText(txtSpamArchive, SharedFileSelect().GetPath(PathText(txtSpamArchive))); });
}

void frmSettings::cmdSelectFilterPath_Click() {
    Guard("cmdSelectFilterPath_Click", [&] { SetPathText(txtFilterFolder, SharedFileSelect().GetPath(PathText(txtFilterFolder))); });
}

void frmSettings::cmdSelectDataPath_Click() {
    Guard("cmdSelectDataPath_Click", [&] {
        const std::string old = PathText(txtDataFolder);
        const std::string chosen = SharedFileSelect().GetPath(old);
        SetPathText(txtDataFolder, chosen);
        // Compared case-insensitively with a trailing separator, so "C:\Data" and "c:\data\" count
        // as the same folder and nothing more is done.
        if (Lower(cSharedFileSubs::AddSlashIfMissing(chosen)) == Lower(cSharedFileSubs::AddSlashIfMissing(old))) return;
        // The folder lists are made again from the folders the next time they are wanted.
        cSharedFileSubs& files = SharedFiles();
        // Both folder list files are erased only when the data folder really changes.
        files.EraseFile(modSubs::FolderNamesFile);
        files.EraseFile(modSubs::FolderListFile);
        const std::string storeSig = SigFileOf(PathText(txtMessageStore));
        const std::string dataSig = SigFileOf(chosen);
        std::string sig;
        // The store's signature is preferred; the new data folder's is used only when the store
        // has none, and with neither the box is left as it is.
        if (files.FileExists(storeSig)) {
            if (files.LoadTextFile(storeSig, sig)) txtSig->setPlainText(SigForBox(sig));
        } else if (files.FileExists(dataSig)) {
            if (files.LoadTextFile(dataSig, sig)) txtSig->setPlainText(SigForBox(sig));
        }
    });
}

void frmSettings::cmdEditSignature_Click() {
    // A signature that cannot be edited or read leaves the box as it is.
    try {
        const std::string folder = PathText(txtMessageStore);
        // The store folder comes from the box, so a store typed but not yet saved is the one
        // edited.
        emit EditSignatureRequested(QFile::decodeName(folder.c_str()));
        // The file is read again after the emit, so the box shows the result of any edit made
        // while the signal was handled.
        txtSig->setPlainText(SigForBox(ReadSigFile(SigFileOf(folder))));
    } catch (const std::exception&) {
    }
}

void frmSettings::cmdCancel_Click() {
    // Cleared before closing so ShowModal reports no changes.
    ChangesMade = false;
    done(QDialog::Rejected);
    cSHAREDDelay().DoEventss();
}

void frmSettings::reject() {
    // Escape and the window's close button reach here through QDialog, so they also report no
    // changes.
    ChangesMade = false;
    QDialog::reject();
}

// ---------------------------------------------------------------------------------------------
// OK

bool frmSettings::ValidateInput() {
    // Shows the message and returns false, so each check below refuses with a single return.
    auto refuse = [this](const char* message) {
        platform::MsgBox(message, platform::vbOKOnly, {}, this);
        return false;
    };
    const std::string reply = TrimBlanks(Text(txtReplyAddress));
    // A reply address needs at least one '@'; a blank one is refused.
    if (reply.empty() || reply.find('@') == std::string::npos)
        return refuse("Please enter a valid email for the reply address");
    // Number boxes are checked before the store path, and a refused number stops the rest.
    if (!NumbersWork()) return false;
    if (TrimBlanks(PathText(txtMessageStore)).empty()) return refuse("Please specify a message store location.");
    // The trailing separator is dropped and written back to the box, so later steps and the saved
    // key see the same text.
    const std::string store = cSharedFileSubs::RemoveSlashFromEnd(PathText(txtMessageStore));
    SetPathText(txtMessageStore, store);
    // Only a new store must exist already; the store in use is taken as it is.
    if (store != modSubs::MessageStorePath && !SharedFiles().FolderExists(store))
        return refuse("Please specify a valid path to your message store folder");
    return true;
}

std::string frmSettings::BoxName(const QLineEdit* box) const {
    // The last caption whose buddy is this box supplies the name.
    QString name;
    for (const QLabel* caption : findChildren<QLabel*>())
        if (caption->buddy() == box) name = caption->text().trimmed();
    while (name.endsWith(QLatin1Char(':'))) name.chop(1);
    // Boxes of one caption (the three ages) are told apart by their row; a box in a frame of its own
    // by that frame's caption.
    QString where;
    const auto* frame = qobject_cast<const QGroupBox*>(box->parentWidget());
    // A box inside a frame that is not a page is suffixed with that frame's title: the SMTP port
    // box becomes "Port (Outgoing Mail)".
    if (frame && !frames_.contains(const_cast<QGroupBox*>(frame))) where = frame->title();
    for (size_t i = 0; i < age_.size(); ++i)
        if (box == age_[i]) where += QStringLiteral(", row %1").arg(i + 1);
    if (!where.isEmpty()) name += QStringLiteral(" (") + where + QLatin1Char(')');
    return platform::ToSystemText(name);
}

bool frmSettings::RefuseBox(QLineEdit* box, const std::string& message, bool named) {
    // Changing the tab to the page that holds the box fires TabStrip1_Click, which shows that
    // page.
    for (int i = 0; i < frames_.size(); ++i)
        if (frames_[i]->isAncestorOf(box)) TabStrip1->setCurrentIndex(i);
    // With named set, the message is prefixed by BoxName, such as "Timeout: ...".
    platform::MsgBox(named ? BoxName(box) + ": " + message : message, platform::vbOKOnly, {}, this);
    box->setFocus();
    // Focus and selection let the user retype the refused value at once.
    box->selectAll();
    return false;
}

bool frmSettings::NumbersWork() {
    // Each number box takes the whole numbers its setting can use and nothing else: a text the
    // readers cannot read would be saved as typed and read as their default (no automatic check,
    // mail sent to port 25) without a word, and one corrected on saving would save a value other than
    // the one shown. A refused box is shown, on its page and its account, named and in focus, and
    // nothing is saved.
    for (QLineEdit* age : age_) {
        // A zero, negative or non-numeric age gets the plainer message before the stricter
        // whole-number check.
        if (Val(age) <= 0) return RefuseBox(age, "Message ages cannot be zero or less");
        if (!IsWholeNumberIn(Text(age), 1, 32767))
            return RefuseBox(age, "Message ages must be whole numbers of days from 1 to 32767");
    }
    // These two name the boxes they compare already.
    if (!(Val(age_[1]) < Val(age_[0]))) return RefuseBox(age_[1], "Age 1 is less than Age 2", false);
    if (!(Val(age_[2]) < Val(age_[1]))) return RefuseBox(age_[2], "Age 2 is less than Age 3", false);
    // A zero, empty or non-numeric timeout is refused here before the whole-number range test.
    if (Val(txtTimeout) <= 0) return RefuseBox(txtTimeout, "Timeout must be 0 to 999 seconds");
    if (!IsWholeNumberIn(Text(txtTimeout), 1, 999))
        return RefuseBox(txtTimeout, "Timeout must be a whole number of seconds from 1 to 999");
    // The countdown to the next check is a 16-bit number of seconds.
    if (!IsWholeNumberIn(Text(txtSeconds), 0, 32767))
        return RefuseBox(txtSeconds, "Mail check interval must be a whole number of seconds from 0 to 32767 (0 for never)");
    // The size limit goes up to 9999999 Kb, and 0 means no limit.
    if (!IsWholeNumberIn(Text(txtMaxSize), 0, kMaxSizeLimitKb))
        return RefuseBox(txtMaxSize, "Mail size limit must be a whole number of Kb from 0 to " +
                                         std::to_string(kMaxSizeLimitKb) + " (0 for none)");
    // Every account's port is sent with, the ones not shown too. A slot never shown holds "25" for an
    // empty port, as showing it would; an empty box is a port cleared by the user.
    for (int n = 0; n < keys::kAccountCount; ++n) {
        // The slot on screen is read from its box, because accounts_ holds that slot's values only
        // from the last StoreSlot.
        const std::string port = n == shownSlot_ ? Text(txtSMTPPort) : accounts_[size_t(n)].SMTPPort;
        if (IsWholeNumberIn(port, 1, 65535)) continue;
        // A bad port in a hidden slot switches the account shown: the current edits are kept
        // first, and setCurrentIndex does not run cmbAccount_Click.
        if (n != shownSlot_) {
            StoreSlot(shownSlot_);
            cmbAccount->setCurrentIndex(n);
            shownSlot_ = n;
            ShowSlot(n);
            SetText(txtSMTPPort, port);   // as it was left, not the default an empty one is shown with
        }
        // The port box, now holding the refused text, is named and focused on the Accounts page.
        return RefuseBox(txtSMTPPort, "SMTP port must be a whole number from 1 to 65535");
    }
    return true;
}

void frmSettings::CorrectPaths() {
    // Runs after validation, so it can still change the path boxes that cmdOK_Click then saves.
    cSharedFileSubs& files = SharedFiles();
    const std::string program = platform::ProgramFolder();
    // A missing spam folder is reset to SpamBayes under the store in use, not under the store
    // typed in the box.
    if (!files.FolderExists(PathText(txtSpamArchive))) {
        platform::MsgBox("Invalid spam archive path. Resetting to " + modSubs::MessageStorePath + "/SpamBayes/",
                         platform::vbOKOnly, {}, this);
        SetPathText(txtSpamArchive, modSubs::MessageStorePath + "/SpamBayes");
    }
    // Missing filter and data folders fall back to the program's folder.
    if (!files.FolderExists(PathText(txtFilterFolder))) {
        platform::MsgBox("Invalid filters path. Resetting to " + program, platform::vbOKOnly, {}, this);
        SetPathText(txtFilterFolder, program);
    }
    if (!files.FolderExists(PathText(txtDataFolder))) {
        platform::MsgBox("Invalid data path. Resetting to " + program, platform::vbOKOnly, {}, this);
        SetPathText(txtDataFolder, program);
    }
    // Trailing separators are removed from the data and filter paths before they are saved.
    SetPathText(txtDataFolder, cSharedFileSubs::RemoveSlashFromEnd(PathText(txtDataFolder)));
    SetPathText(txtFilterFolder, cSharedFileSubs::RemoveSlashFromEnd(PathText(txtFilterFolder)));
}

void frmSettings::StoreEverything() {
    cSHAREDSettings& main = store_settings::MainStore();
    // The boxes go into the shown slot first, so the loop below writes what the screen shows.
    StoreSlot(shownSlot_);
    for (int n = 0; n < keys::kAccountCount; ++n) {
        const Account& a = accounts_[size_t(n)];
        // Both passwords are written through SetPassword, not through plain Set.
        keys::SetPassword(main, keys::PWD(n), a.Password);
        keys::Set(main, keys::UNAME(n), a.UserName);
        keys::Set(main, keys::SERVER(n), a.Server);
        keys::Set(main, keys::TITLE(n), a.Title);
        keys::Set(main, keys::CHECK(n), a.Check);
        keys::Set(main, keys::STOPATLAST(n), a.StopAtLast);
        keys::Set(main, keys::SMTP(n), a.SMTPServer);
        keys::Set(main, keys::SMTPPORT(n), a.SMTPPort);
        keys::Set(main, keys::SMTPAuth(n), a.SMTPAuth);
        keys::SetPassword(main, keys::SMTPPWD(n), a.SMTPPassword);
        keys::Set(main, keys::SMTPUNAME(n), a.SMTPUser);
        keys::Set(main, keys::REPLYADDRESS(n), a.ReplyAddress);
        keys::Set(main, keys::DISPLAYNAME(n), a.DisplayName);
        keys::Set(main, keys::EXCLUSIVE0_(n), a.Exclusive[0]);
        keys::Set(main, keys::EXCLUSIVE1_(n), a.Exclusive[1]);
    }

    // The default signature, in the root of the store just set.
    const std::string sigFile = SigFileOf(modSubs::MessageStorePath);
    // A failed write only shows a message; the settings are still written and saving goes on.
    if (!SharedFiles().WriteTextFile(sigFile, SigFromBox(txtSig)))
        platform::MsgBox("Unable to save the signature to " + sigFile, platform::vbOKOnly, {}, this);

    keys::Set(main, keys::DELETEONRETRIEVE, CheckState(chkDeleteOnRetrieve));
    // The check interval, size limit and ages are saved as typed text, which NumbersWork has
    // already limited to whole numbers.
    keys::Set(main, keys::DELAY, Text(txtSeconds));
    keys::Set(main, keys::AUTODELETE, CheckState(chkAutoDelete));
    keys::Set(main, keys::AUDIO, CheckState(chkAudio));
    keys::Set(main, keys::STARTMIN, CheckState(chkStartMinimised));
    keys::Set(main, keys::BOUNCESUBJECT, Text(txtBounceSubject));
    keys::Set(main, keys::BOUNCEPREFIX, Text(txtBouncePrefix));
    keys::Set(main, keys::ScanOnStart, CheckState(chkScanOnStartup));
    keys::Set(main, keys::RetrieveOnStart, CheckState(chkRetrieveOnStartup));
    keys::Set(main, keys::DisableReadOnServer, CheckState(chkDisableReadFromServer));
    // True when the Scanner option is chosen.
    keys::Set(main, keys::ShowScannerFirst, optWindow_[0]->isChecked());
    keys::Set(main, keys::MaxMailSize, Text(txtMaxSize));
    keys::Set(main, keys::Age0, Text(age_[0]));
    keys::Set(main, keys::Age1, Text(age_[1]));
    keys::Set(main, keys::Age2, Text(age_[2]));
    // The timeout is saved as a number rather than as its text.
    keys::Set(main, keys::MailTimeout, Val(txtTimeout));
    // The key stores the opposite of the box: ticked saves false.
    keys::Set(main, keys::DisableAutoUpdateCheck, !chkAutoUpdateCheck->isChecked());
    // The size lists hold only whole sizes 6 to 16, so the saved text is always one of them.
    keys::Set(main, keys::FontSize, platform::ToSystemText(cmbFontSize->currentText()));
    keys::Set(main, keys::MsgFontSize, platform::ToSystemText(cmbMsgFontSize->currentText()));
    keys::Set(main, keys::NewFontName, Text(txtFontname));
}

bool frmSettings::SaveFiles() {
    cSharedFileSubs& files = SharedFiles();
    const std::string mainFile = keys::MainSettingsFile();
    std::string oldMain;
    // The current main file is kept in memory so it can be put back if the paths file cannot be
    // saved.
    const bool hadMain = files.FileExists(mainFile) && files.LoadTextFile(mainFile, oldMain);
    // If the main save fails nothing has been replaced, so there is nothing to restore.
    if (!keys::SaveMainSettings(store_settings::MainStore())) return false;
    if (keys::SavePathsSettings(store_settings::PathsStore())) return true;
    // The main file is already new: put the old one back so the two files stay a pair.
    const bool restored = hadMain ? files.WriteTextFile(mainFile, oldMain) : files.EraseFile(mainFile);
    // A failed restore is only logged; the caller still gets false.
    if (!restored)
        SharedLog().AddAction("Could not put back the previous " + mainFile, "SaveFiles", kForm);
    return false;
}

void frmSettings::WorkOutChanges(const cSHAREDSettings& mainBefore, const cSHAREDSettings& pathsBefore,
                                 const std::string& langBefore) {
    cSHAREDSettings& main = store_settings::MainStore();
    cSHAREDSettings& paths = store_settings::PathsStore();
    // A key counts as changed when the value a reader now gets differs from the one it got before:
    // a default written out for the first time changes nothing.
    auto differs = [](const cSHAREDSettings& before, const cSHAREDSettings& after, const keys::Slot& k) {
        // Both values are read as this window's reader sees them, defaults included.
        const Variant b = keys::Get(before, k, keys::Reader::SettingsWindow);
        const Variant a = keys::Get(after, k, keys::Reader::SettingsWindow);
        bool numB = false, numA = false;
        const double db = b.toDouble(&numB), da = a.toDouble(&numA);
        // Two numbers are compared as numbers, so "25" and "25.0" count as equal; otherwise the
        // texts are compared.
        if (numB && numA) return db != da;
        return b.toString() != a.toString();
    };
    // Reset first so flags from an earlier OK never carry over.
    changes_ = Changes{};
    // The folder keys are compared in the paths store, the rest in the main store.
    for (const keys::Key* k : {&keys::MessageFolder, &keys::DataFolder, &keys::FilterFolder, &keys::SpamFolder})
        changes_.Folders |= differs(pathsBefore, paths, *k);
    for (const keys::Key* k : {&keys::FontSize, &keys::MsgFontSize, &keys::NewFontName})
        changes_.Fonts |= differs(mainBefore, main, *k);
    // Language is compared as text against the language at load.
    changes_.Language = SharedLang().LangID != langBefore;
    // Each account key is checked for every slot, so a change in any slot sets Accounts.
    for (const keys::Key* k : {&keys::PWD, &keys::UNAME, &keys::SERVER, &keys::TITLE, &keys::CHECK, &keys::STOPATLAST,
                               &keys::SMTP, &keys::SMTPPORT, &keys::SMTPAuth, &keys::SMTPPWD, &keys::SMTPUNAME,
                               &keys::REPLYADDRESS, &keys::DISPLAYNAME, &keys::EXCLUSIVE0_, &keys::EXCLUSIVE1_})
        for (int n = 0; n < keys::kAccountCount; ++n) changes_.Accounts |= differs(mainBefore, main, (*k)(n));
    // Every other option saved by StoreEverything counts towards Options.
    for (const keys::Key* k :
         {&keys::DELETEONRETRIEVE, &keys::DELAY, &keys::AUTODELETE, &keys::AUDIO, &keys::STARTMIN, &keys::BOUNCESUBJECT,
          &keys::BOUNCEPREFIX, &keys::ScanOnStart, &keys::RetrieveOnStart, &keys::DisableReadOnServer,
          &keys::ShowScannerFirst, &keys::MaxMailSize, &keys::Age0, &keys::Age1, &keys::Age2, &keys::MailTimeout,
          &keys::DisableAutoUpdateCheck})
        changes_.Options |= differs(mainBefore, main, *k);
}

void frmSettings::cmdOK_Click() {
    Guard("cmdOK_Click", [&] {
        // A refused value leaves the dialog open with nothing saved.
        if (!ValidateInput()) return;
        // May reset folder boxes with a message each, before anything is stored.
        CorrectPaths();

        cSHAREDSettings& main = store_settings::MainStore();
        cSHAREDSettings& paths = store_settings::PathsStore();
        // Everything OK changes can be put back when the files cannot be saved.
        const cSHAREDSettings mainBefore = main;
        const cSHAREDSettings pathsBefore = paths;
        const std::string langBefore = langAtLoad_;

        // The new folders take effect before the save, so StoreEverything and the signature path
        // already use them.
        modSubs::SetMessageFolder(PathText(txtMessageStore));
        modSubs::SetDataFolder(PathText(txtDataFolder));
        modSubs::SetFilterFolder(PathText(txtFilterFolder));
        // Lets listeners reload spam settings and filters from the new folders.
        emit ReloadSpamSettingsAndFilters();
        keys::Set(paths, keys::SpamFolder, PathText(txtSpamArchive));

        // The signature path under the new store; its old content is kept in memory for a
        // rollback.
        const std::string sigFile = SigFileOf(modSubs::MessageStorePath);
        std::string sigBefore;
        const bool hadSig = SharedFiles().FileExists(sigFile) && SharedFiles().LoadTextFile(sigFile, sigBefore);
        StoreEverything();

        // Set before saving and cleared again if the save fails.
        ChangesMade = true;
        if (!SaveFiles()) {
            // The stores go back to their copies and the folders are read again from them, then
            // listeners reload.
            main = mainBefore;
            paths = pathsBefore;
            modSubs::ReadMessageFolder();
            modSubs::ReadDataFolder();
            modSubs::ReadFilterFolder();
            emit ReloadSpamSettingsAndFilters();
            // The signature file is restored, or erased if it did not exist before.
            if (hadSig) SharedFiles().WriteTextFile(sigFile, sigBefore);
            else SharedFiles().EraseFile(sigFile);
            ChangesMade = false;
            // Records the failure and empties changes_, so no change is reported.
            saveFailed_ = true;
            changes_ = Changes{};
            platform::MsgBox("Your settings could not be saved, so the previous settings are kept. "
                             "Please check that the program folder can be written to and try again.",
                             platform::vbOKOnly + platform::vbExclamation, {}, this);
            return;
        }
        // Marks that the last OK saved successfully.
        saveFailed_ = false;
        // The language reaches Corvex.ini at the next save of the main store.
        keys::Set(main, keys::langID, SharedLang().LangID);
        // Compares against the copies taken before any change, so only values that really differ
        // are flagged.
        WorkOutChanges(mainBefore, pathsBefore, langBefore);

        // Closes with Accepted; ShowModal then returns true.
        done(QDialog::Accepted);
        cSHAREDDelay().DoEventss();
    });
}
