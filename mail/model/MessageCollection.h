#pragma once
// The records of one folder, keyed by file name, in the order they were added. A key is the file's
// own name as it lies on disk: two files whose names differ only in case are two records. A look-up
// takes the exact name first and falls back to a name that differs only in case when there is no
// exact one. The case-blind index is built only when such a fallback is first asked for, so a folder
// of tens of thousands of messages whose names all match exactly never folds a key.
#include <algorithm>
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

    // False (and nothing changes) when the exact key is already there.
    bool Add(Ptr value, const std::string& key) {
        if (exact_.count(key)) return false;
        exact_.emplace(key, items_.size());
        if (foldedBuilt_) folded_[platform::CollectionKeyFold(key)].push_back(items_.size());
        items_.push_back(Entry{std::move(value), key});
        return true;
    }
    bool HasExact(const std::string& key) const { return exact_.count(key) != 0; }
    // The exact key, else the first added key that differs from it only in case; "" with neither.
    std::string KeyFor(const std::string& key) const {
        const long at = IndexOf(key);
        return at < 0 ? std::string() : items_[size_t(at)].key;
    }
    bool Exists(const std::string& key) const { return IndexOf(key) >= 0; }
    Ptr Find(const std::string& key) const {
        const long at = IndexOf(key);
        return at < 0 ? nullptr : items_[size_t(at)].value;
    }
    bool Remove(const std::string& key) {
        const long found = IndexOf(key);
        if (found < 0) return false;
        const size_t at = size_t(found);
        exact_.erase(items_[at].key);
        items_.erase(items_.begin() + std::ptrdiff_t(at));
        for (auto& [k, i] : exact_)
            if (i > at) --i;
        DropFolded();
        return true;
    }
    // Drops every record under one of the exact keys, in one pass.
    void RemoveAll(const std::vector<std::string>& keys) {
        if (keys.empty()) return;
        std::unordered_set<std::string> gone(keys.begin(), keys.end());
        std::vector<Entry> kept;
        kept.reserve(items_.size());
        exact_.clear();
        for (Entry& e : items_) {
            if (gone.count(e.key)) continue;
            exact_.emplace(e.key, kept.size());
            kept.push_back(std::move(e));
        }
        items_.swap(kept);
        DropFolded();
    }
    void Clear() {
        items_.clear();
        exact_.clear();
        DropFolded();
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
    // The same, with each record's key.
    std::vector<Entry> Entries() const { return items_; }

private:
    long IndexOf(const std::string& key) const {
        if (auto it = exact_.find(key); it != exact_.end()) return long(it->second);
        if (!foldedBuilt_) {
            for (size_t i = 0; i < items_.size(); ++i) folded_[platform::CollectionKeyFold(items_[i].key)].push_back(i);
            foldedBuilt_ = true;
        }
        auto it = folded_.find(platform::CollectionKeyFold(key));
        if (it == folded_.end() || it->second.empty()) return -1;
        return long(*std::min_element(it->second.begin(), it->second.end()));
    }
    void DropFolded() {
        folded_.clear();
        foldedBuilt_ = false;
    }

    std::vector<Entry> items_;
    std::unordered_map<std::string, size_t> exact_;
    mutable std::unordered_map<std::string, std::vector<size_t>> folded_;
    mutable bool foldedBuilt_ = false;
};
