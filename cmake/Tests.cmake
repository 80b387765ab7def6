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
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/render/*.cpp"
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
    tests/host/WindowCostTest.cpp
    tests/host/DisplayRefreshRate.cpp
    tests/host/PluginThreads.cpp)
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
    X11::X11
    X11::Xrandr
    X11::Xtst)
# The host stands in front of pthread_create to see which threads a plug-in starts.
target_link_options(QuillviewHostTests PRIVATE "LINKER:--export-dynamic-symbol=pthread_create")
target_link_libraries(QuillviewHostTests PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(QuillviewHostTests Quillview_VST3 Quillview_LV2)
add_test(NAME QuillviewHostTests COMMAND QuillviewHostTests)

# The fuzzers come from their own clang build tree (see cmake/Fuzzing.cmake); each one that has
# been built is run by CTest from a fixed seed over its committed corpus and every input it ever
# flagged, through its script, for at most `seconds`.
function(quillview_add_fuzz_test name binary script runs seconds)
    set(_path "${CMAKE_SOURCE_DIR}/build-fuzz/${binary}")
    if(EXISTS "${_path}")
        add_test(NAME ${name} COMMAND "${CMAKE_SOURCE_DIR}/scripts/${script}" "${_path}" ${runs} -max_total_time=${seconds})
        math(EXPR _timeout "${seconds} + 60")
        set_tests_properties(${name} PROPERTIES TIMEOUT ${_timeout} WORKING_DIRECTORY "${CMAKE_BINARY_DIR}")
    endif()
endfunction()

quillview_add_fuzz_test(QuillviewStateFuzz QuillviewStateFuzzer fuzz-state.sh 40000 240)
quillview_add_fuzz_test(QuillviewSpectrumFileFuzz QuillviewSpectrumFileFuzzer fuzz-spectrum-file.sh 5000000 60)
