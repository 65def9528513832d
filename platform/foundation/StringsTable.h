// A table of localised texts, read from a JSON object of key -> text. Parsing never throws:
// malformed input yields the entries that could be read and one message per problem, each
// naming the file and the key or position.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantri {

struct StringsTable {
    std::unordered_map<std::string, std::string> entries;
    std::vector<std::string> errors;
};

StringsTable parseStringsTable(std::string_view text, std::string_view sourceName);

} // namespace vantri
