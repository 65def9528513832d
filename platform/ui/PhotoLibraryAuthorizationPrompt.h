// The question the photo library asks before the first snapshot is saved: an alert over whatever
// the key window shows, "Allow Vantri to save photos to your Pictures folder?", with the buttons
// "Don't Allow" and "Allow". The tapped button is the answer, which the library stores (so
// `vantri privacy photos` shows and changes it).
#pragma once

#include <string>

namespace vantri {

// Installs the alert as PHPhotoLibrary's authorization prompt. The prompt may be asked from any
// thread; the alert is presented on the main queue over the key window's top-most presented
// controller. Requests made while it is on screen share its answer. With no key window (or a
// window with no root view controller) there is no one to ask: that request is answered denied
// and nothing is stored.
void installPhotoLibraryAuthorizationPrompt();

// The alert's texts, in the user's language.
std::string photoLibraryPromptTitle();
std::string photoLibraryPromptDenyTitle();
std::string photoLibraryPromptAllowTitle();

} // namespace vantri
