# Finds the JUCE 8.0.6 source that scripts/bootstrap.sh unpacks outside the repository
# (Debian's patched source package) and adds it to the build.
set(QUILLVIEW_JUCE_DIR "$ENV{HOME}/.cache/quillview/juce-8.0.6" CACHE PATH "JUCE 8.0.6 source tree")
if(DEFINED ENV{QUILLVIEW_CACHE} AND NOT EXISTS "${QUILLVIEW_JUCE_DIR}/CMakeLists.txt")
    set(QUILLVIEW_JUCE_DIR "$ENV{QUILLVIEW_CACHE}/juce-8.0.6" CACHE PATH "JUCE 8.0.6 source tree" FORCE)
endif()
if(NOT EXISTS "${QUILLVIEW_JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "JUCE source not found in ${QUILLVIEW_JUCE_DIR}: run scripts/bootstrap.sh first")
endif()

add_subdirectory("${QUILLVIEW_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
