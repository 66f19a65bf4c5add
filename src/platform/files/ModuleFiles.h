#pragma once

#include <QString>

#include <functional>

namespace platform::files {

// Opens one of the program's own modules (`fileName`, "orvalen-media.so") and returns the
// address of its entry `symbol`. The places, first accepted wins: beside an installed program
// (bin/ and lib/orvalen/), then `buildFolder`, the build tree the program was built in. No
// variable of the environment chooses a library to load. `accept` checks what the symbol gives
// (a module of another build is passed over). Nothing, with every place's reason in `failure`,
// when no place has an accepted module. A module opened is never closed.
void* openModuleEntry(const char* fileName, const char* buildFolder, const char* symbol,
    const std::function<bool(void* entry)>& accept, QString* failure);

// The common case: `symbol` is a function that returns the module's table of entry points,
// whose first member is `version`; a table of another version is passed over.
template <typename Entries>
const Entries* openModule(
    const char* fileName, const char* buildFolder, const char* symbol, int version, QString* failure)
{
    using EntryFunction = const Entries* (*)();
    const auto accept = [version](void* found) {
        const Entries* entries = reinterpret_cast<EntryFunction>(found)();
        return entries && entries->version == version;
    };
    void* entry = openModuleEntry(fileName, buildFolder, symbol, accept, failure);
    return entry ? reinterpret_cast<EntryFunction>(entry)() : nullptr;
}

} // namespace platform::files
