/*
 * Edits one address-book entry through a dialog of line edits named after the entry's fields.
 * kFields pairs each box's object name with a clsContact member, so EditContact fills the boxes
 * and cmdSave_Click reads them back by walking one table. Box looks widgets up by those names, so
 * every name in kFields must match a name given in the constructor. The hidden lblKey holds the
 * key of the entry being edited. On save, a fresh contact is built from the boxes, checked, and
 * stored in place of the old entry.
 */
#include "mail/editor/frmContact.h"
#include "mail/editor/EditorText.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "mail/editor/EditorServices.h"
#include "mail/editor/clsContacts.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "shared/ErrorTrap.h"
#include "shared/MailAddress.h"
#include "shared/ui/cSharedLang.h"

using namespace editor_text;

namespace {
constexpr const char* kModule = "frmContact";

// The boxes and the fields they show, in tab order.
struct Field {
    const char* box;
    // A pointer to a std::string member, used as (*contact).*field, so one loop can copy each box
    // to or from its field.
    std::string clsContact::*field;
};
const Field kFields[] = {
    {"txtName", &clsContact::strName},           {"txtEmail", &clsContact::strEmail},
    {"txtHomeAddr1", &clsContact::strHomeAddr1}, {"txtHomeAddr2", &clsContact::strHomeAddr2},
    {"txtHomeAddr3", &clsContact::strHomeAddr3}, {"txtHomeSuburb", &clsContact::strHomeSuburb},
    {"txtHomeState", &clsContact::strHomeState}, {"txtHomePostcode", &clsContact::strHomePostcode},
    {"txtMobile", &clsContact::strMobile},       {"txtHomeCountry", &clsContact::strHomeCountry},
    {"txtHomePhone", &clsContact::strHomePhone}, {"txtHomeFax", &clsContact::strHomeFax},
    {"txtBusAddr1", &clsContact::strBusAddr1},   {"txtBusAddr2", &clsContact::strBusAddr2},
    {"txtBusAddr3", &clsContact::strBusAddr3},   {"txtBusSuburb", &clsContact::strBusSuburb},
    {"txtBusState", &clsContact::strBusState},   {"txtBusPostcode", &clsContact::strBusPostcode},
    {"txtBusCountry", &clsContact::strBusCountry}, {"txtBusPhone", &clsContact::strBusPhone},
    {"txtBusFax", &clsContact::strBusFax},       {"txtTags", &clsContact::strTags},
};

}  // namespace

