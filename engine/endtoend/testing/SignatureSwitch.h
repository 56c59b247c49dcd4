// Signature switches through a real daemon: the installation trusts a key of the test's own,
// and signature containers are made as a publisher makes them (the packager's sigset,
// sigcontainer and sign) and placed in a folder for hx_qivscan --switch.
#pragma once

#include "HexBytes.h"
#include "KitDaemon.h"

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace Tivor::QivapiTest {

using engine_test::hexOf;
using kit_test::readText;
using kit_test::writeText;

inline const std::string kSecondPattern = "HALVEX-KIT-SECOND-PATTERN/also-harmless";
inline constexpr char kKeyEntry[] = "\"engine.update.sign.public.key\": \"\"";

inline std::string jsonText(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

class SignatureSwitch : public KitDaemonTest {
protected:
    void prepareData() override
    {
        work = dir + "/work";
        callerFolder = dir + "/switch";
        std::filesystem::create_directories(work);
        std::filesystem::create_directories(callerFolder);
        for (const char* name : {"key", "other"}) {
            const std::string key = work + "/" + name + ".pem";
            ASSERT_EQ(engine_test::runChild({"/usr/bin/openssl", "ecparam", "-name", "prime256v1", "-genkey",
                                             "-noout", "-out", key}).status, 0);
            ASSERT_EQ(engine_test::runChild({"/usr/bin/openssl", "ec", "-in", key, "-pubout", "-out",
                                             work + "/" + name + ".pub"}).status, 0);
        }
        secrets = data + "/etc/hx_secrets.json";
        shipped = readText(secrets);
        ASSERT_NE(shipped.find(kKeyEntry), std::string::npos);
        trust(readText(work + "/key.pub"));
        sigs = data + "/qivapi/sigs/";
        optsSig = data + "/qivapi/opts/0x10000001.SIG";
    }

    // The installation's key entry: a PEM text, or "" as shipped.
    void trust(const std::string& pem)
    {
        std::string text = shipped;
        text.replace(text.find(kKeyEntry), sizeof kKeyEntry - 1,
                     "\"engine.update.sign.public.key\": \"" + jsonText(pem) + "\"");
        writeText(secrets, text);
        ::chmod(secrets.c_str(), 0600);
    }

    void pack(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {kit_test::packager()};
        argv.insert(argv.end(), args.begin(), args.end());
        const engine_test::ChildResult r = engine_test::runChild(argv);
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // The packager's list of the test string and the second pattern.
    std::string bothPatterns() const
    {
        return "1 100 101 1 0 " + hexOf(testString) + "\n2 100 101 1 0 " + hexOf(kSecondPattern) + "\n";
    }

    // A signature container of the list (by default both patterns) dated `date`, signed with
    // the key of that name ("" leaves it unsigned); its bytes.
    std::string container(std::uint32_t date, const std::string& key = "key", const std::string& list = "")
    {
        writeText(work + "/list", list.empty() ? bothPatterns() : list);
        pack({"sigset", work + "/list", work + "/set"});
        pack({"sigcontainer", "--date", std::to_string(date), "--kinds", "1", "--item", "1:1:" + work + "/set",
              work + "/container"});
        if (key.empty())
            return readText(work + "/container");
        pack({"sign", "--key", work + "/" + key + ".pem", work + "/container", work + "/signed"});
        return readText(work + "/signed");
    }

    Run qivscan(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {"--engine", engineFolder};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProgram(HX_QIVSCAN, argv);
    }
    Run switchFolder() { return qivscan({"--switch", callerFolder}); }
    void place(const std::string& name, const std::string& bytes)
    {
        for (const auto& entry : std::filesystem::directory_iterator(callerFolder))
            std::filesystem::remove(entry.path());
        writeText(callerFolder + "/" + name, bytes);
    }
    std::string scan(const std::string& content)
    {
        const std::string sample = writeSample("sample.bin", content);
        const Run run = qivscan({sample});
        return run.out.substr(run.out.find(':') + 2);
    }

    std::string work;
    std::string callerFolder;
    std::string secrets;
    std::string shipped;
    std::string sigs;
    std::string optsSig;
};

} // namespace Tivor::QivapiTest
