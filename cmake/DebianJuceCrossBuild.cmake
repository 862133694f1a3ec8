# For the cross toolchains: Debian installs JUCE's CMake package under the build
# machine's multiarch folder, outside the target's libraries. It is only CMake code plus
# the native juceaide tool, which a cross build runs on the build machine, so packages
# may be found there too.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
if(NOT DEFINED JUCE_DIR)
    file(GLOB juce_dirs /usr/lib/x86_64-linux-gnu/cmake/JUCE-*)
    if(juce_dirs)
        list(GET juce_dirs -1 juce_dir)
        set(JUCE_DIR "${juce_dir}" CACHE PATH "Debian's JUCE CMake package")
    endif()
endif()
