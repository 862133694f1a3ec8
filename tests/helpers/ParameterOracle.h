#pragma once

// The parameters as hosts must see them, written out by hand: the independent
// statement that the program's own parameter table is checked against.
struct OracleParameter
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
};

inline constexpr OracleParameter oracleParameters[] = {
    {"dissl", "Drive", 1.0f, 10.0f, 1.0f},
    {"amp", "Input", 0.0f, 1.75f, 0.88f},
    {"make", "Output", 0.0f, 1.0f, 1.0f},
    {"d3", "FM", 1.0f, 18.0f, 1.0f},
    {"button", "Algo", 0.0f, 1.0f, 0.0f},
    {"bypass", "Bypass", 0.0f, 1.0f, 0.0f},
};
