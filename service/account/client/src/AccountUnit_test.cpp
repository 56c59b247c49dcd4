/*
 * Checks the parts of an account call that need no server: building the request envelope,
 * flattening a reply into a map, and computing the digest. Expected texts and hashes are written
 * out in full, so a change of a single space or separator shows up. The helpers envelope(),
 * reply() and text() wrap the calls under test; parseResponse is static and needs no session.
 */
#include "Tivor/Account/SOAPRequest.h"
#include "Tivor/Account/RequestDigest.h"

#include <hx/test/LogCapture.h>

#include <Poco/Net/HTTPClientSession.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Tivor::SOAP::SOAPRequest;

const std::string Namespace = "http://example.test/ZaZodizoz";

// The session is there only because the constructor takes a reference to one; buildXML does not
// connect.
std::string envelope(const std::vector<std::string>& argNames, const SOAPRequest::Arguments& arguments)
{
    Poco::Net::HTTPClientSession session;
    SOAPRequest request(session, "/Service.svc", Namespace + "/IZaZodizoz/GetLoginUser", "GetLoginUser",
        "loginUserStatusInput", Namespace, argNames);
    return request.buildXML(arguments);
}

// The arguments are a map, which iterates as Digest, Email, Extra, Password. The envelope must
// follow argNames instead, and Extra is dropped because argNames does not list it.
TEST(AccountUnit, EnvelopeEscapesValuesAndKeepsTheArgumentOrder)
{
    const std::string xml = envelope({"Email", "Password", "Digest"},
        {{"Digest", std::string("1:x")}, {"Password", std::string("p<w\"'>")}, {"Email", std::string("a&b@x.test")},
            {"Extra", std::string("not sent")}});
    EXPECT_EQ(xml,
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:action_namespace=\"http://example.test/ZaZodizoz\">\n"
        "   <soapenv:Header/>\n"
        "   <soapenv:Body>\n"
        "      <action_namespace:GetLoginUser>\n"
        "         <action_namespace:loginUserStatusInput>\n"
        "         <action_namespace:Email>a&amp;b@x.test</action_namespace:Email>"
        "<action_namespace:Password>p&lt;w&quot;&apos;&gt;</action_namespace:Password>"
        "<action_namespace:Digest>1:x</action_namespace:Digest>\n"
        "         </action_namespace:loginUserStatusInput>\n"
        "      </action_namespace:GetLoginUser>\n"
        "   </soapenv:Body>\n"
        "</soapenv:Envelope>");
}

TEST(AccountUnit, EnvelopeSkipsNamesTheArgumentsLack)
{
    const std::string xml = envelope({"ZaZodizozId", "ComputerId", "Digest"}, {{"ComputerId", std::string("M")}});
    EXPECT_NE(xml.find("         <action_namespace:ComputerId>M</action_namespace:ComputerId>\n"), std::string::npos);
    EXPECT_EQ(xml.find("ZaZodizozId"), std::string::npos);
    EXPECT_EQ(xml.find("Digest"), std::string::npos);
}

std::string reply(const std::string& result)
{
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
           "<GetZaZodizozResponse xmlns=\"http://example.test/ZaZodizoz\"><GetZaZodizozResult xmlns:a=\"urn:a\">"
        + result + "</GetZaZodizozResult></GetZaZodizozResponse></s:Body></s:Envelope>";
}

// Fails the test by an exception when the key is absent or the value is not a std::string, so a
// wrong type cannot pass unnoticed.
std::string text(const SOAPRequest::Reply& map, const std::string& key)
{
    return Poco::AnyCast<std::string>(map.at(key));
}

// Covers the rules for each kind of child. The prefix stays in the key, a repeated name keeps its
// last text (z@y), and elements without text get no entry. Nested has one child and takes that
// child's text, v; Two has two children, so it is skipped and logged once.
TEST(AccountUnit, ReplyWalkTakesTheResultChildren)
{
    hx::test::LogCapture log("my_account");
    const auto map = SOAPRequest::parseResponse(
        reply("<a:ReturnCode>102</a:ReturnCode><Email>x@y</Email><Empty/><Blank></Blank>"
              "<Nested><Inner>v</Inner></Nested><Two><A>1</A><B>2</B></Two><Email>z@y</Email>"));
    EXPECT_EQ(text(map, "a:ReturnCode"), "102");
    EXPECT_EQ(text(map, "Email"), "z@y");
    EXPECT_EQ(text(map, "Nested"), "v");
    EXPECT_EQ(map.count("Empty") + map.count("Blank") + map.count("Two"), 0u);
    EXPECT_EQ(log.count("Unknown schema, don't know how to parse"), 1u);
}

// The first body differs from a good one in its Body prefix, which is t where the envelope has s.
// The parser's own exceptions do not derive from std::runtime_error, so the malformed bodies pass
// only if parseResponse converts them.
TEST(AccountUnit, RepliesOfAnotherShapeThrow)
{
    const std::vector<std::string> bodies {
        "<s:Envelope xmlns:s=\"urn:s\"><t:Body xmlns:t=\"urn:t\"><R><X><A>1</A></X></R></t:Body></s:Envelope>",
        "<s:Envelope xmlns:s=\"urn:s\"><s:Body>   </s:Body></s:Envelope>",
        "<s:Envelope xmlns:s=\"urn:s\"><s:Body></s:Body></s:Envelope>",
        "<s:Envelope><s:Body>",
        "not xml at all",
        // A document type the parser's tree refuses: its exception must not outlive the parser.
        "<!DOCTYPE ::Envelope [<!ENTBody></s:Envel/s:Body></s:Envelope>",
    };
    for (const std::string& body : bodies) {
        EXPECT_THROW(SOAPRequest::parseResponse(body), std::runtime_error) << body;
    }
}

// In the second vector the hashed values are MUID-42/ZZ-1001/, as ComputerId sorts before
// ZaZodizozId and the Digest argument is left out. The first hashes p&ss as it is, without XML
// escaping. The time has 14 characters: four for the year and two for each of five further fields.
TEST(AccountUnit, DigestVectors)
{
    const std::string secret = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(Tivor::ZaZodizoz::requestDigest(
                  {{"Email", "user@example.com"}, {"Password", "p&ss"}}, "20240101120000", secret),
        "1:20240101120000:709e3e6d68a200ef1580a6bef8f7e3c9");
    EXPECT_EQ(Tivor::ZaZodizoz::requestDigest(
                  {{"ComputerId", "MUID-42"}, {"ZaZodizozId", "ZZ-1001"}, {"Digest", "x"}}, "20240101120000", secret),
        "1:20240101120000:3942ddd0538623bbf9c0b13aaf32a7de");
    EXPECT_EQ(Tivor::ZaZodizoz::digestTime().size(), 14u);
}

} // namespace
