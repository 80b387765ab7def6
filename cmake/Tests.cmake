# The test binaries, run by CTest under Xvfb:
#  - QuillviewTests links the plug-in's shared code, so nothing of the product compiles twice;
#  - QuillviewHostTests is a small host of its own (JUCE with plug-in hosting switched on) that
#    loads the built VST3 and LV2 bundles from disk, as a DAW does.
option(QUILLVIEW_BUILD_TESTS "Build the tests" ON)
if(NOT QUILLVIEW_BUILD_TESTS)
    return()
endif()

enable_testing()
find_package(GTest REQUIRED)
find_package(X11 REQUIRED)

file(GLOB_RECURSE QUILLVIEW_UNIT_TEST_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/plugin/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/model/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/display/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/controls/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/annotation/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/sidebars/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/editor/*.cpp")

add_executable(QuillviewTests
    tests/support/TestMain.cpp
    tests/support/AllocationCounter.cpp
    ${QUILLVIEW_UNIT_TEST_SOURCES})
target_include_directories(QuillviewTests PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}"
    $<TARGET_PROPERTY:Quillview,INCLUDE_DIRECTORIES>)
target_compile_definitions(QuillviewTests PRIVATE
    $<TARGET_PROPERTY:Quillview,COMPILE_DEFINITIONS>
    QUILLVIEW_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures")
target_link_libraries(QuillviewTests PRIVATE Quillview GTest::gtest X11::X11)
add_test(NAME QuillviewTests COMMAND QuillviewTests)
# The session tests leave the states they make here, as the fuzzer's seed corpus.
set(QUILLVIEW_FUZZ_SEEDS "${CMAKE_BINARY_DIR}/fuzz-seeds")
set_tests_properties(QuillviewTests PROPERTIES ENVIRONMENT "QUILLVIEW_FUZZ_SEEDS=${QUILLVIEW_FUZZ_SEEDS}")

# The host: its own copy of JUCE's hosting modules, built with VST3 and LV2 hosting.
add_executable(QuillviewHostTests
    tests/support/TestMain.cpp
    tests/host/HostedPluginTest.cpp
    tests/host/WindowCostTest.cpp)
target_include_directories(QuillviewHostTests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
target_compile_definitions(QuillviewHostTests PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_STANDALONE_APPLICATION=1
    QUILLVIEW_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures"
    QUILLVIEW_VST3_BUNDLE="$<TARGET_GENEX_EVAL:Quillview_VST3,$<TARGET_PROPERTY:Quillview_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
    QUILLVIEW_LV2_BUNDLE="$<TARGET_GENEX_EVAL:Quillview_LV2,$<TARGET_PROPERTY:Quillview_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>")
target_link_libraries(QuillviewHostTests PRIVATE
    juce::juce_audio_processors
    juce::juce_recommended_config_flags
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS   # Debian's JUCE links the system libpng and libjpeg
    GTest::gtest
    X11::X11)
add_dependencies(QuillviewHostTests Quillview_VST3 Quillview_LV2)
add_test(NAME QuillviewHostTests COMMAND QuillviewHostTests)

# The fuzzer comes from its own clang build tree (see cmake/Fuzzing.cmake); when it has been
# built, CTest runs it from a fixed seed over the committed corpus (about a minute).
set(QUILLVIEW_STATE_FUZZER "${CMAKE_SOURCE_DIR}/build-fuzz/QuillviewStateFuzzer" CACHE FILEPATH "Session-state fuzzer binary")
if(EXISTS "${QUILLVIEW_STATE_FUZZER}")
    add_test(NAME QuillviewStateFuzz
             COMMAND "${CMAKE_SOURCE_DIR}/scripts/fuzz-state.sh" "${QUILLVIEW_STATE_FUZZER}" 40000 -max_total_time=240)
    set_tests_properties(QuillviewStateFuzz PROPERTIES TIMEOUT 300 WORKING_DIRECTORY "${CMAKE_BINARY_DIR}")
endif()

# The spectrum file reader's fuzzer, from the same clang tree: a fixed seed over its committed
# corpus and every file it ever flagged (about a minute).
set(QUILLVIEW_SPECTRUM_FILE_FUZZER "${CMAKE_SOURCE_DIR}/build-fuzz/QuillviewSpectrumFileFuzzer" CACHE FILEPATH "Spectrum file fuzzer binary")
if(EXISTS "${QUILLVIEW_SPECTRUM_FILE_FUZZER}")
    add_test(NAME QuillviewSpectrumFileFuzz
             COMMAND "${CMAKE_SOURCE_DIR}/scripts/fuzz-spectrum-file.sh" "${QUILLVIEW_SPECTRUM_FILE_FUZZER}" 2000000 -max_total_time=60)
    set_tests_properties(QuillviewSpectrumFileFuzz PROPERTIES TIMEOUT 120 WORKING_DIRECTORY "${CMAKE_BINARY_DIR}")
endif()
