# Installed layout: the app in bin/, the plug-in bundles in lib/vst3 and lib/lv2 and
# Pivor.clap in lib/clap (where Linux hosts look under /usr and /usr/local), the desktop
# entry and icon in share/.
include(GNUInstallDirs)

install(TARGETS Pivor_Standalone RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT app)
install(FILES packaging/pivor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT app)
install(FILES resources/icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/512x512/apps RENAME pivor.png COMPONENT app)

# The plug-ins, and the same again for one user only: `cmake --install build --component
# user-plugins` copies them into ~/.vst3, ~/.lv2 and ~/.clap (HOME is read when installing).
foreach(format IN ITEMS VST3 LV2)
    get_target_property(bundle Pivor_${format} JUCE_PLUGIN_ARTEFACT_FILE)
    string(TOLOWER "${format}" folder)
    install(DIRECTORY "${bundle}" DESTINATION "lib/${folder}" USE_SOURCE_PERMISSIONS COMPONENT plugins)
    install(CODE "file(INSTALL \"${bundle}\" DESTINATION \"\$ENV{HOME}/.${folder}\" USE_SOURCE_PERMISSIONS)"
            COMPONENT user-plugins EXCLUDE_FROM_ALL)
endforeach()
install(TARGETS Pivor_CLAP LIBRARY DESTINATION lib/clap COMPONENT plugins)
install(CODE "file(INSTALL \"$<TARGET_FILE:Pivor_CLAP>\" DESTINATION \"\$ENV{HOME}/.clap\" USE_SOURCE_PERMISSIONS)"
        COMPONENT user-plugins EXCLUDE_FROM_ALL)

# What a Debian user expects beside the programs: the licences, the changes and the
# manual pages (pivor-render's made from its --help by help2man), compressed as Debian
# does, without time stamps.
set(PIVOR_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/pivor")
set(generated_docs "${CMAKE_BINARY_DIR}/packaging")
pivor_command_running(pivor-render pivor_render_run)
configure_file(packaging/man/Pivor.1 "${generated_docs}/Pivor.1" @ONLY)
add_custom_command(
    OUTPUT "${generated_docs}/changelog.gz" "${generated_docs}/Pivor.1.gz" "${generated_docs}/pivor-render.1.gz"
    COMMAND gzip -9n -c "${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/changelog" > "${generated_docs}/changelog.gz"
    COMMAND gzip -9n -c "${generated_docs}/Pivor.1" > "${generated_docs}/Pivor.1.gz"
    COMMAND help2man --no-info --no-discard-stderr --section 1
            --name "run audio files through the Pivor waveshaping distortion"
            --output "${generated_docs}/pivor-render.1" "${pivor_render_run}"
    COMMAND gzip -9n -f "${generated_docs}/pivor-render.1"
    DEPENDS packaging/debian/changelog "${generated_docs}/Pivor.1" pivor-render
    VERBATIM)
add_custom_target(pivor-package-docs ALL
    DEPENDS "${generated_docs}/changelog.gz" "${generated_docs}/Pivor.1.gz" "${generated_docs}/pivor-render.1.gz")
install(FILES packaging/debian/copyright "${generated_docs}/changelog.gz" DESTINATION "${PIVOR_DOC_DIR}" COMPONENT app)
install(FILES "${generated_docs}/Pivor.1.gz" "${generated_docs}/pivor-render.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT app)

# A Debian package of the same layout: build/pivor_0.1_amd64.deb with `cpack` in the
# build folder. dpkg-shlibdeps works out the library dependencies; JACK is only
# recommended since the app opens libjack at run time when it is there.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pivor)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Osvane")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo waveshaping distortion (standalone app, VST3, LV2 and CLAP)")
set(CPACK_PACKAGE_DESCRIPTION "Pivor folds each sample through a sine and saturates it through tanh, in one of
two orders, with input and output gain and a bypass switch. It comes as a
standalone JACK/ALSA application and as VST3, LV2 and CLAP plug-ins.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package carries no debugging symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Osvane <pivor@osvane.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_LICENSE "GPL-3+")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PIVOR_MAKER_URL}")
# A cross build packs for the machine it builds for (CPack would ask dpkg, which
# answers for the build machine): pivor_0.1_arm64.deb.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR MATCHES "aarch64|arm64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()

# The package statically contains Debian's JUCE sources, which Debian records in a
# Built-Using field. CPack has no variable for it, nor strips the bundles' binaries, so
# a post-build step finishes the package.
execute_process(COMMAND dpkg-query -W "-f=\${source:Package} (= \${source:Version})" juce-modules-source
                OUTPUT_VARIABLE PIVOR_BUILT_USING ERROR_QUIET)
if(NOT PIVOR_BUILT_USING)
    set(PIVOR_BUILT_USING "juce")
endif()
configure_file(packaging/finish-package.cmake.in "${CMAKE_BINARY_DIR}/finish-package.cmake" @ONLY)
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_BINARY_DIR}/finish-package.cmake")

include(CPack)
