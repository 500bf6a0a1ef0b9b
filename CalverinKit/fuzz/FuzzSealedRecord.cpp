// Loading a sealed review record whose file holds arbitrary bytes (damaged, cut short, replaced).
// The only outcomes allowed are the record's text or SealedRecordError; no crash, sanitizer
// report, other exception or hang.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <calverin/kit/Review/SealedStore.h>

namespace {

calverin::kit::SealedStore& store() {
  static calverin::kit::SealedStore* const instance = [] {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("calverin-fuzz-sealed-" + std::to_string(::getpid()));
    fs::create_directories(root);
    static const fs::path folder = root;
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    });
    calverin::kit::SealedStore::Environment environment{std::make_shared<calverin::platform::InMemorySecretStore>(),
                                                        root};
    auto* s = new calverin::kit::SealedStore("fuzz", "record", "Records", environment);
    s->saveJSON(R"({"pages":[1,2,3]})");  // stores the key and makes the folder
    return s;
  }();
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const auto& s = store();
  {
    std::ofstream out(s.fileURL(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    if (!out) std::abort();
  }
  try {
    (void)s.loadJSON();
  } catch (const calverin::kit::SealedRecordError&) {}
  return 0;
}
