/* Scripts of the test analysis and actuation plug-ins: a test fills one in its own memory and
 * hands it to the loaded module (HXTPLUG_SetAnalysisScript, HXTPLUG_SetActuationScript). Without
 * a script the work slots answer from the control record alone, as before. Shared by the kit
 * side and the C++ tests. */
#ifndef HXTPLUG_SCRIPT_H
#define HXTPLUG_SCRIPT_H

/* What one analysis reports before it calls the analysis entry back once. */
typedef struct HXT_ANALYSIS_SCRIPT {
    unsigned verdictSet;  /* 1: the cloud verdict item 0x4010125 holds verdict */
    unsigned verdict;
    unsigned detection;   /* 1: a detection object under 0x401011A with the values below */
    unsigned status;      /* 0x4020128; a negative value marks a failed detection */
    unsigned cls;         /* 0x402012A, one byte */
    unsigned type;        /* 0x402012B */
    unsigned action;      /* 0x402012C */
    unsigned extra1;      /* 0x402012D */
    unsigned extra2;      /* 0x402012E */
    unsigned subType;     /* 0x4020131 */
    volatile unsigned analyses;
} HXT_ANALYSIS_SCRIPT;

/* What one actuation records and answers. */
typedef struct HXT_ACTUATION_SCRIPT {
    unsigned performed;            /* written to 0x4030139 */
    unsigned resultSize;           /* 0: nothing more; else the bytes of each result written */
    unsigned results[2];           /* written to 0x403013D and 0x403013E (a sending's results) */
    volatile unsigned requested;   /* read from 0x403013B, 0xFFFFFFFF when it was missing */
    volatile unsigned actuations;
} HXT_ACTUATION_SCRIPT;

#endif
