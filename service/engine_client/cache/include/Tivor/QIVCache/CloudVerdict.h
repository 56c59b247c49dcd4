#pragma once

#include "Tivor/QivapiClient/QivapiClient.h"

#include <cstdint>

namespace Tivor {

// A verdict the cloud gave (malware by the cloud's classification, detection types 115 to 117)
// has the same record identifier for every file and asks for no action; the cloud's own
// detection, the one the name look-up knows, comes as the record's cloud value.
inline bool isCloudVerdict(const QIVAPI_MALWARE& record)
{
    return record.AnalyzedWithRuvela != 0 && record.MalwareType == 100 && record.MalwareSubType >= 115
        && record.MalwareSubType <= 117;
}

// The detection that reports and the verdict cache name for the record.
inline uint32_t detectionOf(const QIVAPI_MALWARE& record)
{
    return isCloudVerdict(record) ? record.CloudError : record.DetectionId;
}

} // namespace Tivor
