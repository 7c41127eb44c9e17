// SMI gating through the chipset's index/data port pair.
#include "platform/smi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morva {
namespace {

// A register bank behind 0xCD6/0xCD7 that logs every access.
class LoggingGate : public PortIo {
 public:
  // A data port read returns the register chosen by the last index write. Reads are logged with
  // the value returned, so a test can compare the whole sequence.
  uint8_t inb(uint16_t port) override {
    uint8_t value = port == kSmiDataPort ? bank[index] : 0xFF;
    log.push_back({false, port, value});
    return value;
  }
  void outb(uint16_t port, uint8_t value) override {
    log.push_back({true, port, value});
    if (port == kSmiIndexPort) index = value;
    if (port == kSmiDataPort) bank[index] = value;
  }
  uint32_t inl(uint16_t) override { return 0xFFFFFFFF; }
  void outl(uint16_t, uint32_t) override {}

  struct Access {
    bool write;
    uint16_t port;
    uint8_t value;
    bool operator==(const Access&) const = default;
  };
  std::vector<Access> log;
  uint8_t bank[256] = {};
  uint8_t index = 0;
};

TEST(SmiGate, DisableClearsAndEnableSetsOnlyBitZeroOfRegister10) {
  // Disabling 0xA4 changes nothing because bit 0 is already clear, while enabling gives 0xA5. Even
  // where the value stays the same, the log check below still expects the write back.
  struct Case {
    uint8_t before;
    bool enable;
    uint8_t after;
  } cases[] = {{0xFF, false, 0xFE}, {0xA4, false, 0xA4}, {0xA4, true, 0xA5}, {0x01, true, 0x01}, {0x00, true, 0x01}};
  for (const Case& c : cases) {
    LoggingGate gate;
    gate.bank[0x10] = c.before;
    // The neighbouring register holds a marker that would change if a write went to index 0x11.
    gate.bank[0x11] = 0x5A;
    c.enable ? enable_smi(gate) : disable_smi(gate);
    EXPECT_EQ(gate.bank[0x10], c.after) << int(c.before) << " " << c.enable;
    EXPECT_EQ(gate.bank[0x11], 0x5A);
    // Select register 0x10, read it, write it back changed.
    std::vector<LoggingGate::Access> expected = {{true, 0xCD6, 0x10}, {false, 0xCD7, c.before}, {true, 0xCD7, c.after}};
    // Comparing the full log also rejects extra accesses and a wrong order.
    EXPECT_EQ(gate.log, expected);
  }
}

}  // namespace
}  // namespace morva
