#include "platform/services/ServiceStrings.h"

#include "platform/foundation/NSBundle.h"

namespace vantri {

std::string localizedServiceString(std::string_view key, std::string_view english,
                                   std::initializer_list<std::string_view> arguments) {
    const std::string format =
        NSBundle::mainBundle().localizedStringForKey(key, english, "Services");
    std::string text;
    text.reserve(format.size());
    auto next = arguments.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@') {
            // A translation with more placeholders than arguments shows them empty rather than
            // reading past the list.
            if (next != arguments.end()) {
                text += *next++;
            }
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

} // namespace vantri
