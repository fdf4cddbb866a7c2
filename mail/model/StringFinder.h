#pragma once
// A search for one byte string whose time grows with the text alone, whatever the string and the
// text hold. The strings sought come from mail (a multipart boundary), so a boundary of thousands
// of one character over a body of the same must cost no more than any other: a table of where the
// string can go on after a mismatch (Knuth, Morris and Pratt) reads each byte of the text once, and
// the library's byte scan reaches each place the string's first byte stands.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace mail_text {

class StringFinder {
public:
    explicit StringFinder(std::string_view needle) : needle_(needle), next_(needle.size(), 0) {
        for (size_t k = 1, q = 0; k < needle_.size(); ++k) {
            while (q > 0 && needle_[k] != needle_[q]) q = next_[q - 1];
            if (needle_[k] == needle_[q]) ++q;
            next_[k] = q;
        }
    }

    // The first place at or after `from` where the string stands and `accept(place)` holds; npos
    // when there is none. A place turned down costs nothing more: the search goes on from where it
    // is, never back to the place after the one turned down.
    template <class Accept>
    size_t Find(std::string_view hay, size_t from, Accept&& accept) const {
        const size_t m = needle_.size();
        if (from > hay.size()) return std::string_view::npos;
        if (m == 0) return accept(from) ? from : std::string_view::npos;
        size_t q = 0;
        for (size_t i = from; i < hay.size(); ++i) {
            if (q == 0) {
                const void* p = std::memchr(hay.data() + i, needle_[0], hay.size() - i);
                if (!p) return std::string_view::npos;
                i = size_t(static_cast<const char*>(p) - hay.data());
            }
            while (q > 0 && hay[i] != needle_[q]) q = next_[q - 1];
            if (hay[i] == needle_[q]) ++q;
            if (q == m) {
                const size_t at = i + 1 - m;
                if (accept(at)) return at;
                q = next_[q - 1];
            }
        }
        return std::string_view::npos;
    }

    size_t Find(std::string_view hay, size_t from = 0) const {
        return Find(hay, from, [](size_t) { return true; });
    }

    size_t size() const { return needle_.size(); }

private:
    std::string needle_;
    std::vector<size_t> next_;   // for each length matched, the longest proper prefix that is also its end
};

}  // namespace mail_text
