/*
 * Keeps numbered memory blocks in one process-wide map, so a block can outlive the object that
 * made it once ReleaseDontFreeMemory lets go of it, and BlockBytes finds it again by handle. Each
 * object holds at most one handle and one pointer: Pointer and LockMemory take one lock on the
 * block, UnlockMemory gives it back, and FreeMemory unlocks before it erases.
 */
#include "shared/ui/cSHAREDcDlgMem.h"

#include <map>
#include <vector>

#include "shared/ErrorTrap.h"

namespace {
constexpr long kZeroInit = 0x40;  // the allocation flag that asks for a zero-filled block

struct Block {
    std::vector<unsigned char> bytes;
    int locks = 0;
};
std::map<long, Block>& Blocks() {
    static std::map<long, Block> b;
    return b;
}
// Starts at 1 and only counts up, so no block gets handle 0, the value that means "no block".
long NextHandle() {
    static long next = 0;
    return ++next;
}
}  // namespace

cSHAREDcDlgMem::~cSHAREDcDlgMem() { FreeMemory(); }

unsigned char* cSHAREDcDlgMem::BlockBytes(long hmem) {
    auto it = Blocks().find(hmem);
    // A zero-sized block has no bytes to hand out.
    if (it == Blocks().end() || it->second.bytes.empty()) return nullptr;
    return it->second.bytes.data();
}

void cSHAREDcDlgMem::setHandle(long hmem) {
    if (hMem_ != 0) FreeMemory();
    hMem_ = hmem;
}

std::uintptr_t cSHAREDcDlgMem::Pointer() {
    if (hMem_ == 0) return 0;
    if (ptr_ == 0) LockMemory();
    return ptr_;
}

long cSHAREDcDlgMem::Size() const {
    auto it = Blocks().find(hMem_);
    return it == Blocks().end() ? 0 : long(it->second.bytes.size());
}

bool cSHAREDcDlgMem::AllocateMemory(long lSize, long dwFlags) {
    FreeMemory();
    // The block held has already been freed, so a negative size leaves the object with no block.
    if (lSize < 0) {
        ErrorTrap("AllocateMemory", "clscDlgMemory")(errs::InvalidCall);
        return false;
    }
    // Every block starts zero-filled, asked for or not: nothing here may read stale bytes.
    (void)kZeroInit;
    (void)dwFlags;
    long h = NextHandle();
    Blocks()[h].bytes.assign(size_t(lSize), 0);
    hMem_ = h;
    return true;
}

bool cSHAREDcDlgMem::LockMemory() {
    // A second lock through the same object does nothing and reports false, so the count rises at
    // most once per object.
    if (hMem_ == 0 || ptr_ != 0) return false;
    auto it = Blocks().find(hMem_);
    if (it == Blocks().end()) return false;
    ++it->second.locks;
    // A zero-sized block still gives a distinct non-zero pointer, as a locked block always does.
    ptr_ = it->second.bytes.empty() ? std::uintptr_t(&it->second) : std::uintptr_t(it->second.bytes.data());
    return ptr_ != 0;
}

void cSHAREDcDlgMem::UnlockMemory() {
    if (hMem_ == 0 || ptr_ == 0) return;
    auto it = Blocks().find(hMem_);
    if (it != Blocks().end() && it->second.locks > 0) --it->second.locks;
    ptr_ = 0;
}

void cSHAREDcDlgMem::FreeMemory() {
    if (hMem_ == 0) return;
    UnlockMemory();
    Blocks().erase(hMem_);
    hMem_ = 0;
}

// The block stays in the map for BlockBytes. The object only forgets it, so its destructor no
// longer frees it.
void cSHAREDcDlgMem::ReleaseDontFreeMemory() {
    UnlockMemory();
    hMem_ = 0;
}
