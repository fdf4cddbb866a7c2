#pragma once
// One block of memory handed to the help engine: allocated, locked for a pointer, unlocked, freed.
// Handles are small numbers that this class alone gives out; ending the object frees its block.
#include <cstddef>
#include <cstdint>

class cSHAREDcDlgMem {
public:
    cSHAREDcDlgMem() = default;
    ~cSHAREDcDlgMem();
    cSHAREDcDlgMem(const cSHAREDcDlgMem&) = delete;
    cSHAREDcDlgMem& operator=(const cSHAREDcDlgMem&) = delete;

    long Handle() const { return hMem_; }
    // Frees the block held, then adopts hmem (the pointer is left as it was).
    void setHandle(long hmem);
    // 0 without a block; locks the block when needed.
    std::uintptr_t Pointer();
    long Size() const;

    bool AllocateMemory(long lSize, long dwFlags = 0);
    bool LockMemory();
    void UnlockMemory();
    void FreeMemory();
    void ReleaseDontFreeMemory();

    // The bytes of a block by handle (nullptr for an unknown one), for whoever the block was passed to.
    static unsigned char* BlockBytes(long hmem);

private:
    long hMem_ = 0;
    std::uintptr_t ptr_ = 0;
};
