/*
 * Turns client messages into calls on the scanning engine and sends the results back. ProcessMsg
 * picks a handler by message type; a handler typically reads and checks the payload, calls the
 * engine and replies. Two kinds of outcome stay apart: engine results travel to the client in the
 * reply, while a nonzero return tells the caller that the message itself could not be served.
 * Opened items live in a locked map as shared pointers, so an analysis can outlast a close.
 * Initialise must come first for the requests that check the state, and during an analysis the
 * engine's callback reads further messages from the same connection.
 */
#include "QivapiCLID.h"

#include "QivapiLogger.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include <sys/random.h>
#include <unistd.h>

namespace Tivor::QivapiServer {

using namespace QivapiWire;

// Collects 16 random bytes, asking again for the remainder because getrandom may deliver fewer
// than requested. Only a positive count moves the position, so the bytes already filled are kept.
QivapiWire::Id16 randomId()
{
    Id16 id{};
    std::size_t done = 0;
    while (done < id.size()) {
        const ssize_t got = ::getrandom(id.data() + done, id.size() - done, 0);
        if (got > 0)
            done += static_cast<std::size_t>(got);
    }
    // Marks the id as a version 4 UUID: the high half of byte 6 becomes 4 (0xAB turns into 0x4B)
    // and the top two bits of byte 8 become 10 (0xFF turns into 0xBF, 0x12 into 0x92). The other
    // 122 bits stay random.
    id[6] = static_cast<std::uint8_t>((id[6] & 0x0F) | 0x40);
    id[8] = static_cast<std::uint8_t>((id[8] & 0x3F) | 0x80);
    return id;
}

// Follows the system clock, so the value can jump or step back when the clock is set; it is not a
// measure of elapsed time.
std::int64_t wallSeconds()
{
    return static_cast<std::int64_t>(::time(nullptr));
}

namespace {

// Reads kIdSize bytes without a check of its own. The caller must have made sure that the payload
// holds them.
Id16 idAt(const std::uint8_t* bytes)
{
    Id16 id;
    std::copy(bytes, bytes + kIdSize, id.begin());
    return id;
}

} // namespace

// ---- Items --------------------------------------------------------------------

ZETRESULT SERVER_ITEM_T::close()
{
    if (handle == nullptr)
        return ZET_OK;
    // The engine gets the address of the handle, and the handle is cleared here whatever it
    // answers, so the destructor does not close the same item a second time. When the engine
    // refuses, the mapping stays attached until the destructor runs.
    const ZETRESULT r = engine().CloseItem(engineHandle, &handle);
    handle = nullptr;
    if (r == ZET_OK && type == kItemBuffer)
        close_shared_mem(mapping);
    return r;
}

// Runs when the last shared pointer goes, which may be the map's, a handler's or a running
// analysis's. The mapping is released after the engine item, since the engine may use the buffer
// until CloseItem returns. It is also released when close() has already done so or nothing was
// attached, so close_shared_mem has to accept an empty mapping.
SERVER_ITEM_T::~SERVER_ITEM_T()
{
    if (handle != nullptr)
        engine().CloseItem(engineHandle, &handle);
    close_shared_mem(mapping);
}

// ---- Instance -----------------------------------------------------------------

QivapiCLID::QivapiCLID()
    : m_id(randomId())
    , m_lastActivity(wallSeconds())
{
}

// Frees what is left when the client never sent a free request or onFree put it off. Items go
// before the engine instance because closing an item needs the instance's handle. With no handle
// there is no engine instance to free.
QivapiCLID::~QivapiCLID()
{
    if (m_handle == nullptr)
        return;
    {
        std::lock_guard lock(m_itemsLock);
        m_items.clear();  // each item closes itself and detaches its buffer
    }
    engine().FreeAntiMalwareSystem(m_handle);
    m_handle = nullptr;
}

// Hands out a shared pointer copied under the lock, so the item stays valid for the caller even if
// another request removes it from the map a moment later. With remove set, the id is unknown from
// then on and the caller holds what the map held. An unknown id gives a null pointer.
std::shared_ptr<SERVER_ITEM_T> QivapiCLID::findItem(const Id16& id, bool remove)
{
    std::lock_guard lock(m_itemsLock);
    const auto it = m_items.find(id);
    if (it == m_items.end())
        return nullptr;
    auto item = it->second;
    if (remove)
        m_items.erase(it);
    return item;
}

// Puts the instance's own identifier on each message, callbacks and progress reports included, and
// returns the outcome of the write.
std::uint32_t QivapiCLID::SendResponse(Connection& conn, std::uint32_t type, std::uint16_t format,
                                       const void* payload, std::size_t length)
{
    return SendMessage(conn.fd, type, format, m_id, payload, length);
}

// Sends a reply that consists of the result word alone. It returns OK even when that result is an
// engine error, so a handler can end with it and the connection goes on.
std::uint32_t QivapiCLID::replyResult(Connection& conn, std::uint32_t requestType, ZETRESULT result)
{
    std::uint8_t payload[kResultLength];
    putU32(payload, result);
    SendResponse(conn, replyTo(requestType), kFormatPlain, payload, sizeof payload);
    return QIVAPI_SERVER_OK;  // a failed write is noticed by the next read
}

// Reads the whole payload when the header's length is at most maxLength; a longer
// one is read and dropped without allocating it and counts as a wrong length. The
// buffer carries one extra zero byte so a text at its end is always terminated.
std::uint32_t QivapiCLID::readPayload(Connection& conn, const MsgHeader& header, std::uint64_t maxLength,
                                      std::vector<std::uint8_t>& payload)
{
    // A payload shorter than maxLength passes: this check only limits the allocation. Callers
    // compare header.length with what they need before they use fixed offsets.
    if (header.length > maxLength) {
        const std::uint32_t r = Discard(conn.fd, header.length);
        return r != QIVAPI_SERVER_OK ? r : QIVAPI_SERVER_BAD_LENGTH;
    }
    payload.assign(static_cast<std::size_t>(header.length) + 1, 0);
    return Recv(conn.fd, payload.data(), header.length);
}

// In the wrong state the payload is left unread on the connection. Otherwise a payload that is too
// long is dropped by readPayload and one that is too short is caught by the last comparison, so
// after OK the offsets within length can be read freely.
std::uint32_t QivapiCLID::readInitialisedFixed(Connection& conn, const MsgHeader& header, std::size_t length,
                                               std::vector<std::uint8_t>& payload)
{
    if (m_state != Initialised)
        return QIVAPI_SERVER_WRONG_STATE;
    if (const auto r = readPayload(conn, header, length, payload); r != QIVAPI_SERVER_OK)
        return r;
    return header.length == length ? QIVAPI_SERVER_OK : QIVAPI_SERVER_BAD_LENGTH;
}

// Also called from the analysis callback for nested requests, so a handler may run while another
// one of the same instance is still on the stack. A type without a case returns an error with its
// payload unread.
std::uint32_t QivapiCLID::ProcessMsg(Connection& conn, const MsgHeader& header)
{
    m_lastActivity = wallSeconds();
    LOGGER_log("SERVER %s\n", msgTypeName(header.type));
    switch (header.type) {
    case QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM: return onInitialize(conn, header);
    case QIVAPI_FREE_ANTI_MALWARE_SYSTEM: return onFree(conn, header);
    case QIVAPI_SET_CONFIG_CLID: return onSetConfigClid(conn, header);
    case QIVAPI_OPEN_ITEM: return onOpenItem(conn, header);
    case QIVAPI_CLOSE_ITEM: return onCloseItem(conn, header);
    case QIVAPI_ANTI_MALWARE_ANALYSIS: return onAnalysis(conn, header);
    case QIVAPI_SET_CONFIG_ANALYSIS: return onSetConfigAnalysis(conn, header);
    case QIVAPI_GET_CONFIG_ITEM: return onGetConfigItem(conn, header);
    case QIVAPI_GET_CONFIG_CLID: return onGetConfigClid(conn, header);
    case QIVAPI_SET_CONFIG_DEBUG: return onSetConfigDebug(conn, header);
    case QIVAPI_SET_CONFIG_SYSTEM: return onSetConfigSystem(conn, header);
    case QIVAPI_GET_CONFIG_SYSTEM: return onGetConfigSystem(conn, header);
    case QIVAPI_IS_VALID_CLID: return onIsValidClid(conn, header);
    case QIVAPI_SEND_FILE: return onSendFile(conn, header);
    default: return QIVAPI_SERVER_UNKNOWN_TYPE;
    }
}

// Accepted only in state New, so a second initialise cannot replace a live engine handle. The
// engine's answer goes into the reply, and the function returns OK even if the engine refused.
std::uint32_t QivapiCLID::onInitialize(Connection& conn, const MsgHeader& header)
{
    if (m_state != New)
        return QIVAPI_SERVER_WRONG_STATE;
    std::vector<std::uint8_t> p;
    if (const auto r = readPayload(conn, header, Init::kLength, p); r != QIVAPI_SERVER_OK)
        return r;
    if (header.length != Init::kLength)
        return QIVAPI_SERVER_BAD_LENGTH;
    const std::string path = getText(p.data() + Init::kPath, Init::kPathSize);
    const std::uint32_t flags = getU32(p.data() + Init::kFlags);
    QIVAPI_CLID handle = nullptr;
    const ZETRESULT result = engine().InitializeAntiMalwareSystem(path.c_str(), flags, &handle);
    if (result != ZET_OK)
        LOGGER_log("pf_Qivapi_initializeantimalwaresystem() %d", static_cast<int>(result));
    // The handle is kept only on success. The destructor takes a null handle to mean that there is
    // nothing to free.
    m_handle = result == ZET_OK ? handle : nullptr;
    replyResult(conn, header.type, result);
    // Registered whatever the engine said; without an engine the instance
    // answers later requests with the engine's missing-instance code.
    m_state = Initialised;
    return QIVAPI_SERVER_OK;
}

// Frees the engine instance at once, or leaves that to the destructor when other requests are
// still running. This request counts itself in inFlight, so 1 means it is alone; a free sent from
// inside an analysis callback sees at least 2.
std::uint32_t QivapiCLID::onFree(Connection& conn, const MsgHeader& header)
{
    if (m_state != Initialised)
        return QIVAPI_SERVER_WRONG_STATE;
    if (inFlight > 1) {
        // Another request (an analysis waiting for this very client, or one on
        // another connection) still uses the engine instance: it is freed when
        // the last of them ends, and no new request can find it.
        unregisterInstance(this);
        // From here on the requests that need an initialised instance are refused. m_handle stays
        // set on purpose: the running analysis still uses it and the destructor frees it later.
        m_state = New;
        return replyResult(conn, header.type, ZET_OK);
    }
    {
        // Dropping the map's pointers closes the items in the engine, which has to happen while
        // m_handle is still valid. The lock is given up before the instance itself is freed.
        std::lock_guard lock(m_itemsLock);
        m_items.clear();
    }
    const ZETRESULT r = engine().FreeAntiMalwareSystem(m_handle);
    if (r != ZET_OK)
        return QIVAPI_SERVER_FREE_FAILED;
    m_handle = nullptr;
    replyResult(conn, header.type, ZET_OK);
    m_state = New;
    unregisterInstance(this);
    return QIVAPI_SERVER_OK;
}

namespace {

// Reaches the progress callback through the engine's untyped argument: where to send the report,
// and the third word to put into it.
struct ProgressArgs {
    QivapiCLID* instance;
    Connection* conn;
    std::uint32_t third;
};

// Sends one progress report and blocks until the client answers; the answer word becomes the
// return value for the engine. Unlike the analysis callback it serves no other requests meanwhile:
// a message that is not a well-formed progress answer, or a failed read, ends with 0xFFFFFFFF.
std::uint32_t DownloadingProgressCallback(std::uint32_t total, std::uint32_t done, void* args)
{
    auto* a = static_cast<ProgressArgs*>(args);
    if (a == nullptr)
        return static_cast<std::uint32_t>(-1);
    std::uint8_t payload[Progress::kLength];
    putU32(payload, total);
    putU32(payload + 4, done);
    putU32(payload + 8, a->third);
    a->instance->SendResponse(*a->conn, QIVAPI_UPDATE_PROGRESS, kFormatPlain, payload, sizeof payload);
    std::uint8_t raw[kHeaderSize];
    if (RecvHeader(a->conn->fd, raw, sizeof raw) != QIVAPI_SERVER_OK)
        return static_cast<std::uint32_t>(-1);
    const MsgHeader h = decodeHeader(raw);
    if (h.type != QIVAPI_UPDATE_PROGRESS_ANSWER || h.format != kFormatPlain || h.length != kAnswerLength)
        return static_cast<std::uint32_t>(-1);
    std::uint8_t answer[kAnswerLength];
    if (Recv(a->conn->fd, answer, sizeof answer) != QIVAPI_SERVER_OK)
        return static_cast<std::uint32_t>(-1);
    return getU32(answer);
}

} // namespace

// Runs an update or a switch in the engine and replies with the result, a count and one record per
// entry of the engine's list. The client must be ready to answer progress messages before that
// reply arrives.
std::uint32_t QivapiCLID::onSetConfigClid(Connection& conn, const MsgHeader& header)
{
    if (m_state != Initialised)
        return QIVAPI_SERVER_WRONG_STATE;
    std::vector<std::uint8_t> p;
    if (const auto r = readPayload(conn, header, SetConfigClid::kLength, p); r != QIVAPI_SERVER_OK)
        return r;
    if (header.length < 4)
        return QIVAPI_SERVER_BAD_LENGTH;
    // The kind is judged before the exact length, but both failures give the same answer, so an
    // unknown kind is reported as a wrong length too.
    const std::uint32_t kind = getU32(p.data() + SetConfigClid::kKind);
    if ((kind != SetConfigClid::kKindUpdate && kind != SetConfigClid::kKindSwitch)
        || header.length != SetConfigClid::kLength)
        return QIVAPI_SERVER_BAD_LENGTH;

    // Both args and record live on this stack frame and the engine gets pointers to them, so they
    // are valid only until this function returns.
    ProgressArgs args{this, &conn, 0};
    INFO_UPDATE_QIVSIG record{};
    record.cbSize = sizeof(INFO_UPDATE_QIVSIG);
    record.ForceFullDownload = getU32(p.data() + SetConfigClid::kForceFull);
    const std::string destination = getText(p.data() + SetConfigClid::kDestination, SetConfigClid::kDestinationSize);
    // The record starts zeroed and at most its size minus one is copied, so the path stays
    // terminated even when it is cut.
    std::strncpy(record.DestinationPath, destination.c_str(), sizeof record.DestinationPath - 1);
    record.ProgressCallback = DownloadingProgressCallback;
    record.CallbackArgs = &args;

    QIVAPI_UPDATE_RESULT_LIST list{};
    const ZETRESULT result = engine().SetConfigClid(m_handle, kind, &record, &list);
    std::vector<std::uint8_t> records;
    // Flattens the linked list into packed records before the list is given back to the engine.
    // The count sent later is derived from the bytes gathered: two nodes give two records and a
    // count of 2, an empty list gives a reply of just 8 bytes.
    for (const QIVAPI_UPDATE_RESULT* node = list.First; node != nullptr; node = node->Next) {
        std::uint8_t r[SetConfigClid::kRecordSize];
        putU32(r, node->FileId);
        putU32(r + 4, node->TypeUpdate);
        putU32(r + 8, node->Result);
        records.insert(records.end(), r, r + sizeof r);
    }
    if (list.First != nullptr)
        engine().FreeConfigSys(&list);
    const std::uint32_t count = static_cast<std::uint32_t>(records.size() / SetConfigClid::kRecordSize);
    std::vector<std::uint8_t> reply(8);
    putU32(reply.data(), result);
    putU32(reply.data() + 4, count);
    reply.insert(reply.end(), records.begin(), records.end());
    SendResponse(conn, replyTo(header.type), kFormatPlain, reply.data(), reply.size());
    return QIVAPI_SERVER_OK;
}

// Builds the engine's item description from fixed payload offsets, opens the item and registers it
// under a fresh random id. The client gets that id and never the engine's handle.
std::uint32_t QivapiCLID::onOpenItem(Connection& conn, const MsgHeader& header)
{
    std::vector<std::uint8_t> p;
    if (const auto r = readInitialisedFixed(conn, header, OpenItem::kLength, p); r != QIVAPI_SERVER_OK)
        return r;

    // Created before the engine is asked so that an attached buffer has an owner from the start. A
    // zeroed info means that parts not filled below reach the engine as empty.
    auto item = std::make_shared<SERVER_ITEM_T>();
    INFO_ITEM info{};
    info.Type = getU32(p.data() + OpenItem::kType);
    info.ItemFormat = getU32(p.data() + OpenItem::kItemFormat);
    ZETRESULT refused = ZET_OK;
    if (info.Type == kItemFile) {
        info.ItemData.InfoFile.cbSize = getU32(p.data() + OpenItem::kFileCbSize);
        // The engine takes the record to be as long as its size field says; a
        // larger size would have it read past the record. Refused with the
        // engine's own answer to a bad size.
        if (info.ItemData.InfoFile.cbSize > sizeof(INFO_FILE))
            refused = ZET_E_FAIL;
        const std::string path = getText(p.data() + OpenItem::kFilePath, OpenItem::kFilePathSize);
        const std::string mode = getText(p.data() + OpenItem::kFileMode, OpenItem::kFileModeSize);
        std::strncpy(info.ItemData.InfoFile.Path, path.c_str(), sizeof info.ItemData.InfoFile.Path - 1);
        std::strncpy(info.ItemData.InfoFile.Mode, mode.c_str(), sizeof info.ItemData.InfoFile.Mode - 1);
    } else if (info.Type == kItemBuffer) {
        // Key and size come from the client, and the peer's user id goes along to open_shared_mem.
        // The engine gets the address and size recorded in the mapping, not the numbers from the
        // payload.
        const std::uint32_t size = getU32(p.data() + OpenItem::kBufferSize);
        const std::uint32_t key = getU32(p.data() + OpenItem::kShmKey);
        // Not attached: the buffer part stays empty and the engine refuses it.
        if (open_shared_mem(key, size, conn.peerUid, item->mapping) == ZET_OK) {
            info.ItemData.InfoBuffer.cbSize = sizeof(INFO_BUFFER);
            info.ItemData.InfoBuffer.Buffer = item->mapping.address;
            info.ItemData.InfoBuffer.Size = item->mapping.size;
        }
    }
    QIVAPI_ITEM handle = nullptr;
    // A refusal decided above skips the engine call but takes the same path to the reply, so the
    // client sees one form of answer. On failure the id part of the reply stays zero.
    const ZETRESULT result = refused != ZET_OK ? refused : engine().OpenItem(m_handle, &info, &handle);
    std::uint8_t reply[OpenItem::kReplyLength] = {};
    putU32(reply, result);
    if (result == ZET_OK) {
        item->type = info.Type;
        item->id = randomId();
        item->handle = handle;
        // The item carries its own copy of the engine handle, because its destructor may run where
        // the QivapiCLID object is not at hand.
        item->engineHandle = m_handle;
        std::copy(item->id.begin(), item->id.end(), reply + 4);
        // The item enters the map before the reply is sent, so the client can use the id as soon
        // as it reads it. The lock ends with this block and is not held during the write to the
        // connection.
        std::lock_guard lock(m_itemsLock);
        m_items.emplace(item->id, item);
    } else {
        close_shared_mem(item->mapping);
    }
    SendResponse(conn, replyTo(header.type), kFormatPlain, reply, sizeof reply);
    return QIVAPI_SERVER_OK;
}

std::uint32_t QivapiCLID::onCloseItem(Connection& conn, const MsgHeader& header)
{
    std::vector<std::uint8_t> p;
    if (const auto r = readInitialisedFixed(conn, header, kItemIdLength, p); r != QIVAPI_SERVER_OK)
        return r;
    // Taking the item out of the map first means no new holder can appear, so the use count can
    // only fall. A count of 1 is this request alone, and the item is closed here with the engine's
    // real result. With an analysis holding it too the count is 2, and the client gets ZET_OK
    // before the engine item is closed. A second close of the same id finds nothing.
    auto item = findItem(idAt(p.data()), true);
    ZETRESULT result = QIVAPI_E_NO_SUCH_OBJECT;
    if (item != nullptr) {
        // When an analysis of the same item is still running the engine item is
        // closed as that analysis lets go of it.
        result = item.use_count() == 1 ? item->close() : ZET_OK;
    }
    return replyResult(conn, header.type, result);
}

namespace {

// A client may start an analysis from inside a callback of another (the engine
// waits in the callback while the nested request is served), and each level
// takes its share of the connection thread's stack. Callback handlers query or
// close items, and at most analyse another one; a client that keeps nesting is
// refused well before the stack could run out.
constexpr int kMaxAnalysisDepth = 4;

// Carries the connection and the analysing instance through the engine to the callback. It lives
// on the stack of onAnalysis, which waits until the analysis is over.
struct AnalysisContext {
    Connection* conn;
    QivapiCLID* instance;
};

// Builds a fixed part followed by the path with its terminating zero: a path of 4 characters adds
// 5 bytes. Without info the fixed part holds the kind and zeros; without a path nothing is
// appended.
std::vector<std::uint8_t> preScanningMessage(const QIVAPI_PRE_SCANNING_INFO* info)
{
    std::vector<std::uint8_t> m(PreScanning::kFixed);
    putU32(m.data() + PreScanning::kKind, PreScanning::kCallbackKind);
    if (info != nullptr) {
        putU32(m.data() + PreScanning::kFirstWord, info->First);
        putU32(m.data() + PreScanning::kItemLength, info->Length);
        putU32(m.data() + PreScanning::kProperty204, info->Property204);
        if (info->Path != nullptr)
            m.insert(m.end(), info->Path, info->Path + std::strlen(info->Path) + 1);
    }
    return m;
}

// Lays out the fixed part, then the malware records, then the text. The length is kFixed + records
// * kMalwareSize + textLength, and the receiver needs the two counts in the fixed part to find
// where the text begins.
std::vector<std::uint8_t> resultMessage(std::uint32_t kind, const QIVAPI_INFO_MALWARE* info)
{
    std::vector<std::uint8_t> m(Result::kFixed);
    putU32(m.data() + Result::kKind, kind);
    if (info == nullptr)
        return m;
    // A count is taken only when its pointer is set. Otherwise the fixed part would announce
    // records or text that do not follow.
    const std::uint32_t records = info->Malware != nullptr ? info->NumMalware : 0;
    const std::uint32_t textLength = info->Text != nullptr ? info->TextLength : 0;
    putU32(m.data() + Result::kNumMalware, records);
    putU32(m.data() + Result::kTextLength, textLength);
    std::copy(info->Md5, info->Md5 + 16, m.begin() + Result::kMd5);
    for (std::uint32_t i = 0; i < records; ++i) {
        const QIVAPI_MALWARE& src = info->Malware[i];
        Malware w;
        w.typeFlags = src.TypeFlags;
        w.subclass = src.Subclass;
        w.recommendedAction = src.RecommendedAction;
        w.detectionId = src.DetectionId;
        w.performedAction = src.PerformedAction;
        w.detectionClass = src.DetectionClass;
        w.detectionType = src.DetectionType;
        w.cloudFlag = src.CloudFlag;
        w.cloudValue = src.CloudValue;
        w.secondCloudFlag = src.SecondCloudFlag;
        w.extra1 = src.Extra1;
        w.extra2 = src.Extra2;
        std::uint8_t bytes[kMalwareSize];
        encodeMalware(w, bytes);
        m.insert(m.end(), bytes, bytes + kMalwareSize);
    }
    if (textLength > 0)
        m.insert(m.end(), info->Text, info->Text + textLength);
    return m;
}

// The engine reports during an analysis; the client's answer goes back to it.
// While waiting for the answer, other requests of the client are served by the
// analysing instance, so a callback handler may query or close items.
std::uint32_t AntiMalwareAnalysisCallback(QIVAPI_CLID, QIVAPI_ITEM, std::uint32_t kind, void* data, void* context)
{
    auto* ctx = static_cast<AnalysisContext*>(context);
    if (ctx == nullptr)
        return 1;
    // Any kind other than pre-scanning is treated as a malware report, and its number is passed on
    // unchanged in the message.
    if (kind == QIVAPI_CALLBACK_KIND_PRE_SCANNING) {
        const auto m = preScanningMessage(static_cast<const QIVAPI_PRE_SCANNING_INFO*>(data));
        ctx->instance->SendResponse(*ctx->conn, QIVAPI_CALLBACK_PRE_SCANNING, kFormatPlain, m.data(), m.size());
    } else {
        const auto m = resultMessage(kind, static_cast<const QIVAPI_INFO_MALWARE*>(data));
        ctx->instance->SendResponse(*ctx->conn, QIVAPI_CALLBACK_RESULT, kFormatExtended, m.data(), m.size());
    }
    // Ends with the client's answer, a failed read or a failed nested request; the last two return
    // 1 to the engine. An answer with the wrong format or length is not taken here: it goes on to
    // ProcessMsg, which has no case for it, and so ends the wait as well.
    for (;;) {
        std::uint8_t raw[kHeaderSize];
        if (RecvHeader(ctx->conn->fd, raw, sizeof raw) != QIVAPI_SERVER_OK)
            return 1;
        const MsgHeader h = decodeHeader(raw);
        if (h.type == QIVAPI_CALLBACK_RESULT_ANSWER && h.format == kFormatPlain && h.length == kAnswerLength) {
            std::uint8_t answer[kAnswerLength];
            if (Recv(ctx->conn->fd, answer, sizeof answer) != QIVAPI_SERVER_OK)
                return 1;
            return getU32(answer);
        }
        // Counts the nested request like one from outside. Without this a free sent from inside
        // the callback would see only the analysis, take itself to be alone and free the engine
        // instance the analysis is running on.
        ++ctx->instance->inFlight;
        const std::uint32_t r = ctx->instance->ProcessMsg(*ctx->conn, h);
        --ctx->instance->inFlight;
        if (r != QIVAPI_SERVER_OK)
            return 1;
    }
}

} // namespace

// Runs the analysis on this thread; the callback messages pass over the same connection before the
// final result. The local shared pointer keeps the item open throughout, so an item closed
// meanwhile is closed in the engine only when this function returns.
std::uint32_t QivapiCLID::onAnalysis(Connection& conn, const MsgHeader& header)
{
    std::vector<std::uint8_t> p;
    if (const auto r = readInitialisedFixed(conn, header, kItemIdLength, p); r != QIVAPI_SERVER_OK)
        return r;
    const auto item = findItem(idAt(p.data()), false);
    if (item == nullptr)
        return replyResult(conn, header.type, QIVAPI_E_NO_SUCH_OBJECT);
    // The depth belongs to the connection, not to the instance. Analyses that start at depth 0 to
    // 3 run, and one that would start at depth 4 is refused with a normal reply, so the outer ones
    // go on.
    if (conn.analysisDepth >= kMaxAnalysisDepth) {
        LOGGER_log("SERVER nested analysis refused: %d analyses already run on this connection", conn.analysisDepth);
        return replyResult(conn, header.type, QIVAPI_E_WRONG_STATE);
    }
    AnalysisContext ctx{&conn, this};
    ++conn.analysisDepth;
    const ZETRESULT result = engine().AntiMalwareAnalysis(m_handle, item->handle, AntiMalwareAnalysisCallback, &ctx);
    --conn.analysisDepth;
    return replyResult(conn, header.type, result);
}

// Passes the three words on as they came; whether they make sense is left to the engine, whose
// result is the whole reply.
std::uint32_t QivapiCLID::onSetConfigAnalysis(Connection& conn, const MsgHeader& header)
{
    std::vector<std::uint8_t> p;
    if (const auto r = readInitialisedFixed(conn, header, SetConfigAnalysis::kLength, p); r != QIVAPI_SERVER_OK)
        return r;
    const ZETRESULT result = engine().SetConfigAnalysis(m_handle, getU32(p.data() + SetConfigAnalysis::kFunctionality),
                                                        getU32(p.data() + SetConfigAnalysis::kOption),
                                                        getU32(p.data() + SetConfigAnalysis::kValue));
    return replyResult(conn, header.type, result);
}

// Each kind has its own minimum length, checked in its case, because the payload size is not fixed
// here. An unknown kind is accepted without a reply.
std::uint32_t QivapiCLID::onGetConfigItem(Connection& conn, const MsgHeader& header)
{
    if (m_state != Initialised)
        return QIVAPI_SERVER_WRONG_STATE;
    std::vector<std::uint8_t> p;
    if (const auto r = readPayload(conn, header, kMaxOpenPayload, p); r != QIVAPI_SERVER_OK)
        return r;
    if (header.length < 4)
        return QIVAPI_SERVER_OK;  // no reply; the instance stays
    const std::uint32_t kind = getU32(p.data() + GetConfigItem::kKind);
    std::shared_ptr<SERVER_ITEM_T> item;
    // The id is looked up only when the payload reaches its end. A missing or unknown id leaves
    // item null, and each known kind then reports QIVAPI_E_NO_SUCH_OBJECT.
    if (header.length >= GetConfigItem::kItemId + kIdSize) {
        item = findItem(idAt(p.data() + GetConfigItem::kItemId), false);
    }
    const std::uint16_t f = kFormatPlain;
    const std::uint32_t replyType = replyTo(header.type);
    switch (kind) {
    case GetConfigItem::kKindPath: {
        if (header.length < GetConfigItem::kPathMin)
            return QIVAPI_SERVER_BAD_LENGTH;
        // The client chooses the size of the path buffer, so it is limited before it decides an
        // allocation. A size of 256 makes a reply of 264 bytes: result, size and the buffer.
        const std::uint32_t size = getU32(p.data() + GetConfigItem::kPathBufferSize);
        if (size > kMaxPathBuffer)
            return QIVAPI_SERVER_BAD_LENGTH;
        std::vector<std::uint8_t> reply(8 + static_cast<std::size_t>(size), 0);
        ZETRESULT result = QIVAPI_E_NO_SUCH_OBJECT;
        if (item != nullptr) {
            // The engine writes straight into the reply behind the two leading words. After a
            // failure that area is zeroed again, so a partly written path is not sent.
            QIVAPI_ITEM_PATH record{reinterpret_cast<char*>(reply.data() + 8), size};
            result = engine().GetConfigItem(m_handle, item->handle, QIVAPI_ITEM_INFO_PATH, &record);
            if (result != ZET_OK)
                std::fill(reply.begin() + 8, reply.end(), 0);
        }
        putU32(reply.data(), result);
        putU32(reply.data() + 4, size);
        SendResponse(conn, replyType, f, reply.data(), reply.size());
        return QIVAPI_SERVER_OK;
    }
    case GetConfigItem::kKindCopy: {
        if (header.length < GetConfigItem::kCopyMin)
            return QIVAPI_SERVER_BAD_LENGTH;
        ZETRESULT result = QIVAPI_E_NO_SUCH_OBJECT;
        if (item != nullptr) {
            // Attached for this one request only and released whatever the engine answers. The
            // reply carries just the result word.
            SharedMapping mapping;
            result = open_shared_mem(getU32(p.data() + GetConfigItem::kShmKey),
                                     getU32(p.data() + GetConfigItem::kShmSize), conn.peerUid, mapping);
            if (result == ZET_OK) {
                QIVAPI_ITEM_BUFFER_COPY record{sizeof(QIVAPI_ITEM_BUFFER_COPY), mapping.address, mapping.size};
                result = engine().GetConfigItem(m_handle, item->handle, QIVAPI_ITEM_INFO_BUFFER, &record);
                close_shared_mem(mapping);
            }
        }
        return replyResult(conn, header.type, result);
    }
    case GetConfigItem::kKindChanged: {
        if (header.length < GetConfigItem::kChangedMin)
            return QIVAPI_SERVER_BAD_LENGTH;
        const std::uint8_t* rec = p.data() + GetConfigItem::kChangedRecord;
        // Starts from the client's three words, so when there is no item or the size is refused,
        // they go back unchanged behind the result.
        QIVAPI_ITEM_CHANGED record{getU32(rec), getU32(rec + 4), getU32(rec + 8)};
        ZETRESULT result = QIVAPI_E_NO_SUCH_OBJECT;
        // The engine fills the record as far as its size field says: never past
        // the record it gets (the engine's own answer to a bad size).
        if (item != nullptr && record.cbSize > sizeof record)
            result = ZET_E_INVALID_STATE;
        else if (item != nullptr)
            result = engine().GetConfigItem(m_handle, item->handle, QIVAPI_ITEM_INFO_CHANGED, &record);
        std::uint8_t reply[16];
        putU32(reply, result);
        putU32(reply + 4, record.cbSize);
        putU32(reply + 8, record.Changed);
        putU32(reply + 12, record.Length);
        SendResponse(conn, replyType, f, reply, sizeof reply);
        return QIVAPI_SERVER_OK;
    }
    default:
        return QIVAPI_SERVER_OK;
    }
}

// Lets the engine work on a list of detection ids and names, and returns the list in the layout in
// which it came. Another kind is accepted without a reply.
std::uint32_t QivapiCLID::onGetConfigClid(Connection& conn, const MsgHeader& header)
{
    if (m_state != Initialised)
        return QIVAPI_SERVER_WRONG_STATE;
    std::vector<std::uint8_t> p;
    if (const auto r = readPayload(conn, header, kMaxIexmPayload, p); r != QIVAPI_SERVER_OK)
        return r;
    if (header.length < 4)
        return QIVAPI_SERVER_BAD_LENGTH;
    if (getU32(p.data() + GetConfigClid::kKind) != GetConfigClid::kKindIexm)
        return QIVAPI_SERVER_OK;
    if (header.length < GetConfigClid::kEntries)
        return QIVAPI_SERVER_BAD_LENGTH;
    const std::uint32_t count = getU32(p.data() + GetConfigClid::kCount);
    // Ties the client's count to the bytes that really arrived before the vector is sized by it.
    // Extra bytes after the last entry are tolerated.
    if (GetConfigClid::lengthFor(count) > header.length)
        return QIVAPI_SERVER_BAD_LENGTH;
    std::vector<QIVAPI_IEXM> entries(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The length of a message with i entries is also the offset of entry i, so lengthFor
        // serves as an index here and in the reply: lengthFor(0) is where the first entry starts.
        const std::uint8_t* e = p.data() + GetConfigClid::lengthFor(i);
        entries[i].DetectionId = getU32(e);
        std::memcpy(entries[i].MalwareName, e + 4, GetConfigClid::kNameSize);
        // The name comes from the wire and may fill its whole field; the forced zero keeps it a
        // proper string for the engine.
        entries[i].MalwareName[GetConfigClid::kNameSize - 1] = '\0';
    }
    QIVAPI_CLID_INFO_IEXM query{count, entries.data()};
    const ZETRESULT result = engine().GetConfigClid(m_handle, QIVAPI_CLID_INFO_IEXM_KIND, &query);
    std::vector<std::uint8_t> reply(static_cast<std::size_t>(GetConfigClid::lengthFor(count)), 0);
    putU32(reply.data(), result);
    putU32(reply.data() + 4, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* e = reply.data() + GetConfigClid::lengthFor(i);
        putU32(e, entries[i].DetectionId);
        std::memcpy(e + 4, entries[i].MalwareName, GetConfigClid::kNameSize);
    }
    SendResponse(conn, replyTo(header.type), kFormatPlain, reply.data(), reply.size());
    return QIVAPI_SERVER_OK;
}

// Needs no initialised instance: the debug settings are passed without an engine handle. A payload
// that is too short is answered with ZET_E_FAIL, not treated as a message error.
std::uint32_t QivapiCLID::onSetConfigDebug(Connection& conn, const MsgHeader& header)
{
    std::vector<std::uint8_t> p;
    if (const auto r = readPayload(conn, header, kMaxOpenPayload, p); r != QIVAPI_SERVER_OK)
        return r;
    if (header.length < SetConfigDebug::kMinLength)
        return replyResult(conn, header.type, ZET_E_FAIL);
    const std::uint32_t kind = getU32(p.data() + SetConfigDebug::kKind);
    ZETRESULT result = ZET_E_FAIL;
    if (kind == QIVAPI_DEBUG_LOGFILE_PATH) {
        // The engine keeps the folder in a field of the value's size: a text
        // that does not end inside the value is refused, however long the payload.
        char* text = reinterpret_cast<char*>(p.data() + SetConfigDebug::kValue);
        if (std::memchr(text, '\0', SetConfigDebug::kValueSize) != nullptr)
            result = engine().SetConfigDebug(kind, text[0] != '\0' ? text : nullptr);
    } else if (kind == QIVAPI_DEBUG_LEVEL || kind == QIVAPI_DEBUG_LOGFILE_MAXSIZE
               || kind == QIVAPI_DEBUG_LOGFILE_MAXFILESIZE) {
        // The number itself travels in the pointer argument: a value of 5 becomes a pointer with
        // the value 5, not the address of a 5, and must not be dereferenced.
        const std::uintptr_t value = getU32(p.data() + SetConfigDebug::kValue);
        result = engine().SetConfigDebug(kind, reinterpret_cast<void*>(value));
    }
    return replyResult(conn, header.type, result);
}

// Works without an initialised instance, as the settings are not tied to an engine handle. The
// reply is the result and a size; for kinds that reach the engine, that is the size as the engine
// left it.
std::uint32_t QivapiCLID::onSetConfigSystem(Connection& conn, const MsgHeader& header)
{
    std::vector<std::uint8_t> p;
    if (const auto r = readPayload(conn, header, kMaxOpenPayload, p); r != QIVAPI_SERVER_OK)
        return r;
    std::uint8_t reply[SetConfigSystem::kReplyLength] = {};
    if (header.length < SetConfigSystem::kMinLength) {
        putU32(reply, ZET_E_FAIL);
        SendResponse(conn, replyTo(header.type), kFormatPlain, reply, sizeof reply);
        return QIVAPI_SERVER_OK;
    }
    const std::uint32_t kind = getU32(p.data() + SetConfigSystem::kKind);
    // Both input and output: it tells the engine how many bytes to read and is then sent back.
    // With 100 data bytes in the payload a size of 100 goes through, while 101 is answered with
    // ZET_E_FAIL and size 0. The subtraction below relies on kMinLength being no smaller than
    // kData.
    std::uint32_t size = getU32(p.data() + SetConfigSystem::kSize);
    ZETRESULT result = ZET_E_FAIL;
    switch (kind) {
    case SetConfigSystem::kKindNetConfig:
    case SetConfigSystem::kKindMachineId:
    case SetConfigSystem::kKindSigsPath:
    case SetConfigSystem::kKindDataPath:
        // The engine reads as many bytes as the size says: all of them must be
        // in the payload. Answered like a payload too short for the request.
        if (size > header.length - SetConfigSystem::kData) {
            size = 0;
            break;
        }
        result = engine().SetConfigSystem(kind, p.data() + SetConfigSystem::kData, &size);
        break;
    case SetConfigSystem::kKindStop:
        // The daemon stops; the reply would be refused by the stopping server.
        g_continueServer = false;
        // The flag is cleared first, so it is already down when the stop callback runs. No reply
        // goes out; the return value tells the caller, and inside an analysis callback it ends the
        // wait for the answer.
        stopDaemon();
        return QIVAPI_SERVER_STOPPING;
    default:
        size = 0;
        break;
    }
    putU32(reply, result);
    putU32(reply + 4, size);
    SendResponse(conn, replyTo(header.type), kFormatPlain, reply, sizeof reply);
    return QIVAPI_SERVER_OK;
}

// Queries that need no engine instance. The reply has a fixed length and starts as zeros, so
// whatever the engine does not fill is sent as zero. The echoed size follows a different rule for
// each kind.
std::uint32_t QivapiCLID::onGetConfigSystem(Connection& conn, const MsgHeader& header)
{
    using namespace GetConfigSystem;
    std::vector<std::uint8_t> p;
    if (const auto r = readPayload(conn, header, kMaxOpenPayload, p); r != QIVAPI_SERVER_OK)
        return r;
    if (header.length < kMinLength)
        return QIVAPI_SERVER_BAD_LENGTH;
    const std::uint32_t kind = getU32(p.data() + kKind);
    const std::uint32_t requestSize = getU32(p.data() + kSize);
    const bool exact = kind == kKindVersions || kind == kKindUpdateInfo || kind == kKindProcessId;
    if (exact && header.length != kMinLength)
        return QIVAPI_SERVER_BAD_LENGTH;

    // The size the engine gets always describes the area it gets: the engine
    // may fill as much as the size says, whatever size the client declared.
    std::vector<std::uint8_t> reply(kReplyLength, 0);
    std::uint8_t* data = reply.data() + kReplyData;
    std::uint32_t size = 0;
    std::uint32_t echoSize = 0;
    ZETRESULT result = ZET_E_FAIL;
    switch (kind) {
    case kKindVersions:
        // The first word tells the engine the size of the structure it is to fill, so it has to be
        // set before the call.
        putU32(data, sizeof(QIVAPI_VERSIONS));
        size = kDataSize;
        result = engine().GetConfigSystem(kind, data, &size);
        echoSize = 0;
        break;
    case kKindUpdateInfo:
        // The request's data is also input for the engine, so it is copied into the reply area and
        // overwritten there. The exact length check above is what guarantees that these bytes
        // arrived.
        std::copy(p.data() + kData, p.data() + kData + kDataSize, data);
        size = kDataSize;
        result = engine().GetConfigSystem(kind, data, &size);
        echoSize = requestSize;
        break;
    case kKindMachineId: {
        // Filled apart from the reply and copied over only on success. The size is capped at the
        // 40 bytes of the area: a request for 100 is passed as 40, one for 20 stays 20.
        std::uint8_t area[40] = {};
        size = std::min<std::uint32_t>(requestSize, sizeof area);
        result = engine().GetConfigSystem(kind, area, &size);
        if (result == ZET_OK)
            std::copy(area, area + 36, data);
        echoSize = size;
        break;
    }
    case kKindProcessId:
        // Takes the smaller of the client's size and the room in the reply, so a large declared
        // size cannot lead the engine beyond the data area. The echoed size is 4 whatever the
        // client asked for.
        size = std::min<std::uint32_t>(requestSize, kDataSize);
        result = engine().GetConfigSystem(kind, data, &size);
        echoSize = 4;
        break;
    default:
        return QIVAPI_SERVER_OK;  // kinds 3, 5 and unknown ones get no reply
    }
    putU32(reply.data() + kReplyKind, kind == kKindUpdateInfo ? kKindUpdateInfo : 0);
    putU32(reply.data() + kReplySize, echoSize);
    putU32(reply.data() + kReplyResult, result);
    SendResponse(conn, replyTo(header.type), kFormatExtended, reply.data(), reply.size());
    return QIVAPI_SERVER_OK;
}

// Looks at neither state nor payload: a request that reaches an instance gets ZET_OK, even before
// it is initialised.
std::uint32_t QivapiCLID::onIsValidClid(Connection& conn, const MsgHeader& header)
{
    return replyResult(conn, header.type, ZET_OK);
}

// There is no state check, but an item can be found only if it was opened on an initialised
// instance. Otherwise the client gets QIVAPI_E_NO_SUCH_OBJECT.
std::uint32_t QivapiCLID::onSendFile(Connection& conn, const MsgHeader& header)
{
    std::vector<std::uint8_t> p;
    if (const auto r = readPayload(conn, header, kMaxOpenPayload, p); r != QIVAPI_SERVER_OK)
        return r;
    if (header.length < SendFile::kMinLength)
        return QIVAPI_SERVER_BAD_LENGTH;
    const auto item = findItem(idAt(p.data() + SendFile::kItemId), false);
    if (item == nullptr)
        return replyResult(conn, header.type, QIVAPI_E_NO_SUCH_OBJECT);
    QIVAPI_DETECTION_INFO info{};
    // Two words come first, then two text fields back to back. The second starts at 8 plus the
    // size of the first, so changing the size of engine_version in the structure also moves
    // resident_type on the wire.
    const std::uint8_t* d = p.data() + SendFile::kDetectionInfo;
    info.origin = getU32(d);
    info.engine = getU32(d + 4);
    const std::string version = getText(d + 8, sizeof info.engine_version);
    const std::string resident = getText(d + 8 + sizeof info.engine_version, sizeof info.resident_type);
    // info is zeroed and the last byte of each field is never written, so both texts stay
    // terminated even when they are cut.
    std::strncpy(info.engine_version, version.c_str(), sizeof info.engine_version - 1);
    std::strncpy(info.resident_type, resident.c_str(), sizeof info.resident_type - 1);
    return replyResult(conn, header.type, engine().SendFile(m_handle, item->handle, &info));
}

} // namespace Tivor::QivapiServer
