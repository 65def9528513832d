// Strings files are resources a translator edits by hand: any text must parse without crashing,
// and a table must never hold an entry alongside an error about that same key.
#include "platform/foundation/StringsTable.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantri;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const StringsTable table = parseStringsTable(text, "Localizable.json");
    for (const auto& error : table.errors) {
        if (error.rfind("Localizable.json: ", 0) != 0) {
            std::abort(); // every message names the file
        }
    }
    for (const auto& [key, value] : table.entries) {
        for (const auto& error : table.errors) {
            if (error.find("key \"" + key + "\":") != std::string::npos) {
                std::abort();
            }
        }
    }
    return 0;
}
