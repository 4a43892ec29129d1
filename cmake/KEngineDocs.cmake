# The HTML reference of the public headers, built by Doxygen (target `docs`,
# part of the default build while KENGINE_BUILD_DOCS is on) and installed in
# ${CMAKE_INSTALL_DOCDIR}/html. Doxygen fails on any warning: a public
# declaration without a comment, a parameter documented that does not exist,
# or a function whose parameters are described only in part fails the build.
find_package(Doxygen QUIET)
option(KENGINE_BUILD_DOCS "Build the HTML reference with Doxygen (every public declaration documented)" ${DOXYGEN_FOUND})
if(NOT KENGINE_BUILD_DOCS)
  return()
endif()
if(NOT DOXYGEN_FOUND)
  message(FATAL_ERROR "KENGINE_BUILD_DOCS is on but Doxygen was not found (apt-get install doxygen, or -DKENGINE_BUILD_DOCS=OFF)")
endif()

set(KENGINE_DOCS_OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/docs)
set(KENGINE_DOCS_PAGES
    ${CMAKE_CURRENT_SOURCE_DIR}/docs/reference.md
    ${CMAKE_CURRENT_SOURCE_DIR}/docs/tutorial.md
    ${CMAKE_CURRENT_SOURCE_DIR}/docs/architecture.md)
set(KENGINE_DOCS_MAINPAGE ${CMAKE_CURRENT_SOURCE_DIR}/docs/reference.md)
set(KENGINE_DOCS_IMAGES ${CMAKE_CURRENT_SOURCE_DIR}/docs/images)
set(KENGINE_DOCS_WARN_AS_ERROR FAIL_ON_WARNINGS)
set(KENGINE_DOCS_INPUT "")
foreach(f ${KENGINE_PUBLIC_HEADERS} ${KENGINE_DOCS_PAGES})
  string(APPEND KENGINE_DOCS_INPUT " \"${f}\"")
endforeach()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/docs/Doxyfile.in ${CMAKE_CURRENT_BINARY_DIR}/Doxyfile @ONLY)

add_custom_command(
  OUTPUT ${KENGINE_DOCS_OUTPUT}/html/index.html
  COMMAND ${CMAKE_COMMAND} -E remove_directory ${KENGINE_DOCS_OUTPUT}/html
  COMMAND ${CMAKE_COMMAND} -DDOXYGEN=$<TARGET_FILE:Doxygen::doxygen> -DDOXYFILE=${CMAKE_CURRENT_BINARY_DIR}/Doxyfile
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/KEngineDocsRun.cmake
  DEPENDS ${KENGINE_PUBLIC_HEADERS} ${KENGINE_DOCS_PAGES} ${CMAKE_CURRENT_BINARY_DIR}/Doxyfile
          ${CMAKE_CURRENT_SOURCE_DIR}/cmake/KEngineDocsRun.cmake
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  COMMENT "Building the HTML reference (Doxygen)"
  VERBATIM)
add_custom_target(docs ALL DEPENDS ${KENGINE_DOCS_OUTPUT}/html/index.html)
install(DIRECTORY ${KENGINE_DOCS_OUTPUT}/html DESTINATION ${CMAKE_INSTALL_DOCDIR})
