#pragma once
// What a copy of the program stopped part-way (a kill, a crash, a power cut) left among its own
// files: the temporary files its settings, lists and tables are written under before they take their
// names. The store's folders are swept once the windows are up (modSubs::StoreLeftovers); these are
// swept at the start, before any of the files is read.
#include <string>
#include <vector>

namespace program_leftovers {

// The files the program writes in its program folder and in its data and filter folders (which are
// the program folder unless the user chose others), as names or patterns.
const std::vector<std::string>& OwnFiles();

// Clears one such folder of the temporary files of OwnFiles: one written in full whose file is
// missing takes its name, every other one goes; anything else stays, a user's file named alike too.
// `OnlyWriter`: this copy holds the instance lock, so no other copy writes there and every such file
// it is not writing is a leftover, however young; otherwise only one older than a minute is. The
// log says what was kept and what was cut off.
void Sweep(const std::string& Folder, bool OnlyWriter);

}  // namespace program_leftovers
