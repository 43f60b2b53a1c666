# Warnings for our own sources only: JUCE's sources would drown them.
function(vornel_warnings target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    endif()
endfunction()

# Targets that compile JUCE's own sources: clang warns of deprecations in them (GCC does not), which
# are JUCE's to fix; the flag keeps them out of the output without changing GCC's builds.
function(vornel_quiet_juce_sources target)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:Clang>:-w>)
endfunction()
