/* Imports from an engine module name that the loader remaps. */
extern int coord_probe(void);

int hx_call_probe(void)
{
    return coord_probe();
}

int __attribute__((stdcall)) hx_entry(void* base, unsigned reason, void* reserved)
{
    (void)base;
    (void)reason;
    (void)reserved;
    return 1;
}
