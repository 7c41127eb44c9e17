// The typed IPMI operations over a transport whose answers come from the
// input: status, stored bytes (often with a matching header so that the
// success paths run) and the length it reports, which a broken transport
// may claim larger than what it stored. Record readers get small
// destinations and the FRU loops small counts, each between guard areas.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "ipmi/ipmi.h"
#include "platform/pci.h"
#include "sim/sim_pci.h"
#include "sim/virtual_clock.h"
#include "transport/transport.h"

using namespace morva;
using morva::fuzz::Check;
using morva::fuzz::FuzzInput;
using morva::fuzz::GuardedBuffer;

namespace {

// The ports of the fake transport are never touched; the object carries the
// input to the fake SendBmcRequest, which only gets the Transport.
class AnswerSource : public PortIo {
 public:
  explicit AnswerSource(FuzzInput& input) : input(input) {}
  uint8_t inb(uint16_t) override { return 0xFF; }
  void outb(uint16_t, uint8_t) override {}
  uint32_t inl(uint16_t) override { return 0xFFFFFFFF; }
  void outl(uint16_t, uint32_t) override {}
  // The same reader the main loop draws from, so the choice of operations and the answers they get
  // are interleaved in one byte stream.
  FuzzInput& input;
};

// Plays the BMC for one exchange. The cast holds because the target builds its Transport on an
// AnswerSource; with other ports it would be undefined.
uint32_t FakeSend(Transport& t, const BmcRequest* request, uint32_t requestLength, BmcResponse* response,
                  uint32_t& responseLength, void*, uint32_t) {
  FuzzInput& in = static_cast<AnswerSource&>(t.ports).input;
  Check(requestLength <= kIpmiBufferSize && responseLength <= kIpmiBufferSize, "exchange larger than the buffers");
  // responseLength comes in as the room in response and goes out as the reported length, so the
  // room is kept before it is overwritten.
  const uint32_t capacity = responseLength;
  // An answer shorter than three bytes then shows a nonzero completion code instead of one left
  // from an earlier exchange.
  if (capacity > 2) response[2] = 0xFF;

  const uint8_t how = in.byte();
  // One value in eight of the control byte fails the exchange, leaving responseLength as the
  // caller set it.
  if (how % 8 == 7) {
    static constexpr uint32_t kFailures[] = {kStatusWriteTimeout, kStatusReadTimeout, kStatusRetriesExhausted,
                                             kStatusOverflow};
    return in.pick(kFailures);
  }
  const uint32_t n = in.range(0, 140);
  const uint32_t stored = n < capacity ? n : capacity;
  for (uint32_t i = 0; i < stored; ++i) response[i] = in.byte();
  // With bit 0x10 clear the header matches: a request starting 0x18 is answered with 0x1C and the
  // same command. Bit 0x20 then decides whether the completion code stays arbitrary or becomes 0.
  if ((how & 0x10) == 0 && requestLength >= 2) {  // answer the request
    if (stored > 0) response[0] = static_cast<uint8_t>(request[0] | 0x04);
    if (stored > 1) response[1] = request[1];
    if (stored > 2 && (how & 0x20) == 0) response[2] = 0;
  }
  // With room for 64 bytes and n = 100, 64 are stored, but bit 0x40 makes the reported length 100.
  responseLength = (how & 0x40) ? n : stored;
  return 0;
}

constexpr ImbInterface kFakeImb = {FakeSend, nullptr, nullptr};

// Favours edge sizes half the time, including 0, where any byte written lands in a guard area.
size_t Capacity(FuzzInput& in) {
  static constexpr size_t kCapacities[] = {0, 1, 2, 5, 16, 64, 128};
  return in.flag() ? in.pick(kCapacities) : in.range(0, 140);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  AnswerSource source(in);
  sim::VirtualClock clock;
  sim::SimPciBios bios;
  Pci pci(bios);
  Transport transport(source, clock, pci);
  // Selected by hand, without detection, and before the first operation, since each exchange goes
  // through ImbIf.
  transport.ImbIf = &kFakeImb;
  Ipmi ipmi(transport, clock);

  for (int op = 0; op < 64 && !in.empty(); ++op) {
    IpmiResult result{};
    // Seventeen choices from one byte: 33 gives 33 % 17 = 16, the raw Send in the default branch.
    const uint32_t choice = in.range(0, 16);
    switch (choice) {
      case 0:
        result = ipmi.GetDeviceID();
        break;
      case 1:
        result = ipmi.ColdReset();
        break;
      case 2:
        result = ipmi.GetSelInfo();
        break;
      case 3:
        result = ipmi.ReserveSel();
        break;
      case 4:
      case 5: {
        GuardedBuffer buffer(Capacity(in));
        // Declarators are evaluated left to right, so the same input always gives the same
        // reservation and record.
        unsigned reservation = in.u32(), record = in.u32();
        uint8_t offset = in.byte(), count = in.byte();
        // count is drawn independently of the capacity, so a read may ask for more than the
        // destination holds.
        result = choice == 4 ? ipmi.GetSelEntry(reservation, record, offset, count, buffer.data(), buffer.capacity())
                             : ipmi.GetSdr(reservation, record, offset, count, buffer.data(), buffer.capacity());
        Check(buffer.guardsIntact(), "record copied past its destination");
        break;
      }
      case 6:
        result = ipmi.ClearSel(in.u16());
        break;
      case 7:
        result = ipmi.GetSelTime();
        break;
      case 8:
        result = ipmi.SetSelTime(in.u32());
        break;
      case 9:
        result = ipmi.GetSdrRepositoryInfo();
        break;
      case 10:
        result = ipmi.ReserveSdrRepository();
        break;
      case 11:
      case 12: {
        int count = in.rangeInt(-2, 6);
        // A zero or negative count gets an empty buffer, so the loops must not store anything.
        GuardedBuffer buffer(count > 0 ? static_cast<size_t>(count) : 0);
        // Both ranges reach just outside what a byte and a 16-bit word can hold.
        int device = in.rangeInt(-1, 256), offset = in.rangeInt(-1, 0x10001);
        result = choice == 11 ? ipmi.ReadFruInventoryData(device, offset, count, buffer.data())
                              : ipmi.WriteFruInventoryData(device, offset, count, buffer.data());
        Check(buffer.guardsIntact(), "FRU data past the caller's bytes");
        break;
      }
      case 13:
        result = ipmi.GetSensorReading(in.byte());
        break;
      case 14:
        result = ipmi.ReadMasterI2cByte(in.byte(), in.byte(), in.byte());
        break;
      case 15:
        result = ipmi.WriteMasterI2cByte(in.byte(), in.byte(), in.byte(), in.u32());
        break;
      default:
        for (uint8_t b : in.run(8)) ipmi.reqBuffer[in.range(0, kIpmiBufferSize - 1)] = b;
        // Lengths up to 300 are passed on unchecked; FakeSend stops the run if one larger than the
        // buffers reaches it.
        result = ipmi.Send(in.range(0, 300), in.range(0, 300));
        break;
    }
    // Besides 0 and the mismatch status, only values from 0xE0000000 to 0xE00FFFFF pass:
    // 0xE00000C1 does, 0xE0100000 does not.
    Check(result.status == 0 || result.status == kStatusMismatch || (result.status & 0xFFF00000) == 0xE0000000,
          "unknown status");
  }
  return 0;
}
