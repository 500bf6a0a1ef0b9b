# The fuzz build (clang, the `fuzz` preset) links the kit's fuzz targets against only the kit
# sources that read outside bytes, not the whole kit: the targets need a handful of files, and the
# rest (rendering, writers, evidence) would make every fuzz build several minutes longer.
if(CALVERIN_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CALVERIN_BUILD_TESTS)
  # The tests' build compiles the whole kit anyway: the targets link it rather than compile the
  # readers a second time.
  add_library(calverin_kit_parsers ALIAS calverin_kit)
elseif(CALVERIN_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  pkg_check_modules(KIT_FUZZ_EXIV2 REQUIRED IMPORTED_TARGET exiv2)
  pkg_check_modules(KIT_FUZZ_CAIRO REQUIRED IMPORTED_TARGET cairo)
  add_library(calverin_kit_parsers STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Intake/PDFContainerReader.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Audit/CanaryScanner.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Intake/ImageMetadata.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Review/SealedStore.cpp
    # signed reports, profiles and resume records, as read back from files
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Records/RedactionReport.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Records/GuaranteeRecord.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Records/VerificationRecord.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Records/CoverageRecord.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Records/RegionSource.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Records/InventoryRecord.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Records/RedactableUnit.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Profiles/ProfileJSON.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Review/DocumentResume.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Records/Decision.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Records/Handling.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Review/ReviewRules.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Review/Confidence.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Records/ValueFolding.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Records/DeletionReceipt.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Writers/MinimalPDFWriter.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/Writers/ProductionStamp.cpp)
  target_include_directories(calverin_kit_parsers PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  # These files also hold code the readers never reach (drawing, searching, PDF facts) that calls
  # into the rest of the kit: each function gets a section of its own and the targets link only
  # what their entry point reaches, so whatever is reached must still resolve.
  target_compile_options(calverin_kit_parsers PRIVATE -ffunction-sections -fdata-sections)
  target_link_options(calverin_kit_parsers INTERFACE -fuse-ld=lld -Wl,--gc-sections)
  target_link_libraries(calverin_kit_parsers PUBLIC calverin_detect pdf_reader pdf_syntax calverin_platform
    PRIVATE PkgConfig::KIT_FUZZ_EXIV2 PkgConfig::KIT_FUZZ_CAIRO calverin_warnings)
endif()
