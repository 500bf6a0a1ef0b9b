// fontconfig keeps part of what it allocates while scanning an added font file beyond the life of
// its configuration; that memory is not ours to free, so the leak checker is told to skip it.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
