#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

#include "calverin/detect/TextModel/NeuralNetwork.h"
#include "calverin/detect/TextModel/TextModel.h"

using namespace calverin::detect;

// Its ctest entry runs without OPENBLAS_NUM_THREADS (CalverinDetect/CMakeLists.txt), as the app
// does, so that OpenBLAS starts with a thread for each core.
TEST(InferenceThreads, TheModelsBlasKeepsToTheInferenceThreadCount) {
  if (std::getenv("OPENBLAS_NUM_THREADS") != nullptr)
    GTEST_SKIP() << "OPENBLAS_NUM_THREADS set: the user's count holds";
  const auto model = TextModel::fromDirectory(std::filesystem::path(CALVERIN_RESOURCES_DIR) / "TextModel");
  (void)model->network().read("She met Anna de Vries in Utrecht.");
  void* blas = dlopen("libopenblas.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (blas == nullptr) GTEST_SKIP() << "the runtime's BLAS is not OpenBLAS";
  using GetThreads = int (*)();
  const auto threads = reinterpret_cast<GetThreads>(dlsym(blas, "openblas_get_num_threads"));
  ASSERT_NE(threads, nullptr);
  // Threads beyond these spun after every product the model asked for.
  EXPECT_EQ(threads(), kInferenceThreads);
  dlclose(blas);
}
