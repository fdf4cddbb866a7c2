#pragma once
// The records of one folder, keyed by file name without regard to case, in the order they were
// added. Look-ups are hashed and a removal shifts positions without folding any key again, so a
// folder of tens of thousands of messages stays quick to keep in step with its files.
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Collection.h"

class clsMessage;

class MessageCollection {
public:
    using Ptr = std::shared_ptr<clsMessage>;

    int Count() const { return int(items_.size()); }
    bool empty() const { return items_.empty(); }
    // 1-based; null outside 1..Count.
    Ptr at(int index) const {
        return index >= 1 && index <= Count() ? items_[size_t(index - 1)].value : nullptr;
    }
    const std::string& KeyAt(int index) const { return items_.at(size_t(index - 1)).key; }

    // False (and nothing changes) when the key is already there.
    bool Add(Ptr value, const std::string& key) {
        std::string folded = platform::CollectionKeyFold(key);
        if (keys_.count(folded)) return false;
        keys_.emplace(std::move(folded), items_.size());
        items_.push_back(Entry{std::move(value), key});
        return true;
    }
    bool Exists(const std::string& key) const { return keys_.count(platform::CollectionKeyFold(key)) != 0; }
    Ptr Find(const std::string& key) const {
        auto it = keys_.find(platform::CollectionKeyFold(key));
        return it == keys_.end() ? nullptr : items_[it->second].value;
    }
    bool Remove(const std::string& key) {
        auto it = keys_.find(platform::CollectionKeyFold(key));
        if (it == keys_.end()) return false;
        const size_t at = it->second;
        keys_.erase(it);
        items_.erase(items_.begin() + std::ptrdiff_t(at));
        for (auto& [k, i] : keys_)
            if (i > at) --i;
        return true;
    }
    // Drops every record under one of the keys, in one pass.
    void RemoveAll(const std::vector<std::string>& keys) {
        if (keys.empty()) return;
        std::unordered_set<std::string> gone;
        for (const std::string& k : keys) gone.insert(platform::CollectionKeyFold(k));
        std::vector<Entry> kept;
        kept.reserve(items_.size());
        keys_.clear();
        for (Entry& e : items_) {
            std::string folded = platform::CollectionKeyFold(e.key);
            if (gone.count(folded)) continue;
            keys_.emplace(std::move(folded), kept.size());
            kept.push_back(std::move(e));
        }
        items_.swap(kept);
    }
    void Clear() {
        items_.clear();
        keys_.clear();
    }

    struct Entry {
        Ptr value;
        std::string key;
    };
    class const_iterator {
    public:
        explicit const_iterator(std::vector<Entry>::const_iterator it) : it_(it) {}
        const Ptr& operator*() const { return it_->value; }
        const_iterator& operator++() {
            ++it_;
            return *this;
        }
        bool operator!=(const const_iterator& o) const { return it_ != o.it_; }
        bool operator==(const const_iterator& o) const { return it_ == o.it_; }

    private:
        std::vector<Entry>::const_iterator it_;
    };
    const_iterator begin() const { return const_iterator(items_.begin()); }
    const_iterator end() const { return const_iterator(items_.end()); }
    // A copy of the records, for loops that let window messages run (a handler may change the
    // collection meanwhile).
    std::vector<Ptr> Snapshot() const {
        std::vector<Ptr> out;
        out.reserve(items_.size());
        for (const Entry& e : items_) out.push_back(e.value);
        return out;
    }

private:
    std::vector<Entry> items_;
    std::unordered_map<std::string, size_t> keys_;
};
