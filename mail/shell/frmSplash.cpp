#include "mail/shell/frmSplash.h"

#include <QLabel>

#include "mail/shell/ShellPictures.h"
#include "platform/CodePage.h"
#include "shared/cSHAREDDelay.h"
#include "shared/ui/cSharedGraphicsAPI.h"

namespace {
// Converts a length in twips to whole pixels, truncating any fraction, so every placement below
// stays on a pixel grid.
int Px(double twips) { return int(cSharedGraphicsAPI::TwipsToPixels(twips)); }
}  // namespace

// A frameless splash window that stays above other windows, so it is not hidden behind windows
// opened during start-up.
frmSplash::frmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("frmSplash");
    setWindowTitle("Corvex");
    Picture1 = new QLabel(this);
    Picture1->setObjectName("Picture1");
    Picture1->setPixmap(ShellPictures::SplashPicture());
    Picture1->resize(Picture1->pixmap().size());

    lblCopyright = new QLabel(QStringLiteral("Copyright \u00A9 the Corvex developers"), this);
    lblCopyright->setObjectName("lblCopyright");
    lblCopyright->setStyleSheet("color: white;");
    lblCopyright->setAlignment(Qt::AlignCenter);

    lblStatus = new QLabel(QStringLiteral("Starting"), this);
    lblStatus->setObjectName("lblStatus");
    lblStatus->setStyleSheet("color: white;");
    lblStatus->setAlignment(Qt::AlignCenter);
    // Runs last because Form_Load sizes and places all three labels, which must exist by then.
    Form_Load();
}

void frmSplash::Form_Load() {
    // The window is the picture's size; the labels are placed once, here: later step texts keep the
    // status label where it is, so they are given the picture's width to grow in.
    resize(Picture1->size());
    Picture1->move(Px(1), Px(1));
    // Both labels are the window width less 120 twips on each side, and are centred by the move
    // that follows.
    lblStatus->resize(width() - 2 * Px(120), lblStatus->sizeHint().height());
    // The status line sits 80 twips above the bottom edge, measured from its own height.
    lblStatus->move((width() - lblStatus->width()) / 2, height() - lblStatus->height() - Px(80));
    lblCopyright->resize(width() - 2 * Px(120), lblCopyright->sizeHint().height());
    lblCopyright->move((width() - lblCopyright->width()) / 2, Px(180));
}

void frmSplash::SetStatus(const std::string& text) {
    lblStatus->setText(platform::FromSystemText(text));
    // Without this the new step text would not paint while start-up keeps the event loop busy.
    cSHAREDDelay().DoEventss();
}
