#pragma once

#include <QString>
#include <QStringList>

namespace Tivor::Gui {

// A scan request as the file manager's action and "hx_gui --scan" send it: ";"-separated
// Base64 texts of UTF-8 paths. Parts that are empty or not Base64 are skipped; a path ends at
// its first zero byte.
QStringList decodeScanRequest(const QString& request);

// The same request checked before anything is scanned: every non-empty part must be Base64 of
// a UTF-8 path that exists. A request with errors starts no scan; the window shows them.
struct CheckedScanRequest {
    QStringList paths;
    QStringList errors;
};
CheckedScanRequest checkScanRequest(const QString& request);

} // namespace Tivor::Gui
