// The packed walk: a container's members level by level, entering members that are containers
// themselves while the depth limit allows. The MIME walk is the same walk over the mail parts'
// enumeration. Each call hands out a fresh copy of the current member, freed by the next call.
#include "FssInternal.h"

#include "CoordLayers.h"

using namespace zetfss;

namespace {

constexpr uint32_t kModePacked = 0;
constexpr uint32_t kModeMime = 1;
constexpr uint32_t kContainerTechnology = 0x2000000F;
constexpr uint32_t kAccessKindInformation = 0x0301007F;
constexpr uint32_t kBlockEnded = 2;

// One level of a walk: the member it stands on and how it was reached.
struct NivelPck {
    FichComp member;
    uint32_t depth;
    NivelPck* parent;
    uint32_t started;
    uint32_t openStatus;
};

struct PackBlk {
    uint32_t depthLimit;
    uint32_t enterable;
    uint32_t mode;
    FichComp container;
    FichComp* last;
    NivelPck* level;
    uint32_t state;
    uint32_t seen;
};

struct OpenCode {
    ZETRESULT code;
    uint32_t state;
};
constexpr OpenCode kOpenCodes[] = {
    {0xC000000E, 4}, {0xC000000F, 5}, {0xC0000010, 6}, {0xC0000011, 7}, {0xC0000012, 11}};

// The access kind that enumerates a container's members (mode 0) or a message's parts (mode 1).
bool memberKind(FSSClid* fss, ZETFWDAT_OBJECT* container, uint32_t mode, uint32_t* kind)
{
    if (mode == kModeMime) {
        *kind = kMimeParts;
        return true;
    }
    uint32_t size = sizeof *kind;
    return mode == kModePacked && container != nullptr
        && CalculateInformation(fss, container, kContainerTechnology, kAccessKindInformation, kind, &size) != 0;
}

NivelPck* newLevel(uint32_t depth, NivelPck* parent, FichComp* link)
{
    auto* level = static_cast<NivelPck*>(Pcalloc(1, sizeof(NivelPck), 0));
    if (level != nullptr) {
        level->depth = depth;
        level->parent = parent;
        level->member.link = link;
    }
    return level;
}

ZETFWDAT_OBJECT* containerOf(const PackBlk* block, const NivelPck* level)
{
    return level->parent != nullptr ? level->parent->member.StreamPadre : block->container.StreamPadre;
}

// Frees a level with its member and its enumeration.
void dropLevel(FSSClid* fss, NivelPck* level)
{
    closeMember(fss, &level->member);
    if (level->member.enumeration != nullptr)
        COORD_ACCESS_FindClose(fss->coordinator, level->member.enumeration);
    Pfree(level);
}

void freeLast(PackBlk* block)
{
    Pfree(block->last);
    block->last = nullptr;
}

// The next access element at a level; false when the level has ended.
bool obtain(FSSClid* fss, PackBlk* block, NivelPck* level)
{
    ZETFWDAT_OBJECT* element = nullptr;
    if (level->started) {
        if (zetFailed(COORD_ACCESS_FindNext(fss->coordinator, level->member.enumeration, &element)) || element == nullptr)
            return false;
        level->member.MEPack = element;
        return true;
    }
    ZETFWDAT_OBJECT* container = containerOf(block, level);
    uint32_t kind = 0;
    if (!memberKind(fss, container, block->mode, &kind))
        return false;
    uint32_t find[7] = {1, 28, 0, 1, 0, 0, 0};
    ACCESS_FIND_RECORD* enumeration = nullptr;
    const ZETRESULT r = COORD_ACCESS_FindFirst(fss->coordinator, kind, container, find, &enumeration, &element);
    if (zetFailed(r) || element == nullptr) {
        if (enumeration != nullptr)
            COORD_ACCESS_FindClose(fss->coordinator, enumeration);
        return false;
    }
    level->started = 1;
    level->member.enumeration = enumeration;
    level->member.MEPack = element;
    return true;
}

// A member without a name and without bytes is a gap in the container, not a member.
bool isGap(FSSClid* fss, ZETFWDAT_OBJECT* element)
{
    uint32_t nameWord = 0;
    uint32_t size = sizeof nameWord;
    const bool named = COORD_ACCESS_GetValue(fss->coordinator, element, kNameValue, &nameWord, &size) == ZET_OK
        && nameWord != 0 && *reinterpret_cast<const char*>(static_cast<uintptr_t>(nameWord)) != '\0';
    if (named)
        return false;
    uint64_t length = 0;
    size = sizeof length;
    return COORD_ACCESS_GetValue(fss->coordinator, element, kSizeValue, &length, &size) != ZET_OK || length == 0;
}

bool withinDepth(const PackBlk* block, const NivelPck* level)
{
    return block->depthLimit == 0 || level->depth < block->depthLimit - 1;
}

bool shouldEnter(FSSClid* fss, const PackBlk* block, NivelPck* level)
{
    return withinDepth(block, level) && HVF_IsInSet(fss, &level->member, block->enterable) != 0;
}

// A container at the depth limit is handed out with its own bytes only: what it holds is never
// read, so the walk says so instead of letting it pass as analysed. The mail walk's limit is its
// own design (each part's members are walked apart) and says nothing of the kind.
bool keptOutByDepth(FSSClid* fss, const PackBlk* block, NivelPck* level)
{
    return block->mode == kModePacked && level->member.StreamPadre != nullptr && !withinDepth(block, level)
        && HVF_IsInSet(fss, &level->member, block->enterable) != 0;
}

// Hands out a copy of the level's member; its enumeration word comes from the parent level when
// the level has none of its own.
FichComp* handOut(PackBlk* block, NivelPck* level)
{
    FichComp record = level->member;
    if (record.enumeration == nullptr && level->parent != nullptr)
        record.enumeration = level->parent->member.enumeration;
    block->last = copyRecord(record);
    return block->last;
}

} // namespace

