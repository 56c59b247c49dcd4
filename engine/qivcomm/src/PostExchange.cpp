#include "PostExchange.h"

#include "CurlBinding.h"
#include "Objects.h"

#include <zetalloc.h>

#include <chrono>
#include <csignal>

namespace qivcomm {

namespace {

constexpr int kAttempts = 2;
constexpr int kWaitMs = 10;

struct HeaderList {
    void* list = nullptr;
    ~HeaderList()
    {
        if (list != nullptr)
            curl().slist_free_all(list);
    }
};

// The blocking transfer of libcurl before 7.20: IPv4 only, no cancellation, one attempt.
int32_t performCurlOldVersions(void* easy, long& httpCode)
{
    const auto& api = curl();
    api.easy_setopt(easy, opt::NoSignal, 1L);
    api.easy_setopt(easy, opt::IpResolve, 1L);
    if (api.easy_perform(easy) != 0)
        return COMM_FAILURE;
    api.easy_getinfo(easy, kInfoResponseCode, &httpCode);
    return 0;
}

bool running(const std::atomic<int32_t>& status)
{
    return status.load() == COMM_REQUEST_RUNNING;
}

// Up to two attempts on the channel's multi handle. A cancel (status no longer running) ends
// the round loop at its next turn, within the 10 ms of one wait.
void multiLoop(ZetcommChannel& channel, std::atomic<int32_t>& status, ExchangeKind kind, PostOutcome& outcome)
{
    const auto& api = curl();
    // A failed first attempt must not spoil a second one that succeeds, so each attempt starts
    // clean; the sample question keeps its rule of clearing after the add.
    const bool clearEachAttempt = kind != ExchangeKind::SampleQuestion;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (clearEachAttempt) {
            outcome.result = 0;
            outcome.transferError = 0;
        }
        int transfers = 0;
        bool leftByFailure = false;
        if (channel.multi == nullptr) {
            if (kind == ExchangeKind::SampleQuestion)
                outcome.result = 0;
        } else {
            if (api.multi_add_handle(channel.multi, channel.easy) != 0) {
                outcome.result = curl2Comm_Error("curl_multi_add_handle", true, 0);
            } else {
                outcome.result = 0;
                const int code = api.multi_socket_action(channel.multi, 0, -1, &transfers);
                if (code != 0)
                    outcome.result = COMM_CURL_UNAVAILABLE;
            }
            for (;;) {
                const int code = api.multi_perform(channel.multi, &transfers);
                if (code != 0) {
                    outcome.result = curl2Comm_Error("curl_multi_perform", true, code);
                    if (api.multi_wait == nullptr) {
                        leftByFailure = true;
                        break;
                    }
                }
                if (transfers > 0 && running(status) && api.multi_wait != nullptr) {
                    const int waited = api.multi_wait(channel.multi, nullptr, 0, kWaitMs, nullptr);
                    if (waited != 0) {
                        outcome.result = curl2Comm_Error("curl_multi_wait", true, waited);
                        leftByFailure = true;
                        break;
                    }
                }
                if (!(running(status) && transfers > 0))
                    break;
            }
            if (!leftByFailure) {
                int left = 0;
                const CurlMessage* message = api.multi_info_read(channel.multi, &left);
                if (message != nullptr && message->msg == kMessageDone && message->data.result != 0) {
                    if (kind != ExchangeKind::SampleSend)
                        outcome.transferError = message->data.result;
                    outcome.result = curl2Comm_Error("pfcurl_multi_info_read", true, message->data.result);
                }
            }
            if (api.multi_remove_handle(channel.multi, channel.easy) != 0)
                outcome.result = curl2Comm_Error("pfcurl_multi_remove_handle", true, 0);
            if (leftByFailure)
                continue;
        }
        outcome.httpCode = 0;
        api.easy_getinfo(channel.easy, kInfoResponseCode, &outcome.httpCode);
        if (outcome.httpCode == 200)
            break;
    }
}

} // namespace

void ignoreSigpipe()
{
    std::signal(SIGPIPE, SIG_IGN);
}

bool isHeaderSafe(const std::string& value)
{
    return value.find_first_of("\r\n") == std::string::npos;
}

PostOutcome postExchange(ZetcommChannel& channel, std::atomic<int32_t>& status, ExchangeKind kind,
                         const HeaderLines& headers, const void* body, uint32_t bodyLength)
{
    const auto& api = curl();
    PostOutcome outcome;
    HeaderList list;
    for (const auto& line : headers) {
        void* grown = api.slist_append(list.list, line.c_str());
        if (grown == nullptr) {
            outcome.result = COMM_FAILURE;
            return outcome;
        }
        list.list = grown;
    }
    api.easy_setopt(channel.easy, opt::HttpHeader, list.list);
    api.easy_setopt(channel.easy, opt::PostFieldSize, static_cast<long>(bodyLength));
    api.easy_setopt(channel.easy, opt::PostFields, body);

    const int32_t prepared = curlResponseCallback(channel.easy, &outcome.body);
    if (prepared != 0) {
        outcome.result = prepared;
        return outcome;
    }
    const auto start = std::chrono::steady_clock::now();
    const CurlVersionInfo* version = api.version_info(kVersionFourth);
    if (version != nullptr && version->versionNumber > kLastOldVersion)
        multiLoop(channel, status, kind, outcome);
    else
        outcome.result = performCurlOldVersions(channel.easy, outcome.httpCode);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    outcome.elapsedMs = static_cast<uint32_t>(elapsed.count());
    // The list is freed on return; libcurl must not keep pointing at it.
    api.easy_setopt(channel.easy, opt::HttpHeader, static_cast<void*>(nullptr));
    return outcome;
}

} // namespace qivcomm
