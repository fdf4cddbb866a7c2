/*
 * Edits the ten texts bound to Alt and a digit. Each box is filled from the settings key for its
 * digit, or with "Shortcut n" when that key holds nothing. OK writes every box back to its key and
 * accepts, while Cancel rejects without writing. DigitOf ties box index to digit the same way when
 * loading and when saving.
 */
#include "mail/editor/frmShortcuts.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "mail/editor/EditorServices.h"
#include "mail/settings/SettingsAccess.h"
#include "platform/CodePage.h"

namespace {
// Follows the digit row of a keyboard, where 0 comes last: index 0 gives 1, index 8 gives 9 and
// index 9 gives 0.
int DigitOf(int index) { return index == 9 ? 0 : index + 1; }
}

frmShortcuts::frmShortcuts(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmShortcuts"));
    setWindowTitle(QStringLiteral("Shortcut Configuration"));
    setWindowIcon(QApplication::windowIcon());
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* h1 = new QLabel(QStringLiteral("Press this"), this);
    auto* h2 = new QLabel(QStringLiteral("To insert this string in your email"), this);
    QFont bold = h1->font();
    bold.setBold(true);
    h1->setFont(bold);
    h2->setFont(bold);
    grid->addWidget(h1, 0, 0);
    grid->addWidget(h2, 0, 1);
    for (int i = 0; i < 10; ++i) {
        const int digit = DigitOf(i);
        grid->addWidget(new QLabel(QStringLiteral("Alt+%1").arg(digit), this), i + 1, 0);
        txtSC[i] = new QLineEdit(this);
        // All ten boxes share one object name, so the "Index" property is what tells them apart.
        txtSC[i]->setObjectName(QStringLiteral("txtSC"));
        txtSC[i]->setProperty("Index", i);
        txtSC[i]->setMinimumWidth(320);
        // The stored text is converted from system text; for digit 3 with no stored value the box
        // shows "Shortcut 3".
        txtSC[i]->setText(platform::FromSystemText(keys::GetText(editor_services::Settings(), keys::Shortcut_(digit))
                                                   .value_or("Shortcut " + std::to_string(digit))));
        grid->addWidget(txtSC[i], i + 1, 1);
    }
    outer->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdExit"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

void frmShortcuts::cmdOK_Click() {
    // All ten keys are written, unchanged ones included, each converted back to system text before
    // accept closes the dialog.
    for (int i = 0; i < 10; ++i)
        keys::Set(editor_services::Settings(), keys::Shortcut_(DigitOf(i)), Variant(platform::ToSystemText(txtSC[i]->text())));
    accept();
}
