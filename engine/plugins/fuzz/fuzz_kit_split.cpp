// The end of any file reaches the identification: the kit's search for a split archive's end
// record behind an archive comment, and its test of a split file's name, built natively over
// the input as the file's tail and as a name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include "../hxaccess/split.h"
}

extern "C" {

u32 kit_read_u32(const u8* bytes)
{
    return static_cast<u32>(bytes[0]) | static_cast<u32>(bytes[1]) << 8 | static_cast<u32>(bytes[2]) << 16 |
           static_cast<u32>(bytes[3]) << 24;
}

u32 kit_length(const char* text)
{
    return static_cast<u32>(std::strlen(text));
}

} // extern "C"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > ZIP_END_REACH + 64)
        return 0;
    // An exact copy, so that a read past the tail shows.
    std::vector<u8> tail(data, data + size);
    const u32 length = static_cast<u32>(size);
    const u32 at = zip_end_record(tail.data(), length);
    if (at != length && (at + ZIP_END_SIZE > length || kit_read_u32(tail.data() + at) != ZIP_END_RECORD))
        __builtin_trap();
    volatile int split = zip_split_end(tail.data(), length);
    (void)split;
    const std::string name(reinterpret_cast<const char*>(data), size);
    volatile int segment = zip_segment_name(name.c_str());
    (void)segment;
    return 0;
}
