// Texts the mail tests build their messages from.
#pragma once

#include "zetfss_mime.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace fss_test {

// A multipart/mixed message: an unnamed text part and a Base64 part named a.txt.
inline const std::string kMixedMail = "From: a@example.org\r\n"
                                      "Subject: two parts\r\n"
                                      "MIME-Version: 1.0\r\n"
                                      "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
                                      "\r\n"
                                      "preamble\r\n"
                                      "--b1\r\n"
                                      "Content-Type: text/plain\r\n"
                                      "\r\n"
                                      "hello\r\n"
                                      "--b1\r\n"
                                      "Content-Type: application/octet-stream\r\n"
                                      "Content-Transfer-Encoding: base64\r\n"
                                      "Content-Disposition: attachment; filename=\"a.txt\"\r\n"
                                      "\r\n"
                                      "aGVsbG8gd29ybGQ=\r\n"
                                      "--b1--\r\n";

// Packs three bytes at a time into 24 bits and writes them as four 6-bit indexes into B64table.
// For "hi" the group is 0x686900, which gives the indexes 26, 6 and 36 and then one '='; a single
// last byte gives two '='. The text has no line breaks, and empty data gives an empty text.
inline std::string base64Of(const std::string& data)
{
    std::string text;
    for (size_t i = 0; i < data.size(); i += 3) {
        const size_t left = data.size() - i;
        // The casts keep bytes from 0x80 up from being sign-extended over the rest of the group.
        const uint32_t group = static_cast<unsigned char>(data[i]) << 16
            | (left > 1 ? static_cast<unsigned char>(data[i + 1]) << 8 : 0)
            | (left > 2 ? static_cast<unsigned char>(data[i + 2]) : 0);
        text += B64table[group >> 18 & 63];
        text += B64table[group >> 12 & 63];
        text += left > 1 ? B64table[group >> 6 & 63] : '=';
        text += left > 2 ? B64table[group & 63] : '=';
    }
    return text;
}

// Builds the string value by value, so zero bytes are kept where a plain literal would end at the
// first one.
inline std::string bytes(std::initializer_list<int> values)
{
    std::string text;
    for (int v : values)
        text += static_cast<char>(v);
    return text;
}

// CRC-16 with polynomial 0x1021, start value 0, highest bit first. The single byte 0x01 becomes
// 0x0100, reaches 0x8000 after seven shifts, and the eighth gives 0x1021.
inline uint16_t bitwiseCrc(const std::string& data)
{
    uint16_t crc = 0;
    for (unsigned char byte : data) {
        crc ^= static_cast<uint16_t>(byte << 8);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// A BinHex 4.0 text of a header record naming `name`, in lines of 64 characters.
inline std::string binhexFile(const std::string& name, int flipBit)
{
    // In order: name length in one byte, name, a zero byte, type and creator, two flag bytes, then
    // the data length (0x100, highest byte first) and the resource length (0).
    std::string record = static_cast<char>(name.size()) + name + std::string(1, '\0') + "TEXTABCD" + bytes({0, 0})
        + bytes({0, 0, 1, 0}) + bytes({0, 0, 0, 0});
    // The checksum covers the header alone. A flipBit of 0 leaves it right; another value within
    // 16 bits spoils it.
    const uint16_t crc = static_cast<uint16_t>(bitwiseCrc(record) ^ flipBit);
    record += bytes({crc >> 8, crc & 0xFF}) + std::string(60, 'd');
    std::string text = ":";
    uint32_t bits = 0;
    int count = 0;
    for (unsigned char byte : record) {
        // Older bits may run off the top: at most 12 are pending at a time. Bits left at the end
        // belong to the last 'd' and are not written.
        bits = bits << 8 | byte;
        count += 8;
        for (; count >= 6; count -= 6)
            text += BHtable[(bits >> (count - 6)) & 0x3F];
    }
    std::string lines = "(This file must be converted with BinHex 4.0)\r\n\r\n";
    // The opening ':' counts towards the first 64 characters; the closing one gets a line of its
    // own.
    for (size_t i = 0; i < text.size(); i += 64)
        lines += text.substr(i, 64) + "\r\n";
    return lines + ":\r\n";
}

} // namespace fss_test
