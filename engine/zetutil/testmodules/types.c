/* A module that names its plug-in types itself. */
int PLGLOADER_GetTypes(unsigned* types)
{
    *types = 0x18;
    return 0;
}

int __attribute__((stdcall)) hx_entry(void* base, unsigned reason, void* reserved)
{
    (void)base;
    (void)reason;
    (void)reserved;
    return 1;
}
