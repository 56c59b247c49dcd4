/* The basic module: a named export, an export by ordinal only and the ordinal-1
 * kind. It holds absolute pointers, so it needs relocations, and its entry point
 * reports every call to the native test library it imports from. */
extern int hxpe_record(unsigned reason);

const unsigned hx_kind = 8;
static int hx_value = 40;
int* const hx_value_pointer = &hx_value;

int hx_add(int a, int b)
{
    return a + b;
}

int hx_hidden(void)
{
    return *hx_value_pointer + 2;
}

int __attribute__((stdcall)) hx_entry(void* base, unsigned reason, void* reserved)
{
    (void)base;
    (void)reserved;
    hxpe_record(reason);
    return 1;
}
