// The facade's exports as the tests call them: bound by name from the engine folder's libZetas,
// and the coordinator calls a row needs from the libZetcoord that libZetas loaded.
#pragma once

#include "EngineFolder.h"
#include "MemoryElementRecord.h"
#include "zetas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace zetas_test {

// The analysis-system record's words that the tests look at.
enum RecordWord : uint32_t { kVfsRefs = 13, kBasePath = 17, kCoordinator = 20 };

// Copies the 32-bit word at byte offset 4 * word, so kCoordinator (20) is read from bytes 80 to 83
// of the record. The handle must point to a live record at least that long, as nothing is checked
// here. memcpy is used so that the read makes no demand on the record's type or alignment.
inline uint32_t recordWord(void* handle, RecordWord word)
{
    uint32_t value = 0;
    std::memcpy(&value, static_cast<const uint8_t*>(handle) + 4 * word, 4);
    return value;
}

// Turns an address kept in a 32-bit word back into a pointer, as with the coordinator word of a
// record. This holds only where addresses fit in 32 bits. Going through uintptr_t gives the cast
// an integer of pointer width.
template <typename T>
T* asPointer(uint32_t word)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(word));
}

// Binds its pointers once, while it is constructed. Members are initialised in the order they are
// declared, so engine must stay first: the initialisers after it look names up through it.
struct Facade {
    EngineFolder& engine = EngineFolder::instance();
// One token supplies the member's name, its type and the looked-up string, so a signature changed
// in zetas.h carries over here. The leading :: is needed because the member hides the global
// function of the same name.
#define ZETAS_BIND(NAME) decltype(&::NAME) NAME = engine.zetas<decltype(&::NAME)>(#NAME)
    ZETAS_BIND(AS_InitializeAnalysisSystem);
    ZETAS_BIND(AS_FreeAnalysisSystem);
    ZETAS_BIND(AS_SetConfigString);
    ZETAS_BIND(AS_SetConfigInt);
    ZETAS_BIND(AS_GetInfo);
    ZETAS_BIND(AS_UpdateSystem);
    ZETAS_BIND(VFS_InitializeVirtualFileSystem);
    ZETAS_BIND(VFS_FreeVirtualFileSystem);
    ZETAS_BIND(VFS_Open);
    ZETAS_BIND(VFS_Close);
    ZETAS_BIND(VFS_Read);
    ZETAS_BIND(VFS_Seek);
    ZETAS_BIND(FSS_InitializeFileScanningSubsystem);
    ZETAS_BIND(AVS_InitializeAntiviralSubsystem);
    ZETAS_BIND(AVS_FreeAntiviralSubsystem);
    ZETAS_BIND(AVS_SetConfigInt);
    ZETAS_BIND(AVS_AnalysisConfigCreate);
    ZETAS_BIND(AVS_AnalysisConfigSetItem);
    ZETAS_BIND(AVS_AnalysisConfigFree);
    ZETAS_BIND(AVS_DetectVirus);
    ZETAS_BIND(AVS_DeleteMalware);
    ZETAS_BIND(AVS_DisinfectVirus);
    ZETAS_BIND(AVS_AnalysisFlush);
    ZETAS_BIND(AVS_ResetCache);
#undef ZETAS_BIND
    using Verify = uint32_t (*)(void*);
    using Utility = uint32_t (*)(void*, uint32_t, ...);
    using Convert = uint32_t (*)(uint32_t);
    using Handle = uint32_t (*)(void*);
    using HandleArg = uint32_t (*)(void*, uint32_t);
    using GetConfigInt = uint32_t (*)(void*, uint32_t, uint32_t*);
    using GetItem = uint32_t (*)(void*, void*, uint32_t, void*, uint32_t*);
    // From here on the signatures are written by hand in the aliases above, so the compiler cannot
    // check them against the exports. A changed export needs its alias changed too.
    Verify VerifyClid = engine.zetas<Verify>("VerifyClid");
    Utility AS_Utility = engine.zetas<Utility>("AS_Utility");
    Convert COMMON_UTILS_ZetErrorToAsError = engine.zetas<Convert>("COMMON_UTILS_ZetErrorToAsError");
    Handle MFS_InitializeMsgFilteringSubsystem = engine.zetas<Handle>("MFS_InitializeMsgFilteringSubsystem");
    Handle UFTS_FreeURLFilteringSubsystem = engine.zetas<Handle>("UFTS_FreeURLFilteringSubsystem");
    HandleArg ADS_InitializeAnomalyDetectionSubsystem = engine.zetas<HandleArg>("ADS_InitializeAnomalyDetectionSubsystem");
    Handle CACHE_Release = engine.zetas<Handle>("CACHE_Release");
    GetConfigInt AVS_GetConfigInt = engine.zetas<GetConfigInt>("AVS_GetConfigInt");
    GetItem AVS_AnalysisConfigGetItem = engine.zetas<GetItem>("AVS_AnalysisConfigGetItem");
    Handle ZETAS_LiveHandleCount = engine.zetas<Handle>("ZETAS_LiveHandleCount");
};

