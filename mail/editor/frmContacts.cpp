/*
 * Lists the address book, filtered by tag, in one dialog with two modes. View mode lets a double
 * click edit an entry, and Cancel reads Exit. Select mode shows the Send buttons and hands the
 * chosen rows back through the public Selected* and Multiple* fields once exec returns. Each row
 * keeps its e-mail address and its book key (name plus address) in Qt::UserRole data, and every
 * add, edit, delete or import rebuilds the tag filter before refilling the rows. Widgets are
 * placed in twips through editor_geometry, and resizeEvent enforces a minimum size and lays
 * everything out again. The file also holds modContactImport, which merges CSV rows into the book.
 */
#include "mail/editor/frmContacts.h"
#include "mail/editor/EditorText.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QTreeWidget>
#include <optional>

#include "mail/editor/EditorGeometry.h"
#include "mail/editor/EditorServices.h"
#include "mail/editor/clsContacts.h"
#include "mail/editor/modContacts.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "shared/CsvRecords.h"
#include "shared/ErrorTrap.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/cSharedFileSelect.h"
#include "shared/ui/cSharedLang.h"

using namespace editor_text;

using editor_geometry::Get;
using editor_geometry::Place;
namespace Tw = editor_geometry::Tw;

namespace {
constexpr const char* kModule = "frmContacts";
constexpr long kMinWidth = 6100;
constexpr long kMinHeight = 4800;

// Matching is exact after trimming and upper-casing, so "  e-mail address " maps to strEmail. Any
// heading not in the table gives nullptr, and that column is ignored on import.
std::string clsContact::*FieldOfColumn(std::string column) {
    column = Trim(column);
    column = systext::Upper(column);
    static const std::pair<const char*, std::string clsContact::*> table[] = {
        {"NAME", &clsContact::strName},
        {"MOBILE", &clsContact::strMobile},
        {"MOBILE PHONE", &clsContact::strMobile},
        {"E-MAIL", &clsContact::strEmail},
        {"EMAIL", &clsContact::strEmail},
        {"EMAIL ADDRESS", &clsContact::strEmail},
        {"E-MAIL ADDRESS", &clsContact::strEmail},
        {"HOME PHONE", &clsContact::strHomePhone},
        {"HOME FAX", &clsContact::strHomeFax},
        {"HOME COUNTRY/REGION", &clsContact::strHomeCountry},
        {"HOME STREET", &clsContact::strHomeAddr1},
        {"HOME SUBURB", &clsContact::strHomeAddr2},
        {"HOME CITY", &clsContact::strHomeSuburb},
        {"HOME STATE", &clsContact::strHomeState},
        {"HOME POSTAL CODE", &clsContact::strHomePostcode},
        {"BUSINESS PHONE", &clsContact::strBusPhone},
        {"BUSINESS FAX", &clsContact::strBusFax},
        {"BUSINESS COUNTRY/REGION", &clsContact::strBusCountry},
        {"BUSINESS STREET", &clsContact::strBusAddr1},
        {"BUSINESS SUBURB", &clsContact::strBusAddr2},
        {"BUSINESS CITY", &clsContact::strBusSuburb},
        {"BUSINESS STATE", &clsContact::strBusState},
        {"BUSINESS POSTAL CODE", &clsContact::strBusPostcode},
        {"GROUPS", &clsContact::strGroupList},
    };
    for (const auto& [name, field] : table)
        if (column == name) return field;
    return nullptr;
}
}  // namespace

