// The signature update runs: the cloud run (catalog, patches or whole files, digests,
// copy, switch) and the switch of files a caller placed in a folder. Both hand each
// file to the analysis system only after its publisher's signature verified, and
// then only the verified bytes.
#pragma once

#include "HttpSession.h"
#include "SignatureCatalog.h"

#include <cstdint>
#include <string>
#include <vector>

// One run: its instance, the caller's record, the download folder with its "/" and
// the two local catalogs (the one read at the start and the one the run builds).
struct UpdateRun {
    QivapiInstance* instance;
    const INFO_UPDATE_QIVSIG* record;
    char downloadFolder[QIVAPI_PATH_SIZE + 1];
    QIVSIG_LOCAL_CATALOG* current;
    QIVSIG_LOCAL_CATALOG* fresh;
    std::uint32_t forceFullDownload;
    // The run's transfers, on one handle.
    HttpSession* http;
    // The local catalog as the run found it: what stays in force for a file the analysis
    // system refused. Null when the caller keeps none.
    QIVSIG_LOCAL_CATALOG* installed;
    // Set when the analysis system took a file: only then is the local catalog rewritten.
    bool tookAny;
    // Files the switch put out of force; removed once the catalog no longer names them, so
    // that a crash never leaves it naming a missing file.
    std::vector<std::string> superseded;
};

// Held around a whole run, before the update lock: a second run that waited while
// holding the lock shared would keep the first run's switch out for ever.
class SignatureRunGuard {
public:
    SignatureRunGuard();
    ~SignatureRunGuard();
    SignatureRunGuard(const SignatureRunGuard&) = delete;
    SignatureRunGuard& operator=(const SignatureRunGuard&) = delete;
};

// The entries of Qivapi_SetConfigClid kinds 1 and 3.
ZETRESULT runSignatureUpdate(QivapiInstance* instance, std::uint32_t kind, const INFO_UPDATE_QIVSIG* record,
                             QIVAPI_UPDATE_RESULT_LIST* list);
void freeUpdateResults(QIVAPI_UPDATE_RESULT_LIST* list);

QIVAPI_EXPORT ZETRESULT Update(UpdateRun* run, QIVAPI_UPDATE_RESULT_LIST* list);
QIVAPI_EXPORT ZETRESULT UpdateFromOutside(UpdateRun* run, const char* folder, QIVAPI_UPDATE_RESULT_LIST* list);

// ---- Downloads -------------------------------------------------------------------

QIVAPI_EXPORT ZETRESULT DownloadCatalog(UpdateRun* run);
QIVAPI_EXPORT ZETRESULT DownloadFile(UpdateRun* run, const char* url, const char* name, const char* md5,
                                     int unpack);
// The file's MD5 as 32 lower-case hexadecimal digits through the instance's virtual
// files; out holds 33 bytes.
QIVAPI_EXPORT bool GetMD5FromFile(QivapiInstance* instance, const char* path, char* out);
// True on a match (case ignored); a mismatch deletes the file, a digest that cannot be
// computed leaves it.
QIVAPI_EXPORT bool CheckMD5File(QivapiInstance* instance, const char* path, const char* md5);
// The patch program at its installed path over the old file, into the new one.
QIVAPI_EXPORT ZETRESULT ApplyPatch(const char* oldFile, const char* newFile, const char* patchFile);

// ---- Copy and switch --------------------------------------------------------------

QIVAPI_EXPORT int CopySig(const char* path, const char* name, void* run);
QIVAPI_EXPORT int SwitchSig(const char* path, const char* name, void* run);
QIVAPI_EXPORT int CopySigFromOutside(const char* path, const char* name, void* run);
QIVAPI_EXPORT int SwitchSigFromOutside(const char* path, const char* name, void* run);
QIVAPI_EXPORT ZETRESULT CopySigs(UpdateRun* run);
QIVAPI_EXPORT ZETRESULT CopySigsFromOutside(UpdateRun* run, const char* folder);
QIVAPI_EXPORT ZETRESULT SwitchSigs(UpdateRun* run);
QIVAPI_EXPORT ZETRESULT SwitchSigsFromOutside(UpdateRun* run);
QIVAPI_EXPORT void UpdateCurrentCatalog(QIVSIG_LOCAL_CATALOG* fresh, int index, std::uint32_t typeUpdate);
QIVAPI_EXPORT ZETRESULT UpdateResult(QIVAPI_UPDATE_RESULT_LIST* list, const QIVSIG_LOCAL_CATALOG* catalog);
// After a switch that took a file: writes the local catalog of what is in force (a refused
// file's entry as the run found it) and then removes the files it superseded. A run that
// took nothing leaves the catalog file as it was. ZET_OK also when there was nothing to write.
ZETRESULT CommitLocalCatalog(UpdateRun* run);
// Hands one file of the signature folder to the analysis system: its trailer must
// verify with the installation's key; only the verified payload, in a private file,
// reaches the analysis system. The analysis system's answer, 4 for a refused file.
std::uint32_t handOverSignatureFile(QivapiInstance* instance, const char* path, std::uint32_t type);

// ---- Files -------------------------------------------------------------------------

// Calls callback(path, name, context) for each entry of folder whose name holds
// needle; a callback answering 0 stops. 1 when the folder cannot be opened, else the
// last answer.
QIVAPI_EXPORT int FindFiles(const char* folder, const char* needle, int (*callback)(const char*, const char*, void*),
                            void* context);
// Copies a file; the target is made private (0600) and never through a link. 0 or -1.
QIVAPI_EXPORT int cp(const char* from, const char* to);
QIVAPI_EXPORT ZETRESULT CopyFile_(const char* from, const char* to);
// A file of our own download folder into the signature folder: renamed, so its bytes are
// not written a second time; copied (and the source removed) across file systems.
ZETRESULT MoveFile_(const char* from, const char* to);
// 0 also when there was nothing to remove.
QIVAPI_EXPORT ZETRESULT RemoveFile(const char* path);
// Writes every byte, retrying interrupted and partial writes.
bool writeWhole(int fd, const void* data, std::size_t size);
// folder + name into out (4097 bytes) with one "/" between; false when it would not fit.
bool joinPath(char* out, const char* folder, const char* name);
