// hx_scanbench --product: the product's own on-demand scan, one scan job started through the
// service API on a provisioned installation with its real engine daemon, beside
// `clamdscan --multiscan` against a clamd of its own with the equivalent one-signature database.
#pragma once

#include <string>

namespace hx::scanbench {

// Writes a corpus of `files` files into folder, measures two passes on each side and prints
// their figures and detections; the rows also go to `report` in the benchmark library's form
// when it is not empty. Then the service scans the corpus until it has done ten scans, is
// restarted, and its resident memory once settled is printed beside its goal. 0 when both sides
// found exactly the carriers on every pass.
// With zip, the files are stored ZIP archives of ten members each, which both sides enter, and
// only the two passes are measured.
int productMain(const std::string& folder, const std::string& testString, unsigned files, bool zip,
                const std::string& report);

} // namespace hx::scanbench
