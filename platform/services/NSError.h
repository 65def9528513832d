// What a failed device call hands back instead of throwing: where it came from (domain and
// code) and a text already localised for the user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantri {

inline constexpr std::string_view AVFoundationErrorDomain = "AVFoundationErrorDomain";
inline constexpr std::string_view PHPhotosErrorDomain = "PHPhotosErrorDomain";
// Codes in this domain are errno values.
inline constexpr std::string_view NSPOSIXErrorDomain = "NSPOSIXErrorDomain";

struct NSError {
    std::string domain;
    std::int64_t code = 0;
    std::string description;

    const std::string& localizedDescription() const { return description; }

    bool operator==(const NSError&) const = default;
};

} // namespace vantri
