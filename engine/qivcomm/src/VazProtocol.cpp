/*
 * Gathers named items on a request, turns them into one HTTP exchange with the cloud, and keeps
 * the answer for later reading. addVaz30Data fills request.vazQuery; startVaz30 checks the set and
 * lets the "Function" item pick question or send. Both build header and body inside the query and
 * pass them to run, which leaves a _TVazResponse on the request. The reason code and the data
 * getter then read that response and the values copied from it. The query owns its buffers, so
 * freeing it releases items, header and body together.
 */
#include "VazProtocol.h"

#include "Answers.h"
#include "CurlBinding.h"
#include "HeaderText.h"
#include "PostExchange.h"

#include "proto/vaz3.pb.h"

#include <zetalloc.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace qivcomm {

namespace {

// A name's position here is its VAZ_ITEM_ index into query.items, so the order must match those
// constants.
constexpr const char* kItemNames[VAZ_ITEM_COUNT] = {"MUID", "MD5", "MD5Checksum", "IDProduct", "Version",
                                                "IDModule", "Function", "timeout", "VAZOrigin", "fichero"};
// These texts become header lines of the send.
constexpr uint32_t kMaxHeaderItem = 127;
constexpr long kQuestionTimeoutMs = 5000;
constexpr long kDefaultSendTimeoutSeconds = 3000000;
constexpr int kFunctionSend = 1;
constexpr int kFunctionQuestion = 3;

// The match is exact and case-sensitive; -1 means an unknown name.
int itemIndex(const char* name)
{
    for (int i = 0; i < VAZ_ITEM_COUNT; ++i) {
        if (std::strcmp(name, kItemNames[i]) == 0)
            return i;
    }
    return -1;
}

// Presence is judged by the copy pointer, not by the length.
bool given(const _TVazQuery& query, int item)
{
    return query.items[item].copy != nullptr;
}

// Items need no terminating NUL: the text ends at the first NUL or at the item's length. Both "3"
// with length 1 and "3\0" with length 2 give "3"; an absent item gives an empty string.
std::string text(const _TVazQuery& query, int item)
{
    const _TVazItem& value = query.items[item];
    if (value.copy == nullptr)
        return {};
    const void* end = std::memchr(value.copy, '\0', value.length);
    const auto length = end == nullptr ? value.length : static_cast<uint32_t>(static_cast<const uint8_t*>(end) - value.copy);
    return std::string(reinterpret_cast<const char*>(value.copy), length);
}

// Reads leading decimal digits, so "12ab" gives 12. An absent or non-numeric item gives 0, which
// callers cannot tell from a real "0".
unsigned long number(const _TVazQuery& query, int item)
{
    return std::strtoul(text(query, item).c_str(), nullptr, 10);
}

// These are the items send copies as text into header lines. An item newly used that way belongs
// here too, or addVaz30Data will not check its text.
bool isHeaderItem(int item)
{
    return item == VAZ_ITEM_VAZORIGIN || item == VAZ_ITEM_MD5CHECKSUM || item == VAZ_ITEM_MD5;
}

// Relies on zeroed memory: count stays 0 and notStored null unless an answer is decoded. The
// caller owns the result.
_TVazResponse* newResponse(const PostOutcome& outcome)
{
    auto* response = static_cast<_TVazResponse*>(Pcalloc(1, sizeof(_TVazResponse), 0));
    if (response == nullptr)
        return nullptr;
    response->httpCode = static_cast<int32_t>(outcome.httpCode);
    response->elapsedMs = outcome.elapsedMs;
    response->transferError = outcome.transferError;
    return response;
}

// A status other than 200 still yields a response, with no files, so that the code and timing stay
// readable.
_TVazResponse* parseVaz30AskResponse(const PostOutcome& outcome)
{
    _TVazResponse* response = newResponse(outcome);
    if (response == nullptr || outcome.httpCode != 200)
        return response;
    RUZO::FileUploadQueryResponse decoded;
    decoded.ParsePartialFromArray(outcome.body.data, static_cast<int>(outcome.body.length));
    response->count = decoded.filesresp_size();
    if (response->count > 0) {
        response->notStored = static_cast<uint8_t*>(Pmalloc(static_cast<std::size_t>(response->count)));
        if (response->notStored == nullptr) {
            Pfree(response);
            return nullptr;
        }
        // Bit 0 of flags means stored, and the byte keeps the opposite: flags 3 gives 0, flags 2
        // gives 1. The order is that of the answer.
        for (int i = 0; i < response->count; ++i)
            response->notStored[i] = (decoded.filesresp(i).flags() & 1) == 0 ? 1 : 0;
    }
    return response;
}

// Call it only once query.header is non-null and bodyLength is set: the header is appended as a C
// string and the length is announced as it stands.
HeaderLines commonHeaders(const _TVazQuery& query)
{
    return {
        "Content-Type: application/octet-stream",
        "Content-Length: " + std::to_string(query.bodyLength),
        "User-Agent: Tivor Security MacOsX",
        std::string("X-Vqns-Header: ") + query.header,
    };
}

// Runs a prepared exchange and builds its response; the body is freed in every case.
int32_t run(ZetcommRequest& request, ExchangeKind kind, const HeaderLines& headers)
{
    _TVazQuery& query = *request.vazQuery;
    PostOutcome outcome = postExchange(*request.channel, request.status, kind, headers, query.body,
                                       static_cast<uint32_t>(query.bodyLength));
    int32_t result = outcome.result;
    // The result covers only what postExchange reports. The HTTP status goes into the response and
    // is judged later by getVaz30ReasonCode.
    if (result == 0) {
        request.vazResponse = kind == ExchangeKind::SampleQuestion ? parseVaz30AskResponse(outcome) : newResponse(outcome);
        if (request.vazResponse == nullptr)
            result = COMM_FAILURE;
    }
    // This must come after the parse, which reads straight from this buffer.
    Pfree(outcome.body.data);
    return result;
}

int32_t question(ZetcommRequest& request)
{
    _TVazQuery& query = *request.vazQuery;
    query.header = createVazHeader(&query);
    // CheckAllConfigured does not demand the checksum for a question, so its presence is tested
    // here.
    if (query.header == nullptr || !given(query, VAZ_ITEM_MD5CHECKSUM))
        return COMM_FAILURE;
    uint8_t md5[16];
    const _TVazItem& checksum = query.items[VAZ_ITEM_MD5CHECKSUM];
    // The message carries the digest as 16 raw bytes, not as the item's text.
    toHex(reinterpret_cast<const char*>(checksum.copy), checksum.length, md5, sizeof(md5));
    RUZO::FileUploadQuery body;
    body.add_files()->set_md5(md5, sizeof(md5));
    const std::size_t size = body.ByteSizeLong();
    query.body = static_cast<uint8_t*>(Pmalloc(size));
    if (query.body == nullptr)
        return COMM_FAILURE;
    body.SerializeToArray(query.body, static_cast<int>(size));
    query.bodyLength = static_cast<int32_t>(size);
    ignoreSigpipe();
    // Milliseconds: the question keeps the channel's 5 s limit, so an unanswered one cannot
    // hold an engine thread.
    curl().easy_setopt(request.channel->easy, opt::TimeoutMs, kQuestionTimeoutMs);
    return run(request, ExchangeKind::SampleQuestion, commonHeaders(query));
}

int32_t send(ZetcommRequest& request)
{
    _TVazQuery& query = *request.vazQuery;
    query.header = createVazHeader(&query);
    if (query.header == nullptr)
        return COMM_FAILURE;
    const _TVazItem& file = query.items[VAZ_ITEM_FICHERO];
    query.body = static_cast<uint8_t*>(Pmalloc(file.length));
    if (query.body == nullptr)
        return COMM_FAILURE;
    // Copies by length and not through text(), since a file may contain NUL bytes.
    std::memcpy(query.body, file.copy, file.length);
    query.bodyLength = static_cast<int32_t>(file.length);
    ignoreSigpipe();
    HeaderLines headers = commonHeaders(query);
    headers.push_back("X-Vqns-Type: " + text(query, VAZ_ITEM_VAZORIGIN));
    headers.push_back("X-Vqns-Hash: " + text(query, VAZ_ITEM_MD5CHECKSUM));
    if (given(query, VAZ_ITEM_MD5))
        headers.push_back("X-Vqns-InnerHash: " + text(query, VAZ_ITEM_MD5));
    // libcurl would otherwise wait for a 100-continue answer before a large body.
    headers.push_back("Expect:");
    // The item is in seconds, unlike the question's limit: "30" allows 30 s. Text without digits
    // becomes 0, which libcurl takes as no time limit.
    const long timeout = given(query, VAZ_ITEM_TIMEOUT) ? static_cast<long>(number(query, VAZ_ITEM_TIMEOUT)) : kDefaultSendTimeoutSeconds;
    curl().easy_setopt(request.channel->easy, opt::Timeout, timeout);
    return run(request, ExchangeKind::SampleSend, headers);
}

} // namespace