// Coordinator calls, from the libZetcoord the facade loaded.
struct Coordinator {
    using GetConfig = uint32_t (*)(void*, uint32_t, void*, uint32_t*);
    using SetConfig = uint32_t (*)(void*, uint32_t, const void*, uint32_t);
    using Mask = uint32_t (*)(void*, uint32_t);
    using FindFirst = uint32_t (*)(void*, uint32_t, void*, void*, void**, void**);
    using Open = uint32_t (*)(void*, uint32_t, void*, void*, void**);
    using Element = uint32_t (*)(void*, void*);
    EngineFolder& engine = EngineFolder::instance();
    // The lookups run once, at construction, so build a Coordinator after libZetcoord has been
    // loaded.
    GetConfig COORD_GetConfig = engine.loaded<GetConfig>("libZetcoord.so", "COORD_GetConfig");
    SetConfig COORD_SetConfig = engine.loaded<SetConfig>("libZetcoord.so", "COORD_SetConfig");
    Mask COORD_AddSubSystem = engine.loaded<Mask>("libZetcoord.so", "COORD_AddSubSystem");
    Mask COORD_RemoveSubSystem = engine.loaded<Mask>("libZetcoord.so", "COORD_RemoveSubSystem");
    FindFirst COORD_ACCESS_FindFirst = engine.loaded<FindFirst>("libZetcoord.so", "COORD_ACCESS_FindFirst");
    Open COORD_ACCESS_Open = engine.loaded<Open>("libZetcoord.so", "COORD_ACCESS_Open");
    Element COORD_ACCESS_Close = engine.loaded<Element>("libZetcoord.so", "COORD_ACCESS_Close");
    Element COORD_ACCESS_ReleaseAccessElement = engine.loaded<Element>("libZetcoord.so", "COORD_ACCESS_ReleaseAccessElement");
    Element COORD_ACCESS_FindClose = engine.loaded<Element>("libZetcoord.so", "COORD_ACCESS_FindClose");

    // An item's bytes, empty when the coordinator has none.
    std::string item(void* coordinator, uint32_t number) const
    {
        char buffer[256] = {};
        // Goes in as the buffer's capacity and is used afterwards as the item's length, which also
        // keeps zero bytes inside an item.
        uint32_t size = sizeof buffer;
        if (COORD_GetConfig(coordinator, number, buffer, &size) != 0)
            return {};
        return std::string(buffer, size);
    }
    uint32_t word(void* coordinator, uint32_t number) const
    {
        const std::string bytes = item(coordinator, number);
        uint32_t value = 0;
        // An item shorter than four bytes fills the low addresses and leaves the rest zero: on a
        // little-endian machine the bytes 07 01 give 0x0107, or 263. A missing item gives 0, the
        // same as a stored zero.
        std::memcpy(&value, bytes.data(), bytes.size() < 4 ? bytes.size() : 4);
        return value;
    }
};

