/* A library that exports hx_sym_probe and calls it itself. Built twice with different
 * values: each copy's own call must reach its own function even when both are loaded. */
#define EXPORT __attribute__((visibility("default")))

EXPORT int hx_sym_probe(void)
{
    return HX_PROBE_VALUE;
}

EXPORT int HX_PROBE_CALLER(void)
{
    return hx_sym_probe();
}
