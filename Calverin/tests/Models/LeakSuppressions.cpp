// fontconfig keeps part of what it allocates while scanning an added font file beyond the life of
// its configuration; that memory is not ours to free, so the leak checker is told to skip it.
// OpenSSL keeps per-thread error state for the shared pool's threads, which live until the process
// ends; whether it is still reachable at the leak check depends on thread timing, so it is skipped too.
// Tesseract loses the dictionary its DawgLoader reads on one of its load paths (inside the library,
// with no object of ours holding it).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libcrypto.so\nleak:tesseract::DawgLoader::Load\n";
}
