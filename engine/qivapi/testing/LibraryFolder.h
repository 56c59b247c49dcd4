// A temporary engine library folder for tests: copies of libqivapi.so, the
// engine libraries it links and the module doubles, opened by path so that every
// neighbour comes from that folder. A data folder with "qivapi.ini" is set up
// before the library loads, since its load reads the file.
#pragma once

#include <string>
#include <vector>

namespace Tivor::QivapiTest {

struct LibraryFiles {
    // Module files left out (for example "libZetxml.so").
    std::vector<std::string> without;
    // The sample channel lacking ZETSRF_SetPropertyRequest instead of the real one.
    bool incompleteZetsrf = false;
    // The cloud communication library and the crypto module it links.
    bool communication = false;
    // The sample channel's recording stand-in in place of the communication library.
    bool recordingCommunication = false;
};

// Copies the needed files into folder (created); false when one is missing.
bool assembleEngineFolder(const std::string& folder, const LibraryFiles& files = {});

// A fresh temporary folder; removed with its contents by removeTree.
std::string makeTempFolder(const char* prefix);
void removeTree(const std::string& path);
std::string slurp(const std::string& path);
void writeFile(const std::string& path, const std::string& content, unsigned mode = 0600);

} // namespace Tivor::QivapiTest