void freeVazQuery(_TVazQuery* query)
{
    if (query == nullptr)
        return;
    for (_TVazItem& item : query->items)
        Pfree(item.copy);
    Pfree(query->header);
    Pfree(query->body);
    Pfree(query);
}

void freeVazResponse(_TVazResponse* response)
{
    if (response == nullptr)
        return;
    Pfree(response->notStored);
    Pfree(response);
}

// Stores a private copy, so the caller may reuse its buffer. An unknown name and a refused header
// text both return COMM_NOT_FOUND and leave the earlier items untouched.
int32_t addVaz30Data(ZetcommRequest& request, const char* name, const void* data, uint32_t length)
{
    const int item = name == nullptr ? -1 : itemIndex(name);
    if (item < 0)
        return COMM_NOT_FOUND;
    if (isHeaderItem(item)) {
        // These texts become header lines: a long one or one that could start another line is
        // refused rather than sent.
        const void* end = std::memchr(data, '\0', length);
        // Only the part before the first NUL counts: "abc\0" with length 4 measures 3. A text of
        // 127 characters passes, 128 is refused.
        const uint32_t textLength = end == nullptr ? length : static_cast<uint32_t>(static_cast<const char*>(end) - static_cast<const char*>(data));
        if (textLength > kMaxHeaderItem || !isHeaderSafe(std::string(static_cast<const char*>(data), textLength)))
            return COMM_NOT_FOUND;
    }
    // The first item creates the query; after a start has consumed it, the next item begins a new
    // set.
    if (request.vazQuery == nullptr) {
        request.vazQuery = static_cast<_TVazQuery*>(Pcalloc(1, sizeof(_TVazQuery), 0));
        if (request.vazQuery == nullptr)
            return COMM_FAILURE;
    }
    auto* copy = static_cast<uint8_t*>(Pmalloc(length));
    if (copy == nullptr)
        return COMM_FAILURE;
    std::memcpy(copy, data, length);
    _TVazItem& value = request.vazQuery->items[item];
    // The old value goes only after the new copy exists, so a failed allocation keeps it. Adding a
    // name twice keeps the last value.
    Pfree(value.copy);
    value.copy = copy;
    value.length = length;
    return 0;
}

