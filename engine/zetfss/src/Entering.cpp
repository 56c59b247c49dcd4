// Whether a walk goes into a member: by the type the virtual file system gives it, by what the
// identification technologies say of its content, or because it is a PE image.
#include "FssInternal.h"

#include "CoordLayers.h"

#include <initializer_list>

using namespace zetfss;

namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr uint32_t kContainerTechnology = 0x2000000F;
constexpr uint32_t kContainerInformation = 0x03010077;
constexpr uint32_t kInstallerTechnology = 0x2000000B;
constexpr uint32_t kInstallerInformation = 0x03010078;
constexpr uint32_t kPeSignature = 0x4550;

// Only whether the technology yields the information matters; the value itself is dropped.
bool computes(FSSClid* fss, ZETFWDAT_OBJECT* stream, uint32_t technology, uint32_t information)
{
    uint32_t value = 0;
    uint32_t size = sizeof value;
    return stream != nullptr && CalculateInformation(fss, stream, technology, information, &value, &size) != 0;
}

bool containerKind(FSSClid* fss, FichComp* member, std::initializer_list<uint32_t> kinds)
{
    uint32_t kind = 0;
    if (VFSGetInfoInt(fss->vfs, member, VFS_INT_CONTAINER_KIND, &kind) != 0)
        return false;
    for (const uint32_t k : kinds)
        if (k == kind)
            return true;
    return false;
}

// A short read counts as failure, so the caller does not judge a partly filled buffer.
bool readAt(FSSClid* fss, ZETFWDAT_OBJECT* stream, uint64_t offset, void* buffer, uint32_t size)
{
    uint64_t done = 0;
    return zetSucceeded(COORD_ACCESS_Seek(fss->coordinator, stream, offset, 0))
        && zetSucceeded(COORD_ACCESS_Read(fss->coordinator, buffer, 1, size, stream, &done)) && done == size;
}

} // namespace

extern "C" {

// Follows the PE layout: "MZ" at offset 0, the header's offset at 0x3C, and there the signature.
// The bytes "PE" followed by two zeros read as 0x4550 in little-endian order. Each read depends on
// the one before it, and the stream's offset is put back whatever the outcome.
int HVF_EsPE(FSSClid* fss, ZETFWDAT_OBJECT* stream)
{
    if (!walkable(fss) || stream == nullptr)
        return 0;
    uint64_t position = 0;
    if (zetFailed(COORD_ACCESS_Tell(fss->coordinator, stream, &position)))
        return 0;
    char mz[2] = {};
    uint32_t header = 0;
    uint32_t signature = 0;
    const bool pe = readAt(fss, stream, 0, mz, sizeof mz) && mz[0] == 'M' && mz[1] == 'Z'
        && readAt(fss, stream, 0x3C, &header, sizeof header) && readAt(fss, stream, header, &signature, sizeof signature)
        && signature == kPeSignature;
    COORD_ACCESS_Seek(fss->coordinator, stream, position, 0);
    return pe ? 1 : 0;
}

// The set is a mask of member classes, and one match is enough. All bits set accepts before the
// member is even looked at; 0 accepts nothing, and neither does a type that cannot be read.
int HVF_IsInSet(FSSClid* fss, FichComp* member, uint32_t set)
{
    if (set == kAll)
        return 1;
    if (set == 0 || !walkable(fss) || member == nullptr)
        return 0;
    uint32_t type = 0;
    if (VFSGetInfoInt(fss->vfs, member, VFS_INT_TYPE_CODE, &type) != 0)
        return 0;
    if ((set & 0x08) != 0
        && (type == '/' || type == 'B' || type == 'V' || type == 'f' || HVF_EsPE(fss, member->StreamPadre)))
        return 1;
    uint32_t members = 0;
    // The technologies are consulted only for a member without a type code that reports having
    // members.
    if (type == 0 && VFSGetInfoInt(fss->vfs, member, VFS_INT_HAS_MEMBERS, &members) == 0 && members != 0) {
        if ((set & 0x01) != 0 && computes(fss, member->StreamPadre, kContainerTechnology, kContainerInformation))
            return 1;
        if ((set & 0x02) != 0 && computes(fss, member->StreamPadre, kInstallerTechnology, kInstallerInformation))
            return 1;
    }
    // Kind 7 is in both lists, so either bit admits it.
    if ((set & 0x01) != 0 && containerKind(fss, member, {2, 3, 4, 6, 7}))
        return 1;
    if ((set & 0x02) != 0 && containerKind(fss, member, {5, 7}))
        return 1;
    if ((set & 0x20) != 0 && type == '+')
        return 1;
    return type == 'U' && (set & 0x04) != 0 ? 1 : 0;
}

// The null result is fixed; the call serves to record the refusal in the status, as VF_FindNext
// does for a file it could not open.
ZETFWDAT_OBJECT* HVF_OpenDiskErrorHVF(FSSWalkStatusRecord* status)
{
    setState(status, FSS_WALK_OPEN_REFUSED);
    return nullptr;
}

} // extern "C"
