// The recogniser's network opens an OpenMP `parallel sections` region for each of its steps,
// hundreds of thousands per page. Where such a region can only get one thread (OMP_THREAD_LIMIT=1,
// or a reading thread that keeps OpenMP to itself), libgomp still builds a team for it and ends it
// with a futex system call, which cost a tenth of a page's reading. Such a region runs here on the
// calling thread instead: its sections one after another, in order, as the one thread of a team
// would run them. A region that may get more threads goes to libgomp unchanged.
//
// The definitions stand in the program itself, so the recogniser's library binds to them before
// libgomp's; libgomp's own are reached through RTLD_NEXT.
#include "OneThreadRegions.h"

#include <dlfcn.h>

#include <cstdlib>

extern "C" {
int omp_get_level(void);
int omp_get_active_level(void);
int omp_get_max_active_levels(void);
int omp_get_thread_limit(void);
int omp_get_max_threads(void);
}

namespace calverin::platform {

namespace {

// The sections of one region run inline on this thread; `level` tells its calls from those of a
// team started inside one of its sections (a team, even of one thread, is one level deeper).
struct InlineSections {
  unsigned next;
  unsigned count;
  int level;
};

thread_local InlineSections* inlineSections = nullptr;

// Whether libgomp would give the region a single thread: asked for one, nesting past the active
// levels allowed, a thread limit of one, or one section or one thread by default.
bool oneThreadOnly(unsigned threads, unsigned count) {
  if (threads == 1 || count == 1) return true;
  if (omp_get_active_level() >= omp_get_max_active_levels()) return true;
  if (omp_get_thread_limit() <= 1) return true;
  return threads == 0 && omp_get_max_threads() == 1;
}

bool ownsSections() { return inlineSections != nullptr && inlineSections->level == omp_get_level(); }

template <typename F>
F libgomp(const char* name) {
  auto* found = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
  if (found == nullptr) std::abort();  // no OpenMP runtime behind the recogniser's library
  return found;
}

}  // namespace

void keepOneThreadRegionsInline() {}

}  // namespace calverin::platform

extern "C" __attribute__((visibility("default"))) void GOMP_parallel_sections(void (*body)(void*), void* data,
                                                                              unsigned threads, unsigned count,
                                                                              unsigned flags) {
  using Real = void (*)(void (*)(void*), void*, unsigned, unsigned, unsigned);
  static const Real real = calverin::platform::libgomp<Real>("GOMP_parallel_sections");
  namespace platform = calverin::platform;
  platform::InlineSections* const outer = platform::inlineSections;
  if (calverin::platform::oneThreadOnly(threads, count)) {
    platform::InlineSections own{1, count, omp_get_level()};
    platform::inlineSections = &own;
    try {
      body(data);
    } catch (...) {
      platform::inlineSections = outer;
      throw;
    }
  } else {
    platform::inlineSections = nullptr;
    real(body, data, threads, count, flags);
  }
  platform::inlineSections = outer;
}

extern "C" __attribute__((visibility("default"))) unsigned GOMP_sections_next(void) {
  using Real = unsigned (*)();
  static const Real real = calverin::platform::libgomp<Real>("GOMP_sections_next");
  if (!calverin::platform::ownsSections()) return real();
  auto& sections = *calverin::platform::inlineSections;
  return sections.next <= sections.count ? sections.next++ : 0;
}

extern "C" __attribute__((visibility("default"))) void GOMP_sections_end_nowait(void) {
  using Real = void (*)();
  static const Real real = calverin::platform::libgomp<Real>("GOMP_sections_end_nowait");
  if (!calverin::platform::ownsSections()) real();
}

// Cancellation ends the sections of an inline region as it would the only thread's.
extern "C" __attribute__((visibility("default"))) bool GOMP_sections_end_cancel(void) {
  using Real = bool (*)();
  static const Real real = calverin::platform::libgomp<Real>("GOMP_sections_end_cancel");
  if (!calverin::platform::ownsSections()) return real();
  return false;
}
