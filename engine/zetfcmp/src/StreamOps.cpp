// Byte-level and class-specific operations over the engine streams.
#include "Internal.h"

extern "C" {

// Signals the end by -1 and so keeps it apart from a zero byte, unlike InStream_GetByte_safe,
// which returns 0 and sets the status.
int InStream_Getc_safe(BaseStream* s) {
    if (s->ptr == s->end) Stream_GetBuff(s);
    return s->ptr < s->end ? *s->ptr++ : -1;
}

void InStream_UnGetc_safe(BaseStream* s, int c) {
    // Only the pointer steps back, so the byte must have come from the current buffer. A -1
    // consumed nothing and needs no step.
    if (c != -1) --s->ptr;
}

uint32_t InStream_GetLE16_safe(BaseStream* s) {
    // Reading into a local first fixes the order, since the operands of | may be evaluated in
    // either order.
    uint32_t a = static_cast<uint32_t>(InStream_GetByte_safe(s));
    return a | static_cast<uint32_t>(InStream_GetByte_safe(s)) << 8;
}
uint32_t InStream_GetLE32_safe(BaseStream* s) {
    uint32_t lo = InStream_GetLE16_safe(s);
    return lo | InStream_GetLE16_safe(s) << 16;
}
uint32_t InStream_GetBE16_safe(BaseStream* s) {
    uint32_t a = static_cast<uint32_t>(InStream_GetByte_safe(s));
    return a << 8 | static_cast<uint32_t>(InStream_GetByte_safe(s));
}
uint32_t InStream_GetBE32_safe(BaseStream* s) {
    uint32_t hi = InStream_GetBE16_safe(s);
    return hi << 16 | InStream_GetBE16_safe(s);
}

// Reads through the terminator even when the buffer is full, so the stream stands behind the text.
// With size 4, "abc" returns buffer + 3, whereas "abcd" stores "abc" and returns null, as does
// text that lacks its terminator.
char* InStream_GetsZ(BaseStream* s, char* buffer, int32_t size) {
    if (!buffer || size <= 0) return nullptr;
    int32_t stored = 0;
    bool terminated = false;
    for (;;) {
        int c = InStream_Getc_safe(s);
        if (c == -1) break;
        if (c == 0) {
            terminated = true;
            break;
        }
        if (stored < size) buffer[stored++] = static_cast<char>(c);
        else stored = size + 1;  // dropped characters: the text did not fit
    }
    if (stored > size) stored = size;
    bool fitted = terminated && stored < size;
    int32_t at = stored < size ? stored : size - 1;
    buffer[at] = 0;
    return fitted ? buffer + at : nullptr;
}

int32_t InStream_Skip_Some(BaseStream* s, int32_t n) {
    if (n <= 0) return 0;
    if (s->ptr != s->end) {
        int32_t k = static_cast<int32_t>(s->end - s->ptr);
        if (n < k) k = n;
        s->ptr += k;
        return k;
    }
    if (!streamClassOf(s)->last) return 0;
    int32_t k = streamClassOf(s)->last(s, n);
    s->total += static_cast<uint32_t>(k);
    return k;
}

int32_t InStream_Skip(BaseStream* s, int32_t n) {
    int32_t skipped = 0;
    while (skipped < n) {
        int32_t k = InStream_Skip_Some(s, n - skipped);
        if (k == 0 && Stream_Status(s) != 0) break;
        // No progress with status 0 leads to one refill attempt; if that brings nothing either,
        // the loop ends instead of spinning.
        if (k == 0 && s->status == 0 && s->ptr == s->end && Stream_GetBuff(s) == 0 && s->status == 0) break;
        skipped += k;
    }
    return skipped;
}

// Returns 0 on success and 1 when no space is left.
int OutStream_PutByte(BaseStream* s, uint8_t b) {
    if (s->ptr == s->end && Stream_GetBuff(s) == 0) {
        s->status = 1;
        return 1;
    }
    *s->ptr++ = b;
    return 0;
}

int32_t OutStream_Flush(BaseStream* s) { return streamClassOf(s)->last ? streamClassOf(s)->last(s, 0) : 0; }

int Stream_Transfer_In_Out(BaseStream* in, BaseStream* out) {
    while (Stream_Status(in) == 0) {
        uint8_t* p = nullptr;
        int32_t n = Stream_GetPtrSome(in, &p, 4096);
        if (n > 0 && OutStream_Write(out, p, n) != n) return 7;
    }
    // The normal end is a negative status. A positive one gives 8, and an output that takes too
    // little gives 7 above.
    if (Stream_Status(in) > 0) return 8;
    return OutStream_Flush(out);
}

}  // extern "C"
