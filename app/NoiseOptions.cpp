#include "app/NoiseOptions.h"

#include "platform/foundation/JsonFields.h"

#include <ostream>

namespace vantri {

void NoiseOptions::addTo(CLI::App& command) {
    command.add_option("--profile", profile,
                       "The tracker's noise profile (" + trackingProfileNamesText() +
                           "), instead of the script's or the world's");
    command.add_option("--noise-only", noiseOnly,
                       "Of the profile's noise, only this source (" + noiseSourceNamesText() + ")");
}

std::optional<NoiseOptions::Resolved> NoiseOptions::resolve(std::string_view command,
                                                            std::ostream& errors) const {
    Resolved resolved;
    if (profile) {
        resolved.profile = trackingProfile(*profile);
        if (!resolved.profile) {
            errors << "vantri " << command << ": --profile: there is no tracking profile "
                   << shortQuoted(*profile) << "; the profiles are " << trackingProfileNamesText()
                   << '\n';
            return std::nullopt;
        }
    }
    if (noiseOnly) {
        resolved.onlySource = noiseSourceNamed(*noiseOnly);
        if (!resolved.onlySource) {
            errors << "vantri " << command << ": --noise-only: there is no noise source "
                   << shortQuoted(*noiseOnly) << "; the sources are " << noiseSourceNamesText()
                   << '\n';
            return std::nullopt;
        }
    }
    return resolved;
}

} // namespace vantri
