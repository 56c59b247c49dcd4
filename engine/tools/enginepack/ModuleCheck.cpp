// The loader's header check reads the headers in place, so the file must first be long
// enough to hold them; a truncated image is refused before it is read.
#include "ModuleCheck.h"

#include "ResultCodes.h"
#include "zetutil.h"

#include <cstring>

namespace enginepack {
namespace {

constexpr uint32_t kDosHeaderSize = 64;
constexpr uint32_t kNtOffsetField = 0x3C;
constexpr uint32_t kFileHeaderEnd = 24; // signature + file header
constexpr uint32_t kNtHeadersSize = 248; // signature + file header + PE32 optional header
constexpr uint32_t kSectionHeaderSize = 40;

template <typename T> T at(const std::vector<uint8_t>& bytes, uint64_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

} // namespace

bool isPe32I386(const std::vector<uint8_t>& image)
{
    const uint64_t size = image.size();
    if (size < kDosHeaderSize)
        return false;
    const uint64_t nt = at<uint32_t>(image, kNtOffsetField);
    if (nt + kNtHeadersSize > size)
        return false;
    const uint16_t sections = at<uint16_t>(image, nt + 6);
    const uint16_t optionalSize = at<uint16_t>(image, nt + 20);
    const uint64_t table = nt + kFileHeaderEnd + optionalSize;
    if (table + uint64_t {sections} * kSectionHeaderSize > size)
        return false;
    for (uint16_t i = 0; i < sections; ++i) {
        const uint64_t header = table + uint64_t {i} * kSectionHeaderSize;
        const uint64_t rawSize = at<uint32_t>(image, header + 16);
        const uint64_t rawOffset = at<uint32_t>(image, header + 20);
        if (rawSize != 0 && rawOffset + rawSize > size)
            return false;
    }
    const void* headers = PE_ImageNtHeader(image.data(), 0);
    return headers != nullptr && PE_VerifyImageHeader(headers, nullptr) == ZET_OK;
}

} // namespace enginepack
