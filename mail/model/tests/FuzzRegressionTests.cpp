#include <gtest/gtest.h>

#include "mail/model/tests/ModelTestSupport.h"

#include <QDir>

#include "mail/model/clsMessage.h"

// Every input the parser's fuzzer was ever given as a seed or failed on stays here and must parse,
// write back and parse again without harm.
TEST(FuzzRegressions, EveryKeptInputParsesAndWritesBack) {
    QDir dir(QStringLiteral(CORVEX_TEST_DATA "/fuzz"));
    const QStringList files = dir.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& f : files) {
        std::string text = testing_support::TempFolder::read(dir.filePath(f).toStdString());
        clsMessage m;
        m.CreateFromText(text, false);
        clsMessage back;
        back.CreateFromText(m.RawMessage(), false);
        EXPECT_EQ(back.Subject(), m.Subject()) << f.toStdString();
        EXPECT_EQ(back.MimePartCount(), m.MimePartCount()) << f.toStdString();
    }
}
