// The boundary stack of a walk, innermost first. Every line of a multipart body is compared with
// each entry, so the stack is bounded: a deeper multipart is read as text and pushes nothing,
// which keeps a walk linear in the size of the message however deeply it nests.
#include "MimeScan.h"

#include "zetalloc.h"

#include <cstring>

namespace zetfss {

int32_t subtypeCode(const char* subtype)
{
    if (subtype == nullptr || *subtype == '\0')
        return MIME_SUBTYPE_NONE;
    const struct {
        const char* word;
        int32_t code;
    } codes[] = {
        {"mixed", MIME_SUBTYPE_MIXED},
        {"alternative", MIME_SUBTYPE_ALTERNATIVE},
        {"related", MIME_SUBTYPE_RELATED},
        {"digest", MIME_SUBTYPE_DIGEST},
        {"parallel", MIME_SUBTYPE_PARALLEL},
    };
    for (const auto& c : codes)
        if (_MM_strnicmp_2(subtype, c.word, std::strlen(c.word)) == 0)
            return c.code;
    return MIME_SUBTYPE_OTHER;
}

bool delimiterLine(const char* line, const char* name, size_t length)
{
    if (line[0] != '-' || line[1] != '-' || std::strncmp(line + 2, name, length) != 0)
        return false;
    const char* p = line + 2 + length;
    if (p[0] == '-' && p[1] == '-')
        p += 2;
    while (*p == ' ' || *p == '\t')
        ++p;
    return *p == '\0' || *p == '\r' || *p == '\n';
}

Boundary* copyBoundary(const Boundary* boundary, int32_t subtype)
{
    auto* copy = static_cast<Boundary*>(Pmalloc(sizeof(Boundary)));
    if (copy == nullptr)
        return nullptr;
    copy->name = _MM_strdup(boundary->name);
    if (copy->name == nullptr) {
        Pfree(copy);
        return nullptr;
    }
    copy->length = boundary->length;
    copy->seen = 0;
    copy->subtype = subtype;
    copy->next = nullptr;
    return copy;
}

void freeBoundary(Boundary* boundary)
{
    if (boundary == nullptr)
        return;
    Pfree(boundary->name);
    Pfree(boundary);
}

bool pushBoundary(MimeScan* scan, const char* name, int32_t subtype)
{
    if (scan->boundary_depth >= MIME_MAX_BOUNDARIES)
        return false;
    Boundary entry {const_cast<char*>(name), static_cast<int32_t>(std::strlen(name)), 0, subtype, nullptr};
    Boundary* pushed = copyBoundary(&entry, subtype);
    if (pushed == nullptr)
        return false;
    pushed->next = scan->boundaries;
    scan->boundaries = pushed;
    ++scan->boundary_depth;
    if (scan->boundary_depth > scan->deepest)
        scan->deepest = scan->boundary_depth;
    return true;
}

void popBoundary(MimeScan* scan)
{
    Boundary* top = scan->boundaries;
    if (top == nullptr)
        return;
    scan->boundaries = top->next;
    --scan->boundary_depth;
    freeBoundary(top);
}

void freeBoundaries(MimeScan* scan)
{
    while (scan->boundaries != nullptr)
        popBoundary(scan);
    freeBoundary(scan->outer_boundary);
    scan->outer_boundary = nullptr;
}

} // namespace zetfss
