// The boards this program knows by their SMBIOS baseboard product string,
// written exactly as the boards report it (some end in blanks). Entry 0 is
// the value of a board that is not in the list.
#include "platform/dmi.h"

namespace morva {

// The position of an entry is the board number: FindMotherBoardType returns the index of the first
// equal string and DetectMotherBoard stores it in _MotherBoardType, so inserting or reordering
// entries renumbers the boards after them. The comparison covers the whole string, case and blanks
// included: "TD3M-M16" and "TD3M-M16 Series" are boards 56 and 57, and "S7TB-M4 " is found only
// with its one blank, because the second lookup with blanks removed can match only entries written
// without them. A new entry needs mother_board_type_len raised with it; a length larger than the
// list would leave null pointers that the search hands to strcmp.
const char* const mother_board_type[mother_board_type_len + 1] = {
    "No Support",
    "QT4B-D12",         // 1
    "QT4B-D4",          // 2
    "QT4B-E48",         // 3
    "QT4B-F16(R)",      // 4
    "QT4B-M2",          // 5
    "QT4B-M2(C)",       // 6
    "QT4B-M37",         // 7
    "QT4B-M4(C)",       // 8
    "QT4B-Q37",         // 9
    "QT4B-S2",          // 10
    "QT4B-S4",          // 11
    "QT4B-X8",          // 12
    "LRMW-D48",         // 13
    "LRMW-E32",         // 14
    "LRMW-F2",          // 15
    "LRMW-F37",         // 16
    "LRMW-F37 Series",  // 17
    "LRMW-S16 Series",  // 18
    "LRMW-X8",          // 19
    "HX2T-D12",         // 20
    "HX2T-D8  ",        // 21
    "HX2T-E2 Series",   // 22
    "HX2T-E2(C)",       // 23
    "HX2T-E48",         // 24
    "HX2T-F12",         // 25
    "HX2T-M2 Series",   // 26
    "HX2T-M37",         // 27
    "HX2T-M4",          // 28
    "HX2T-Q32",         // 29
    "HX2T-S2",          // 30
    "HX2T-S48(C)",      // 31
    "HX2T-X16",         // 32
    "S7TB-D12",         // 33
    "S7TB-E37+",        // 34
    "S7TB-E4",          // 35
    "S7TB-M4 ",         // 36
    "S7TB-M8 Series",   // 37
    "S7TB-S2",          // 38
    "VX5R-D16   ",      // 39
    "VX5R-E8",          // 40
    "VX5R-F12",         // 41
    "VX5R-M24(R)",      // 42
    "VX5R-Q2",          // 43
    "VX5R-Q32 Series",  // 44
    "VX5R-S2",          // 45
    "K9SR-E12(C)",      // 46
    "K9SR-F24",         // 47
    "K9SR-M37",         // 48
    "K9SR-M48",         // 49
    "K9SR-S48",         // 50
    "K9SR-X48 Series",  // 51
    "TD3M-D32 Series",  // 52
    "TD3M-D48",         // 53
    "TD3M-E12 ",        // 54
    "TD3M-F8",          // 55
    "TD3M-M16",         // 56
    "TD3M-M16 Series",  // 57
    "TD3M-M4 Series",   // 58
    "TD3M-Q16",         // 59
    "TD3M-S8",          // 60
    "TD3M-X2(C)",       // 61
    "TD3M-X32",         // 62
    "TD3M-X8",          // 63
    "RN8A-F32",         // 64
    "RN8A-M24",         // 65
    "RN8A-S16(C)",      // 66
    "RN8A-S2",          // 67
    "RN8A-X12(R)",      // 68
    "GP6L-F32",         // 69
    "GP6L-M24",         // 70
    "GP6L-Q24",         // 71
    "GP6L-Q8(C)",       // 72
    "GP6L-S24",         // 73
    "GP6L-S37 Series",  // 74
    "ZW2E-E2",          // 75
    "ZW2E-F2",          // 76
    "ZW2E-F8",          // 77
    "ZW2E-M12 Series",  // 78
    "MC7D-D8(R)",       // 79
    "MC7D-E12",         // 80
    "MC7D-E24",         // 81
    "MC7D-F2",          // 82
    "MC7D-F4",          // 83
    "MC7D-X37",         // 84
    "BF4N-M12 Series",  // 85
    "BF4N-Q2",          // 86
    "JL9X-D37",         // 87
    "JL9X-E2",          // 88
    "JL9X-E4",          // 89
    "JL9X-E8",          // 90
    "JL9X-F32",         // 91
    "JL9X-M16",         // 92
    "JL9X-M2",          // 93
    "JL9X-M32",         // 94
    "JL9X-M4(C)",       // 95
    "JL9X-S4",          // 96
    "JL9X-X48",         // 97
    "PT5S-E12(C)",      // 98
    "PT5S-Q16",         // 99
    "PT5S-X24",         // 100
    "WQ3H-D37",         // 101
    "WQ3H-E37",         // 102
    "WQ3H-E4",          // 103
    "WQ3H-E48",         // 104
    "WQ3H-F48",         // 105
    "WQ3H-Q48",         // 106
    "WQ3H-S48",         // 107
    "WQ3H-X16",         // 108
    "DS6K-F12",         // 109
    "DS6K-F16",         // 110
    "DS6K-F48(R)",      // 111
    "DS6K-F8",          // 112
    "DS6K-S2(R)",       // 113
};

}  // namespace morva
