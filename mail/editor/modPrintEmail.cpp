#include "mail/editor/modPrintEmail.h"
#include "mail/editor/EditorText.h"

#include <QDateTime>
#include <QLocale>
#include <vector>

#include "mail/editor/PrintSurface.h"
#include "mail/model/TextBits.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modMime.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "shared/ErrorTrap.h"

using namespace editor_text;

namespace modPrintEmail {

namespace {
constexpr const char* kModule = "modPrintEmail";

// Every printer step is guarded: a failing call is logged and printing goes on with the next one.

std::string GeneralDate(const QDateTime& t) {
    return QLocale::system().toString(t, QLocale::ShortFormat).toStdString();
}

bool HasNonBlank(const std::string& s) { return s.find_first_not_of(' ') != std::string::npos; }

}  // namespace

void PrintText(PrintSurface& p, const std::string& text) {
    const ErrorTrap trap("PrintText", kModule);
    Guard(trap, [&] {
        if (p.CurrentY < 650) p.CurrentY = 650;
        p.CurrentX = 600;
    });
    if (text.empty()) return;
    const double maxWidth = p.Width() - 1600;
    const double bottom = p.Height() - 1600;
    Guard(trap, [&] {
        if (bottom - 4 * p.TextHeight("tg") < p.CurrentY) {
            p.NewPage();
            p.CurrentY = 650;
        }
    });

    // The text is walked character by character: a character of several bytes is never cut, in
    // the line's measure nor where a line too long is broken.
    std::string line;
    std::vector<size_t> starts;             // where each character of the line starts in the text
    size_t lastBlank = std::string::npos;   // position in the text of the last blank taken
    auto endLine = [&] {
        Guard(trap, [&] {
            p.CurrentX = 600;
            if (line.find("* * *") != std::string::npos) {
                line = Trim(line);
                p.CurrentX = (p.Width() - 1200 - p.TextWidth(line)) / 2;
            }
            p.Print(line, true);
        });
        line.clear();
        starts.clear();
        Guard(trap, [&] {
            if (p.CurrentY > bottom) {
                p.NewPage();
                p.CurrentY = 650;
            }
        });
    };
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        // CR LF, LF and a CR alone each end a line, as the message reader reads them.
        if (const size_t lineEnd = mail_text::LineEndLength(text, at); lineEnd > 0) {
            i += lineEnd;
            endLine();
            continue;
        }
        const char32_t c = systext::NextChar(text, i);
        line.append(text, at, i - at);
        starts.push_back(at);
        if (c == U' ') lastBlank = at;
        if (p.TextWidth(line) > maxWidth) {
            const size_t cut = line.rfind(' ');
            if (cut != std::string::npos && lastBlank != std::string::npos && lastBlank <= at) {
                line.resize(cut);
                i = lastBlank + 1;   // the words after the blank are read again for the next line
            } else if (starts.size() >= 2) {
                // The last two characters go back to the text: a word too long for a line is
                // broken one character short of the overflow.
                const size_t back = starts[starts.size() - 2];
                line.resize(line.size() - (i - back));
                i = back;
            }
            // A single character wider than the line is printed alone.
            lastBlank = std::string::npos;
            endLine();
        }
    }
    if (HasNonBlank(line))
        Guard(trap, [&] {
            p.CurrentX = 600;
            p.Print(line, true);
        });
}

void PrintEmail(const clsMessage& message, PrintSurface& p) {
    const ErrorTrap trap("PrintEmail", kModule);
    std::string body;
    Guard(trap, [&] { body = modMime::ExtractPlainMessage(message); });
    Guard(trap, [&] {
        p.SetFont("Arial", 10, false);
        p.CurrentY = 300;
    });
    Guard(trap, [&] {
        const std::string printed = "Printed " + GeneralDate(platform::Now());
        p.CurrentX = p.Width() - p.TextWidth(printed) - 700;
        p.Print(printed, true);
    });
    Guard(trap, [&] {
        p.Print("", true);
        p.Print("", true);
    });
    std::string subject = message.Subject();
    if (subject.size() > 80) subject.resize(80);
    const std::pair<const char*, std::string> rows[] = {
        {"From: ", message.From()}, {"To: ", message.To_Email()}, {"Sent: ", message.SendDate()}, {"Subject: ", subject}};
    for (const auto& [label, value] : rows)
        Guard(trap, [&] {
            p.SetBold(true);
            p.CurrentX = 2 * p.TextWidth("0");   // the third print column
            p.Print(label, false);
            p.SetBold(false);
            p.Print(value, true);
        });
    Guard(trap, [&] { p.Line(300, 2000, p.Width() / 2, 2000); });
    Guard(trap, [&] {
        p.Print("", true);
        p.Print("", true);
    });
    PrintText(p, body);
    Guard(trap, [&] {
        if (p.CurrentY + 700 < p.Height()) {
            p.Print("", true);
            p.Print("", true);
            p.Line(300, p.CurrentY, 500, p.CurrentY);
            p.SetFontSize(8);
            p.Print(" End Message", true);
        }
    });
    Guard(trap, [&] { p.EndDoc(); });
}

void PrintEmail(const clsMessage& message) {
    QtPrintSurface surface;
    if (!surface.Ok()) ErrorTrap("PrintEmail", kModule)(RunError{482, "Printer error"});
    PrintEmail(message, surface);
}

}  // namespace modPrintEmail
