// Where a walk of the mail archive stands, read from its scan context, for the tests and the
// tool that print part positions.
#pragma once

#include "MimeScan.h"

namespace fss_test {

inline MimeScan* scanOf(CMPArchive* object)
{
    return static_cast<MimeScan*>(object->data);
}

struct PartPlace {
    int32_t kind;
    int32_t partStart;
    int32_t dataStart;
};

inline PartPlace placeOf(CMPArchive* object)
{
    const MimeScan* s = scanOf(object);
    return {s->kind, s->part_start, s->data_start};
}

} // namespace fss_test
