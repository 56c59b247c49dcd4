// The exported calls: each one request (and for analyses and downloads the
// callbacks that come before its reply) on the instance's own connection. The
// reply to a file item's close is read at the instance's next call.
#include "Tivor/QivapiClient/QivapiClient.h"

#include "Channel.h"
#include "Endpoint.h"
#include "Log.h"
#include "Registry.h"
#include "SharedSegment.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Gives an exported call C linkage and default visibility, so it stays reachable by its plain name
// even when the library is built with hidden symbols.
#define QIVAPI_EXPORT extern "C" __attribute__((visibility("default")))

namespace Tivor::QivapiClient {
namespace {

using namespace QivapiWire;
using Bytes = std::vector<std::uint8_t>;

// These caps bound how much one message can make the client allocate. They are checked against the
// announced counts or lengths before any record is decoded.
constexpr std::uint32_t kMaxMalwarePerReport = 1024;
constexpr std::uint32_t kMaxReportText = 4097;
constexpr std::uint32_t kMaxUpdateRecords = 100000;
constexpr std::chrono::milliseconds kStopWait{2000};

// The instances whose callback this thread is running: a call on one of them
// would wait on itself.
thread_local std::vector<const Instance*> t_inCallback;

std::uintptr_t idOf(const void* handle)
{
    return reinterpret_cast<std::uintptr_t>(handle);
}

void* handleOf(std::uintptr_t id)
{
    return reinterpret_cast<void*>(id);
}

// Runs f on the instance behind clid, one thread at a time.
template <class F>
std::uint32_t onInstance(QIVAPI_CLID clid, F&& f)
{
    // The local pointer keeps the instance alive for the whole call, even if another thread
    // removes it from the registry meanwhile.
    const auto instance = Registry::get().find(idOf(clid));
    if (!instance)
        return QIVAPI_E_NO_SUCH_OBJECT;
    // This must come before the lock, which this thread already holds while its callback runs. The
    // list is per thread: other threads are not refused but wait their turn, and a callback may
    // still call into a different instance.
    if (std::find(t_inCallback.begin(), t_inCallback.end(), instance.get()) != t_inCallback.end())
        return QIVAPI_E_WRONG_STATE;
    std::lock_guard turn(instance->turn);
    // Replies still owed to earlier closes have to be read before a new request goes out, or the
    // next read would take one of them for its own answer. Settling can itself break the
    // connection, so the check of the channel comes after it.
    settleCloses(*instance);
    if (!instance->valid || !instance->channel.open()) {
        instance->valid = false;
        return kBroken;
    }
    const std::uint32_t result = f(*instance);
    // A break is permanent for the instance: its connection is never reopened, and later calls
    // return kBroken until the caller frees it and initialises a new one.
    if (!instance->channel.open())
        instance->valid = false;
    return result;
}

// One request on a connection of its own, for the calls that need no instance.
std::uint32_t shortExchange(std::uint32_t type, const Bytes& payload, Fits fits, Message& reply)
{
    // The connection lasts for this one exchange and is closed when the channel goes out of scope.
    // A return of 0 only says that a fitting reply arrived; the engine's own result is still
    // inside the payload, and the caller has to read it.
    Channel channel = connectToEngine();
    if (!channel.open())
        return kBroken;
    if (!channel.send(type, Id16{}, payload))
        return kBroken;
    return readReply(channel, type, fits, reply, Settings::replyLimit());
}

// A plain request on an instance whose reply is the u32 result alone.
std::uint32_t simpleRequest(Instance& instance, std::uint32_t type, const Bytes& payload)
{
    // Two kinds of failure share the return value: a broken exchange gives a code from readReply,
    // while a completed one gives whatever the daemon put in its reply. Only the first closes the
    // channel.
    if (!instance.channel.send(type, instance.clid, payload))
        return kBroken;
    Message reply;
    if (const auto r = readReply(instance.channel, type, Fits{kResultLength}, reply, Settings::replyLimit()); r != 0)
        return r;
    return getU32(reply.payload.data());
}

Bytes itemPayload(const Id16& id)
{
    return Bytes(id.begin(), id.end());
}

void answer(Instance& instance, std::uint32_t type, std::uint32_t value)
{
    std::uint8_t bytes[kAnswerLength];
    putU32(bytes, value);
    // A failed send is not reported here. It closes the channel, which the analysis loop checks
    // after each report and the download loop meets at its next receive.
    instance.channel.send(type, instance.clid, bytes);
}

// Marks the instance as busy on this thread for as long as a callback runs. The destructor removes
// the mark even if the callback leaves by an exception; scopes nest strictly, so the last entry is
// the right one to pop.
struct CallbackScope {
    explicit CallbackScope(const Instance& instance) { t_inCallback.push_back(&instance); }
    ~CallbackScope() { t_inCallback.pop_back(); }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
};

QIVAPI_MALWARE toRecord(const Malware& m)
{
    // Fields are assigned one at a time because the record is packed: CloudError, for one, sits at
    // offset 29, where a pointer to it would be misaligned.
    QIVAPI_MALWARE r{};
    r.Flags = m.typeFlags;
    r.Subclass = m.subclass;
    r.RecommendedAction = m.recommendedAction;
    r.DetectionId = m.detectionId;
    r.ActionPerformed = m.performedAction;
    r.MalwareType = m.detectionClass;
    r.MalwareSubType = m.detectionType;
    r.AnalyzedWithRuvela = m.cloudFlag;
    r.CloudError = m.cloudValue;
    r.IsStored = m.secondCloudFlag;
    r.MalwareId = m.extra1;
    r.TechnologyId = m.extra2;
    return r;
}

// Message 25: false when it does not fit its type.
bool preScanning(Instance& instance, std::uintptr_t item, const Message& m, QIVAPI_ANALYSIS_CALLBACK callback,
                 void* context)
{
    // The lower bound lets the fixed words be read without further checks, and the upper one caps
    // the text that follows them.
    if (m.payload.size() < PreScanning::kFixed || m.payload.size() > PreScanning::kFixed + kMaxReportText)
        return false;
    // The copy supplies a terminating NUL whether or not the daemon sent one. It lives only until
    // this function returns, so the callback must copy the path if it wants to keep it.
    std::string text(m.payload.begin() + PreScanning::kFixed, m.payload.end());
    QIVAPI_PRE_SCANNING_INFO info{};
    info.First = getU32(m.payload.data() + PreScanning::kFirstWord);
    info.Length = getU32(m.payload.data() + PreScanning::kItemLength);
    info.Property204 = getU32(m.payload.data() + PreScanning::kProperty204);
    info.Path = text.empty() ? nullptr : text.c_str();
    std::uint32_t result = 0;
    {
        CallbackScope scope(instance);
        // The callback gets a null clid, but the item handle is the one the caller passed in.
        // Whatever else it needs must come through context.
        result = callback(handleOf(0), handleOf(item), PreScanning::kCallbackKind, &info, context);
    }
    answer(instance, QIVAPI_CALLBACK_RESULT_ANSWER, result);
    return true;
}

// Message 21: false when it does not fit its type.
bool resultReport(Instance& instance, std::uintptr_t item, const Message& m, QIVAPI_ANALYSIS_CALLBACK callback,
                  void* context)
{
    if (m.payload.size() < Result::kFixed)
        return false;
    const std::uint8_t* p = m.payload.data();
    const std::uint32_t count = getU32(p + Result::kNumMalware);
    const std::uint32_t textLength = getU32(p + Result::kTextLength);
    // The counts are capped before they are multiplied, and the payload must then match to the
    // byte. Two detections with 30 bytes of text need exactly kFixed + 2 * kMalwareSize + 30
    // bytes; one more or one less is refused, so the reads below stay inside the payload.
    if (count > kMaxMalwarePerReport || textLength > kMaxReportText
        || m.payload.size() != Result::kFixed + std::size_t{kMalwareSize} * count + textLength)
        return false;
    std::vector<QIVAPI_MALWARE> records(count);
    for (std::uint32_t i = 0; i < count; ++i)
        records[i] = toRecord(decodeMalware(p + Result::kFixed + kMalwareSize * i));
    // One more byte than the text, so a text sent without its NUL still ends.
    std::vector<char> text(textLength + 1, '\0');
    std::memcpy(text.data(), p + Result::kFixed + kMalwareSize * count, textLength);
    QIVAPI_INFO_MALWARE info{};
    info.NumMalware = count;
    info.Malware = count != 0 ? records.data() : nullptr;
    info.Path = textLength != 0 ? text.data() : nullptr;
    info.PathLength = textLength;
    std::memcpy(info.MD5, p + Result::kMd5, sizeof info.MD5);
    std::uint32_t result = 0;
    {
        CallbackScope scope(instance);
        // The kind is passed on as the message gives it, unlike the pre-scanning report, whose
        // kind is a constant.
        result = callback(handleOf(0), handleOf(item), getU32(p + Result::kKind), &info, context);
    }
    answer(instance, QIVAPI_CALLBACK_RESULT_ANSWER, result);
    return true;
}

std::uint32_t analyse(Instance& instance, std::uintptr_t itemId, QIVAPI_ANALYSIS_CALLBACK callback, void* context)
{
    // Items are looked up in this instance's own map, so a handle opened on another instance is
    // refused here without asking the daemon.
    const auto it = instance.items.find(itemId);
    if (it == instance.items.end())
        return QIVAPI_E_NO_SUCH_OBJECT;
    if (!instance.channel.send(QIVAPI_ANTI_MALWARE_ANALYSIS, instance.clid, itemPayload(it->second.id)))
        return kBroken;
    const std::uint32_t largest = Result::kFixed + kMalwareSize * kMaxMalwarePerReport + kMaxReportText;
    // The daemon sends any number of reports before its final reply, and each must be answered in
    // turn. The limit starts anew with every receive: at the default 600000 ms, ten minutes of
    // silence end the analysis, but an analysis may last longer than that. Time spent in a
    // callback does not count.
    for (;;) {
        Message m;
        if (!instance.channel.receive(m, Settings::streamLimit(), largest)) {
            LOG4CPLUS_ERROR(logger(), "The engine stopped answering during an analysis");
            return kBroken;
        }
        bool fits = true;
        // A null callback makes any report count as unexpected, which ends the analysis with
        // kBroken and closes the connection. Callers that may receive reports therefore have to
        // pass one.
        if (m.header.type == QIVAPI_CALLBACK_PRE_SCANNING)
            fits = callback != nullptr && preScanning(instance, itemId, m, callback, context);
        else if (m.header.type == QIVAPI_CALLBACK_RESULT)
            fits = callback != nullptr && resultReport(instance, itemId, m, callback, context);
        else if (m.header.type == replyTo(QIVAPI_ANTI_MALWARE_ANALYSIS) && m.header.length == kResultLength)
            return getU32(m.payload.data());
        else if (m.header.type == QIVAPI_ERROR && m.header.length == kResultLength) {
            // Closing here makes onInstance mark the instance invalid, so this code is the last
            // one the daemon gives for it.
            instance.channel.close();
            return getU32(m.payload.data());
        } else
            fits = false;
        if (!fits) {
            LOG4CPLUS_ERROR(logger(), "Unexpected message " << m.header.type << " of " << m.header.length
                                                            << " bytes during an analysis");
            instance.channel.close();
            return kBroken;
        }
        if (!instance.channel.open())
            return kBroken;
    }
}

std::uint32_t download(Instance& instance, std::uint32_t kind, const INFO_UPDATE_QIVSIG& command,
                       QIVAPI_UPDATE_RESULT_BLOCK& block)
{
    // Sends the download request, then serves progress messages until the final reply brings the
    // result and the list of records. The payload starts zero-filled, so fields that are not set
    // go out as 0.
    Bytes payload(SetConfigClid::kLength, 0);
    putU32(payload.data() + SetConfigClid::kKind, kind);
    putU32(payload.data() + SetConfigClid::kCbSize, command.cbSize);
    putU32(payload.data() + SetConfigClid::kForceFull, command.ForceFullDownload);
    // The path may fill its whole array without a NUL; strnlen then stops at 4096 instead of
    // running into the next field.
    putText(payload.data() + SetConfigClid::kDestination, SetConfigClid::kDestinationSize,
            std::string_view(command.DestinationPath, strnlen(command.DestinationPath, sizeof command.DestinationPath)));
    if (!instance.channel.send(QIVAPI_SET_CONFIG_CLID, instance.clid, payload))
        return kBroken;
    // The final reply is two words, result and count, followed by up to kMaxUpdateRecords records.
    // The same object gives the size limit for receive and the length check below.
    const Fits replyFits{8, SetConfigClid::kRecordSize, kMaxUpdateRecords};
    for (;;) {
        Message m;
        if (!instance.channel.receive(m, Settings::streamLimit(), replyFits.largest())) {
            LOG4CPLUS_ERROR(logger(), "The engine stopped answering during a download");
            return kBroken;
        }
        if (m.header.type == QIVAPI_UPDATE_PROGRESS && m.header.length == Progress::kLength) {
            std::uint32_t result = 0;
            // Without a callback the progress is still answered, with 0, since each progress
            // message has its own answer on the stream.
            if (command.ProgressCallback != nullptr) {
                CallbackScope scope(instance);
                result = command.ProgressCallback(getU32(m.payload.data()), getU32(m.payload.data() + 4),
                                                  command.CallbackArgs);
            }
            answer(instance, QIVAPI_UPDATE_PROGRESS_ANSWER, result);
            continue;
        }
        if (m.header.type == QIVAPI_ERROR && m.header.length == kResultLength) {
            instance.channel.close();
            return getU32(m.payload.data());
        }
        const std::uint8_t* p = m.payload.data();
        // The order of the tests matters: the length check proves that at least 8 bytes are
        // present before the count at offset 4 is read. The count must then agree with the length,
        // so a reply of 8 + 3 * kRecordSize bytes has to announce 3.
        if (m.header.type != replyTo(QIVAPI_SET_CONFIG_CLID) || !replyFits(m.header.length)
            || getU32(p + 4) != (m.header.length - 8) / SetConfigClid::kRecordSize) {
            LOG4CPLUS_ERROR(logger(), "Unexpected message " << m.header.type << " of " << m.header.length
                                                            << " bytes during a download");
            instance.channel.close();
            return kBroken;
        }
        const std::uint32_t count = getU32(p + 4);
        // The records are packed: their pointers are set by assignment, never through
        // a pointer to a misaligned member.
        QIVAPI_UPDATE_RESULT* head = nullptr;
        QIVAPI_UPDATE_RESULT* last = nullptr;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* r = p + 8 + SetConfigClid::kRecordSize * i;
            // Each node is allocated here and belongs to the caller once the block is filled;
            // Qivapi_FreeConfigSys deletes it. Nodes are appended at the tail, which keeps the
            // daemon's order.
            auto* node = new QIVAPI_UPDATE_RESULT{static_cast<std::int32_t>(getU32(r)),
                                                  static_cast<std::int32_t>(getU32(r + 4)), getU32(r + 8), nullptr};
            if (last != nullptr)
                last->Next = node;
            else
                head = node;
            last = node;
        }
        block.First = head;
        block.Count = count;
        // The list is handed over whatever this result says, so a caller has to free the block
        // after a failure code too.
        return getU32(p);
    }
}

} // namespace
} // namespace Tivor::QivapiClient

