// Every file the engine analyses meets the identification first: the kit's identification
// module built natively over an element of the input's bytes, under a name the input also
// chooses (an archive's name makes it read the tail farther back). The access kind it answers
// must be one of those it knows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include "../hxaccess/access.h"

u32 fuzz_ident_access_kind(KIT_OBJECT* element);
}

namespace {

struct Element {
    KIT_OBJECT object;
    const u8* bytes;
    u64 length;
    u64 position;
    const char* name;
};

} // namespace

extern "C" {

void* Pmalloc(u32 size)
{
    return std::malloc(size);
}

void Pfree(void* block)
{
    std::free(block);
}

u32 kit_read_u32(const u8* bytes)
{
    return static_cast<u32>(bytes[0]) | static_cast<u32>(bytes[1]) << 8 | static_cast<u32>(bytes[2]) << 16 |
           static_cast<u32>(bytes[3]) << 24;
}

u32 kit_length(const char* text)
{
    return static_cast<u32>(std::strlen(text));
}

u32 ACCESS_Seek(void*, KIT_OBJECT* element, u64 offset, u32 origin)
{
    auto* e = reinterpret_cast<Element*>(element);
    if (origin != 0 || offset > e->length)
        return KIT_E_INVALID_PARAMETER;
    e->position = offset;
    return KIT_OK;
}

u32 ACCESS_Read(void*, void* buffer, u64 itemSize, u64 itemCount, KIT_OBJECT* element, u64* done)
{
    auto* e = reinterpret_cast<Element*>(element);
    u64 n = itemSize * itemCount;
    if (n > e->length - e->position)
        n = e->length - e->position;
    if (n != 0)
        std::memcpy(buffer, e->bytes + e->position, n);
    e->position += n;
    *done = n;
    return KIT_OK;
}

u32 ACCESS_Filelength(void*, KIT_OBJECT* element, u64* length)
{
    *length = reinterpret_cast<Element*>(element)->length;
    return KIT_OK;
}

u32 ZETFWDAT_GetValue(KIT_OBJECT* object, u32 key, void* buffer, u32* size)
{
    const auto* e = reinterpret_cast<Element*>(object);
    if (key != KEY_NAME || *size != 4)
        return KIT_E_NOT_FOUND;
    const u32 word = static_cast<u32>(reinterpret_cast<std::uintptr_t>(e->name));
    std::memcpy(buffer, &word, 4);
    return KIT_OK;
}

// The module's other slots are never reached here.
u32 common_initialize(void*, INSTANCE**) { return KIT_E_FAIL; }
u32 common_finalize(INSTANCE*) { return KIT_E_FAIL; }
u32 common_set_config(INSTANCE*, u32, u32, u32) { return KIT_E_FAIL; }
u32 common_get_config(INSTANCE*, u32, void*, u32) { return KIT_E_FAIL; }
u32 common_decline_signatures(INSTANCE*, u32, const void*, u32) { return KIT_E_FAIL; }
u32 kit_list_plugins(u32, u32, u32*, u32, u32**, u32*) { return KIT_E_FAIL; }

u32 answer_word(u32* value, u32* size, u32 word)
{
    *value = word;
    *size = 4;
    return KIT_OK;
}

} // extern "C"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    // The first byte picks the name: none, an archive's, a split file's.
    static const char* const names[] = {nullptr, "archive.zip", "archive.z01", "message.eml"};
    static char room[16];
    const char* name = names[data[0] % 4];
    if (name != nullptr)
        std::strcpy(room, name);
    // An exact copy, so that a read past the element shows.
    std::vector<u8> bytes(data + 1, data + size);
    Element e{};
    e.bytes = bytes.data();
    e.length = bytes.size();
    e.name = name != nullptr ? room : nullptr;
    const u32 kind = fuzz_ident_access_kind(&e.object);
    if (kind != 0 && kind != PLUGIN_ZIP && kind != PLUGIN_COMPOUND && kind != PLUGIN_MAIL)
        __builtin_trap();
    return 0;
}
