/*
 * Holds what the requests of one manager have in common: the bound communication library, the
 * identity items and one open channel. Properties supply the library and its manager, a start then
 * opens the channel, and an exchange creates a request on it, adds the identity and the caller's
 * own items, starts it and reads the outcome. One lock covers these operations, so a property
 * change or a stop waits until a running exchange is done.
 */
#include "SampleManager.h"

#include "ResultCodes.h"

#include <cstring>

namespace Zetsrf {
namespace {

enum ManagerProperty : std::uint32_t {
    kLibrary = 1,
    kCommManager = 2,
    kMachineId = 3,
    kProductId = 4,
    kProductVersion = 5,
    kModule = 6,
    kClientProduct = 7,
};

} // namespace

bool readU32(const void* data, std::uint32_t length, std::uint32_t& value)
{
    // The length must be exactly four. On failure the value is left untouched, so the caller keeps
    // what it had.
    if (data == nullptr || length != sizeof value)
        return false;
    std::memcpy(&value, data, sizeof value);
    return true;
}

std::string textOf(const void* data, std::uint32_t length)
{
    const auto* text = static_cast<const char*>(data);
    // The search stops at length, so text without a NUL is taken whole: "ab\0cd" with length 5
    // gives "ab", and "abc" with length 3 gives "abc".
    const void* end = std::memchr(text, '\0', length);
    return std::string(text, end == nullptr ? length : static_cast<std::size_t>(static_cast<const char*>(end) - text));
}

std::vector<std::uint8_t> itemText(const std::string& text)
{
    return std::vector<std::uint8_t>(text.c_str(), text.c_str() + text.size() + 1);
}

std::uint32_t SampleManager::setProperty(std::uint32_t id, const void* data, std::uint32_t length)
{
    if (data == nullptr && length != 0)
        return ZET_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(lock_);
    // Identity items replace an earlier value of the same name.
    auto setIdentity = [this](const char* name, const std::string& text) {
        for (auto& item : identity_) {
            if (std::strcmp(item.first, name) == 0) {
                item.second = itemText(text);
                return;
            }
        }
        // Only the pointer to the name is kept, so it must outlive the manager; the names used
        // below are string literals.
        identity_.emplace_back(name, itemText(text));
    };
    try {
        std::uint32_t number = 0;
        switch (id) {
        case kLibrary:
            return hxengine::bindCommApi(textOf(data, length).c_str(), api_);
        case kCommManager:
            // The data holds the pointer itself, so its length must be that of a pointer.
            if (length != sizeof commManager_)
                return ZET_E_INVALID_PARAMETER;
            std::memcpy(&commManager_, data, sizeof commManager_);
            return ZET_OK;
        case kMachineId:
            setIdentity("MUID", textOf(data, length));
            return ZET_OK;
        case kProductId:
            if (!readU32(data, length, number))
                return ZET_E_INVALID_PARAMETER;
            setIdentity("IDProduct", std::to_string(number));
            return ZET_OK;
        case kProductVersion:
            setIdentity("Version", textOf(data, length));
            return ZET_OK;
        case kModule:
            setIdentity("IDModule", textOf(data, length));
            return ZET_OK;
        case kClientProduct:
            return readU32(data, length, clientProduct_) ? ZET_OK : ZET_E_INVALID_PARAMETER;
        default:
            return ZET_E_INVALID_PARAMETER;
        }
    } catch (const std::bad_alloc&) {
        return ZET_E_NO_MEMORY;
    }
}

std::uint32_t SampleManager::start()
{
    std::lock_guard<std::mutex> guard(lock_);
    // Starting twice keeps the channel that is already open.
    if (channel_ != nullptr)
        return ZET_OK;
    // Both the library and its manager must have been set before a start.
    if (!api_.bound() || commManager_ == nullptr)
        return ZET_E_INVALID_STATE;
    void* channel = nullptr;
    if (api_.createChannel(commManager_, &channel) != 0 || channel == nullptr)
        return ZET_E_FAIL;
    channel_ = channel;
    return ZET_OK;
}

void SampleManager::stop()
{
    // Waits for a running exchange, so the channel is not released under its request. Without a
    // channel this does nothing, which lets the destructor call it at any time.
    std::lock_guard<std::mutex> guard(lock_);
    if (channel_ != nullptr)
        api_.releaseChannel(channel_);
    channel_ = nullptr;
}

std::uint32_t SampleManager::addAll(void* request, const std::vector<CommItem>& items)
{
    for (const CommItem& item : items) {
        if (api_.addData(request, item.first, item.second.data(), static_cast<std::uint32_t>(item.second.size())) != 0)
            return ZET_E_INVALID_PARAMETER;
    }
    return ZET_OK;
}

// Only the first file's answer matters: a request carries one file.
void SampleManager::readAlreadyStored(void* request, ExchangeOutcome& outcome)
{
    std::uint32_t size = 0;
    // The first call passes no buffer, so it is expected to fail and to report the size needed. If
    // it succeeds or reports fewer than four bytes, the outcome stays without a flag.
    if (api_.getData(request, "AlreadyStored", nullptr, &size) != 0 && size >= sizeof(std::uint32_t)) {
        std::vector<std::uint8_t> flags(size);
        if (api_.getData(request, "AlreadyStored", flags.data(), &size) == 0) {
            std::memcpy(&outcome.alreadyStored, flags.data(), sizeof outcome.alreadyStored);
            outcome.hasStoredFlag = true;
        }
    }
}

std::uint32_t SampleManager::exchange(const std::vector<CommItem>& items, bool question, ExchangeOutcome& outcome)
{
    // The channel is used by one request at a time.
    std::lock_guard<std::mutex> guard(lock_);
    if (channel_ == nullptr)
        return ZET_E_INVALID_STATE;
    void* request = nullptr;
    if (api_.createRequest(channel_, &request) != 0 || request == nullptr)
        return ZET_E_FAIL;
    // From here on a failure skips the remaining steps but still reaches the release at the end.
    std::uint32_t result = addAll(request, identity_);
    if (result == ZET_OK)
        result = addAll(request, items);
    if (result == ZET_OK && api_.start(request, nullptr, nullptr) != 0)
        result = ZET_E_FAIL;
    if (result == ZET_OK) {
        // The outcome is written only after a successful start, so the caller must pass in a fresh
        // one.
        outcome.reasonCode = api_.getReasonCode(request);
        if (question)
            readAlreadyStored(request, outcome);
    }
    api_.releaseRequest(request);
    return result;
}

} // namespace Zetsrf
