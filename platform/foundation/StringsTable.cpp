#include "platform/foundation/StringsTable.h"

#include "platform/foundation/JsonFields.h"

#include <nlohmann/json.hpp>

namespace vantri {

StringsTable parseStringsTable(std::string_view text, std::string_view sourceName) {
    StringsTable table;
    const std::string source(sourceName);

    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        // e.byte counts from 1 and points at the character that broke the parse.
        table.errors.push_back(source + ": not valid JSON at " +
                               textPosition(text, e.byte == 0 ? 0 : e.byte - 1));
        return table;
    } catch (const nlohmann::json::exception&) {
        // e.g. a number too large for any numeric type
        table.errors.push_back(source + ": not valid JSON: a value is out of range");
        return table;
    }
    if (!doc.is_object()) {
        table.errors.push_back(source + ": expected an object of key to text, found " +
                               std::string(doc.type_name()));
        return table;
    }
    for (const auto& [key, value] : doc.items()) {
        if (!value.is_string()) {
            table.errors.push_back(source + ": key \"" + key + "\": expected a text, found " +
                                   std::string(value.type_name()));
            continue;
        }
        table.entries.emplace(key, value.get<std::string>());
    }
    return table;
}

} // namespace vantri
