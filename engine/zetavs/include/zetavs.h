/*
 * libZetavs: the antiviral subsystem. A thin layer over the coordinator's analysis and
 * actuation layers that libZetas loads by name and is the only caller of: it runs one analysis
 * of a virtual file with its instance's settings, turns what the analysis plug-ins reported
 * into a twelve-word malware-information record for the caller's callback, and disinfects or
 * deletes a detected file. Every call answers 0 for success and 1 for failure unless it says
 * otherwise.
 */
#ifndef ZETAVS_H
#define ZETAVS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZETAVS_EXPORT __attribute__((visibility("default")))

typedef struct COORD_CLID COORD_CLID;

/* One antiviral instance: ten words, zero-filled at creation. */
typedef struct AVS_INSTANCE {
    COORD_CLID* coordinator;      /* given by AVSSetConfigPtr item 5; nothing works without it */
    uint32_t creationArgument;
    uint32_t keepSuspicious;      /* setting 10: 0 drops type 20 / sub-type 40 or 23 */
    uint32_t heuristics;          /* setting 8 */
    uint32_t setting14;
    uint32_t setting6;
    uint32_t setting7;
    uint32_t setting12;
    uint32_t setting13;
    uint32_t keepFlags;           /* setting 11: 0 replaces non-zero analysis flags by 19 */
} AVS_INSTANCE;

/* The record handed to the caller's result callback. */
typedef struct AVS_MALWARE_INFO {
    uint32_t kind;          /* 3 */
    void* configuration;
    uint32_t malwareType;
    uint32_t malwareId;
    uint32_t action;
    uint32_t extra1;
    uint32_t extra2;
    uint32_t subType;
    uint32_t failed;        /* 1 when the status is negative or nothing could be read */
    uint32_t cloudFlag;
    uint32_t cloudValue;
    uint32_t secondCloudFlag;
} AVS_MALWARE_INFO;

typedef uint32_t (*AVS_RESULT_CALLBACK)(AVS_MALWARE_INFO* record, void* context);

ZETAVS_EXPORT uint32_t AVSInitializeAntiviralSubsystem(uint32_t argument, AVS_INSTANCE** out);
ZETAVS_EXPORT void AVSFreeAntiviralSubsystem(AVS_INSTANCE* avs);
ZETAVS_EXPORT uint32_t AVSSetConfigPtr(AVS_INSTANCE* avs, uint32_t item, void* value);
ZETAVS_EXPORT uint32_t AVSSetConfigInt(AVS_INSTANCE* avs, uint32_t item, uint32_t value);
ZETAVS_EXPORT uint32_t AVSGetConfigInt(AVS_INSTANCE* avs, uint32_t item, uint32_t* out);
ZETAVS_EXPORT uint32_t AVSSetConfigString(AVS_INSTANCE* avs, uint32_t item, const void* data, uint32_t size);
ZETAVS_EXPORT uint32_t AVSGetConfigString(AVS_INSTANCE* avs, uint32_t item, void* buffer, uint32_t size);
ZETAVS_EXPORT uint32_t AVSAnalysisConfigCreate(AVS_INSTANCE* avs, void* file, void** out);
ZETAVS_EXPORT uint32_t AVSAnalysisConfigSetItem(
    AVS_INSTANCE* avs, void* configuration, uint32_t item, const void* value, uint32_t size);
ZETAVS_EXPORT uint32_t AVSAnalysisConfigGetItem(
    AVS_INSTANCE* avs, void* configuration, uint32_t item, void* buffer, uint32_t* size);
ZETAVS_EXPORT void AVSAnalysisConfigFree(AVS_INSTANCE* avs, void* configuration);
ZETAVS_EXPORT uint32_t AVSDetectVirus(AVS_INSTANCE* avs, void* file, void* configuration);
ZETAVS_EXPORT uint32_t AVSDisinfectVirus(AVS_INSTANCE* avs, void* file, uint32_t argument, uint32_t* actionDone);
ZETAVS_EXPORT uint32_t AVSDeleteMalware(AVS_INSTANCE* avs, void* file, uint32_t argument, uint32_t* actionDone);
ZETAVS_EXPORT uint32_t AVSGetLastError(AVS_INSTANCE* avs);

/* The antiviral item numbers as coordinator items; -1 when a number has none. */
ZETAVS_EXPORT int32_t COORD_ITem_convert(uint32_t item);
/* The caller's action codes (1 delete, 2 disinfect, 9 send) as the actuation layer's, -1 for others. */
ZETAVS_EXPORT int32_t ConvertActionRequested(uint32_t action);
/* The actuation layer's report (0 deleted, 1 disinfected) as the caller's outcome, 0 for others. */
ZETAVS_EXPORT uint32_t ConvertActionPerformed(uint32_t value);

ZETAVS_EXPORT uint32_t lpfCallback(void* configuration, void* context);
ZETAVS_EXPORT void FillInfoMalware(
    COORD_CLID* coordinator, void* configuration, uint32_t keepSuspicious, uint32_t ignored, AVS_MALWARE_INFO* record);
ZETAVS_EXPORT uint32_t ActuateDisinfectDelete(
    AVS_INSTANCE* avs, void* file, uint32_t argument, uint32_t* actionDone, uint32_t action);
ZETAVS_EXPORT void UnixFree(void);

#ifdef __cplusplus
}
#endif

#endif
