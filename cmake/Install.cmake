# Installed layout: the app in bin/, the plug-in bundles in lib/vst3 and lib/lv2 (where
# Linux hosts look under /usr and /usr/local), the desktop entry and icon in share/.
include(GNUInstallDirs)

set(PIVOR_VST3_INSTALL_DIR "lib/vst3" CACHE STRING "Where the VST3 bundle is installed (relative to the prefix, or absolute)")
set(PIVOR_LV2_INSTALL_DIR "lib/lv2" CACHE STRING "Where the LV2 bundle is installed (relative to the prefix, or absolute)")

install(TARGETS Pivor_Standalone RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT app)
install(FILES packaging/pivor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT app)
install(FILES resources/icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/512x512/apps RENAME pivor.png COMPONENT app)

foreach(format VST3 LV2)
    get_target_property(bundle Pivor_${format} JUCE_PLUGIN_ARTEFACT_FILE)
    install(DIRECTORY "${bundle}" DESTINATION "${PIVOR_${format}_INSTALL_DIR}" USE_SOURCE_PERMISSIONS COMPONENT plugins)
endforeach()