frmContact::frmContact(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmContact"));
    setWindowTitle(QStringLiteral("Contact"));
    setWindowIcon(QApplication::windowIcon());
    auto* outer = new QVBoxLayout(this);
    // Boxes inside a group box get the frame as their parent. Box still finds them, because
    // findChild searches all descendants by default.
    auto box = [&](QWidget* parentWidget, const char* name) {
        auto* e = new QLineEdit(parentWidget);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    // Puts the caption in column col and lets the box span the next span columns, 5 by default, so
    // a one-box row is as wide as the three-box rows below it.
    auto row = [&](QGridLayout* g, int r, const char* caption, QLineEdit* e, int col = 0, int span = 5) {
        g->addWidget(new QLabel(QString::fromLatin1(caption)), r, col);
        g->addWidget(e, r, col + 1, 1, span);
    };
    auto* top = new QGridLayout;
    row(top, 0, "Name:", box(this, "txtName"));
    row(top, 1, "Email:", box(this, "txtEmail"));
    outer->addLayout(top);

    // Box names are built as prefix plus field, so "txtHome" plus "Addr1" gives "txtHomeAddr1",
    // matching kFields. Only the home block gets the Mobile box, whose name is fixed.
    auto block = [&](const char* title, const char* prefix, bool home) {
        auto* line = new QHBoxLayout;
        auto* frame = new QGroupBox(QString::fromLatin1(title), this);
        frame->setObjectName(QString::fromLatin1(home ? "fraHome" : "fraBusiness"));
        auto* g = new QGridLayout(frame);
        const std::string p = prefix;
        auto name = [&](const char* rest) { return (p + rest); };
        std::string n1 = name("Addr1"), n2 = name("Addr2"), n3 = name("Addr3");
        // The named strings live until the lambda returns, so their c_str pointers stay valid for
        // the box call, which copies the text into the object name straight away.
        row(g, 0, "Address:", box(frame, n1.c_str()));
        row(g, 1, "", box(frame, n2.c_str()));
        row(g, 2, "", box(frame, n3.c_str()));
        std::string sub = name("Suburb"), st = name("State"), pc = name("Postcode");
        g->addWidget(new QLabel(QStringLiteral("Suburb:")), 3, 0);
        g->addWidget(box(frame, sub.c_str()), 3, 1);
        g->addWidget(new QLabel(QStringLiteral("State:")), 3, 2);
        g->addWidget(box(frame, st.c_str()), 3, 3);
        g->addWidget(new QLabel(QStringLiteral("Postcode:")), 3, 4);
        g->addWidget(box(frame, pc.c_str()), 3, 5);
        std::string co = name("Country"), ph = name("Phone"), fx = name("Fax");
        if (home) {
            g->addWidget(new QLabel(QStringLiteral("Mob:")), 4, 0);
            g->addWidget(box(frame, "txtMobile"), 4, 1);
            g->addWidget(new QLabel(QStringLiteral("Country:")), 4, 2);
            g->addWidget(box(frame, co.c_str()), 4, 3, 1, 3);
        } else {
            row(g, 4, "Country:", box(frame, co.c_str()));
        }
        g->addWidget(new QLabel(QStringLiteral("Ph:")), 5, 0);
        g->addWidget(box(frame, ph.c_str()), 5, 1);
        g->addWidget(new QLabel(QStringLiteral("Fax:")), 5, 2);
        g->addWidget(box(frame, fx.c_str()), 5, 3, 1, 3);
        line->addWidget(frame, 1);
        auto* copy = new QPushButton(QStringLiteral("Copy"), this);
        copy->setObjectName(QString::fromLatin1(home ? "cmdCopyHome" : "cmdCopyBusiness"));
        copy->setToolTip(QStringLiteral("Copy address details to clipboard"));
        copy->setAutoDefault(false);
        // home is captured by value, because the lambda outlives this call. The home button passes
        // business = false.
        connect(copy, &QPushButton::clicked, this, [this, home] { CopyAddress(!home); });
        line->addWidget(copy, 0, Qt::AlignTop);
        outer->addLayout(line);
    };
    block("Home Address", "txtHome", true);
    block("Business Details", "txtBus", false);
    auto* tags = new QGridLayout;
    QLineEdit* t = box(this, "txtTags");
    t->setToolTip(QStringLiteral("Enter tags, comma separated"));
    row(tags, 0, "Tags:", t);
    outer->addLayout(tags);

    // Hidden storage for the key of the entry being edited. It is empty for a new entry, and
    // cmdSave_Click reads it back to decide whether an old entry must be replaced.
    lblKey = new QLabel(this);
    lblKey->setObjectName(QStringLiteral("lblKey"));
    lblKey->setTextFormat(Qt::PlainText);
    lblKey->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("cmdSave"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    // Runs after every widget exists, so that all of the captions are reached.
    SharedLang().TranslateForm(this);
}

// Returns nullptr when no descendant has that object name.
QLineEdit* frmContact::Box(const char* name) const { return findChild<QLineEdit*>(QString::fromLatin1(name)); }

void frmContact::EditContact(const std::string& Key) {
    ErrorTrap trap("EditContact", kModule);
    // Remembering the key lets Save replace this entry, even after the user has changed the name
    // or address it was built from.
    lblKey->setText(platform::FromSystemText(Key));
    std::shared_ptr<clsContact> c = editor_services::AddressBook().ContactByKey(Key);
    for (const Field& f : kFields)
        if (QLineEdit* b = Box(f.box)) b->setText(platform::FromSystemText((*c).*(f.field)));
    // Modal: control returns here only after Save accepts or Cancel rejects.
    exec();
}

void frmContact::cmdSave_Click() {
    ErrorTrap trap("cmdSave_Click", kModule);
    // A new contact is built from the boxes, rather than the stored one being changed, so a
    // cancelled or refused save leaves the book untouched. Fields the form lacks are copied over
    // below.
    auto c = std::make_shared<clsContact>();
    for (const Field& f : kFields)
        if (QLineEdit* b = Box(f.box)) (*c).*(f.field) = OneLine(platform::ToSystemText(b->text()));   // a pasted line break stays in a box
    c->strTags = Trim(c->strTags);
    c->strEmail = Trim(c->strEmail);
    // The name is trimmed only for this check and is stored as typed, whereas tags and address are
    // stored trimmed.
    if (c->strEmail.empty() && Trim(c->strName).empty()) {
        platform::MsgBox("Please enter a name or an e-mail address for this contact.", platform::vbOKOnly, {}, this);
        Box("txtName")->setFocus();
        return;
    }
    if (!c->strEmail.empty()) {
        // One address in any form people copy it in ("Smith, John" <j@x.test>, a bare address, a
        // mailto: link); the entry keeps it bare, as the message window and the book match it, and
        // its name fills an empty Name box. A second address, a name or tags typed after a comma
        // ("yozh@x.test, vip") would go out as recipients of their own.
        const std::optional<mail_address::Mailbox> box = mail_address::OneMailbox(c->strEmail);
        if (!box) {
            platform::MsgBox(mail_address::RefusedText(c->strEmail) +
                                 " is not an e-mail address. Please enter one address, such as name@example.com; "
                                 "tags go in the Tags box.",
                             platform::vbOKOnly | platform::vbExclamation, {}, this);
            Box("txtEmail")->setFocus();
            return;
        }
        // Only the bare address is kept. A display name is taken from the parsed mailbox only when
        // the Name box is blank, so a typed name always wins.
        c->strEmail = box->address;
        if (Trim(c->strName).empty() && !box->name.empty()) c->strName = box->name;
    }
    clsContacts& book = editor_services::AddressBook();
    const std::string key = platform::ToSystemText(lblKey->text());
    // A non-empty key means an edit. The old entry is removed before the update, so a changed name
    // or address does not leave a second, stale entry behind.
    if (!key.empty()) {
        // The entry as it stands in the book keeps its fields this form does not show (its groups).
        std::shared_ptr<clsContact> old = book.ContactByKey(key);
        c->strGroupList = old->strGroupList;
        book.RemoveByKey(key);
    }
    book.UpdateContact(c);
    // Each successful Save writes the whole book straight away.
    book.SaveContacts();
    hide();
    QCoreApplication::processEvents();
    accept();
}

// Copies the name and six address lines, each ended by CR LF. Country, phone and fax are not
// included.
void frmContact::CopyAddress(bool business) {
    const char* const home[] = {"txtHomeAddr1", "txtHomeAddr2", "txtHomeAddr3", "txtHomeSuburb", "txtHomeState",
                                "txtHomePostcode"};
    const char* const bus[] = {"txtBusAddr1", "txtBusAddr2", "txtBusAddr3", "txtBusSuburb", "txtBusState",
                               "txtBusPostcode"};
    QString text = Box("txtName")->text() + QStringLiteral("\r\n");
    for (const char* n : business ? bus : home) text += Box(n)->text() + QStringLiteral("\r\n");
    // Clearing first replaces any non-text data the clipboard held, rather than only its text
    // form.
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(text);
}
