// The class runtime: classes as records of size, base, auto marker and operations.
#include <cstdarg>

#include "Internal.h"

namespace {

// The class pointer must stay the first field, since the runtime reads it from the first word of
// an object.
struct AutoObject {
    OOcClass* klass;
    uint32_t heap;
};

void* OOcObject_Ctor(void* self, va_list*) { return self; }
void OOcObject_Dtor(void*) {}

void* OOcObjectAuto_Ctor(void* self, va_list* args) {
    if (!class_OOcObject.ctor(self, args)) return nullptr;
    // Objects count as placed in foreign memory until OOcNew sets the mark after the whole
    // constructor chain has succeeded.
    static_cast<AutoObject*>(self)->heap = 0;
    return self;
}

void OOcObjectAuto_Dtor(void* self) {
    class_OOcObject.dtor(self);
    // This can free the object, so derived destructors have to call their parent last and touch
    // nothing afterwards.
    if (static_cast<AutoObject*>(self)->heap == 1) Pfree(self);
}

}  // namespace

extern "C" {

OOcClass class_OOcObject = {};
OOcClass class_OOcObjectAuto = {};


void class_OOcObject_Ctor(OOcClass* k) {
    // Set-up functions fill only empty slots. A derived class therefore enters its own operations
    // first and then lets its parents complete the record.
    if (!k->ctor) k->ctor = OOcObject_Ctor;
    if (!k->dtor) k->dtor = OOcObject_Dtor;
}

void class_OOcObjectAuto_Ctor(OOcClass* k) {
    OOcClassSetup(&class_OOcObject, class_OOcObject_Ctor, sizeof(OOcClass*));
    if (!k->base) k->base = &class_OOcObject;
    if (!k->autoMarker) k->autoMarker = &class_OOcObjectAuto;
    if (!k->ctor) k->ctor = OOcObjectAuto_Ctor;
    if (!k->dtor) k->dtor = OOcObjectAuto_Dtor;
    class_OOcObject_Ctor(k);
}

void OOcClassSetup(OOcClass* k, OOcSetupFn setup, uint32_t size) {
    // A nonzero size doubles as the mark of a finished set-up, which makes repeated calls
    // harmless.
    if (k->size != 0) return;
    setup(k);
    k->size = size;
}

void* OOcNew(OOcClass* k, ...) {
    // Also refuses a class record whose set-up has not run, as its size is still 0.
    if (!k || k->size < sizeof(OOcClass*)) return nullptr;
    void* object = Pmalloc(k->size);
    if (!object) return nullptr;
    std::memset(object, 0, k->size);
    *static_cast<OOcClass**>(object) = k;
    va_list args;
    va_start(args, k);
    void* result = k->ctor(object, &args);
    va_end(args);
    if (!result) {
        // No destructor runs for an object whose constructor failed; only its memory is released.
        Pfree(object);
        return nullptr;
    }
    if (k->autoMarker) static_cast<AutoObject*>(object)->heap = 1;
    return object;
}

void* OOcCtor(OOcClass* k, void* memory, ...) {
    *static_cast<OOcClass**>(memory) = k;
    va_list args;
    va_start(args, memory);
    void* result = k->ctor(memory, &args);
    va_end(args);
    return result;
}

void OOcDtor(void* object) {
    if (object) (*static_cast<OOcClass**>(object))->dtor(object);
}

void OOcDelete(void* object) {
    if (!object) return;
    // The class is read before the destructor runs, because an auto class frees the object itself.
    // Only classes without the marker are freed below.
    OOcClass* k = *static_cast<OOcClass**>(object);
    k->dtor(object);
    if (!k->autoMarker) Pfree(object);
}

int Class_IsKindOf(const OOcClass* k, const OOcClass* wanted) {
    for (; k; k = k->base)
        if (k == wanted) return 1;
    return 0;
}

void OOcAbstractFunct(void) { zetAssertFailed("0", "OOcAbstractFunct", "ooc"); }

}  // extern "C"

extern "C" {

// Arrays of objects: the element count is kept in the word in front of the elements.
void* OOcAllocArray(uint32_t elementSize, uint32_t count) {
    // Ten elements of 24 bytes take 244 bytes, and the caller gets the address 4 bytes into the
    // block. Freeing therefore needs the pointer moved back by 4.
    uint64_t bytes = static_cast<uint64_t>(elementSize) * count + 4;
    if (bytes > INT32_MAX) return nullptr;
    uint32_t* block = static_cast<uint32_t*>(Pmalloc(static_cast<size_t>(bytes)));
    if (!block) return nullptr;
    block[0] = count;
    return block + 1;
}

void* OOcNewArr(OOcClass* k, uint32_t count, int (*construct)(OOcClass* k, void* element, uint32_t index)) {
    uint8_t* elements = static_cast<uint8_t*>(OOcAllocArray(k->size, count));
    if (!elements) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        // If element 3 fails, elements 2, 1 and 0 are destroyed in that order; the failed one is
        // left to its construct function.
        if (construct(k, elements + static_cast<size_t>(i) * k->size, i)) continue;
        while (i-- > 0) k->dtor(elements + static_cast<size_t>(i) * k->size);
        Pfree(elements - 4);
        return nullptr;
    }
    return elements;
}

void OOcDeleteArr(void* array) {
    if (!array) return;
    uint8_t* elements = static_cast<uint8_t*>(array);
    uint32_t count = *reinterpret_cast<uint32_t*>(elements - 4);
    if (count > 0) {
        // The stride comes from the first element's class, so the elements must share one size.
        // The count check keeps an empty array from being read here.
        uint32_t stride = (*reinterpret_cast<OOcClass**>(elements))->size;
        for (uint32_t i = 0; i < count; ++i) OOcDtor(elements + static_cast<size_t>(i) * stride);
    }
    Pfree(elements - 4);
}

}  // extern "C"
