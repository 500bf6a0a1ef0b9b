#pragma once
// The C interface of the TorchScript runtime module. The module is loaded with dlopen on the first
// model load, so programs that never load a model never pay for libtorch's start-up.
#include <cstddef>
#include <cstdint>

extern "C" {

// A loaded module, or null with a message in `error`.
typedef void* (*CalverinTorchLoad)(const char* bytes, size_t size, int threads, char* error, size_t errorSize);

// Receives the "logits" output: its shape and its values as 32-bit floats in linear order.
typedef void (*CalverinTorchReceive)(void* context, const int64_t* shape, int rank, const float* values, int64_t count);

// 0: done; 1: the prediction failed; 2: no "logits" tensor among the outputs. `error` says why.
typedef int (*CalverinTorchPredict)(void* module, int inputCount, const char* const* names,
                                    const int64_t* const* shapes, const int* ranks, const int32_t* const* values,
                                    CalverinTorchReceive receive, void* context, char* error, size_t errorSize);

typedef void (*CalverinTorchFree)(void* module);
}