using namespace Tivor::QivapiClient;
using namespace Tivor::QivapiWire;

// The argument is pasted after a stream operator, so it can be a whole chain of values joined by
// <<.
#define TRACE_ENTER(text) LOG4CPLUS_TRACE(logger(), "ENTER: " << text)
// Here the name must be a string literal, because it is joined to the literal before it.
#define TRACE_EXIT(name, result) LOG4CPLUS_TRACE(logger(), "EXIT(" << (result) << "): " name)

QIVAPI_EXPORT void QivapiClient_SetDaemonConfig(const char* iniPath)
{
    // A null path is stored as an empty one, which connectToEngine treats as not configured, so
    // passing null switches new connections off.
    Settings::setDaemonConfig(iniPath != nullptr ? iniPath : "");
}

QIVAPI_EXPORT void QivapiClient_SetTimeouts(uint32_t replyMs, uint32_t streamMs)
{
    Settings::setTimeouts(replyMs, streamMs);
}

QIVAPI_EXPORT uint32_t Qivapi_SetConfigDebug(uint32_t kind, void* value)
{
    TRACE_ENTER("Qivapi_SetConfigDebug(" << kind << ")");
    Bytes payload(SetConfigDebug::kMinLength, 0);
    putU32(payload.data() + SetConfigDebug::kKind, kind);
    // The meaning of value depends on the kind: for the log file path it points to text, for the
    // rest it is the number itself. A null path leaves the zero-filled area, which reads as empty
    // text.
    if (kind == QIVAPI_DEBUG_LOGFILE_PATH) {
        if (value != nullptr)
            putText(payload.data() + SetConfigDebug::kValue, SetConfigDebug::kValueSize, static_cast<const char*>(value));
    } else {
        // The pointer is never followed. A caller passing 3 cast to a pointer sends 3, and
        // anything above 32 bits is cut off.
        putU32(payload.data() + SetConfigDebug::kValue, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(value)));
    }
    Message reply;
    std::uint32_t result = shortExchange(QIVAPI_SET_CONFIG_DEBUG, payload, Fits{kResultLength}, reply);
    if (result == 0)
        result = getU32(reply.payload.data());
    TRACE_EXIT("Qivapi_SetConfigDebug", result);
    return result;
}

