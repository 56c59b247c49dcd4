// The records of message header blocks: one per message the walk meets (the container's own and
// each encapsulated one), newest first, with the fields the rewriters and reports ask for.
#include "zetfss_archive.h"

#include "zetalloc.h"

#include <cstdarg>
#include <cstring>
#include <initializer_list>

namespace {

// Maps a header field name to its slot in a record, then replaces, extends or reads that slot.
// Names are matched by prefix without regard to case, so "Subject:" finds the subject. Three
// lookups split the fields into plain texts, single Ctexts and address lists; appending tries them
// in that order and ignores a name none of them knows. Records form a doubly linked list headed by
// the caller's newest pointer, and each owns its plain texts until they are replaced or removed.
bool startsWith(const char* name, const char* lower)
{
    return _MM_strnicmp_2(name, lower, std::strlen(lower)) == 0;
}

void freeText(char*& text)
{
    Pfree(text);
    text = nullptr;
}

} // namespace

extern "C" {

void TextUpdate(char** field, const char* value)
{
    // The copy is made before the old text is freed, so a failed copy keeps the old text and a
    // value pointing into the field itself can still be read.
    char* copy = _MM_strdup(value);
    if (value != nullptr && copy == nullptr)
        return;
    Pfree(*field);
    *field = copy;
}

// Empties the fields but leaves the links, owner and start alone, so a record can be refilled in
// its place in the list.
void MsgHeaderRemoveFields(MsgHeader* r)
{
    for (Ctext* c : {&r->subject, &r->from, &r->to, &r->cc, &r->bcc, &r->sender, &r->replyTo, &r->mmsResponseText})
        CtextRemove(c);
    for (char** t : {&r->contentType, &r->typeParameter, &r->startParameter, &r->charset, &r->disposition, &r->date,
             &r->newsgroups, &r->received, &r->messageId, &r->mmsTransactionId, &r->mmsMessageType})
        freeText(*t);
}

MsgHeader* MsgHeaderAppend(MsgHeader** newest, Boundary* owner, int32_t start)
{
    MsgHeader* head = *newest;
    // A further block of the same owner reuses the head record. Only the newest record is
    // compared, so an owner further down the list gets a second one.
    if (head != nullptr && head->owner == owner) {
        MsgHeaderRemoveFields(head);
        head->start = start;
        head->reported = 0;
        return head;
    }
    auto* record = static_cast<MsgHeader*>(Pmalloc(sizeof(MsgHeader)));
    if (record == nullptr)
        return nullptr;
    // The pointers must start as null because TextUpdate frees the old one before storing the new.
    std::memset(record, 0, sizeof *record);
    record->owner = owner;
    record->start = start;
    record->older = head;
    if (head != nullptr)
        head->newer = record;
    *newest = record;
    return record;
}

void MsgHeaderDeleteList(MsgHeader* newest)
{
    while (newest != nullptr) {
        // The link is read before its record is freed. The walk follows `older` only, so it has to
        // start at the newest record.
        MsgHeader* older = newest->older;
        MsgHeaderRemoveFields(newest);
        Pfree(newest);
        newest = older;
    }
}

char** MsgHeaderFieldText(MsgHeader* r, const char* name)
{
    if (r == nullptr || name == nullptr)
        return nullptr;
    const struct {
        const char* word;
        char** field;
    } texts[] = {
        {"date", &r->date},
        {"news", &r->newsgroups},
        {"received", &r->received},
        {"message-id", &r->messageId},
        {"content-type", &r->contentType},
        {"content-disposition", &r->disposition},
        {"x-mms-transaction-id", &r->mmsTransactionId},
        {"x-mms-message-type", &r->mmsMessageType},
    };
    for (const auto& t : texts)
        if (startsWith(name, t.word))
            return t.field;
    return nullptr;
}

Ctext* MsgHeaderFieldCtextSingle(MsgHeader* r, const char* name)
{
    if (r == nullptr || name == nullptr)
        return nullptr;
    if (startsWith(name, "subject"))
        return &r->subject;
    if (startsWith(name, "x-mms-response-text"))
        return &r->mmsResponseText;
    return nullptr;
}

Ctext* MsgHeaderFieldCtextList(MsgHeader* r, const char* name)
{
    if (r == nullptr || name == nullptr)
        return nullptr;
    if (startsWith(name, "from"))
        return &r->from;
    if (startsWith(name, "to"))
        return &r->to;
    if (startsWith(name, "cc"))
        return &r->cc;
    if (startsWith(name, "bcc"))
        return &r->bcc;
    return nullptr;
}

Ctext* MsgHeaderFieldCtext(MsgHeader* r, const char* name)
{
    Ctext* single = MsgHeaderFieldCtextSingle(r, name);
    return single != nullptr ? single : MsgHeaderFieldCtextList(r, name);
}

void MsgHeaderAppendField(MsgHeader* r, const char* name, const char* value, const char* charset)
{
    // When a field is repeated, the last plain text replaces the earlier one, while each further
    // address field goes to CtextAppend.
    if (char** text = MsgHeaderFieldText(r, name)) {
        TextUpdate(text, value);
    } else if (Ctext* single = MsgHeaderFieldCtextSingle(r, name)) {
        CtextUpdate(value, single, charset);
    } else if (Ctext* list = MsgHeaderFieldCtextList(r, name)) {
        CtextAppend(list, value, charset);
    }
}

void MsgHeaderUpdateFieldText(MsgHeader* r, const char* name, const char* value)
{
    // These fields are refused although the lookups know some of them, such as Content-Type.
    if (name == nullptr || startsWith(name, "x-") || startsWith(name, "content-"))
        return;
    if (char** text = MsgHeaderFieldText(r, name))
        TextUpdate(text, value);
    else if (Ctext* ctext = MsgHeaderFieldCtext(r, name))
        CtextUpdate(value, ctext, nullptr);
}

// The arguments after `value` are pairs of name and text, ended by a null pointer as name.
// Parameters the call does not name keep their earlier text.
void MsgHeaderAppendContentType(MsgHeader* r, const char* value, ...)
{
    if (r == nullptr)
        return;
    TextUpdate(&r->contentType, value);
    va_list args;
    va_start(args, value);
    for (;;) {
        const char* name = va_arg(args, const char*);
        if (name == nullptr)
            break;
        // The text is taken before the name is compared, so an unknown name cannot put the pairs
        // out of step.
        const char* parameter = va_arg(args, const char*);
        if (_MM_stricmp_2(name, "type") == 0)
            TextUpdate(&r->typeParameter, parameter);
        else if (_MM_stricmp_2(name, "start") == 0)
            TextUpdate(&r->startParameter, parameter);
        else if (_MM_stricmp_2(name, "charset") == 0)
            TextUpdate(&r->charset, parameter);
    }
    va_end(args);
}

// The result points into the record, so it lasts only until the field is changed or removed.
const char* Qtext_from_MsgMIME(MsgHeader* r, const char* name)
{
    Ctext* ctext = MsgHeaderFieldCtext(r, name);
    return ctext != nullptr ? ctext->text : nullptr;
}

const char* Dtext_from_MsgMIME(MsgHeader* r, const char* name)
{
    Ctext* ctext = CtextDecode_UTF(MsgHeaderFieldCtext(r, name));
    return ctext != nullptr ? ctext->decoded : nullptr;
}

EncodedWord* Ctext_from_MsgMIME(MsgHeader* r, const char* name)
{
    Ctext* ctext = CtextDecode_UTF(MsgHeaderFieldCtext(r, name));
    return ctext != nullptr ? ctext->segments : nullptr;
}

} // extern "C"
