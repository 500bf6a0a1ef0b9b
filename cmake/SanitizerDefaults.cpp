// Linked into every sanitized program (see the end of the top-level CMakeLists.txt).
//
// intercept_tls_get_addr=0: the sanitizer runtime of clang 16 takes a thread-local block that a
// loaded module's thread got from malloc, and that happens to start 16 bytes into a page, for one
// with glibc 2.19's header in front and reads its bounds from there. No such header has existed
// since glibc 2.25, so the leak checker then scans a range that is not memory and dies at exit,
// after every test has passed. The programs that load the text model's runtime hit it now and
// then. The blocks stay reachable through the thread's own table, so nothing they point to is
// reported as a leak without it.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