QIVAPI_EXPORT uint32_t Qivapi_SetConfigSystem(uint32_t kind, void* data, uint32_t* size)
{
    // The proxy record holds a password: only its kind and size are traced.
    TRACE_ENTER("Qivapi_SetConfigSystem(" << kind << "," << (size != nullptr ? *size : 0) << ")");
    Bytes payload(SetConfigSystem::kMinLength, 0);
    putU32(payload.data() + SetConfigSystem::kKind, kind);
    const std::uint32_t given = size != nullptr ? *size : 0;
    putU32(payload.data() + SetConfigSystem::kSize, given);
    // The copy stops one byte short of the area, so its last byte stays 0 and text that fills it
    // still ends. The size field keeps the caller's full figure even when the data is cut.
    if (data != nullptr)
        std::memcpy(payload.data() + SetConfigSystem::kData, data,
                    std::min<std::size_t>(given, SetConfigSystem::kMinLength - SetConfigSystem::kData - 1));
    std::uint32_t result = 0;
    if (kind == QIVAPI_SYSTEM_STOP) {
        // The daemon stops without a reply: done once it has closed, or after a while.
        Channel channel = connectToEngine();
        // Success here means that the request was sent. The outcome of the wait is not used, so
        // the call returns 0 even when the daemon has not closed within kStopWait.
        if (!channel.open() || !channel.send(QIVAPI_SET_CONFIG_SYSTEM, Id16{}, payload))
            result = kBroken;
        else
            channel.waitForClose(kStopWait);
    } else {
        Message reply;
        result = shortExchange(QIVAPI_SET_CONFIG_SYSTEM, payload, Fits{SetConfigSystem::kReplyLength}, reply);
        if (result == 0) {
            result = getU32(reply.payload.data());
            // The size is taken from any fitting reply, including one whose result is an error,
            // but stays untouched when the exchange itself failed.
            if (size != nullptr)
                *size = getU32(reply.payload.data() + 4);
        }
    }
    TRACE_EXIT("Qivapi_SetConfigSystem", result);
    return result;
}

