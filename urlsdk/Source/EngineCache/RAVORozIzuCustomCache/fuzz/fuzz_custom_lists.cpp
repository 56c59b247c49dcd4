// The centre's custom-category index and the list files it names are outside
// input: the index chooses local file names and sequence numbers, and every
// list line goes through the list grammar. The first byte picks which of the
// two the rest of the input is read as.
#include "CategoryValidator.h"
#include "RozIzuCustomManagedCache.h"
#include "drx/File.h"
#include "testing/CustomCacheTesting.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace RAVOSDK {

// Reaches the delta processing without a downloader: an index that passes
// its checks only fails at the first file, which nothing can fetch.
class ManagedCachePeer {
public:
    static void ProcessIndex(CRozIzuCustomManagedCache& cache, drx::CFile& index, bool snapshot)
    {
        bool changed = false;
        if (snapshot)
            cache.ProcessContentSnapshotMode(index, false);
        else
            cache.ProcessContentDeltaMode(index, changed, false);
    }
};

} // namespace RAVOSDK

namespace {

using namespace RAVOSDK;

class AcceptAll : public ICategoryValidator {
public:
    bool ValidateCategory(uint16_t, bool) override { return true; }
};

CRozIzuCustomManagedCache& Cache()
{
    static AcceptAll validator;
    static CRefCount<CRozIzuCustomManagedCache> cache = [] {
        CRefCount<CRozIzuCustomManagedCache> made(
            new CRozIzuCustomManagedCache(1000, [] { return customtest::BuiltinTld(); }));
        made->SetCategoryValidator(&validator);
        return made;
    }();
    return *cache;
}

void ReadIndex(const std::string& text, bool snapshot)
{
    int fd = ::memfd_create("index", MFD_CLOEXEC);
    if (fd < 0)
        return;
    if (::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())) {
        drx::CFile index;
        try {
            if (index.Open("/proc/self/fd/" + std::to_string(fd), false, true))
                ManagedCachePeer::ProcessIndex(Cache(), index, snapshot);
        } catch (const drx::CFile::CException&) {
        }
    }
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      CRefCount<CRozIzuCustomCache::CustomMap> map = Cache().CreateNewCache(64);
      size_t start = 0;
      while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string error;
        Cache().ProcessUrlLine(*map, line, (data[0] & 0x80) != 0, error);
        if (end == std::string::npos)
          break;
        start = end + 1;
      }
      break;
    }
    case 1:
      ReadIndex(text, false);
      break;
    default: {
      ReadIndex(text, true);
      std::string url;
      std::string name;
      if (Cache().GetUrlistFileUrlAndName(text, url, name)) {
        Cache().IsSafeLocalName(name);
        CRozIzuCustomManagedCache::ValidateFilenameFormat(name);
      }
      break;
    }
  }
  return 0;
}
