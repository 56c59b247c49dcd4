// Engine streams: pull buffers over memory areas, over seekable handles reached through
// callbacks, and over other streams (filters). Output streams hand out free space.
#include <cstdarg>

#include "Internal.h"

namespace {

constexpr const char* kUnit = "oostream";

// One layout serves both directions: the area holds data for an input stream and free space for an
// output stream. Refilling just moves the end pointer forward, without copying.
struct StreamPtr {
    BaseStream base;
    uint8_t* lower;
    uint8_t* start;
    uint8_t* dataEnd;
    uint32_t back;
    uint32_t length;
};

// The pos field is the handle position of the next read, and -1 means that it is not tracked and
// reads go on from wherever the handle stands. The limit field is an absolute end position, with
// -1 for none.
struct InStreamFile {
    BaseStream base;
    void* handle;
    int32_t pos, start, limit;
    StreamSeekFn seek;
    StreamReadFn read;
    void* hookContext;
    void (*dataHook)(void* context, uint8_t* buffer, int32_t count);
    void (*resetHook)(void* context);
    uint8_t* buffer;
    int32_t bufferSize;
};

struct InStreamBuffer {
    InStreamFilter filter;
    uint8_t* buffer;
    uint32_t bufferSize;
};

// The consumed field counts bytes taken from the source, including those still unread in the
// buffer.
struct InStreamSubstream {
    InStreamBuffer buffered;
    uint32_t consumed;
    uint32_t limit;
};

// Not a filter: it hands out its source's own bytes, so the source is part of it and goes with
// it, persistent or not.
struct InStreamSequence {
    BaseStream base;
    BaseStream* source;
    uint8_t* pendingStart;
    uint8_t* pendingEnd;
};

StreamClass class_BaseStream = {};
StreamClass class_InStream = {};
StreamClass class_StreamPtr = {};
StreamClass class_InStreamFilter = {};
StreamClass class_InStreamBuffer = {};

OOcClass* base(StreamClass* k) { return &k->object; }

// Fills the slots a class leaves empty from its parent, after setting the parent up.
void inherit(OOcClass* k, StreamClass* parent, OOcSetupFn parentSetup, uint32_t parentSize) {
    OOcClassSetup(base(parent), parentSetup, parentSize);
    // The base must be set before the parent's set-up runs on this record, or that call would
    // enter the parent's own base here.
    if (!k->base) k->base = base(parent);
    // Running the parent's set-up on the child fills what is still empty, and the parent does the
    // same with its own parent, so slots come down the whole chain.
    parentSetup(k);
}

// A null argument leaves the slot for a parent class to fill. The record must really be a
// StreamClass or start with one, because the cast reaches behind the object slots.
void setSlots(OOcClass* k, OOcCtorFn ctor, OOcDtorFn dtor, void (*reset)(BaseStream*), int32_t (*getBuff)(BaseStream*),
              int32_t (*last)(BaseStream*, int32_t)) {
    StreamClass* s = reinterpret_cast<StreamClass*>(k);
    if (!k->ctor && ctor) k->ctor = ctor;
    if (!k->dtor && dtor) k->dtor = dtor;
    if (!s->reset && reset) s->reset = reset;
    if (!s->getBuff && getBuff) s->getBuff = getBuff;
    if (!s->last && last) s->last = last;
}

// Calls the parent class's constructor (taken from the record that defines this one,
// not from the object's class), so each level runs once.
void* parentCtor(StreamClass* own, void* self, va_list* args) { return own->object.base->ctor(self, args); }
// Derived destructors call this last, as the end of the chain may free the object.
void parentDtor(StreamClass* own, void* self) { own->object.base->dtor(self); }

int32_t abstractGetBuff(BaseStream*) {
    OOcAbstractFunct();
    return 0;
}

// ---- BaseStream, InStream, OutStream

void* BaseStream_Ctor(void* self, va_list* args) {
    if (!parentCtor(&class_BaseStream, self, args)) return nullptr;
    BaseStream* s = static_cast<BaseStream*>(self);
    s->ptr = s->end = nullptr;
    s->total = 0;
    // A new stream counts as ended until Stream_Reset sets the status to 0, so it must be reset
    // before use.
    s->status = -1;
    s->persistent = 0;
    return self;
}

void BaseStream_Reset(BaseStream* s) {
    s->ptr = s->end = nullptr;
    s->total = 0;
    s->status = 0;
}

void class_BaseStream_Ctor(OOcClass* k) {
    // Filled before the object class adds its defaults, so that BaseStream_Ctor takes the
    // constructor slot.
    setSlots(k, BaseStream_Ctor, nullptr, BaseStream_Reset, abstractGetBuff, nullptr);
    OOcClassSetup(&class_OOcObjectAuto, class_OOcObjectAuto_Ctor, 8);
    if (!k->base) k->base = &class_OOcObjectAuto;
    class_OOcObjectAuto_Ctor(k);
}

// Skips by refilling and dropping bytes: with n = 10 and a refill of 256, 10 are passed over and
// 246 stay readable. The buffer must be empty on entry, since a refill replaces it.
int32_t InStream_SkipSome(BaseStream* s, int32_t n) {
    int32_t got = Stream_GetBuff(s);
    if (got == 0) return 0;
    int32_t k = static_cast<int32_t>(s->end - s->ptr);
    if (n < k) k = n;
    s->ptr += k;
    return k;
}

void class_InStream_Ctor(OOcClass* k) {
    setSlots(k, nullptr, nullptr, nullptr, nullptr, InStream_SkipSome);
    inherit(k, &class_BaseStream, class_BaseStream_Ctor, sizeof(BaseStream));
}


// ---- Memory areas

void* StreamPtr_Ctor(void* self, va_list* args) {
    if (!parentCtor(&class_StreamPtr, self, args)) return nullptr;
    StreamPtr* s = static_cast<StreamPtr*>(self);
    // The arguments are read in the order start, length, back, with 32-bit counts, and callers
    // have to pass them just so.
    s->start = va_arg(*args, uint8_t*);
    s->length = va_arg(*args, uint32_t);
    s->back = va_arg(*args, uint32_t);
    s->lower = s->start - s->back;
    s->dataEnd = s->start + s->length;
    return self;
}

void StreamPtr_Reset(BaseStream* b) {
    BaseStream_Reset(b);
    StreamPtr* s = reinterpret_cast<StreamPtr*>(b);
    // The pointers go to the start of the area, not to null, because StreamPtr_GetBuff continues
    // from ptr.
    b->ptr = b->end = s->start;
}

int32_t StreamPtr_GetBuff(BaseStream* b) {
    // A status that is already set means the end was announced before. Asking again turns it into
    // 1, which separates reading past the end from simply reaching it; the other refill functions
    // here do the same.
    if (b->status != 0) {
        b->status = 1;
        return 0;
    }
    StreamPtr* s = reinterpret_cast<StreamPtr*>(b);
    size_t left = static_cast<size_t>(s->dataEnd - b->ptr);
    // An area of 70000 bytes is handed out as 32768, 32768 and 4464.
    int32_t n = static_cast<int32_t>(left < 32768 ? left : 32768);
    b->end = b->ptr + n;
    // The end is noted together with the last portion. Stream_Status still reports 0 until that
    // portion is used up.
    if (b->end >= s->dataEnd) b->status = -1;
    return n;
}

void class_StreamPtr_Ctor(OOcClass* k) {
    setSlots(k, StreamPtr_Ctor, nullptr, StreamPtr_Reset, StreamPtr_GetBuff, nullptr);
    inherit(k, &class_BaseStream, class_BaseStream_Ctor, sizeof(BaseStream));
}

void class_InStreamPtr_Ctor(OOcClass* k) {
    setSlots(k, nullptr, nullptr, nullptr, nullptr, InStream_SkipSome);
    inherit(k, &class_StreamPtr, class_StreamPtr_Ctor, sizeof(StreamPtr));
}

// Nothing is pending here, because writers store straight into the area.
int32_t OutStreamPtr_Flush(BaseStream*, int32_t) { return 0; }

void class_OutStreamPtr_Ctor(OOcClass* k) {
    setSlots(k, nullptr, nullptr, nullptr, nullptr, OutStreamPtr_Flush);
    inherit(k, &class_StreamPtr, class_StreamPtr_Ctor, sizeof(StreamPtr));
}

// ---- Handles reached through callbacks

void* InStreamFile_Ctor(void* self, va_list* args) {
    if (!parentCtor(reinterpret_cast<StreamClass*>(&class_InStreamFile), self, args)) return nullptr;
    InStreamFile* s = static_cast<InStreamFile*>(self);
    s->bufferSize = va_arg(*args, int32_t);
    s->handle = va_arg(*args, void*);
    s->seek = va_arg(*args, StreamSeekFn);
    s->read = va_arg(*args, StreamReadFn);
    int32_t start = va_arg(*args, int32_t);
    int32_t length = va_arg(*args, int32_t);
    s->start = s->pos = start;
    // Start 100 and length 50 give limit 150. A negative value or a sum beyond INT32_MAX means no
    // limit, and the 64-bit sum keeps the check itself from overflowing.
    s->limit = start < 0 || length < 0 || static_cast<int64_t>(start) + length > INT32_MAX ? -1 : start + length;
    s->hookContext = nullptr;
    s->dataHook = nullptr;
    s->resetHook = nullptr;
    if (s->bufferSize <= 0) return nullptr;
    s->buffer = static_cast<uint8_t*>(Pmalloc(static_cast<size_t>(s->bufferSize)));
    return s->buffer ? self : nullptr;
}

// Releases the buffer but leaves the handle to its owner.
void InStreamFile_Dtor(void* self) {
    Pfree(static_cast<InStreamFile*>(self)->buffer);
    parentDtor(reinterpret_cast<StreamClass*>(&class_InStreamFile), self);
}

void InStreamFile_Reset(BaseStream* b) {
    BaseStream_Reset(b);
    InStreamFile* s = reinterpret_cast<InStreamFile*>(b);
    if (s->resetHook) s->resetHook(s->hookContext);
    s->pos = s->start;
    // A negative start skips the seek and reading begins where the handle stands. A failed seek
    // ends the stream, which works only because BaseStream_Reset has cleared the status before.
    if (s->start >= 0 && s->seek(s->handle, s->start, 0) != 0) b->status = -1;
}

int32_t InStreamFile_GetBuff(BaseStream* b) {
    if (b->status != 0) {
        b->status = 1;
        return 0;
    }
    InStreamFile* s = reinterpret_cast<InStreamFile*>(b);
    int32_t n = s->bufferSize;
    // With limit 150 and pos 100, a 4096-byte buffer asks for just 50 bytes.
    if (s->limit >= 0 && s->pos >= 0 && s->limit - s->pos < n) n = s->limit - s->pos;
    if (n < 0) n = 0;
    // Seeking before each read keeps the stream right even if the handle was moved in between, and
    // it carries out skips that only changed pos.
    if (s->pos != -1 && s->seek(s->handle, s->pos, 0) != 0) {
        b->status = -1;
        return 0;
    }
    // The callback receives the address of this pointer and may direct it to memory of its own, so
    // the code below uses buf and not s->buffer.
    uint8_t* buf = s->buffer;
    int32_t count = 0;
    if (n > 0) {
        count = s->read(s->handle, &buf, n);
        // A callback that claims more than was asked is not believed.
        if (count < 0 || count > n) count = 0;
        if (count == 0) b->status = -1;
    }
    // The hook sees the raw bytes before a consumer does, and it is called even when count is 0.
    if (s->dataHook) s->dataHook(s->hookContext, buf, count);
    b->ptr = buf;
    b->end = buf + count;
    if (s->pos != -1) {
        if (static_cast<int64_t>(s->pos) + count > INT32_MAX) {
            b->status = -1;
            // The bytes just read are dropped, as the position behind them can't be represented.
            b->end = b->ptr;
            return 0;
        }
        s->pos += count;
    }
    if (s->limit >= 0 && s->pos >= s->limit) b->status = -1;
    return count;
}

// Skips without reading, so the data hook does not see these bytes. With a tracked position only
// pos changes and the next refill seeks there; otherwise the handle is moved relatively. One call
// passes at most bufferSize bytes, and InStream_Skip repeats it.
int32_t InStreamFile_SkipSome(BaseStream* b, int32_t n) {
    InStreamFile* s = reinterpret_cast<InStreamFile*>(b);
    int32_t k = n;
    if (s->limit >= 0 && s->pos >= 0 && s->limit - s->pos < k) k = s->limit - s->pos;
    if (k > s->bufferSize) k = s->bufferSize;
    if (k < 0) k = 0;
    if (s->pos == -1) {
        if (s->seek(s->handle, k, 1) != 0) {
            b->status = -1;
            return 0;
        }
    } else {
        if (static_cast<int64_t>(s->pos) + k > INT32_MAX) {
            b->status = -1;
            return 0;
        }
        s->pos += k;
    }
    if (s->limit >= 0 && s->pos >= s->limit) b->status = -1;
    return k;
}

void class_InStreamFile_Ctor(OOcClass* k) {
    setSlots(k, InStreamFile_Ctor, InStreamFile_Dtor, InStreamFile_Reset, InStreamFile_GetBuff, InStreamFile_SkipSome);
    inherit(k, &class_InStream, class_InStream_Ctor, sizeof(BaseStream));
}

// ---- Filters

void* InStreamFilter_Ctor(void* self, va_list* args) {
    if (!parentCtor(&class_InStreamFilter, self, args)) return nullptr;
    // The source is the first filter argument; derived constructors read theirs after the parent
    // has returned.
    static_cast<InStreamFilter*>(self)->source = va_arg(*args, BaseStream*);
    return self;
}

void InStreamFilter_Dtor(void* self) {
    BaseStream* source = static_cast<InStreamFilter*>(self)->source;
    // A filter owns its source unless that is marked persistent, so deleting the outermost filter
    // takes the chain down to the first persistent stream.
    if (source && !source->persistent) OOcDelete(source);
    parentDtor(&class_InStreamFilter, self);
}


void class_InStreamFilter_Ctor(OOcClass* k) {
    // The refill slot stays open, so a filter class that brings none ends up with abstractGetBuff.
    setSlots(k, InStreamFilter_Ctor, InStreamFilter_Dtor, InStreamFilter_Reset, nullptr, nullptr);
    inherit(k, &class_InStream, class_InStream_Ctor, sizeof(BaseStream));
}

void* InStreamBuffer_Ctor(void* self, va_list* args) {
    if (!parentCtor(&class_InStreamBuffer, self, args)) return nullptr;
    InStreamBuffer* s = static_cast<InStreamBuffer*>(self);
    // The refill in InStreamSubstream_GetBuff relies on this size for its own cap of 256.
    s->bufferSize = 256;
    s->buffer = static_cast<uint8_t*>(Pmalloc(256));
    return s->buffer ? self : nullptr;
}

void InStreamBuffer_Dtor(void* self) {
    Pfree(static_cast<InStreamBuffer*>(self)->buffer);
    parentDtor(&class_InStreamBuffer, self);
}

void class_InStreamBuffer_Ctor(OOcClass* k) {
    setSlots(k, InStreamBuffer_Ctor, InStreamBuffer_Dtor, nullptr, nullptr, nullptr);
    inherit(k, &class_InStreamFilter, class_InStreamFilter_Ctor, sizeof(InStreamFilter));
}

void* InStreamSubstream_Ctor(void* self, va_list* args) {
    if (!parentCtor(reinterpret_cast<StreamClass*>(&class_InStreamSubstream), self, args)) return nullptr;
    InStreamSubstream* s = static_cast<InStreamSubstream*>(self);
    s->consumed = 0;
    s->limit = va_arg(*args, uint32_t);
    return self;
}

// A limit of 600 is delivered as 256, 256 and 88 bytes. Status stays 0 with the last portion, and
// only the next refill reports the end. A source that ends early ends this stream too.
int32_t InStreamSubstream_GetBuff(BaseStream* b) {
    if (b->status != 0) {
        b->status = 1;
        return 0;
    }
    InStreamSubstream* s = reinterpret_cast<InStreamSubstream*>(b);
    BaseStream* source = s->buffered.filter.source;
    if (s->consumed < s->limit && Stream_Status(source) == 0) {
        uint32_t want = s->limit - s->consumed;
        int32_t n = InStream_Read(source, s->buffered.buffer, static_cast<int32_t>(want < 256 ? want : 256));
        if (n > 0) {
            s->consumed += static_cast<uint32_t>(n);
            b->ptr = s->buffered.buffer;
            b->end = b->ptr + n;
            return n;
        }
    }
    b->status = -1;
    return 0;
}

void class_InStreamSubstream_Ctor(OOcClass* k) {
    setSlots(k, InStreamSubstream_Ctor, nullptr, nullptr, InStreamSubstream_GetBuff, nullptr);
    inherit(k, &class_InStreamBuffer, class_InStreamBuffer_Ctor, sizeof(InStreamBuffer));
}

void* InStreamSequence_Ctor(void* self, va_list* args) {
    if (!parentCtor(reinterpret_cast<StreamClass*>(&class_InStreamSequence), self, args)) return nullptr;
    InStreamSequence* s = static_cast<InStreamSequence*>(self);
    s->source = va_arg(*args, BaseStream*);
    s->pendingStart = s->pendingEnd = nullptr;
    return self;
}

void InStreamSequence_Dtor(void* self) {
    // The destructor call is enough for a heap source as well, since auto objects free themselves.
    OOcDtor(static_cast<InStreamSequence*>(self)->source);
    parentDtor(reinterpret_cast<StreamClass*>(&class_InStreamSequence), self);
}

void InStreamSequence_Reset(BaseStream* b) {
    // Only this stream's own state is cleared; the source keeps its position, unlike the source of
    // a filter.
    BaseStream_Reset(b);
    InStreamSequence* s = reinterpret_cast<InStreamSequence*>(b);
    s->pendingStart = s->pendingEnd = nullptr;
}

int32_t InStreamSequence_GetBuff(BaseStream* b) {
    if (b->status != 0) {
        b->status = 1;
        return 0;
    }
    InStreamSequence* s = reinterpret_cast<InStreamSequence*>(b);
    // A pending range is served once, ahead of the source, and cleared so that the next refill
    // goes on to the source.
    if (s->pendingStart != s->pendingEnd) {
        b->ptr = s->pendingStart;
        b->end = s->pendingEnd;
        s->pendingStart = s->pendingEnd = nullptr;
        return static_cast<int32_t>(b->end - b->ptr);
    }
    // Zero bytes alone don't mean the end, so the source is asked again until its status says so.
    // The range handed out is the source's memory and lasts only until the source refills.
    for (;;) {
        uint8_t* p = nullptr;
        const int32_t n = Stream_GetPtrSome(s->source, &p, 4096);
        if (n > 0) {
            b->ptr = p;
            b->end = p + n;
            return n;
        }
        if (Stream_Status(s->source) != 0) break;
    }
    b->status = -1;
    return 0;
}

void class_InStreamSequence_Ctor(OOcClass* k) {
    setSlots(k, InStreamSequence_Ctor, InStreamSequence_Dtor, InStreamSequence_Reset, InStreamSequence_GetBuff,
             nullptr);
    inherit(k, &class_InStream, class_InStream_Ctor, sizeof(BaseStream));
}

}  // namespace

