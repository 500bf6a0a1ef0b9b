#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

// The leak check runs when this program exits, after its tests. It must get through threads that
// are still alive and hold thread-local blocks of a module loaded at run time, as the text model's
// runtime leaves them: the sanitizer runtime once read such blocks' bounds from a header that glibc
// no longer writes, and the check died scanning them.
TEST(LeakCheck, ThreadsHoldingALoadedModulesThreadLocalBlocksAtExitAreScanned) {
  const auto module = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "calverin_dynamic_tls_module.so";
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto touch = reinterpret_cast<void* (*)()>(dlsym(handle, "calverinTouchSlots"));
  ASSERT_NE(touch, nullptr);

  constexpr int threads = 16;
  static std::atomic<int> touched{0};
  for (int i = 0; i < threads; ++i)
    std::thread([touch] {
      EXPECT_NE(touch(), nullptr);
      touched.fetch_add(1);
      for (;;) pause();
    }).detach();
  while (touched.load() < threads) std::this_thread::yield();
}
