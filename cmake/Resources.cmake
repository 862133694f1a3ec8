# Fonts and images compiled into the program, addressed in code as BinaryData::<name>
# ("Pivor Skin.png" becomes BinaryData::Pivor_Skin_png).
juce_add_binary_data(PivorBinaryData
    NAMESPACE BinaryData
    HEADER_NAME BinaryData.h
    SOURCES
        "${CMAKE_CURRENT_SOURCE_DIR}/resources/BAHNSCHRIFT.TTF"
        "${CMAKE_CURRENT_SOURCE_DIR}/resources/LEDCALCULATOR.TTF"
        "${CMAKE_CURRENT_SOURCE_DIR}/resources/Pivor Skin.png"
        "${CMAKE_CURRENT_SOURCE_DIR}/resources/casinomodeskin.png"
        "${CMAKE_CURRENT_SOURCE_DIR}/resources/fishslot.png"
        "${CMAKE_CURRENT_SOURCE_DIR}/resources/horseslot.png"
        "${CMAKE_CURRENT_SOURCE_DIR}/resources/roosterslot.png")
set_target_properties(PivorBinaryData PROPERTIES POSITION_INDEPENDENT_CODE ON)

set(PIVOR_ICON "${CMAKE_CURRENT_SOURCE_DIR}/resources/icon.png")
