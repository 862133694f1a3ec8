# Installed layout: the app in bin/, the plug-in bundles in lib/vst3 and lib/lv2 (where
# Linux hosts look under /usr and /usr/local), the desktop entry and icon in share/.
include(GNUInstallDirs)

install(TARGETS Pivor_Standalone RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT app)
install(FILES packaging/pivor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT app)
install(FILES resources/icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/512x512/apps RENAME pivor.png COMPONENT app)

# The bundles, and the same again for one user only: `cmake --install build --component
# user-plugins` copies them into ~/.vst3 and ~/.lv2 (HOME is read when installing).
foreach(format IN ITEMS VST3 LV2)
    get_target_property(bundle Pivor_${format} JUCE_PLUGIN_ARTEFACT_FILE)
    string(TOLOWER "${format}" folder)
    install(DIRECTORY "${bundle}" DESTINATION "lib/${folder}" USE_SOURCE_PERMISSIONS COMPONENT plugins)
    install(CODE "file(INSTALL \"${bundle}\" DESTINATION \"\$ENV{HOME}/.${folder}\" USE_SOURCE_PERMISSIONS)"
            COMPONENT user-plugins EXCLUDE_FROM_ALL)
endforeach()

# A Debian package of the same layout: build/pivor_0.1_amd64.deb with `cpack` in the
# build folder. dpkg-shlibdeps works out the library dependencies; JACK is only
# recommended since the app opens libjack at run time when it is there.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pivor)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Osvane")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo waveshaping distortion (standalone app, VST3 and LV2)")
set(CPACK_PACKAGE_DESCRIPTION "Pivor folds each sample through a sine and saturates it through tanh, in one of
two orders, with input and output gain and a bypass switch. It comes as a
standalone JACK/ALSA application and as VST3 and LV2 plug-ins.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Osvane <pivor@osvane.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_LICENSE "GPL-3+")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PIVOR_MAKER_URL}")

# The package statically contains Debian's JUCE sources, which Debian records in a
# Built-Using field. CPack has no variable for it, so the finished package gets it
# added by a post-build step.
execute_process(COMMAND dpkg-query -W "-f=\${source:Package} (= \${source:Version})" juce-modules-source
                OUTPUT_VARIABLE PIVOR_BUILT_USING ERROR_QUIET)
if(NOT PIVOR_BUILT_USING)
    set(PIVOR_BUILT_USING "juce")
endif()
configure_file(packaging/add-built-using.cmake.in "${CMAKE_BINARY_DIR}/add-built-using.cmake" @ONLY)
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_BINARY_DIR}/add-built-using.cmake")

include(CPack)
