#pragma once
// How many times this process has read the names of a folder from the disk (a listing, or a
// case-blind look-up that the kept names could not answer): work that grows with a folder's size.
#include <cstdint>

namespace platform {

std::uint64_t FolderReads();

}  // namespace platform
