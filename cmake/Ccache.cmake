# Routes compilation through ccache when it is installed: a JUCE build is minutes on two cores.
find_program(QUILLVIEW_CCACHE ccache)
if(QUILLVIEW_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${QUILLVIEW_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${QUILLVIEW_CCACHE}")
endif()
