# Intake: the developer probe and the fixture check that runs it against the real tools.
add_executable(calverin-kit-probe ${PROJECT_SOURCE_DIR}/tools/calverin-kit-probe/main.cpp)
target_link_libraries(calverin-kit-probe PRIVATE calverin_kit calverin_warnings)
# A developer tool run from the build folder reads the source tree's resources unless told otherwise.
calverin_tree_resources(calverin-kit-probe)

if(CALVERIN_BUILD_TESTS)
  # Fixtures made by real tools (PyMuPDF, pikepdf, qpdf, img2pdf), then the probe's reports checked
  # against pdfinfo, PyMuPDF, pikepdf and pdfdetach.
  set(INTAKE_FIXTURES ${CMAKE_CURRENT_BINARY_DIR}/intake-fixtures)
  add_test(NAME kit.intake.fixtures
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tools/intake-fixtures/make-fixtures.py ${INTAKE_FIXTURES})
  set_tests_properties(kit.intake.fixtures PROPERTIES FIXTURES_SETUP intake-fixtures LABELS kit)
  add_test(NAME kit.intake.real-tools
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tools/intake-fixtures/check-intake.py
      $<TARGET_FILE:calverin-kit-probe> ${INTAKE_FIXTURES})
  set_tests_properties(kit.intake.real-tools PROPERTIES COST 130 FIXTURES_REQUIRED intake-fixtures LABELS kit TIMEOUT 1500)
endif()
