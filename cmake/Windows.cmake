# Windows-only parts of the build (cross-built with mingw-w64 on Linux).
# scripts/windows/build.sh configures with cmake/mingw-w64-x86_64.cmake and fills
# PIVOR_WINDOWS_DEPS with static libjpeg and libpng first.

# --- Image and compression libraries -------------------------------------------------
# Debian's JUCE leaves out its bundled zlib, libpng and libjpeg and expects the system's;
# on Linux its CMake code links them through pkg-config, for Windows it links nothing.
# Static archives only, so that the app and the plug-in need no DLLs of their own.
set(PIVOR_WINDOWS_DEPS "$ENV{PIVOR_WINDOWS_DEPS}" CACHE PATH
    "Prefix holding the static mingw builds of libjpeg and libpng")
if(NOT PIVOR_WINDOWS_DEPS)
    set(PIVOR_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH
        "Prefix holding the static mingw builds of libjpeg and libpng" FORCE)
endif()

find_path(PIVOR_JPEG_INCLUDE_DIR jpegint.h PATHS "${PIVOR_WINDOWS_DEPS}/include"
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_library(PIVOR_JPEG_LIBRARY NAMES libjpeg.a PATHS "${PIVOR_WINDOWS_DEPS}/lib"
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_library(PIVOR_PNG_LIBRARY NAMES libpng16.a PATHS "${PIVOR_WINDOWS_DEPS}/lib"
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
# From libz-mingw-w64-dev in the mingw sysroot; the archive, not the DLL's import library.
find_library(PIVOR_ZLIB_LIBRARY NAMES libz.a REQUIRED)

target_include_directories(Pivor PRIVATE "${PIVOR_JPEG_INCLUDE_DIR}")
# PUBLIC: the app and the plug-in link the shared-code archive, which needs these after it.
target_link_libraries(Pivor PUBLIC "${PIVOR_PNG_LIBRARY}" "${PIVOR_JPEG_LIBRARY}" "${PIVOR_ZLIB_LIBRARY}")

# --- Version block and manifest of Pivor.exe ----------------------------------------
# JUCE writes resources.rc for the app with a version block and the icons. Its block
# reports product version 0.0.0.0 and it embeds no manifest, so it is told to read the
# project's own block instead (its hook JUCE_USER_DEFINED_RC_FILE); the icons stay JUCE's.
get_target_property(PIVOR_RC_COMPANY Pivor JUCE_COMPANY_NAME)
get_target_property(PIVOR_RC_PRODUCT Pivor JUCE_PRODUCT_NAME)
get_target_property(PIVOR_RC_VERSION Pivor JUCE_VERSION)
# "0.1" -> 0,1,0,0 for the fixed (numeric) versions, 0.1.0.0 for the manifest.
string(REPLACE "." ";" version_parts "${PIVOR_RC_VERSION}")
list(APPEND version_parts 0 0 0 0)
list(SUBLIST version_parts 0 4 version_parts)
list(JOIN version_parts "," PIVOR_RC_VERSION_COMMAS)
list(JOIN version_parts "." PIVOR_RC_VERSION_DOTS)

set(rc_dir "${CMAKE_BINARY_DIR}/pivor-rc")
configure_file(packaging/windows/Pivor.manifest.in "${rc_dir}/Pivor.manifest" @ONLY)
set(PIVOR_RC_MANIFEST "Pivor.manifest") # found through the include path below
configure_file(packaging/windows/pivor-version.rc.in "${rc_dir}/pivor-version.rc" @ONLY)

# Only the resource compiler sees these. windres hands definitions on to the
# preprocessor through a shell, which strips one more level of quotes than a compiler
# sees: the backslashes keep the quotes that #include needs. A bare file name (found
# through the include path) keeps spaces in the build path away from that shell.
target_include_directories(Pivor_Standalone PRIVATE $<$<COMPILE_LANGUAGE:RC>:${rc_dir}>)
target_compile_definitions(Pivor_Standalone PRIVATE
    $<$<COMPILE_LANGUAGE:RC>:JUCE_USER_DEFINED_RC_FILE=\\\"pivor-version.rc\\\">)
get_target_property(juce_generated Pivor JUCE_GENERATED_SOURCES_DIRECTORY)
set_source_files_properties("${juce_generated}/resources.rc" TARGET_DIRECTORY Pivor_Standalone
    PROPERTIES OBJECT_DEPENDS "${rc_dir}/pivor-version.rc;${rc_dir}/Pivor.manifest")

# Release builds ship without symbols: half the size (12 MB to 7 MB for the app).
foreach(target Pivor_Standalone Pivor_VST3)
    target_link_options(${target} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
endforeach()

# --- The VST3 bundle's folder icon ---------------------------------------------------
# After linking the plug-in, JUCE marks the bundle's desktop.ini and folder with the
# Windows command `attrib +s` so Explorer shows Plugin.ico. A Linux host has no attrib
# and nothing to mark, so the plug-in's custom commands run with a do-nothing attrib
# first on PATH.
set(host_tools "${CMAKE_BINARY_DIR}/host-tools")
set(exec_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(WRITE "${host_tools}/attrib"
    "#!/bin/sh\n# Stand-in for Windows' attrib on the Linux build host: nothing to mark here.\nexit 0\n")
file(WRITE "${host_tools}/with-host-tools"
    "#!/bin/sh\n# Runs a build command with the stand-ins beside this script first on PATH.\n"
    "PATH=\"$(dirname \"$0\"):$PATH\" exec \"$@\"\n")
file(CHMOD "${host_tools}/attrib" "${host_tools}/with-host-tools" PERMISSIONS ${exec_permissions})
set_property(TARGET Pivor_VST3 PROPERTY RULE_LAUNCH_CUSTOM "${host_tools}/with-host-tools")
