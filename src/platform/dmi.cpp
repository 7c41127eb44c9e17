/*
 * Finds the SMBIOS table in the firmware area, copies it and looks up strings in the copy to tell
 * which board the program runs on. DetectMotherBoard drives the work: DmiOpen has to fill
 * dmi_start_ptr and dmi_table first, then GetDmiString walks the structures from the start, picks
 * one by type and passes its string number to FindDmiString. A failed lookup leaves its message in
 * the output buffer, and DetectMotherBoard treats that message like any other string.
 */
#include "platform/dmi.h"

#include <cstdio>
#include <cstring>

#include "platform/process.h"

namespace morva {

// This anchor opens the second 16 bytes of the SMBIOS entry point, so offsets into dmi_start_ptr
// count from it: table length at 6, table address at 8, structure count at 12.
const char VOLKDMIID[] = "_DMI_";

namespace {

// Firmware area searched for the entry point, on 16-byte boundaries.
constexpr uint32_t kScanStart = 0xF0000;
// With steps of 16 the last address tried is 0xFFFF0, whose 16 bytes end exactly at the 1 MB line.
constexpr uint32_t kScanLast = 0xFFFFE;
// A table whose last byte lies above this is mapped instead of read.
constexpr uint32_t kConventionalLast = 0xFFFFE;

// Limits of the structure walk and the string lookup.
constexpr int kWalkSteps = 1000;
constexpr int kWalkPasses = 32;
constexpr int kStringSetBytes = 1024;

constexpr char kNotFound[] = "Can't Find DMI Data.";
constexpr char kWalkFailText[] = "Can't Find Next DMI Type\n";
constexpr char kOffsetError[] = "DMI Offset error";

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
// The bytes are widened before shifting, since a top byte of 0x80 or more would not fit a signed
// int.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Copies `length` bytes and a terminating zero, cut to fit `size`.
void CopyText(char* output, size_t size, const char* source, size_t length) {
  if (output == nullptr || size == 0) return;
  if (length > size - 1) length = size - 1;
  if (length > 0) std::memcpy(output, source, length);
  output[length] = '\0';
}

void CopyText(char* output, size_t size, const char* text) {
  CopyText(output, size, text, std::strlen(text));
}

// yyyymmdd from a date written mm/dd/yyyy: characters 7-10, 1-2 and 4-5 in
// that order, then the leading decimal digits of that text. Characters past
// the end of a shorter text end the number there.
int32_t ReleaseDateNumber(const char* date) {
  // "05/17/2009" gives 2009, 05, 17 and so 20090517; "05/17/09" ends after two digits and gives 9.
  // A lookup's failure text has a letter at position 6 and gives 0.
  static constexpr size_t kPositions[8] = {6, 7, 8, 9, 0, 1, 3, 4};
  size_t length = std::strlen(date);
  int32_t number = 0;
  for (size_t position : kPositions) {
    if (position >= length) break;
    char c = date[position];
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace

int FindMotherBoardType(const char* name) {
  for (int i = 0; i <= mother_board_type_len; ++i) {
    if (std::strcmp(mother_board_type[i], name) == 0) return i;
  }
  return -1;
}

// The limit is dmi_table_length, not the array size, so bytes beyond the current copy are never
// taken for table data.
bool Dmi::byteAt(long i, uint8_t& value) const {
  if (i < 0 || i >= static_cast<long>(dmi_table_length)) return false;
  value = dmi_table[i];
  return true;
}

int Dmi::DmiOpen() {
  if (getBiosEntryAndTable(VOLKDMIID) == 0) {
    std::printf("Can't find DMI Data\n");
    return -1;
  }
  return 0;
}

int Dmi::getBiosEntryAndTable(const char* anchor) {
  size_t anchorLength = std::strlen(anchor);
  // An empty anchor would match at the first readable address, and one longer than 16 bytes would
  // be compared past the end of entry.
  if (anchorLength == 0 || anchorLength > sizeof dmi_start_ptr) return 0;
  for (uint32_t address = kScanStart; address <= kScanLast; address += 16) {
    uint8_t entry[16];
    if (!memory.readBelow1M(address, entry, sizeof entry)) continue;
    if (std::memcmp(entry, anchor, anchorLength) != 0) continue;

    std::memcpy(dmi_start_ptr, entry, sizeof entry);
    uint32_t length = Le16(dmi_start_ptr + 6);
    uint32_t tableAddress = Le32(dmi_start_ptr + 8);
    // Cleared before the copy and set again only after it succeeds, so a failed read leaves an
    // empty table rather than a half-filled one.
    dmi_table_length = 0;
    // An empty table still counts as found; leaving here also keeps length - 1 below from
    // wrapping.
    if (length == 0) return 1;

    // Summed in 64 bits so that a table near the 4 GB line does not wrap to a low address. The
    // length comes from 16 bits, at most 65535, and fits dmi_table.
    uint64_t last = static_cast<uint64_t>(tableAddress) + length - 1;
    if (last <= kConventionalLast) {
      if (!memory.readBelow1M(tableAddress, dmi_table, length)) return 0;
    } else {
      switch (memory.mapAndRead(tableAddress, length, dmi_table)) {
        case MapStatus::Ok:
          break;
        case MapStatus::MappingFailed:
          std::printf("Physical address mapping to linear address fail !!\n");
          ProcessExit(1);
        case MapStatus::DescriptorAllocFailed:
          std::printf("Allocate new LDT descriptor fail !!\n");
          ProcessExit(2);
        case MapStatus::DescriptorSetFailed:
          std::printf("Set new LDT descriptor fail !!\n");
          ProcessExit(3);
      }
    }
    dmi_table_length = length;
    return 1;
  }
  return 0;
}

int Dmi::FindFirstDmiType() const {
  return dmi_table_length > 0 ? 0 : kDmiTableEnd;
}

// Skips the formatted part by the length byte at p + 1, then looks for the two zeros that close
// the string set. With p = 0, length 4 and the strings "A", the zeros lie at 5 and 6 and the next
// structure starts at 7.
int Dmi::FindNextDmiType(int p) const {
  if (p < 0) return kDmiWalkFailed;
  long q = p;
  for (int pass = 0; pass < kWalkPasses; ++pass) {
    uint8_t formattedLength;
    if (!byteAt(q + 1, formattedLength)) return kDmiTableEnd;
    q += formattedLength;
    for (int step = 0; step < kWalkSteps; ++step) {
      uint8_t first, second;
      if (!byteAt(q, first) || !byteAt(q + 1, second)) return kDmiTableEnd;
      if (first == 0 && second == 0) {
        uint8_t following;
        // The last structure ends here: its closing zeros have no byte after them in the copy.
        if (!byteAt(q + 2, following)) return kDmiTableEnd;
        if (following != 0) return static_cast<int>(q + 2);
      }
      ++q;
    }
  }
  return kDmiWalkFailed;
}

// Strings are numbered from 1 and follow the formatted part. In "AB", zero, "QT4B-M2", zero, zero,
// the first zero moves the count to 2 and the start to 3; the zero at 10 then ends string 2, and 7
// characters are copied.
int Dmi::FindDmiString(char* output, size_t outputSize, int p, int number) const {
  if (number == 0) {
    CopyText(output, outputSize, "Offset Error");
    return -1;
  }
  uint8_t formattedLength;
  if (p < 0 || !byteAt(p + 1L, formattedLength)) {
    CopyText(output, outputSize, kNotFound);
    return -1;
  }
  long start = p + static_cast<long>(formattedLength);
  long stringStart = start;
  int stringNumber = 1;
  for (long q = start; q < start + kStringSetBytes; ++q) {
    uint8_t c;
    if (!byteAt(q, c)) break;
    if (c != 0) continue;
    if (stringNumber == number) {
      CopyText(output, outputSize, reinterpret_cast<const char*>(dmi_table + stringStart),
               static_cast<size_t>(q - stringStart));
      return 0;
    }
    uint8_t next;
    if (!byteAt(q + 1, next) || next == 0) break;  // end of the string set
    ++stringNumber;
    stringStart = q + 1;
  }
  CopyText(output, outputSize, kNotFound);
  return -1;
}

int Dmi::GetDmiString(char* output, size_t outputSize, int type, int offset) const {
  int count = Le16(dmi_start_ptr + 12);
  int p = kDmiWalkFailed;
  bool found = false;
  for (int i = 0; i < count; ++i) {
    p = i == 0 ? FindFirstDmiType() : FindNextDmiType(p);
    // Tested before the general p < 0, because kDmiTableEnd is negative too but has to give the
    // not-found text.
    if (p == kDmiTableEnd) break;  // the table ends before the count: as if missing
    if (p < 0) {
      CopyText(output, outputSize, kWalkFailText);
      return -1;
    }
    if (dmi_table[p] == type) {
      found = true;
      break;
    }
  }
  uint8_t number;
  if (!found || offset < 0 || !byteAt(static_cast<long>(p) + offset, number)) {
    CopyText(output, outputSize, kNotFound);
    return -1;
  }
  // In SMBIOS a string number of 0 means that the field has no string.
  if (number == 0 || number > 127) {
    CopyText(output, outputSize, kOffsetError);
    return -1;
  }
  return FindDmiString(output, outputSize, p, number);
}

int Dmi::DetectMotherBoard() {
  // Without a table the board number, name and date keep their earlier values, which start as 0
  // and empty.
  if (DmiOpen() == -1) return _MotherBoardType;
  _MotherBoardType = 0;

  char name[kDmiTextSize];
  // Type 2 is the baseboard and byte 5 its product string. The result is not checked: a failure
  // text equals no entry, so the board stays unrecognised and the text is printed as its name.
  GetDmiString(name, 2, 5);
  int index = FindMotherBoardType(name);
  if (index < 0) {
    // Boards that pad their product string with blanks match the bare name.
    char trimmed[kDmiTextSize];
    CopyText(trimmed, sizeof trimmed, name);
    size_t length = std::strlen(trimmed);
    while (length > 1 && trimmed[length - 1] == ' ') trimmed[--length] = '\0';
    index = FindMotherBoardType(trimmed);
  }
  bool recognised = index >= 0;
  if (recognised) _MotherBoardType = static_cast<int16_t>(index);
  std::printf("Detect MotherBoard    -> (%s)", name);
  // The member holds 32 bytes, so a longer name is cut to 31 characters; the match above used the
  // longer text.
  CopyText(dmi_motherboard_name, sizeof dmi_motherboard_name, name);

  char date[kDmiTextSize];
  GetDmiString(date, 0, 8);
  build_date2 = ReleaseDateNumber(date);

  if (!recognised) {
    // These systems name their board in the system version string.
    char system[kDmiTextSize];
    GetDmiString(system, 1, 5);
    if (std::strcmp(system, "QZ Server") == 0) {
      std::printf("QZ Server ");
      char version[kDmiTextSize];
      GetDmiString(version, 1, 6);
      index = FindMotherBoardType(version);
      if (index >= 0) _MotherBoardType = static_cast<int16_t>(index);
    }
  }
  DmiClose();
  return _MotherBoardType;
}

int dmi_release_date(const Dmi& dmi) {
  return dmi.build_date2 <= 20090517 ? 1 : 0;
}

}  // namespace morva
