# Google Benchmark programs under bench/, built with everything else and run on demand
# (scripts/bench.sh); each reports its figures against a baseline measured in the same run.
option(QUILLVIEW_BUILD_BENCHMARKS "Build the benchmarks" ON)
if(NOT QUILLVIEW_BUILD_BENCHMARKS)
    return()
endif()

find_package(benchmark REQUIRED)

file(GLOB QUILLVIEW_BENCH_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp")

add_executable(QuillviewBenchmarks ${QUILLVIEW_BENCH_SOURCES})
target_include_directories(QuillviewBenchmarks PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}"
    $<TARGET_PROPERTY:Quillview,INCLUDE_DIRECTORIES>)
target_compile_definitions(QuillviewBenchmarks PRIVATE
    $<TARGET_PROPERTY:Quillview,COMPILE_DEFINITIONS>
    QUILLVIEW_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures")
find_package(X11 REQUIRED)
target_link_libraries(QuillviewBenchmarks PRIVATE Quillview benchmark::benchmark X11::X11)