// The text lives on the request and not in the query, so startVaz30 does not consume it.
int32_t addVaz30Parameter(ZetcommRequest& request, const char* name, const void* value, uint32_t length)
{
    if (name == nullptr || std::strcmp(name, "PARTIAL_DOCUMENT") != 0)
        return COMM_NOT_SUPPORTED;
    if (value == nullptr)
        return COMM_MISSING_ARGUMENT;
    const void* end = std::memchr(value, '\0', length);
    const std::size_t textLength = end == nullptr ? length : static_cast<std::size_t>(static_cast<const char*>(end) - static_cast<const char*>(value));
    // std::string reports exhausted memory by throwing; callers here expect a result code.
    try {
        request.partialDocument.assign(static_cast<const char*>(value), textLength);
    } catch (const std::bad_alloc&) {
        return COMM_FAILURE;
    }
    return 0;
}

int32_t getVaz30Parameter(const ZetcommRequest& request, const char* name, void* buffer, uint32_t* length)
{
    if (name == nullptr || std::strcmp(name, "PARTIAL_DOCUMENT") != 0)
        return COMM_NOT_SUPPORTED;
    // The size includes the terminating NUL: "abc" needs 4. A null buffer asks for the size, so
    // length must always point to a value.
    const auto needed = static_cast<uint32_t>(request.partialDocument.size() + 1);
    if (buffer == nullptr || *length < needed) {
        *length = needed;
        return COMM_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, request.partialDocument.c_str(), needed);
    return 0;
}

int32_t startVaz30(ZetcommRequest& request)
{
    int32_t result = COMM_NOT_FOUND;
    if (CheckAllConfigured(request.vazQuery)) {
        // An incomplete set leaves the previous response in place. Past that check the old one
        // goes first, so a failed exchange cannot be mistaken for the earlier answer.
        freeVazResponse(request.vazResponse);
        request.vazResponse = nullptr;
        const unsigned long function = number(*request.vazQuery, VAZ_ITEM_FUNCTION);
        if (function != kFunctionQuestion && function != kFunctionSend)
            result = COMM_NOT_SUPPORTED;
        else if (request.channel == nullptr)
            result = COMM_MISSING_ARGUMENT;
        else
            result = function == kFunctionQuestion ? question(request) : send(request);
        if (result == 0) {
            // run returns 0 only with a response set, so the pointer is valid here.
            request.transferError = request.vazResponse->transferError;
            request.elapsedMs = request.vazResponse->elapsedMs;
        }
    }
    // Each start consumes its items: the next exchange needs all of them again.
    freeVazQuery(request.vazQuery);
    request.vazQuery = nullptr;
    return result;
}

