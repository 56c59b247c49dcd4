/* Stands in for the module that serves the plug-ins' imports of engine names. */
int coord_probe(void)
{
    return 0x5EED1234;
}

int __attribute__((stdcall)) hx_entry(void* base, unsigned reason, void* reserved)
{
    (void)base;
    (void)reason;
    (void)reserved;
    return 1;
}
