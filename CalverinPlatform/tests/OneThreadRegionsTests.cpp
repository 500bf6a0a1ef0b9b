// OpenMP `parallel sections` regions that can only get one thread run on the calling thread,
// every section once and in order, without a team.
// The regions are opened through the OpenMP runtime's entry points, as the recogniser's library
// (built with GCC) opens them.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
void GOMP_parallel_sections(void (*body)(void*), void* data, unsigned threads, unsigned count, unsigned flags);
unsigned GOMP_sections_next(void);
void GOMP_sections_end_nowait(void);
int omp_get_level(void);
int omp_get_num_threads(void);
int omp_get_thread_limit(void);
void omp_set_max_active_levels(int);
}

namespace one_thread_regions_tests {

namespace {

struct Seen {
  std::vector<unsigned> sections;
  std::vector<int> levels;
  std::vector<int> teamSizes;
  std::vector<std::thread::id> threads;
  std::vector<unsigned> innerSections;
  std::mutex lock;  // a team's threads note their sections side by side
};

// What GCC makes of `#pragma omp parallel sections` with three sections: the body asks for its
// sections until none is left.
void threeSections(void* data) {
  auto& seen = *static_cast<Seen*>(data);
  for (unsigned s = GOMP_sections_next(); s != 0; s = GOMP_sections_next()) {
    const std::lock_guard guard(seen.lock);
    seen.sections.push_back(s);
    seen.levels.push_back(omp_get_level());
    seen.teamSizes.push_back(omp_get_num_threads());
    seen.threads.push_back(std::this_thread::get_id());
  }
  GOMP_sections_end_nowait();
}

void innerSections(void* data) {
  auto& seen = *static_cast<Seen*>(data);
  for (unsigned s = GOMP_sections_next(); s != 0; s = GOMP_sections_next()) seen.innerSections.push_back(s);
  GOMP_sections_end_nowait();
}

// Two sections, the first of which opens a region of its own before the second is asked for.
void nestedSections(void* data) {
  auto& seen = *static_cast<Seen*>(data);
  for (unsigned s = GOMP_sections_next(); s != 0; s = GOMP_sections_next()) {
    seen.sections.push_back(s);
    if (s == 1) GOMP_parallel_sections(innerSections, data, 1, 3, 0);
  }
  GOMP_sections_end_nowait();
}

}  // namespace

TEST(OneThreadRegions, ARegionOfOneThreadRunsItsSectionsInOrderOnTheCallingThreadWithoutATeam) {
  // As on every reading thread: no region may start more threads than the caller.
  std::thread([] {
    omp_set_max_active_levels(0);
    for (const unsigned threads : {0u, 1u, 4u}) {
      Seen seen;
      GOMP_parallel_sections(threeSections, &seen, threads, 3, 0);
      EXPECT_EQ(seen.sections, (std::vector<unsigned>{1, 2, 3})) << threads;
      // A team, even of one thread, would be a level deeper than the caller.
      EXPECT_EQ(seen.levels, (std::vector<int>{0, 0, 0})) << threads;
      EXPECT_EQ(seen.teamSizes, (std::vector<int>{1, 1, 1})) << threads;
      EXPECT_EQ(seen.threads, std::vector<std::thread::id>(3, std::this_thread::get_id())) << threads;
    }
    // A region opened inside a section gets all its own sections; the outer one then goes on.
    Seen nested;
    GOMP_parallel_sections(nestedSections, &nested, 1, 2, 0);
    EXPECT_EQ(nested.sections, (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(nested.innerSections, (std::vector<unsigned>{1, 2, 3}));
  }).join();
}

TEST(OneThreadRegions, ARegionThatMayHaveSeveralThreadsStillGetsATeam) {
  if (omp_get_thread_limit() < 2) GTEST_SKIP() << "OMP_THREAD_LIMIT allows one thread only";
  std::thread([] {
    Seen seen;
    GOMP_parallel_sections(threeSections, &seen, 2, 3, 0);
    std::vector<unsigned> sorted = seen.sections;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<unsigned>{1, 2, 3}));
    for (const int level : seen.levels) EXPECT_EQ(level, 1);
  }).join();
}

}  // namespace one_thread_regions_tests
