// The antiviral subsystem's item map under the same exported name as libZetfss's, and a caller
// inside the same library: each library must reach its own map.
#include <cstdint>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT uint32_t COORD_ITem_convert(uint32_t item)
{
    switch (item) {
    case 7: return 0x401011E;
    case 1008: return 0x1020034;
    case 1009: return 0x1020035;
    default: return 0xFFFFFFFFu;
    }
}

PROBE_EXPORT uint32_t SameNameProbe_Convert(uint32_t item)
{
    return COORD_ITem_convert(item);
}
