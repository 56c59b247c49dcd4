// The three object kinds behind the Comm handles: a manager per protocol, its channels with
// their HTTP handles, and the requests on a channel.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "qivcomm.h"

namespace qivcomm {

struct ZetcommRequest;
struct ZetcommChannel;

struct ZetcommManager {
    int32_t subsystem = 0;
    std::vector<ZetcommChannel*> channels; // owned
    char* url = nullptr;                   // engine memory, or none
    char* proxy = nullptr;                 // engine memory, or none
};

struct ZetcommChannel {
    ZetcommManager* manager = nullptr;
    int32_t state = 0;
    void* easy = nullptr;
    void* multi = nullptr;
    std::vector<ZetcommRequest*> requests; // not owned

    // Applies the manager's URL and proxy to the easy handle; 0 or -256.
    int32_t configureFromManager();
};

struct ZetcommRequest {
    ZetcommChannel* channel = nullptr; // none once the channel was released before it
    // Written by the running thread and by a cancelling one.
    std::atomic<int32_t> status {0};
    uint32_t elapsedMs = 0;
    int32_t transferError = 0;
    _TRuvelaQuery* ruvelaQuery = nullptr;
    _TRuvelaResponse* ruvelaResponse = nullptr;
    std::string partialDocument;
    _TVazQuery* vazQuery = nullptr;
    _TVazResponse* vazResponse = nullptr;

    int32_t subsystem() const;
};

} // namespace qivcomm
