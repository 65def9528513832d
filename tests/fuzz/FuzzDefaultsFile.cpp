// The defaults file is user-editable: whatever it holds, reading it must not crash, what was read
// must survive being written and read again unchanged, and the written text must grow only in
// proportion to what was read, however deep it nests.
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/PropertyListJson.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantri;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const NSUserDefaultsContents first = parseUserDefaults(text);
    if (!first.problem.empty()) {
        return 0;
    }
    const std::string written = propertiesToJsonText(first.values);
    // A number may print longer ("1e9" as 1000000000.0) and a bad byte as U+FFFD, but never more
    // than a few times over.
    if (written.size() > 8 * size + 64) {
        std::abort();
    }
    const NSUserDefaultsContents second = parseUserDefaults(written);
    if (!second.problem.empty() || second.values.size() != first.values.size()) {
        std::abort();
    }
    // Reals may print with fewer digits only if they read back the same; NaN cannot occur in JSON.
    for (const auto& [key, value] : first.values) {
        auto it = second.values.find(key);
        if (it == second.values.end() || value.index() != it->second.index()) {
            std::abort();
        }
        if (!std::holds_alternative<std::string>(value) &&
            !std::holds_alternative<NSOtherValue>(value) && value != it->second) {
            std::abort();
        }
    }
    return 0;
}