QIVAPI_EXPORT uint32_t Qivapi_GetConfigSystem(uint32_t kind, void* data, uint32_t* size)
{
    TRACE_ENTER("Qivapi_GetConfigSystem(" << kind << "," << (size != nullptr ? *size : 0) << ")");
    if (data == nullptr || size == nullptr)
        return ZET_E_INVALID_STATE;
    Bytes payload(GetConfigSystem::kMinLength, 0);
    putU32(payload.data() + GetConfigSystem::kKind, kind);
    putU32(payload.data() + GetConfigSystem::kSize, *size);
    // The area is fixed from the caller's size before that size is overwritten, and it bounds both
    // copies. With *size at 16, at most 16 bytes are read from or written to the buffer, however
    // large a record the reply announces.
    const std::size_t area = std::min<std::size_t>(*size, GetConfigSystem::kDataSize);
    // The buffer is input as well: its present contents travel with the request, so the caller
    // should fill or clear it first.
    std::memcpy(payload.data() + GetConfigSystem::kData, data, area);
    Message reply;
    std::uint32_t result =
        shortExchange(QIVAPI_GET_CONFIG_SYSTEM, payload, Fits{GetConfigSystem::kReplyLength}, reply);
    if (result == 0) {
        result = getU32(reply.payload.data() + GetConfigSystem::kReplyResult);
        if (result == 0)
            std::memcpy(data, reply.payload.data() + GetConfigSystem::kReplyData, area);
        // For the version kind *size keeps the value the caller gave; for the others it becomes
        // the size in the reply, on an error result too.
        if (kind != QIVAPI_SYSTEM_INFO_VERSION)
            *size = getU32(reply.payload.data() + GetConfigSystem::kReplySize);
    }
    TRACE_EXIT("Qivapi_GetConfigSystem", result);
    return result;
}

