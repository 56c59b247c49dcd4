// Moves, shifts, zero-fills and copies of byte ranges inside memory files, through a
// caller's buffer, as the archive editing needs them.
#include "Internal.h"

extern "C" {

// Returns 9 for a bad range or seek, 6 for a short read and 7 for a short write. Blocks moved
// before a failure stay moved.
int CMP_MoveDataB(VFILE* f, int32_t offset, int32_t length, int32_t shift, void* buffer, int32_t bufferSize) {
    if (length < 0 || bufferSize <= 0) return 9;
    if (length == 0 || shift == 0) return 0;
    int64_t left = length;
    while (left > 0) {
        // Moving 3000 bytes at offset 100 by +10 with a 2048-byte buffer first copies 1052..3099
        // to 1062, then the remaining 952 bytes at 100 to 110. A negative shift starts at offset
        // instead.
        int32_t n = static_cast<int32_t>(left < bufferSize ? left : bufferSize);
        // Overlapping ranges: a move toward the end copies from the back first.
        int64_t block = shift > 0 ? offset + left - n : static_cast<int64_t>(offset) + (length - left);
        if (block < 0 || block + shift < 0 || block > INT32_MAX || block + shift > INT32_MAX) return 9;
        if (VSeek(f, static_cast<int32_t>(block), 0) != 0) return 9;
        if (VRead(buffer, 1, n, f) != n) return 6;
        // VSeek refuses a target behind the end, so the file must already be long enough for a
        // move toward the end.
        if (VSeek(f, static_cast<int32_t>(block + shift), 0) != 0) return 9;
        if (VWrite(buffer, 1, n, f) != n) return 7;
        left -= n;
    }
    return 0;
}

int CMP_MoveData(VFILE* f, int32_t offset, int32_t length, int32_t shift) {
    if (length == 0 || shift == 0) return 0;
    uint8_t buffer[2048];
    return CMP_MoveDataB(f, offset, length, shift, buffer, sizeof buffer);
}

// Shifts everything from offset to the end. A negative shift drops the bytes just before offset:
// in a file of 5010 bytes, offset 1010 with -10 overwrites 1000..1009 and leaves 5000 bytes.
int CMP_ShiftDataB(VFILE* f, int32_t offset, int32_t shift, void* buffer, int32_t bufferSize) {
    if (shift == 0) return 0;
    int32_t length = VFilelength(f);
    if (length < 0 || offset < 0 || offset > length) return 9;
    int64_t newLength = static_cast<int64_t>(length) + shift;
    if (newLength < 0 || newLength > INT32_MAX) return 9;
    // A growing file is extended before its tail moves, and a shrinking one is cut afterwards; the
    // other order would lack room or lose the tail.
    if (shift > 0) {
        // The position may lie past the new end after a shrink; park it at the start.
        if (VSeek(f, 0, 0) != 0 || VChsize(f, static_cast<int32_t>(newLength)) != 0) return 7;
        return CMP_MoveDataB(f, offset, length - offset, shift, buffer, bufferSize);
    }
    if (offset + shift < 0) return 9;
    int rc = CMP_MoveDataB(f, offset, length - offset, shift, buffer, bufferSize);
    if (rc != 0) return rc;
    if (VSeek(f, 0, 0) != 0 || VChsize(f, static_cast<int32_t>(newLength)) != 0) return 7;
    return 0;
}

int CMP_ShiftData(VFILE* f, int32_t offset, int32_t shift) {
    uint8_t buffer[2048];
    return CMP_ShiftDataB(f, offset, shift, buffer, sizeof buffer);
}

// Overwrites in place and may run past the end of a growable file, though offset itself may not
// lie beyond the end.
int CMP_WriteZeroes(VFILE* f, int32_t offset, int32_t count) {
    if (VSeek(f, offset, 0) != 0) return 9;
    static const uint8_t zeroes[64] = {};
    while (count > 0) {
        int32_t n = count < 64 ? count : 64;
        if (VWrite(zeroes, 1, n, f) != n) return 7;
        count -= n;
    }
    return 0;
}

// Copies the whole source over the target's bytes at offset without inserting, and leaves both
// positions changed.
int CMP_UpdateFileB(VFILE* target, int32_t offset, VFILE* source, void* buffer, int32_t bufferSize) {
    int32_t length = VFilelength(source);
    if (length < 0 || bufferSize <= 0) return 9;
    if (VSeek(target, offset, 0) != 0 || VSeek(source, 0, 0) != 0) return 9;
    while (length > 0) {
        int32_t n = length < bufferSize ? length : bufferSize;
        if (VRead(buffer, 1, n, source) != n) return 6;
        if (VWrite(buffer, 1, n, target) != n) return 7;
        length -= n;
    }
    return 0;
}

int CMP_UpdateFile(VFILE* target, int32_t offset, VFILE* source) {
    uint8_t buffer[2048];
    return CMP_UpdateFileB(target, offset, source, buffer, sizeof buffer);
}

}  // extern "C"
