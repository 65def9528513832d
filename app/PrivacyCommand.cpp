#include "app/PrivacyCommand.h"

#include "platform/services/PrivacySettings.h"

#include <iostream>
#include <memory>
#include <string>

namespace vantri {

namespace {

std::string describe(PHAuthorizationStatus status) {
    switch (status) {
    case PHAuthorizationStatusAuthorized:
        return "granted";
    case PHAuthorizationStatusDenied:
        return "denied";
    case PHAuthorizationStatusNotDetermined:
        return "not decided (the app asks when it first saves a snapshot)";
    default:
        return std::string(toString(status));
    }
}

} // namespace

void addPrivacyCommand(CLI::App& app) {
    CLI::App* privacy =
        app.add_subcommand("privacy", "Show or change what the app may access on this computer");
    privacy->require_subcommand(1);

    auto action = std::make_shared<std::string>("status");
    CLI::App* photos =
        privacy->add_subcommand("photos", "Access to your pictures folder, for saving snapshots");
    photos
        ->add_option("action", *action,
                     "grant, deny, reset (forget the answer, so the app asks again) or status")
        ->check(CLI::IsMember({"grant", "deny", "reset", "status"}))
        ->capture_default_str();
    photos->final_callback([action] {
        // A stored file that is refused is set aside (when storing) or ignored (when reading);
        // either way the exit status tells scripts so.
        const bool refused = !PrivacySettings::fileProblem().empty();
        if (*action != "status") {
            const PHAuthorizationStatus wanted =
                *action == "grant"  ? PHAuthorizationStatusAuthorized
                : *action == "deny" ? PHAuthorizationStatusDenied
                                    : PHAuthorizationStatusNotDetermined;
            const FileError error = PrivacySettings::setPhotosAuthorization(wanted);
            if (!error.message.empty()) {
                std::cerr << "vantri privacy: could not save: " << error.message << '\n';
                throw CLI::RuntimeError(1);
            }
        }
        std::cout << "photos: " << describe(PrivacySettings::photosAuthorization()) << '\n';
        if (refused) {
            throw CLI::RuntimeError(2);
        }
    });
}

} // namespace vantri
