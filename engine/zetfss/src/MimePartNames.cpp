// The names of a part found by the walk: its filename and name parameters, its location, the
// name of a "begin" line or BinHex header, the container's name for headless Base64 text, or a
// made-up name when it has none. The 512-byte names buffer keeps what fits, in that order.
#include "MimePartHeaders.h"
#include "MimeScan.h"

#include "zetalloc.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace zetfss {

namespace {

constexpr int32_t kMadeUpWrap = 9999999;

class Names {
public:
    explicit Names(MimeScan* scan)
        : m_scan(scan)
    {
        std::memset(scan->names, 0, sizeof scan->names);
    }

    // Adds a name to the buffer when it fits and its record to the lists.
    void add(const std::string& name, Ctext* record, bool listed)
    {
        if (!name.empty() && m_used + name.size() + 2 <= sizeof m_scan->names) {
            std::memcpy(m_scan->names + m_used, name.c_str(), name.size() + 1);
            m_used += name.size() + 1;
            m_scan->names[m_used] = '\0';
        }
        if (record != nullptr && record->text != nullptr) {
            if (listed && m_scan->name_count < 4)
                m_scan->name_list[m_scan->name_count++] = record;
            if (m_listedX < 5)
                m_scan->name_list_x[m_listedX++] = record;
        }
        m_any = m_any || !name.empty();
    }
    bool any() const { return m_any; }

private:
    MimeScan* m_scan;
    size_t m_used = 0;
    int32_t m_listedX = 0;
    bool m_any = false;
};

// A parameter's name: kept as it stands when RFC 2231 gave it a charset, else with its encoded
// words decoded.
std::string parameterName(const std::string& value, const std::string& charset)
{
    if (!charset.empty())
        return value;
    char* decoded = QtextDecode_UTF(value.c_str(), nullptr);
    if (decoded == nullptr)
        return value;
    std::string text(decoded);
    Pfree(decoded);
    return text;
}

std::string withExtension(std::string name, const char* extension)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return name + "." + extension;
    if (_MM_stricmp(name.c_str() + dot + 1, extension) == 0)
        return name.substr(0, dot);
    return name.substr(0, dot + 1) + extension;
}

char* copyOrNull(const std::string& value)
{
    return value.empty() ? nullptr : _MM_strdup(value.c_str());
}

} // namespace

void namePart(MimeScan* s, COORD_CLID* engine, const PartHeaders& h, const char* headlessExtension)
{
    Names names(s);
    if (h.hasFilename) {
        CtextSettext(
            h.filename.c_str(), &s->filename_text, h.filenameCharset.empty() ? nullptr : h.filenameCharset.c_str());
        names.add(parameterName(h.filename, h.filenameCharset), &s->filename_text, true);
        s->filename_header_pos = h.dispositionPos;
    }
    if (h.hasName) {
        CtextSettext(h.name.c_str(), &s->name_text, h.nameCharset.empty() ? nullptr : h.nameCharset.c_str());
        names.add(parameterName(h.name, h.nameCharset), &s->name_text, true);
        s->name_header_pos = h.contentTypePos;
    }
    if (h.hasLocation) {
        CtextSettext(h.contentLocation.c_str(), &s->location_text, nullptr);
        names.add(parameterName(h.contentLocation, std::string()), &s->location_text, true);
        s->location_ctext = &s->location_text;
    }
    if (s->begin_name != nullptr) {
        CtextSettext(s->begin_name, &s->begin_text, nullptr);
        names.add(s->begin_name, &s->begin_text, true);
        s->begin_name_pos = s->part_start + s->begin_name_offset;
    }
    if (headlessExtension != nullptr) {
        const char* own = archive_name(engine, s->file);
        const std::string sniffed = withExtension(own != nullptr ? own : "~", headlessExtension);
        CtextSettext(sniffed.c_str(), &s->made_up_text, nullptr);
        names.add(sniffed, &s->made_up_text, false);
    }
    if (!names.any()) {
        char madeUp[32];
        std::snprintf(madeUp, sizeof madeUp, "~%07ld.~", static_cast<long>(s->made_up_counter));
        s->made_up_counter = s->made_up_counter >= kMadeUpWrap ? 0 : s->made_up_counter + 1;
        s->name_made_up = 1;
        CtextSettext(madeUp, &s->made_up_text, nullptr);
        names.add(madeUp, &s->made_up_text, false);
    }
    s->content_type_pos = h.contentTypePos;
    s->disposition_pos = h.dispositionPos;
    s->cte_pos = h.transferEncodingPos;
    s->content_type = copyOrNull(h.contentType);
    s->charset = copyOrNull(h.charset);
    s->disposition = copyOrNull(h.disposition);
    s->content_id = copyOrNull(h.contentId);
}

} // namespace zetfss
