// Enumerations: every entry of a folder ("." and ".." first, then directory order) or the
// one file named, each with its information record.
#include "XsInternal.h"

#include "ResultCodes.h"
#include "zetalloc.h"

#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

// Accepts a handle only while it carries this file's vtable address. FindNext, FindClose and
// GetScanInfo all pass through here before they touch the list.
bool validHandle(const XS_SCAN_HANDLE* handle)
{
    return handle != nullptr && handle->vtable == &xs_file_scan_vtable;
}

// Adds the entry at folder/name under its own name; an entry that cannot be described is left out.
void addEntry(XS_SCAN_HANDLE* handle, const std::string& folder, const char* name)
{
    std::string path = folder + "/" + name;
    XS_FILE_INFO info;
    if (unix_FileInfo_Init(path.data(), &info) != ZET_OK)
        return;
    // The name from unix_FileInfo_Init gives way to the bare entry name, so "." and ".." are
    // reported as such.
    Pfree(info.name);
    info.name = Pstrdup(name);
    // Until AddFile succeeds the record belongs to this function, so a failed copy or a failed
    // append frees it here. After success the list owns the name.
    if (info.name == nullptr || AddFile(handle, &info) != ZET_OK)
        xs_FileInfo_Free(&info);
}

void listFolder(XS_SCAN_HANDLE* handle, const char* folder)
{
    // A folder that cannot be opened adds nothing. FindFirst then still returns ZET_OK, with a
    // null current.
    DIR* dir = opendir(folder);
    if (dir == nullptr)
        return;
    // Names are copied because the entry returned by readdir may be overwritten by the next call.
    // Collecting them first also lets "." and ".." go in ahead, wherever the directory holds them.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    closedir(dir);
    addEntry(handle, folder, ".");
    addEntry(handle, folder, "..");
    for (const std::string& name : names)
        addEntry(handle, folder, name.c_str());
}

} // namespace

extern "C" {

ZETRESULT unix_xs_file_FindFirst(void* layer, char* path, uint32_t, XS_SCAN_HANDLE** handle)
{
    if (layer == nullptr || path == nullptr || handle == nullptr)
        return ZET_E_INVALID_PARAMETER;
    auto* created = static_cast<XS_SCAN_HANDLE*>(Pcalloc(1, sizeof(XS_SCAN_HANDLE), 0));
    if (created == nullptr)
        return ZET_E_NO_MEMORY;
    created->vtable = &xs_file_scan_vtable;
    XS_FILE_INFO self;
    const ZETRESULT r = unix_FileInfo_Init(path, &self);
    if (r != ZET_OK) {
        Pfree(created);
        return r;
    }
    // A folder's own record only decides the branch and is then freed; the "." entry stands for
    // the folder in the list.
    if (self.attributes & XS_ATTRIBUTE_DIRECTORY) {
        xs_FileInfo_Free(&self);
        listFolder(created, path);
    } else if (AddFile(created, &self) != ZET_OK) {
        xs_FileInfo_Free(&self);
    }
    // The scan starts on its first entry, so the caller reads that one before calling FindNext.
    created->current = created->head;
    *handle = created;
    return ZET_OK;
}

ZETRESULT unix_xs_file_FindNext(void*, XS_SCAN_HANDLE* handle)
{
    if (!validHandle(handle))
        return ZET_E_INVALID_PARAMETER;
    // Once past the last entry, current stays null and further calls keep answering
    // ZET_W_NO_MORE_ITEMS.
    if (handle->current != nullptr)
        handle->current = handle->current->next;
    return handle->current != nullptr ? ZET_OK : ZET_W_NO_MORE_ITEMS;
}

ZETRESULT unix_xs_file_FindClose(void*, XS_SCAN_HANDLE* handle)
{
    if (!validHandle(handle))
        return ZET_E_INVALID_PARAMETER;
    // Frees from the head, not from current, so a scan may be closed at any position.
    xs_FileList_Free(handle->head);
    handle->vtable = nullptr;
    Pfree(handle);
    return ZET_OK;
}

ZETRESULT unix_xs_file_GetScanInfo(void*, XS_SCAN_HANDLE* handle, uint32_t type, void* buffer, uint32_t* size)
{
    if (!validHandle(handle) || handle->current == nullptr)
        return ZET_E_INVALID_PARAMETER;
    return xsInfoQuery(handle->current->info, false, type, buffer, size);
}

// Takes over the record's name.
ZETRESULT AddFile(XS_SCAN_HANDLE* handle, const XS_FILE_INFO* info)
{
    if (handle == nullptr || info == nullptr)
        return ZET_E_INVALID_PARAMETER;
    auto* entry = static_cast<XS_ENTRY*>(Pcalloc(1, sizeof(XS_ENTRY), 0));
    if (entry == nullptr)
        return ZET_E_NO_MEMORY;
    // A shallow copy: the name pointer is now in both records, so after ZET_OK the caller must not
    // free its own. On an error return the caller still owns it.
    entry->info = *info;
    // Appending at the tail keeps the order of the calls, which is what puts "." and ".." first.
    if (handle->tail != nullptr)
        handle->tail->next = entry;
    else
        handle->head = entry;
    handle->tail = entry;
    return ZET_OK;
}

void xs_FileList_Free(XS_ENTRY* head)
{
    while (head != nullptr) {
        // The link is read before Pfree releases the entry that holds it.
        XS_ENTRY* next = head->next;
        xs_FileInfo_Free(&head->info);
        Pfree(head);
        head = next;
    }
}

} // extern "C"