namespace modContactImport {

namespace {

// True when every field is empty or whitespace only, and also when there are no fields at all.
bool Blank(const std::vector<std::string>& fields) {
    for (const std::string& f : fields)
        if (f.find_first_not_of(" \t\r\n") != std::string::npos) return false;
    return true;
}

}  // namespace

std::string Report::Text() const {
    std::string text =
        "Contacts imported: " + std::to_string(Added) + " added, " + std::to_string(Updated) + " updated.";
    if (Skipped.empty()) return text;
    text += "\r\n" + std::to_string(Skipped.size()) + " line(s) skipped:";
    // A box of thousands of lines helps nobody; the log holds every one of them.
    constexpr size_t kShown = 25;
    for (size_t i = 0; i < Skipped.size() && i < kShown; ++i)
        text += "\r\nLine " + std::to_string(Skipped[i].line) + ": " + Skipped[i].reason;
    if (Skipped.size() > kShown)
        text += "\r\n... and " + std::to_string(Skipped.size() - kShown) + " more (see the log)";
    return text;
}

Result<Report> Import(clsContacts& book, const std::string& source) {
    // A UTF-8 file's byte-order mark would be part of the first column's name, which then goes
    // unrecognised (usually the name column: every contact nameless).
    const std::string text = platform::UserTextFile(source);
    Report report;
    // The first record is always taken as the header. Its field count becomes the width that every
    // later row must match, and its headings give the field for each column.
    bool header = true;
    size_t columns = 0;
    std::vector<std::string clsContact::*> fields;
    std::optional<RunError> failure;
    csv_records::Reader reader(text);
    // The body runs as a lambda called once per record, so each return acts as a continue. Setting
    // failure ends the loop before the next record.
    for (csv_records::Record record; !failure && reader.Next(record);) [&] {
        if (header) {
            header = false;
            columns = record.fields.size();
            for (const std::string& c : record.fields) fields.push_back(FieldOfColumn(c));
            return;
        }
        const auto skip = [&](std::string reason) { report.Skipped.push_back({record.line, std::move(reason)}); };
        // A row with an unclosed quote is reported even when it is otherwise blank, because this
        // check comes first.
        if (record.unclosed) return skip("a quoted field is not closed");
        if (Blank(record.fields)) return;   // an empty line holds no contact
        if (record.fields.size() != columns)
            return skip(std::to_string(record.fields.size()) + " field(s), but the header names " +
                        std::to_string(columns) + " column(s)");
        // The file's values; an empty cell gives nothing. The contacts file keeps one line per field.
        auto incoming = std::make_shared<clsContact>();
        for (size_t k = 0; k < columns; ++k)
            if (fields[k])
                if (std::string value = Trim(OneLine(record.fields[k])); !value.empty())
                    (*incoming).*(fields[k]) = std::move(value);
        // A row short of a name or an address is named in the report for the user to complete.
        if (incoming->strName.empty()) return skip("no name");
        if (incoming->strEmail.empty()) return skip("no e-mail address");
        try {
            // An existing entry is keyed by name plus address. Only mapped columns with a
            // non-empty value overwrite its fields, so blank cells never erase stored data.
            if (book.ContactExists(incoming->strName, incoming->strEmail)) {
                const std::shared_ptr<clsContact> existing = book.ContactByKey(incoming->strName + incoming->strEmail);
                for (std::string clsContact::*field : fields)
                    if (field && !((*incoming).*field).empty()) (*existing).*field = (*incoming).*field;
                ++report.Updated;
            } else {
                book.AddContact(std::move(incoming));
                ++report.Added;
            }
        } catch (const std::exception& e) {
            // An exception ends the import with an error. Rows merged before it stay in the
            // in-memory book, but cmdImport_Click saves only after a successful import.
            failure = RunError{errs::InvalidCall, e.what()};
        }
    }();
    if (failure) return *failure;
    return report;
}

}  // namespace modContactImport

