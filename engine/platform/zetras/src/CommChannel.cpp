/*
 * Binds the communication library at run time, opens one channel on the caller's manager and runs
 * query packets over it. open must succeed before exchange, which otherwise answers kMissing. Each
 * exchange uses a request of its own, and the destructor gives the channel back.
 */
#include "CommChannel.h"

#include "ResultCodes.h"

namespace Zetras {
namespace {

constexpr std::int32_t kBufferTooSmall = -249;
constexpr std::int32_t kFailure = -256;
constexpr std::int32_t kMissing = -246;
constexpr char kResponse[] = "RuvelaResponse";

} // namespace

CommChannel::~CommChannel()
{
    if (channel_ != nullptr)
        api_.releaseChannel(channel_);
}

std::uint32_t CommChannel::open(const char* library, void* manager)
{
    if (channel_ != nullptr)
        return ZET_OK;
    if (library == nullptr || *library == '\0' || manager == nullptr)
        return ZET_E_INVALID_STATE;
    hxengine::CommApi api;
    const std::uint32_t bound = hxengine::bindCommApi(library, api);
    if (bound != ZET_OK)
        return bound;
    void* channel = nullptr;
    if (api.createChannel(manager, &channel) != 0 || channel == nullptr)
        return ZET_E_FAIL;
    // Stored only once the channel exists, so a failed open leaves the object closed and open can
    // be called again.
    api_ = api;
    channel_ = channel;
    return ZET_OK;
}

std::int32_t CommChannel::exchange(const std::vector<std::uint8_t>& packet, std::vector<std::uint8_t>& response)
{
    response.clear();
    if (channel_ == nullptr || packet.empty())
        return kMissing;
    void* request = nullptr;
    std::int32_t r = api_.createRequest(channel_, &request);
    if (r != 0)
        return r;
    r = api_.addData(request, nullptr, packet.data(), static_cast<std::uint32_t>(packet.size()));
    if (r == 0)
        r = api_.start(request, nullptr, nullptr);
    if (r == 0)
        r = api_.getReasonCode(request);
    if (r == 0) {
        std::uint32_t length = 0;
        r = api_.getData(request, kResponse, nullptr, &length);
        // The first call passes no buffer to learn the length, so this code is the expected answer
        // and the second call fetches the data.
        if (r == kBufferTooSmall) {
            response.resize(length);
            r = api_.getData(request, kResponse, response.data(), &length);
        }
        // Trims the buffer to what was written; a length beyond the buffer counts as a failure.
        if (r == 0 && length <= response.size())
            response.resize(length);
        else if (r == 0)
            r = kFailure;
    }
    // Reached whatever step failed, so a created request is released on every path.
    api_.releaseRequest(request);
    return r;
}

} // namespace Zetras
