// The hardened XML reader's fuzz entry, built as a fuzzer (the test program replays its seeds).
#define CALVERIN_FUZZING 1
#include "../tests/XMLFuzzTarget.cpp"
