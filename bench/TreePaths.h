#pragma once
// Where a benchmark finds the source tree, its resources and the shared corpora. Every benchmark
// reads this first, and names the folders through these functions or CALVERIN_SOURCE_DIR and
// CALVERIN_CORPORA_DIR, which call them: the absolute paths live in one small generated file of
// the build, so each benchmark's own file compiles the same in every clone and the compiler cache
// shares it.
const char* calverinTreeSource();
const char* calverinTreeResources();
const char* calverinTreeCorpora();
