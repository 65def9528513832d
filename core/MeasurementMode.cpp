#include "core/MeasurementMode.h"

#include "platform/foundation/NSBundle.h"

namespace vantri {

std::string_view MeasurementMode::promptKey() const {
    return case_ == length ? "StartLength" : "StartArea";
}

NSAttributedString MeasurementMode::promptText() const {
    return promptText(NSBundle::mainBundle());
}

NSAttributedString MeasurementMode::promptText(const NSBundle& bundle) const {
    const std::string text = bundle.localizedStringForKey(promptKey(), "", "");
    return NSAttributedString(text, {UIFont::boldSystemFontOfSize(20), UIColor::blackColor()});
}

} // namespace vantri
