// The review model must run where there is no display: nothing here may pull in the GUI libraries.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

TEST(ModelLibrary, LoadsNoGuiOrWidgetLibrary) {
  std::ifstream maps("/proc/self/maps");
  ASSERT_TRUE(maps.good());
  bool sawCore = false;
  for (std::string line; std::getline(maps, line);) {
    EXPECT_EQ(line.find("libQt6Gui"), std::string::npos) << line;
    EXPECT_EQ(line.find("libQt6Widgets"), std::string::npos) << line;
    if (line.find("libQt6Core") != std::string::npos) sawCore = true;
  }
  EXPECT_TRUE(sawCore);
}
