/* Access plug-in 0x10000001: files and folders through the cross-system file layer handle the
 * plug-in receives as item -4. Found elements name a file or folder; opened elements read and
 * write it. */
#include "access.h"
#include "xs.h"

/* The engine reaches these functions through the slot table at the end: a search turns a path or
   an opened folder into found elements, and an open takes a found element as its parent and makes
   a second element with its own copy of the path. For a file, that second element also holds the
   layer's handle and the byte position that reads, writes and seeks share. A search that succeeds
   hands out a FILE_ENUM, which must go back through file_find_close. An opened element ends in
   file_close, which closes the handle before the element is destroyed. */
#define SHARE_ALL 3u
#define ATTRIBUTE_NORMAL 0x80u
#define MODE_WRITE_BIT 2u
#define MODE_CREATE_BIT 4u

/* Find parameters: {0 or 1, 28, path, 1, 1 for one named file, 2000 or 0, 0}; a first word of 1
 * lists the parent's opened folder. */
typedef struct FIND_PARAMETERS {
    u32 fromParent;
    /* The caller lays this block out, so the field order must stay: seven fields of 4 bytes make
       the 28, with a 32-bit pointer. Only fromParent, path and single are read here. */
    u32 size;
    const char* path;
    u32 one;
    u32 single;
    u32 kind;
    u32 zero;
} FIND_PARAMETERS;

/* State of one search, kept from file_find_first to file_find_close. */
typedef struct FILE_ENUM {
    /* Null when the layer has no search open, as for a file yet to be created; next and close both
       test it. */
    void* scan;
    u32 single;
    /* The folder being listed or, when `single` is set, the full path of the named entry itself. */
    char folder[PATH_ROOM];
} FILE_ENUM;

/* Joins folder and name with exactly one slash: "/a" and "b" give "/a/b", "/" and "b" give "/b". A
   null or empty folder adds no slash, so the name is copied alone. A result that does not fit
   PATH_ROOM with its terminator is refused, never cut. */
static u32 copy_path(char* target, const char* folder, const char* name)
{
    u32 n = 0;
    if (folder != 0) {
        u32 length = kit_length(folder);
        /* Keeps room for the slash and the terminator, so the slash below cannot land outside the
           buffer even with an empty name. */
        if (length + 1 >= PATH_ROOM)
            return KIT_E_INVALID_PARAMETER;
        kit_copy(target, folder, length);
        n = length;
        if (n > 0 && target[n - 1] != '/')
            target[n++] = '/';
    }
    u32 length = kit_length(name);
    if (n + length + 1 > PATH_ROOM)
        return KIT_E_INVALID_PARAMETER;
    /* The extra byte is the name's terminator, which ends the joined path. */
    kit_copy(target + n, name, length + 1);
    return KIT_OK;
}

static u32 file_initialize(void* loader, INSTANCE** instance)
{
    u32 r = common_initialize(loader, instance);
    if (r == KIT_OK)
        (*instance)->plugin = PLUGIN_FILES;
    return r;
}

/* True for "." and ".." alone; names such as ".profile" or "..." are ordinary entries. The tests
   run left to right and stop at the terminator, so a short name is not read past its end. */
