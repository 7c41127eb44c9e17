// Board identification from the SMBIOS (DMI) structure table the firmware
// leaves in physical memory.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace morva {

// The known boards: entry 0 is the value of an unrecognised board.
constexpr int mother_board_type_len = 113;
extern const char* const mother_board_type[mother_board_type_len + 1];

extern const char VOLKDMIID[];  // "_DMI_"

class Dmi {
 public:
  Dmi(PhysicalMemory& memory) : memory(memory) {}

  // Finds the entry point and copies the table: 0, or -1 after printing
  // "Can't find DMI Data\n". Ends the program (exit code 1, 2 or 3) when the
  // table cannot be mapped.
  int DmiOpen();
  int DmiClose() { return 1; }
  // 1 when the anchor was found and the table copied, 0 when not found.
  int getBiosEntryAndTable(const char* anchor);
  // The structure walk: start of the first structure, and of the one after
  // the structure at `p` (offsets into dmi_table); -1 when the walk fails.
  int FindFirstDmiType();
  int FindNextDmiType(int p);
  // Copies string number `number` of the structure at `p` into output: 0, or
  // -1 with the failure text copied instead.
  int FindDmiString(char* output, int p, int number);
  // The string whose number is at byte `offset` of the first structure of
  // `type`: 0, or -1 with a failure text copied into output.
  int GetDmiString(char* output, int type, int offset);
  // Identifies the board, prints "Detect MotherBoard    -> (%s)" and returns
  // _MotherBoardType.
  int DetectMotherBoard();

  PhysicalMemory& memory;
  uint8_t dmi_start_ptr[16] = {};
  uint8_t dmi_table[65536] = {};
  uint32_t dmi_table_length = 0;  // bytes of dmi_table that hold the copy

  int16_t _MotherBoardType = 0;
  char dmi_motherboard_name[32] = {};
  int32_t build_date2 = 0;
};

// Option "-release_date": 1 when the firmware date is 2009-05-17 or earlier
// (or unknown), 0 when later.
int dmi_release_date(const Dmi& dmi);

}  // namespace morva
