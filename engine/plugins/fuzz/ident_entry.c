/* The identification's answer for one element, reached from the fuzz target: the module keeps
 * it to itself, as only its technology table hands it out. */
/* The module's slot table holds its functions as the loader takes them, as object pointers,
 * which ISO C does not promise; the kit's own build allows it, this native one must too. */
#pragma GCC diagnostic ignored "-Wpedantic"
#include "../hxident/ident.c"

u32 fuzz_ident_access_kind(KIT_OBJECT* element)
{
    return access_kind(element);
}
