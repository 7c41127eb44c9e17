// Board identification on SMBIOS tables built by the simulator, the bounds
// of the structure walk on malformed tables, and physical memory access.
#include "platform/dmi.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/linux/dev_mem.h"
#include "platform/process.h"
#include "platform/smi.h"
#include "sim/profile.h"
#include "sim/sim_memory.h"
#include "sim/smbios.h"

namespace morva {
namespace {

using nlohmann::json;

// A board with the three identification strings and nothing else.
json Board(const std::string& baseboard, const std::string& date = "04/15/2008",
           const std::string& system = "VOLK Server S210", const std::string& version = "1.0") {
  return {{"release_date", date},
          {"system_product", system},
          {"system_version", version},
          {"baseboard_product", baseboard}};
}

// Entry 0 stands for an unsupported board, so a listed name must give an index above 0. The check
// does not stop the test; it names the missing entry and goes on.
int IndexOf(const char* name) {
  int index = FindMotherBoardType(name);
  EXPECT_GT(index, 0) << name << " is not in the list";
  return index;
}

// What a reader past the copied table would find: a zero pair and then a
// type 2 structure whose product string is "PAST".
void PoisonAfterCopy(Dmi& dmi) {
  static const uint8_t kPattern[] = {0, 0, 2, 6, 0, 0, 1, 1, 'P', 'A', 'S', 'T', 0, 0};
  // Needs a table that DmiOpen has already copied, since the copied length decides where the
  // poison begins. In the planted structure the byte at offset 5 is 1, so a lookup of type 2,
  // offset 5 that strays there returns "PAST" where a failure is expected.
  for (size_t i = dmi.dmi_table_length; i < sizeof dmi.dmi_table; ++i) {
    dmi.dmi_table[i] = kPattern[(i - dmi.dmi_table_length) % sizeof kPattern];
  }
}

class DmiTest : public ::testing::Test {
 protected:
  // Builds the machine's SMBIOS from a profile section and a fresh reader.
  void Load(const json& smbios) {
    // Each load replaces both memory and reader, so no result of an earlier case can leak into the
    // next one.
    memory = std::make_unique<sim::SimMemory>();
    sim::ConfigureSmbios(smbios, *memory);
    dmi = std::make_unique<Dmi>(*memory);
  }
  // Runs DetectMotherBoard and returns what it printed.
  std::string Detect() {
    ::testing::internal::CaptureStdout();
    dmi->DetectMotherBoard();
    return ::testing::internal::GetCapturedStdout();
  }
  // Hands back the text whether or not the lookup worked, because a failure puts its message in
  // the same buffer. The return code, 0 or -1, goes to `result` when the caller asks for it.
  std::string Lookup(int type, int offset, int* result = nullptr) {
    char text[kDmiTextSize];
    int r = dmi->GetDmiString(text, type, offset);
    if (result != nullptr) *result = r;
    return text;
  }

