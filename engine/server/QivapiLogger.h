// The daemon log: a small process-wide logger shared by the engine daemon and
// its server library, with a monotonic clock for its time stamps.
#pragma once

#include <cstdio>
#include <ctime>

#if defined(QIVAPI_SERVER_BUILD)
#define QIVAPI_SERVER_API __attribute__((visibility("default")))
#else
#define QIVAPI_SERVER_API
#endif

extern "C" {

// Output modes of LOGGER_set_output_mode.
enum {
    LOGGER_MODE_SYSLOG_ERROR = 1,  // system log, user facility, error level
    LOGGER_MODE_STDOUT = 2,
    LOGGER_MODE_FILE = 3,
    LOGGER_MODE_SYSLOG = 4,        // system log at the configured priority
    LOGGER_MODE_NONE = 5,
};

QIVAPI_SERVER_API int LOGGER_EnableLog(int enable);
QIVAPI_SERVER_API int LOGGER_set_output_mode(int mode);
QIVAPI_SERVER_API int LOGGER_set_syslog_mode(int priority);
QIVAPI_SERVER_API int LOGGER_set_output_file(FILE* file);
QIVAPI_SERVER_API FILE* LOGGER_get_file(void);
// Opens path for appending (created 0600) as the output file; 0, or -1.
QIVAPI_SERVER_API int LOGGER_set_logfile(const char* path);
QIVAPI_SERVER_API int LOGGER_close_logfile(void);
QIVAPI_SERVER_API int LOGGER_set_wrap(int wrap);
QIVAPI_SERVER_API int LOGGER_set_wraplength(int length);
QIVAPI_SERVER_API int LOGGER_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Copies text with every "%" doubled and long lines wrapped; the caller frees
// *out with free(). 0, or -1 when out of memory.
QIVAPI_SERVER_API int LOGGER_clean_output(const char* text, char** out);

// Time since the first reading of the monotonic clock.
QIVAPI_SERVER_API struct timespec orwl_gettime(void);
QIVAPI_SERVER_API struct timespec* Myclock_gettime(struct timespec* out);

} // extern "C"
