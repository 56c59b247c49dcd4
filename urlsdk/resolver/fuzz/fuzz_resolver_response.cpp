// A resolver centre's answer is outside input: the response head, each kind of op result and
// the session ticket it grants. The first byte picks what the rest of the input is read as.
#include "ProtocolFraming.h"
#include "ProtocolStream.h"
#include "TicketInfo.h"
#include "UrlRoadOps.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

using namespace RAVOSDK;

// The request id the fuzzer's answers carry in their head.
constexpr int32_t kRequestId = 1;

std::unique_ptr<CProtocolResponseOP> OpResult(unsigned kind) {
  switch (kind) {
    case 0:
      return std::make_unique<CProtocolResponseOPAuth>();
    case 1:
      return std::make_unique<CProtocolResponseOPClassifyUrl>();
    case 2:
      return std::make_unique<CProtocolResponseOPGetCacheSyncPoint>();
    case 3:
      return std::make_unique<CProtocolResponseOPGetRozIzuCacheDelta>();
    default:
      return std::make_unique<CProtocolResponseOPGetSettingsEx>(MakeObject<CSettings>());
  }
}

void ReadAnswer(unsigned kind, const std::uint8_t* data, std::size_t size) {
  CProtocolStream stream;
  stream.Write(data, static_cast<unsigned long>(size));
  try {
    CProtocolResponse head;
    head.m_nRequestId = kRequestId;
    head.Read(stream);
    // One result per op until the answer ends or breaks.
    while (stream.GetLength() > 0) {
      OpResult(kind)->Read(stream);
    }
  } catch (const reqio_exception&) {
    // A broken answer is refused, which is all a parser owes it.
  }
}

void ReadTicket(const std::uint8_t* data, std::size_t size) {
  const std::string ticket(reinterpret_cast<const char*>(data), size);
  std::string decoded;
  CTicketInfo::Decode(ticket, decoded);
  std::string encoded;
  CTicketInfo::Encode(decoded, encoded);
  CTicketInfo info;
  try {
    info.Init(ticket);
    for (int position = 1; position <= 32; ++position) {
      (void)info.GetValue(position);
      (void)info.GetText(position);
    }
  } catch (const reqio_exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const unsigned kind = data[0] % 6;
  if (kind == 5) {
    ReadTicket(data + 1, size - 1);
  } else {
    ReadAnswer(kind, data + 1, size - 1);
  }
  return 0;
}
