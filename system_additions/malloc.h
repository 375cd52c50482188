// <malloc.h> of the browser build: the C library's own, with the mallopt of
// its allocator (dlmalloc) that the header leaves out, and dlmalloc's numbers
// of the settings. dlmalloc has one arena and no setting of their number: it
// answers glibc's M_ARENA_MAX with 0 and changes nothing.
#pragma once

#include_next <malloc.h>

#ifdef __cplusplus
extern "C" {
#endif
int mallopt(int setting, int value);
#ifdef __cplusplus
}
#endif

#define M_TRIM_THRESHOLD (-1)
#define M_MMAP_THRESHOLD (-3)
#define M_ARENA_MAX (-8)
