/* The entry point of every kit module: the loader calls it with (image base, reason, 0)
 * and refuses a module that answers 0. */
int __attribute__((stdcall)) hx_entry(void* base, unsigned reason, void* reserved)
{
    (void)base;
    (void)reason;
    (void)reserved;
    return 1;
}
