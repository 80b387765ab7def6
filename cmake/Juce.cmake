# Finds the JUCE 8.0.6 source that scripts/bootstrap.sh unpacks outside the repository
# (Debian's patched source package) and adds it to the build.
set(QUILLVIEW_JUCE_DIR "$ENV{HOME}/.cache/quillview/juce-8.0.6" CACHE PATH "JUCE 8.0.6 source tree")
if(DEFINED ENV{QUILLVIEW_CACHE} AND NOT EXISTS "${QUILLVIEW_JUCE_DIR}/CMakeLists.txt")
    set(QUILLVIEW_JUCE_DIR "$ENV{QUILLVIEW_CACHE}/juce-8.0.6" CACHE PATH "JUCE 8.0.6 source tree" FORCE)
endif()
if(NOT EXISTS "${QUILLVIEW_JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "JUCE source not found in ${QUILLVIEW_JUCE_DIR}: run scripts/bootstrap.sh first")
endif()

# The changes scripts/bootstrap.sh carries on top of JUCE (scripts/juce-patches): a tree without
# them builds a plug-in that behaves differently, so the build stops and names the patch.
function(quillview_require_juce_patch source marker patch)
    file(READ "${QUILLVIEW_JUCE_DIR}/modules/${source}" text)
    if(NOT text MATCHES "${marker}")
        message(FATAL_ERROR "JUCE in ${QUILLVIEW_JUCE_DIR} lacks scripts/juce-patches/${patch}: run scripts/bootstrap.sh")
    endif()
endfunction()

quillview_require_juce_patch(juce_audio_plugin_client/detail/juce_LinuxMessageThread.h "waitForEvents" message-thread-waits.patch)
quillview_require_juce_patch(juce_gui_basics/native/juce_Windowing_linux.cpp "vBlankListenerAdded" window-refresh-rests.patch)
quillview_require_juce_patch(juce_gui_basics/native/juce_Windowing_linux.cpp "An opaque window paints every pixel of the areas itself"
                             opaque-window-skips-clear.patch)
quillview_require_juce_patch(juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp "never a read through null"
                             lv2-unconnected-inputs.patch)

add_subdirectory("${QUILLVIEW_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