QIVAPI_EXPORT uint32_t Qivapi_InitializeAntiMalwareSystem(const char* path, uint32_t flags, QIVAPI_CLID* clid)
{
    TRACE_ENTER("Qivapi_InitializeAntiMalwareSystem(" << (path != nullptr ? path : "") << "," << flags << ")");
    if (path == nullptr || clid == nullptr)
        return ZET_E_INVALID_STATE;
    *clid = nullptr;
    Registry::get().dropHungUp();
    // The instance is not yet registered, so no other thread can reach it and no lock is needed.
    // On an early return it is destroyed together with its connection.
    auto instance = std::make_shared<Instance>();
    instance->channel = connectToEngine();
    if (!instance->channel.open())
        return kBroken;
    Bytes payload(Init::kLength, 0);
    putText(payload.data() + Init::kPath, Init::kPathSize, path);
    putU32(payload.data() + Init::kFlags, flags);
    Message reply;
    std::uint32_t result = kBroken;
    if (instance->channel.send(QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM, Id16{}, payload))
        result = readReply(instance->channel, QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM, Fits{kResultLength}, reply,
                           Settings::replyLimit());
    if (result == 0)
        result = getU32(reply.payload.data());
    // The id for the free request comes from the reply's header, because the instance has not been
    // given one yet. If the exchange broke, the channel is already closed and nothing is sent. The
    // caller's handle stays null.
    if (result != 0) {
        // The daemon registers the instance even when the engine refused it: free
        // it, without waiting for a reply that an engine without an instance
        // never sends.
        if (instance->channel.open())
            instance->channel.send(QIVAPI_FREE_ANTI_MALWARE_SYSTEM, reply.header.clid, {});
        TRACE_EXIT("Qivapi_InitializeAntiMalwareSystem", result);
        return result;
    }
    // The daemon's id arrives in the header of the reply, not in its payload. It is set before the
    // instance is registered, because from then on other threads may use it; the caller receives
    // the registry's id instead.
    instance->clid = reply.header.clid;
    *clid = handleOf(Registry::get().add(std::move(instance)));
    TRACE_EXIT("Qivapi_InitializeAntiMalwareSystem", result);
    return 0;
}

QIVAPI_EXPORT uint32_t Qivapi_IsValidClid(QIVAPI_CLID clid)
{
    TRACE_ENTER("Qivapi_IsValidClid(" << clid << ")");
    // An unknown handle is refused locally, but a known one still costs a round trip, so the
    // answer also covers the state of the connection.
    const std::uint32_t result = onInstance(clid, [](Instance& instance) {
        return simpleRequest(instance, QIVAPI_IS_VALID_CLID, {});
    });
    TRACE_EXIT("Qivapi_IsValidClid", result);
    return result;
}

