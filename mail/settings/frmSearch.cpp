#include "mail/settings/frmSearch.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

#include "mail/model/clsCache.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMime.h"
#include "mail/model/modSubs.h"
#include "mail/model/TextBits.h"
#include "mail/settings/ToolText.h"
#include "platform/CaseBlindPath.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "shared/ErrorTrap.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedMath.h"
#include "shared/cSharedText.h"
#include "shared/ui/OpenInTextEditor.h"
#include "shared/ui/SortValue.h"
#include "shared/ui/cSharedGraphicsAPI.h"
#include "shared/ui/cSharedLang.h"

namespace {
constexpr const char* kForm = "frmSearch";
constexpr int kPathRole = Qt::UserRole;

std::string TrimBlanks(const std::string& s) { return std::string(mail_text::TrimSpaces(s)); }
bool Contains(const std::string& text, const std::string& sought) { return SharedText().StringContains(text, sought); }

QString Q(const std::string& s) { return platform::FromSystemText(s); }
std::string S(const QString& s) { return platform::ToSystemText(s); }
}  // namespace

namespace mail_search {

long long SizeLimitOf(const std::string& text) {
    const double v = LeadingNumber(text);
    if (!std::isfinite(v)) return 0;
    const double r = std::nearbyint(v);   // halves go to the even neighbour
    if (r >= 9.2e18) return 0;   // beyond any message size: the criterion could never hold
    return static_cast<long long>(r);
}

Criteria Criteria::Read(const std::string& from, const std::string& to, const std::string& subject,
                        const std::string& words, const std::string& biggerThan) {
    Criteria c;
    c.From = TrimBlanks(from);
    c.To = TrimBlanks(to);
    c.Subject = TrimBlanks(subject);
    c.Words = TrimBlanks(words);
    c.SizeLimit = SizeLimitOf(biggerThan);
    c.WordList = tool_text::SplitAll(c.Words, ";");
    for (const std::string& w : c.WordList) c.FoldedWords.push_back(FoldForSearch(w));
    return c;
}

std::string FoldForSearch(const std::string& text) { return systext::Fold(text); }

namespace {

// The text the user reads of a message (the preview's), as the body search reads it: folded, and
// its line breaks blanks, so a phrase is found across the lines it is shown on.
std::string SearchText(const clsMessage& m) {
    std::string t = FoldForSearch(modMime::ExtractPlainMessage(m));
    size_t w = 0;
    for (size_t r = 0; r < t.size(); ++r) {
        const char c = t[r];
        if (c == '\r' && r + 1 < t.size() && t[r + 1] == '\n') ++r;
        t[w++] = (c == '\r' || c == '\n') ? ' ' : c;
    }
    t.resize(w);
    return t;
}

bool FoldedBodyHas(const std::string& body, const std::vector<std::string>& words) {
    for (const std::string& w : words) {
        // An empty word is found in any body that is not empty itself.
        if (w.empty() ? body.empty() : body.find(w) == std::string::npos) return false;
    }
    return true;
}

bool Ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

bool RawMayHold(const std::string& raw, const std::vector<std::string>& foldedWords) {
    // The shown text of a plain body is the raw body; a word's runs between blanks therefore lie in
    // the file as they are. Letters outside ASCII are left to the parse, which knows the body's
    // character set.
    std::vector<std::string_view> runs;
    for (const std::string& w : foldedWords) {
        if (!Ascii(w)) return true;
        size_t from = 0;
        while (from < w.size()) {
            size_t end = w.find_first_of(" \r\n", from);
            if (end == std::string::npos) end = w.size();
            if (end > from) runs.push_back(std::string_view(w).substr(from, end - from));
            from = end + 1;
        }
    }
    if (runs.empty()) return true;
    // Anything the parse decodes may make a word that the file does not spell: transfer encodings
    // (a part says so in its header), entities, and HTML.
    const size_t blank = raw.find("\r\n\r\n");
    const std::string_view body = std::string_view(raw).substr(blank == std::string::npos ? 0 : blank + 4);
    if (body.find('&') != std::string_view::npos) return true;
    // A text body is turned into the system's text from its charset: ASCII stays as it is, except
    // in the charsets that spell it in more than one byte.
    const std::string folded = FoldForSearch(raw);
    for (const char* coded : {"base64", "quoted-printable", "html", "utf-16", "utf-32", "ucs-2", "ucs2"})
        if (folded.find(coded) != std::string::npos) return true;
    // The shown text drops every byte 0 and spells a few characters in ASCII ("..." for an
    // ellipsis, "--" for a dash, "<" for an angle quote): a word missing from the file may still be
    // shown when the body holds such bytes. Looked at only for a word the file lacks.
    std::optional<bool> nul, outsideAscii;
    auto shownAnyway = [&](std::string_view run) {
        if (!nul) nul = body.find('\0') != std::string_view::npos;
        if (*nul) return true;
        if (run.find("...") == std::string_view::npos && run.find("--") == std::string_view::npos &&
            run.find('<') == std::string_view::npos)
            return false;
        if (!outsideAscii) outsideAscii = !Ascii(body);
        return *outsideAscii;
    };
    for (std::string_view run : runs)
        if (folded.find(run) == std::string::npos && !shownAnyway(run)) return false;
    return true;
}

namespace {

// The body test of the file `name` in the folder `reader` reads. A file gone since the folder was
// listed simply does not match; any other failed read is logged.
bool BodyMatchesIn(platform::FolderFileReader& reader, const std::string& folder, const std::string& name,
                   const std::vector<std::string>& words, bool* parsed) {
    if (parsed) *parsed = false;
    Result<std::string> text = reader.ReadAll(name);
    if (!text) {
        if (platform::EntryMode(cSharedFileSubs::Combine(folder, name)) != 0) ErrorTrap("SearchFolder", kForm)(text.error());
        return false;
    }
    if (text.value().empty() || !RawMayHold(text.value(), words)) return false;
    if (parsed) *parsed = true;
    clsMessage full;
    full.CreateFromText(text.value(), false);
    return FoldedBodyHas(SearchText(full), words);
}

}  // namespace

bool FileBodyMatches(const Criteria& c, const std::string& path, bool* parsed) {
    const std::string folder = cSharedFileSubs::PathOnly(path);
    platform::FolderFileReader reader(folder);
    return BodyMatchesIn(reader, folder, cSharedFileSubs::FileOnly(path), c.FoldedWords, parsed);
}

bool HeadersMatch(const Criteria& c, const clsMessage& m) {
    if (c.SizeOn() && !(double(m.Size()) > double(c.SizeLimit))) return false;
    if (c.FromOn() && !Contains(m.Sender(), c.From) && !Contains(m.From(), c.From)) return false;
    if (c.ToOn() && !Contains(m.To_Email(), c.To)) return false;
    if (c.SubjectOn() && !Contains(m.Subject(), c.Subject)) return false;
    return true;
}

bool BodyMatches(const Criteria& c, const clsMessage& m) {
    return FoldedBodyHas(SearchText(m), c.FoldedWords);
}

void Searcher::SearchFolder(const std::string& folder) {
    ErrorTrap trap("SearchFolder", kForm);
    cSharedFileSubs& files = SharedFiles();
    if (Subfolders) {
        FileNameList subs;
        if (Result<void> r = files.FillFolders(folder, subs); !r.ok()) trap(r.error());
        for (const std::string& sub : subs)
            SearchFolder(cSharedFileSubs::RemoveSlashFromEnd(cSharedFileSubs::Combine(folder, sub)));
    }

    clsCache cache;
    cache.FillCache(ProgressParent, "Temp", folder);
    cache.WriteCache(false);
    const int32_t count = cache.Count();
    if (count <= 0) return;
    InScope += count;
    const bool headerTests = criteria.FromOn() || criteria.ToOn() || criteria.SubjectOn() || criteria.SizeOn();
    const std::vector<std::string>& words = criteria.FoldedWords;
    // The folder's files by the names the cache holds, the names they lie under on disk.
    std::optional<platform::FolderFileReader> reader;

    for (int i = 1; i <= count; ++i) {
        ++Examined;
        if (StopRequested && *StopRequested) {
            if (OnStopped) OnStopped();
            return;
        }
        // The record is made only when a header is tested or a match is listed: a body search
        // of a big folder then makes records for its hits alone.
        std::shared_ptr<clsMessage> record;
        if (headerTests) {
            record = cache.Item(i);
            if (!record) continue;
        }
        bool match = !record || HeadersMatch(criteria, *record);
        if (match && criteria.WordsOn()) {
            bool parsed = false;
            if (!reader) reader.emplace(folder);
            match = BodyMatchesIn(*reader, folder, cache.MailCol.KeyAt(i), words, &parsed);
            if (parsed) ++Parsed;
        }
        if (match && !record) record = cache.Item(i);
        if (match && record) {
            if (OnMatch) OnMatch(*record);
            if (OnProgress) OnProgress(true);
        } else if (i % 100 == 0) {
            if (OnProgress) OnProgress(false);
        }
    }
}

}  // namespace mail_search

// ---------------------------------------------------------------------------------------------
// the window

frmSearch::frmSearch(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(kForm);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Search");
    setWindowIcon(QApplication::windowIcon());

    fraSearch = new QGroupBox("Search Parameters", this);
    fraSearch->setObjectName("fraSearch");
    auto box = [this](const char* name) {
        auto* e = new QLineEdit(fraSearch);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    txtFrom = box("txtFrom");
    txtTo = box("txtTo");
    txtSubject = box("txtSubject");
    txtMessage = box("txtMessage");
    txtMessage->setToolTip("Use ; for a seperator");
    txtSize = box("txtSize");
    txtSize->setMaximumWidth(80);
    cmbFolders = new QComboBox(fraSearch);
    cmbFolders->setObjectName("cmbFolders");
    cmbFolders->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbFolders->setMinimumContentsLength(24);
    cmbHidden = new QComboBox(fraSearch);
    cmbHidden->setObjectName("cmbHidden");
    cmbHidden->setVisible(false);
    chkSubfolders = new QCheckBox("Search sub-folders", fraSearch);
    chkSubfolders->setObjectName("chkSubfolders");
    chkSubfolders->setChecked(false);

    auto label = [this](const char* text) { return new QLabel(QString::fromLatin1(text), fraSearch); };
    auto* grid = new QGridLayout(fraSearch);
    grid->addWidget(label("From:"), 0, 0);
    grid->addWidget(txtFrom, 0, 1, 1, 3);
    grid->addWidget(label("To:"), 1, 0);
    grid->addWidget(txtTo, 1, 1, 1, 3);
    grid->addWidget(label("Subject:"), 2, 0);
    grid->addWidget(txtSubject, 2, 1, 1, 3);
    grid->addWidget(label("Message:"), 3, 0);
    grid->addWidget(txtMessage, 3, 1, 1, 3);
    grid->addWidget(label("Bigger than:"), 4, 0);
    grid->addWidget(txtSize, 4, 1);
    grid->addWidget(label("kb"), 4, 2);
    grid->addWidget(label("Search Folder:"), 5, 0);
    grid->addWidget(cmbFolders, 5, 1, 1, 3);
    grid->addWidget(chkSubfolders, 6, 1, 1, 3);
    grid->setColumnStretch(3, 1);

    cmdSearch = new QPushButton("Search", this);
    cmdSearch->setObjectName("cmdSearch");
    cmdSearch->setDefault(true);
    cmdExit = new QPushButton("Exit", this);
    cmdExit->setObjectName("cmdExit");

    listResults = new QTreeWidget(this);
    listResults->setObjectName("listResults");
    listResults->setRootIsDecorated(false);
    listResults->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listResults->setHeaderLabels({"Subject", "To", "From", "Date", "Size", "Filename"});
    listResults->setColumnWidth(0, 220);
    listResults->setColumnWidth(1, 150);
    listResults->setColumnWidth(2, 150);
    listResults->setColumnWidth(3, 80);
    listResults->setColumnWidth(4, 50);
    listResults->header()->setSectionsClickable(true);
    listResults->setContextMenuPolicy(Qt::CustomContextMenu);
    listResults->setVisible(false);

    mnuPopup = new QMenu(this);
    mnuPopup->setObjectName("mnuPopup");
    QAction* viewSource = mnuPopup->addAction("View Source");
    viewSource->setObjectName("mnuViewSource");
    QAction* del = mnuPopup->addAction("Delete");
    del->setObjectName("mnuDelete");

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    StatusPanel1 = new QLabel(StatusBar1);
    StatusPanel1->setObjectName("StatusPanel1");
    StatusBar1->addWidget(StatusPanel1, 1);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdSearch);
    buttons->addWidget(cmdExit);
    buttons->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(fraSearch, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(listResults, 1);
    layout->addWidget(StatusBar1);

    connect(cmdSearch, &QPushButton::clicked, this, &frmSearch::cmdSearch_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmSearch::cmdExit_Click);
    connect(listResults->header(), &QHeaderView::sectionClicked, this, &frmSearch::listResults_ColumnClick);
    connect(listResults, &QTreeWidget::itemDoubleClicked, this, &frmSearch::listResults_DblClick);
    connect(listResults, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (listResults->selectedItems().isEmpty()) return;
        mnuPopup->popup(listResults->viewport()->mapToGlobal(at));
    });
    connect(viewSource, &QAction::triggered, this, &frmSearch::mnuViewSource_Click);
    connect(del, &QAction::triggered, this, &frmSearch::mnuDelete_Click);

    SharedLang().TranslateForm(this);
}

frmSearch::~frmSearch() = default;

bool frmSearch::ShowStatusText(const std::string& text) {
    StatusPanel1->setText(Q(text));
    return true;
}

std::string frmSearch::RowPath(const QTreeWidgetItem* row) {
    return row ? row->data(0, kPathRole).toByteArray().toStdString() : std::string();
}

void frmSearch::Pump() { QCoreApplication::processEvents(); }

void frmSearch::DoSearch(const std::vector<std::string>& Folderlist, const std::string& SelectedFolder) {
    ErrorTrap trap("DoSearch", kForm);
    cmbFolders->clear();
    cmbHidden->clear();
    const size_t rootLength = modSubs::MessageStorePath.size();
    for (const std::string& key : Folderlist) {
        const std::string rest = key.size() > rootLength ? key.substr(rootLength) : std::string();
        if (rest.empty()) continue;
        // Paths are the file system's bytes, shown decoded as file names.
        cmbFolders->addItem(QFile::decodeName(rest.c_str()));
        cmbHidden->addItem(QFile::decodeName(key.c_str()), QByteArray::fromStdString(key));
    }
    cmbFolders->setCurrentIndex(-1);
    for (int i = 0; i < cmbHidden->count(); ++i)
        if (cmbHidden->itemData(i).toByteArray().toStdString() == SelectedFolder) {
            cmbFolders->setCurrentIndex(i);
            break;
        }
    show();
    raise();
    activateWindow();
    Pump();
}

void frmSearch::cmdSearch_Click() {
    if (searching_) {
        stopRequested_ = true;
        return;
    }
    StartSearch();
    if (closePending_) close();
}

void frmSearch::Enlarge() {
    const long height = cSharedGraphicsAPI::TwipsToPixels(6972, this);
    const long topMargin = cSharedGraphicsAPI::TwipsToPixels(10, this);
    // Wide enough for the six result columns.
    resize(std::max({width(), sizeHint().width(), 760}), std::max<int>(int(height), minimumSizeHint().height()));
    int top = y() - int(height) / 4;
    int screenTop = 0;
    if (QScreen* s = screen()) screenTop = s->availableGeometry().top();
    if (top < screenTop + topMargin) top = screenTop + int(topMargin);
    move(x(), top);
    enlarged_ = true;
}

void frmSearch::StartSearch() {
    ErrorTrap trap("cmdSearch_Click", kForm);
    searching_ = true;
    cmdSearch->setText("Stop Searching");
    Pump();
    if (!enlarged_) Enlarge();
    listResults->setVisible(true);
    subs_.BusyBGmouse();
    listResults->clear();

    mail_search::Searcher s;
    s.criteria = mail_search::Criteria::Read(S(txtFrom->text()), S(txtTo->text()), S(txtSubject->text()),
                                             S(txtMessage->text()), S(txtSize->text()));
    s.Subfolders = chkSubfolders->isChecked();
    s.ProgressParent = this;
    s.StopRequested = &stopRequested_;
    s.OnMatch = [this](const clsMessage& m) { AddResultRow(m); };
    // The window is brought up to date at most ten times a second: a word found in thousands of
    // messages would otherwise repaint it thousands of times.
    QElapsedTimer sinceShown;
    s.OnProgress = [this, &s, &sinceShown](bool matched) {
        if (sinceShown.isValid() && sinceShown.elapsed() < 100) return;
        sinceShown.start();
        const std::string counts = std::to_string(s.Examined) + " of " + std::to_string(s.InScope);
        setWindowTitle(Q(matched ? "Found in ... " + counts : "Searching... " + counts + " messages"));
        Pump();
    };
    s.OnStopped = [this] {
        setWindowTitle("Search stopped");
        Pump();
        cmdSearch->setText("Search");
        subs_.NormalMouse();
    };

    stopRequested_ = false;
    setWindowTitle("Searching...");
    Pump();

    const int chosen = cmbFolders->currentIndex();
    if (chosen >= 0 && chosen < cmbHidden->count()) {
        s.SearchFolder(cmbHidden->itemData(chosen).toByteArray().toStdString());
    } else {
        // Nothing chosen: there is no folder to search (the store root is never offered).
        SharedLog().AddAction("Search started without a folder", "cmdSearch_Click", kForm);
    }

    setWindowTitle(listResults->topLevelItemCount() == 0 ? "Search Complete. No matches found."
                                                         : "Search Complete. Results listed below.");
    cmdSearch->setText("Search");
    searching_ = false;
    StatusPanel1->clear();
    Pump();
    subs_.NormalMouse();
}

void frmSearch::AddResultRow(const clsMessage& m) {
    const std::string path = m.Filename();
    auto* row = new sort_value::Item;
    row->setText(0, Q(m.Subject()));
    row->setText(1, Q(m.To_Email()));
    row->setText(2, Q(m.From()));
    // The record holds the file's date as the folder's listing saw it a moment ago.
    const QDateTime date = m.FileDate.isValid() ? m.FileDate : SharedFiles().FileDate(path);
    row->setText(3, date.toString("yyyy-MM-dd"));
    if (date.isValid()) row->setData(3, sort_value::Role, double(date.toSecsSinceEpoch()));
    row->setText(4, QString::number(double(m.Size())));
    row->setData(4, sort_value::Role, sort_value::FileSizeCell(path, double(m.Size())));
    row->setText(5, QFile::decodeName(cSharedFileSubs::FileOnly(path).c_str()));
    row->setData(0, kPathRole, QByteArray::fromStdString(path));
    listResults->addTopLevelItem(row);
}

void frmSearch::listResults_ColumnClick(int column) {
    ascending_ = !ascending_;
    listResults->sortItems(column, ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void frmSearch::listResults_DblClick() {
    ErrorTrap trap("listResults_DblClick", kForm);
    QTreeWidgetItem* row = listResults->currentItem();
    if (!row) return;
    emit OpenMessage(RowPath(row));
}

void frmSearch::mnuViewSource_Click() {
    QTreeWidgetItem* row = listResults->currentItem();
    if (!row || !row->isSelected()) {
        platform::MsgBox("Please select a message first", platform::vbOKOnly, {}, this);
        return;
    }
    const std::string path = RowPath(row);
    if (!OpenInTextEditor(path))
        SharedLog().AddAction("No text editor to show " + path, "mnuViewSource_Click", kForm);
}

void frmSearch::mnuDelete_Click() {
    if (platform::MsgBox("Are you sure you want to move the selected message(s) to the deleted folder?",
                         platform::vbYesNo, {}, this) != platform::vbYes)
        return;
    ErrorTrap trap("mnuDelete_Click", kForm);
    cSharedFileSubs& files = SharedFiles();
    std::vector<std::string> failed;
    std::vector<std::string> changed;   // the folders messages left
    for (int i = listResults->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* row = listResults->topLevelItem(i);
        if (!row->isSelected()) continue;
        const std::string path = RowPath(row);
        const std::string target = modSubs::GetUnusedFilename(
            true, modSubs::DeletedPath, cSharedFileSubs::FileWithoutExt(cSharedFileSubs::FileOnly(path)), ".eml");
        if (!files.MoveFile(path, target)) {
            // The message is still where it was: its row stays so the user sees it.
            trap(files.LastError());
            failed.push_back(cSharedFileSubs::FileOnly(path));
            continue;
        }
        const std::string folder = cSharedFileSubs::PathOnly(path);
        files.EraseFile(cSharedFileSubs::Combine(folder, "cache.csv"));
        if (std::find(changed.begin(), changed.end(), folder) == changed.end()) changed.push_back(folder);
        delete row;
    }
    if (!changed.empty()) {
        changed.push_back(modSubs::DeletedPath);
        emit FoldersChanged(changed);
    }
    if (!failed.empty()) {
        std::string text = "Could not move " + std::to_string(failed.size()) + " message(s) to the deleted folder:";
        for (const std::string& f : failed) text += "\r\n" + f;
        platform::MsgBox(text, platform::vbOKOnly | platform::vbExclamation, {}, this);
    }
}

void frmSearch::cmdExit_Click() { close(); }

void frmSearch::closeEvent(QCloseEvent* event) {
    if (searching_) {
        // Every way out stops the walk; the window goes only once the walk has returned to
        // cmdSearch_Click, which closes it again.
        stopRequested_ = true;
        closePending_ = true;
        hide();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
