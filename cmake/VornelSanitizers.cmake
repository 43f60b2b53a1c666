# Newer clang rejects a constructor template in JUCE 7.0.5's juce_AudioPluginInstance.h that can
# never be instantiated (its body is checked at definition); parsing template bodies only when
# they are used lets such a clang compile JUCE.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    include(CheckCXXSourceCompiles)
    check_cxx_source_compiles([[
        struct Base { Base (int); };
        struct Derived : Base { template <int n> Derived (const short list[n][2]) : Base (list) {} };
        int main() { return 0; }]] VORNEL_CLANG_ACCEPTS_JUCE_TEMPLATES)
    if(NOT VORNEL_CLANG_ACCEPTS_JUCE_TEMPLATES)
        add_compile_options(-fdelayed-template-parsing)
    endif()
endif()

# A sanitizer build is a separate build folder (scripts/sanitize.sh); every target in it, JUCE
# included, gets the flags. VORNEL_SANITIZER tells the tests which sanitizer owns malloc and the
# locks, so that their own allocation probe stands aside.
if(VORNEL_SANITIZE STREQUAL "address")
    # Function-type checks stay recoverable, so that tests/rt/ubsan.supp can leave out JUCE's
    # bundled C libraries; UBSAN_OPTIONS=halt_on_error=1 stops at every other report.
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
                        -fsanitize-recover=function)
    add_link_options(-fsanitize=address,undefined)
    add_compile_definitions(VORNEL_SANITIZER=1)
elseif(VORNEL_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
    add_compile_definitions(VORNEL_SANITIZER=2)
elseif(VORNEL_SANITIZE STREQUAL "realtime")
    add_compile_options(-fsanitize=realtime)
    add_link_options(-fsanitize=realtime)
    add_compile_definitions(VORNEL_SANITIZER=3 VORNEL_REALTIME_SANITIZER=1)
elseif(VORNEL_SANITIZE)
    message(FATAL_ERROR "VORNEL_SANITIZE must be address, thread or realtime, not ${VORNEL_SANITIZE}")
endif()

if(VORNEL_SANITIZE)
    # Source lines in the reports, at little cost in build time.
    add_compile_options(-gline-tables-only)

    # The plug-in modules take the sanitizer's runtime from the program that loads them (the
    # sanitizer exports it from there), so their link must allow the symbols it leaves open; JUCE
    # links them with --no-undefined. Applied once every plug-in exists.
    function(_vornel_let_modules_use_the_host_runtime)
        get_property(plugins GLOBAL PROPERTY VORNEL_PLUGINS)
        foreach(plugin IN LISTS plugins)
            foreach(module IN ITEMS ${plugin}_VST3 ${plugin}_LV2)
                if(TARGET ${module})
                    target_link_options(${module} PRIVATE -Wl,-z,undefs)
                endif()
            endforeach()
        endforeach()
    endfunction()
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _vornel_let_modules_use_the_host_runtime)
endif()

# Coverage for libFuzzer in every object; only the fuzz programs link the fuzzer's main.
if(VORNEL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "VORNEL_FUZZ needs clang")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
