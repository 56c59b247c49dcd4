// Sample submission: ask the sample service whether it wants the file (by its MD5), and
// only then build the packet and upload it. Failures of the exchanges stay with the
// service; the caller hears only of what failed locally.
#include "Internal.h"

#include "zetalloc.h"
#include "zetutil.h"

#include <cstdio>
#include <cstring>

namespace {

// Runs two exchanges over two managers: a question through sampleInfoManager and, unless the
// service already has the file, an upload through sampleSendManager. Both requests take their
// shared properties from setCommon and differ in the phase and in what follows. A request is
// released by the function that created it, and upload also owns the packet. Once the question's
// request exists, QIVAPI_INT_SendFile returns ZET_OK whatever the exchanges or the packet give.
constexpr std::uint32_t kPropPhase = 1;
constexpr std::uint32_t kPropOrigin = 2;
constexpr std::uint32_t kPropTimeLimit = 3;
constexpr std::uint32_t kPropKept = 4;
constexpr std::uint32_t kPropFileMd5 = 5;
constexpr std::uint32_t kPropPacket = 6;
constexpr std::uint32_t kPropReason = 7;
constexpr std::uint32_t kPropStored = 8;
// The meaning depends on the phase: in the question this property carries the file's MD5, in the
// upload the packet's, while the file's moves to kPropFileMd5.
constexpr std::uint32_t kPropMd5 = 9;
constexpr std::uint32_t kPhaseQuestion = 1;
constexpr std::uint32_t kPhaseSend = 2;
constexpr std::uint32_t kTimeLimitMs = 15000;

std::int32_t setU32(void* request, std::uint32_t id, std::uint32_t value)
{
    return static_cast<std::int32_t>(zetsrf().ZETSRF_SetPropertyRequest(request, id, &value, sizeof value));
}

std::uint32_t getU32(void* request, std::uint32_t id, std::uint32_t* value)
{
    // The length goes in as the room in value, here 4 bytes, and is passed by address because the
    // call takes it that way.
    std::uint32_t length = sizeof *value;
    return zetsrf().ZETSRF_GetPropertyRequest(request, id, value, &length);
}

// Properties 2, 1, 3 and 4 of either request, each only after the one before succeeded.
std::int32_t setCommon(void* request, std::uint32_t origin, std::uint32_t phase)
{
    std::int32_t r = setU32(request, kPropOrigin, origin);
    r = r != 0 ? r : setU32(request, kPropPhase, phase);
    r = r != 0 ? r : setU32(request, kPropTimeLimit, kTimeLimitMs);
    return r != 0 ? r : setU32(request, kPropKept, 1);
}

// True when the service answered that it already has the file.
bool serviceHasIt(void* request)
{
    std::uint32_t reason = 0;
    std::uint32_t stored = 0;
    // The order matters: the properties are read only after the send succeeded. A failure at any
    // step gives false, which lets the sample go out.
    return zetsrf().ZETSRF_Send(request) == 0 && getU32(request, kPropReason, &reason) == 0
        && getU32(request, kPropStored, &stored) == 0 && stored != 0;
}

void upload(QivapiInstance* instance, QivapiItem* item, const QIVAPI_DETECTION_INFO* info, const char* fileMd5)
{
    const ZetsrfTable& s = zetsrf();
    void* packet = nullptr;
    std::uint32_t length = 0;
    char packetMd5[33] = {};
    // The sign alone is not enough: a configured signature folder gives a result other than a
    // failure but no packet, so the pointer is tested too.
    if (static_cast<std::int32_t>(QIVAPI_INT_CreateSendPacket(instance, item, info, &packet, &length)) < 0
        || packet == nullptr || CalculateMD5FromBuffer(packet, length, packetMd5) != ZET_OK) {
        Pfree(packet);
        return;
    }
    void* request = nullptr;
    if (static_cast<std::int32_t>(s.ZETSRF_CreateRequest(instance->sampleSendManager, &request)) >= 0) {
        std::int32_t r = setCommon(request, info->origin, kPhaseSend);
        // The 33 bytes are 32 hex digits and the terminator.
        r = r != 0 ? r : static_cast<std::int32_t>(s.ZETSRF_SetPropertyRequest(request, kPropMd5, packetMd5, 33));
        r = r != 0 ? r : static_cast<std::int32_t>(s.ZETSRF_SetPropertyRequest(request, kPropFileMd5, fileMd5, 33));
        r = r != 0 ? r : static_cast<std::int32_t>(s.ZETSRF_SetPropertyRequest(request, kPropPacket, packet, length));
        std::uint32_t reason = 0;
        if (r == 0 && s.ZETSRF_Send(request) == 0)
            getU32(request, kPropReason, &reason);
        s.ZETSRF_ReleaseRequest(request);
    }
    // The packet is freed after the request that was given its address is released, so the request
    // does not outlive the buffer.
    Pfree(packet);
}

} // namespace

QIVAPI_EXPORT ZETRESULT CalculateMD5FromBuffer(const void* buffer, std::uint32_t length, char* out)
{
    // An empty buffer is refused rather than given the digest of no data. out must hold 33 bytes.
    if (buffer == nullptr || length == 0 || out == nullptr)
        return ZET_E_FAIL;
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, buffer, length);
    unsigned char digest[16];
    MD5Final(digest, &context);
    for (int i = 0; i < 16; ++i)
        std::snprintf(out + 2 * i, 3, "%02X", digest[i]);
    return ZET_OK;
}

QIVAPI_EXPORT ZETRESULT QIVAPI_INT_SendFile(QivapiInstance* instance, QivapiItem* item,
                                            const QIVAPI_DETECTION_INFO* info)
{
    const ZetsrfTable& s = zetsrf();
    char fileMd5[33] = {};
    // instance and item are used without a null test, so the caller must pass both.
    if (info == nullptr || Packet_GetMD5(instance, item, fileMd5, sizeof fileMd5) != ZET_OK)
        return ZET_E_FAIL;
    void* request = nullptr;
    if (instance->sampleInfoManager == nullptr
        || static_cast<std::int32_t>(s.ZETSRF_CreateRequest(instance->sampleInfoManager, &request)) < 0)
        return ZET_E_FAIL;
    std::int32_t r = setCommon(request, info->origin, kPhaseQuestion);
    r = r != 0 ? r : static_cast<std::int32_t>(s.ZETSRF_SetPropertyRequest(request, kPropMd5, fileMd5, 33));
    // Only the service's "I have it" holds the sample back: a question that could not be
    // asked does not.
    const bool wanted = !(r == 0 && serviceHasIt(request));
    s.ZETSRF_ReleaseRequest(request);
    // Without a send manager the upload is left out and the result is still ZET_OK.
    if (wanted && instance->sampleSendManager != nullptr)
        upload(instance, item, info, fileMd5);
    return ZET_OK;
}
