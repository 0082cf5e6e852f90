/* The macOS build has no C library headers (see cmake/macos-build.cmake). m_pd.h
   includes <stdio.h> only to name FILE in two prototypes the plug-in never calls,
   so an opaque FILE is all it needs. */
#ifndef SCRIVEL_MACOS_STDIO_H
#define SCRIVEL_MACOS_STDIO_H
typedef struct __sFILE FILE;
#endif
