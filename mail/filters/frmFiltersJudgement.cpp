// The judgement of one message record: TAB name, exclusive addresses and the ignore list, the block
// lists, the rule filters in order, the spam score and the size limit.
#include <QLocale>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

#include "mail/filters/HundredthTexts.h"
#include "mail/filters/frmFilters.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modSubs.h"
#include "mail/filters/SpamSettings.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDHtml2.h"
#include "platform/CaseBlindPath.h"

namespace {

constexpr const char* kModule = "frmFilters";

// A Single as the run time shows it: at most seven significant digits, no trailing zeros, the
// system's decimal separator (0.87 -> "0.87", 500 -> "500").
std::string PrintedSingle(float value) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.7G", double(value));
    return buf;
}

std::string SingleText(float value) {
    static const HundredthTexts hundredths(PrintedSingle);
    const std::string* known = hundredths.Find(value);
    std::string s = known ? *known : PrintedSingle(value);
    // The system's locale is the one the program started with.
    static const std::string point = QLocale::system().decimalPoint().toStdString();
    if (point != ".") {
        const size_t dot = s.find('.');
        if (dot != std::string::npos) s.replace(dot, 1, point);
    }
    return s;
}

// The message texts the rules read, each taken and folded once per judgement.
enum class Field { Subject, To, From, EnvelopeTo, ReturnPath, AllHeaders, CC, BCC, SpamTests, Attachments, Body, Count };

std::optional<Field> FieldOf(const std::string& upperName) {
    static const std::pair<const char*, Field> kNames[] = {
        {"SUBJECT:", Field::Subject},          {"TO:", Field::To},
        {"FROM:", Field::From},                {"X-ENVELOPE-TO:", Field::EnvelopeTo},
        {"RETURN-PATH:", Field::ReturnPath},   {"ALL HEADERS", Field::AllHeaders},
        {"CC:", Field::CC},                    {"BCC:", Field::BCC},
        {"X-SPAM-TESTS-FAILED:", Field::SpamTests}, {"ATTACHMENT FILENAMES", Field::Attachments},
        {"MESSAGE BODY", Field::Body},
    };
    for (const auto& [name, field] : kNames)
        if (upperName == name) return field;
    return std::nullopt;
}

class RuleTexts {
public:
    explicit RuleTexts(const clsMessage& m) : m_(m) {}

    // The folded text of a field, and for the subject its cleaned form too (the same text for
    // every other field).
    const std::string& Text(Field f) {
        auto& slot = texts_[size_t(f)];
        if (!slot) slot = filter_lists::FoldCase(Raw(f));
        return *slot;
    }
    const std::string& Cleaned(Field f) {
        if (f != Field::Subject) return Text(f);
        if (!cleanedSubject_) cleanedSubject_ = filter_lists::FoldCase(SharedHtml2().CleanWord(m_.Subject()));
        return *cleanedSubject_;
    }
    // A suspicious rule puts "SPAM: " before the subject; the filters after it read the new one.
    void SubjectChanged() {
        texts_[size_t(Field::Subject)].reset();
        cleanedSubject_.reset();
    }

private:
    std::string Raw(Field f) const {
        switch (f) {
            case Field::Subject: return m_.Subject();
            case Field::To: return m_.To_Email();
            case Field::From: return m_.From().empty() ? m_.Sender() : m_.From();
            case Field::EnvelopeTo: return m_.XEnvelopeTo();
            case Field::ReturnPath: return m_.ReturnPath();
            case Field::AllHeaders: return m_.Headers();
            case Field::CC: return m_.CC();
            case Field::BCC: return m_.BCC();
            case Field::SpamTests: return m_.SpamTestsFailed();
            case Field::Attachments: return m_.AttachmentFilenames();
            case Field::Body: return m_.StrippedBody;
            case Field::Count: break;
        }
        return {};
    }

    const clsMessage& m_;
    std::array<std::optional<std::string>, size_t(Field::Count)> texts_;
    std::optional<std::string> cleanedSubject_;
};

