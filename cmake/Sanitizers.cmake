# A ThreadSanitizer build of the analysis engine and its concurrency test. It compiles its own
# copy of the few JUCE modules the engine needs, with -fsanitize=thread throughout.
option(QUILLVIEW_BUILD_TSAN "Build the ThreadSanitizer test of the analysis engine" ON)
if(NOT QUILLVIEW_BUILD_TSAN OR NOT QUILLVIEW_BUILD_TESTS)
    return()
endif()

add_executable(QuillviewTsanTests
    tests/tsan/TsanMain.cpp
    tests/tsan/SpectrumAnalyzerConcurrencyTest.cpp
    plugin/SpectrumAnalyzer.cpp)
target_include_directories(QuillviewTsanTests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
target_compile_definitions(QuillviewTsanTests PRIVATE
    JUCE_DSP_USE_STATIC_FFTW=1
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_STANDALONE_APPLICATION=1)
target_compile_options(QuillviewTsanTests PRIVATE -fsanitize=thread -g -O1)
target_link_options(QuillviewTsanTests PRIVATE -fsanitize=thread)
target_link_libraries(QuillviewTsanTests PRIVATE
    juce::juce_dsp
    Quillview::fftw3f
    GTest::gtest)
add_test(NAME QuillviewTsanTests COMMAND QuillviewTsanTests)
set_tests_properties(QuillviewTsanTests PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1")
