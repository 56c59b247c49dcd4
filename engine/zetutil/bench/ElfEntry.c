/* Makes the basic test module a native library for the dlopen reference of the PE
 * load benchmark: the loader calls a module's entry point on load and unload, so
 * the native build calls it from its constructor and destructor. */
extern int __attribute__((stdcall)) hx_entry(void* base, unsigned reason, void* reserved);

__attribute__((constructor)) static void attach(void) { hx_entry(0, 1, 0); }

__attribute__((destructor)) static void detach(void) { hx_entry(0, 0, 0); }