// The call log of a recording double that is loaded now, and its clearing.
inline std::string logOf(const std::string& library)
{
    auto log = EngineFolder::instance().loaded<const char* (*)()>(library, "HXDOUBLE_Log");
    // The text is copied at once because the double reuses its snapshot on the next HXDOUBLE_Log
    // call. The marker keeps an absent double apart from one with an empty log.
    return log == nullptr ? std::string("(not loaded)") : std::string(log());
}

inline void clearLog(const std::string& library)
{
    // HXDOUBLE_Clear also drops the scripted answers, so set those after clearing. A double that
    // is not loaded is skipped.
    if (auto clear = EngineFolder::instance().loaded<void (*)()>(library, "HXDOUBLE_Clear"))
        clear();
}

// The six system items an instance needs before it adds subsystems.
inline void configureSystem(const Facade& f, void* handle)
{
    static const char machine[] = "01234567-89ab-cdef-0123-456789abcdef";
    // The lengths count the closing zero: 37 here for 36 characters, and 4 for "1.0". A failed
    // ASSERT leaves only this function, so the caller goes on unless it checks for a fatal
    // failure.
    ASSERT_EQ(f.AS_SetConfigString(handle, 0x10000001, machine, sizeof machine), 0u);
    ASSERT_EQ(f.AS_SetConfigInt(handle, 0x10000002, 7), 0u);
    ASSERT_EQ(f.AS_SetConfigString(handle, 0x10000003, "1.0", 4), 0u);
    ASSERT_EQ(f.AS_SetConfigInt(handle, 0x10000007, 1), 0u);
    ASSERT_EQ(f.AS_SetConfigString(handle, 0x10000008, "2.0", 4), 0u);
    ASSERT_EQ(f.AS_SetConfigInt(handle, 0x1000000B, 9), 0u);
}

// A memory element opened through the coordinator's access wrappers, carried in a six-word file
// record whose fourth word is the opened element, as the virtual file system hands them out.
struct MemoryFile {
    static constexpr uint32_t kMemoryElements = 0x1000000A;
    struct Open {
        uint32_t zero = 0;
        uint32_t size = 20;
        uint32_t one = 1;
        uint32_t mode = 1;
        const void* record = nullptr;
    };
    const Coordinator& c;
    void* coordinator;
    // buffer.address points into this string, so it must not be changed or resized while the
    // element is open.
    std::string bytes;
    engine_test::BufferRecord buffer;
    Open open;
    void* find = nullptr;
    void* found = nullptr;
    void* element = nullptr;
    uint32_t words[6] = {};

    // The order matters: the buffer must describe the moved-in bytes before the open request
    // refers to it, and Open needs the element that FindFirst found. Failures are reported with
    // EXPECT because ASSERT cannot return from a constructor.
    MemoryFile(const Coordinator& coord, void* instance, std::string content)
        : c(coord)
        , coordinator(instance)
        , bytes(std::move(content))
    {
        buffer.address = bytes.data();
        buffer.length = static_cast<uint32_t>(bytes.size());
        open.record = &buffer;
        EXPECT_EQ(c.COORD_ACCESS_FindFirst(coordinator, kMemoryElements, nullptr, nullptr, &find, &found), 0u);
        EXPECT_EQ(c.COORD_ACCESS_Open(coordinator, kMemoryElements, found, &open, &element), 0u);
        words[2] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(found));
        words[3] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(element));
    }
    // Undoes the constructor in reverse order. The null checks let it run after a constructor
    // whose calls failed part way.
    ~MemoryFile()
    {
        if (element != nullptr)
            c.COORD_ACCESS_Close(coordinator, element);
        if (found != nullptr)
            c.COORD_ACCESS_ReleaseAccessElement(coordinator, found);
        if (find != nullptr)
            c.COORD_ACCESS_FindClose(coordinator, find);
    }
    // A copy would point into the first object's buffer and release the same three handles twice.
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    void* file() { return words; }
};

} // namespace zetas_test
