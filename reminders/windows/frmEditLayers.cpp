/*
 * Builds a fixed-size dialog with 21 name fields, one per slot of the category table returned by
 * modZorbel::Layers(), and fills each field from that table as soon as it is constructed. Accept
 * writes every field back and saves the table once; Cancel only hides the dialog. The event filter
 * selects a field's whole text when it is clicked, so typing replaces the name.
 */
#include "reminders/windows/frmEditLayers.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/CodePage.h"
#include "reminders/engine/modZorbel.h"
#include "reminders/windows/ZorbelWindows.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"

namespace zorbel {
namespace {
constexpr const char* kModule = "frmEditLayers";
}  // namespace

frmEditLayers::frmEditLayers(QWidget* parent) : QDialog(parent) {
    setObjectName("frmEditLayers");
    setWindowTitle("Category Names");
    cmdAccept = new QPushButton("Accept", this);
    cmdAccept->setObjectName("cmdAccept");
    // Coordinates and sizes are in the units PlaceTw takes, the same units that are passed to Px
    // for the window size below.
    PlaceTw(cmdAccept, 3216, 4944, 1215, 495);
    cmdAbort = new QPushButton("Cancel", this);
    cmdAbort->setObjectName("cmdAbort");
    PlaceTw(cmdAbort, 336, 4944, 1215, 495);
    // Neither button answers Enter or Esc.
    cmdAccept->setAutoDefault(false);
    cmdAbort->setAutoDefault(false);

    // Two straight columns of ten names, rows level across them, "All Categories" centred below.
    QWidget* previous = cmdAbort;
    setTabOrder(cmdAccept, cmdAbort);
    // Slots 0 to 19 fill the two columns and slot 20 gets the wide bottom field. For example, i =
    // 13 gives left 3160 and top 180 + 420 * 3 = 1440, which is level with slot 3 in the left
    // column.
    for (int i = 0; i <= 20; ++i) {
        double left, top;
        if (i <= 19) {
            left = i <= 9 ? 860 : 3160;
            top = 180 + 420 * (i % 10);
        } else {
            left = 1860;
            top = 4464;
        }
        txtDesc[i] = new QLineEdit(this);
        txtDesc[i]->setObjectName(QStringLiteral("txtDesc%1").arg(i));
        PlaceTw(txtDesc[i], left, top, 1500, 315);
        txtDesc[i]->installEventFilter(this);
        // Slot 0 is captioned "Shared:", slot 20 "All Categories:", and the others take their own
        // number, such as "7:".
        const QString caption = i == 0 ? QStringLiteral("Shared:") : i == 20 ? QStringLiteral("All Categories:")
                                                                            : QStringLiteral("%1:").arg(i);
        Label1[i] = new QLabel(caption, this);
        Label1[i]->setObjectName(QStringLiteral("Label1%1").arg(i));
        Label1[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const double labelWidth = i == 20 ? 1600 : 700;
        // Each label ends 60 units left of its field and sits 30 lower so it is centred on it. For
        // slot 0 that is 860 - 700 - 60 = 100; the wider 1600 label lets the long bottom caption
        // fit.
        PlaceTw(Label1[i], left - labelWidth - 60, top + 30, labelWidth, 252);
        // The tab chain runs Accept, Cancel, then fields 0 to 20 in slot order, across both
        // columns.
        setTabOrder(previous, txtDesc[i]);
        previous = txtDesc[i];
    }
    connect(cmdAccept, &QPushButton::clicked, this, [this] { cmdAccept_Click(); });
    connect(cmdAbort, &QPushButton::clicked, this, [this] { cmdAbort_Click(); });
    setFixedSize(Px(4848), Px(5544));

    // Loading.
    ErrorTrap trap("Form_Load", kModule);
    WindowLoaded(this);
    // The same table object is read here and written in cmdAccept_Click, so field i always maps to
    // layer i.
    auto layers = modZorbel::Layers();
    for (int i = 0; i <= 20; ++i)
    {
        // A slot that cannot be read falls back to an empty string through the trap. Names are
        // converted from the system code page and trimmed before they are shown.
        txtDesc[i]->setText(platform::FromSystemText(trap.value_or(layers->Layer(i), std::string())).trimmed());
        // Putting the cursor at 0 shows the start of a name that is longer than the field.
        txtDesc[i]->setCursorPosition(0);
    }
    // Placed as it shows, over the window that asked for it.
}

frmEditLayers::~frmEditLayers() = default;

bool frmEditLayers::eventFilter(QObject* watched, QEvent* event) {
    // Selecting on release rather than on press stops the click that places the cursor from
    // clearing the selection at once.
    if (event->type() == QEvent::MouseButtonRelease)
        if (auto* field = qobject_cast<QLineEdit*>(watched)) field->selectAll();
    return QDialog::eventFilter(watched, event);
}

void frmEditLayers::cmdAccept_Click() {
    ErrorTrap trap("cmdAccept_Click", kModule);
    auto layers = modZorbel::Layers();
    // All 21 slots are set before a single SaveLayers call, so the table is written once with
    // every change.
    for (int i = 0; i <= 20; ++i) trap.check(layers->setLayer(i, platform::ToSystemText(txtDesc[i]->text())));
    layers->SaveLayers();
    hide();
    SharedDelay().newDoEvents();
}

void frmEditLayers::cmdAbort_Click() {
    hide();
    SharedDelay().newDoEvents();
}

}  // namespace zorbel
