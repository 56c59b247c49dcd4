// The header filter of the rewriters. The block is read one field at a time with its
// continuation lines; fields the list does not name are copied byte for byte, so a rewrite
// changes nothing it was not asked to change.
#include "HeaderFilter.h"
#include "ScratchFiles.h"

#include <cstdarg>
#include <cstring>
#include <vector>

namespace zetfss {

namespace {

// Rewrites a header block against a list of name and value pairs, and writes single folded fields.
// The exported filter functions obtain the pairs and pass them to filterAndFlush, which runs
// filterHeaders into a scratch file and copies that to the real output only on success.
// filterHeaders copies, replaces or drops each field, then appends the pairs that met no field,
// except in the mode that keeps listed fields only. New fields are laid out by writeHeader, there
// as in FoldHeader.
constexpr size_t kFieldLimit = MM_FIELD_ROOM - 1;

struct Pair {
    const char* name;
    const char* value;
    // Set once a field has met the pair; it also keeps the pair out of the final appending.
    bool done;
};

// Accepts one or two characters, each CR or LF; an empty string is not a blank line.
bool blankLine(const char* line)
{
    return line[0] != '\0' && std::strspn(line, "\r\n") == std::strlen(line) && std::strlen(line) <= 2;
}

// The pair naming the field `field` ("name:" without case), or null.
Pair* listed(std::vector<Pair>& pairs, const char* field)
{
    const char* nameEnd = ParseField(field);
    if (nameEnd == nullptr || ParseEntityName(nullptr, field, 0) == nullptr)
        return nullptr;
    const auto length = static_cast<size_t>(nameEnd - field);
    // The lengths must agree, as the bounded comparison alone would let the field `To:` match a
    // pair named `Topic`. When two pairs share a name the first is found each time, so the second
    // is appended as a field of its own.
    for (Pair& pair : pairs)
        if (std::strlen(pair.name) == length && _MM_strnicmp(pair.name, field, length) == 0)
            return &pair;
    return nullptr;
}

} // namespace

bool writeHeader(std::string& out, const char* name, const char* value, const char* eol, int32_t target)
{
    std::string plain = std::string(name) + ": " + (value != nullptr ? value : "");
    if (plain.size() > kFieldLimit)
        return false;
    std::string folded;
    bool quoted = false;
    for (size_t i = 0; i < plain.size(); ++i) {
        const char c = plain[i];
        folded += c;
        if (c == '"')
            quoted = !quoted;
        // Only a semicolon outside quotes folds, and the blanks after it give way to the line end
        // and a tab: `A: x; b=1` becomes `A: x;`, then a tab and `b=1` on the next line. A
        // semicolon with nothing but blanks after it adds no fold, which would leave an empty
        // continuation.
        if (c != ';' || quoted)
            continue;
        size_t next = i + 1;
        while (next < plain.size() && (plain[next] == ' ' || plain[next] == '\t'))
            ++next;
        if (next < plain.size()) {
            folded += eol;
            folded += '\t';
            i = next - 1;
        }
    }
    const size_t eolLength = std::strlen(eol);
    // The target counts the line end: `A: b` with a two-byte `eol` and target 10 gets four spaces.
    // A field already longer is not cut.
    if (target >= 0)
        while (folded.size() + eolLength < static_cast<size_t>(target))
            folded += ' ';
    folded += eol;
    // Checked again because folds and padding add bytes. `out` is touched only after this, so a
    // refusal leaves it unchanged.
    if (folded.size() > kFieldLimit)
        return false;
    out += folded;
    return true;
}

uint32_t filterHeaders(CMP_StreamI* in, COORD_CLID* e, int32_t blockStart, const char* eol, HeaderCallback callback,
    void* data, int mode, const char* const* list, CMP_StreamO* out)
{
    std::vector<Pair> pairs;
    for (const char* const* p = list; p != nullptr && *p != nullptr; p += 2)
        pairs.push_back({p[0], p[1], false});
    auto write = [&](Pair& pair) -> uint32_t {
        // Refuses only to write such a field; a pair with a null value never gets here, so removal
        // still works in this mode.
        if (mode == kFilterReplaceNoContent && _MM_strnicmp_2(pair.name, "content", 7) == 0)
            return CMP_UNSUPPORTED;
        std::string field;
        if (!writeHeader(field, pair.name, pair.value, eol))
            return CMP_UNSUPPORTED;
        return CMP_Stream_O_Write(e, out, field.data(), static_cast<uint32_t>(field.size()));
    };
    CMP_Stream_I_Seek(e, in, blockStart, 0);
    ZETFWDAT_OBJECT* element = in->x.file;
    char line[kMimeLineRead + 1];
    char field[MM_FIELD_ROOM];
    for (;;) {
        const int64_t start = CMP_Stream_I_Tell(in);
        char* end = CMP_Stream_I_Gets(e, line, kMimeLineRead, in);
        if (end == nullptr || blankLine(line))
            break;
        const auto length = static_cast<int32_t>(end - line);
        std::memcpy(field, line, static_cast<size_t>(length) + 1);
        // Called for its effect on the stream: it starts from the line already read and consumes
        // the continuation lines, so the next Tell gives the end of the field.
        ScanHeaderLine(in, e, nullptr, field, length, nullptr, nullptr);
        const int64_t stop = CMP_Stream_I_Tell(in);
        Pair* pair = listed(pairs, field);
        const bool keep = mode == kFilterKeepListed ? pair != nullptr : pair == nullptr;
        if (keep) {
            // `field` is unfolded and may be cut, so the original bytes are read again from the
            // file by offset.
            std::string raw(static_cast<size_t>(stop - start), '\0');
            if (VReadAtOffset(e, element, start, raw.data(), static_cast<uint32_t>(raw.size())) != raw.size())
                return CMP_STREAM_READ_ERROR;
            if (const uint32_t written = CMP_Stream_O_Write(e, out, raw.data(), static_cast<uint32_t>(raw.size()));
                written != 0)
                return written;
            continue;
        }
        // In the other two modes a field gets here only with a pair, so `pair` is not null past
        // the first test.
        if (mode == kFilterKeepListed || pair->done)
            continue;
        // A null value removes the field: nothing is written, but the callback still hears of it.
        if (pair->value != nullptr) {
            if (const uint32_t result = write(*pair); result != 0)
                return result;
        }
        if (callback != nullptr)
            callback(data, pair->name, pair->value);
        // Later fields of the same name are dropped.
        pair->done = true;
    }
    if (mode == kFilterKeepListed)
        return 0;
    // Pairs that met no field are added in list order; an unmatched removal is passed over without
    // a callback.
    for (Pair& pair : pairs) {
        if (pair.done || pair.value == nullptr)
            continue;
        if (const uint32_t result = write(pair); result != 0)
            return result;
        if (callback != nullptr)
            callback(data, pair.name, pair.value);
    }
    return 0;
}

} // namespace zetfss

