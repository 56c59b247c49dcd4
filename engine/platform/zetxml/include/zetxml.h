/*
 * libZetxml: the engine's XML module. Each call takes the arguments of the
 * libxml2 call of the same name and answers as it does; documents and nodes are
 * libxml2 records.
 */
#ifndef ZETXML_H
#define ZETXML_H

#include <libxml/tree.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZETXML_EXPORT __attribute__((visibility("default")))

ZETXML_EXPORT xmlDocPtr XML_ParseMemory(const char* buffer, int size);
ZETXML_EXPORT xmlNodePtr XML_DocGetRootElement(const xmlDoc* doc);
ZETXML_EXPORT int XML_Strcmp(const xmlChar* a, const xmlChar* b);
ZETXML_EXPORT xmlChar* XML_NodeGetContent(const xmlNode* node);
ZETXML_EXPORT void XML_Free(void* text);
ZETXML_EXPORT void XML_FreeDoc(xmlDocPtr doc);
ZETXML_EXPORT xmlDocPtr XML_NewDoc(const xmlChar* version);
ZETXML_EXPORT xmlNodePtr XML_NewNode(xmlNsPtr ns, const xmlChar* name);
ZETXML_EXPORT xmlNodePtr XML_DocSetRootElement(xmlDocPtr doc, xmlNodePtr root);
ZETXML_EXPORT xmlNodePtr XML_NewChild(xmlNodePtr parent, xmlNsPtr ns, const xmlChar* name, const xmlChar* content);
ZETXML_EXPORT void XML_NodeSetContent(xmlNodePtr node, const xmlChar* content);
ZETXML_EXPORT void XML_DocDumpMemory(xmlDocPtr doc, xmlChar** text, int* length);

#ifdef __cplusplus
}
#endif

#endif
