/* A module whose export directory names it ABC.DLL. */
int abc_value(void)
{
    return 7;
}

int __attribute__((stdcall)) hx_entry(void* base, unsigned reason, void* reserved)
{
    (void)base;
    (void)reason;
    (void)reserved;
    return 1;
}
