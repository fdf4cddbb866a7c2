#pragma once
// The keyed collection the listings and the collection helpers fill: items in insertion order, read
// by a 1-based index, with optional text keys that are unique without regard to case. Adding under
// a key that is already there fails with "This key is already associated with an element of this
// collection" and leaves the collection as it was.
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Result.h"

namespace platform {

// Keys are file names (UTF-8 on disk) or the system's 8-bit text; see FoldKey.
inline std::string CollectionKeyFold(const std::string& key) { return FoldKey(key); }

template <class T>
class Collection {
public:
    int Count() const { return int(items_.size()); }
    bool empty() const { return items_.empty(); }

    // index is 1-based; out of range gives "Subscript out of range".
    Result<T> Item(int index) const {
        if (index < 1 || index > Count()) return MakeError(errs::SubscriptRange);
        return items_[size_t(index - 1)].value;
    }
    const T& at(int index) const { return items_.at(size_t(index - 1)).value; }  // 1-based, checked
    T& at(int index) { return items_.at(size_t(index - 1)).value; }

    Result<void> Add(T value, const std::string& key = {}) {
        if (!key.empty()) {
            std::string folded = CollectionKeyFold(key);
            if (keys_.count(folded)) return MakeError(errs::DuplicateKey);
            keys_.emplace(std::move(folded), items_.size());
        }
        items_.push_back(Entry{std::move(value), key});
        return {};
    }

    bool Exists(const std::string& key) const { return keys_.count(CollectionKeyFold(key)) != 0; }
    // The 1-based index of the item under a key; 0 when there is none.
    int IndexOf(const std::string& key) const {
        auto it = keys_.find(CollectionKeyFold(key));
        return it == keys_.end() ? 0 : int(it->second) + 1;
    }
    // The item under a key; "Invalid procedure call or argument" when there is none.
    Result<T> Find(const std::string& key) const {
        auto it = keys_.find(CollectionKeyFold(key));
        if (it == keys_.end()) return MakeError(errs::InvalidCall);
        return items_[it->second].value;
    }
    const std::string& KeyAt(int index) const { return items_.at(size_t(index - 1)).key; }

    Result<void> Remove(int index) {
        if (index < 1 || index > Count()) return MakeError(errs::SubscriptRange);
        items_.erase(items_.begin() + (index - 1));
        Reindex();
        return {};
    }
    Result<void> Remove(const std::string& key) {
        auto it = keys_.find(CollectionKeyFold(key));
        if (it == keys_.end()) return MakeError(errs::InvalidCall);
        items_.erase(items_.begin() + std::ptrdiff_t(it->second));
        Reindex();
        return {};
    }
    void Clear() {
        items_.clear();
        keys_.clear();
    }

    // Range-for over the items in order.
    struct Entry {
        T value;
        std::string key;
    };
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;
        explicit const_iterator(typename std::vector<Entry>::const_iterator it) : it_(it) {}
        const T& operator*() const { return it_->value; }
        const T* operator->() const { return &it_->value; }
        const_iterator& operator++() { ++it_; return *this; }
        bool operator!=(const const_iterator& o) const { return it_ != o.it_; }
        bool operator==(const const_iterator& o) const { return it_ == o.it_; }
    private:
        typename std::vector<Entry>::const_iterator it_;
    };
    const_iterator begin() const { return const_iterator(items_.begin()); }
    const_iterator end() const { return const_iterator(items_.end()); }

private:
    void Reindex() {
        keys_.clear();
        for (size_t i = 0; i < items_.size(); ++i)
            if (!items_[i].key.empty()) keys_.emplace(CollectionKeyFold(items_[i].key), i);
    }

    std::vector<Entry> items_;
    std::unordered_map<std::string, size_t> keys_;
};

}  // namespace platform
