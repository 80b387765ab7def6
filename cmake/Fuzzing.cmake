# The libFuzzer target for saved session states. It needs clang, so it lives in a build tree of
# its own (scripts/test.sh makes build-fuzz with -DQUILLVIEW_FUZZ=ON) and compiles its own copy
# of the processor and the JUCE modules it uses, instrumented for coverage and AddressSanitizer.
option(QUILLVIEW_FUZZ "Build the session-state fuzzer (needs clang)" OFF)
if(NOT QUILLVIEW_FUZZ)
    return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUILLVIEW_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

add_executable(QuillviewStateFuzzer tests/fuzz/StateFuzzer.cpp ${QUILLVIEW_SOURCES})
target_include_directories(QuillviewStateFuzzer PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
target_compile_definitions(QuillviewStateFuzzer PRIVATE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DSP_USE_STATIC_FFTW=1
    JUCE_STANDALONE_APPLICATION=1)
target_compile_options(QuillviewStateFuzzer PRIVATE -fsanitize=fuzzer,address -g -O1)
target_link_options(QuillviewStateFuzzer PRIVATE -fsanitize=fuzzer,address)
target_link_libraries(QuillviewStateFuzzer PRIVATE
    juce::juce_audio_processors
    juce::juce_dsp
    juce::juce_animation
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    Quillview::fftw3f)

# The spectrum file reader is plain C++: its fuzzer compiles it alone, so it builds in seconds.
add_executable(QuillviewSpectrumFileFuzzer tests/fuzz/SpectrumFileFuzzer.cpp model/SpectrumFileReader.cpp)
target_include_directories(QuillviewSpectrumFileFuzzer PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
target_compile_features(QuillviewSpectrumFileFuzzer PRIVATE cxx_std_20)
target_compile_options(QuillviewSpectrumFileFuzzer PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g -O1)
target_link_options(QuillviewSpectrumFileFuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
