/* The tiny member format of the test plug-ins, shared by the access module that enumerates it and
 * the identification module that recognises it. Little-endian:
 *   magic "HXTC" (container) or "HXTM" (message), u32 member count, then per member
 *   u32 name length, name, u32 forced open result (0: opens), u32 header length, headers,
 *   u32 size, bytes.
 * Headers are entries "XXXXXXXX=value" (information id in hex), each ending in a NUL. */
#ifndef HXTPLUG_MEMBERS_H
#define HXTPLUG_MEMBERS_H

#define HXT_CONTAINER_PLUGIN 0x10000020u
#define HXT_COMPOUND_PLUGIN 0x10000010u
#define HXT_MESSAGE_PLUGIN 0x10000012u
#define HXT_CONTAINER_TECHNOLOGY 0x2000000Fu
#define HXT_MAIL_TECHNOLOGY 0x20000010u
#define HXT_INFO_CONTAINER_TYPE 0x03010077u
#define HXT_INFO_ACCESS_KIND 0x0301007Fu
/* A key of the test modules' own, alone in its slot: the address of a member's headers. */
#define HXT_KEY_HEADERS 0x0FFF7F01u

/* The compound-document plug-in's own key: the 1-based entry an element stands for. */
#define HXT_KEY_COMPOUND_ENTRY 0x0FFF7F02u

#ifdef HX_KIT_ACCESS_H
/* The whole parent stream, read from its start (hxtplug_container.c). */
u32 hxt_read_parent(KIT_OBJECT* parent, u8** data, u32* length);
/* Seek and length over an element's buffer of `size` bytes (hxtplug_container.c). */
u32 hxt_buffer_seek(INSTANCE* instance, KIT_OBJECT* element, u64 offset, u32 origin);
u32 hxt_buffer_length(INSTANCE* instance, KIT_OBJECT* element, u64* length);
/* The compound-document plug-in's table (hxtplug_compound.c). */
extern void* const hxt_compound_table[ACCESS_SLOTS];
#endif

#endif
