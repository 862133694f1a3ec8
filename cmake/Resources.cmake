# Fonts and images compiled into the program, addressed in code as BinaryData::<name>
# ("Pivor Skin.png" becomes BinaryData::Pivor_Skin_png).
set(PIVOR_RESOURCES
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/BAHNSCHRIFT.TTF"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/LEDCALCULATOR.TTF"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/Pivor Skin.png"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/casinomodeskin.png"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/fishslot.png"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/horseslot.png"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/roosterslot.png"
    # The same pictures at twice the size, for scaled editors.
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/Pivor Skin@2x.png"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/casinomodeskin@2x.png"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/fishslot@2x.png"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/horseslot@2x.png"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/roosterslot@2x.png")
juce_add_binary_data(PivorBinaryData NAMESPACE BinaryData HEADER_NAME BinaryData.h SOURCES ${PIVOR_RESOURCES})
set_target_properties(PivorBinaryData PROPERTIES POSITION_INDEPENDENT_CODE ON)

# JUCE regenerates the data only when the list of files changes, not their contents;
# a redrawn image or a new font must reach the program too.
add_custom_command(
    OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_PivorBinaryData/JuceLibraryCode/BinaryData1.cpp"
    APPEND DEPENDS ${PIVOR_RESOURCES})

set(PIVOR_ICON "${CMAKE_CURRENT_SOURCE_DIR}/resources/icon.png")
