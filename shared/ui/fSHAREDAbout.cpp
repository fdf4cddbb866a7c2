/*
 * Builds the About window and the version line it shows. The title comes from the application
 * name, with a fixed fallback. The line joins the program's own version number with any words that
 * follow the numbers in the application version. The window is built once in the constructor, and
 * OK closes it as accepted.
 */
#include "shared/ui/fSHAREDAbout.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cctype>

#include "platform/CodePage.h"
#include "shared/cSHAREDSubs.h"

namespace {
// Uses the fixed title both when no application object exists yet and when its name is empty, so
// the window never shows a blank title.
std::string ProgramTitle() {
    const QString name = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
    return name.isEmpty() ? std::string("Corvex") : platform::ToSystemText(name);
}
}  // namespace

// Example: "2.0.15-beta " skips "2.0.15", leaving "-beta ". The leading "-" is dropped, giving
// "beta ", and trailing blanks are cut, giving "beta". A version such as "1.2", or one with only
// separators after the numbers, gives "".
std::string fSHAREDAbout::VersionDescription(const std::string& version) {
    size_t i = 0;
    // Skip "a.b.c": digits and the points between them.
    while (i < version.size() && (std::isdigit(static_cast<unsigned char>(version[i])) || version[i] == '.')) ++i;
    std::string rest = version.substr(i);
    const auto first = rest.find_first_not_of(" -+_");
    if (first == std::string::npos) return {};
    rest = rest.substr(first);
    return rest.substr(0, rest.find_last_not_of(' ') + 1);
}

std::string fSHAREDAbout::VersionLine() {
    // The number comes from cSHAREDSubs, while the description is taken from the application
    // version. The two can differ, and only the words of the latter are shown.
    std::string line = ProgramTitle() + " version: " + cSHAREDSubs().AppVersion();
    const QString version = QCoreApplication::instance() ? QCoreApplication::applicationVersion() : QString();
    const std::string description = VersionDescription(platform::ToSystemText(version));
    if (!description.empty()) line += " (" + description + ")";
    return line;
}

fSHAREDAbout::fSHAREDAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fSHAREDAbout"));
    setWindowTitle(QStringLiteral("About ") + platform::FromSystemText(ProgramTitle()));
    setWindowIcon(QApplication::windowIcon());

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgIcon"));
    // Falls back to the style's information icon when the application has no window icon, so the
    // picture is never empty.
    const QIcon icon = QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_MessageBoxInformation)
                                                           : QApplication::windowIcon();
    picture->setPixmap(icon.pixmap(48, 48));
    top->addWidget(picture, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    auto* name = new QLabel(platform::FromSystemText(ProgramTitle()), this);
    name->setObjectName(QStringLiteral("lblTitle"));
    QFont big = name->font();
    // The title is 1.6 times the label's normal point size and bold; for example, 9 pt becomes
    // 14.4 pt.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    name->setFont(big);
    texts->addWidget(name);
    lblversion = new QLabel(platform::FromSystemText(VersionLine()), this);
    lblversion->setObjectName(QStringLiteral("lblversion"));
    // Selectable so the user can copy the version into a report.
    lblversion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(lblversion);
    auto* blurb = new QLabel(QStringLiteral("A mail client that keeps spam out."), this);
    blurb->setObjectName(QStringLiteral("lblDescription"));
    texts->addWidget(blurb);
    top->addLayout(texts, 1);
    layout->addLayout(top);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdExit = new QPushButton(QStringLiteral("OK"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setDefault(true);
    buttons->addWidget(cmdExit);
    layout->addLayout(buttons);
    connect(cmdExit, &QPushButton::clicked, this, &fSHAREDAbout::cmdExit_Click);
    setMinimumWidth(360);
}

// Closes the window as accepted; the opener reads nothing back from it.
void fSHAREDAbout::cmdExit_Click() { done(QDialog::Accepted); }
