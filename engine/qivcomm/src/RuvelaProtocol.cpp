#include "RuvelaProtocol.h"

#include "Answers.h"
#include "HeaderText.h"
#include "PostExchange.h"

#include "proto/ruvela3.pb.h"

#include <zetalloc.h>

#include <algorithm>
#include <cstring>

namespace qivcomm {

namespace {

// The header values lie in the prefix of the first record and end at byte 48.
constexpr uint32_t kMinPacket = 49;
constexpr uint32_t kMinBodyPacket = 35;
constexpr uint32_t kCountOffset = 20;
constexpr uint32_t kRecordsOffset = 22;
constexpr uint32_t kMuidOffset = 24;
constexpr uint32_t kProductOffset = 40;
constexpr uint32_t kVersionOffset = 44;
constexpr uint32_t kRecordPrefix = 27;

uint32_t readU32(const uint8_t* p)
{
    return uint32_t {p[0]} | (uint32_t {p[1]} << 8) | (uint32_t {p[2]} << 16) | (uint32_t {p[3]} << 24);
}

void writeU32(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

int dataLengthOf(uint8_t type)
{
    switch (type) {
    case 0x80:
    case 0x83:
        return 16;
    case 0x81:
        return 9;
    case 0x8A:
        return 32;
    default:
        return -1;
    }
}

uint32_t cloudTypeOf(uint8_t type)
{
    return type == 0x81 ? 1 : type == 0x83 ? 3 : 19;
}

void fillVerdict(uint8_t* record, const ZAvezozed::FilesResponse_File& file)
{
    std::memset(record, 0, RUVELA_VERDICT_SIZE);
    std::memcpy(record, file.hash().data(), std::min<std::size_t>(file.hash().size(), 16));
    const uint32_t fields[] = {
        static_cast<uint32_t>(file.classification()), file.iswanted() ? 1u : 0u, file.prevalence(),
        file.stored() ? 1u : 0u, static_cast<uint32_t>(file.firstseen()), file.category(), file.type(), file.flags(),
        static_cast<uint32_t>(file.detectionid()), file.actionid(), static_cast<uint32_t>(file.malwareid()),
        file.winnertech(),
    };
    for (std::size_t i = 0; i < std::size(fields); ++i)
        writeU32(record + 16 + 4 * i, fields[i]);
}

} // namespace

namespace {

void appendFile(ZAvezozed::FilesQuery& query, const FILEQUERY_T& parsed)
{
    auto* file = query.add_files();
    for (unsigned s = 0; s < parsed.count; ++s) {
        const SIGNATURE_T& signature = parsed.signatures[s];
        if (signature.type == 0x80) {
            file->set_hash(signature.data, signature.length);
        } else {
            auto* added = file->add_signatures();
            added->set_type(cloudTypeOf(signature.type));
            added->set_data(signature.data, signature.length);
        }
    }
}

int32_t serializeQuery(const ZAvezozed::FilesQuery& query, void* buffer, uint32_t* size)
{
    const std::size_t needed = query.ByteSizeLong();
    if (buffer == nullptr || *size < needed) {
        *size = static_cast<uint32_t>(needed);
        return COMM_BUFFER_TOO_SMALL;
    }
    // A file without an 0x80 entry goes out without its Hash: the cloud answers what it can.
    query.SerializePartialToArray(buffer, static_cast<int>(needed));
    *size = static_cast<uint32_t>(needed);
    return 0;
}

} // namespace

} // namespace qivcomm

using namespace qivcomm;

extern "C" int32_t createRuvelaFilesQuery(const FILEQUERY_T* files, uint32_t count, void* buffer, uint32_t* size)
{
    ZAvezozed::FilesQuery query;
    for (uint32_t i = 0; i < count; ++i)
        appendFile(query, files[i]);
    return serializeQuery(query, buffer, size);
}

extern "C" const uint8_t* parseSignature(const uint8_t* position, uint32_t* leftBytes, SIGNATURE_T* target)
{
    uint32_t& left = *leftBytes;
    SIGNATURE_T& slot = *target;
    if (left == 0)
        return nullptr;
    const int length = dataLengthOf(position[0]);
    if (length < 0 || left < static_cast<uint32_t>(length) + 1)
        return nullptr;
    slot.type = position[0];
    std::memcpy(slot.data, position + 1, static_cast<std::size_t>(length));
    slot.length = static_cast<uint8_t>(length);
    left -= static_cast<uint32_t>(length) + 1;
    return position + length + 1;
}

extern "C" const uint8_t* parseFile(const uint8_t* position, uint32_t* leftBytes, FILEQUERY_T* target)
{
    uint32_t& left = *leftBytes;
    FILEQUERY_T& file = *target;
    if (left < kRecordPrefix + 1)
        return nullptr;
    left -= kRecordPrefix + 1;
    file.count = position[kRecordPrefix];
    const uint8_t* next = position + kRecordPrefix + 1;
    for (unsigned i = 0; i < file.count; ++i) {
        next = parseSignature(next, &left, &file.signatures[i]);
        if (next == nullptr)
            return nullptr;
    }
    return next;
}


extern "C" int32_t createRuvelaBody(const void* packet, uint32_t length, void* buffer, uint32_t* size)
{
    if (packet == nullptr || size == nullptr || length < kMinBodyPacket)
        return COMM_FAILURE;
    const auto* bytes = static_cast<const uint8_t*>(packet);
    const uint32_t count = uint32_t {bytes[kCountOffset]} | (uint32_t {bytes[kCountOffset + 1]} << 8);
    uint32_t left = length - kRecordsOffset;
    const uint8_t* position = bytes + kRecordsOffset;
    // One record at a time into the message: a packet's count cannot make the walk allocate
    // more than one record's slots.
    ZAvezozed::FilesQuery query;
    if (count > 0) {
        auto* file = static_cast<FILEQUERY_T*>(Pmalloc(sizeof(FILEQUERY_T)));
        if (file == nullptr)
            return COMM_FAILURE;
        for (uint32_t parsed = 0; parsed < count; ++parsed) {
            position = parseFile(position, &left, file);
            if (position == nullptr)
                break;
            appendFile(query, *file);
        }
        Pfree(file);
        if (query.files_size() == 0)
            return COMM_FAILURE;
    }
    return serializeQuery(query, buffer, size);
}

extern "C" char* createRuvelaHeader(const void* packet, uint32_t length)
{
    if (packet == nullptr || length < kMinPacket)
        return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(packet);
    HeaderFields fields;
    fields.muid.assign(reinterpret_cast<const char*>(bytes + kMuidOffset), 16);
    fields.product = readU32(bytes + kProductOffset);
    fields.module = 0;
    fields.fn = 1;
    fields.version = std::string(reinterpret_cast<const char*>(bytes + kVersionOffset), 5);
    return headerText(fields);
}

extern "C" int32_t addRuvelaRequest(void* handle, const void* packet, uint32_t length)
{
    auto* request = static_cast<ZetcommRequest*>(handle);
    if (request == nullptr || packet == nullptr || length == 0)
        return COMM_MISSING_ARGUMENT;
    if (request->ruvelaQuery != nullptr || length < kMinPacket)
        return COMM_FAILURE;
    uint32_t size = 0;
    if (createRuvelaBody(packet, length, nullptr, &size) != COMM_BUFFER_TOO_SMALL)
        return COMM_FAILURE;
    // One byte more: an empty body still needs a buffer to point at.
    auto* body = static_cast<uint8_t*>(Pmalloc(size + 1));
    if (body == nullptr)
        return COMM_FAILURE;
    if (createRuvelaBody(packet, length, body, &size) != 0) {
        Pfree(body);
        return COMM_FAILURE;
    }
    char* header = createRuvelaHeader(packet, length);
    auto* query = static_cast<_TRuvelaQuery*>(Pcalloc(1, sizeof(_TRuvelaQuery), 0));
    if (header == nullptr || query == nullptr) {
        Pfree(header);
        Pfree(query);
        Pfree(body);
        return COMM_FAILURE;
    }
    query->header = header;
    query->body = body;
    query->bodyLength = size;
    request->ruvelaQuery = query;
    return 0;
}

namespace qivcomm {

void freeRuvelaQuery(_TRuvelaQuery* query)
{
    if (query == nullptr)
        return;
    Pfree(query->header);
    Pfree(query->body);
    Pfree(query);
}

void freeRuvelaResponse(_TRuvelaResponse* response)
{
    if (response == nullptr)
        return;
    Pfree(response->records);
    Pfree(response);
}

} // namespace qivcomm

extern "C" _TRuvelaResponse* parseRuvelaResponse(int32_t httpCode, const void* body, uint32_t length)
{
    auto* response = static_cast<_TRuvelaResponse*>(Pcalloc(1, sizeof(_TRuvelaResponse), 0));
    if (response == nullptr)
        return nullptr;
    response->httpCode = httpCode;
    if (httpCode != 200)
        return response;
    // What decodes is used: a response that lacks a required field still carries its verdicts.
    ZAvezozed::FilesResponse decoded;
    decoded.ParsePartialFromArray(body, static_cast<int>(length));
    response->count = static_cast<uint16_t>(decoded.files_size());
    if (response->count > 0) {
        response->records = static_cast<uint8_t*>(Pmalloc(std::size_t {response->count} * RUVELA_VERDICT_SIZE));
        if (response->records == nullptr) {
            Pfree(response);
            return nullptr;
        }
        for (int i = 0; i < response->count; ++i)
            fillVerdict(response->records + std::size_t(i) * RUVELA_VERDICT_SIZE, decoded.files(i));
    }
    return response;
}

extern "C" int32_t doHttpPost(void* handle, const _TRuvelaQuery* query, _TRuvelaResponse** response)
{
    auto* request = static_cast<ZetcommRequest*>(handle);
    if (request == nullptr || request->channel == nullptr || query == nullptr || response == nullptr)
        return COMM_MISSING_ARGUMENT;
    const HeaderLines headers = {
        "Content-Type: application/octet-stream",
        "Content-Length: " + std::to_string(query->bodyLength),
        "User-Agent: Tivor Security Fenni",
        std::string("X-Vqns-Header: ") + query->header,
    };
    PostOutcome outcome = postExchange(*request->channel, request->status, ExchangeKind::FileQuery, headers, query->body,
                                       query->bodyLength);
    int32_t result = outcome.result;
    if (result == 0) {
        *response = parseRuvelaResponse(static_cast<int32_t>(outcome.httpCode), outcome.body.data, outcome.body.length);
        if (*response == nullptr) {
            result = COMM_FAILURE;
        } else {
            (*response)->elapsedMs = outcome.elapsedMs;
            (*response)->transferError = outcome.transferError;
        }
    }
    Pfree(outcome.body.data);
    return result;
}

namespace qivcomm {

int32_t startRuvela(ZetcommRequest& request)
{
    if (request.ruvelaQuery == nullptr)
        return COMM_NOT_FOUND;
    _TRuvelaQuery* query = request.ruvelaQuery;
    request.ruvelaQuery = nullptr;
    freeRuvelaResponse(request.ruvelaResponse);
    request.ruvelaResponse = nullptr;
    ignoreSigpipe();
    const int32_t result = doHttpPost(&request, query, &request.ruvelaResponse);
    if (result == 0) {
        request.transferError = request.ruvelaResponse->transferError;
        request.elapsedMs = request.ruvelaResponse->elapsedMs;
    }
    freeRuvelaQuery(query);
    return result;
}

int32_t getRuvelaReasonCode(const ZetcommRequest& request)
{
    return request.ruvelaResponse != nullptr && request.ruvelaResponse->httpCode == 200 ? 0 : COMM_FAILURE;
}

int32_t getRuvelaData(const ZetcommRequest& request, const char* name, void* buffer, uint32_t* length)
{
    if (std::strcmp(name, "RuvelaResponse") == 0) {
        const _TRuvelaResponse* response = request.ruvelaResponse;
        if (response == nullptr)
            return COMM_NOT_FOUND;
        const uint32_t needed = 2 + (RUVELA_VERDICT_SIZE + 2) * response->count;
        if (buffer == nullptr || *length < needed) {
            *length = needed;
            return COMM_BUFFER_TOO_SMALL;
        }
        auto* out = static_cast<uint8_t*>(buffer);
        std::memcpy(out, &response->count, 2);
        out += 2;
        for (uint16_t i = 0; i < response->count; ++i) {
            std::memcpy(out, &i, 2);
            std::memcpy(out + 2, response->records + std::size_t {i} * RUVELA_VERDICT_SIZE, RUVELA_VERDICT_SIZE);
            out += RUVELA_VERDICT_SIZE + 2;
        }
        return 0;
    }
    if (std::strcmp(name, "RequestError") == 0)
        return answerU32(static_cast<uint32_t>(request.transferError), buffer, length);
    if (std::strcmp(name, "RequestElapsedTime") == 0)
        return answerU32(request.elapsedMs, buffer, length);
    return COMM_NOT_FOUND;
}

} // namespace qivcomm
