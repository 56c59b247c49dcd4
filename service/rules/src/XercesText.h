#pragma once

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

#include <string>

namespace Tivor::Xml {

// UTF-8 text of an XML string; empty for null.
inline std::string toText(const XMLCh* text)
{
    if (text == nullptr)
        return {};
    xercesc::TranscodeToStr utf8(text, "UTF-8");
    return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
}

// An XML string made from UTF-8 text, released with the object.
class XmlText {
public:
    explicit XmlText(const std::string& text)
        : _transcoded(reinterpret_cast<const XMLByte*>(text.c_str()), text.size(), "UTF-8")
    {
    }
    const XMLCh* get() const { return _transcoded.str(); }

private:
    xercesc::TranscodeFromStr _transcoded;
};

// An attribute of the element as UTF-8 text; a missing attribute reads as empty text.
inline std::string attribute(const xercesc::DOMElement* element, const std::string& name)
{
    return toText(element->getAttribute(XmlText(name).get()));
}

// The catalogs and rules are whole in themselves: a document that names a DTD or an outside
// entity must not make the parser open that file or address (a device or a pipe named there
// would block it, and the file's content would leak into the document).
inline void keepToTheDocument(xercesc::XercesDOMParser& parser)
{
    parser.setLoadExternalDTD(false);
    parser.setDisableDefaultEntityResolution(true);
    parser.setCreateEntityReferenceNodes(false);
}

} // namespace Tivor::Xml
