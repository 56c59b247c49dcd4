// ZIP archives arrive in scanned files and mail: the archive walk over a buffer with the
// extraction of every item, then the in-place edits the kit makes, on a copy of the input.
#include "zetfcmp.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Bounds what one item may ask for: a parser must refuse a bomb, not the harness.
constexpr std::uint32_t kLargest = 16 * 1024 * 1024;
// The walk of one archive stops after this many items.
constexpr int kItems = 256;

void walk(std::vector<std::uint8_t>& archive, bool edit) {
  ArcFindHandle* handle = nullptr;
  if (FindFirstARC(archive.data(), static_cast<std::int32_t>(archive.size()), &handle) != 0 || handle == nullptr) {
    return;
  }
  int items = 0;
  do {
    const char* name = nullptr;
    (void)GetNameARC(handle, &name);
    std::uint32_t size = 0;
    if (GetSizeARC(handle, &size) == 0 && size <= kLargest) {
      std::vector<std::uint8_t> out(size + 1);
      (void)ExtractARC(handle, out.data(), static_cast<std::int32_t>(size));
    }
    if (edit) {
      switch (items % 3) {
        case 0: {
          const std::uint8_t replacement[] = {'f', 'u', 'z', 'z'};
          (void)UpdateARC(handle, replacement, sizeof replacement);
          break;
        }
        case 1:
          (void)RenameARC(handle, "renamed.txt");
          break;
        default:
          (void)DeleteARC(handle);
          break;
      }
    }
  } while (++items < kItems && FindNextARC(handle) == 0);
  if (edit) {
    std::int32_t length = 0;
    if (GetBufferSizeARC(handle, &length) == 0 && length > 0 && static_cast<std::uint32_t>(length) <= kLargest) {
      std::vector<std::uint8_t> edited(static_cast<std::size_t>(length));
      (void)GetBufferARC(handle, edited.data(), length);
    }
  }
  (void)FindCloseARC(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> archive(data, data + size);
  walk(archive, false);
  walk(archive, true);
  return 0;
}
