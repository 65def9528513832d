// Texts the device services show to the user (error descriptions). They come from the main
// bundle's "Services" table, so a translation only adds a file; the English text is the fallback.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vantri {

// The text for `key`, each "%@" replaced by the next of `arguments` in order.
std::string localizedServiceString(std::string_view key, std::string_view english,
                                   std::initializer_list<std::string_view> arguments = {});

} // namespace vantri
