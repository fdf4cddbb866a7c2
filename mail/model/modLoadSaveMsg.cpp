#include "mail/model/modLoadSaveMsg.h"

#include <cmath>

#include "mail/model/TextBits.h"
#include "mail/model/clsMessage.h"
#include "shared/ErrorTrap.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace modLoadSaveMsg {

namespace {

constexpr const char* kModule = "modLoadSaveMsg";

// Ends a header-only text with a blank line so the parser sees a complete header block.
void EndHeaderBlock(std::string& text) {
    const size_t blank = text.find("\r\n\r\n");
    if (blank != std::string::npos) {
        text.resize(blank);
        text += "\r\n\r\n ";
        return;
    }
    if (text.find("\r\n") == std::string::npos) text = mail_text::ReplaceAll(text, "\n", "\r\n");
    text += "\r\n\r\n";
}

}  // namespace

std::shared_ptr<clsMessage> ReadMessageWithFacts(const std::string& Filename, bool HeaderOnly,
                                                 const platform::FileFacts& facts) {
    ErrorTrap trap("ReadMessage", kModule);
    auto msg = std::make_shared<clsMessage>();
    if (facts.isFolder) return msg;

    Result<platform::FileHandle> opened = platform::FileHandle::Open(Filename, platform::FileHandle::Mode::Read);
    if (!opened) {
        trap(opened.error());
        return msg;
    }
    platform::FileHandle& file = opened.value();
    std::int64_t length = facts.size;
    if (Result<std::int64_t> sz = file.Size(); sz) length = sz.value();
    if (length <= 0) return msg;

    std::int64_t want = length;
    if (HeaderOnly && want > kHeaderBytes) want = kHeaderBytes;
    std::string text(size_t(want), '\0');
    size_t got = 0;
    while (got < text.size()) {
        Result<size_t> n = file.ReadAt(std::int64_t(got), text.data() + got, text.size() - got);
        if (!n) {
            trap(n.error());
            break;
        }
        if (n.value() == 0) break;
        got += n.value();
    }
    text.resize(got);
    file.Close();
    if (text.empty()) return msg;

    if (HeaderOnly) EndHeaderBlock(text);
    msg->CreateFromText(text, HeaderOnly);
    msg->setFilename(Filename);
    if (msg->ReceiveDate().empty())
        msg->setReceiveDate(facts.modified.toString("yyyy-MM-dd HH:mm:ss").toStdString());
    // Kilobytes, halves to the even number as the stored sizes always were.
    float kb = float(std::nearbyint(double(length) / 1024.0));
    msg->setSize(kb == 0 ? 1 : kb);
    msg->FileDate = facts.modified;
    return msg;
}

std::shared_ptr<clsMessage> ReadMessage(const std::string& Filename, bool HeaderOnly) {
    std::optional<platform::FileFacts> facts = platform::Stat(Filename);
    if (!facts || facts->isFolder) return std::make_shared<clsMessage>();
    return ReadMessageWithFacts(Filename, HeaderOnly, *facts);
}

std::shared_ptr<clsMessage> ReadMessageHeaders(const std::string& Filename) { return ReadMessage(Filename, true); }

std::shared_ptr<clsMessage> ReadFullMessage(const std::string& Filename) { return ReadMessage(Filename, false); }

bool SaveMessage(clsMessage& Message) {
    ErrorTrap trap("SaveMessage", kModule);
    // Filename() already gives the file's name in the case of the read state.
    const std::string cased = Message.Filename();
    const std::string folder = cSharedFileSubs::PathOnly(cased);
    const std::string name = cSharedFileSubs::FileOnly(cased);
    if (name.empty()) {
        trap(errs::BadFileName);
        return false;
    }
    const std::string target = platform::NormalizeSeparators(folder + name);
    // The file as it lies on disk now, in whatever case its name has.
    const std::string existing = platform::ResolvePath(target);
    const bool hasOld = platform::Stat(existing).has_value();

    // A record read for its headers holds no body: written back, it would cut the message short.
    if (Message.HeaderOnly) {
        SharedLog().AddAction("Header-only record not saved: " + cased, "SaveMessage", kModule);
        return false;
    }
    const std::string text = Message.RawMessage();
    if (text.empty()) {
        // Nothing to store: an old file keeps the message it holds.
        if (hasOld) {
            SharedLog().AddAction("Empty message text, file kept: " + existing, "SaveMessage", kModule);
        } else {
            SharedLog().AddAction("Erasing zero-sized email file");
        }
        return false;
    }

    // The new text replaces the old file in one step (written beside it, then renamed over it); a
    // change of read state then renames that one file to its name in the new case.
    if (Result<void> w = platform::ReplaceFileContents(hasOld ? existing : target, text); !w) {
        trap(w.error());
        return false;
    }
    if (hasOld && existing != target) {
        if (Result<void> m = platform::MoveFile(existing, target); !m) {
            trap(m.error());
            return false;
        }
    }
    if (std::optional<platform::FileFacts> facts = platform::Stat(target)) Message.FileDate = facts->modified;
    return true;
}

}  // namespace modLoadSaveMsg
