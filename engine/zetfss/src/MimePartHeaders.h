// The values the parser collects from one header block, and the reading of one field into them.
// Every text here comes from a field of at most 1023 bytes; address lists, which gather many
// fields, are capped as well.
#pragma once

#include "zetfss_archive.h"

#include <cstdint>
#include <string>

namespace zetfss {

struct PartHeaders {
    bool hasContentType = false;
    std::string contentType;
    std::string typeParameter;
    std::string startParameter;
    bool hasBoundary = false;
    std::string boundary;
    std::string charset;
    bool hasName = false;
    std::string name;
    std::string nameCharset;
    std::string disposition;
    bool hasFilename = false;
    std::string filename;
    std::string filenameCharset;
    bool hasTransferEncoding = false;
    std::string transferEncoding;
    std::string contentId;
    bool hasLocation = false;
    std::string contentLocation;
    std::string contentDescription;
    std::string subject;
    std::string from, to, cc, bcc, sender, replyTo;
    std::string date, newsgroups, mimeVersion, messageId;
    std::string mmsResponseText, mmsTransactionId, mmsMessageType;
    int32_t contentTypePos = -1;
    int32_t dispositionPos = -1;
    int32_t transferEncodingPos = -1;
    int32_t subjectPos = -1;
};

// The part kind a Content-Transfer-Encoding value declares (0 for an unknown one).
int32_t encodingFromCtenc(const char* value);

// Reads the field `field` (unfolded, NUL-ended) that starts at `position` into `headers`; true
// when it was one of the fields the parser keeps. The kind of a transfer encoding joins
// `declared` as a bit.
bool collectField(PartHeaders& headers, const char* field, int32_t position, int32_t& declared);

// Fills a message header record from a header block.
void fillMessageRecord(MsgHeader* record, const PartHeaders& headers);

// Names the part just found (the names buffer, its name records and lists) and keeps copies of
// its content values. `headlessExtension` is the file type of a headless Base64 text, or null.
void namePart(MimeScan* scan, COORD_CLID* engine, const PartHeaders& headers, const char* headlessExtension);

} // namespace zetfss
