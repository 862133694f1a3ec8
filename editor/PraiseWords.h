#pragma once

// The burst of praise when all four read-outs show 69: words drawn at random from here.
inline constexpr const char* praiseWords[] = {"NICE!!",
                                              "WOW!!",
                                              "INCREDIBLE!",
                                              "OUTSTANDING!",
                                              "PROFOUND!",
                                              "BRAVO!",
                                              "SUPER",
                                              "SICK!",
                                              "FUCK YA!",
                                              "YESSS!",
                                              "WOOOOOO!",
                                              "FUCK BITCHES!!",
                                              "MINT!!",
                                              "AMAZING!",
                                              "WONDERFUL!",
                                              "SPECTACULAR!",
                                              "FANTASTIC!",
                                              "REMARKABLE!"};
