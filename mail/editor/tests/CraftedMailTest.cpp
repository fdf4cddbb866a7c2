// Crafted mail that once took time in the square of its size still reads word for word in the
// message window, at two sizes each: a reply to a sender of encoded words never closed, and a page
// that names one picture by its Content-ID over and over, saved.
#include <QDir>
#include <QString>
#include <algorithm>

#include "EditorTestSupport.h"
#include "mail/editor/frmEmail.h"
#include "mail/editor/modAttachmentFiles.h"
#include "mail/model/clsMessage.h"
#include "mail/model/tests/StoreTestSupport.h"

using editor_testing::Program;

namespace {

std::string Repeated(const std::string& piece, size_t times) {
    std::string s;
    for (size_t i = 0; i < times; ++i) s += piece;
    return s;
}

constexpr size_t kSizes[] = {20000, 40000};

// Long texts compared, a failure showing only where they part.
::testing::AssertionResult Same(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    const size_t at = size_t(std::mismatch(got.begin(), got.begin() + std::min(got.size(), want.size()), want.begin()).first -
                             got.begin());
    const size_t from = at < 40 ? 0 : at - 40;
    return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size() << ", first difference at "
                                         << at << ": \"" << got.substr(from, 80) << "\" against \""
                                         << want.substr(from, 80) << "\"";
}

}  // namespace

// The open words stay in the To box as they were written, the closed one after them decoded. (The
// box itself shows the first 32767 characters of what it is given.)
TEST(CraftedMail, AReplyToASenderOfEncodedWordsNeverClosedKeepsEveryWord) {
    Program p;
    for (size_t n : kSizes) {
        const std::string words = Repeated("=?a?Q?b", n);
        clsMessage m;
        m.CreateFromText("From: " + words + " =?utf-8?Q?J=C3=BCrgen?= <j@example.de>\r\nTo: me@home.example\r\n"
                         "Subject: hi\r\n\r\ntext\r\n", false);
        EXPECT_TRUE(Same(frmEmail::AddressesAsWritten(m, "From", m.From()), words + " J\xC3\xBCrgen <j@example.de>")) << n;
    }
}

// Every link to the picture, in either case, points at its file once saved; a longer word ending
// in "cid:" is no link.
TEST(CraftedMail, APageOfManyLinksToOnePictureIsSavedWithEveryLink) {
    Program p;
    for (size_t n : kSizes) {
        const std::string text =
            "From: a@example.org\r\nSubject: page\r\nContent-Type: multipart/related; boundary=\"R\"\r\n\r\n"
            "--R\r\nContent-Type: text/html\r\n\r\n<p>" + Repeated("cid:x ", n) + "CID:x acid:x</p>\r\n"
            "--R\r\nContent-Type: image/gif\r\nContent-ID: <x>\r\nContent-Transfer-Encoding: base64\r\n\r\n"
            "R0lGODlh\r\n--R--\r\n";
        clsMessage m;
        m.CreateFromText(text, false);
        const std::string folder = p.folder.file("Saved" + std::to_string(n));
        QDir().mkpath(QString::fromStdString(folder));
        p.dialogs.answerMsgBox(platform::vbOK);
        modAttachments::SaveAllAttachments(m, false, folder);
        EXPECT_TRUE(Same(store_testing::ReadFile(folder + "/View email as web page.html"),
                         "<p>" + Repeated("image1.gif ", n) + "image1.gif acid:x</p>"))
            << n << ": " << ::testing::PrintToString(store_testing::Names(folder));
    }
}