  // Declared before the reader that is built on it, so it is destroyed after it.
  std::unique_ptr<sim::SimMemory> memory;
  std::unique_ptr<Dmi> dmi;
};

TEST(BoardList, HoldsTheFixedEntriesAndUniqueNames) {
  EXPECT_STREQ(mother_board_type[0], "No Support");
  IndexOf("QT4B-M2(C)");
  IndexOf("LRMW-F37 Series");
  int blankEnded = 0;
  // The length leaves out entry 0, so the last valid index equals it and the loop includes it.
  for (int i = 1; i <= mother_board_type_len; ++i) {
    ASSERT_NE(mother_board_type[i], nullptr) << i;
    size_t length = std::strlen(mother_board_type[i]);
    ASSERT_GT(length, 0u);
    EXPECT_LE(length, 31u) << mother_board_type[i];  // fits dmi_motherboard_name
    if (mother_board_type[i][length - 1] == ' ') ++blankEnded;
    // The search must lead back to the same index. For a name listed twice, at least one of its
    // two entries fails this.
    EXPECT_EQ(FindMotherBoardType(mother_board_type[i]), i) << "duplicate " << mother_board_type[i];
  }
  // Names that end in a blank are kept as they are. They are what makes the search for the name
  // exactly as read necessary.
  EXPECT_GE(blankEnded, 2);
}

// The name is looked up as read first and without its trailing blanks second. Trimming at once
// would lose "HX2T-D8  ", which is listed only with its blanks, while "QT4B-M2(C)   " is found
// only by the second search.
TEST_F(DmiTest, RecognisesBoardsAndPrintsTheNameAsRead) {
  struct Case {
    std::string reported;
    int expected;
  } cases[] = {
      {"QT4B-M2(C)", IndexOf("QT4B-M2(C)")},
      {"LRMW-F37 Series", IndexOf("LRMW-F37 Series")},
      {"QT4B-M2(C)   ", IndexOf("QT4B-M2(C)")},  // second search, without the blanks
      {"HX2T-D8  ", IndexOf("HX2T-D8  ")},       // listed with its blanks
      {"HX2T-D8", 0},                            // the list wants the blanks
      {"qt4b-m2(c)", 0},                         // case matters
      {"No Such Board", 0},
  };
  for (const Case& c : cases) {
    Load(Board(c.reported));
    std::string out = Detect();
    // The line has no newline here; start-up adds it afterwards.
    EXPECT_EQ(out, "Detect MotherBoard    -> (" + c.reported + ")") << c.reported;
    EXPECT_EQ(dmi->_MotherBoardType, c.expected) << c.reported;
    // The stored name keeps its blanks even when only the trimmed form was recognised.
    EXPECT_EQ(std::string(dmi->dmi_motherboard_name), c.reported);
  }
}

TEST_F(DmiTest, LongBaseboardNameIsPrintedWholeAndStoredCutTo31) {
  std::string name(200, 'N');
  Load(Board(name));
  EXPECT_EQ(Detect(), "Detect MotherBoard    -> (" + name + ")");
  // 31 characters and the terminator fill the name buffer, while the printed text comes from the
  // uncut string.
  EXPECT_EQ(std::string(dmi->dmi_motherboard_name), name.substr(0, 31));
}

TEST_F(DmiTest, QzServerTakesTheBoardFromTheSystemVersion) {
  // The baseboard name is not in the list, but the system version holds one that is. The system
  // name decides whether that version is looked at.
  Load(Board("Unlisted", "04/15/2008", "QZ Server", "LRMW-F37 Series"));
  EXPECT_EQ(Detect(), "Detect MotherBoard    -> (Unlisted)QZ Server ");
  EXPECT_EQ(dmi->_MotherBoardType, IndexOf("LRMW-F37 Series"));

  // A recognised baseboard never looks at the system strings.
  Load(Board("QT4B-M2(C)", "04/15/2008", "QZ Server", "LRMW-F37 Series"));
  EXPECT_EQ(Detect(), "Detect MotherBoard    -> (QT4B-M2(C))");
  EXPECT_EQ(dmi->_MotherBoardType, IndexOf("QT4B-M2(C)"));

  // Only the exact system name counts.
  Load(Board("Unlisted", "04/15/2008", "QZ Server 2", "LRMW-F37 Series"));
  EXPECT_EQ(Detect(), "Detect MotherBoard    -> (Unlisted)");
  EXPECT_EQ(dmi->_MotherBoardType, 0);
}

TEST_F(DmiTest, MissingBaseboardStructureBecomesTheName) {
  // Without a baseboard_product key no type 2 structure is built. The failure text of the lookup
  // is then treated like any other name: it is printed, stored and not recognised.
  Load({{"release_date", "04/15/2008"}, {"system_product", "VOLK Server S210"}});
  EXPECT_EQ(Detect(), "Detect MotherBoard    -> (Can't Find DMI Data.)");
  EXPECT_STREQ(dmi->dmi_motherboard_name, "Can't Find DMI Data.");
  EXPECT_EQ(dmi->_MotherBoardType, 0);
}

// The date becomes the number year * 10000 + month * 100 + day, so 05/18/2009 gives 20090518. The
// answer is 0 from that number on and 1 below it, which puts missing and unreadable dates on the
// old side.
TEST_F(DmiTest, ReleaseDateAnswer) {
  struct Case {
    json smbios;
    int32_t date;
    int answer;
  } cases[] = {
      {Board("QT4B-M2(C)", "04/15/2008"), 20080415, 1},
      {Board("QT4B-M2(C)", "05/17/2009"), 20090517, 1},
      {Board("QT4B-M2(C)", "05/18/2009"), 20090518, 0},
      {Board("QT4B-M2(C)", "12/31/2015"), 20151231, 0},
      {Board("QT4B-M2(C)", "05/18/09"), 9, 1},        // two-digit year: the number stops early
      {Board("QT4B-M2(C)", "5/18"), 0, 1},            // too short to hold a year
      {{{"baseboard_product", "QT4B-M2(C)"}}, 0, 1},  // no BIOS structure
  };
  for (const Case& c : cases) {
    Load(c.smbios);
    // Fills build_date2, so it has to run before the date is asked for.
    Detect();
    EXPECT_EQ(dmi->build_date2, c.date) << c.smbios.dump();
    EXPECT_EQ(dmi_release_date(*dmi), c.answer) << c.smbios.dump();
  }
}

TEST_F(DmiTest, NoEntryPointLeavesTheResultsEmpty) {
  json smbios = Board("QT4B-M2(C)", "05/18/2009");
  smbios["location"] = "none";
  Load(smbios);
  // This message ends its own line, unlike the board text.
  EXPECT_EQ(Detect(), "Can't find DMI Data\n");
  EXPECT_EQ(dmi->_MotherBoardType, 0);
  EXPECT_STREQ(dmi->dmi_motherboard_name, "");
  EXPECT_EQ(dmi->build_date2, 0);
  EXPECT_EQ(dmi_release_date(*dmi), 1);
}

TEST_F(DmiTest, EntryPointIsFoundOnlyOnSixteenByteBoundariesOfTheFirmwareArea) {
  // 0xFFFF0 is the last candidate, as its 16 bytes end exactly at 1 MB. 0xF0008 lies inside the
  // area but is not a multiple of 16, and 0xEFFF0 is aligned but lies one step below the area.
  struct Case {
    uint32_t address;
    bool found;
  } cases[] = {{0xF0000, true}, {0xF7A30, true}, {0xFFFF0, true}, {0xF0008, false}, {0xEFFF0, false}};
  for (const Case& c : cases) {
    json smbios = Board("QT4B-M2(C)");
    smbios["entry_address"] = c.address;
    Load(smbios);
    EXPECT_EQ(dmi->getBiosEntryAndTable(VOLKDMIID), c.found ? 1 : 0) << std::hex << c.address;
  }
}

TEST_F(DmiTest, TableAboveAndBelowOneMegabyteGiveTheSameCopy) {
  json below = sim::DefaultSmbiosProfile();
  below["location"] = "below";
  Load(below);
  ASSERT_EQ(dmi->DmiOpen(), 0);
  // A table below 1 MB is read directly, without any mapping.
  EXPECT_EQ(memory->mappings(), 0);
  std::vector<uint8_t> first(dmi->dmi_table, dmi->dmi_table + dmi->dmi_table_length);
  // Guards the comparison further down, which two empty copies would pass as well.
  ASSERT_GT(first.size(), 100u);

  json above = below;
  above["location"] = "above";
  // The address does not lie on a page boundary, and the copy still has to start at the right
  // byte.
  above["table_address"] = "0x7FFE1234";
  Load(above);
  ASSERT_EQ(dmi->DmiOpen(), 0);
  EXPECT_EQ(memory->mappings(), 1);
  std::vector<uint8_t> second(dmi->dmi_table, dmi->dmi_table + dmi->dmi_table_length);
  EXPECT_EQ(first, second);
  EXPECT_EQ(Lookup(2, 5), "K9SR-M48");
}

TEST_F(DmiTest, TypeTwoFoundAsThe290thOf300Structures) {
  json structures = json::array();
  for (int i = 0; i < 289; ++i) {
    structures.push_back({{"type", 8}, {"formatted", "01 00 02 00 00"}, {"strings", {"J" + std::to_string(i), "P"}}});
  }
  structures.push_back({{"type", 2}, {"formatted", "01 02 00 00"}, {"strings", {"VOLK", "LRMW-F37 Series"}}});
  for (int i = 0; i < 9; ++i) structures.push_back({{"type", 9}, {"formatted", "01 05 06"}, {"strings", {"SLOT"}}});
  Load({{"structures", structures}});  // 299 and the end-of-table structure
  ASSERT_EQ(dmi->DmiOpen(), 0);
  // The structure count is a little-endian word: 300 is 0x012C, stored as 2C 01. A reader that
  // took only the low byte would see 44 structures and never reach the type 2 one.
  ASSERT_EQ(dmi->dmi_start_ptr[12] | dmi->dmi_start_ptr[13] << 8, 300);
  int p = dmi->FindFirstDmiType();
  // The first call above stands on structure 1, so 289 steps lead to number 290.
  for (int i = 1; i < 290; ++i) p = dmi->FindNextDmiType(p);
  ASSERT_GE(p, 0);
  EXPECT_EQ(dmi->dmi_table[p], 2);
  EXPECT_EQ(Detect(), "Detect MotherBoard    -> (LRMW-F37 Series)");
  EXPECT_EQ(dmi->_MotherBoardType, IndexOf("LRMW-F37 Series"));
}

TEST_F(DmiTest, StringNumberOutOfRangeIsAnOffsetError) {
  for (const char* number : {"00", "80", "FF"}) {
    // The formatted bytes start at offset 4, after the header, so the number under test lands at
    // offset 5, where the product name is looked up.
    Load({{"structures", {{{"type", 2}, {"formatted", std::string("01 ") + number}, {"strings", {"VOLK", "X"}}}}}});
    ASSERT_EQ(dmi->DmiOpen(), 0);
    int result = 0;
    EXPECT_EQ(Lookup(2, 5, &result), "DMI Offset error") << number;
    EXPECT_EQ(result, -1);
  }
  // Still the table with FF from the last pass. The error text becomes the board name.
  EXPECT_EQ(Detect(), "Detect MotherBoard    -> (DMI Offset error)");
  char text[32];
  // Called directly, the string search refuses number 0 with a wording of its own, different from
  // the one GetDmiString gives.
  EXPECT_EQ(dmi->FindDmiString(text, 0, 0), -1);
  EXPECT_STREQ(text, "Offset Error");
}

// Numbers up to 127 are valid to ask for, but number 4 lies past the three strings present. The
// search must stop at the end of this string set and not run on into the next structure.
TEST_F(DmiTest, StringLookup) {
  Load({{"structures",
         {{{"type", 11}, {"formatted", "03"}, {"strings", {"one", "two", "three"}}},
          {{"type", 12}, {"formatted", "01"}}}}});
  ASSERT_EQ(dmi->DmiOpen(), 0);
  int p = dmi->FindFirstDmiType();
  char text[kDmiTextSize];
  struct Case {
    int number;
    int result;
    const char* text;
  } cases[] = {{1, 0, "one"}, {3, 0, "three"}, {4, -1, "Can't Find DMI Data."}, {127, -1, "Can't Find DMI Data."}};
  for (const Case& c : cases) {
    EXPECT_EQ(dmi->FindDmiString(text, p, c.number), c.result) << c.number;
    EXPECT_STREQ(text, c.text);
  }
  // A type that is not among the counted structures.
  EXPECT_EQ(Lookup(13, 4), "Can't Find DMI Data.");
}

TEST_F(DmiTest, OutputIsBoundedByItsSize) {
  Load(Board(std::string(300, 'W')));
  ASSERT_EQ(dmi->DmiOpen(), 0);
  // Twelve bytes to be offered and four more as a guard behind them.
  char text[12 + 4];
  std::memset(text, '#', sizeof text);
  // A cut string still counts as success.
  EXPECT_EQ(dmi->GetDmiString(text, 12, 2, 5), 0);
  // Eleven characters and the terminator make up the 12 bytes.
  EXPECT_EQ(std::string(text), std::string(11, 'W'));
  EXPECT_EQ(text[12], '#');                          // nothing written past the size given
  EXPECT_EQ(dmi->GetDmiString(text, 12, 2, 8), -1);  // no asset tag string
  EXPECT_STREQ(text, "DMI Offset ");                 // failure texts are cut the same way
}

// Tables whose bytes lie about themselves; nothing past the copied length
// may be read (the bytes there would make every lookup succeed).
TEST_F(DmiTest, MalformedTablesNeverReadPastTheCopy) {
  // raw_table supplies the bytes exactly as written, while structure_count and table_length set
  // what is claimed about them. That way a table can promise more than it holds.
  struct Case {
    const char* what;
    json smbios;
    const char* text;
  } cases[] = {
      {"formatted length runs past the end",
       {{"raw_table", "02 40 00 00 01 01"}, {"structure_count", 1}},
       "Can't Find DMI Data."},
      {"string set without terminator",
       {{"raw_table", "02 06 00 00 00 01 41 42 43"}, {"structure_count", 1}},
       "Can't Find DMI Data."},
      {"next structure's strings run off the end",
       {{"raw_table", "01 04 00 00 00 00 02 06 01 00 00 01 41"}, {"structure_count", 2}},
       "Can't Find DMI Data."},
      {"structure count larger than the table",
       {{"system_product", "VOLK"}, {"structure_count", 400}},
       "Can't Find DMI Data."},
      {"table length cuts the structure",
       {{"baseboard_product", "QT4B-M2(C)"}, {"table_length", 3}},
       "Can't Find DMI Data."},
      {"table length cuts the strings",
       {{"baseboard_product", "QT4B-M2(C)"}, {"table_length", 20}, {"end_of_table", false}},
       "Can't Find DMI Data."},
      {"empty table", {{"raw_table", ""}, {"structure_count", 5}}, "Can't Find DMI Data."},
  };
  for (const Case& c : cases) {
    Load(c.smbios);
    // A malformed table still opens without error; the bounds are enforced later, by the walk and
    // the string search.
    ASSERT_EQ(dmi->DmiOpen(), 0) << c.what;
    // Has to follow DmiOpen, which makes the copy and sets the length the poison starts from.
    PoisonAfterCopy(*dmi);
    int result = 0;
    EXPECT_EQ(Lookup(2, 5, &result), c.text) << c.what;
    EXPECT_EQ(result, -1) << c.what;
  }
}

TEST_F(DmiTest, WalkEndsAtTheTableAndGivesUpAfterItsPasses) {
  Load(sim::DefaultSmbiosProfile());
  ASSERT_EQ(dmi->DmiOpen(), 0);
  PoisonAfterCopy(*dmi);
  // Types 0, 1, 2, 3, 4, 17 and the end-of-table structure, then the end.
  std::vector<int> types;
  int p = dmi->FindFirstDmiType();
  // The walk reports its end as a negative value, and the check after the loop tells a regular end
  // from giving up.
  while (p >= 0) {
    types.push_back(dmi->dmi_table[p]);
    p = dmi->FindNextDmiType(p);
  }
  EXPECT_EQ(types, (std::vector<int>{0, 1, 2, 3, 4, 17, 127}));
  EXPECT_EQ(p, kDmiTableEnd);

  // 40000 bytes without a zero pair outlast 32 passes of 1000 steps.
  std::string raw = "01 04 00 00";
  for (int i = 0; i < 40000; ++i) raw += " 41";
  // The zero pair and a well-formed type 2 structure do follow, so the walk fails because of its
  // step limit and not because there is nothing to find.
  raw += " 00 00 02 06 01 00 00 01 41 00 00";
  Load({{"raw_table", raw}, {"structure_count", 2}});
  ASSERT_EQ(dmi->DmiOpen(), 0);
  // 32 passes of 1000 steps cover 32000 bytes, short of the 40000 to be crossed. This result
  // differs from kDmiTableEnd and has its own message.
  EXPECT_EQ(dmi->FindNextDmiType(0), kDmiWalkFailed);
  EXPECT_EQ(Lookup(2, 5), "Can't Find Next DMI Type\n");
}

// A fake SMI gate: the register bank behind the index/data ports.
class GatePorts : public PortIo {
 public:
  // Reads anywhere but at the data port give all ones, as a port with nothing behind it does.
  uint8_t inb(uint16_t port) override { return port == kSmiDataPort ? bank[index] : 0xFF; }
  void outb(uint16_t port, uint8_t value) override {
    // A write to the index port only selects a register; the data port then reads or writes the
    // one selected last.
    if (port == kSmiIndexPort) index = value;
    if (port == kSmiDataPort) bank[index] = value;
  }
  uint32_t inl(uint16_t) override { return 0xFFFFFFFF; }
  void outl(uint16_t, uint32_t) override {}
  uint8_t bank[256] = {};
  uint8_t index = 0;
};

// A run that gated SMIs and then met an unmappable table, as main sets it up.
void DetectWithSmiGated(const char* failure) {
  // Unbuffered, so that the failure message reaches the shared output before the text the exit
  // hook prints.
  setvbuf(stdout, nullptr, _IONBF, 0);
  dup2(STDERR_FILENO, STDOUT_FILENO);  // the death test reads the error output
  // The hook captures nothing and runs while the process is ending, so what it uses needs static
  // storage.
  static GatePorts ports;
  // The hook must bring the register back to exactly this value, bit 0 set and the other bits as
  // they were.
  ports.bank[kSmiControlRegister] = 0x27;
  disable_smi(ports);
  // Registered before detection starts, because a mapping failure ends the process inside
  // DetectMotherBoard and no later line would run.
  AddExitHook([] {
    enable_smi(ports);
    std::fprintf(stderr, "[SMI register %02X]", ports.bank[kSmiControlRegister]);
  });
  json smbios = Board("QT4B-M2(C)");
  smbios["location"] = "above";
  smbios["map_failure"] = failure;
  // Held by pointer and never freed, so no destructor runs on it during exit. The reader below is
  // kept the same way.
  static sim::SimMemory* memory = new sim::SimMemory;
  sim::ConfigureSmbios(smbios, *memory);
  static Dmi* dmi = new Dmi(*memory);
  dmi->DetectMotherBoard();
}

TEST(DmiMappingDeathTest, EachMappingFailureEndsTheRunWithItsCode) {
  // In this style the child process runs the test binary anew, so each expectation starts with
  // fresh statics and its own exit hook. The patterns are anchored at both ends, which rules out
  // any further output such as a board line.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(DetectWithSmiGated("mapping"), ::testing::ExitedWithCode(1),
              "^Physical address mapping to linear address fail !!\n\\[SMI register 27\\]$");
  EXPECT_EXIT(DetectWithSmiGated("descriptor_alloc"), ::testing::ExitedWithCode(2),
              "^Allocate new LDT descriptor fail !!\n\\[SMI register 27\\]$");
  EXPECT_EXIT(DetectWithSmiGated("descriptor_set"), ::testing::ExitedWithCode(3),
              "^Set new LDT descriptor fail !!\n\\[SMI register 27\\]$");
}

TEST(SimMemory, MappingMustLieInsideOneRegion) {
  sim::SimMemory memory;
  memory.addHighRegion(0x200000, std::vector<uint8_t>(0x100, 0xAB));
  uint8_t buffer[0x200] = {};
  // The region covers 0x200000 to 0x2000FF, so 0x80 bytes from 0x200080 end exactly with it. One
  // byte more, or a start one byte before the region, must fail.
  EXPECT_EQ(memory.mapAndRead(0x200080, 0x80, buffer), MapStatus::Ok);
  EXPECT_EQ(buffer[0x7F], 0xAB);
  EXPECT_EQ(memory.mapAndRead(0x200080, 0x81, buffer), MapStatus::MappingFailed);
  EXPECT_EQ(memory.mapAndRead(0x1FFFFF, 2, buffer), MapStatus::MappingFailed);
  EXPECT_EQ(memory.mapAndRead(0xFFF00, 0x200, buffer), MapStatus::MappingFailed);  // crosses 1 MB
  // Address plus length overflows 32 bits here, and the wrapped sum must not pass for a small
  // address.
  EXPECT_EQ(memory.mapAndRead(0xFFFFFFFF, 2, buffer), MapStatus::MappingFailed);
  // 0xFFF00 + 0x100 is exactly 1 MB, the last range that is allowed.
  EXPECT_TRUE(memory.readBelow1M(0xFFF00, buffer, 0x100));
  EXPECT_FALSE(memory.readBelow1M(0xFFF00, buffer, 0x101));
  // Only the one mapping that succeeded is counted.
  EXPECT_EQ(memory.mappings(), 1);
}

TEST(SmbiosProfile, DefaultMachineAndEntryPoint) {
  sim::SimMemory memory;
  sim::ConfigureSmbios(sim::DefaultSmbiosProfile(), memory);
  uint8_t entry[16];
  ASSERT_TRUE(memory.readBelow1M(sim::kDefaultEntryAddress, entry, sizeof entry));
  EXPECT_EQ(std::memcmp(entry, "_DMI_", 5), 0);
  // The 16 bytes of the entry point must add up to 0 modulo 256, which its checksum byte has to
  // bring about.
  uint8_t sum = 0;
  for (uint8_t b : entry) sum = static_cast<uint8_t>(sum + b);
  EXPECT_EQ(sum, 0);

  auto dmi = std::make_unique<Dmi>(memory);
  ::testing::internal::CaptureStdout();
  dmi->DetectMotherBoard();
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Detect MotherBoard    -> (K9SR-M48)");
  EXPECT_EQ(dmi->_MotherBoardType, IndexOf("K9SR-M48"));
  EXPECT_EQ(dmi->build_date2, 20080415);
  char text[kDmiTextSize];
  // Offset 5 of type 1 is the product name of the system, and offset 0x10 of type 4 is the version
  // text of the processor.
  dmi->GetDmiString(text, 1, 5);
  EXPECT_STREQ(text, "VOLK Server S210");
  dmi->GetDmiString(text, 4, 0x10);
  EXPECT_STREQ(text, "Intel(R) Xeon(R) CPU E5450 @ 3.00GHz");
}

TEST(SmbiosProfile, HostileSectionsDoNotThrowAndBuildWhatTheyCan) {
  const char* sections[] = {
      R"(null)",
      R"([1, 2])",
      R"({"structures": 5, "raw_table": 7, "table_length": "x", "location": 3})",
      R"({"structures": [{"type": "x"}, {"type": 300}, {"type": 5, "formatted": "ZZ"}, 4, {"type": 6, "strings": [1]}]})",
      R"({"raw_table": "1 22 333"})",
      R"({"entry_address": "0xFFFFF", "table_address": -5, "structure_count": 70000})",
      R"({"structures": [{"type": 1, "formatted": [1, 2, 256]}]})",
  };
  // Each text is valid JSON of the wrong shape or range, so it passes the parser and the section
  // reader has to cope with it.
  for (const char* text : sections) {
    sim::SimMemory memory;
    EXPECT_NO_THROW(sim::ConfigureSmbios(json::parse(text), memory)) << text;
    auto dmi = std::make_unique<Dmi>(memory);
    ::testing::internal::CaptureStdout();
    // Whatever was built must also be readable without a crash; the printed text is thrown away.
    dmi->DetectMotherBoard();
    ::testing::internal::GetCapturedStdout();
  }
  sim::SmbiosImage image;
  ASSERT_TRUE(sim::BuildSmbiosTable(json::parse(sections[3]), image));
  // Dropped are the entry with a type that is no number, the one whose type 300 does not fit a
  // byte, the one with unreadable hex and the bare 4.
  EXPECT_EQ(image.structureCount, 2);  // type 6 without its odd string, and the end
}

// /dev/mem stood in for by an ordinary file holding 1.25 MB of "memory".
TEST(DevMem, ReadsBelowAndMapsAboveOneMegabyte) {
  // The process id keeps test runs that share the directory apart.
  std::string path = ::testing::TempDir() + "/devmem-" + std::to_string(getpid());
  {
    std::vector<char> image(0x140000, 0);
    std::memcpy(&image[0xF0010], "_DMI_", 5);
    // The address lies 0x457 bytes into its 4 KiB page. Mappings start on page boundaries, so the
    // reader has to add that offset to reach the text.
    std::memcpy(&image[0x123457], "HIGH", 4);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the reader opens it.
    std::ofstream(path, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
  }
  linux_backend::DevMem mem(path);
  uint8_t bytes[8] = {};
  ASSERT_TRUE(mem.readBelow1M(0xF0010, bytes, 5));
  EXPECT_EQ(std::memcmp(bytes, "_DMI_", 5), 0);
  // Eight bytes from 0xFFFFC end past 1 MB. The file does hold bytes there, so it is the limit
  // that refuses the read, not the file size.
  EXPECT_FALSE(mem.readBelow1M(0xFFFFC, bytes, 8));
  ASSERT_EQ(mem.mapAndRead(0x123457, 4, bytes), MapStatus::Ok);
  EXPECT_EQ(std::memcmp(bytes, "HIGH", 4), 0);
  std::filesystem::remove(path);

  // The file is gone by now. Construction still succeeds, and the failure shows only in the
  // results of the two reads.
  linux_backend::DevMem missing(path);
  EXPECT_FALSE(missing.readBelow1M(0xF0000, bytes, 4));
  EXPECT_EQ(missing.mapAndRead(0x123457, 4, bytes), MapStatus::MappingFailed);
}

}  // namespace
}  // namespace morva
