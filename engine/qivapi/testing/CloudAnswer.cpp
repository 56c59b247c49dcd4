/*
 * Makes the key file, the XML and the enciphered answers that tests work with. The default key of
 * encipherAnswer is the one writeTestSecrets stores, so an answer under another key stands for one
 * the library cannot read.
 */
#include "CloudAnswer.h"

#include "LibraryFolder.h"
#include "RunChild.h"

#include <sys/stat.h>

namespace Tivor::QivapiTest {

std::string encipherAnswer(const std::string& plain, const std::string& scratch, const std::string& key)
{
    // Rounds down to whole blocks, which openssl needs with -nopad: of 21 bytes, 16 are enciphered
    // and 5 appended as they are.
    const std::size_t whole = plain.size() / 8 * 8;
    const std::string in = scratch + "/answer.plain";
    const std::string out = scratch + "/answer.enc";
    writeFile(in, plain.substr(0, whole));
    const auto result = engine_test::runChild({"/usr/bin/openssl", "enc", "-bf-ecb", "-nopad", "-K", key, "-provider",
                                               "legacy", "-provider", "default", "-in", in, "-out", out});
    if (result.status != 0)
        return {};
    return slurp(out) + plain.substr(whole);
}

void writeTestSecrets(const std::string& dataFolder)
{
    ::mkdir((dataFolder + "/etc").c_str(), 0700);
    writeFile(dataFolder + "/etc/hx_secrets.json",
              std::string("{\"engine.crypt.blowfish.key\": \"") + kTestBlowfishKey + "\"}");
}

std::string iexmAnswerXml(const std::initializer_list<std::pair<unsigned, std::string>>& names)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><IExtendedQuery>";
    // Names go in unescaped, so they must hold no & or < if the XML is to parse.
    for (const auto& [id, name] : names)
        xml += "<Malware><IDDetection>" + std::to_string(id) + "</IDDetection><Name>" + name + "</Name></Malware>";
    return xml + "</IExtendedQuery>";
}

} // namespace Tivor::QivapiTest
