// The typed IPMI operations: their requests, how they judge answers, the
// record readers' copy-out, the byte-wise FRU readers and writers on the
// virtual clock, and exchanges over the simulated KCS, BT and SMIC.
#include "ipmi/ipmi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "sim_fixture.h"

namespace morva {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::ProfileWithInterfaces;
using testing::SimFixture;

// A transport that records each request and answers from a script: the
// answer of a request is produced by `answer`, or, without one, a bare
// success echoing NetFn + 1 and the command. `claimedLength` stands for a
// transport that reports more bytes than it stored.
struct ScriptedBmc {
  // `capacity` is the response length as the caller passed it in, saved before Send overwrites
  // that variable with the answer's length.
  struct Sent {
    Bytes request;
    uint32_t capacity;
  };
  std::vector<Sent> sent;
  std::function<Bytes(const Bytes&)> answer;
  uint32_t status = 0;
  uint32_t claimedLength = 0;

  // Send is static, so it fits a plain function pointer and finds its script through this pointer.
  // It must be set before a request goes out, and only one instance can be active at a time.
  static ScriptedBmc* current;

  static uint32_t Send(Transport&, const BmcRequest* request, uint32_t requestLength, BmcResponse* response,
                       uint32_t& responseLength, void*, uint32_t) {
    ScriptedBmc& s = *current;
    Bytes req(request, request + requestLength);
    s.sent.push_back({req, responseLength});
    // The completion code byte is set before the failure return, so a failed exchange leaves 0xFF
    // there and not the code of an earlier answer.
    response[2] = 0xFF;
    if (s.status != 0) return s.status;
    // The NetFn sits above the two LUN bits, so setting bit 2 adds one to an even NetFn and keeps
    // the LUN: 0x18 becomes 0x1C.
    Bytes resp = s.answer ? s.answer(req) : Bytes{static_cast<uint8_t>(req[0] | 0x04), req[1], 0x00};
    // The copy is bounded by the real capacity. `claimedLength` changes only the reported number,
    // so an inflated claim never makes the script itself write too far.
    uint32_t stored = std::min<uint32_t>(static_cast<uint32_t>(resp.size()), responseLength);
    std::copy(resp.begin(), resp.begin() + stored, response);
    responseLength = s.claimedLength != 0 ? s.claimedLength : stored;
    return 0;
  }
};
ScriptedBmc* ScriptedBmc::current = nullptr;

const ImbInterface kScriptedIf = {ScriptedBmc::Send, nullptr, nullptr};

class IpmiScripted : public ::testing::Test {
 protected:
  IpmiScripted() {
    // Both members are already constructed when this body runs, so taking the address of `bmc` is
    // fine although it is declared after `f`.
    ScriptedBmc::current = &bmc;
    f.sys.transport.ImbIf = &kScriptedIf;
  }
  // The pointer is cleared before `bmc` is destroyed, so it never outlives the object it refers
  // to.
  ~IpmiScripted() override { ScriptedBmc::current = nullptr; }

  Ipmi& ipmi() { return f.sys.ipmi; }

