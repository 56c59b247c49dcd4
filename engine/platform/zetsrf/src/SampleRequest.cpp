/*
 * Turns numbered properties into the named items of one request and hands them to the manager for
 * the exchange. A phase property chooses between asking and sending, and sending the request
 * stores the outcome, from which the reason code and the stored flag can then be read. The items
 * stay after a send, so the same request can be sent again with some of them changed.
 */
#include "SampleRequest.h"

#include "ResultCodes.h"

#include <cstring>

namespace Zetsrf {
namespace {

enum RequestProperty : std::uint32_t {
    kPhase = 1,
    kOrigin = 2,
    kTimeLimit = 3,
    kKept = 4,
    kFileMd5 = 5,
    kPacket = 6,
    kReasonCode = 7,
    kAlreadyStored = 8,
    kMd5 = 9,
};

enum Phase : std::uint32_t {
    kPhaseQuestion = 1,
    kPhaseSend = 2,
};

// With no buffer or one that is too small, the call fails but sets the length to 4, so a caller
// can ask for the size first.
std::uint32_t answerU32(std::uint32_t value, void* data, std::uint32_t* length)
{
    if (length == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (data == nullptr || *length < sizeof value) {
        *length = sizeof value;
        return ZET_E_INVALID_PARAMETER;
    }
    std::memcpy(data, &value, sizeof value);
    *length = sizeof value;
    return ZET_OK;
}

} // namespace

void SampleRequest::setItem(const char* name, std::vector<std::uint8_t> bytes)
{
    // Setting a name again replaces its bytes, so an item never goes out twice in one request.
    for (auto& item : items_) {
        if (std::strcmp(item.first, name) == 0) {
            item.second = std::move(bytes);
            return;
        }
    }
    items_.emplace_back(name, std::move(bytes));
}

std::uint32_t SampleRequest::setProperty(std::uint32_t id, const void* data, std::uint32_t length)
{
    if (data == nullptr && length != 0)
        return ZET_E_INVALID_PARAMETER;
    try {
        std::uint32_t number = 0;
        switch (id) {
        case kPhase:
            // Checked before anything changes, so a refused phase leaves the earlier one in force.
            if (!readU32(data, length, number) || (number != kPhaseQuestion && number != kPhaseSend))
                return ZET_E_INVALID_PARAMETER;
            question_ = number == kPhaseQuestion;
            // The sample service's functions: 3 asks whether a sample is wanted, 1 sends it.
            setItem("Function", itemText(question_ ? "3" : "1"));
            return ZET_OK;
        case kOrigin:
            if (!readU32(data, length, number))
                return ZET_E_INVALID_PARAMETER;
            setItem("VAZOrigin", itemText(std::to_string(number)));
            return ZET_OK;
        // The limit comes in thousandths and goes out in whole seconds: 1500 becomes 2, 2000 stays
        // 2, 1 becomes 1 and 0 stays 0.
        case kTimeLimit:
            if (!readU32(data, length, number))
                return ZET_E_INVALID_PARAMETER;
            // Rounded up, so that a limit under a second never becomes "no limit".
            setItem("timeout", itemText(std::to_string(number / 1000 + (number % 1000 != 0 ? 1 : 0))));
            return ZET_OK;
        case kKept:
            return readU32(data, length, kept_) ? ZET_OK : ZET_E_INVALID_PARAMETER;
        // The two MD5 properties are easily confused: this one fills "MD5Checksum", while kFileMd5
        // fills "MD5".
        case kMd5:
            setItem("MD5Checksum", itemText(textOf(data, length)));
            return ZET_OK;
        case kFileMd5:
            setItem("MD5", itemText(textOf(data, length)));
            return ZET_OK;
        case kPacket: {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            setItem("fichero", std::vector<std::uint8_t>(bytes, bytes + length));
            return ZET_OK;
        }
        default:
            return ZET_E_INVALID_PARAMETER;
        }
    } catch (const std::bad_alloc&) {
        return ZET_E_NO_MEMORY;
    }
}

std::uint32_t SampleRequest::getProperty(std::uint32_t id, void* data, std::uint32_t* length) const
{
    switch (id) {
    case kReasonCode:
        // The signed code is passed on bit for bit, so -1 reads as 0xFFFFFFFF. Before a successful
        // send there is none to give.
        return sent_ ? answerU32(static_cast<std::uint32_t>(outcome_.reasonCode), data, length) : ZET_E_NOT_FOUND;
    case kAlreadyStored:
        // Present only after a question whose answer carried the flag; a plain send never sets it.
        return outcome_.hasStoredFlag ? answerU32(outcome_.alreadyStored, data, length) : ZET_E_NOT_FOUND;
    default:
        return ZET_E_INVALID_PARAMETER;
    }
}

std::uint32_t SampleRequest::send()
{
    // Cleared first, so that after a failed send the previous answer cannot be read as the new
    // one.
    outcome_ = ExchangeOutcome{};
    sent_ = false;
    const std::uint32_t result = manager_.exchange(items_, question_, outcome_);
    sent_ = result == ZET_OK;
    return result;
}

} // namespace Zetsrf
