/*
 * Turns the text of a strings file into a StringsTable by checking its size, then its JSON syntax
 * and depth, then its shape. Failing the size check, the parse or the object check returns one
 * error and no entries. Duplicate keys and non-text values each add an error but leave the other
 * entries in place.
 */
#include "platform/foundation/StringsTable.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/JsonFields.h"

#include <nlohmann/json.hpp>

namespace vantri {

StringsTable parseStringsTable(std::string_view text, std::string_view sourceName) {
    StringsTable table;
    const std::string source(sourceName);
    if (text.size() > kMaxStringsFileBytes) {
        table.errors.push_back(source + ": is " + describeBytes(text.size()) +
                               ", larger than the " + describeBytes(kMaxStringsFileBytes) +
                               " limit for a strings file");
        return table;
    }
    // keepFirst keeps the first text of a repeated key, and each repeat comes back as a warning,
    // reported below with the prefix "key".
    JsonParse parsed = parseJson(text, kMaxStringsDepth, DuplicateKeys::keepFirst);
    if (!parsed.value) {
        table.errors.push_back(source + ": " + parsed.error);
        return table;
    }
    for (const auto& warning : parsed.warnings) {
        table.errors.push_back(source + ": key " + warning);
    }
    const nlohmann::json& doc = *parsed.value;
    if (!doc.is_object()) {
        table.errors.push_back(source + ": expected an object of key to text, found " +
                               std::string(doc.type_name()));
        return table;
    }
    for (const auto& [key, value] : doc.items()) {
        if (!value.is_string()) {
            table.errors.push_back(source + ": key " + shortQuoted(key) +
                                   ": expected a text, found " + std::string(value.type_name()));
            continue;
        }
        table.entries.emplace(key, value.get<std::string>());
    }
    return table;
}

} // namespace vantri
