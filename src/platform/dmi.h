// Board identification from the SMBIOS (DMI) structure table the firmware
// leaves in physical memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace morva {

// The known boards: entry 0 is the value of an unrecognised board.
constexpr int mother_board_type_len = 113;
extern const char* const mother_board_type[mother_board_type_len + 1];

extern const char VOLKDMIID[];  // "_DMI_"

// Results of the structure walk besides a structure offset.
constexpr int kDmiWalkFailed = -1;  // no next structure within the walk's counts
constexpr int kDmiTableEnd = -2;    // the walk would have to read past the copied table

// The strings read for the identification (names, date) are held in
// buffers of this size; longer strings are cut to fit.
constexpr size_t kDmiTextSize = 256;

class Dmi {
 public:
  explicit Dmi(PhysicalMemory& memory) : memory(memory) {}

  // Finds the entry point and copies the table: 0, or -1 after printing
  // "Can't find DMI Data\n". Ends the program (exit code 1, 2 or 3) when the
  // table cannot be mapped.
  int DmiOpen();
  int DmiClose() { return 1; }
  // 1 when the anchor was found and the table copied, 0 when not found (or
  // the table below 1 MB could not be read).
  int getBiosEntryAndTable(const char* anchor);
  // The structure walk: start of the first structure, and of the one after
  // the structure at `p` (offsets into dmi_table); kDmiWalkFailed or
  // kDmiTableEnd when there is none. Never reads at or past dmi_table_length.
  int FindFirstDmiType() const;
  int FindNextDmiType(int p) const;
  // Copies string number `number` of the structure at `p` into output (at
  // most outputSize - 1 characters and a terminating zero): 0, or -1 with
  // the failure text copied instead.
  int FindDmiString(char* output, size_t outputSize, int p, int number) const;
  // The string whose number is at byte `offset` of the first structure of
  // `type`: 0, or -1 with a failure text copied into output (bounded as
  // for FindDmiString).
  int GetDmiString(char* output, size_t outputSize, int type, int offset) const;
  template <size_t N>
  int GetDmiString(char (&output)[N], int type, int offset) const {
    return GetDmiString(output, N, type, offset);
  }
  template <size_t N>
  int FindDmiString(char (&output)[N], int p, int number) const {
    return FindDmiString(output, N, p, number);
  }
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

 private:
  // The byte at offset i of the copy; false past its end.
  bool byteAt(long i, uint8_t& value) const;
};

// The index of the first entry of mother_board_type equal to name, or -1.
int FindMotherBoardType(const char* name);

// Option "-release_date": 1 when the firmware date is 2009-05-17 or earlier
// (or unknown), 0 when later.
int dmi_release_date(const Dmi& dmi);

}  // namespace morva
