// A stand-in for the communication library: every item a request is given is recorded as
// "name=value" (binary items by their size), and the answers of the exchange are
// scripted. The test reaches the record and the script by name. Its managers are tokens,
// so that the engine API can also run its cloud set-up over it.
#include <cstdint>
#include <cstring>
#include <string>

// Every exported function works on one set of globals. Some calls append a line to a single text,
// while the results of a start, a reason query and a data query come from values set beforehand
// through HXCOMM_Script. Channel and request handles are the addresses of two static ints, so
// nothing is kept per handle and two requests write into the same text. A test scripts first, lets
// the channel make its calls, then reads the text back.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string g_record;
int32_t g_startResult = 0;
int32_t g_reasonCode = 0;
uint32_t g_stored[2] = {};
uint32_t g_storedCount = 0;
int g_channel = 0;
int g_request = 0;

void note(const std::string& line)
{
    g_record += line;
    g_record += '\n';
}

// The last byte must be the terminator and all bytes before it 0x20 to 0x7E. A zero inside the
// item fails too, so CommAddData can treat an accepted item as a C string without losing part of
// it. A lone terminator passes and is noted as "name=".
bool printable(const uint8_t* data, uint32_t length)
{
    if (length == 0 || data[length - 1] != '\0')
        return false;
    for (uint32_t i = 0; i + 1 < length; ++i) {
        if (data[i] < 0x20 || data[i] > 0x7E)
            return false;
    }
    return true;
}

} // namespace

EXPORT const char* HXCOMM_Record()
{
    // The pointer is into the live string: the next noted line or script call can invalidate it,
    // so callers copy the text.
    return g_record.c_str();
}

EXPORT void HXCOMM_Script(int32_t startResult, int32_t reasonCode, uint32_t storedCount, uint32_t first)
{
    // Scripting also empties the record, which drops lines noted earlier in the same test. The
    // array holds two words, so storedCount may be at most 2; a count of 2 answers {first, 0}.
    g_record.clear();
    g_startResult = startResult;
    g_reasonCode = reasonCode;
    g_storedCount = storedCount;
    g_stored[0] = first;
    g_stored[1] = 0;
}

EXPORT int32_t CommInitLibrary()
{
    return 0;
}

EXPORT int32_t CommReleaseLibrary()
{
    return 0;
}

EXPORT int32_t CommCreateManager(int32_t system, void** manager)
{
    static int managers[3];
    if (manager == nullptr || system < 0 || system > 2)
        return -246;
    *manager = &managers[system];
    return 0;
}

EXPORT int32_t CommSetUrl(void* manager, const char* url)
{
    return manager != nullptr && url != nullptr ? 0 : -246;
}

EXPORT int32_t CommSetProxy(void* manager, const char* proxy)
{
    return manager != nullptr && proxy != nullptr ? 0 : -246;
}

EXPORT int32_t CommReleaseManager(void* manager)
{
    return manager != nullptr ? 0 : -246;
}

EXPORT int32_t CommCreateChannel(void* manager, void** channel)
{
    if (manager == nullptr)
        return -246;
    note("channel");
    *channel = &g_channel;
    return 0;
}

EXPORT int32_t CommReleaseChannel(void*)
{
    note("release channel");
    return 0;
}

EXPORT int32_t CommCreateRequest(void* channel, void** request)
{
    if (channel != &g_channel)
        return -246;
    *request = &g_request;
    return 0;
}

EXPORT int32_t CommReleaseRequest(void*)
{
    note("release request");
    return 0;
}

EXPORT int32_t CommAddData(void*, const char* name, const void* data, uint32_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (printable(bytes, length))
        note(std::string(name) + "=" + reinterpret_cast<const char*>(bytes));
    else
        note(std::string(name) + "=<" + std::to_string(length) + " bytes>");
    return 0;
}

EXPORT int32_t CommStart(void*, void (*)(void*, void*), void*)
{
    note("start");
    return g_startResult;
}

EXPORT int32_t CommGetReasonCode(void*)
{
    return g_reasonCode;
}

EXPORT int32_t CommGetData(void*, const char* name, void* buffer, uint32_t* length)
{
    if (std::strcmp(name, "AlreadyStored") != 0)
        return -247;
    // The size can be asked for first: with a count of 2, a null buffer or a length below 8 gets
    // -249 and 8 in *length.
    const uint32_t needed = 4 * g_storedCount;
    if (buffer == nullptr || *length < needed) {
        *length = needed;
        return -249;
    }
    std::memcpy(buffer, g_stored, needed);
    *length = needed;
    return 0;
}