  SimFixture f;
  ScriptedBmc bmc;
};

// An answer of NetFn + 1, the command, a completion code and data.
Bytes Answer(const Bytes& request, uint8_t cc, const Bytes& data = {}) {
  Bytes out(3 + data.size());
  out[0] = static_cast<uint8_t>(request[0] | 0x04);
  out[1] = request[1];
  out[2] = cc;
  std::copy(data.begin(), data.end(), out.begin() + 3);
  return out;
}

TEST_F(IpmiScripted, EveryOperationSendsItsRequestWithItsCapacity) {
  // The lambdas below hold this buffer by reference and run later, in the loop, so it has to live
  // as long as the table.
  uint8_t buffer[64] = {};
  struct Case {
    const char* name;
    std::function<IpmiResult(Ipmi&)> call;
    Bytes request;
    uint32_t capacity;
  } cases[] = {
      {"GetDeviceID", [](Ipmi& i) { return i.GetDeviceID(); }, {0x18, 0x01}, 64},
      {"ColdReset", [](Ipmi& i) { return i.ColdReset(); }, {0x18, 0x02}, 3},
      {"GetSelInfo", [](Ipmi& i) { return i.GetSelInfo(); }, {0x28, 0x40}, 17},
      {"ReserveSel", [](Ipmi& i) { return i.ReserveSel(); }, {0x28, 0x42}, 5},
      {"GetSelEntry",
       [&](Ipmi& i) { return i.GetSelEntry(0x11234, 0x15678, 3, 0xFF, buffer, 16); },
       {0x28, 0x43, 0x34, 0x12, 0x78, 0x56, 0x03, 0xFF},
       69},
      {"ClearSel", [](Ipmi& i) { return i.ClearSel(0xABCD); }, {0x28, 0x47, 0xCD, 0xAB, 0x43, 0x4C, 0x52, 0xAA}, 4},
      {"GetSelTime", [](Ipmi& i) { return i.GetSelTime(); }, {0x28, 0x48}, 7},
      {"SetSelTime", [](Ipmi& i) { return i.SetSelTime(0x65A1B2C3); }, {0x28, 0x49, 0xC3, 0xB2, 0xA1, 0x65}, 3},
      {"GetSdrRepositoryInfo", [](Ipmi& i) { return i.GetSdrRepositoryInfo(); }, {0x28, 0x20}, 17},
      {"ReserveSdrRepository", [](Ipmi& i) { return i.ReserveSdrRepository(); }, {0x28, 0x22}, 5},
      {"GetSdr",
       [&](Ipmi& i) { return i.GetSdr(0x0102, 0x0304, 0x10, 0x10, buffer, 64); },
       {0x28, 0x23, 0x02, 0x01, 0x04, 0x03, 0x10, 0x10},
       69},
      {"ReadFruInventoryData",
       [&](Ipmi& i) { return i.ReadFruInventoryData(2, 0x123, 1, buffer); },
       {0x28, 0x11, 0x02, 0x23, 0x01, 0x01},
       66},
      {"WriteFruInventoryData",
       [&](Ipmi& i) {
         // Filled when the case runs, not when the table is built, so the expected last request
         // byte does not depend on what the earlier cases left in the shared buffer.
         buffer[0] = 0x5A;
         return i.WriteFruInventoryData(2, 0x10, 1, buffer);
       },
       {0x28, 0x12, 0x02, 0x10, 0x00, 0x5A},
       50},
      {"GetSensorReading", [](Ipmi& i) { return i.GetSensorReading(0x31); }, {0x10, 0x2D, 0x31}, 7},
      {"ReadMasterI2cByte",
       [](Ipmi& i) { return i.ReadMasterI2cByte(2, 0xA0, 0x07); },
       {0xC0, 0x03, 0x05, 0xA0, 0x07},
       4},
      {"WriteMasterI2cByte",
       [](Ipmi& i) { return i.WriteMasterI2cByte(0x80, 0xA0, 0x07, 0x1FF); },
       {0xC0, 0x03, 0x01, 0xA0, 0x07, 0xFF},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bmc.sent.clear();
    IpmiResult r = c.call(ipmi());
    // An ASSERT, because the next lines index `sent[0]`. It also shows that a single-byte FRU
    // transfer takes exactly one exchange.
    ASSERT_EQ(bmc.sent.size(), 1u);
    EXPECT_EQ(bmc.sent[0].request, c.request);
    EXPECT_EQ(bmc.sent[0].capacity, c.capacity);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.length, 3u);
  }
}

// The expected answer to 0x18 0x01 starts with 0x1C 0x01. 0x1D differs only in the LUN bits and is
// still a mismatch, while completion code 0xC1 leaves the status at 0, so callers must check that
// byte themselves.
TEST_F(IpmiScripted, AnswersThatDoNotBelongToTheRequestAreMarked) {
  struct Case {
    const char* name;
    Bytes response;
    uint32_t status;
  } cases[] = {
      {"matching", {0x1C, 0x01, 0x00}, 0},
      {"error code still matches", {0x1C, 0x01, 0xC1}, 0},
      {"request NetFn echoed", {0x18, 0x01, 0x00}, kStatusMismatch},
      {"other LUN", {0x1D, 0x01, 0x00}, kStatusMismatch},
      {"other command", {0x1C, 0x02, 0x00}, kStatusMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lambda refers to the current case, so it is valid only within this iteration and is
    // replaced in the next.
    bmc.answer = [&](const Bytes&) { return c.response; };
    EXPECT_EQ(ipmi().GetDeviceID().status, c.status);
  }
}

TEST_F(IpmiScripted, ATransportFailureKeepsItsStatusAndTheCapacity) {
  bmc.status = kStatusReadTimeout;
  IpmiResult r = ipmi().GetSelInfo();
  EXPECT_EQ(r.status, kStatusReadTimeout);
  // Send returns before it touches the length, so 17 is still the capacity GetSelInfo offered and
  // not a count of received bytes.
  EXPECT_EQ(r.length, 17u);
  EXPECT_EQ(ipmi().respBuffer[2], 0xFF);
}

// Record readers: whatever the BMC returns, at most the destination's
// capacity is copied, and never more than the response buffer holds.
TEST_F(IpmiScripted, RecordReadersCopyNoMoreThanTheDestinationHolds) {
  // The values run from 0x40 to 0x7F. None equals the 0xEE fill, so counting 0xEE later tells
  // untouched bytes from copied ones.
  Bytes record(64);
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(0x40 + i);
  bmc.answer = [&](const Bytes& req) {
    Bytes data(2 + record.size());
    data[0] = 0x22;
    data[1] = 0x11;
    std::copy(record.begin(), record.end(), data.begin() + 2);
    return Answer(req, 0x00, data);
  };
  // A record starts at response byte 5, after three header bytes and a two-byte ID. In the last
  // case the claim would allow 250 - 5 = 245 bytes and the destination 200, but the response
  // buffer ends the copy at 123, that is 128 - 5.
  struct Case {
    const char* name;
    bool sel;
    size_t capacity;
    uint32_t claimed;
    size_t copied;
  } cases[] = {
      {"SEL entry into a 16-byte entry", true, 16, 0, 16},
      {"SDR into a 64-byte slot", false, 64, 0, 64},
      {"SDR into what is left of a slot", false, 10, 0, 10},
      {"transport claims more than the buffer", false, 200, 250, 123},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bmc.claimedLength = c.claimed;
    Bytes destination(256, 0xEE);
    IpmiResult r = c.sel ? ipmi().GetSelEntry(0, 0, 0, 0xFF, destination.data(), c.capacity)
                         : ipmi().GetSdr(0, 0, 0, 0xFF, destination.data(), c.capacity);
    EXPECT_EQ(r.status, 0u);
    // Only the 64 bytes the script supplied can be compared. When 123 are copied, the other 59
    // come from the rest of the response buffer and their values are not checked.
    size_t fromRecord = std::min(c.copied, record.size());
    EXPECT_TRUE(std::equal(record.begin(), record.begin() + fromRecord, destination.begin()));
    EXPECT_EQ(std::count(destination.begin() + c.copied, destination.end(), 0xEE),
              static_cast<long>(destination.size() - c.copied));
  }
}

// The exchange itself worked, so the status is 0 and the refusal shows only in the completion
// code. The destination must keep its fill.
TEST_F(IpmiScripted, ARecordAnsweredWithAnErrorCodeCopiesNothing) {
  bmc.answer = [](const Bytes& req) { return Answer(req, 0xCB); };
  Bytes destination(64, 0xEE);
  IpmiResult r = ipmi().GetSdr(0, 5, 0, 0xFF, destination.data(), destination.size());
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.length, 3u);
  EXPECT_EQ(std::count(destination.begin(), destination.end(), 0xEE), 64);
}

TEST_F(IpmiScripted, FruReadsOneByteAtATimeAndSkipsFailedBytes) {
  // Offsets 0x1FF and 0x201 are refused with 0xCB; the others answer
  // their offset's low byte.
  bmc.answer = [](const Bytes& req) {
    // The offset travels low byte first, so 0xFF 0x01 is 0x1FF.
    unsigned offset = req[3] | req[4] << 8;
    if (offset == 0x1FF || offset == 0x201) return Answer(req, 0xCB);
    // A count of one comes before the data byte. The XOR gives 0x5B for offset 0x1FE and 0xA5 for
    // 0x200, both different from the buffer's prefill.
    return Answer(req, 0x00, {0x01, static_cast<uint8_t>(offset ^ 0xA5)});
  };
  uint8_t buffer[4] = {0x11, 0x22, 0x33, 0x44};
  uint64_t before = f.clock().elapsedMs();
  IpmiResult r = ipmi().ReadFruInventoryData(3, 0x1FE, 4, buffer);
  EXPECT_EQ(r.status, 0u);
  ASSERT_EQ(bmc.sent.size(), 4u);
  // These two requests straddle a carry: 0x1FF goes out as FF 01 and the next offset, 0x200, as 00
  // 02.
  EXPECT_EQ(bmc.sent[1].request, (Bytes{0x28, 0x11, 0x03, 0xFF, 0x01, 0x01}));
  EXPECT_EQ(bmc.sent[2].request, (Bytes{0x28, 0x11, 0x03, 0x00, 0x02, 0x01}));
  EXPECT_EQ(buffer[0], 0xFE ^ 0xA5);
  EXPECT_EQ(buffer[1], 0x22);  // refused: unchanged
  EXPECT_EQ(buffer[2], 0x00 ^ 0xA5);
  EXPECT_EQ(buffer[3], 0x44);
  EXPECT_EQ(ipmi().respBuffer[2], 0xCB);  // the last byte's completion code
  // The 50 ms pause follows refused bytes too, so four bytes cost 200 ms of virtual time.
  EXPECT_EQ(f.clock().elapsedMs() - before, 4u * 50);
}

TEST_F(IpmiScripted, FruTransfersStopAtAMismatchedAnswer) {
  // The NetFn is right but the command is one too high. The 0x99 stands where a FRU data byte
  // would be and must not reach the buffer.
  bmc.answer = [](const Bytes& req) { return Bytes{0x2C, static_cast<uint8_t>(req[1] + 1), 0x00, 0x01, 0x99}; };
  uint8_t buffer[3] = {1, 2, 3};
  EXPECT_EQ(ipmi().ReadFruInventoryData(0, 0, 3, buffer).status, kStatusMismatch);
  EXPECT_EQ(bmc.sent.size(), 1u);
  EXPECT_EQ(buffer[0], 1);
  bmc.sent.clear();
  EXPECT_EQ(ipmi().WriteFruInventoryData(0, 0, 3, buffer).status, kStatusMismatch);
  EXPECT_EQ(bmc.sent.size(), 1u);
}

TEST_F(IpmiScripted, FruWritesEveryByteWithAPauseAfterEach) {
  const uint8_t bytes[3] = {0xA1, 0xB2, 0xC3};
  uint64_t before = f.clock().elapsedMs();
  EXPECT_EQ(ipmi().WriteFruInventoryData(1, 0xFF, 3, bytes).status, 0u);
  ASSERT_EQ(bmc.sent.size(), 3u);
  EXPECT_EQ(bmc.sent[0].request, (Bytes{0x28, 0x12, 0x01, 0xFF, 0x00, 0xA1}));
  // The third byte goes to 0xFF + 2 = 0x101, so both offset bytes are 0x01.
  EXPECT_EQ(bmc.sent[2].request, (Bytes{0x28, 0x12, 0x01, 0x01, 0x01, 0xC3}));
  EXPECT_EQ(f.clock().elapsedMs() - before, 150u);
}

TEST_F(IpmiScripted, AnEmptyFruTransferSendsNothing) {
  uint8_t buffer[1] = {0x77};
  IpmiResult r = ipmi().ReadFruInventoryData(0, 0, 0, buffer);
  EXPECT_EQ(r.status, 0u);
  // A negative count is treated like zero; it must not turn into a huge unsigned loop bound.
  r = ipmi().WriteFruInventoryData(0, 0, -1, buffer);
  EXPECT_EQ(r.status, 0u);
  EXPECT_TRUE(bmc.sent.empty());
}

// With no interface selected, the result looks like a failed exchange: a nonzero status, the
// length still at the capacity of 64, and 0xFF as completion code.
TEST(IpmiWithoutInterface, FailsLikeATransportInsteadOfCrashing) {
  SimFixture f;
  f.sys.transport.ImbIf = nullptr;
  IpmiResult r = f.sys.ipmi.GetDeviceID();
  EXPECT_NE(r.status, 0u);
  EXPECT_EQ(r.length, 64u);
  EXPECT_EQ(f.sys.ipmi.respBuffer[2], 0xFF);
}

// ---- over the simulated interfaces ----

class IpmiOverInterface : public ::testing::TestWithParam<const char*> {
 protected:
  IpmiOverInterface() : f(ProfileWithInterfaces({GetParam()})) {
    ::testing::internal::CaptureStdout();
    // The simulated machine offers only the interface named by the parameter, and init_ipmi has to
    // find it before a test sends anything. Its output is captured to keep it out of the test log.
    int found = init_ipmi(f.sys.transport);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(found, 0);
  }
  SimFixture f;
};

// The SetSelTime and WriteMasterI2cByte answers are exactly as long as the capacity offered, 3
// bytes, and the one-byte I2C read fills its 4. A transport that needed a spare byte would fail
// here.
TEST_P(IpmiOverInterface, ThreeByteAnswersFitTheirCapacity) {
  Ipmi& ipmi = f.sys.ipmi;
  IpmiResult r = ipmi.SetSelTime(1710000000);
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.length, 3u);
  EXPECT_EQ(ipmi.respBuffer[2], 0x00);
  ASSERT_EQ(ipmi.GetSelTime().status, 0u);
  // The time comes low byte first: 1710000000 is 0x65EC8780, stored as 80 87 EC 65. The top byte
  // is widened before the shift because a value of 0x80 or more would reach the sign bit of an
  // int.
  uint32_t time = ipmi.respBuffer[3] | ipmi.respBuffer[4] << 8 | ipmi.respBuffer[5] << 16 |
                  static_cast<uint32_t>(ipmi.respBuffer[6]) << 24;
  // The clock may move on between setting and reading, so up to 60 seconds are accepted.
  EXPECT_GE(time, 1710000000u);
  EXPECT_LE(time, 1710000060u);

