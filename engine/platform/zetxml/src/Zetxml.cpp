// Thin forwarders to libxml2.
#include <libxml/parser.h>

#include "zetxml.h"

namespace {

// The documents parsed here are answers from outside servers: nothing is fetched
// from the network and no entity is expanded. Blank text between elements is
// dropped, so child positions count elements only.
constexpr int kParseOptions = XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

__attribute__((constructor)) void initialiseParser()
{
    xmlInitParser();
}

} // namespace

extern "C" {

xmlDocPtr XML_ParseMemory(const char* buffer, int size)
{
    if (buffer == nullptr || size < 0)
        return nullptr;
    return xmlReadMemory(buffer, size, nullptr, nullptr, kParseOptions);
}

xmlNodePtr XML_DocGetRootElement(const xmlDoc* doc)
{
    return doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
}

int XML_Strcmp(const xmlChar* a, const xmlChar* b)
{
    return xmlStrcmp(a, b);
}

xmlChar* XML_NodeGetContent(const xmlNode* node)
{
    return node != nullptr ? xmlNodeGetContent(node) : nullptr;
}

void XML_Free(void* text)
{
    if (text != nullptr)
        xmlFree(text);
}

void XML_FreeDoc(xmlDocPtr doc)
{
    if (doc != nullptr)
        xmlFreeDoc(doc);
}

xmlDocPtr XML_NewDoc(const xmlChar* version)
{
    return xmlNewDoc(version != nullptr ? version : reinterpret_cast<const xmlChar*>("1.0"));
}

xmlNodePtr XML_NewNode(xmlNsPtr ns, const xmlChar* name)
{
    return xmlNewNode(ns, name);
}

xmlNodePtr XML_DocSetRootElement(xmlDocPtr doc, xmlNodePtr root)
{
    return xmlDocSetRootElement(doc, root);
}

xmlNodePtr XML_NewChild(xmlNodePtr parent, xmlNsPtr ns, const xmlChar* name, const xmlChar* content)
{
    return xmlNewChild(parent, ns, name, content);
}

void XML_NodeSetContent(xmlNodePtr node, const xmlChar* content)
{
    xmlNodeSetContent(node, content);
}

void XML_DocDumpMemory(xmlDocPtr doc, xmlChar** text, int* length)
{
    xmlDocDumpMemory(doc, text, length);
}

} // extern "C"
