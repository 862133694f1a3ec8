# Cross toolchain for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix).
# Used for the Windows app and VST3 and for the static libjpeg/libpng they link:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
# scripts/windows/build.sh does all of that in one go.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PIVOR_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix flavour: JUCE uses std::thread and std::mutex, which the win32 flavour lacks.
set(CMAKE_C_COMPILER ${PIVOR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PIVOR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PIVOR_MINGW_TRIPLE}-windres)

# Libraries and headers come from the mingw sysroot (zlib from libz-mingw-w64-dev);
# cmake/Windows.cmake adds the prefix that build.sh fills with libjpeg and libpng.
set(CMAKE_FIND_ROOT_PATH /usr/${PIVOR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
include(${CMAKE_CURRENT_LIST_DIR}/DebianJuceCrossBuild.cmake)

# Link the C/C++ runtimes and winpthread statically: Windows (and wine) has no
# libstdc++/libgcc/libwinpthread DLLs, and the binaries must run on their own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
