// Parameters of Content-Type and Content-Disposition with RFC 2231 sections: a long or non-ASCII
// value arrives cut into numbered sections, possibly percent-encoded with a charset, and in any
// order. Sections are kept sorted and bounded, then joined.
#include "MimeText.h"
#include "zetfss_mime.h"

#include "HexDigit.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using zetfss::BoundedText;

// Gathers the pieces of one wanted parameter and joins them into a value and a charset.
// ParseParameterList walks the text; for each parameter ParseParameterRFC2231 splits off name,
// section number and encoding mark, and gives matching values to addSection. join then decodes and
// concatenates them in ascending order. A caller that steps through parameters itself can carry an
// MMSections from MMSectionsNew across calls, and must release it with MMSectionsFree because it
// is made with `new`.
struct MMSections {
    struct Section {
        int32_t number; // -1: unnumbered
        bool extended;
        std::string text;
    };
    std::vector<Section> list;
};

namespace {

// Contains `*`, so that a name stops before its section number or encoding mark.
constexpr char kNameSpecials[] = "()<>@,;:[]\"\\/?=*'%.";
constexpr size_t kNameRoom = 256;
// A parameter cut into more sections than this is hostile; the rest is read and dropped.
constexpr size_t kMaxSections = 64;
constexpr int32_t kMaxSectionNumber = 999;

// A later value replaces an earlier one and nothing here resets it, so the caller clears the flag
// beforehand.
void flag(int* malformed, int value)
{
    if (malformed != nullptr)
        *malformed = value;
}

void addSection(MMSections* sections, int32_t number, bool extended, const char* text, int* malformed)
{
    auto& list = sections->list;
    // The binary search relies on the list being sorted, which inserting at this position
    // preserves.
    const auto at = std::lower_bound(list.begin(), list.end(), number,
        [](const MMSections::Section& s, int32_t n) { return s.number < n; });
    // The first copy of a section wins; a repeat is reported only when its text differs.
    if (at != list.end() && at->number == number) {
        if (at->text != text)
            flag(malformed, 2);
        return;
    }
    if (list.size() >= kMaxSections)
        return;
    list.insert(at, {number, extended, text});
}

void percentDecode(const std::string& text, size_t from, BoundedText& out)
{
    for (size_t i = from; i < text.size(); ++i) {
        // An incomplete or invalid escape is copied as it stands: `%41` gives `A`, while `%4G`
        // stays three characters.
        if (text[i] == '%' && i + 2 < text.size() && engine::hexDigitValue(text[i + 1]) >= 0
            && engine::hexDigitValue(text[i + 2]) >= 0) {
            out.put(static_cast<char>(engine::hexDigitValue(text[i + 1]) << 4 | engine::hexDigitValue(text[i + 2])));
            i += 2;
        } else {
            out.put(text[i]);
        }
    }
}

void join(const MMSections& sections, char* output, int* charsetFlag)
{
    BoundedText value(output, MM_PARAMETER_VALUE_ROOM);
    bool charsetRead = false;
    for (const auto& section : sections.list) {
        if (!section.extended) {
            for (char c : section.text)
                value.put(c);
            continue;
        }
        size_t from = 0;
        // Only the first encoded section, unnumbered or number 0, can carry the charset and
        // language. In `utf-8'en'%41` the quotes are at 5 and 8, so decoding starts at 9 and gives
        // `A`. Without both quotes the whole text is value, and neither the charset room nor the
        // flag is written.
        if (!charsetRead && section.number <= 0) {
            charsetRead = true;
            const size_t charsetEnd = section.text.find('\'');
            const size_t languageEnd = charsetEnd == std::string::npos ? std::string::npos
                                                                       : section.text.find('\'', charsetEnd + 1);
            if (languageEnd != std::string::npos) {
                // The charset goes right behind the value's room, so `output` must have space for
                // both.
                BoundedText charset(output + MM_PARAMETER_VALUE_ROOM, MM_PARAMETER_CHARSET_ROOM);
                for (size_t i = 0; i < charsetEnd; ++i)
                    charset.put(section.text[i]);
                charset.end();
                if (charsetFlag != nullptr)
                    *charsetFlag = 1;
                from = languageEnd + 1;
            }
        }
        percentDecode(section.text, from, value);
    }
    value.end();
}

} // namespace

extern "C" MMSections* MMSectionsNew(void)
{
    return new (std::nothrow) MMSections;
}

extern "C" void MMSectionsFree(MMSections* sections)
{
    delete sections;
}

extern "C" const char* ParseParameterRFC2231(const char* text, MMValueReader reader, const char* wanted,
    char* found, MMSections* sections, int* malformed)
{
    if (reader == nullptr)
        reader = ParseValueDefault;
    const char* p = text;
    // The first character is skipped unread: it is taken to be the `;` before the parameter.
    if (*p != '\0')
        ++p;
    p = SkipCommentWSP(p);
    char name[kNameRoom];
    p = ParseToken(kNameSpecials, p, name, sizeof name);
    int32_t number = -1;
    bool extended = false;
    // `title*0*=` gives number 0 and extended, `title*1=` number 1 and plain, `title*=` number -1
    // and extended.
    if (*p == '*') {
        ++p;
        if (*p >= '0' && *p <= '9') {
            number = 0;
            while (*p >= '0' && *p <= '9') {
                // Capping at 1000 prevents overflow on long digit runs and still leaves the number
                // above the limit, so that section is dropped below.
                number = std::min(number * 10 + (*p - '0'), kMaxSectionNumber + 1);
                ++p;
            }
            if (*p == '*') {
                extended = true;
                ++p;
            }
        } else {
            extended = true;
        }
    }
    const bool isWanted = wanted != nullptr && name[0] != '\0' && _MM_stricmp(name, wanted) == 0;
    p = SkipCommentWSP(p);
    if (*p != '=') {
        if (isWanted)
            flag(malformed, 1);
        return p;
    }
    p = SkipCommentWSP(p + 1);
    char value[MM_PARAMETER_VALUE_ROOM];
    p = reader(p, value, sizeof value, malformed);
    if (isWanted && number <= kMaxSectionNumber) {
        // `found` is used only without `sections`; it receives the undecoded value and needs
        // MM_PARAMETER_VALUE_ROOM bytes.
        if (sections != nullptr)
            addSection(sections, number, extended, value, malformed);
        else if (found != nullptr)
            std::memcpy(found, value, std::strlen(value) + 1);
    }
    return p;
}

extern "C" const char* ParseParameterList(const char* parameters, MMValueReader reader, const char* wanted,
    char* output, int* charsetFlag, int* malformed)
{
    MMSections sections;
    const char* p = parameters;
    while (*p != '\0') {
        const char* next = ParseParameterRFC2231(p, reader, wanted, nullptr, &sections, malformed);
        // Junk between parameters is passed over one character at a time.
        p = next > p ? next : p + 1;
    }
    // When the parameter does not occur, `output` is left unwritten.
    if (sections.list.empty())
        return nullptr;
    // Sorting puts an unnumbered section first, so looking at the front is enough to see a
    // mixture. It is reported but still joined: `title=a` with `title*0=b` gives `ab`.
    if (sections.list.size() > 1 && sections.list.front().number < 0)
        flag(malformed, 2);
    join(sections, output, charsetFlag);
    return p;
}
