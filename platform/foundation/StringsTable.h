// A table of localised texts, read from a JSON object of key -> text. Parsing never throws:
// malformed input yields the entries that could be read and one message per problem, each
// naming the file and the key or position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantri {

// A strings file holds a few hundred short texts; a file over these limits is refused whole.
inline constexpr std::uintmax_t kMaxStringsFileBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxStringsDepth = 8;

struct StringsTable {
    std::unordered_map<std::string, std::string> entries;
    // A key given twice is not an error that loses the table: translators merge files by hand,
    // so the first text is kept and the second is reported here with both lines.
    std::vector<std::string> errors;
};

StringsTable parseStringsTable(std::string_view text, std::string_view sourceName);

} // namespace vantri
