// What the engine daemon sends is read by the service's client library: a reply of the right
// type and length to each request, and the message stream of an analysis or a download. The
// input is the daemon's side of a socketpair; its first byte picks the request it answers.
#include "Channel.h"
#include "QivapiWire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace {

using namespace Tivor::QivapiClient;
using namespace Tivor::QivapiWire;

struct Expected {
  std::uint32_t request;
  Fits fits;
};

// The requests the library sends and the reply lengths it accepts for them.
constexpr Expected kExpected[] = {
    {QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM, Fits{kResultLength}},
    {QIVAPI_OPEN_ITEM, Fits{OpenItem::kReplyLength}},
    {QIVAPI_SET_CONFIG_SYSTEM, Fits{SetConfigSystem::kReplyLength}},
    {QIVAPI_GET_CONFIG_SYSTEM, Fits{GetConfigSystem::kReplyLength}},
    {QIVAPI_GET_CONFIG_CLID, Fits{static_cast<std::uint32_t>(GetConfigClid::lengthFor(3))}},
    {QIVAPI_SET_CONFIG_CLID, Fits{8, SetConfigClid::kRecordSize, 100000}},
    {QIVAPI_CLOSE_ITEM, Fits{kResultLength}},
};
constexpr std::uint32_t kLargestStreamMessage = Result::kFixed + kMalwareSize * 1024 + 4097;
// Nothing waits on a peer here: the whole input is written before the peer closes.
constexpr std::chrono::milliseconds kLimit{2000};

void writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // The reader closes early on a broken reply: no SIGPIPE for the writer.
    const ssize_t put = ::send(fd, data, size, MSG_NOSIGNAL);
    if (put <= 0) {
      break;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  ::close(fd);
}

void readStream(Channel& channel) {
  Message m;
  while (channel.open() && channel.receive(m, kLimit, kLargestStreamMessage)) {
    const std::uint8_t* p = m.payload.data();
    if (m.header.type == QIVAPI_CALLBACK_RESULT && m.payload.size() >= Result::kFixed) {
      const std::uint32_t count = getU32(p + Result::kNumMalware);
      const std::uint32_t textLength = getU32(p + Result::kTextLength);
      const std::uint64_t need = Result::kFixed + std::uint64_t{kMalwareSize} * count + textLength;
      if (need <= m.payload.size()) {
        for (std::uint32_t i = 0; i < count; ++i) {
          (void)decodeMalware(p + Result::kFixed + kMalwareSize * i);
        }
        (void)getText(p + Result::kFixed + kMalwareSize * count, textLength);
      }
    } else if (m.header.type == QIVAPI_CALLBACK_PRE_SCANNING && m.payload.size() >= PreScanning::kFixed) {
      (void)getText(p + PreScanning::kFixed, m.payload.size() - PreScanning::kFixed);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const Expected& expected = kExpected[data[0] % std::size(kExpected)];
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    return 0;
  }
  std::thread daemon(writeAll, fds[1], data + 1, size - 1);
  Channel channel(fds[0]);
  Message reply;
  if (readReply(channel, expected.request, expected.fits, reply, kLimit) == 0) {
    if (expected.request == QIVAPI_GET_CONFIG_CLID) {
      const std::uint8_t* p = reply.payload.data();
      for (std::uint32_t i = 0; i < 3; ++i) {
        (void)getText(p + GetConfigClid::kEntries + GetConfigClid::kEntrySize * i, GetConfigClid::kNameSize);
      }
    } else if (expected.request == QIVAPI_GET_CONFIG_SYSTEM) {
      (void)getText(reply.payload.data() + GetConfigSystem::kReplyData,
                    reply.payload.size() - GetConfigSystem::kReplyData);
    }
  }
  readStream(channel);
  channel.close();
  daemon.join();
  return 0;
}
