// The POST exchange both cloud protocols run on a channel: the multi-interface loop with its
// retry, cancellation and timing.
#pragma once

#include "qivcomm.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace qivcomm {

struct ZetcommChannel;

enum class ExchangeKind {
    FileQuery,
    SampleQuestion,
    SampleSend,
};

struct PostOutcome {
    int32_t result = 0;
    long httpCode = 404;
    uint32_t elapsedMs = 0;
    int32_t transferError = 0;
    _TResponseData body {nullptr, 0};
};

// Header lines in order, "Name: value".
using HeaderLines = std::vector<std::string>;

// Runs the exchange; the caller frees outcome.body.data (Pfree) whatever the result.
PostOutcome postExchange(ZetcommChannel& channel, std::atomic<int32_t>& status, ExchangeKind kind,
                         const HeaderLines& headers, const void* body, uint32_t bodyLength);

// A header value that goes on one line: refused when it holds CR or LF.
bool isHeaderSafe(const std::string& value);

// Ignored once per process: a peer that closes its socket must not end the engine.
void ignoreSigpipe();

} // namespace qivcomm
