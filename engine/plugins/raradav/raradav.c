/* The data manager's first form: it keeps the generation dates it is given, reports no
 * live objects, and answers every other request as not supported. */
#define NOT_SUPPORTED 0x80000006u
#define INVALID_PARAMETER 0xC0000002u
#define BUFFER_TOO_SMALL 0x80000001u

#define INFO_LIVE_OBJECTS 1u
#define INFO_DATA_DATE 2u
#define INFO_MANAGER_DATE 3u

static unsigned dataDate;
static unsigned managerDate;

unsigned DATAMNGR_SetInfo(unsigned kind, const void* value, unsigned size)
{
    if (kind != INFO_DATA_DATE && kind != INFO_MANAGER_DATE)
        return NOT_SUPPORTED;
    if (value == 0 || size < 4)
        return INVALID_PARAMETER;
    const unsigned char* bytes = value;
    const unsigned date = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | (unsigned)bytes[3] << 24;
    if (kind == INFO_DATA_DATE)
        dataDate = date;
    else
        managerDate = date;
    return 0;
}

unsigned DATAMNGR_GetInfo(unsigned kind, void* value, unsigned* size)
{
    if (kind != INFO_LIVE_OBJECTS)
        return NOT_SUPPORTED;
    if (size == 0)
        return INVALID_PARAMETER;
    if (value == 0 || *size < 4) {
        *size = 4;
        return BUFFER_TOO_SMALL;
    }
    *(unsigned*)value = 0;
    *size = 4;
    return 0;
}

#define UNSUPPORTED(name) \
    unsigned name(void) \
    { \
        return NOT_SUPPORTED; \
    }

UNSUPPORTED(DATAMNGR_CreateObject)
UNSUPPORTED(DATAMNGR_CreateChildObject)
UNSUPPORTED(DATAMNGR_DestroyObject)
UNSUPPORTED(DATAMNGR_FindFirstObject)
UNSUPPORTED(DATAMNGR_FindNextObject)
UNSUPPORTED(DATAMNGR_FindCloseObject)
UNSUPPORTED(DATAMNGR_GetCurrentObject)
UNSUPPORTED(DATAMNGR_DestroyCurrentObject)
UNSUPPORTED(DATAMNGR_SetValue)
UNSUPPORTED(DATAMNGR_GetValue)
UNSUPPORTED(DATAMNGR_ClearValue)
UNSUPPORTED(DATAMNGR_AddValue)
UNSUPPORTED(DATAMNGR_FindFirstValue)
UNSUPPORTED(DATAMNGR_FindNextValue)
UNSUPPORTED(DATAMNGR_FindCloseValue)
UNSUPPORTED(DATAMNGR_GetCurrentValue)
UNSUPPORTED(DATAMNGR_ClearCurrentValue)
UNSUPPORTED(DATAMNGR_CopyValues)
