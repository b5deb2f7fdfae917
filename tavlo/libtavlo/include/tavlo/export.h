#pragma once
/* Symbol visibility and C linkage for the host library. */
#if defined(__GNUC__)
#define TAVLO_EXPORT __attribute__((visibility("default")))
#else
#define TAVLO_EXPORT
#endif

#ifdef __cplusplus
#define TAVLO_BEGIN_C extern "C" {
#define TAVLO_END_C }
#else
#define TAVLO_BEGIN_C
#define TAVLO_END_C
#endif

/* API version of libtavlo: major in the top byte, minor in the next, patch in the low 16 bits.
 * A module reports the version it was built for through tavlo_module_ver(); the host refuses
 * modules of another major version. */
#define LIBTAVLO_API_MAJOR_VER 33
#define LIBTAVLO_API_MINOR_VER 1
#define LIBTAVLO_API_PATCH_VER 0
/* Written for C and C++ alike: no cast, the unsigned 32-bit operands come from a mask. */
#define TAVLO_MAKE_VERSION(major, minor, patch)                                                    \
    ((((major)&0xffu) << 24) | (((minor)&0xffu) << 16) | ((patch)&0xffffu))
#define LIBTAVLO_API_VER                                                                           \
    TAVLO_MAKE_VERSION(LIBTAVLO_API_MAJOR_VER, LIBTAVLO_API_MINOR_VER, LIBTAVLO_API_PATCH_VER)
