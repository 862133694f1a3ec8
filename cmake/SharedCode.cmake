# JUCE's feature switches, the same for every target that compiles JUCE: no web
# browser or curl, no bundled FLAC/Ogg (Debian strips them), no start-up splash
# (it would cover the editor's corner; the GPL licence allows it off).
function(pivor_juce_switches target scope)
    target_compile_definitions(${target} ${scope}
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_VST3_CAN_REPLACE_VST2=0)
endfunction()

# Warnings for the project's own sources only: the shared-code target also compiles
# JUCE's module sources, whose warnings are not ours to fix.
function(pivor_warnings_for_own_sources target)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
        if(source MATCHES "\\.(c|cpp)$" AND NOT source MATCHES "juce_|JuceLibraryCode|BinaryData")
            set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
                -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wunused -Wno-missing-field-initializers)
        endif()
    endforeach()
endfunction()

# Tests, benchmarks and tools link the plug-in's shared-code library, which already
# holds the compiled JUCE modules, and take its include paths and definitions from it.
# Linking the JUCE module targets again would compile JUCE a second time.
function(pivor_use_shared_code target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Pivor,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Pivor,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE Pivor)
    pivor_warnings_for_own_sources(${target})
endfunction()
