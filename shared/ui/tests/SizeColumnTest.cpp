// The size column of the server lists: texts that fit it, never 0 for a message with bytes.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTreeWidget>

#include "shared/ui/SizeColumn.h"
#include "testing/QtApp.h"

TEST(SizeColumn, TextsFitAndNeverReadZeroForBytes) {
    struct Case {
        float kilobytes;
        const char* text;
    } cases[] = {{0.0f, "0kb"},   {0.2f, "1kb"},   {1.4f, "1kb"},      {12.4f, "12kb"},
                 {999.4f, "999kb"}, {999.6f, "1.0MB"}, {5079.1f, "5.0MB"}, {102400.0f, "100.0MB"}};
    for (const Case& c : cases) EXPECT_EQ(size_column::KilobyteText(c.kilobytes), c.text) << c.kilobytes;

    testing_support::App();
    QTreeWidget list;
    const QFontMetrics metrics(list.font());
    for (const Case& c : cases)
        EXPECT_LT(metrics.horizontalAdvance(QString::fromLatin1(c.text)), size_column::Width(&list)) << c.text;
}
