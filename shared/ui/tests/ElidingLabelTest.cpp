// A status panel's text that does not fit is cut at its end with an ellipsis and shown whole in
// the tip; one that fits is shown whole.
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QToolTip>

#include "shared/ui/ElidingLabel.h"
#include "testing/QtApp.h"
#include "testing/RunUntil.h"

TEST(ElidingLabel, ATextTooWideIsCutWithAnEllipsisAndShownWholeInTheTip) {
    testing_support::App();
    ElidingLabel label;
    label.setFrameShape(QFrame::StyledPanel);
    label.setAlignment(Qt::AlignCenter);
    const QString text = QStringLiteral("Upload Complete; password sent unencrypted: smtp.example.org");
    label.setText(text);
    const int whole = label.fontMetrics().horizontalAdvance(text);
    struct Case {
        int width;
        int indent;
        bool cut;
    };
    for (const Case& c : {Case{whole + 20, -1, false}, Case{whole / 2, -1, true}, Case{whole + 20, 40, true},
                          Case{whole / 3, 22, true}}) {
        label.setIndent(c.indent);
        label.resize(c.width, 24);
        const QString shown = label.ShownText();
        EXPECT_EQ(label.IsCut(), c.cut) << c.width << " " << c.indent;
        EXPECT_EQ(label.text(), text);
        const int room = label.contentsRect().width() - std::max(0, c.indent);
        EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), room) << shown.toStdString();
        if (c.cut) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(text.startsWith(shown.chopped(1))) << shown.toStdString();
        } else {
            EXPECT_EQ(shown, text);
        }
    }
    // A status bar may give it less room than its whole text.
    EXPECT_LT(label.minimumSizeHint().width(), whole / 3);

    // Without a tip of its own, a cut text shows whole in the tip.
    label.setIndent(-1);
    label.resize(whole / 2, 24);
    label.show();
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), label.mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(&label, &help);
    EXPECT_TRUE(testing_support::RunUntil([] { return QToolTip::isVisible(); }, 2000));
    EXPECT_EQ(QToolTip::text(), text);
    QToolTip::hideText();
}
