# The installed layout. The programs find each other and their files relative to their own
# executable, and the build tree has the same shape, so what is built runs where it was built
# with no environment variable:
#   bin/Calverin, bin/calverin-rezi
#   libexec/calverin/calverin-verifier          the app starts it from ../libexec/calverin
#   lib/calverin/libcalverin_torch_runtime.so   the text model opens it from ../lib/calverin
#   share/calverin/...                          resources, read from ../share/calverin
#   share/applications/calverin.desktop, share/icons/hicolor/*/apps/calverin.*,
#   share/metainfo/com.tollerbylab.calverin.metainfo.xml
# `cpack -G DEB` (from a release build folder) packs the same layout under /usr.

# The build tree: programs one folder down (build/Calverin/Calverin, build/calverin-rezi/...) see
# build/share/calverin, which is the source tree's resources folder.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/share)
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/resources ${CMAKE_BINARY_DIR}/share/calverin SYMBOLIC)

if(TARGET calverin-rezi)
  install(TARGETS calverin-rezi RUNTIME DESTINATION bin)
  # "Install Command Line Tools…" offers the tools that lie beside the app's own executable, as
  # they do installed. The link is made now and points at the tool once it is built; until then it
  # leads nowhere and the app offers nothing.
  if(TARGET Calverin)
    get_target_property(app_folder Calverin BINARY_DIR)
    get_target_property(rezi_folder calverin-rezi BINARY_DIR)
    file(MAKE_DIRECTORY ${app_folder})
    file(CREATE_LINK ${rezi_folder}/calverin-rezi ${app_folder}/calverin-rezi SYMBOLIC)
  endif()
endif()
if(TARGET calverin_torch_runtime)
  install(TARGETS calverin_torch_runtime LIBRARY DESTINATION lib/calverin)
endif()
# Every resource the programs read; the model's training record and tokenizer check stay in the
# tree (tests and tools read them there).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION share/calverin
  PATTERN "training.json" EXCLUDE
  PATTERN "tokenizer-check.json" EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/packaging/icons/hicolor DESTINATION share/icons)

# The build's number and day, for the package and its AppStream record (the programs embed them
# at build time, see cmake/BuildInfo.cmake).
set(CALVERIN_BUILD_NUMBER 0)
set(CALVERIN_RELEASE_DATE "")
find_program(CALVERIN_GIT git)
if(CALVERIN_GIT AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${CALVERIN_GIT} -C ${PROJECT_SOURCE_DIR} rev-list --count HEAD
    OUTPUT_VARIABLE count RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed AND count MATCHES "^[0-9]+$")
    set(CALVERIN_BUILD_NUMBER ${count})
  endif()
  execute_process(COMMAND ${CALVERIN_GIT} -C ${PROJECT_SOURCE_DIR} log -1 --format=%cs
    OUTPUT_VARIABLE day RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed AND day MATCHES "^[0-9]+-[0-9]+-[0-9]+$")
    set(CALVERIN_RELEASE_DATE ${day})
  endif()
endif()
if(NOT CALVERIN_RELEASE_DATE)
  string(TIMESTAMP CALVERIN_RELEASE_DATE "%Y-%m-%d" UTC)
endif()
set(CALVERIN_PACKAGE_VERSION ${PROJECT_VERSION})
configure_file(${PROJECT_SOURCE_DIR}/packaging/com.tollerbylab.calverin.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/packaging/com.tollerbylab.calverin.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/com.tollerbylab.calverin.metainfo.xml DESTINATION share/metainfo)

# The documentation a Debian system expects of every package: the copyright and licences, a
# changelog naming this build, and the programs' manual pages, compressed as Debian wants them
# (gzip -9n: no name or time inside, so the same build gives the same bytes).
set(CALVERIN_CHANGELOG_DATE "")
if(CALVERIN_GIT AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${CALVERIN_GIT} -C ${PROJECT_SOURCE_DIR} log -1 --format=%cD
    OUTPUT_VARIABLE CALVERIN_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT CALVERIN_CHANGELOG_DATE)
  string(TIMESTAMP CALVERIN_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
set(doc_folder ${CMAKE_BINARY_DIR}/packaging/doc)
file(MAKE_DIRECTORY ${doc_folder})
file(WRITE ${doc_folder}/changelog "calverin (${PROJECT_VERSION}+${CALVERIN_BUILD_NUMBER}) unstable; urgency=medium

  * Build ${CALVERIN_BUILD_NUMBER} of Calverin ${PROJECT_VERSION}.

 -- Tollerby Lab <support@tollerbylab.com>  ${CALVERIN_CHANGELOG_DATE}
")
find_program(CALVERIN_GZIP gzip REQUIRED)
set(man_pages ${PROJECT_SOURCE_DIR}/packaging/man/Calverin.1 ${PROJECT_SOURCE_DIR}/packaging/man/calverin-rezi.1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${man_pages})
foreach(file ${doc_folder}/changelog ${man_pages})
  get_filename_component(name ${file} NAME)
  execute_process(COMMAND ${CALVERIN_GZIP} -9nc ${file} OUTPUT_FILE ${doc_folder}/${name}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${doc_folder}/changelog.gz DESTINATION share/doc/calverin)
install(FILES ${doc_folder}/Calverin.1.gz ${doc_folder}/calverin-rezi.1.gz DESTINATION share/man/man1)

# The Debian package. Its dependencies are found from the libraries the installed programs and the
# runtime module link (dpkg-shlibdeps), plus the data the programs read at run time: the
# recognition languages, the face cascades and the fonts that stand in for Helvetica.
set(CPACK_PACKAGE_NAME calverin)
set(CPACK_PACKAGE_VENDOR "Tollerby Lab")
set(CPACK_PACKAGE_CONTACT "Tollerby Lab <support@tollerbylab.com>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}+${CALVERIN_BUILD_NUMBER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Find personal data in documents and write redacted copies")
set(CPACK_PACKAGE_DESCRIPTION "Calverin finds personal and sensitive data in PDFs, scans, images and Office \
files, lets a person review every finding, and writes redacted, pseudonymised or cleaned copies with \
signed records of what was done. Originals are never changed. calverin-rezi cleans and pseudonymises \
Office files from a terminal.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.tollerbylab.com/calverin/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tesseract-ocr-eng, opencv-data, fonts-urw-base35")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tesseract-ocr-deu, tesseract-ocr-fra, gnome-keyring")
set(CPACK_GENERATOR DEB)
include(CPack)