QIVAPI_EXPORT uint32_t Qivapi_FreeAntiMalwareSystem(QIVAPI_CLID clid)
{
    TRACE_ENTER("Qivapi_FreeAntiMalwareSystem(" << clid << ")");
    // The steps of onInstance are repeated here by hand because the cleanup has to run even when
    // the connection is already broken, a case in which onInstance would return early.
    const auto instance = Registry::get().find(idOf(clid));
    if (!instance)
        return QIVAPI_E_NO_SUCH_OBJECT;
    if (std::find(t_inCallback.begin(), t_inCallback.end(), instance.get()) != t_inCallback.end())
        return QIVAPI_E_WRONG_STATE;
    // Removal comes before the lock: new calls no longer find the instance, while the one in
    // progress finishes first. A thread that had found it and was waiting for its turn then sees
    // it invalid and gets kBroken.
    Registry::get().remove(idOf(clid));
    std::lock_guard turn(instance->turn);
    settleCloses(*instance);
    std::uint32_t result = kBroken;
    if (instance->valid && instance->channel.open())
        result = simpleRequest(*instance, QIVAPI_FREE_ANTI_MALWARE_SYSTEM, {});
    // The daemon closed the instance's items with it; their segments go here.
    for (auto& [id, item] : instance->items)
        removeSegment(item.segment);
    // A second thread that found the instance before its removal may still get here; with the map
    // empty it has no segment left to remove.
    instance->items.clear();
    instance->channel.close();
    instance->valid = false;
    TRACE_EXIT("Qivapi_FreeAntiMalwareSystem", result);
    return result;
}

QIVAPI_EXPORT uint32_t Qivapi_SetConfigAnalysis(QIVAPI_CLID clid, uint32_t functionality, uint32_t option,
                                                uint32_t value)
{
    TRACE_ENTER("Qivapi_SetConfigAnalysis(" << clid << "," << functionality << "," << option << "," << value << ")");
    const std::uint32_t result = onInstance(clid, [&](Instance& instance) {
        Bytes payload(SetConfigAnalysis::kLength, 0);
        putU32(payload.data() + SetConfigAnalysis::kFunctionality, functionality);
        putU32(payload.data() + SetConfigAnalysis::kOption, option);
        putU32(payload.data() + SetConfigAnalysis::kValue, value);
        return simpleRequest(instance, QIVAPI_SET_CONFIG_ANALYSIS, payload);
    });
    TRACE_EXIT("Qivapi_SetConfigAnalysis", result);
    return result;
}

QIVAPI_EXPORT uint32_t Qivapi_OpenItem(QIVAPI_CLID clid, INFO_ITEM* info, QIVAPI_ITEM* item)
{
    TRACE_ENTER("Qivapi_OpenItem(" << clid << "," << (info != nullptr ? info->Type : 0) << ")");
    if (info == nullptr || item == nullptr)
        return ZET_E_INVALID_STATE;
    *item = nullptr;
    const std::uint32_t result = onInstance(clid, [&](Instance& instance) -> std::uint32_t {
        Bytes payload(OpenItem::kLength, 0);
        putU32(payload.data() + OpenItem::kType, info->Type);
        putU32(payload.data() + OpenItem::kItemFormat, info->ItemFormat);
        Item opened;
        // Only these two types fill in more of the request. For any other, type and format go out
        // alone and the daemon decides.
        if (info->Type == QIVAPI_ITEM_FILE) {
            const INFO_FILE& file = info->ItemData.InfoFile;
            putU32(payload.data() + OpenItem::kFileCbSize, file.cbSize);
            putText(payload.data() + OpenItem::kFilePath, OpenItem::kFilePathSize,
                    std::string_view(file.Path, strnlen(file.Path, sizeof file.Path)));
            putText(payload.data() + OpenItem::kFileMode, OpenItem::kFileModeSize,
                    std::string_view(file.Mode, strnlen(file.Mode, sizeof file.Mode)));
        } else if (info->Type == QIVAPI_ITEM_BUFFER) {
            const INFO_BUFFER& buffer = info->ItemData.InfoBuffer;
            // An empty buffer may be null; a null pointer with a size is refused before anything
            // is created.
            if (buffer.Buffer == nullptr && buffer.Size != 0)
                return ZET_E_INVALID_STATE;
            std::uint32_t key = 0;
            opened.segment = createSegment(buffer.Buffer, buffer.Size, key);
            if (opened.segment < 0) {
                LOG4CPLUS_ERROR(logger(), "Cannot create a shared segment of " << buffer.Size << " bytes");
                return ZET_E_FAIL;
            }
            // The daemon gets the segment's key and size, not the bytes themselves, so the segment
            // has to outlive the open and is recorded with the item.
            putU32(payload.data() + OpenItem::kBufferSize, buffer.Size);
            putU32(payload.data() + OpenItem::kShmKey, key);
        }
        Message reply;
        std::uint32_t r = kBroken;
        if (instance.channel.send(QIVAPI_OPEN_ITEM, instance.clid, payload))
            r = readReply(instance.channel, QIVAPI_OPEN_ITEM, Fits{OpenItem::kReplyLength}, reply,
                          Settings::replyLimit());
        if (r == 0)
            r = getU32(reply.payload.data());
        // Until the item is in the map nothing else knows of the segment, so a failed open has to
        // remove it here or it would be left behind.
        if (r != 0) {
            removeSegment(opened.segment);
            return r;
        }
        // The reply holds the result in its first four bytes and the daemon's id for the item
        // after them. The caller gets a number from the registry instead, and the map ties the two
        // together.
        std::copy_n(reply.payload.begin() + 4, kIdSize, opened.id.begin());
        const std::uintptr_t id = Registry::get().newItemId();
        instance.items.emplace(id, opened);
        *item = handleOf(id);
        return 0;
    });
    TRACE_EXIT("Qivapi_OpenItem", result);
    return result;
}