namespace zetfss {

void closeMember(FSSClid* fss, FichComp* member)
{
    if (member->StreamPadre != nullptr)
        COORD_ACCESS_Close(fss->coordinator, member->StreamPadre);
    if (member->MEPack != nullptr)
        COORD_ACCESS_ReleaseAccessElement(fss->coordinator, member->MEPack);
    member->StreamPadre = nullptr;
    member->MEPack = nullptr;
}

FichComp* copyRecord(const FichComp& record)
{
    auto* copy = static_cast<FichComp*>(Pmalloc(sizeof(FichComp)));
    if (copy != nullptr)
        *copy = record;
    return copy;
}

} // namespace zetfss

extern "C" {

ZETFWDAT_OBJECT* HVF_OpenPacked(FSSClid* fss, ZETFWDAT_OBJECT* member, ZETFWDAT_OBJECT* container,
    FSSWalkStatusRecord* status, uint32_t* openStatus, uint32_t mode)
{
    uint32_t kind = 0;
    if (!walkable(fss) || member == nullptr || !memberKind(fss, container, mode, &kind))
        return nullptr;
    setState(status, FSS_WALK_OK);
    uint32_t open[5] = {0, 0, 1, 3, 0};
    ZETFWDAT_OBJECT* stream = nullptr;
    const ZETRESULT r = COORD_ACCESS_Open(fss->coordinator, kind, member, open, &stream);
    if (zetFailed(r) || stream == nullptr) {
        for (const OpenCode& code : kOpenCodes) {
            if (code.code == r) {
                if (openStatus != nullptr)
                    *openStatus = code.state;
                setState(status, code.state);
            }
        }
        return nullptr;
    }
    if (zetFailed(COORD_ACCESS_Seek(fss->coordinator, stream, 0, 0))) {
        COORD_ACCESS_Close(fss->coordinator, stream);
        return nullptr;
    }
    return stream;
}

FichComp* VF_FindNextPacked(FSSClid* fss, void* walk, FSSWalkStatusRecord* status)
{
    auto* block = static_cast<PackBlk*>(walk);
    if (!walkable(fss) || block == nullptr)
        return nullptr;
    freeLast(block);
    bool decide = true;
    while (block->state != kBlockEnded) {
        NivelPck* level = block->level;
        // The member handed out last is entered when it is a container the walk may go into.
        if (decide && level->member.StreamPadre != nullptr && shouldEnter(fss, block, level)) {
            NivelPck* inner = newLevel(level->depth + 1, level, &level->member);
            if (inner == nullptr)
                return nullptr;
            block->level = inner;
            level = inner;
        } else {
            closeMember(fss, &level->member);
        }
        decide = false;
        if (!obtain(fss, block, level)) {
            // The level has ended: go on with the parent's next member, or end the walk.
            if (level->parent == nullptr) {
                block->state = kBlockEnded;
                setState(status, FSS_WALK_END);
                return nullptr;
            }
            block->level = level->parent;
            dropLevel(fss, level);
            continue;
        }
        if (isGap(fss, level->member.MEPack))
            continue;
        ++block->seen;
        level->openStatus = 0;
        level->member.StreamPadre = HVF_OpenPacked(
            fss, level->member.MEPack, containerOf(block, level), status, &level->openStatus, block->mode);
        const uint32_t reported = level->openStatus;
        if (level->member.StreamPadre == nullptr && reported != 4 && reported != 5 && reported != 6)
            continue;
        if (keptOutByDepth(fss, block, level))
            setState(status, FSS_WALK_TOO_DEEP);
        return handOut(block, level);
    }
    setState(status, FSS_WALK_END);
    return nullptr;
}

void VF_FindClosePacked(FSSClid* fss, void* walk)
{
    auto* block = static_cast<PackBlk*>(walk);
    if (block == nullptr || !walkable(fss))
        return;
    while (block->level != nullptr) {
        NivelPck* level = block->level;
        block->level = level->parent;
        dropLevel(fss, level);
    }
    freeLast(block);
    Pfree(block);
}

FichComp* VF_FindFirstPacked(FSSClid* fss, FichComp* container, void** walk, FSSWalkStatusRecord* status,
    uint32_t depthLimit, uint32_t enterable, uint32_t mode)
{
    if (walk != nullptr)
        *walk = nullptr;
    if (!walkable(fss) || container == nullptr || walk == nullptr)
        return nullptr;
    auto* block = static_cast<PackBlk*>(Pcalloc(1, sizeof(PackBlk), 0));
    if (block == nullptr)
        return nullptr;
    block->depthLimit = depthLimit;
    block->enterable = enterable;
    block->mode = mode;
    block->container = *container;
    block->level = newLevel(0, nullptr, &block->container);
    if (block->level == nullptr) {
        Pfree(block);
        return nullptr;
    }
    FichComp* first = VF_FindNextPacked(fss, block, status);
    if (first == nullptr) {
        VF_FindClosePacked(fss, block);
        return nullptr;
    }
    *walk = block;
    return first;
}

} // extern "C"
