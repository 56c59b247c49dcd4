/* The entry point of every kit module: the loader calls it with (image base, reason, 0)
 * and refuses a module that answers 0. The base is kept: two generations of a module can be
 * loaded at once, and the base tells the copies apart. */
void* hx_image_base;

int __attribute__((stdcall)) hx_entry(void* base, unsigned reason, void* reserved)
{
    (void)reserved;
    if (reason == 1)
        hx_image_base = base;
    return 1;
}