QIVAPI_EXPORT uint32_t Qivapi_AntiMalwareAnalysis(QIVAPI_CLID clid, QIVAPI_ITEM item,
                                                  QIVAPI_ANALYSIS_CALLBACK callback, void* context)
{
    TRACE_ENTER("Qivapi_AntiMalwareAnalysis(" << clid << "," << item << ")");
    // The instance's turn is held for the whole analysis, callbacks included. Calls from other
    // threads on the same instance wait until it ends, so parallel analyses need an instance each.
    const std::uint32_t result = onInstance(clid, [&](Instance& instance) {
        return analyse(instance, idOf(item), callback, context);
    });
    TRACE_EXIT("Qivapi_AntiMalwareAnalysis", result);
    return result;
}

QIVAPI_EXPORT uint32_t Qivapi_CloseItem(QIVAPI_CLID clid, QIVAPI_ITEM* item)
{
    TRACE_ENTER("Qivapi_CloseItem(" << clid << "," << (item != nullptr ? *item : nullptr) << ")");
    if (item == nullptr)
        return ZET_E_INVALID_STATE;
    const std::uint32_t result = onInstance(clid, [&](Instance& instance) -> std::uint32_t {
        const auto it = instance.items.find(idOf(*item));
        if (it == instance.items.end())
            return QIVAPI_E_NO_SUCH_OBJECT;
        // A copy is needed because erasing the entry invalidates the iterator, while the id and
        // the segment are used afterwards.
        const Item closing = it->second;
        // The entry goes before the daemon is asked, so the handle is spent even if the request
        // fails and cannot be closed twice.
        instance.items.erase(it);
        *item = nullptr;
        // A file item's reply is read at the instance's next call, so that the daemon closes
        // it while the caller goes on; a buffer's segment goes only once the daemon let it go.
        if (closing.segment < 0) {
            if (!instance.channel.send(QIVAPI_CLOSE_ITEM, instance.clid, itemPayload(closing.id)))
                return kBroken;
            // The count says how many close replies are still on the stream. Without it the next
            // request would read one of them, find the wrong type and close the connection. The 0
            // below therefore means only that the request was sent.
            ++instance.owedCloses;
            return 0u;
        }
        const std::uint32_t r = simpleRequest(instance, QIVAPI_CLOSE_ITEM, itemPayload(closing.id));
        // The segment is removed whatever the result, as its entry is already gone and no later
        // call could find it.
        removeSegment(closing.segment);
        return r;
    });
    TRACE_EXIT("Qivapi_CloseItem", result);
    return result;
}

QIVAPI_EXPORT uint32_t Qivapi_SendFile(QIVAPI_CLID clid, QIVAPI_ITEM item, QIVAPI_DETECTION_INFO* info)
{
    TRACE_ENTER("Qivapi_SendFile(" << clid << "," << item << ")");
    if (info == nullptr)
        return ZET_E_INVALID_STATE;
    const std::uint32_t result = onInstance(clid, [&](Instance& instance) -> std::uint32_t {
        const auto it = instance.items.find(idOf(item));
        if (it == instance.items.end())
            return QIVAPI_E_NO_SUCH_OBJECT;
        Bytes payload(SendFile::kMinLength, 0);
        std::copy(it->second.id.begin(), it->second.id.end(), payload.begin() + SendFile::kItemId);
        // The record is copied whole, all 8200 bytes as laid out in the header, so a change to the
        // struct changes the message.
        std::memcpy(payload.data() + SendFile::kDetectionInfo, info, sizeof *info);
        return simpleRequest(instance, QIVAPI_SEND_FILE, payload);
    });
    TRACE_EXIT("Qivapi_SendFile", result);
    return result;
}