namespace {

constexpr uint32_t kBlockGuess = 1024;

uint32_t put(COORD_CLID* e, CMP_StreamO* out, const std::string& text)
{
    return CMP_Stream_O_Write(e, out, text.data(), static_cast<uint32_t>(text.size()));
}

// The block goes to the output whole or not at all: a refused field can come after many kept.
uint32_t filterAndFlush(CMP_StreamS* pair, COORD_CLID* e, int32_t blockStart, const char* eol,
    MMHeaderCallback callback, void* data, int32_t mode, const char* const* list)
{
    zetfss::ScratchFile block(e, kBlockGuess);
    if (block.state() != 0)
        return 1;
    uint32_t result = zetfss::filterHeaders(&pair->in, e, blockStart, eol, callback, data, mode, list, block.out());
    if (result == 0)
        result = block.finish();
    if (result == 0)
        result = zetfss::copyFile(e, &pair->out, block);
    return result != 0 ? result : CMP_Stream_O_Flush(e, &pair->out);
}

} // namespace

extern "C" {

uint32_t FilterHeaders_va(CMP_StreamS* pair, COORD_CLID* e, int32_t blockStart, const char* eol,
    MMHeaderCallback callback, void* data, int32_t mode, va_list* args)
{
    // The argument is a pointer to the list pointer, hence the second dereference; null stands for
    // an empty list.
    const auto* const* pointer = va_arg(*args, const char* const* const*);
    return filterAndFlush(pair, e, blockStart, eol, callback, data, mode, pointer != nullptr ? *pointer : nullptr);
}

uint32_t FilterHeaders(CMP_StreamS* pair, COORD_CLID* e, int32_t blockStart, const char* eol, MMHeaderCallback callback,
    void* data, int32_t mode, ...)
{
    std::vector<const char*> list;
    va_list args;
    va_start(args, mode);
    for (;;) {
        const char* name = va_arg(args, const char*);
        // Stored before the test, so the null that ends the arguments also ends the list. A null
        // in a value's place does not end it but asks for removal.
        list.push_back(name);
        if (name == nullptr)
            break;
        list.push_back(va_arg(args, const char*));
    }
    va_end(args);
    return filterAndFlush(pair, e, blockStart, eol, callback, data, mode, list.data());
}

int32_t FoldHeader(
    COORD_CLID* e, CMP_StreamO* out, const char* name, const char* value, const char* eol, int32_t target)
{
    std::string field;
    if (!zetfss::writeHeader(field, name, value, eol, target) || put(e, out, field) != 0)
        return -1;
    // The size includes folds, padding and line end; -1 covers both a refused field and a failed
    // write.
    return static_cast<int32_t>(field.size());
}

int32_t WriteHeader(COORD_CLID* e, CMP_StreamO* out, const char* name, const char* value, const char* eol)
{
    return FoldHeader(e, out, name, value, eol, -1);
}

uint32_t SPutEOL(COORD_CLID* e, CMP_StreamO* out, const char* eol)
{
    // Without a line end to write, a single zero byte goes out instead.
    if (eol == nullptr || *eol == '\0')
        return SoPutByte(e, out, 0);
    return CMP_Stream_O_Write(e, out, eol, static_cast<uint32_t>(std::strlen(eol)));
}

} // extern "C"
