# A ThreadSanitizer build of what runs on more than one thread, with its concurrency tests: the
# analysis engine, and the snapshot picture drawn with the paint helper. It compiles its own copy
# of the few JUCE modules they need, with -fsanitize=thread throughout.
option(QUILLVIEW_BUILD_TSAN "Build the ThreadSanitizer tests of the analysis engine and the snapshot picture" ON)
if(NOT QUILLVIEW_BUILD_TSAN OR NOT QUILLVIEW_BUILD_TESTS)
    return()
endif()

add_executable(QuillviewTsanTests
    tests/tsan/TsanMain.cpp
    tests/tsan/SpectrumAnalyzerConcurrencyTest.cpp
    tests/tsan/SnapshotLayerConcurrencyTest.cpp
    tests/tsan/HistoryConcurrencyTest.cpp
    tests/plugin/InstanceRegistryConcurrencyTest.cpp
    tests/render/PaintHelperTest.cpp
    plugin/SpectrumAnalyzer.cpp
    plugin/SpectrumOutlet.cpp
    plugin/SpectrumColumns.cpp
    plugin/SpectralTimelineCache.cpp
    plugin/SessionSpectrumRing.cpp
    plugin/InstanceRegistry.cpp
    render/PaintHelper.cpp
    render/SnapshotLayer.cpp
    render/CurveRasterizer.cpp
    render/SolidRectFill.cpp)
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
    juce::juce_graphics
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS   # Debian's JUCE links the system libpng and libjpeg
    Quillview::fftw3f
    GTest::gtest)
add_test(NAME QuillviewTsanTests COMMAND QuillviewTsanTests)
set_tests_properties(QuillviewTsanTests PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1")
