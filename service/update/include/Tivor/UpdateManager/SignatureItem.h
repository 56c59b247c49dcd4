#pragma once

#include <Poco/DateTime.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tivor::UpdateManager {

// One engine signature file as the update store keeps it.
struct SignatureMetaData {
    // Bare file name, no folder.
    std::string file_name;
    // The low 12 bits are the subtype by which the engine reports the files it took.
    int32_t file_id = 0;
    Poco::DateTime file_date;
    // MD5 of the whole file, 32 lower-case hex digits (empty for the seed rows).
    std::string file_hash;
    // False: the content is a bspatch patch against the stored file of the same id.
    bool is_full = true;
    // False while the engine has not taken this content in.
    bool updated = true;
};

struct SignatureItem : SignatureMetaData {
    std::vector<unsigned char> file_blob;
    // Where a received file's content is read from; never stored.
    std::string file_path;
};

} // namespace Tivor::UpdateManager