frmContacts::frmContacts(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmContacts"));
    setWindowTitle(QStringLiteral("Contacts"));
    setWindowIcon(QApplication::windowIcon());

    fraList = new QFrame(this);
    fraList->setObjectName(QStringLiteral("fraList"));
    lstContacts = new QTreeWidget(fraList);
    lstContacts->setObjectName(QStringLiteral("lstContacts"));
    lstContacts->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Email"), QStringLiteral("Tags")});
    lstContacts->setRootIsDecorated(false);
    lstContacts->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstContacts->header()->resizeSection(0, 110);
    lstContacts->header()->resizeSection(1, 150);
    cmbTags = new QComboBox(fraList);
    cmbTags->setObjectName(QStringLiteral("cmbTags"));
    cmbTags->setEditable(false);
    // Positions are in twips. The four side buttons sit 480 apart, at tops 120, 600, 1080 and
    // 1560.
    Place(fraList, 0, 0, 4300, 3500);
    Place(lstContacts, 100, 120, 4000, 2800);
    Place(cmbTags, 100, 2960, 4000, 315);

    fraButtons = new QFrame(this);
    fraButtons->setObjectName(QStringLiteral("fraButtons"));
    Place(fraButtons, 4400, 0, 1400, 3500);
    auto button = [&](QWidget* parentWidget, const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromLatin1(caption), parentWidget);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    const char* const names[] = {"cmdAdd", "cmdEdit", "cmdDelete", "cmdImport"};
    const char* const captions[] = {"Add", "Edit", "Delete", "Import"};
    QPushButton* column[4];
    for (int i = 0; i < 4; ++i) {
        column[i] = button(fraButtons, names[i], captions[i]);
        Place(column[i], 100, 120 + i * 480, 1215, 375);
    }
    cmdCancel = button(this, "cmdCancel", "Cancel");
    Place(cmdCancel, 120, 3700, 1215, 375);
    cmdSendAll = button(this, "cmdSendAll", "Send to all");
    cmdSendAll->setToolTip(QStringLiteral("Specifies 'CC:' to all visible names."));
    Place(cmdSendAll, 2600, 3700, 1500, 375);
    cmdSendSelected = button(this, "cmdSendSelected", "Send to Selected");
    Place(cmdSendSelected, 4100, 3700, 1750, 375);
    // Hidden until ShowForm(false) reveals them for select mode.
    cmdSendAll->hide();
    cmdSendSelected->hide();
    mnuPopup = new QMenu(this);
    mnuPopup->setObjectName(QStringLiteral("mnuPopup"));
    mnuPopup->addAction(QStringLiteral("Add tag to selected items"))->setObjectName(QStringLiteral("mnuAddTag"));

    connect(column[0], &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(column[1], &QPushButton::clicked, this, [this] { cmdEdit_Click(); });
    connect(column[2], &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(column[3], &QPushButton::clicked, this, [this] { cmdImport_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdSendAll, &QPushButton::clicked, this, [this] { cmdSendAll_Click(); });
    connect(cmdSendSelected, &QPushButton::clicked, this, [this] { cmdSendSelected_Click(); });
    connect(lstContacts, &QTreeWidget::itemClicked, this, [this] { StoreSelected(); });
    connect(lstContacts, &QTreeWidget::itemDoubleClicked, this, [this] { Row_DblClick(); });
    // Ignored while RebuildTagFilter refills the combo. Otherwise the rows are refilled for the
    // chosen tag, and the first row becomes current.
    connect(cmbTags, &QComboBox::currentIndexChanged, this, [this] {
        if (refilling_) return;
        FillList(FilterText());
        if (lstContacts->topLevelItemCount() > 0) lstContacts->setCurrentItem(lstContacts->topLevelItem(0));
    });
    SharedLang().TranslateForm(this);
    resize(int(Tw::Px(6400)), int(Tw::Px(4400)));
}

std::string frmContacts::FilterText() const { return S(cmbTags->currentText()); }

void frmContacts::ShowForm(bool viewMode) {
    // Row_DblClick reads this flag to decide between editing a row and choosing it.
    viewMode_ = viewMode;
    cmdSendSelected->setVisible(!viewMode);
    cmdSendAll->setVisible(!viewMode);
    cmdCancel->setText(viewMode ? QStringLiteral("Exit") : QStringLiteral("Cancel"));
    // The filter has to be rebuilt before filling, because FillList reads its filter from the
    // combo.
    RebuildTagFilter();
    FillList(FilterText());
    exec();
}

void frmContacts::ShowSelectForm() { ShowForm(false); }
void frmContacts::ShowViewForm() { ShowForm(true); }

void frmContacts::RebuildTagFilter() {
    // Stops the combo's index changes from refilling the list halfway through the rebuild, since
    // the callers refill once it is finished.
    refilling_ = true;
    const QString chosen = cmbTags->currentIndex() >= 0 ? cmbTags->currentText() : QString();
    cmbTags->clear();
    // The first, empty entry means no filter. A previously chosen tag is restored only if it still
    // exists, and otherwise the filter falls back to none.
    cmbTags->addItem(QString());
    for (const std::string& tag : editor_services::AddressBook().TagsSeen) cmbTags->addItem(Q(tag));
    cmbTags->setCurrentIndex(0);
    if (!chosen.isEmpty()) {
        const int at = cmbTags->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (at >= 0) cmbTags->setCurrentIndex(at);
    }
    refilling_ = false;
}

void frmContacts::FillList(const std::string& filter) {
    QTreeWidgetItem* cur = lstContacts->currentItem();
    // The current row's 1-based position is kept so the same position can be current again after
    // the refill. For example, row 5 of 8 stays row 5, but no row becomes current if the new list
    // has fewer than 5 rows.
    int position = cur ? lstContacts->indexOfTopLevelItem(cur) + 1 : 1;
    lstContacts->clear();
    for (const auto& c : editor_services::AddressBook()) {
        if (!filter.empty() && !clsContacts::HasTag(c->strTags, filter)) continue;
        auto* row = new QTreeWidgetItem(lstContacts, QStringList{Q(c->strName), Q(c->strEmail), Q(c->strTags)});
        // Column 0 holds the e-mail address and column 1 holds the book key (name plus address).
        // Selection, editing and deleting read these values, not the shown text.
        row->setData(0, Qt::UserRole, Q(c->strEmail));
        row->setData(1, Qt::UserRole, Q(c->strName + c->strEmail));
    }
    const int rows = lstContacts->topLevelItemCount();
    if (position >= 1 && position <= rows) {
        QTreeWidgetItem* row = lstContacts->topLevelItem(position - 1);
        // NoUpdate makes the row current without selecting it, so an existing multi-selection is
        // not replaced.
        lstContacts->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
        // Scrolling to the last row first means that scrolling back up to the chosen row brings it
        // to the top of the view.
        lstContacts->scrollToItem(lstContacts->topLevelItem(rows - 1));
        lstContacts->scrollToItem(row);
    }
    // When no row is current, StoreSelected leaves the previously stored values unchanged.
    StoreSelected();
    QCoreApplication::processEvents();
}

void frmContacts::StoreSelected() {
    QTreeWidgetItem* row = lstContacts->currentItem();
    if (!row) return;
    SelectedEmail = S(row->data(0, Qt::UserRole).toString());
    SelectedName = S(row->text(0));
    SelectedKey = S(row->data(1, Qt::UserRole).toString());
}

void frmContacts::StoreMulti(const std::vector<QTreeWidgetItem*>& rows) {
    MultipleSelected = true;
    std::string list;
    for (QTreeWidgetItem* r : rows) list += S(r->text(1)) + ";";
    if (!list.empty()) list.pop_back();
    MultipleEmails = list;
}

// Edits the current row, not the selection. The tag filter is rebuilt afterwards because the edit
// may have added or removed tags.
void frmContacts::EditSelected() {
    QTreeWidgetItem* row = lstContacts->currentItem();
    if (!row) return;
    modContacts::EditContact(S(row->data(1, Qt::UserRole).toString()));
    RebuildTagFilter();
    FillList(FilterText());
}

void frmContacts::cmdAdd_Click() {
    modContacts::AddContact();
    RebuildTagFilter();
    FillList(FilterText());
}

void frmContacts::cmdEdit_Click() { EditSelected(); }

void frmContacts::cmdDelete_Click() {
    if (platform::MsgBox("Delete selected contact(s)?", platform::vbYesNo, {}, this) != platform::vbYes) return;
    clsContacts& book = editor_services::AddressBook();
    // Every selected row is removed by its key, and then the book is saved once.
    for (int i = 0; i < lstContacts->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = lstContacts->topLevelItem(i);
        if (row->isSelected()) book.RemoveByKey(S(row->data(1, Qt::UserRole).toString()));
    }
    book.SaveContacts();
    RebuildTagFilter();
    FillList(FilterText());
}

void frmContacts::cmdImport_Click() {
    const std::string file = SharedFileSelect().AskForFilename("Select your file", "", "*.csv");
    if (file.empty()) return;
    clsContacts& book = editor_services::AddressBook();
    std::string text;
    // Preset to FileNotFound, which is kept when the read fails without an error number of its
    // own.
    Result<modContactImport::Report> result = RunError{errs::FileNotFound, "File not found"};
    if (SharedFiles().ReadTextFile(file, text)) result = modContactImport::Import(book, text);
    else if (SharedFiles().LastError().number != 0) result = SharedFiles().LastError();
    if (!result.ok()) {
        SharedLog().AddAction("Error importing contacts file", "cmdImport_Click", kModule);
        ErrorTrap("cmdImport_Click", kModule)(result.error());
        platform::MsgBox("Error importing contacts file: " + result.error().description, platform::vbOKOnly, {}, this);
        return;
    }
    const modContactImport::Report& report = result.value();
    // Every skipped line goes to the log, while the message box lists at most 25 of them.
    for (const auto& skipped : report.Skipped)
        SharedLog().AddAction("Contact import: " + file + " line " + std::to_string(skipped.line) +
                                  " skipped: " + skipped.reason,
                              "cmdImport_Click", kModule);
    book.SaveContacts();
    RebuildTagFilter();
    FillList(FilterText());
    platform::MsgBox(report.Text(), platform::vbOKOnly, {}, this);
}

void frmContacts::cmdSendSelected_Click() {
    std::vector<QTreeWidgetItem*> rows;
    for (int i = 0; i < lstContacts->topLevelItemCount(); ++i)
        if (lstContacts->topLevelItem(i)->isSelected()) rows.push_back(lstContacts->topLevelItem(i));
    // When one row or none is selected, the current row is taken through StoreSelected.
    if (rows.size() > 1) {
        StoreMulti(rows);
    } else {
        MultipleSelected = false;
        StoreSelected();
    }
    hide();
    done(QDialog::Accepted);
}

void frmContacts::cmdSendAll_Click() {
    std::vector<QTreeWidgetItem*> rows;
    // Takes every visible row, so the tag filter limits who the message goes to.
    for (int i = 0; i < lstContacts->topLevelItemCount(); ++i) rows.push_back(lstContacts->topLevelItem(i));
    StoreMulti(rows);
    hide();
    done(QDialog::Accepted);
}

void frmContacts::cmdCancel_Click() {
    // Clearing these fields tells the caller that nothing was chosen.
    SelectedEmail.clear();
    SelectedName.clear();
    SelectedKey.clear();
    MultipleSelected = false;
    hide();
    done(QDialog::Rejected);
}

void frmContacts::Row_DblClick() {
    // In view mode a double click edits the row. In select mode it chooses that single row and
    // closes the dialog.
    if (viewMode_) {
        EditSelected();
        return;
    }
    MultipleSelected = false;
    StoreSelected();
    hide();
    done(QDialog::Accepted);
}

void frmContacts::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (isMinimized()) return;
    const long w = Tw::Of(width()), h = Tw::Of(height());
    // An undersized window is enlarged and the method returns. That resize causes another
    // resizeEvent, which fixes the height if needed and then does the layout, one call per
    // correction.
    if (w < kMinWidth) {
        resize(int(Tw::Px(kMinWidth)), height());
        return;
    }
    if (h < kMinHeight) {
        resize(width(), int(Tw::Px(kMinHeight)));
        return;
    }
    const long cancelH = Get(cmdCancel).h;
    Tw::SetLeft(fraList, 0);
    // The list frame fills the width left of the button frame, less an 80 twip gap. For example, a
    // width of 8000 twips with a 1400 twip button frame gives 6520 twips.
    Tw::SetWidth(fraList, w - Get(fraButtons).w - 80);
    Tw::SetHeight(fraList, h - cancelH - 200);
    Tw::SetWidth(lstContacts, Get(fraList).w - 200);
    Tw::SetHeight(lstContacts, Get(fraList).h - Get(lstContacts).t - Get(cmbTags).h - 150);
    Tw::SetTop(cmbTags, Get(lstContacts).t + Get(lstContacts).h + 40);
    Tw::SetWidth(cmbTags, Get(lstContacts).w);
    Tw::SetTop(fraButtons, Get(fraList).t);
    Tw::SetHeight(fraButtons, Get(fraList).h);
    Tw::SetLeft(fraButtons, Get(fraList).l + Get(fraList).w);
    const long top = h - cancelH - 150;
    Tw::SetTop(cmdCancel, top);
    Tw::SetTop(cmdSendSelected, top);
    // The send buttons are right-aligned. At 8000 twips, Send to Selected sits at 8000 − 1750 −
    // 350 = 5900, and Send to all sits at 5900 − 200 − 1500 = 4200.
    Tw::SetLeft(cmdSendSelected, w - Get(cmdSendSelected).w - 350);
    Tw::SetTop(cmdSendAll, top);
    Tw::SetLeft(cmdSendAll, Get(cmdSendSelected).l - 200 - Get(cmdSendAll).w);
}
