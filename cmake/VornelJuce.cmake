# One compiled copy of the JUCE modules, linked by every plug-in and by the tests.
# Every target that links it must see the same JUCE configuration, so the macros live here.
set(VORNEL_JUCE_CONFIG
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

# name: the library target; HOST: also build JUCE's plug-in hosting (for the test harness and the render tool).
function(vornel_add_juce_library name)
    cmake_parse_arguments(ARG "HOST" "" "" ${ARGN})
    add_library(${name} STATIC)
    target_link_libraries(${name}
        PRIVATE
            juce::juce_audio_utils
            juce::juce_audio_processors
            juce::juce_audio_formats
            juce::juce_gui_extra
        PUBLIC
            juce::juce_recommended_config_flags
            juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_compile_definitions(${name} PUBLIC ${VORNEL_JUCE_CONFIG})
    if(ARG_HOST)
        target_compile_definitions(${name} PUBLIC JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1)
    endif()
    # Re-export what the modules' users need without compiling the modules into them again; as
    # system headers, so that what JUCE's headers warn of stays out of our builds' output.
    target_include_directories(${name} SYSTEM INTERFACE
        $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    vornel_quiet_juce_sources(${name})
    target_compile_definitions(${name} INTERFACE
        $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endfunction()
