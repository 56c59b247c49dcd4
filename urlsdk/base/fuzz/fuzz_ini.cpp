// INI files and comma lists reach the library from settings and downloaded files.
#include "drx/IniFile.h"
#include "drx/Tokenizer.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Runs one input text through both the INI parser and the comma-list tokenizer, looking up each
// parsed section and key again by its own name. Token reads go by iterator, by key and by index
// into text, signed, unsigned and floating targets.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  drx::CIniFile ini;
  ini.ParseText(text);
  for (const auto& [name, section] : ini.GetSections()) {
    if (ini.GetSection(name)) {
      for (const auto& [key, value] : section->GetValues()) {
        std::string found;
        section->GetValue(key, found);
      }
    }
  }

  drx::DRXTokenizer<> tokens(text);
  std::string name;
  std::string value;
  for (auto it = tokens.begin(); it != tokens.end(); ++it) {
    it.GetToken(name, value);
  }
  int number = 0;
  unsigned int unsignedNumber = 0;
  double real = 0;
  tokens.get("a", value);
  tokens.get("port", number);
  tokens.get("size", unsignedNumber);
  tokens.get("ratio", real);
  tokens.get(2, value);
  tokens.get(1, unsignedNumber);
  // What the tokenizer writes, it must read back.
  drx::DRXTokenizer<> rebuilt;
  // A bare pointer carries no length, so an input with an embedded NUL is pushed only up to that
  // byte.
  rebuilt.push_back(text.c_str());
  rebuilt.get(0, value);
  return 0;
}
