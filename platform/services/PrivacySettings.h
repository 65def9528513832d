// The user's stored answers to the app's requests for access to their data, kept in
// configFolder()/privacy.json as {"photos": "authorized" | "denied"}. Read at every question, so
// a change made with `vantri privacy` applies to a running app at once.
#pragma once

#include "platform/foundation/AtomicFile.h"
#include "platform/services/PHPhotoLibrary.h"

#include <filesystem>

namespace vantri {

class PrivacySettings {
public:
    static std::filesystem::path file();

    // NotDetermined when nothing is stored. A damaged file or an unknown value counts as nothing
    // stored (never as a grant) and is reported on stderr, once per distinct problem.
    static PHAuthorizationStatus photosAuthorization();

    // Why the stored file is refused (damaged, over 64 KB, nested more than 8 deep), naming the
    // file and the limit; empty when it is missing or sound.
    static std::string fileProblem();

    // Stores Authorized or Denied; NotDetermined removes the answer. Other values are refused
    // (EINVAL). Other entries in the file are kept; a damaged file (or one over 64 KB or nested
    // more than 8 deep) is first moved aside as privacy.json.damaged-<time>, dated by the main
    // queue's clock, with "-1", "-2"... when that name is taken, so nothing the user had is
    // overwritten. Writers take turns under privacy.json.lock. Empty message on success.
    static FileError setPhotosAuthorization(PHAuthorizationStatus status);
};

} // namespace vantri
