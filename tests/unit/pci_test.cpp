// PCI BIOS access on the simulated PCI BIOS and on a sysfs tree in a
// temporary directory.
#include "platform/pci.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/linux/sysfs_pci.h"
#include "sim/profile.h"
#include "sim/sim_pci.h"

namespace morva {
namespace {

using nlohmann::json;

// Exercises PCI searches and register reads over two BIOS back ends: a simulated one, filled by
// hand or from a JSON profile, and one that reads config files from a sysfs tree in a temporary
// directory. A test first sets up the back end and then calls Pci, which gets configuration words
// from it and collects a whole space in its own cfg buffer. The sysfs tests also call the back end
// directly, to check which registers it accepts.
class PciTest : public ::testing::Test {
 protected:
  sim::SimPciBios bios;
  // Declared after bios, so bios exists before pci is built on it and outlives it. Tests change
  // bios afterwards, and pci has to see those changes.
  Pci pci{bios};
};

TEST_F(PciTest, SearchReturnsBusAndDeviceOfTheFirstMatchingFunction) {
  bios.setPresent(true, 2);
  bios.addFunction(0, 0, 0, 0x8086, 0x29C0);
  bios.addFunction(1, 9, 0, 0x15BC, 0x2531);   // other device ID
  bios.addFunction(1, 12, 3, 0x15BC, 0x2530);  // at function 3
  bios.addFunction(2, 4, 0, 0x15BC, 0x2530);   // a later match
  // The result packs the bus into the high byte and the device into the low byte, here 256 + 12 =
  // 268; the function number 3 is lost. A search without a match returns 0.
  EXPECT_EQ(pci.Search_PCI_device(0x15BC, 0x2530), 1 * 256 + 12);
  EXPECT_EQ(pci.Search_PCI_device(0x8086, 0x10BD), 0);
}

TEST_F(PciTest, SearchPassesOverUnreadableFunctionsAndStopsAtTheLastBus) {
  bios.setPresent(true, 1);
  // The IDs match, but the words cannot be read, so the search must go on to bus 1 instead of
  // stopping here.
  bios.addFunction(0, 3, 0, 0x15BC, 0x2530).unreadable = true;
  bios.addFunction(2, 1, 0, 0x8086, 0x1234);  // beyond the last bus
  // Device 31, function 7 is the last address on a bus, so a scan that ends one step early would
  // miss it.
  bios.addFunction(1, 31, 7, 0x15BC, 0x2530);
  EXPECT_EQ(pci.Search_PCI_device(0x15BC, 0x2530), 1 * 256 + 31);
  EXPECT_EQ(pci.Search_PCI_device(0x8086, 0x1234), 0);
}

TEST_F(PciTest, WithoutPciBiosNothingIsFound) {
  bios.setPresent(false);
  // This function would match, so the zeros below come from the absent BIOS and not from an empty
  // slot.
  bios.addFunction(0, 5, 0, 0x15BC, 0x2530);
  EXPECT_EQ(pci.check_PCI_BIOS(), -1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(pci.Search_PCI_device(0x15BC, 0x2530), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nNo PCI BIOS detected\n");
  EXPECT_EQ(pci.Get_device_base(0, 5, 0), 0u);
  EXPECT_EQ(pci.read_PCI_reg(0, 5, 0, 0), 0);
}

TEST_F(PciTest, ConfigurationWordsBaseAddressAndSingleRegisters) {
  bios.setPresent(true, 0);
  sim::SimPciFunction& f = bios.addFunction(0, 7, 2, 0x15BC, 0x2530, 0x0C0700);
  sim::SetConfig32(f, 0x10, 0xFEB0CA21);
  sim::SetConfig16(f, 0xEA, 0x0001);
  sim::SetConfig16(f, 0xFE, 0xBEEF);
  // The check returns the number of the last bus, so 0 means a machine with one bus; absence is
  // -1.
  EXPECT_EQ(pci.check_PCI_BIOS(), 0);

  const uint16_t* cfg = pci.read_PCI_config(0, 7, 2);
  // The pointer leads to the member buffer and not to a copy, so the next read changes what cfg
  // shows.
  ASSERT_EQ(cfg, pci.cfg);
  EXPECT_EQ(cfg[0], 0x15BC);
  EXPECT_EQ(cfg[1], 0x2530);
  // The buffer holds 16-bit words, so a byte offset is halved. Class 0x0C0700 fills bytes 0x09 to
  // 0x0B, which leaves 0x0C07 in the word at 0x0A.
  EXPECT_EQ(cfg[0x0A / 2], 0x0C07);
  EXPECT_EQ(cfg[0xFE / 2], 0xBEEF);
  // The base address comes back with its low bits unmasked; a caller that needs a plain address
  // has to clear them.
  EXPECT_EQ(pci.Get_device_base(0, 7, 2), 0xFEB0CA21u);
  EXPECT_EQ(pci.read_PCI_reg(0, 7, 2, 0xEA), 0x0001);
  // The PCI BIOS takes registers up to 0xFF only.
  EXPECT_EQ(pci.read_PCI_reg(0, 7, 2, 0x100), 0);
  EXPECT_EQ(pci.read_PCI_reg(0, 7, 2, 0x122), 0);
  // Nothing answers at an empty slot: the words read all ones.
  ASSERT_NE(pci.read_PCI_config(0, 8, 0), nullptr);
  EXPECT_EQ(pci.cfg[0], 0xFFFF);

  // f refers to the function stored in bios, so the flag takes effect at once for the calls below.
  f.unreadable = true;
  EXPECT_EQ(pci.read_PCI_config(0, 7, 2), nullptr);
  EXPECT_EQ(pci.Get_device_base(0, 7, 2), 0u);
  EXPECT_EQ(pci.read_PCI_reg(0, 7, 2, 0xEA), 0);
}

TEST_F(PciTest, ProfileSection) {
  // Numbers may be JSON integers or strings in C notation: device_id 9520 is 0x2530. Entries that
  // cannot be used are passed over and the others still load.
  bios.configure(json::parse(R"({
    "bios": true, "last_bus": 3,
    "devices": [
      {"bus": 3, "device": 2, "function": 1, "vendor": "0x15BC", "device_id": 9520, "class": "0x0C0700",
       "bars": ["0xCA01", 0, "0xFED00000"],
       "registers": [{"offset": "0xEA", "value": 1}, {"offset": "0x40", "value": "0x12345678", "width": 32},
                     {"offset": "0x44", "value": "0x1FF", "width": 8}, {"value": 5}]},
      {"bus": 0, "device": 40, "vendor": "0x8086", "device_id": 1},
      {"bus": 0, "device": 1, "vendor": "Intel", "device_id": 1},
      {"bus": 0, "device": 2, "vendor": "0x8086", "device_id": "0x1010", "unreadable": true},
      "junk", 7
    ]})"));
  EXPECT_EQ(pci.check_PCI_BIOS(), 3);
  EXPECT_EQ(pci.Search_PCI_device(0x15BC, 0x2530), 3 * 256 + 2);
  EXPECT_EQ(pci.Get_device_base(3, 2, 1), 0xCA01u);
  EXPECT_EQ(pci.read_PCI_reg(3, 2, 1, 0x18), 0x0000);
  // The third base address sits at 0x10 + 2 * 4 = 0x18, low word first, so 0xFED00000 reads 0x0000
  // there and 0xFED0 at 0x1A.
  EXPECT_EQ(pci.read_PCI_reg(3, 2, 1, 0x1A), 0xFED0);
  EXPECT_EQ(pci.read_PCI_reg(3, 2, 1, 0xEA), 1);
  EXPECT_EQ(pci.read_PCI_reg(3, 2, 1, 0x42), 0x1234);
  EXPECT_EQ(pci.read_PCI_reg(3, 2, 1, 0x44), 0);  // 0x1FF is no byte
  EXPECT_EQ(pci.read_PCI_reg(3, 2, 1, 0x0A), 0x0C07);
  // Slot 8 is where device 40 would turn up if its number were cut to five bits (40 - 32 = 8)
  // instead of being refused.
  EXPECT_EQ(bios.find(0, 8, 0), nullptr);  // device 40 left out
  EXPECT_EQ(bios.find(0, 1, 0), nullptr);  // vendor not a number
  ASSERT_NE(bios.find(0, 2, 0), nullptr);
  EXPECT_EQ(pci.read_PCI_config(0, 2, 0), nullptr);

  for (const char* text : {R"({"bios": false, "devices": [{"vendor": "0x15BC", "device_id": "0x2530"}]})", "null"}) {
    bios.configure(json::parse(text));
    EXPECT_EQ(pci.check_PCI_BIOS(), -1) << text;
  }
  EXPECT_NO_THROW(bios.configure(json::parse(R"({"bios": "yes", "last_bus": -1, "devices": {"a": 1}})")));
  // A mistyped section neither throws nor hides the BIOS: it counts as present, with 0 as the last
  // bus.
  EXPECT_EQ(pci.check_PCI_BIOS(), 0);
}

TEST_F(PciTest, DefaultMachineHasTheIntelNicAndNoPciSmic) {
  bios.configure(sim::DefaultPciProfile());
  EXPECT_EQ(pci.check_PCI_BIOS(), 0);
  int nic = pci.Search_PCI_device(0x8086, 0x10BD);
  ASSERT_NE(nic, 0);
  // Undoes the packing of the search result: bus in the high byte, device in the low byte.
  const uint16_t* cfg = pci.read_PCI_config(nic >> 8, nic & 0xFF, 0);
  ASSERT_NE(cfg, nullptr);
  EXPECT_EQ(cfg[0x0A / 2] >> 8, 0x02);  // network controller
  bool ioBar = false;
  // Walks the six base address registers, 0x10 to 0x24; a set bit 0 marks an I/O range.
  for (int bar = 0x10; bar < 0x28; bar += 4) ioBar |= (cfg[bar / 2] & 1) != 0;
  EXPECT_TRUE(ioBar);
  EXPECT_EQ(pci.Search_PCI_device(0x15BC, 0x2530), 0);
}

// A sysfs tree: /bus/pci/devices/0000:BB:DD.F/config files.
class SysfsPciTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = ::testing::TempDir() + "/sysfs-" + std::to_string(getpid());
    std::filesystem::create_directories(root + "/bus/pci/devices");
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  void addFunction(const std::string& name, std::vector<uint8_t> config) {
    std::string dir = root + "/bus/pci/devices/" + name;
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/config", std::ios::binary)
        .write(reinterpret_cast<const char*>(config.data()), static_cast<std::streamsize>(config.size()));
  }
  // Each byte holds its own offset, so a value read back tells where it came from: bytes 0xFE and
  // 0xFF form the little-endian word 0xFFFE. The IDs then replace the first four bytes, low byte
  // first.
  static std::vector<uint8_t> Config(uint16_t vendor, uint16_t device, size_t size) {
    std::vector<uint8_t> c(size, 0);
    for (size_t i = 0; i < size; ++i) c[i] = static_cast<uint8_t>(i);
    c[0] = static_cast<uint8_t>(vendor);
    c[1] = static_cast<uint8_t>(vendor >> 8);
    c[2] = static_cast<uint8_t>(device);
    c[3] = static_cast<uint8_t>(device >> 8);
    return c;
  }
  std::string root;
};

TEST_F(SysfsPciTest, ReadsConfigFilesLikeThePciBios) {
  addFunction("0000:00:00.0", Config(0x8086, 0x29C0, 256));
  addFunction("0000:00:1f.3", Config(0x8086, 0x2930, 64));  // what a non-root reader gets
  addFunction("0000:05:00.2", Config(0x15BC, 0x2530, 4096));
  addFunction("0001:09:00.0", Config(0x1234, 0x5678, 256));  // another domain
  linux_backend::SysfsPciBios bios(root);
  uint8_t lastBus = 0xEE;
  ASSERT_TRUE(bios.present(lastBus));
  // Bus 9 exists only in domain 0001 and does not count, which leaves 5 as the highest.
  EXPECT_EQ(lastBus, 5);

  uint16_t word = 0;
  // Device and function share one byte, the function in the low three bits: 1f.3 becomes 0x1F * 8
  // + 3 = 0xFB.
  ASSERT_TRUE(bios.readConfigWord(0x00, 0x1F << 3 | 3, 0x02, word));
  EXPECT_EQ(word, 0x2930);
  EXPECT_TRUE(bios.readConfigWord(0x00, 0x1F << 3 | 3, 0x3E, word));
  EXPECT_FALSE(bios.readConfigWord(0x00, 0x1F << 3 | 3, 0x40, word));  // past the readable length
  ASSERT_TRUE(bios.readConfigWord(0x05, 0x02, 0xFE, word));
  EXPECT_EQ(word, 0xFFFE);
  EXPECT_FALSE(bios.readConfigWord(0x05, 0x02, 0x100, word));  // above the BIOS's registers
  EXPECT_FALSE(bios.readConfigWord(0x05, 0x02, 0x11, word));   // not a word register
  EXPECT_FALSE(bios.readConfigWord(0x00, 0x08, 0x00, word));   // no such function
  ASSERT_TRUE(bios.readConfigWord(0x00, 0x00, 0x00, word));    // back to an earlier function
  EXPECT_EQ(word, 0x8086);

  Pci pci(bios);
  EXPECT_EQ(pci.Search_PCI_device(0x15BC, 0x2530), 5 * 256);
  // Only 64 of the 256 bytes can be read here, and a partly read space is reported as null.
  EXPECT_EQ(pci.read_PCI_config(0, 31, 3), nullptr);
  EXPECT_EQ(pci.Search_PCI_device(0x8086, 0x2930), 0);  // its space cannot be read whole
}

TEST_F(SysfsPciTest, NoPciBusMeansNoPciBios) {
  linux_backend::SysfsPciBios bios(root + "/nowhere");
  uint8_t lastBus = 0;
  EXPECT_FALSE(bios.present(lastBus));
}

}  // namespace
}  // namespace morva
