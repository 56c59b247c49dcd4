// Lists of found files: elements appended at the tail in constant time (the head keeps the
// tail), taken off at the head, and copied into a find-data record.
#include "zetfss_mime.h"

#include "zetalloc.h"

#include <cstring>

namespace {

// Keeps a queue of elements that own copies of their two names. Pushing links a new element after
// the tail, found through the head's `previous`; popping detaches the head and passes that tail
// pointer to its successor. Forward walks end at a null `next`, while the `previous` links close
// into a ring. A popped element belongs to the caller, who releases it with FreeFileListElement;
// FreeFileList pops and frees until nothing is left.
char* copyOf(const char* text)
{
    return text != nullptr ? _MM_strdup(text) : nullptr;
}

void freeElement(FileListElement* element)
{
    if (element == nullptr)
        return;
    Pfree(element->name);
    Pfree(element->secondName);
    Pfree(element);
}

} // namespace

extern "C" {

uint32_t PushElementInFileList(FileListElement** list, const char* name, const char* secondName, uint32_t value,
    uint32_t size, uint32_t attributes)
{
    auto* element = static_cast<FileListElement*>(Pmalloc(sizeof(FileListElement)));
    if (element == nullptr)
        return 1;
    *element = FileListElement {nullptr, nullptr, copyOf(name), copyOf(secondName), value, size, attributes};
    // A null copy is a failure only when there was text to copy. The list has not been touched
    // yet, so it stays as it was.
    if ((name != nullptr && element->name == nullptr) || (secondName != nullptr && element->secondName == nullptr)) {
        freeElement(element);
        return 1;
    }
    FileListElement* head = *list;
    if (head == nullptr) {
        element->previous = element;
        *list = element;
        return 0;
    }
    FileListElement* tail = head->previous;
    tail->next = element;
    element->previous = tail;
    head->previous = element;
    return 0;
}

uint32_t PopElementFromFileList(FileListElement** list, FileListElement** element)
{
    FileListElement* head = *list;
    *element = head;
    if (head == nullptr)
        return 1;
    FileListElement* next = head->next;
    // With A, B and C queued, A.previous is C, so removing A sets B.previous to C. A sole survivor
    // ends up pointing at itself, as after a first push.
    if (next != nullptr)
        next->previous = head->previous;
    *list = next;
    head->next = nullptr;
    head->previous = nullptr;
    return 0;
}

void FreeFileListElement(FileListElement** element)
{
    freeElement(*element);
    *element = nullptr;
}

void FreeFileList(FileListElement** list)
{
    FileListElement* element = nullptr;
    while (PopElementFromFileList(list, &element) == 0)
        freeElement(element);
}

uint32_t FileListToFindData(const FileListElement* element, FileFindData* data)
{
    char* name = copyOf(element->name);
    char* secondName = copyOf(element->secondName);
    if ((element->name != nullptr && name == nullptr) || (element->secondName != nullptr && secondName == nullptr)) {
        Pfree(name);
        Pfree(secondName);
        return 1;
    }
    // The old names go only after both copies exist, so a failure leaves the record unchanged. Its
    // name fields must be initialised before the first call.
    Pfree(data->name);
    Pfree(data->secondName);
    data->name = name;
    data->secondName = secondName;
    data->size = element->size;
    data->value = element->value;
    data->attributes = element->attributes;
    return 0;
}

} // extern "C"
