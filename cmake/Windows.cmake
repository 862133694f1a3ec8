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

# --- The installer and the portable zip ----------------------------------------------
# Built by scripts/windows/build.sh (targets pivor-setup and pivor-portable-zip) into
# packages/ of the build folder; tests/windows/ reads both paths from here.
#   Pivor-<version>-win64-setup.exe     NSIS, per machine: the app in Program Files, the
#                                       VST3 in Common Files\VST3, Start menu, uninstaller
#   Pivor-<version>-win64-portable.zip  the same files to put in place by hand
# The host's makensis (Debian's nsis) runs on this machine, like juceaide.
find_program(PIVOR_MAKENSIS makensis REQUIRED)
get_target_property(PIVOR_COMPANY Pivor JUCE_COMPANY_NAME)
get_target_property(PIVOR_PRODUCT Pivor JUCE_PRODUCT_NAME)
# The icon JUCE made from resources/icon.png for the app, at configure time.
get_target_property(PIVOR_ICON_ICO Pivor JUCE_ICON_FILE)
get_target_property(PIVOR_VST3_BUNDLE Pivor_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
set(PIVOR_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
# The numeric version for the setup's version block, as for the app's (x.y -> x.y.0.0).
set(PIVOR_VERSION_DOTS "${PIVOR_RC_VERSION_DOTS}")

set(packages "${CMAKE_BINARY_DIR}/packages")
set(PIVOR_SETUP_EXE "${packages}/${PIVOR_PRODUCT}-${PROJECT_VERSION}-win64-setup.exe")
set(PIVOR_PORTABLE_ZIP "${packages}/${PIVOR_PRODUCT}-${PROJECT_VERSION}-win64-portable.zip")

# The script takes the names and version as CMake variables (@...@) and the app's path
# as a generator expression, resolved when the build files are written.
set(installer_dir "${CMAKE_BINARY_DIR}/installer")
configure_file(packaging/windows/pivor-setup.nsi.in "${installer_dir}/pivor-setup.nsi.configured" @ONLY)
file(GENERATE OUTPUT "${installer_dir}/pivor-setup.nsi" INPUT "${installer_dir}/pivor-setup.nsi.configured")
# -WX: a warning (a missing page string, an unused define) stops the build. -V2: only
# warnings and errors in the build log.
add_custom_command(OUTPUT "${PIVOR_SETUP_EXE}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${packages}"
    COMMAND "${PIVOR_MAKENSIS}" -V2 -WX "${installer_dir}/pivor-setup.nsi"
    DEPENDS Pivor_Standalone Pivor_VST3 "${installer_dir}/pivor-setup.nsi"
        "${PIVOR_LICENSE}" "${PIVOR_ICON_ICO}"
    COMMENT "Making the installer ${PIVOR_SETUP_EXE}"
    VERBATIM)
add_custom_target(pivor-setup DEPENDS "${PIVOR_SETUP_EXE}")

# The zip's four items, staged under their own names (the licence and the read-me with
# Windows line ends), then zipped by CMake itself: no zip program needed.
set(portable "${CMAKE_BINARY_DIR}/portable")
configure_file(packaging/windows/README.txt.in "${installer_dir}/README.txt" @ONLY NEWLINE_STYLE WIN32)
get_filename_component(bundle_name "${PIVOR_VST3_BUNDLE}" NAME)
set(portable_items "${PIVOR_PRODUCT}.exe" "${bundle_name}" LICENSE.txt README.txt)
add_custom_command(OUTPUT "${PIVOR_PORTABLE_ZIP}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${portable}" "${PIVOR_PORTABLE_ZIP}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${portable}" "${packages}"
    COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:Pivor_Standalone>" "${portable}/${PIVOR_PRODUCT}.exe"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${PIVOR_VST3_BUNDLE}" "${portable}/${bundle_name}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PIVOR_LICENSE}" "${portable}/LICENSE.txt"
    COMMAND "${CMAKE_COMMAND}" -E copy "${installer_dir}/README.txt" "${portable}/README.txt"
    COMMAND "${CMAKE_COMMAND}" -E chdir "${portable}"
        "${CMAKE_COMMAND}" -E tar cf "${PIVOR_PORTABLE_ZIP}" --format=zip ${portable_items}
    DEPENDS Pivor_Standalone Pivor_VST3 "${PIVOR_LICENSE}" "${installer_dir}/README.txt"
    COMMENT "Making the portable zip ${PIVOR_PORTABLE_ZIP}"
    VERBATIM)
add_custom_target(pivor-portable-zip DEPENDS "${PIVOR_PORTABLE_ZIP}")
