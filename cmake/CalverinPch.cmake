# Precompiled headers: the standard library, nlohmann-json, GoogleTest and Qt headers that most
# files of a target read are compiled once per target instead of once per batch. Only headers
# found through the system's paths go in, named with <>: the generated header then reads the same
# in every clone, so the compiler cache shares the precompiled header and every file that uses it
# (see CALVERIN_CCACHE), and a change to our own headers never rebuilds it.
#
# A precompiled header must be built with its target's own flags, so each target has its own.
#
# Clang only (the fuzz build): there it cut the libraries' compile by about a tenth. GCC 12 gained
# nothing measurable on our batches (loading its 120-150 MB header costs about what the batch saved
# in parsing), and its header differs byte for byte from one compile to the next, so a header
# rebuilt in a kept build folder made every file built on it miss the compiler cache.
#
# Off by default: CMake passes clang the header's absolute path behind -Xclang, which ccache does
# not rewrite relative to the tree, so a second clone (a warm CI run) missed the cache for every
# file built on it. Turn it on for a one-off cold build, or once that path is out of the command.
option(CALVERIN_PCH "Precompile the shared third-party headers of the large targets (clang)" OFF)

set(CALVERIN_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <filesystem> <fstream> <functional> <iterator> <limits> <map> <memory> <mutex> <optional> <set>
  <sstream> <string> <string_view> <thread> <unordered_map> <utility> <vector>)
# Loading a precompiled header costs in proportion to its size: json goes only where most files
# read it (through the kit's public headers).
set(CALVERIN_PCH_JSON <nlohmann/json.hpp>)
set(CALVERIN_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)
# QtCore only, for the models: they must not reach for widgets (see Calverin/CMakeLists.txt).
set(CALVERIN_PCH_QT_CORE <QCoreApplication> <QObject> <QPointer> <QString> <QStringList>
  <QTemporaryDir> <QLocale> <QSettings> <QElapsedTimer> <QMetaObject>)
set(CALVERIN_PCH_QT_WIDGETS ${CALVERIN_PCH_QT_CORE} <QApplication> <QWidget> <QLabel> <QPushButton>
  <QVBoxLayout> <QHBoxLayout> <QMenu> <QLineEdit> <QTimer> <QToolButton> <QPainter> <QKeyEvent>
  <QMessageBox> <QComboBox> <QMainWindow>)

# calverin_pch(<target> [GTEST] [JSON] [QT_CORE | QT_WIDGETS]): the standard set, plus GoogleTest's,
# json's and Qt's headers for targets that already read them.
function(calverin_pch target)
  if(NOT CALVERIN_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT TARGET ${target})
    return()
  endif()
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    return()
  endif()
  cmake_parse_arguments(P "GTEST;JSON;QT_CORE;QT_WIDGETS" "" "" ${ARGN})
  set(headers "")
  if(P_GTEST)
    set_property(TARGET ${target} PROPERTY CALVERIN_TEST_PCH ON)
    # The test programs' path helpers go first: they were a forced include of every test file.
    list(APPEND headers <CalverinTestPaths.h> ${CALVERIN_PCH_GTEST})
  endif()
  list(APPEND headers ${CALVERIN_PCH_STD})
  if(P_JSON)
    list(APPEND headers ${CALVERIN_PCH_JSON})
  endif()
  if(P_QT_WIDGETS)
    list(APPEND headers ${CALVERIN_PCH_QT_WIDGETS})
  elseif(P_QT_CORE)
    list(APPEND headers ${CALVERIN_PCH_QT_CORE})
  endif()
  # C++ only (none of these targets has C sources).
  target_precompile_headers(${target} PRIVATE ${headers})
  # Without a timestamp inside, the precompiled header is the same file in every build, as the
  # compiler cache needs.
  target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
endfunction()