// Whether a folded needle occurs in a folded text; an empty needle occurs in every text that is
// not empty.
bool Occurs(const std::string& text, const std::string& needle) {
    if (text.empty()) return false;
    return needle.empty() || text.find(needle) != std::string::npos;
}

std::string UpperAscii(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
std::string LowerAscii(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// The action code of a filter; the older single digits count as their codes.
Result<long> filter_lists::ActionCode(const std::string& action) {
    std::string t = action;
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    while (!t.empty() && t.back() == ' ') t.pop_back();
    if (t.size() == 1 && t[0] >= '0' && t[0] <= '4') return long((t[0] - '0' + 1) * 100);
    const std::optional<double> d = filter_lists::PlainNumber(t);
    if (!d) return MakeError(errs::TypeMismatch);
    if (std::fabs(*d) > 2147483647.0) return MakeError(errs::Overflow);
    return long(std::nearbyint(*d));
}

const frmFilters::Addresses& frmFilters::AddressesOf(const clsMessage& m) {
    Addresses& a = addresses_;
    if (a.valid && a.from == m.From() && a.sender == m.Sender() && a.to == m.To_Email()) return a;
    a.from = m.From();
    a.sender = m.Sender();
    a.to = m.To_Email();
    a.senderEmail = modSubs::ExtractEmail(a.from.empty() ? a.sender : a.from);
    a.recipient = modSubs::ExtractEmail(a.to);
    a.senderName = modSubs::ExtractName(a.from);
    a.valid = true;
    return a;
}

void frmFilters::CheckMessage(clsMessage& Message, bool BayesCheck) {
    ErrorTrap trap("CheckMessage", kModule);

    // The verdict starts afresh; what the record carries besides (its own tags above all, which a
    // tag rule replaces) stays. A caller judging a record again clears what it must first.
    Message.setColour(kGreen);
    Message.FilterReason.clear();
    Message.setDeleted(false);
    Message.BlockedSender = false;
    Message.BlockedRecip = false;
    Message.Ignored = false;

    // 1. Addresses.
    const Addresses& addresses = AddressesOf(Message);
    const std::string& sender = addresses.senderEmail;
    const std::string& recipient = addresses.recipient;
    const std::string& senderName = addresses.senderName;

    // 2. A TAB in front of the sender's name is a forger's trick.
    if (!senderName.empty() && senderName[0] == '\t') {
        Message.FilterReason = "TAB in sender name";
        Message.setDeleted(true);
        Message.setColour(kRed);
        Message.BlockedSender = true;
        return;
    }

    // 4, 5. Mail for someone else, or for an ignored recipient: left alone.
    if (ExclusiveAddressMiss(Message) || Ignore(recipient)) {
        Message.setColour(kGrey);
        Message.Ignored = true;
        return;
    }

    // 6. Block lists, first hit wins.
    auto block = [&](std::string reason, bool bySender) {
        Message.FilterReason = std::move(reason);
        if (bySender)
            Message.BlockedSender = true;
        else
            Message.BlockedRecip = true;
        Message.setDeleted(true);
        Message.setColour(kRed);
    };
    if (BlockedSender(sender)) return block("Sender Blocked", true);
    if (BlockedDomain(sender)) return block("Domain Blocked", true);
    if (BlockedRecipDomain(recipient)) return block("Recip Domain Blocked", false);
    if (BlockedRecipient(recipient)) return block(recipient + " Blocked", false);

    // 7. Rule filters in order.
    RuleTexts texts(Message);
    bool matched = false;
    bool scoreWanted = BayesCheck;
    for (const auto& filter : filters_) {
        if (!filter) continue;
        matched = false;
        for (int i = 1; i <= filter->RuleCount; ++i) {
            Result<std::string> field = filter->Fields(i);
            Result<std::string> comparison = filter->Comparisons(i);
            Result<std::string> ruleText = filter->Strings(i);
            if (!field || !comparison || !ruleText) {
                trap(MakeError(errs::SubscriptRange));
                matched = false;
                break;
            }
            // A field name this program does not know reads as an empty text.
            const std::optional<Field> f = FieldOf(UpperAscii(field.value()));
            const std::string needle = filter_lists::FoldCase(ruleText.value());
            const std::string empty;
            const std::string& text = f ? texts.Text(*f) : empty;
            const std::string& cleaned = f ? texts.Cleaned(*f) : empty;
            const bool found = Occurs(text, needle) || Occurs(cleaned, needle);
            const std::string how = LowerAscii(comparison.value());
            if (how == "cnt")
                matched = found;
            else if (how == "!cnt")
                matched = !found;
            if (!matched) break;
        }
        if (!matched) continue;

        Result<long> code = filter_lists::ActionCode(filter->Action);
        if (!code) {
            trap(code.error());
            continue;
        }
        bool endWalk = false;
        switch (code.value()) {
            case 300:
                // Rules files written on other systems give folders with '\'; the owner joins the
                // destination to the store root, so the verdict carries '/' (the filter keeps its text).
                Message.setDestFolder(platform::NormalizeSeparators(filter->DestFolder));
                Message.FilterReason = filter->FilterName;
                matched = false, scoreWanted = false, endWalk = filter->StopProcessing;
                break;
            case 500:
                Message.AttachmentsFolder = platform::NormalizeSeparators(filter->DestFolder);
                matched = false, scoreWanted = false, endWalk = filter->StopProcessing;
                break;
            case 600:
                // A run-file filter without a file runs nothing.
                if (filter->DestFolder.find_first_not_of(' ') != std::string::npos)
                    Message.RunThisFile = filter->DestFolder;
                matched = false, scoreWanted = false, endWalk = filter->StopProcessing;
                break;
            case 700:
                Message.setTags(filter->DestFolder);
                matched = false, scoreWanted = false, endWalk = filter->StopProcessing;
                break;
            case 400:
                Message.setColour(kGreen);
                Message.setDeleted(false);
                Message.FilterReason = filter->FilterName;
                matched = false;
                break;
            case 200:
                Message.setColour(kPurple);
                Message.FilterReason = filter->FilterName;
                Message.Suspicious = true;
                Message.TagAsSpam();
                if (Message.Subject().find("SPAM:") == std::string::npos) {
                    Message.setSubject("SPAM: " + Message.Subject());
                    texts.SubjectChanged();
                }
                matched = false;
                break;
            case 100:
                Message.setDeleted(true);
                Message.FilterReason = filter->FilterName;
                Message.setColour(kOrange);
                break;
            default:
                continue;   // no action: the walk goes on
        }
        if (code.value() == 400 || code.value() == 200 || code.value() == 100) {
            if (filter->StopProcessing) scoreWanted = false, endWalk = true;
        }
        if (endWalk) break;
    }

    // 8. The spam score, unless a filter decided.
    if (scoreWanted) {
        Message.setDestFolder({});
        float score = 0;
        if (scorer_)
            score = scorer_(Message, false);
        else
            trap(MakeError(errs::ObjectRequired));
        Message.Bayes = score;
        if (Message.FilterReason.empty()) Message.FilterReason = "Bayes: " + SingleText(score);
        const modSubs::SpamSettingValues& thresholds = modSubs::SpamSettings();
        if (score >= thresholds.Spamminess) {
            Message.setColour(kOrange);
            if (Message.HeaderOnly)
                Message.setDeleted(true);
            else
                Message.setDestFolder(kSpamDestFolder);
            return;
        }
        if (score >= thresholds.SaveToSpamScore) {
            Message.Suspicious = true;
            Message.setColour(kPurple);
            Message.setDestFolder(kSpamDestFolder);
            return;
        }
    } else {
        Message.Bayes = 0;
    }

    // 9. Size limit.
    const float limit = ReadMaxMailSize();
    if (limit > 0 && !matched && Message.Size() > limit) {
        Message.setColour(kGrey);
        Message.Ignored = true;
        Message.FilterReason = "Over " + SingleText(limit) + "Kb";
    }
}
