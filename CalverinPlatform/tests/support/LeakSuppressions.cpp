// Linked into every test program. Memory that libraries keep past the objects that own it, at
// process exit, is not ours to free:
// - fontconfig keeps part of what it allocates while scanning an added font file beyond the life
//   of its configuration;
// - OpenSSL keeps per-thread state for the shared pool's threads, which live until the process
//   ends; whether it is still reachable at the leak check depends on thread timing;
// - Tesseract's process-wide dictionary cache ends before the pool threads whose engines still
//   hold its entries; what it held then is lost inside the library.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libcrypto.so\nleak:tesseract::DawgLoader::Load\n";
}