QIVAPI_EXPORT uint32_t Qivapi_SetConfigClid(QIVAPI_CLID clid, uint32_t kind, void* data, void* result)
{
    TRACE_ENTER("Qivapi_SetConfigClid(" << clid << "," << kind << ")");
    auto* command = static_cast<INFO_UPDATE_QIVSIG*>(data);
    auto* block = static_cast<QIVAPI_UPDATE_RESULT_BLOCK*>(result);
    if (command == nullptr || block == nullptr)
        return ZET_E_INVALID_STATE;
    if (kind != QIVAPI_CLID_UPDATE_QIVSIG && kind != QIVAPI_CLID_UPDATE_SWITCH_QIVSIG)
        return ZET_E_ACCESS_DENIED;
    // Arguments that were refused above leave the block untouched; from here on a failure leaves
    // an empty list, which can be freed like any other. An earlier list must be freed before the
    // block is used again, since its pointer is overwritten.
    block->Count = 0;
    block->First = nullptr;
    const std::uint32_t r =
        onInstance(clid, [&](Instance& instance) { return download(instance, kind, *command, *block); });
    TRACE_EXIT("Qivapi_SetConfigClid", r);
    return r;
}

QIVAPI_EXPORT uint32_t Qivapi_FreeConfigSys(void* result)
{
    auto* block = static_cast<QIVAPI_UPDATE_RESULT_BLOCK*>(result);
    if (block == nullptr)
        return ZET_E_INVALID_STATE;
    for (QIVAPI_UPDATE_RESULT* node = block->First; node != nullptr;) {
        // The link has to be read before its node is deleted. Clearing the block afterwards lets a
        // second call on it find an empty list and do nothing.
        QIVAPI_UPDATE_RESULT* next = node->Next;
        delete node;
        node = next;
    }
    block->First = nullptr;
    block->Count = 0;
    return 0;
}

QIVAPI_EXPORT uint32_t Qivapi_GetConfigClid(QIVAPI_CLID clid, uint32_t kind, void* data)
{
    TRACE_ENTER("Qivapi_GetConfigClid(" << clid << "," << kind << ")");
    auto* query = static_cast<QIVAPI_CLID_INFO_IEXM*>(data);
    if (kind != QIVAPI_CLID_INFO_IEXM_KIND)
        return ZET_E_ACCESS_DENIED;  // the daemon answers no other kind
    if (query == nullptr || (query->NumIEXM != 0 && query->IEXM == nullptr))
        return ZET_E_INVALID_STATE;
    const std::uint32_t count = query->NumIEXM;
    // The cap is applied before the length is worked out, so it bounds both the request and the
    // reply. A count of 0 passes, even with a null array.
    if (count > kMaxIexmEntries)
        return ZET_E_INVALID_STATE;
    const std::uint32_t result = onInstance(clid, [&](Instance& instance) -> std::uint32_t {
        const auto length = static_cast<std::uint32_t>(GetConfigClid::lengthFor(count));
        Bytes payload(length, 0);
        putU32(payload.data() + GetConfigClid::kKind, kind);
        putU32(payload.data() + GetConfigClid::kCount, count);
        // Only the ids are filled in; the space for each name goes out as zeros. The reply has the
        // same layout and length, which is why it is checked against the request's own length.
        for (std::uint32_t i = 0; i < count; ++i)
            putU32(payload.data() + GetConfigClid::kEntries + GetConfigClid::kEntrySize * i, query->IEXM[i].DetectionId);
        if (!instance.channel.send(QIVAPI_GET_CONFIG_CLID, instance.clid, payload))
            return kBroken;
        Message reply;
        if (const auto r = readReply(instance.channel, QIVAPI_GET_CONFIG_CLID, Fits{length}, reply,
                                     Settings::replyLimit());
            r != 0)
            return r;
        // Names are matched to entries by position alone, so a reply for another number of entries
        // cannot be used and the stream is given up.
        if (getU32(reply.payload.data() + GetConfigClid::kCount) != count) {
            instance.channel.close();
            return kBroken;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* entry = reply.payload.data() + GetConfigClid::kEntries + GetConfigClid::kEntrySize * i;
            // At most kNameSize - 1 characters are taken, and the array is cleared before the
            // copy, so a short name leaves no remains of an older one. That limit must stay within
            // the 64 characters MalwareName can hold besides its NUL.
            const std::string name = getText(entry + 4, GetConfigClid::kNameSize - 1);
            std::memset(query->IEXM[i].MalwareName, 0, sizeof query->IEXM[i].MalwareName);
            std::memcpy(query->IEXM[i].MalwareName, name.data(), name.size());
        }
        // The names have been written by now even if this result is an error, so the caller should
        // look at the result before using them.
        return getU32(reply.payload.data());
    });
    TRACE_EXIT("Qivapi_GetConfigClid", result);
    return result;
}