int32_t getVaz30ReasonCode(const ZetcommRequest& request)
{
    // No response at all and a status other than 200 give the same failure.
    return request.vazResponse != nullptr && request.vazResponse->httpCode == 200 ? 0 : COMM_FAILURE;
}

int32_t getVaz30Data(const ZetcommRequest& request, const char* name, void* buffer, uint32_t* length)
{
    if (std::strcmp(name, "AlreadyStored") == 0) {
        const _TVazResponse* response = request.vazResponse;
        if (response == nullptr)
            return COMM_NOT_FOUND;
        // One 32-bit value per file: three files need 12 bytes. After a send the count is 0, so
        // nothing is written and even a null buffer succeeds.
        const auto needed = static_cast<uint32_t>(4 * response->count);
        if ((buffer == nullptr && needed > 0) || *length < needed) {
            *length = needed;
            return COMM_BUFFER_TOO_SMALL;
        }
        for (int i = 0; i < response->count; ++i) {
            // Turns the kept byte round again: notStored 0 is reported as 1.
            const uint32_t stored = response->notStored[i] == 0 ? 1 : 0;
            std::memcpy(static_cast<uint8_t*>(buffer) + 4 * i, &stored, 4);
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

using namespace qivcomm;

extern "C" int32_t CheckAllConfigured(const _TVazQuery* query)
{
    if (query == nullptr)
        return 0;
    for (int item : {VAZ_ITEM_MUID, VAZ_ITEM_IDPRODUCT, VAZ_ITEM_IDMODULE, VAZ_ITEM_FUNCTION}) {
        if (!given(*query, item))
            return 0;
    }
    // Only a send needs the file, its origin and its checksum. Function numbers other than 1 and 3
    // pass here and are refused by startVaz30.
    if (number(*query, VAZ_ITEM_FUNCTION) == kFunctionSend) {
        for (int item : {VAZ_ITEM_VAZORIGIN, VAZ_ITEM_MD5CHECKSUM, VAZ_ITEM_FICHERO}) {
            if (!given(*query, item))
                return 0;
        }
    }
    return 1;
}

// The caller owns the returned text; question and send store it in query.header, where
// freeVazQuery releases it.
extern "C" char* createVazHeader(const _TVazQuery* items)
{
    if (items == nullptr)
        return nullptr;
    const _TVazQuery& query = *items;
    HeaderFields fields;
    uint8_t muid[16];
    const _TVazItem& muidItem = query.items[VAZ_ITEM_MUID];
    toHexMUID(reinterpret_cast<const char*>(muidItem.copy), muidItem.length, muid, sizeof(muid));
    // The explicit length keeps zero bytes inside the 16-byte value.
    fields.muid.assign(reinterpret_cast<const char*>(muid), sizeof(muid));
    fields.product = static_cast<uint32_t>(number(query, VAZ_ITEM_IDPRODUCT));
    fields.module = static_cast<uint32_t>(number(query, VAZ_ITEM_IDMODULE));
    fields.fn = static_cast<uint32_t>(number(query, VAZ_ITEM_FUNCTION));
    // The version is optional; without the item the field keeps its default.
    if (given(query, VAZ_ITEM_VERSION)) {
        uint8_t version[5];
        const _TVazItem& item = query.items[VAZ_ITEM_VERSION];
        toHexVersion(reinterpret_cast<const char*>(item.copy), item.length, version, sizeof(version));
        fields.version = std::string(reinterpret_cast<const char*>(version), sizeof(version));
    }
    return headerText(fields);
}

// The question and the send on their own need a request with its channel and items.
extern "C" int32_t doInfo(void* handle)
{
    auto* request = static_cast<ZetcommRequest*>(handle);
    if (request == nullptr || request->channel == nullptr || request->vazQuery == nullptr)
        return COMM_MISSING_ARGUMENT;
    // Called directly, the request keeps its query: only startVaz30 consumes the items.
    return question(*request);
}

extern "C" int32_t doSend(void* handle)
{
    auto* request = static_cast<ZetcommRequest*>(handle);
    if (request == nullptr || request->channel == nullptr || request->vazQuery == nullptr)
        return COMM_MISSING_ARGUMENT;
    return send(*request);
}
