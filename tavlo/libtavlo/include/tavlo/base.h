#pragma once
/* Logging, memory, clock, files and child processes. All calls are thread-safe. */
#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "export.h"

TAVLO_BEGIN_C

/* ---- logging ---------------------------------------------------------------------------- */
enum {
    TAVLO_LOG_ERROR = 100,
    TAVLO_LOG_WARNING = 200,
    TAVLO_LOG_INFO = 300,
    TAVLO_LOG_DEBUG = 400,
};

/* printf-style; one line per call (a trailing newline in the format is not doubled). Goes to
 * standard error, to the log file if one is set, and to the handler if one is set. */
TAVLO_EXPORT void tavlo_log(int level, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
TAVLO_EXPORT void tavlo_logva(int level, const char* format, va_list args);

/* Capture hook (tests, the app's log view). The handler receives the formatted line without
 * its trailing newline. It runs on the logging thread; keep it short. NULL removes it.
 * While a handler is set, lines still go to standard error unless quiet is true. */
typedef void (*tavlo_log_handler_t)(int level, const char* message, void* param);
TAVLO_EXPORT void tavlo_log_set_handler(tavlo_log_handler_t handler, void* param, bool quiet);

/* Also append every line to this file (the app's log file); NULL stops. The file is rotated
 * at about 4 MiB (path.1 to path.3 keep the older lines, the oldest is dropped), and a line
 * in it holds at most 16 KiB of text (the rest is cut, with a note of how much). */
TAVLO_EXPORT bool tavlo_log_set_file(const char* path);

/* ---- memory ----------------------------------------------------------------------------- */
TAVLO_EXPORT void* tavlo_malloc(size_t size);
TAVLO_EXPORT void* tavlo_calloc(size_t count, size_t size);
TAVLO_EXPORT void* tavlo_realloc(void* ptr, size_t size);
TAVLO_EXPORT void tavlo_free(void* ptr);
TAVLO_EXPORT char* tavlo_strdup(const char* text);
/* Number of live allocations made through tavlo_malloc/calloc/realloc/strdup (leak checks). */
TAVLO_EXPORT long tavlo_allocation_count(void);

/* ---- clock ------------------------------------------------------------------------------ */
/* Monotonic clock in nanoseconds. */
TAVLO_EXPORT uint64_t tavlo_time_ns(void);

/* ---- files and paths -------------------------------------------------------------------- */
/* Creates the directory and every missing parent. 0 on success (also when it exists),
 * -1 on error. */
TAVLO_EXPORT int tavlo_make_dirs(const char* path);
/* Whole file as a new NUL-terminated UTF-8 text (tavlo_free), or NULL. A leading UTF-8 BOM
 * is dropped. */
TAVLO_EXPORT char* tavlo_read_text_file(const char* path);
/* Path of a file beside the running executable (tavlo_free), or NULL. */
TAVLO_EXPORT char* tavlo_executable_path(const char* name);

/* ---- child processes -------------------------------------------------------------------- */
/* Argument vector; the first entry is the program path. Never passed through a shell. */
typedef struct tavlo_args tavlo_args_t;
TAVLO_EXPORT tavlo_args_t* tavlo_args_create(const char* program);
TAVLO_EXPORT void tavlo_args_add(tavlo_args_t* args, const char* arg);
TAVLO_EXPORT size_t tavlo_args_count(const tavlo_args_t* args);
TAVLO_EXPORT const char* tavlo_args_get(const tavlo_args_t* args, size_t index);
TAVLO_EXPORT void tavlo_args_destroy(tavlo_args_t* args);

/* A child process with separate pipes from its standard output and standard error.
 * mode must be "r". The child inherits the environment; its standard input is /dev/null.
 * NULL when the program cannot be started (missing, not executable). */
typedef struct tavlo_pipe tavlo_pipe_t;
TAVLO_EXPORT tavlo_pipe_t* tavlo_pipe_open(const tavlo_args_t* args, const char* mode);
/* Blocking reads of up to len bytes; 0 at the end of the stream or on error. The two streams
 * may be read from two different threads at once (one reader per stream). */
TAVLO_EXPORT size_t tavlo_pipe_read(tavlo_pipe_t* pipe, uint8_t* data, size_t len);
TAVLO_EXPORT size_t tavlo_pipe_read_err(tavlo_pipe_t* pipe, uint8_t* data, size_t len);
/* Process id of the child, for a bounded wait. */
TAVLO_EXPORT int tavlo_pipe_pid(const tavlo_pipe_t* pipe);
/* Sends SIGKILL to the child if it still runs. */
TAVLO_EXPORT void tavlo_pipe_kill(tavlo_pipe_t* pipe);
/* Closes both pipes, waits for the child and frees the object. Returns the exit status
 * (0-255), 128 + signal number for a child ended by a signal, or -1 on error. */
TAVLO_EXPORT int tavlo_pipe_close(tavlo_pipe_t* pipe);

TAVLO_END_C
