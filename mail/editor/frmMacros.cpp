/*
 * Builds a dialog holding one plain-text box that takes pasted text through PasteOnceTextEdit,
 * with OK and Exit buttons set to the right below it.
 */
#include "mail/editor/frmMacros.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "shared/ui/PasteOnce.h"

frmMacros::frmMacros(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmMacros"));
    setWindowTitle(QStringLiteral("Macros"));
    auto* outer = new QVBoxLayout(this);
    auto* text = new PasteOnceTextEdit(this);
    text->setObjectName(QStringLiteral("txtMacros"));
    // Rich text is refused, so pasted or dropped content arrives as plain characters.
    text->setAcceptRichText(false);
    outer->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    auto* exit = new QPushButton(QStringLiteral("Exit"), this);
    exit->setObjectName(QStringLiteral("cmdExit"));
    buttons->addWidget(ok);
    buttons->addWidget(exit);
    outer->addLayout(buttons);
}
