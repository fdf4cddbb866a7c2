// Choosing a printer by part of its name through the Print dialog.
#include <gtest/gtest.h>

#include "shared/ui/cSharedPrinter.h"
#include "shared/ui/mSHAREDPrinters.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TempFolder.h"
#include "UiTestApp.h"

namespace {
// Each test sees exactly two printers, with "Office Laser" first. TearDown passes nullopt so the
// test list does not outlive the fixture.
class SelectPrinter : public ::testing::Test {
protected:
    void SetUp() override { mSHAREDPrinters::SetPrintersForTests(std::vector<std::string>{"Office Laser", "Label Writer"}); }
    void TearDown() override { mSHAREDPrinters::SetPrintersForTests(std::nullopt); }
    testing_support::TempFolder dir{true};
    testing_support::ScriptedDialogs script;
};
}  // namespace

// The lowercase "label" picks "Label Writer" as the dialog's starting printer, so matching ignores
// case. The scripted answer confirms that printer, and it becomes the current one.
TEST_F(SelectPrinter, StartsOnPrinterContainingTextCaseBlind) {
    platform::DialogAnswer a;
    a.fields = {{"printer", "Label Writer"}};
    script.answer("Printer", a);
    cSharedPrinter p;
    ASSERT_TRUE(p.SelectPrinter(0, "Print message", "label").ok());
    EXPECT_EQ(script.asked().back().fields.at("printer"), "Label Writer");
    EXPECT_EQ(mSHAREDPrinters::Current().DeviceName, "Label Writer");
}

// With empty text the dialog starts on the current printer. Cancelling returns an error to the
// caller and leaves the current printer as it was.
TEST_F(SelectPrinter, EmptyTextStartsOnCurrentAndCancelReachesCaller) {
    script.cancel("Printer");
    cSharedPrinter p;
    auto r = p.SelectPrinter(0, "Print message", "");
    EXPECT_EQ(script.asked().back().fields.at("printer"), "Office Laser");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().number, 24000);
    EXPECT_EQ(r.error().description, "Cancelled ");
    EXPECT_EQ(p.ErrorSource(), "SelectPrinter");
    EXPECT_EQ(mSHAREDPrinters::Current().DeviceName, "Office Laser");
}