  r = ipmi.WriteMasterI2cByte(0, 0xA0, 0x40, 0x5A);
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.length, 3u);
  EXPECT_EQ(ipmi.respBuffer[2], 0x00);
  r = ipmi.ReadMasterI2cByte(0, 0xA0, 0x40);
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.length, 4u);
  EXPECT_EQ(ipmi.respBuffer[3], 0x5A);
}

TEST_P(IpmiOverInterface, AWholeSdrOf64BytesFillsTheSlot) {
  Ipmi& ipmi = f.sys.ipmi;
  ASSERT_EQ(ipmi.ReserveSdrRepository().status, 0u);
  // Read the reservation now, since the next operation overwrites `respBuffer`.
  unsigned reservation = ipmi.respBuffer[3] | ipmi.respBuffer[4] << 8;
  // The first default record is a full record; give it a 16-character name.
  f.machine().bmc.state["sdr"]["records"][0]["name"] = "CPU1 Temperature";
  // The eight bytes past the slot are a guard that shows a copy running over 64.
  uint8_t slot[64 + 8];
  std::fill(std::begin(slot), std::end(slot), 0xEE);
  IpmiResult r = ipmi.GetSdr(reservation, 0, 0, 0xFF, slot, 64);
  EXPECT_EQ(r.status, 0u);
  // 3 header bytes, 2 for the next record's ID and 64 of record. The name takes slot bytes 48 to
  // 63, so the record ends exactly at the slot's end.
  EXPECT_EQ(r.length, 69u);
  unsigned next = ipmi.respBuffer[3] | ipmi.respBuffer[4] << 8;
  EXPECT_EQ(next, 2u);
  EXPECT_EQ(slot[0], 1);      // record ID
  EXPECT_EQ(slot[4], 59);     // record length: 64 - 5
  EXPECT_EQ(slot[47], 0xD0);  // 8-bit ASCII, 16 characters
  EXPECT_EQ(std::string(reinterpret_cast<char*>(slot + 48), 16), "CPU1 Temperature");
  EXPECT_EQ(slot[64], 0xEE);
}

// Each name becomes GetParam() and selects the simulated interface, so every TEST_P above runs
// once per transport.
INSTANTIATE_TEST_SUITE_P(Transports, IpmiOverInterface, ::testing::Values("kcs", "bt", "smic"));

}  // namespace
}  // namespace morva
