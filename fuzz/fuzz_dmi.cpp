// SMBIOS tables from the input: an entry point with input-chosen structure
// count and table length, and the structure table itself, below or above
// 1 MB in simulated memory. The board identification and string lookups
// must stay inside the copied table (the rest of dmi_table is poisoned
// under AddressSanitizer) and inside every output buffer.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "platform/dmi.h"
#include "sim/sim_memory.h"

using namespace morva;
using morva::fuzz::Check;
using morva::fuzz::FuzzInput;
using morva::fuzz::GuardedBuffer;

namespace {

constexpr uint32_t kTableBelow = 0xE0000;
constexpr uint32_t kTableAbove = 0x7F000000;

// A lookup into an output buffer of the chosen size: the text stays inside
// it and ends with a zero.
void Lookup(const Dmi& dmi, FuzzInput& in, int type, int offset) {
  static constexpr size_t kSizes[] = {1, 2, 5, 16, 32, kDmiTextSize};
  GuardedBuffer output(in.pick(kSizes), 'x');
  char* text = reinterpret_cast<char*>(output.data());
  int result = dmi.GetDmiString(text, output.capacity(), type, offset);
  Check(result == 0 || result == -1, "GetDmiString result");
  Check(output.guardsIntact(), "GetDmiString wrote past its output");
  Check(std::memchr(text, 0, output.capacity()) != nullptr, "GetDmiString left its output unterminated");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  morva::fuzz::SilenceStdout();
  FuzzInput in(data, size);

  const uint8_t placement = in.byte();
  const uint16_t count = in.flag() ? in.byte() : in.u16();
  const bool lengthFromInput = in.flag();
  const uint16_t claimedLength = in.u16();
  const uint32_t entryAddress = 0xF0000 + 16 * in.range(0, 0xFFF);
  uint8_t queries[24];
  for (uint8_t& q : queries) q = in.byte();
  std::vector<uint8_t> table = in.bytes(0xFFFF);

  const uint16_t length = lengthFromInput ? claimedLength : static_cast<uint16_t>(table.size());
  std::vector<uint8_t> placed = table;
  placed.resize(length, 0);

  sim::SimMemory memory;
  uint32_t tableAddress;
  if (placement % 3 == 2) {
    tableAddress = kTableAbove;
    memory.addHighRegion(tableAddress, placed);
  } else {
    // Somewhere in conventional memory where the whole claimed length fits
    // (a range crossing 1 MB cannot be mapped and ends the program by
    // design).
    tableAddress = placement % 3 == 0 ? kTableBelow : 0x100000 - length;
    // An anchor inside the table, on a boundary the scan reaches before the
    // real entry point, would be taken as the entry point: spoil it.
    for (uint32_t address = (tableAddress + 15) & ~15u; address + 5 <= tableAddress + length; address += 16) {
      uint8_t* at = placed.data() + (address - tableAddress);
      if (address >= 0xF0000 && address < entryAddress && std::memcmp(at, VOLKDMIID, 5) == 0) at[0] = '-';
    }
    memory.writeLow(tableAddress, placed);
  }
  uint8_t entry[16] = {'_', 'D', 'M', 'I', '_'};
  entry[6] = static_cast<uint8_t>(length);
  entry[7] = static_cast<uint8_t>(length >> 8);
  for (int i = 0; i < 4; ++i) entry[8 + i] = static_cast<uint8_t>(tableAddress >> (8 * i));
  entry[12] = static_cast<uint8_t>(count);
  entry[13] = static_cast<uint8_t>(count >> 8);
  memory.writeLow(entryAddress, std::vector<uint8_t>(entry, entry + sizeof entry));
  // The entry point may have landed inside a table placed at the top.
  if (tableAddress < sim::SimMemory::kLowSize) memory.readBelow1M(tableAddress, placed.data(), length);

  auto dmi = std::make_unique<Dmi>(memory);
  Check(dmi->getBiosEntryAndTable(VOLKDMIID) == 1, "entry point not found");
  const uint32_t copied = dmi->dmi_table_length;
  Check(copied == length, "copy of another length than the entry point's");
  Check(length == 0 || std::memcmp(dmi->dmi_table, placed.data(), length) == 0, "copy differs from the table");
  morva::fuzz::Poison(dmi->dmi_table + copied, sizeof dmi->dmi_table - copied);

  dmi->DetectMotherBoard();
  Check(std::memchr(dmi->dmi_motherboard_name, 0, sizeof dmi->dmi_motherboard_name) != nullptr,
        "board name unterminated");
  Check(dmi->_MotherBoardType >= 0 && dmi->_MotherBoardType <= mother_board_type_len, "board index");
  int release = dmi_release_date(*dmi);
  Check(release == 0 || release == 1, "release date answer");

  // The fields the program reads, then input-chosen types and offsets.
  static constexpr int kFields[][2] = {{2, 5}, {0, 8}, {1, 5}, {1, 6}, {0, 4}, {3, 4}, {4, 16}, {17, 0x10}};
  FuzzInput pick(queries, sizeof queries);
  for (const auto& field : kFields) Lookup(*dmi, pick, field[0], field[1]);
  for (int i = 0; i < 3; ++i) Lookup(*dmi, pick, pick.byte(), pick.rangeInt(-2, 300));

  // The walk and the string lookup from arbitrary starting points.
  int start = pick.rangeInt(-2, static_cast<int>(copied) + 2);
  int next = dmi->FindNextDmiType(start);
  Check(next == kDmiWalkFailed || next == kDmiTableEnd || (next >= 0 && next < static_cast<int>(copied)),
        "walk left the table");
  char text[kDmiTextSize];
  dmi->FindDmiString(text, start, pick.byte());

  morva::fuzz::Unpoison(dmi->dmi_table, sizeof dmi->dmi_table);
  return 0;
}
