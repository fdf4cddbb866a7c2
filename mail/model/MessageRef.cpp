/*
 * Answers a listed message's filename, texts, flags and colour from its record once that exists,
 * and otherwise from the source's cached values without making the record. The record is made and
 * taken only through get(), which calls TakeRecord. A colour is kept on the reference itself and
 * copied onto the record when the record is taken or the colour is set.
 */
#include "mail/model/MessageRef.h"

#include "mail/model/clsMessage.h"

std::string MessageRef::Filename() const {
    if (IsMade()) return get()->Filename();
    if (!source_) return {};
    // The stored path is put into the case for the read state, using the read flag cached for the
    // row.
    return clsMessage::FilenameInReadCase(source_->StoredPath(row_, key_), source_->Flags(row_).read);
}

std::string MessageRef::Text(RecordText which) const {
    // A reference with neither a record nor a source gives an empty text.
    if (!IsMade()) return source_ ? source_->Text(row_, which) : std::string();
    const clsMessage& m = *get();
    switch (which) {
    case RecordText::From: return m.From();
    case RecordText::To: return m.To_Email();
    case RecordText::Subject: return m.Subject();
    case RecordText::ReceiveDate: return m.ReceiveDate();
    case RecordText::SendDate: return m.SendDate();
    case RecordText::Tags: return m.Tags();
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

RecordFlags MessageRef::Flags() const {
    if (!IsMade()) return source_ ? source_->Flags(row_) : RecordFlags{};
    return FlagsOf(*get());
}

RecordFlags FlagsOf(const clsMessage& m) {
    RecordFlags f;
    f.read = m.Read();
    f.replied = m.Replied;
    f.highPriority = m.HighPriority;
    f.size = m.Size();
    f.bayes = m.Bayes;
    return f;
}

void MessageRef::TakeRecord() const {
    // Runs only from get(), when made_ is empty and source_ is set. A colour set before the record
    // existed is passed on to it here.
    made_ = source_->Make(row_, key_);
    if (made_ && colourSet_) made_->setColour(colour_);
}

int32_t MessageRef::Colour() const {
    // A record made by another holder but not yet taken here is not consulted, so an unset colour
    // then reads as 0.
    if (colourSet_) return colour_;
    return made_ ? made_->Colour() : 0;
}

void MessageRef::SetColour(int32_t colour) {
    colour_ = colour;
    colourSet_ = true;
    // When only another holder has made the record, get() takes it into made_ first.
    if (IsMade()) get()->setColour(colour);
}
