// The archive base class, the abstract mail-archive class and the small archiver class. Class
// set-up fills only the slots a derived class left empty, so a derived class runs its base's
// set-up after filling its own and keeps them.
#include "zetfss_archive.h"

#include "zetalloc.h"
#include "zetfcmp.h"

#include <cstring>

namespace {

// Provides the default operations, constructors and destructors of the archive classes and
// installs them in the class tables. Each set-up routine asks OOcClassSetup to prepare its parent
// before using the parent's table. At run time a constructor first runs the root object's
// constructor, then gives the object a zeroed data block of the size its class asks for and reads
// its own arguments from the va_list in a fixed order. The destructors free that block and finish
// with the root destructor.
template <typename Slot> void fill(Slot& slot, Slot value)
{
    if (slot == nullptr)
        slot = value;
}

// An operation the class leaves to a derived class.
template <typename Slot> Slot abstractSlot()
{
    // The cast goes through void (*)() so that one function can stand in slots of different
    // signatures.
    return reinterpret_cast<Slot>(reinterpret_cast<void (*)()>(OOcAbstractFunct));
}

} // namespace

extern "C" {

CMPArchiveClass class_CMPArchive = {};
CMPArchiveClass class_CMPArchiveMime = {};
ArchiverClass class_Archiver = {};

const char* CMPArchiveNULL_Name(CMPArchive*)
{
    return nullptr;
}

// The object owns the list and rebuilds it on each call, so a list returned earlier is dead after
// the next call. The result is null when the class gives no name.
Ctext** CMPArchiveNULL_NameList(CMPArchive* self)
{
    MIME_NameList_degenerate_free(self->nameList);
    self->nameList = nullptr;
    // Going through the slot lets a class that replaces just the name operation get a matching
    // list from this default.
    const char* name = reinterpret_cast<CMPArchiveClass*>(self->klass)->name(self);
    if (name != nullptr)
        self->nameList = MIME_NameList_degenerate(nullptr, name, static_cast<int32_t>(std::strlen(name)));
    return self->nameList;
}

int32_t CMPArchiveNULL_Size(CMPArchive*)
{
    return -1;
}

// Guesses that the content unpacks to twice the container's length; -1 means there is no file or
// no usable length.
int32_t CMPArchiveNULL_SizeEst(COORD_CLID* engine, CMPArchive* self)
{
    const int32_t length = self->file != nullptr ? COORD_VFilelength4(engine, self->file) : -1;
    if (length < 0)
        return -1;
    // Comparing before doubling keeps the product in range: 1073741823 gives 2147483646, and
    // anything larger gives INT32_MAX.
    return length > INT32_MAX / 2 ? INT32_MAX : 2 * length;
}

uint32_t CMPArchiveNULL_Flags(CMPArchive*)
{
    return 0;
}

uint32_t CMPArchiveNULL_Result(CMPArchive* self)
{
    return self->result;
}

uint32_t CMPArchiveNULL_Find(COORD_CLID*, CMPArchive*, FichComp*, CmpHandle*)
{
    return CMP_UNSUPPORTED;
}

void CMPArchiveNULL_Solid(CMPArchive*)
{ }

// Takes the file and then the owning handle from the list; later arguments stay unread for a
// derived constructor.
void* CMPArchive_Ctor(void* object, va_list* args)
{
    if (class_OOcObject.ctor(object, args) == nullptr)
        return nullptr;
    auto* self = static_cast<CMPArchive*>(object);
    const auto* klass = reinterpret_cast<const CMPArchiveClass*>(self->klass);
    FichComp* file = va_arg(*args, FichComp*);
    CmpHandle* owner = va_arg(*args, CmpHandle*);
    void* data = nullptr;
    if (klass->dataSize > 0) {
        data = Pmalloc(klass->dataSize);
        if (data == nullptr)
            return nullptr;
        std::memset(data, 0, klass->dataSize);
    }
    // Clears everything after the class pointer. The data block waits in a local until this is
    // done, since a pointer stored earlier would be wiped and its block lost.
    std::memset(reinterpret_cast<char*>(self) + sizeof(OOcClass*), 0, sizeof *self - sizeof(OOcClass*));
    self->data = data;
    self->file = file;
    self->minusOne = -1;
    self->ownerAgain = owner;
    return self;
}

// Frees what the object owns, the data block and the name list; the file and the owner are left
// alone.
void CMPArchive_Dtor(void* object)
{
    auto* self = static_cast<CMPArchive*>(object);
    Pfree(self->data);
    self->data = nullptr;
    MIME_NameList_degenerate_free(self->nameList);
    self->nameList = nullptr;
    class_OOcObject.dtor(object);
}

void class_CMPArchive_Ctor(OOcClass* k)
{
    OOcClassSetup(&class_OOcObject, class_OOcObject_Ctor, sizeof(OOcClass*));
    auto* c = reinterpret_cast<CMPArchiveClass*>(k);
    fill(c->base, &class_OOcObject);
    fill(c->ctor, CMPArchive_Ctor);
    fill(c->dtor, CMPArchive_Dtor);
    fill(c->name, CMPArchiveNULL_Name);
    fill(c->nameList, CMPArchiveNULL_NameList);
    fill(c->size1, CMPArchiveNULL_Size);
    fill(c->size2, CMPArchiveNULL_Size);
    fill(c->sizeEst, CMPArchiveNULL_SizeEst);
    fill(c->flags, CMPArchiveNULL_Flags);
    fill(c->result, CMPArchiveNULL_Result);
    fill(c->findFirst, CMPArchiveNULL_Find);
    fill(c->findNext, CMPArchiveNULL_Find);
    fill(c->solid, CMPArchiveNULL_Solid);
    fill(c->open, abstractSlot<decltype(c->open)>());
}

// The slots replaceHeaders, replaceMsg and insertBodyPart get no default here, so they stay null
// unless a derived class sets them, and the forwarding calls test for that.
void class_CMPArchiveMime_Ctor(OOcClass* k)
{
    OOcClassSetup(reinterpret_cast<OOcClass*>(&class_CMPArchive), class_CMPArchive_Ctor, sizeof(CMPArchive));
    auto* c = reinterpret_cast<CMPArchiveClass*>(k);
    fill(c->base, reinterpret_cast<OOcClass*>(&class_CMPArchive));
    fill(c->getContent, abstractSlot<decltype(c->getContent)>());
    fill(c->getNameList, abstractSlot<decltype(c->getNameList)>());
    fill(c->getHeaderMsg, abstractSlot<decltype(c->getHeaderMsg)>());
    // Must come last: run first, it would fill the parent slot with the root class and leave
    // class_CMPArchive out of the chain.
    class_CMPArchive_Ctor(k);
}

void* Archiver_Ctor(void* object, va_list* args)
{
    if (class_OOcObject.ctor(object, args) == nullptr)
        return nullptr;
    // This layout is shared with Archiver_Dtor, which reaches the data block as the second word;
    // moving a field means changing both.
    struct Object {
        OOcClass* klass;
        void* data;
        void* first;
        void* second;
    };
    auto* self = static_cast<Object*>(object);
    const auto* klass = reinterpret_cast<const ArchiverClass*>(self->klass);
    self->data = nullptr;
    if (klass->dataSize > 0) {
        self->data = Pmalloc(klass->dataSize);
        if (self->data == nullptr)
            return nullptr;
        std::memset(self->data, 0, klass->dataSize);
    }
    // Both pointers are kept as given, and Archiver_Dtor does not free them.
    self->first = va_arg(*args, void*);
    self->second = va_arg(*args, void*);
    return self;
}

void Archiver_Dtor(void* object)
{
    void** words = static_cast<void**>(object);
    Pfree(words[1]);
    words[1] = nullptr;
    class_OOcObject.dtor(object);
}

void class_Archiver_Ctor(OOcClass* k)
{
    OOcClassSetup(&class_OOcObject, class_OOcObject_Ctor, sizeof(OOcClass*));
    auto* c = reinterpret_cast<ArchiverClass*>(k);
    fill(c->base, &class_OOcObject);
    fill(c->ctor, Archiver_Ctor);
    fill(c->dtor, Archiver_Dtor);
    fill(c->slot1, reinterpret_cast<void (*)()>(OOcAbstractFunct));
    fill(c->slot2, reinterpret_cast<void (*)()>(OOcAbstractFunct));
    fill(c->slot3, reinterpret_cast<void (*)()>(OOcAbstractFunct));
}

} // extern "C"
