# Cross toolchain for Linux on arm64 with Debian's crossbuild-essential-arm64 and the
# arm64 (multiarch) -dev packages: Raspberry Pi boards, pedalboards, ARM laptops.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake ...
# scripts/arm64/build.sh does all of that in one go.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(PIVOR_ARM64_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${PIVOR_ARM64_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${PIVOR_ARM64_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${PIVOR_ARM64_TRIPLE})

# Multiarch: the arm64 headers and libraries live beside the build machine's, under
# /usr/include and /usr/lib/aarch64-linux-gnu, and pkg-config must read only theirs.
set(CMAKE_FIND_ROOT_PATH /usr/${PIVOR_ARM64_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${PIVOR_ARM64_TRIPLE}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
include(${CMAKE_CURRENT_LIST_DIR}/DebianJuceCrossBuild.cmake)

# Programs built here run under qemu-user on the build machine: the metadata writer
# during the build, the tests' listing and the tests themselves. With Debian's arm64
# C library installed (multiarch), qemu finds arm64's dynamic loader and libraries
# where Debian puts them; binfmt is not needed.
find_program(PIVOR_QEMU qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${PIVOR_QEMU}")
