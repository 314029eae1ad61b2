#pragma once

// Symbols of the decoder library that other modules link against.
#if defined(_WIN32)
#if defined(TESKEMAP_H264DEC_BUILD)
#define TESKEMAP_H264DEC_EXPORT __declspec(dllexport)
#else
#define TESKEMAP_H264DEC_EXPORT __declspec(dllimport)
#endif
#else
#define TESKEMAP_H264DEC_EXPORT __attribute__((visibility("default")))
#endif
