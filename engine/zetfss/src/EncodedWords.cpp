// RFC 2047 encoded words in header texts: cutting a text into plain and encoded segments, and
// decoding it in one pass. Decoded bytes keep their charset; nothing is converted.
#include "zetfss_mime.h"

#include "zetalloc.h"

#include <cstring>
#include <string>

namespace {

// Excluding "*" and "?" is what stops readWord's scan at a language suffix or at the end of the
// charset. The terminator fails the first comparison, so the scan cannot run past the text.
bool charsetCharacter(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u != 0x7F && std::strchr("()<>@,;:\\\"[]/?=*.", c) == nullptr;
}

// The pointers refer into the scanned text and own nothing, so a Word is valid only as long as
// that text.
struct Word {
    const char* charset;
    size_t charsetLength;
    char letter;
    const char* text;
    size_t length;
    const char* end;
};

// The encoded word at `p` ("=?charset[*language]?B|Q?text?="), or false when `p` starts none.
bool readWord(const char* p, Word* word)
{
    // Each character is looked at only after the one before it matched, so a text ending early is
    // not read past its terminator. "=?utf-8*en?Q?a_b?=" gives the charset "utf-8", the letter Q,
    // the text "a_b", and an end just behind "?=".
    if (p[0] != '=' || p[1] != '?')
        return false;
    const char* q = p + 2;
    word->charset = q;
    while (charsetCharacter(*q))
        ++q;
    word->charsetLength = static_cast<size_t>(q - word->charset);
    if (word->charsetLength == 0)
        return false;
    // The language is skipped, not stored; charsetLength was already fixed before it.
    if (*q == '*') {
        while (*q != '\0' && *q != '?' && static_cast<unsigned char>(*q) > 0x20)
            ++q;
    }
    if (*q != '?')
        return false;
    const char letter = static_cast<char>(q[1] == 'b' ? 'B' : q[1] == 'q' ? 'Q' : q[1]);
    if ((letter != 'B' && letter != 'Q') || q[2] != '?')
        return false;
    word->letter = letter;
    word->text = q + 3;
    // The first "?" must be the closing one. A text with a stray "?" inside is therefore no
    // encoded word and stays plain.
    const char* close = std::strchr(word->text, '?');
    if (close == nullptr || close[1] != '=')
        return false;
    word->length = static_cast<size_t>(close - word->text);
    word->end = close + 2;
    return true;
}

std::string decodeWord(char letter, const char* text, size_t length)
{
    // A private copy, because white space is collapsed in place before the Base64 decoding and the
    // source text is const.
    std::string encoded(text, length);
    // Neither encoding grows when decoded, so the encoded length plus a small reserve is enough;
    // the string is cut to the decoded size afterwards. "SGk=" takes 4 characters and yields the 2
    // bytes "Hi".
    std::string bytes(length + 4, '\0');
    int32_t size = 0;
    if (letter == 'B') {
        MMCollapseWS(encoded.data(), nullptr);
        size = MMDecodeLine(encoded.data(), nullptr, reinterpret_cast<unsigned char*>(bytes.data()), B64xlat);
    } else {
        size = Decode_Q(encoded.c_str(), bytes.data(), nullptr);
    }
    bytes.resize(static_cast<size_t>(size));
    return bytes;
}

// The copy comes from Pmalloc so that it can be released with Pfree. The added terminator is not
// part of the length, and decoded bytes may themselves contain zeros, so callers that need the
// exact size must carry it separately.
char* copyBytes(const std::string& bytes)
{
    char* copy = static_cast<char*>(Pmalloc(bytes.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, bytes.data(), bytes.size());
        copy[bytes.size()] = '\0';
    }
    return copy;
}

// An empty range counts as white space.
bool onlySpace(const char* begin, const char* end)
{
    for (const char* p = begin; p < end; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            return false;
    return true;
}

// Walks the text calling `plain(begin, end)` for the text between words (white space between
// two words left out) and `word(w)` for each word.
template <typename Plain, typename OnWord>
void walk(const char* text, Plain plain, OnWord onWord)
{
    const char* from = text;
    bool afterWord = false;
    Word word {};
    for (const char* p = text; *p != '\0';) {
        if (!readWord(p, &word)) {
            ++p;
            continue;
        }
        // White space between two words is passed as an empty range, not skipped, so `plain` is
        // called before each word. "=?x?Q?a?= =?x?Q?b?=" thus decodes to "ab", while "a =?x?Q?b?="
        // keeps its space.
        plain(from, afterWord && onlySpace(from, p) ? from : p, true);
        onWord(word);
        from = p = word.end;
        afterWord = true;
    }
    // The tail is reported even when empty; the false argument lets the callback tell it from text
    // before a word.
    plain(from, from + std::strlen(from), false);
}

void freeSegment(EncodedWord* segment)
{
    Pfree(segment->charset);
    Pfree(segment->text);
    Pfree(segment);
}

// Returns the Ctext to the undecoded state, so the next CtextDecode_UTF works from the current
// text.
void clearDecoded(Ctext* ctext)
{
    Pfree(ctext->decoded);
    ctext->decoded = nullptr;
    EncodedWordFreeChain(ctext->segments);
    ctext->segments = nullptr;
    ctext->decodedFlag = 0;
}

} // namespace

// Only B and Q are decoded. Other letters, such as 0 for plain text and "*" for a text in a known
// charset, take the bytes as they are.
extern "C" EncodedWord* encoded_word_get(const char* charset, size_t charsetLength, char letter, const char* text,
    size_t length)
{
    auto* segment = static_cast<EncodedWord*>(Pcalloc(1, sizeof(EncodedWord), 0));
    if (segment == nullptr)
        return nullptr;
    const std::string bytes = letter == 'B' || letter == 'Q' ? decodeWord(letter, text, length) : std::string(text, length);
    segment->letter = letter;
    segment->charset = charset != nullptr ? _MM_strndup(charset, charsetLength) : nullptr;
    segment->text = copyBytes(bytes);
    segment->length = static_cast<int32_t>(bytes.size());
    // A missing charset is an error only if one was asked for; plain segments carry null there.
    if (segment->text == nullptr || (charset != nullptr && segment->charset == nullptr)) {
        freeSegment(segment);
        return nullptr;
    }
    return segment;
}

// Appends one segment; the chain then owns it. `*tail` is read only when `*head` is set, so an
// empty chain needs just a null head. A null segment changes nothing and returns null, which
// QtextParse uses to notice a failed allocation.
extern "C" EncodedWord* word_chain_cat(EncodedWord** head, EncodedWord** tail, EncodedWord* segment)
{
    if (segment == nullptr)
        return nullptr;
    if (*head == nullptr)
        *head = segment;
    else
        (*tail)->next = segment;
    *tail = segment;
    return segment;
}

extern "C" void EncodedWordFreeChain(EncodedWord* head)
{
    while (head != nullptr) {
        EncodedWord* next = head->next;
        freeSegment(head);
        head = next;
    }
}

extern "C" EncodedWord* QtextParse(const char* text)
{
    if (text == nullptr)
        return nullptr;
    EncodedWord* head = nullptr;
    EncodedWord* tail = nullptr;
    bool failed = false;
    // A failure is only noted, since the walk cannot be stopped midway; the partial chain is
    // thrown away afterwards.
    auto add = [&](EncodedWord* segment) {
        if (word_chain_cat(&head, &tail, segment) == nullptr)
            failed = true;
    };
    walk(
        text,
        [&](const char* begin, const char* end, bool beforeWord) {
            // Text before a word is added even when empty, so plain and encoded segments
            // alternate, starting with a plain one. An empty tail is left out unless the chain
            // would have no segment, so "" gives one empty segment.
            if (beforeWord || end > begin || head == nullptr)
                add(encoded_word_get(nullptr, 0, 0, begin, static_cast<size_t>(end - begin)));
        },
        [&](const Word& word) {
            add(encoded_word_get(word.charset, word.charsetLength, word.letter, word.text, word.length));
        });
    if (failed) {
        EncodedWordFreeChain(head);
        return nullptr;
    }
    return head;
}

// Joins the bytes of all words as they are, even if their charsets differ; QtextParse keeps the
// charset of each. The caller owns the result.
extern "C" char* QtextDecode_UTF(const char* text, int32_t* length)
{
    if (text == nullptr)
        return nullptr;
    std::string bytes;
    walk(
        text, [&](const char* begin, const char* end, bool) { bytes.append(begin, end); },
        [&](const Word& word) { bytes += decodeWord(word.letter, word.text, word.length); });
    if (length != nullptr)
        *length = static_cast<int32_t>(bytes.size());
    return copyBytes(bytes);
}

// Clears without freeing, so it suits a new Ctext or one whose contents are already released.
extern "C" void CtextReset(Ctext* ctext)
{
    std::memset(ctext, 0, sizeof *ctext);
}

extern "C" void CtextRemove(Ctext* ctext)
{
    Pfree(ctext->charset);
    Pfree(ctext->text);
    clearDecoded(ctext);
    CtextReset(ctext);
}

// Overwrites both pointers without freeing them; a Ctext in use must go through CtextUpdate.
extern "C" void CtextSettext(const char* text, Ctext* ctext, const char* charset)
{
    ctext->text = _MM_strdup(text);
    ctext->charset = _MM_strdup(charset);
}

// The old contents are freed before the new text is copied, so `text` and `charset` must not point
// into this Ctext.
extern "C" void CtextUpdate(const char* text, Ctext* ctext, const char* charset)
{
    CtextRemove(ctext);
    CtextSettext(text, ctext, charset);
}

// Joins with a comma: "a" followed by "b" becomes "a, b". The new text is complete before the old
// one is freed, so a failed allocation leaves the Ctext unchanged. A charset already set is kept.
extern "C" void CtextAppend(Ctext* ctext, const char* text, const char* charset)
{
    if (text == nullptr)
        return;
    std::string joined = ctext->text != nullptr ? std::string(ctext->text) + ", " : std::string();
    joined += text;
    char* copy = copyBytes(joined);
    if (copy == nullptr)
        return;
    Pfree(ctext->text);
    ctext->text = copy;
    if (ctext->charset == nullptr)
        ctext->charset = _MM_strdup(charset);
    // The decoded form no longer matches the text.
    clearDecoded(ctext);
}

extern "C" Ctext* CtextDecode_UTF(Ctext* ctext)
{
    if (ctext == nullptr || ctext->text == nullptr)
        return nullptr;
    if (ctext->decodedFlag == 0) {
        // Set before the work is done, so a failed decoding is not tried again until the text
        // changes.
        ctext->decodedFlag = 1;
        // A known charset means the text is raw: it becomes one segment, and anything in it that
        // looks like an encoded word is left alone.
        if (ctext->charset != nullptr) {
            ctext->decoded = _MM_strdup(ctext->text);
            ctext->segments = encoded_word_get(ctext->charset, std::strlen(ctext->charset), '*', ctext->text,
                std::strlen(ctext->text));
        } else {
            ctext->decoded = QtextDecode_UTF(ctext->text, nullptr);
            ctext->segments = QtextParse(ctext->text);
        }
    }
    return ctext->decoded != nullptr && ctext->segments != nullptr ? ctext : nullptr;
}

extern "C" Ctext* CtextDecode(Ctext* ctext)
{
    return CtextDecode_UTF(ctext);
}

extern "C" EncodedWord* Ctext_Next(const EncodedWord* segment)
{
    return segment != nullptr ? segment->next : nullptr;
}

extern "C" const char* Ctext_Charset(const EncodedWord* segment)
{
    return segment != nullptr ? segment->charset : nullptr;
}

// The buffer still belongs to the segment. For a null segment `*length` is not written.
extern "C" const char* Ctext_Buffer(const EncodedWord* segment, int32_t* length)
{
    if (segment == nullptr)
        return nullptr;
    if (length != nullptr)
        *length = segment->length;
    return segment->text;
}