static int is_dot_entry(const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

/* An element for what the listing's cursor names now; a folder's "." and ".." are passed over. */
static u32 element_from_scan(INSTANCE* owner, FILE_ENUM* enumeration, KIT_OBJECT** element)
{
    char name[PATH_ROOM];
    u32 size = sizeof name;
    u32 r = XSGetScanInfo(owner->xs, enumeration->scan, XS_INFO_NAME, name, &size);
    /* A path the caller named is exempt, since it must be found even when it is itself a dot
       entry. */
    while (r == KIT_OK && !enumeration->single && is_dot_entry(name)) {
        r = XSFindNext(owner->xs, enumeration->scan);
        /* The layer takes the size by pointer, so the full room is set again before each call. */
        size = sizeof name;
        if (r == KIT_OK)
            r = XSGetScanInfo(owner->xs, enumeration->scan, XS_INFO_NAME, name, &size);
    }
    if (r != KIT_OK)
        return r;
    /* Attributes and length start at zero and their calls are not checked: an entry whose details
       cannot be had is still found, as a file of length 0 if the values stay untouched. */
    u32 attributes = 0;
    size = 4;
    XSGetScanInfo(owner->xs, enumeration->scan, XS_INFO_ATTRIBUTES, &attributes, &size);
    u64 length = 0;
    size = 8;
    XSGetScanInfo(owner->xs, enumeration->scan, XS_INFO_SIZE, &length, &size);
    ELEMENT_STATE* state = 0;
    r = element_create(owner, attributes & XS_ATTRIBUTE_DIRECTORY ? KIND_FOLDER : KIND_FILE, element, &state);
    if (r != KIT_OK)
        return r;
    /* For a named entry `folder` already holds the whole path, so the scanned name is not appended
       to it. */
    r = copy_path(state->path, enumeration->single ? 0 : enumeration->folder, enumeration->single ? enumeration->folder : name);
    if (r == KIT_OK)
        r = element_describe(*element, length, attributes);
    if (r != KIT_OK) {
        /* Destroyed and nulled here, so that the cleanup in file_find_first does not destroy it a
           second time. */
        element_destroy(*element);
        *element = 0;
    }
    return r;
}

static u32 file_find_first(
    INSTANCE* instance, KIT_OBJECT* parent, const FIND_PARAMETERS* p, FILE_ENUM** out, KIT_OBJECT** element)
{
    if (instance == 0 || p == 0 || out == 0 || element == 0 || instance->xs == 0)
        return KIT_E_INVALID_PARAMETER;
    *out = 0;
    *element = 0;
    FILE_ENUM* enumeration = Pmalloc(sizeof(FILE_ENUM));
    if (enumeration == 0)
        return KIT_E_NO_MEMORY;
    kit_zero(enumeration, sizeof(FILE_ENUM));
    /* Stands when neither branch below finds something to search: no path and no parent, or a
       parent that is not a folder. */
    u32 r = KIT_E_INVALID_PARAMETER;
    u32 createMissing = 0;
    if (p->fromParent == 1 || (p->path == 0 && parent != 0)) {
        /* A listing of the parent's entries: asked with the parent flag, or with a parent and no
         * path. */
        ELEMENT_STATE* folder = element_state(parent);
        if (folder != 0 && folder->kind == KIND_FOLDER)
            r = copy_path(enumeration->folder, 0, folder->path);
    } else if (p->path != 0) {
        /* A named path finds that entry itself, a folder included; only an open that may create
         * finds a file that does not exist yet. */
        enumeration->single = 1;
        createMissing = p->single == 1;
        r = copy_path(enumeration->folder, 0, p->path);
    }
    /* The search starts only when the path fitted. On failure `scan` is set back to null, so that
       nothing later tries to close a search that never opened. */
    if (r == KIT_OK && XSFindFirstFile(instance->xs, enumeration->folder, 0, &enumeration->scan) != KIT_OK) {
        enumeration->scan = 0;
        if (createMissing) {
            /* A file that does not exist yet: found all the same, so that a create may open it. */
            ELEMENT_STATE* state = 0;
            r = element_create(instance, KIND_FILE, element, &state);
            if (r == KIT_OK) {
                /* Both the search and the element need the path. The block was zeroed and
                   copy_path wrote the terminator, so the whole buffer can be copied. */
                kit_copy(state->path, enumeration->folder, PATH_ROOM);
                r = element_describe(*element, 0, 0);
            }
        } else {
            r = KIT_W_NO_MORE_ITEMS;
        }
    } else if (r == KIT_OK) {
        r = element_from_scan(instance, enumeration, element);
        if (r == KIT_E_INVALID_PARAMETER)
            r = KIT_W_NO_MORE_ITEMS; /* an empty folder */
    }
    /* On failure the caller receives no enumeration to close, so the element, the layer's search
       and the block are all released here. */
    if (KIT_FAILED(r)) {
        if (*element != 0)
            element_destroy(*element);
        *element = 0;
        if (enumeration->scan != 0)
            XSFindClose(instance->xs, enumeration->scan);
        Pfree(enumeration);
        return r;
    }
    *out = enumeration;
    return KIT_OK;
}

static u32 file_find_next(INSTANCE* instance, FILE_ENUM* enumeration, KIT_OBJECT** element)
{
    if (instance == 0 || enumeration == 0 || element == 0)
        return KIT_E_INVALID_PARAMETER;
    *element = 0;
    /* A named entry was already given by the first call, and a file yet to be created has no
       search to continue. */
    if (enumeration->single || enumeration->scan == 0)
        return KIT_W_NO_MORE_ITEMS;
    u32 r = XSFindNext(instance->xs, enumeration->scan);
    if (r != KIT_OK)
        return r;
    return element_from_scan(instance, enumeration, element);
}

static u32 file_find_close(INSTANCE* instance, FILE_ENUM* enumeration)
{
    if (enumeration == 0)
        return KIT_E_INVALID_PARAMETER;
    if (enumeration->scan != 0 && instance != 0)
        XSFindClose(instance->xs, enumeration->scan);
    Pfree(enumeration);
    return KIT_OK;
}

static u32 file_size(INSTANCE* owner, ELEMENT_STATE* state, u64* length)
{
    u32 size = 8;
    *length = 0;
    return XSGetInfo(owner->xs, state->xsFile, XS_INFO_SIZE, length, &size);
}

/* Given only to a file opened to be read: nothing the engine does through the element can then
 * change the bytes the identity names (a disinfection opens the file for writing). A file
 * without one is still read, it just cannot be recognised unchanged. */
static u32 publish_identity(INSTANCE* owner, ELEMENT_STATE* state, KIT_OBJECT* element)
{
    u8 identity[FILE_IDENTITY_SIZE];
    u32 size = FILE_IDENTITY_SIZE;
    /* An identity of any other length counts as none, and the open goes on. Only a failure to
       store a complete one is passed back, which makes the open fail. */
    if (XSGetInfo(owner->xs, state->xsFile, XS_INFO_IDENTITY, identity, &size) != KIT_OK || size != FILE_IDENTITY_SIZE)
        return KIT_OK;
    return ZETFWDAT_SetValue(element, KEY_FILE_IDENTITY, identity, FILE_IDENTITY_SIZE, 0, 0);
}

static u32 file_open(INSTANCE* instance, KIT_OBJECT* parent, const OPEN_PARAMETERS* p, KIT_OBJECT** element)
{
    if (parent == 0 || p == 0 || element == 0)
        return KIT_E_INVALID_PARAMETER;
    *element = 0;
    INSTANCE* owner = 0;
    ELEMENT_STATE* found = element_state(parent);
    u32 r = element_owner(instance, parent, &owner);
    if (r != KIT_OK || found == 0)
        return r != KIT_OK ? r : KIT_E_INVALID_PARAMETER;
    ELEMENT_STATE* state = 0;
    /* The opened element is separate from the found one and takes its kind; a folder gets no
       handle, only its path for a later listing. */
    r = element_create(owner, found->kind, element, &state);
    if (r != KIT_OK)
        return r;
    kit_copy(state->path, found->path, PATH_ROOM);
    u64 length = 0;
    if (found->kind == KIND_FILE) {
        /* Mode 1 opens an existing file for reading; mode 6 (write 2 and create 4) gives XS_WRITE
           with XS_CREATE_ALWAYS. Mode 4 alone asks for no access and is refused before the layer
           is called. */
        const u32 access = (p->mode & 1 ? XS_READ : 0) | (p->mode & MODE_WRITE_BIT ? XS_WRITE : 0);
        const u32 disposition = p->mode & MODE_CREATE_BIT ? XS_CREATE_ALWAYS : XS_OPEN_EXISTING;
        r = access == 0 ? KIT_E_INVALID_PARAMETER
                        : XSOpenFile(owner->xs, state->path, access, SHARE_ALL, disposition, ATTRIBUTE_NORMAL, 0,
                              &state->xsFile);
        if (r == KIT_OK)
            r = file_size(owner, state, &length);
        /* Mode 3 also reads, but its access includes XS_WRITE, so it gets no identity. */
        if (r == KIT_OK && access == XS_READ)
            r = publish_identity(owner, state, *element);
    }
    if (r == KIT_OK)
        r = element_set_u32(*element, KEY_FOUND_ELEMENT, (u32)parent, 1);
    if (r == KIT_OK)
        r = element_describe(*element, length, found->kind == KIND_FOLDER ? XS_ATTRIBUTE_DIRECTORY : 0);
    if (r != KIT_OK) {
        /* The handle is kept in the element's state, so it must be closed before the element goes. */
        if (state->xsFile != 0)
            XSClose(owner->xs, state->xsFile);
        element_destroy(*element);
        *element = 0;
    }
    return r;
}

static u32 file_close(INSTANCE* instance, KIT_OBJECT* element)
{
    (void)instance;
    ELEMENT_STATE* state = element_state(element);
    if (state == 0)
        return KIT_E_INVALID_PARAMETER;
    u32 r = KIT_OK;
    if (state->xsFile != 0)
        r = XSClose(state->owner->xs, state->xsFile);
    /* The element is destroyed even when closing the handle failed; after either result the caller
       must not use it again. */
    element_destroy(element);
    return r;
}

/* Multiplies with an overflow check: size 4 and count 0x4000000000000001 wrap to 4, and 4 / 4 is
   1, not the count, so the request is refused. A size of zero is refused before the division,
   which also protects the divisions in file_read and file_write. A count of zero is valid and
   gives 0 bytes. */
static u32 byte_count(u64 itemSize, u64 itemCount, u32* bytes)
{
    const u64 total = itemSize * itemCount;
    if (itemSize == 0 || total / itemSize != itemCount || total > 0x7FFFFFFFu)
        return KIT_E_INVALID_PARAMETER;
    *bytes = (u32)total;
    return KIT_OK;
}

static u32 file_read(INSTANCE* instance, void* buffer, u64 itemSize, u64 itemCount, KIT_OBJECT* element, u64* done)
{
    (void)instance;
    ELEMENT_STATE* state = element_state(element);
    u32 bytes = 0;
    if (state == 0 || state->xsFile == 0 || done == 0 || byte_count(itemSize, itemCount, &bytes) != KIT_OK)
        return KIT_E_INVALID_PARAMETER;
    u32 got = 0;
    u32 r = XSRead(state->owner->xs, state->xsFile, buffer, bytes, &state->position, &got);
    /* Fewer bytes than asked for, as at the end of the file, is a success with a smaller count.
       Other failures leave the position and *done as they were. */
    if (KIT_FAILED(r) && r != KIT_W_SHORT_READ)
        return r;
    /* The position moves by bytes, *done counts whole items: 10 bytes got for three items of 4
       advance it by 10 and report 2. */
    state->position += got;
    *done = got / itemSize;
    return KIT_OK;
}

static u32 file_write(
    INSTANCE* instance, const void* buffer, u64 itemSize, u64 itemCount, KIT_OBJECT* element, u64* done)
{
    (void)instance;
    ELEMENT_STATE* state = element_state(element);
    u32 bytes = 0;
    if (state == 0 || state->xsFile == 0 || done == 0 || byte_count(itemSize, itemCount, &bytes) != KIT_OK)
        return KIT_E_INVALID_PARAMETER;
    u32 put = 0;
    u32 r = XSWrite(state->owner->xs, state->xsFile, buffer, bytes, &state->position, &put);
    if (KIT_FAILED(r))
        return r;
    /* Moves by what was really written, so a partial write shows only in *done, rounded down to
       whole items. */
    state->position += put;
    *done = put / itemSize;
    return KIT_OK;
}

/* A new length, longer or shorter, through the cross-system layer's size setting. */
static u32 file_chsize(INSTANCE* instance, KIT_OBJECT* element, u64 length)
{
    (void)instance;
    ELEMENT_STATE* state = element_state(element);
    if (state == 0 || state->xsFile == 0)
        return KIT_E_INVALID_PARAMETER;
    /* The position is not moved, so after a cut it may lie beyond the new end until the caller
       seeks. */
    return XSSetInfo(state->owner->xs, state->xsFile, XS_INFO_SIZE, &length, sizeof length);
}

static u32 file_seek(INSTANCE* instance, KIT_OBJECT* element, u64 offset, u32 origin)
{
    (void)instance;
    ELEMENT_STATE* state = element_state(element);
    u64 length = 0;
    /* The length is asked anew on each seek, because writes and size changes may have altered it
       since the open. */
    if (state == 0 || state->xsFile == 0 || file_size(state->owner, state, &length) != KIT_OK)
        return KIT_E_INVALID_PARAMETER;
    return element_seek(state, offset, origin, length);
}

static u32 file_length(INSTANCE* instance, KIT_OBJECT* element, u64* length)
{
    (void)instance;
    ELEMENT_STATE* state = element_state(element);
    if (state == 0 || state->xsFile == 0 || length == 0)
        return KIT_E_INVALID_PARAMETER;
    return file_size(state->owner, state, length);
}

/* The index is the slot the engine calls, so entries must keep their numbers; slots filled neither
   here nor by ACCESS_VALUE_SLOTS are null. The casts hide the signatures from the compiler, so a
   changed parameter list would go unnoticed until the call. */
void* const hx_file_table[ACCESS_SLOTS] = {
    [0] = (void*)file_initialize,
    [1] = (void*)common_finalize,
    [2] = (void*)common_set_config,
    [3] = (void*)common_get_config,
    [4] = (void*)file_open,
    [6] = (void*)file_close,
    [8] = (void*)file_read,
    [10] = (void*)file_write,
    [11] = (void*)file_seek,
    [12] = (void*)common_tell,
    [13] = (void*)file_length,
    [14] = (void*)file_chsize,
    [17] = (void*)file_find_first,
    [18] = (void*)file_find_next,
    [19] = (void*)file_find_close,
    ACCESS_VALUE_SLOTS,
};
