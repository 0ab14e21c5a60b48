#pragma once

#include "murvane/command_router.hpp"

namespace murvane {

class SaveLocationChooser;

// upload_presigned_post, download_attachment_to_path and open_external_url.
// Only http and https addresses ever leave the host; every other address is
// refused before any network access or process start.
void add_transfer_commands(CommandRouter& router, SaveLocationChooser& save_location);

}  // namespace murvane
