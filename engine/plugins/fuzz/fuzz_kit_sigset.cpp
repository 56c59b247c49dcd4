// Signature sets arrive with an update: the kit's reading of one set, its names and the index
// built over it, asked about the set's own bytes as an element. The index must name the pattern
// that a plain comparison of every pattern, in the set's order, finds first; every name of a set
// that measured well lies inside the set, is printable, fits the engine's answer, and the
// identifiers ascend.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include "sigindex.h"
}

namespace {

const PATTERN* plainFirstMatch(const std::vector<PATTERN>& patterns, const u8* data, u32 length)
{
    for (const PATTERN& p : patterns)
        if (p.offset <= length && p.length <= length - p.offset && std::memcmp(data + p.offset, p.bytes, p.length) == 0)
            return &p;
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1u << 20)
        return 0;
    // An exact copy, so that a read past the set shows.
    const std::vector<u8> view(data, data + size);
    u32 count = 0;
    u32 bytes = 0;
    if (sigset_measure(view.data(), static_cast<u32>(size), &count, &bytes) != KIT_OK)
        return 0;
    SIGSET_NAME name {};
    bool first = true;
    u32 previous = 0;
    for (int more = sigset_first_name(view.data(), static_cast<u32>(size), &name); more != 0;
         more = sigset_next_name(view.data(), &name)) {
        const u8* end = view.data() + size;
        if (name.length == 0 || name.length > SIGSET_NAME_MAX || name.text < view.data() || name.text > end
            || static_cast<std::size_t>(end - name.text) < name.length || (!first && name.identifier <= previous))
            __builtin_trap();
        for (u32 i = 0; i < name.length; ++i)
            if (name.text[i] < 0x20 || name.text[i] > 0x7E)
                __builtin_trap();
        first = false;
        previous = name.identifier;
    }
    if (count == 0)
        return 0;
    std::vector<PATTERN> patterns(count);
    sigset_read(view.data(), patterns.data());
    SIG_INDEX* index = sigindex_build(patterns.data(), count);
    if (index == nullptr)
        return 0;
    const PATTERN* found = sigindex_first_match(index, view.data(), static_cast<u32>(size));
    if (found != plainFirstMatch(patterns, view.data(), static_cast<u32>(size)))
        __builtin_trap();
    sigindex_free(index);
    return 0;
}
