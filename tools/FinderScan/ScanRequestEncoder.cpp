/*
 * Encodes each path by itself and joins the results into one request string.
 */
#include "ScanRequestEncoder.h"

#include <Poco/Base64Encoder.h>

#include <sstream>

namespace Tivor::FinderScan {

namespace {

std::string base64(const std::string& bytes)
{
    std::ostringstream text;
    Poco::Base64Encoder encoder(text);
    encoder.rdbuf()->setLineLength(0);
    encoder << bytes;
    // close() writes the last partial group and its padding, so the text is complete only after
    // it.
    encoder.close();
    return text.str();
}

} // namespace

std::string encodeScanRequest(const std::vector<std::string>& paths)
{
    std::string request;
    for (const std::string& path : paths) {
        // Compares addresses, not text, so a path equal to the first still gets its separator.
        if (&path != &paths.front())
            request += ';';
        request += base64(path);
    }
    return request;
}

} // namespace Tivor::FinderScan