extern "C" {

StreamClass class_InStreamPtr = {};
StreamClass class_OutStreamPtr = {};
StreamClass class_InStreamFile = {};
StreamClass class_InStreamSubstream = {};
StreamClass class_InStreamSequence = {};

// The record is filled on first use. As OOcNew refuses a record of size 0, a class should be taken
// through its function and not directly.
OOcClass* InStreamPtr_Class(void) {
    OOcClassSetup(base(&class_InStreamPtr), class_InStreamPtr_Ctor, sizeof(StreamPtr));
    return base(&class_InStreamPtr);
}
OOcClass* OutStreamPtr_Class(void) {
    OOcClassSetup(base(&class_OutStreamPtr), class_OutStreamPtr_Ctor, sizeof(StreamPtr));
    return base(&class_OutStreamPtr);
}
OOcClass* InStreamFile_Class(void) {
    OOcClassSetup(base(&class_InStreamFile), class_InStreamFile_Ctor, sizeof(InStreamFile));
    return base(&class_InStreamFile);
}
OOcClass* InStreamSubstream_Class(void) {
    OOcClassSetup(base(&class_InStreamSubstream), class_InStreamSubstream_Ctor, sizeof(InStreamSubstream));
    return base(&class_InStreamSubstream);
}
OOcClass* InStreamSequence_Class(void) {
    OOcClassSetup(base(&class_InStreamSequence), class_InStreamSequence_Ctor, sizeof(InStreamSequence));
    return base(&class_InStreamSequence);
}

void InStreamFilter_Reset(BaseStream* b) {
    BaseStream_Reset(b);
    BaseStream* source = reinterpret_cast<InStreamFilter*>(b)->source;
    // A persistent source keeps its position and status, which lets a filter begin in the middle
    // of a shared stream.
    if (source && !source->persistent) Stream_Reset(source);
}

void zfSetupFilterClass(OOcClass* k) {
    setSlots(k, nullptr, nullptr, nullptr, nullptr, nullptr);
    inherit(k, &class_InStreamFilter, class_InStreamFilter_Ctor, sizeof(InStreamFilter));
}

void Stream_Reset(BaseStream* s) { streamClassOf(s)->reset(s); }

// Unread bytes hide the status: 0 means go on, -1 the end, and a positive value a request past the
// end.
int32_t Stream_Status(const BaseStream* s) { return s->ptr != s->end ? 0 : s->status; }

int32_t Stream_GetBuff(BaseStream* s) {
    int32_t n = streamClassOf(s)->getBuff(s);
    // Refills go through here so that total stays in step with the bytes delivered; Stream_Offset
    // depends on it.
    s->total += static_cast<uint32_t>(n);
    return n;
}

// After 256 delivered bytes with 56 unread, the offset is 200.
uint32_t Stream_Offset(const BaseStream* s) { return s->total - static_cast<uint32_t>(s->end - s->ptr); }

// Hands out up to max bytes in place and counts them as used at once. For input they are data, for
// output space that the caller must fill. A result of 0 means the refill brought nothing.
int32_t Stream_GetPtrSome(BaseStream* s, uint8_t** p, int32_t max) {
    if (s->ptr == s->end && Stream_GetBuff(s) == 0) return 0;
    ZF_ASSERT(s->end >= s->ptr, kUnit);
    *p = s->ptr;
    int32_t n = static_cast<int32_t>(s->end - s->ptr);
    if (max < n) n = max;
    if (n < 0) n = 0;
    s->ptr += n;
    return n;
}

BaseStream* Stream_MakePersistent(BaseStream* s) {
    s->persistent = 1;
    return s;
}

int InStream_GetByte_safe(BaseStream* s) {
    if (s->ptr == s->end) Stream_GetBuff(s);
    if (s->ptr < s->end) return *s->ptr++;
    // The caller gets 0 for a missing byte, so the multi-byte readers can run through and leave
    // one status check for the end.
    s->status = 1;
    return 0;
}

int32_t InStream_Read(BaseStream* s, void* destination, int32_t n) {
    uint8_t* out = static_cast<uint8_t*>(destination);
    int32_t copied = 0;
    // Stops before refilling an ended stream, which would turn -1 into 1. A short read at the end
    // thus still leaves the normal end status.
    while (copied < n && (s->ptr != s->end || s->status == 0)) {
        uint8_t* p = nullptr;
        int32_t k = Stream_GetPtrSome(s, &p, n - copied);
        if (k == 0) break;
        std::memcpy(out + copied, p, static_cast<size_t>(k));
        copied += k;
    }
    return copied;
}

int32_t OutStream_Write(BaseStream* s, const void* source, int32_t n) {
    const uint8_t* in = static_cast<const uint8_t*>(source);
    int32_t written = 0;
    while (written < n && (s->ptr != s->end || s->status == 0)) {
        uint8_t* p = nullptr;
        int32_t k = Stream_GetPtrSome(s, &p, n - written);
        if (k == 0) break;
        std::memcpy(p, in + written, static_cast<size_t>(k));
        written += k;
    }
    // Running out of space is an error for output, so unlike a short read it sets the status.
    if (written < n) s->status = 1;
    return written;
}

void StreamPtr_Bind(BaseStream* b, uint8_t* start, uint32_t length, uint32_t back) {
    StreamPtr* s = reinterpret_cast<StreamPtr*>(b);
    s->start = start;
    s->length = length;
    s->back = back;
    s->lower = start - back;
    s->dataEnd = start + length;
    // The area fields have to be set before the reset, because StreamPtr_Reset takes the pointers
    // from start.
    Stream_Reset(b);
    b->ptr = b->end = start;
}

// Changes the window only: buffered bytes and the read position stay until Stream_Reset moves to
// the new start. Returns the limit, or -1 for none.
int32_t InStreamFile_SetPos(BaseStream* b, int32_t start, int32_t length) {
    InStreamFile* s = reinterpret_cast<InStreamFile*>(b);
    s->start = start;
    s->limit = start < 0 || length < 0 || static_cast<int64_t>(start) + length > INT32_MAX ? -1 : start + length;
    return s->limit;
}

int32_t InStreamFile_Offset(const BaseStream* b) {
    const InStreamFile* s = reinterpret_cast<const InStreamFile*>(b);
    // With pos 4096 and 96 bytes unread, the consumer stands at 4000.
    return s->pos == -1 ? -1 : s->pos - static_cast<int32_t>(b->end - b->ptr);
}

// Gives unread buffered bytes back to the handle, which then stands right after what
// the stream's consumer took.
void InStreamFile_Release(BaseStream* b) {
    if (b->status > 0) return;
    InStreamFile* s = reinterpret_cast<InStreamFile*>(b);
    int32_t unread = static_cast<int32_t>(b->end - b->ptr);
    if (unread > 0) s->seek(s->handle, -unread, 1);
    b->ptr = b->end = nullptr;
    // The stream now counts as ended and needs a reset before it can deliver again.
    b->status = -1;
}

void InStreamFile_Hook(BaseStream* b, void* context, void (*dataHook)(void*, uint8_t*, int32_t),
                       void (*resetHook)(void*)) {
    InStreamFile* s = reinterpret_cast<InStreamFile*>(b);
    s->hookContext = context;
    s->dataHook = dataHook;
    s->resetHook = resetHook;
}

BaseStream* InStream_Get_File(BaseStream* s) {
    while (s) {
        if (Class_IsKindOf(s->klass, InStreamFile_Class())) return s;
        // Only filters have the layout read below, so a stream such as InStreamSequence ends the
        // search with null although it has a source.
        if (!Class_IsKindOf(s->klass, &class_InStreamFilter.object)) return nullptr;
        s = reinterpret_cast<InStreamFilter*>(s)->source;
    }
    return nullptr;
}

// Clears this filter's buffer, count and status as a reset does, but leaves the source where it
// is.
void InStreamFilter_Sync(BaseStream* s) {
    s->ptr = s->end = nullptr;
    s->total = 0;
    s->status = 0;
}

}  // extern "C"
