// The simulated BMC's command set, request by request: SEL, SDR repository,
// sensors, FRU devices, LAN and SOL configuration, users, the OEM requests
// and the mailbox, cold reset, injected faults and broken profiles. Each run
// of the program is a machine built from the state the previous one left,
// so "a later run" here is a new machine made from state().
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sim/bmc/bmc_core.h"
#include "sim/bmc/bmc_json.h"
#include "sim/bmc/password_hash.h"
#include "sim/machine.h"
#include "sim/profile.h"

namespace morva {
namespace {

using Bytes = std::vector<uint8_t>;
using nlohmann::json;

// Request NetFns as plain numbers; call() shifts them past the two LUN bits, so kStorage 0x0A
// leaves as 0x28. The raw requests near the end of the tests are already shifted.
constexpr uint8_t kApp = 0x06, kStorage = 0x0A, kSensor = 0x04, kTransport = 0x0C;

// The completion code starts at 0xFF so that a call which got no usable answer can't pass for
// success, which is 0.
struct Answer {
  uint8_t cc = 0xFF;
  Bytes data;
};

// Wraps a whole machine on a virtual clock, which the tests move with advanceMs so that elapsed
// seconds can be asserted exactly. The helpers build request bytes and leave judging the
// completion code to the test.
class Bmc {
 public:
  explicit Bmc(json profile = sim::DefaultProfile()) : machine(std::move(profile), sim::ClockKind::Virtual) {}

  // A request of NetFn/command with data; the answer's NetFn and command are
  // checked and taken off.
  Answer call(uint8_t netFn, uint8_t command, Bytes data = {}, uint8_t lun = 0) {
    // NetFn sits above the LUN in the first byte: storage 0x0A with LUN 0 gives 0x28, and its
    // answer comes back as (0x0A | 1) << 2 = 0x2C.
    Bytes request{static_cast<uint8_t>(netFn << 2 | lun), command};
    request.insert(request.end(), data.begin(), data.end());
    Bytes response = machine.bmc.handle(request);
    // NetFn/LUN, command and completion code make three bytes. Anything shorter must stop here,
    // because the lines below index all three; the returned Answer keeps cc 0xFF and no data.
    if (response.size() < 3) {
      ADD_FAILURE() << "no answer";
      return {};
    }
    EXPECT_EQ(response[0], static_cast<uint8_t>((netFn | 1) << 2 | lun));
    EXPECT_EQ(response[1], command);
    return {response[2], Bytes(response.begin() + 3, response.end())};
  }

  // A refused reservation has too little data for Word, so it comes back as 0, the value that
  // stands for "no reservation" in the requests below.
  uint16_t reserveSel() { return Word(call(kStorage, 0x42).data, 0); }
  uint16_t reserveSdr() { return Word(call(kStorage, 0x22).data, 0); }
  // The answer's data leads with the two-byte ID of the next record, followed by the bytes asked
  // for, which is why callers strip two bytes with Tail. A count of 0xFF asks for everything from
  // the offset on.
  Answer selEntry(uint16_t reservation, uint16_t record, uint8_t offset, uint8_t count) {
    return call(kStorage, 0x43, {Lo(reservation), Hi(reservation), Lo(record), Hi(record), offset, count});
  }
  Answer sdr(uint16_t reservation, uint16_t record, uint8_t offset, uint8_t count) {
    return call(kStorage, 0x23, {Lo(reservation), Hi(reservation), Lo(record), Hi(record), offset, count});
  }
  // The answer's data is the revision byte 0x11 followed by the value. The set selector matters
  // for parameters with several entries, such as the destinations in 0x13; the last request byte
  // stays 0.
  Answer lan(uint8_t channel, uint8_t parameter, uint8_t set = 0) {
    return call(kTransport, 0x02, {channel, parameter, set, 0});
  }

  // The machine of the next run, on the state this one leaves.
  std::unique_ptr<Bmc> next() const { return std::make_unique<Bmc>(machine.state()); }

  static uint8_t Lo(unsigned v) { return static_cast<uint8_t>(v); }
  static uint8_t Hi(unsigned v) { return static_cast<uint8_t>(v >> 8); }
  // Reads a little-endian word, or gives 0 when the data is too short, so a refused request
  // doesn't index past the end. Where 0 could also be a real value, check cc first.
  static uint16_t Word(const Bytes& b, size_t at) {
    return b.size() >= at + 2 ? static_cast<uint16_t>(b[at] | b[at + 1] << 8) : 0;
  }

  // Public because some tests need the raw handle(), the saved state or the clock, past the checks
  // that call() makes.
  sim::SimMachine machine;
};

Bytes Tail(const Bytes& b, size_t from) {
  return from <= b.size() ? Bytes(b.begin() + from, b.end()) : Bytes{};
}

// ---- SEL ----

TEST(SimBmcSel, EntriesChainFromFirstToLast) {
  Bmc b;
  Answer info = b.call(kStorage, 0x40);
  ASSERT_EQ(info.cc, 0);
  ASSERT_EQ(info.data.size(), 14u);
  // Byte 0 is skipped: the entry count is in bytes 1 and 2, and the free space in bytes 3 and 4.
  uint16_t count = Bmc::Word(info.data, 1);
  EXPECT_EQ(count, 5);

  std::vector<uint16_t> ids;
  // Record 0x0000 asks for the first entry. Reservation 0 is enough here because every read takes
  // a whole entry from offset 0.
  uint16_t record = 0x0000;
  // The guard ends a chain that loops back on itself. Ten rounds leave room beyond the five
  // entries, so a chain that is too long shows up in the ID comparison instead of hanging the
  // test.
  for (int guard = 0; guard < 10; ++guard) {
    Answer e = b.selEntry(0, record, 0, 0xFF);
    ASSERT_EQ(e.cc, 0);
    ASSERT_EQ(e.data.size(), 2u + 16);
    ids.push_back(Bmc::Word(e.data, 2));
    record = Bmc::Word(e.data, 0);
    if (record == 0xFFFF) break;
  }
  EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2, 3, 4, 5}));

  // The first entry as a system event record.
  Answer first = b.selEntry(0, 1, 0, 0xFF);
  // Multi-byte fields are little-endian: ID 1, type 0x02, then time 0x6553C9F0. Sensor 0x31 is the
  // "CPU1 Temp" of the SDR tests, and the last byte, 0x50, equals its upper non-critical threshold
  // of 80.
  EXPECT_EQ(Tail(first.data, 2),
            (Bytes{0x01, 0x00, 0x02, 0xF0, 0xC9, 0x53, 0x65, 0x20, 0x00, 0x04, 0x01, 0x31, 0x01, 0x57, 0x52, 0x50}));
  // The 2 skips the next-record ID and the 12 picks the event type byte, where bit 7 gives the
  // direction: 0x81 is 0x80 over threshold type 0x01.
  EXPECT_EQ(b.selEntry(0, 2, 0, 0xFF).data[2 + 12], 0x81);  // deassertion
  // In a request 0xFFFF selects the last entry, while in an answer it marks the end of the chain.
  EXPECT_EQ(Bmc::Word(b.selEntry(0, 0xFFFF, 0, 0xFF).data, 2), 5);
  EXPECT_EQ(b.selEntry(0, 9, 0, 0xFF).cc, sim::kCcNotPresent);
}

TEST(SimBmcSel, PiecesOfAnEntryNeedTheReservation) {
  Bmc b;
  // The entry read whole, without a reservation, is the reference that the pieces are compared
  // with.
  Bytes whole = Tail(b.selEntry(0, 3, 0, 0xFF).data, 2);
  uint16_t reservation = b.reserveSel();
  struct Case {
    uint8_t offset, count;
  } cases[] = {{0, 16}, {5, 4}, {10, 0xFF}, {15, 1}, {14, 5}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.offset) << "+" << int(c.count));
    Answer piece = b.selEntry(reservation, 3, c.offset, c.count);
    ASSERT_EQ(piece.cc, 0);
    // A count running past the 16-byte entry is cut, not refused: offset 14 with count 5 gives 2
    // bytes, and offset 10 with 0xFF gives 6. A count of 0 succeeds with no entry bytes.
    size_t n = std::min<size_t>(c.count, 16 - c.offset);
    EXPECT_EQ(Tail(piece.data, 2), Bytes(whole.begin() + c.offset, whole.begin() + c.offset + n));
  }
  // Offset 15 still yields one byte, but 16 is the first position past the entry and is refused
  // whatever the count.
  EXPECT_EQ(b.selEntry(reservation, 3, 16, 1).cc, sim::kCcParameterOutOfRange);
  EXPECT_EQ(b.selEntry(0, 3, 4, 4).cc, sim::kCcInvalidReservation);
  uint16_t newer = b.reserveSel();
  // Were the two numbers equal, the checks on the older one below would prove nothing.
  EXPECT_NE(newer, reservation);
  EXPECT_EQ(b.selEntry(reservation, 3, 4, 4).cc, sim::kCcInvalidReservation);
  // A whole read may go without a reservation by sending 0, but an outdated nonzero one is refused
  // even then.
  EXPECT_EQ(b.selEntry(reservation, 3, 0, 0xFF).cc, sim::kCcInvalidReservation);
  EXPECT_EQ(b.selEntry(newer, 3, 4, 4).cc, 0);
  // Five data bytes, one short of the six the request needs.
  EXPECT_EQ(b.call(kStorage, 0x43, {0, 0, 3, 0, 0}).cc, sim::kCcRequestLengthInvalid);
}

TEST(SimBmcSel, ClearNeedsTheReservationAndTheLetters) {
  Bmc b;
  // One reservation serves the whole test: the refused attempts must not use it up, since the
  // clear that succeeds afterwards sends the same number.
  uint16_t r = b.reserveSel();
  struct Case {
    const char* name;
    Bytes data;
    uint8_t cc;
  } refused[] = {
      {"no reservation", {0, 0, 'C', 'L', 'R', 0xAA}, sim::kCcInvalidReservation},
      {"other reservation", {Bmc::Lo(r + 1), Bmc::Hi(r + 1), 'C', 'L', 'R', 0xAA}, sim::kCcInvalidReservation},
      {"wrong letters", {Bmc::Lo(r), Bmc::Hi(r), 'C', 'L', 'X', 0xAA}, sim::kCcInvalidDataField},
      {"wrong action", {Bmc::Lo(r), Bmc::Hi(r), 'C', 'L', 'R', 0x55}, sim::kCcInvalidDataField},
      {"short", {Bmc::Lo(r), Bmc::Hi(r), 'C', 'L', 'R'}, sim::kCcRequestLengthInvalid},
  };
  for (const Case& c : refused) EXPECT_EQ(b.call(kStorage, 0x47, c.data).cc, c.cc) << c.name;
  // All five entries are still there, so none of the refusals erased anything on the way to its
  // error.
  EXPECT_EQ(Bmc::Word(b.call(kStorage, 0x40).data, 1), 5);

  Answer cleared = b.call(kStorage, 0x47, {Bmc::Lo(r), Bmc::Hi(r), 'C', 'L', 'R', 0xAA});
  EXPECT_EQ(cleared.cc, 0);
  EXPECT_EQ(cleared.data, Bytes{0x01});  // erasure completed
  EXPECT_EQ(Bmc::Word(b.call(kStorage, 0x40).data, 1), 0);
  // Asking an empty log for its first record is "not present", not an empty success.
  EXPECT_EQ(b.selEntry(0, 0, 0, 0xFF).cc, sim::kCcNotPresent);

  // A later run finds the SEL empty.
  auto later = b.next();
  EXPECT_EQ(Bmc::Word(later->call(kStorage, 0x40).data, 1), 0);
}

TEST(SimBmcSel, EraseProgressFollowsTheBmcClock) {
  json profile = sim::DefaultProfile();
  // Three seconds make the erasure visible as a process; in the test above, with the default
  // profile, the first answer already reports it complete.
  profile["bmc"]["sel"]["erase_seconds"] = 3;
  Bmc b(profile);
  uint16_t r = b.reserveSel();
  Bytes erase{Bmc::Lo(r), Bmc::Hi(r), 'C', 'L', 'R', 0xAA};
  // The same request with action 0x00 in place of 0xAA starts nothing and asks how far the erasure
  // is.
  Bytes status{Bmc::Lo(r), Bmc::Hi(r), 'C', 'L', 'R', 0x00};
  EXPECT_EQ(b.call(kStorage, 0x47, erase).data, Bytes{0x00});
  b.machine.virtualClock()->advanceMs(2000);
  EXPECT_EQ(b.call(kStorage, 0x47, status).data, Bytes{0x00});
  // The two steps add up to exactly 3000 ms, so this also fixes the boundary: the erasure counts
  // as done once the full time has passed, not a second later.
  b.machine.virtualClock()->advanceMs(1000);
  EXPECT_EQ(b.call(kStorage, 0x47, status).data, Bytes{0x01});
}

TEST(SimBmcSel, TheClockRunsOnFromTheTimeSet) {
  Bmc b;
  // The time goes little-endian, so these bytes set 0x60000000; ten seconds later the low byte
  // reads 0x0A.
  EXPECT_EQ(b.call(kStorage, 0x49, {0x00, 0x00, 0x00, 0x60}).cc, 0);
  b.machine.virtualClock()->advanceMs(10000);
  EXPECT_EQ(b.call(kStorage, 0x48).data, (Bytes{0x0A, 0x00, 0x00, 0x60}));
  auto later = b.next();
  later->machine.virtualClock()->advanceMs(5000);
  // 0x0F is the ten seconds of the first run plus five of this one: the next machine carries on
  // from the time reached, neither falling back to the time set nor restarting.
  EXPECT_EQ(later->call(kStorage, 0x48).data, (Bytes{0x0F, 0x00, 0x00, 0x60}));
  EXPECT_EQ(b.call(kStorage, 0x49, {1, 2, 3}).cc, sim::kCcRequestLengthInvalid);
}

// ---- SDR repository ----

TEST(SimBmcSdr, RecordsReadInPiecesMatchWholeReads) {
  Bmc b;
  Answer info = b.call(kStorage, 0x20);
  ASSERT_EQ(info.cc, 0);
  ASSERT_EQ(info.data.size(), 14u);
  uint16_t count = Bmc::Word(info.data, 1);
  EXPECT_EQ(count, 8);
  uint16_t reservation = b.reserveSdr();
  uint16_t record = 0;
  int seen = 0;
  // The loop runs by the reported count, and the chain has to agree with it from both sides: an
  // early 0xFFFF fails the assertion inside, and a chain that goes on fails the check after the
  // loop.
  while (seen < count) {
    Answer whole = b.sdr(reservation, record, 0, 0xFF);
    ASSERT_EQ(whole.cc, 0);
    Bytes bytes = Tail(whole.data, 2);
    ASSERT_GE(bytes.size(), 5u);
    // Byte 4 is the length of what follows the five-byte header, so a record's total size is that
    // byte plus 5.
    EXPECT_EQ(bytes[4] + 5u, bytes.size());
    EXPECT_LE(bytes.size(), 64u);  // fits a slot
    Bytes pieced;
    // The last piece is usually short and must be cut, not refused. The 57-byte first record comes
    // as 16, 16, 16 and 9 bytes.
    for (size_t offset = 0; offset < bytes.size(); offset += 16) {
      Answer piece = b.sdr(reservation, record, static_cast<uint8_t>(offset), 16);
      ASSERT_EQ(piece.cc, 0);
      // Pieces repeat the next-record ID of the whole read, so a reader may follow the chain from
      // any of them.
      EXPECT_EQ(Bmc::Word(piece.data, 0), Bmc::Word(whole.data, 0));
      Bytes part = Tail(piece.data, 2);
      pieced.insert(pieced.end(), part.begin(), part.end());
    }
    EXPECT_EQ(pieced, bytes);
    ++seen;
    record = Bmc::Word(whole.data, 0);
    if (seen < count) {
      ASSERT_NE(record, 0xFFFF);
    }
  }
  EXPECT_EQ(record, 0xFFFF);
}

TEST(SimBmcSdr, PartialReadsNeedTheCurrentReservation) {
  Bmc b;
  uint16_t first = b.reserveSdr();
  // A reservation is outstanding at this point, yet a whole read with 0 is still accepted.
  EXPECT_EQ(b.sdr(0, 1, 0, 0xFF).cc, 0);  // whole record from offset 0
  EXPECT_EQ(b.sdr(0, 1, 16, 16).cc, sim::kCcInvalidReservation);
  EXPECT_EQ(b.sdr(first, 1, 16, 16).cc, 0);
  uint16_t second = b.reserveSdr();
  EXPECT_EQ(b.sdr(first, 1, 16, 16).cc, sim::kCcInvalidReservation);
  EXPECT_EQ(b.sdr(second, 1, 16, 16).cc, 0);
  EXPECT_EQ(b.call(kApp, 0x02).cc, 0);  // cold reset cancels it
  EXPECT_EQ(b.sdr(second, 1, 16, 16).cc, sim::kCcInvalidReservation);
  // Offset 200 lies outside the record as well, but the reservation is checked first, so that is
  // the error reported. The next line repeats the offset with a valid reservation and gets the
  // range error.
  EXPECT_EQ(b.sdr(0, 1, 200, 1).cc, sim::kCcInvalidReservation);
  EXPECT_EQ(b.sdr(b.reserveSdr(), 1, 200, 1).cc, sim::kCcParameterOutOfRange);
  EXPECT_EQ(b.sdr(0, 77, 0, 0xFF).cc, sim::kCcNotPresent);
}

// The fields the sensor features read, at their offsets.
TEST(SimBmcSdr, DefaultRecordsHaveTheSensorRecordLayout) {
  Bmc b;
  Bytes temp = Tail(b.sdr(0, 1, 0, 0xFF).data, 2);
  // 48 fixed bytes with the name's length byte as the last of them, then the nine characters of
  // the name.
  ASSERT_EQ(temp.size(), 48u + 9);
  EXPECT_EQ(temp[3], 0x01);   // full record
  EXPECT_EQ(temp[5], 0x20);   // owner
  EXPECT_EQ(temp[7], 0x31);   // sensor number
  EXPECT_EQ(temp[12], 0x01);  // temperature
  EXPECT_EQ(temp[13], 0x01);  // threshold
  EXPECT_EQ(temp[21], 1);     // degrees C
  EXPECT_EQ(temp[24], 1);     // M
  EXPECT_EQ(temp[31], 45);    // nominal
  EXPECT_EQ(temp[37], 90);    // upper critical
  EXPECT_EQ(temp[38], 80);    // upper non-critical
  EXPECT_EQ(temp[41], 5);     // lower non-critical
  // The top two bits mark 8-bit text and the low bits count characters: 0xC0 + 9.
  EXPECT_EQ(temp[47], 0xC9);
  EXPECT_EQ(std::string(temp.begin() + 48, temp.end()), "CPU1 Temp");

  Bytes volts = Tail(b.sdr(0, 3, 0, 0xFF).data, 2);
  EXPECT_EQ(volts[12], 0x02);
  EXPECT_EQ(volts[21], 4);
  EXPECT_EQ(volts[24], 2);
  // The high nibble is a signed four-bit exponent, so 0xE is -2. With M = 2 and B = 0, a raw
  // reading of 150 would mean 2 * 150 / 100 = 3.00 V.
  EXPECT_EQ(volts[29], 0xE0);  // R = -2, B exponent 0

  Bytes intrusion = Tail(b.sdr(0, 6, 0, 0xFF).data, 2);
  EXPECT_EQ(intrusion[3], 0x02);  // compact record
  EXPECT_EQ(intrusion[7], 0x4F);
  EXPECT_EQ(intrusion[12], 0x05);
  // A compact record is shorter, so the name's length byte comes at 31 instead of 47: 0xC0 + 13
  // characters.
  EXPECT_EQ(intrusion[31], 0xCD);
  EXPECT_EQ(std::string(intrusion.begin() + 32, intrusion.end()), "Chassis Intru");

  EXPECT_EQ(Tail(b.sdr(0, 8, 0, 0xFF).data, 2)[3], 0x12);  // device locator
}

// Free space 0xFFFF would read as "unspecified": a large store reports
// 0xFFFE, a full one 0. Capacities at the ends of the integer range must
// not overflow the free-space sum.
TEST(SimBmcStorage, FreeSpaceIsClampedBelowUnspecified) {
  // In the second row the store is smaller than its contents, two entries of room for five held
  // and 16 bytes for eight records, so the free space would come out negative and has to read as
  // 0.
  struct Case {
    int64_t selEntries, sdrBytes;
    uint16_t selFree, sdrFree;
  } cases[] = {{100000, 0x100000, 0xFFFE, 0xFFFE},
               {2, 16, 0, 0},
               {INT64_MAX, INT64_MAX, 0xFFFE, 0xFFFE},
               {INT64_MIN, INT64_MIN, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selEntries);
    json profile = sim::DefaultProfile();
    profile["bmc"]["sel"]["capacity"] = c.selEntries;
    profile["bmc"]["sdr"]["capacity_bytes"] = c.sdrBytes;
    Bmc b(profile);
    // Free space is a 16-bit field in both info answers, at the same place right after the count.
    EXPECT_EQ(Bmc::Word(b.call(kStorage, 0x40).data, 3), c.selFree);
    EXPECT_EQ(Bmc::Word(b.call(kStorage, 0x20).data, 3), c.sdrFree);
  }
}

// ---- sensors ----

TEST(SimBmcSensor, ReadingsMoveWithTheClockWithinTheirSwing) {
  Bmc b;
  std::set<uint8_t> seen;
  // 24 readings, five seconds apart. The steps have to be fine enough to land on both extremes,
  // because the checks below want the exact minimum and maximum.
  for (int s = 0; s < 120; s += 5) {
    Answer r = b.call(kSensor, 0x2D, {0x31});
    ASSERT_EQ(r.cc, 0);
    ASSERT_EQ(r.data.size(), 4u);
    // Bits 7 and 6 say that events and scanning are enabled; a sensor without a usable reading
    // would also set bit 5, as the next test shows.
    EXPECT_EQ(r.data[1] & 0xC0, 0xC0);
    seen.insert(r.data[0]);
    b.machine.virtualClock()->advanceMs(5000);
  }
  EXPECT_GT(seen.size(), 4u);
  // The set is ordered, so its ends are the extremes: 41 and 49 lie 4 either side of the nominal
  // 45 in the sensor's record.
  EXPECT_EQ(*seen.begin(), 41);
  EXPECT_EQ(*seen.rbegin(), 49);

  // The reading is a function of the BMC clock alone.
  b.call(kStorage, 0x49, {0x10, 0x27, 0x00, 0x65});
  uint8_t at = b.call(kSensor, 0x2D, {0x31}).data[0];
  b.machine.virtualClock()->advanceMs(7000);
  // Puts the clock back to the second of the first reading although seven seconds have passed, so
  // a reading that depended on elapsed time could come out different.
  b.call(kStorage, 0x49, {0x10, 0x27, 0x00, 0x65});
  EXPECT_EQ(b.call(kSensor, 0x2D, {0x31}).data[0], at);
}

TEST(SimBmcSensor, StateBytesAndAbsentSensors) {
  json profile = sim::DefaultProfile();
  json& records = profile["bmc"]["sdr"]["records"];
  records[0]["reading"] = {{"raw", 85}};  // over 80, under 90
  records[1]["reading"] = {{"raw", 70}};  // over both
  records[4]["reading"] = {{"raw", 8}, {"unavailable", true}};
  // The record stays in the repository, but without a reading the sensor answers "not present",
  // the same as a number that has no record at all.
  records[2].erase("reading");
  Bmc b(profile);
  // The third byte has a bit for each threshold reached: 85 is over 80 and sets bit 3 (0x08). In
  // the next check 70 is over both upper limits and adds bit 4, giving 0x18.
  EXPECT_EQ(b.call(kSensor, 0x2D, {0x31}).data, (Bytes{85, 0xC0, 0x08, 0x00}));
  EXPECT_EQ(b.call(kSensor, 0x2D, {0x32}).data, (Bytes{70, 0xC0, 0x18, 0x00}));
  // 0xE0 is the usual 0xC0 plus bit 5, "unavailable". The raw value 8 and the threshold bits are
  // still sent, so a reader has to look at the flag first.
  EXPECT_EQ(b.call(kSensor, 0x2D, {0x50}).data, (Bytes{8, 0xE0, 0x03, 0x00}));  // at or below LC and LNC
  // 0x4F is the intrusion sensor, which has a compact record and no thresholds; here the third
  // byte holds discrete states.
  EXPECT_EQ(b.call(kSensor, 0x2D, {0x4F}).data, (Bytes{0, 0xC0, 0x01, 0x00}));
  EXPECT_EQ(b.call(kSensor, 0x2D, {0x41}).cc, sim::kCcNotPresent);
  EXPECT_EQ(b.call(kSensor, 0x2D, {0x99}).cc, sim::kCcNotPresent);
}

// ---- FRU ----

uint8_t Sum(const Bytes& b, size_t from, size_t count) {
  // Adds modulo 256. A valid header or area sums to 0 because its checksum byte makes up the
  // difference, for example 0x01 + 0xFF. The loop also stops at the end of the image, so a bad
  // length can't read past it.
  uint8_t s = 0;
  for (size_t i = from; i < from + count && i < b.size(); ++i) s = static_cast<uint8_t>(s + b[i]);
  return s;
}

// Reads a 256-byte device in eight steps of 32, the most that one read returns. The first byte of
// an answer is the number of bytes that follow, so it is left out of the image.
Bytes ReadFru(Bmc& b, uint8_t device) {
  Bytes image;
  for (unsigned offset = 0; offset < 256; offset += 32) {
    Answer a = b.call(kStorage, 0x11, {device, Bmc::Lo(offset), Bmc::Hi(offset), 32});
    EXPECT_EQ(a.cc, 0);
    // A refused read has no data, and the line below would index byte 0 of it. The image then
    // stays short, which the caller's size check catches.
    if (a.data.empty()) break;
    EXPECT_EQ(a.data[0], 32);
    image.insert(image.end(), a.data.begin() + 1, a.data.end());
  }
  return image;
}

TEST(SimBmcFru, DefaultDevicesHoldValidImages) {
  Bmc b;
  for (uint8_t device : {0, 1}) {
    SCOPED_TRACE(int(device));
    // The size is little-endian, 0x0100 = 256 bytes, and the final 0 means that offsets count
    // bytes.
    EXPECT_EQ(b.call(kStorage, 0x10, {device}).data, (Bytes{0x00, 0x01, 0x00}));
    Bytes image = ReadFru(b, device);
    ASSERT_EQ(image.size(), 256u);
    EXPECT_EQ(image[0], 0x01);
    EXPECT_EQ(Sum(image, 0, 8), 0);
    for (int area = 1; area <= 4; ++area) {
      // An area offset of 0 in the header means the area is absent; others count blocks of 8
      // bytes, so 1 stands for byte 8.
      if (image[area] == 0) continue;
      size_t at = image[area] * 8u;
      // The internal-use area keeps its length in byte 0, the others in byte 1.
      size_t blocks = area == 1 ? image[at] : image[at + 1];
      EXPECT_EQ(Sum(image, at, blocks * 8), 0) << "area " << area;
    }
    EXPECT_NE(image[3], 0);  // board area present
    size_t board = image[3] * 8u;
    // 0xCC is the 8-bit text mark 0xC0 plus 12, so the characters fill bytes 7 to 18 of the area.
    EXPECT_EQ(image[board + 6], 0xCC);  // manufacturer, 12 characters
    EXPECT_EQ(std::string(image.begin() + board + 7, image.begin() + board + 19), "VOLK Systems");
  }
  // Device 0 tells the image length in its internal-use area.
  Bytes image = ReadFru(b, 0);
  // The internal-use area must start at block 1, byte 8, for image[9] below to be its second byte.
  ASSERT_EQ(image[1], 1);
  // Start plus length of the area that header byte 4 points to, both in blocks of 8. The
  // internal-use area has to name this same end.
  size_t end = image[4] * 8u + image[image[4] * 8u + 1] * 8u;
  EXPECT_EQ(image[9] * 8u, end);
  EXPECT_EQ(b.call(kStorage, 0x11, {2, 0, 0, 1}).cc, sim::kCcNotPresent);
}

TEST(SimBmcFru, WritesChangeTheImageForLaterRuns) {
  json profile = sim::DefaultProfile();
  profile["bmc"]["fru"]["1"]["write_protected"] = true;
  Bmc b(profile);
  Answer w = b.call(kStorage, 0x12, {0, 0xF0, 0x00, 0xA1, 0xB2, 0xC3});
  EXPECT_EQ(w.cc, 0);
  EXPECT_EQ(w.data, Bytes{3});
  // From 0xFE only two of the three bytes fit into the 256-byte device. The write is cut and says
  // so in its count, and the later run reads back just 1 and 2.
  EXPECT_EQ(b.call(kStorage, 0x12, {0, 0xFE, 0x00, 1, 2, 3}).data, Bytes{2});  // up to the end
  // Offset 0x0100 is the first byte past the end, so nothing can be written and the request is
  // refused instead of cut.
  EXPECT_EQ(b.call(kStorage, 0x12, {0, 0x00, 0x01, 1}).cc, sim::kCcParameterOutOfRange);
  EXPECT_EQ(b.call(kStorage, 0x12, {1, 0x00, 0x00, 1}).cc, sim::kCcParameterNotSupported);
  EXPECT_EQ(b.call(kStorage, 0x12, {0, 0x00, 0x00}).cc, sim::kCcRequestLengthInvalid);

  auto later = b.next();
  EXPECT_EQ(later->call(kStorage, 0x11, {0, 0xF0, 0x00, 3}).data, (Bytes{3, 0xA1, 0xB2, 0xC3}));
  EXPECT_EQ(later->call(kStorage, 0x11, {0, 0xFE, 0x00, 8}).data, (Bytes{2, 1, 2}));
  // A read of 200 bytes is capped at 32, plus the count byte in front.
  EXPECT_EQ(later->call(kStorage, 0x11, {0, 0x00, 0x00, 200}).data.size(), 1u + 32);
  EXPECT_EQ(later->call(kStorage, 0x11, {0, 0x23, 0x01, 1}).cc, sim::kCcParameterOutOfRange);
  // Device 1 is write-protected: its refused write must have changed nothing, in this run or the
  // next.
  EXPECT_EQ(ReadFru(*later, 1), ReadFru(b, 1));
}

// ---- LAN and SOL ----

TEST(SimBmcLan, ParametersReadBackPerChannelAndInLaterRuns) {
  struct Case {
    uint8_t parameter;
    Bytes value;
  } cases[] = {
      {0x03, {192, 168, 1, 50}},
      {0x04, {0x02}},
      {0x05, {0x00, 0x11, 0x22, 0x33, 0x44, 0xAA}},
      {0x06, {255, 255, 0, 0}},
      {0x0C, {192, 168, 1, 1}},
      {0x0D, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}},
      {0xC4, {0x02}},
      {0xC5, {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x02, 0xB3, 0xFF, 0xFE, 0x1E, 0x83, 0x29}},
  };
  Bmc b;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.parameter));
    // Channel 8 is read before channel 1 is set, to show afterwards that a set reaches its own
    // channel alone.
    Bytes before8 = b.lan(8, c.parameter).data;
    Bytes set{0x01, c.parameter};
    set.insert(set.end(), c.value.begin(), c.value.end());
    EXPECT_EQ(b.call(kTransport, 0x01, set).cc, 0);
    Bytes expected{0x11};
    expected.insert(expected.end(), c.value.begin(), c.value.end());
    EXPECT_EQ(b.lan(1, c.parameter).data, expected);
    EXPECT_EQ(b.lan(8, c.parameter).data, before8);
  }
  auto later = b.next();
  for (const Case& c : cases) {
    Bytes expected{0x11};
    expected.insert(expected.end(), c.value.begin(), c.value.end());
    EXPECT_EQ(later->lan(1, c.parameter).data, expected) << int(c.parameter);
  }
  // The state file keeps the address as dotted text under the channel number, not as the four raw
  // bytes.
  EXPECT_EQ(later->machine.state()["bmc"]["lan"]["1"]["ip"], "192.168.1.50");
}

TEST(SimBmcLan, DestinationAddressesBySetSelector) {
  Bmc b;
  // Channel 8, parameter, selector 1 and two zero bytes, then four bytes of IP and six of MAC.
  Bytes set{0x08, 0x13, 0x01, 0x00, 0x00, 10, 10, 10, 5, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(b.call(kTransport, 0x01, set).cc, 0);
  Answer got = b.lan(8, 0x13, 1);
  ASSERT_EQ(got.cc, 0);
  // As the response buffer holds it: bytes 7..10 the IP, 11..16 the MAC.
  Bytes response{0x34, 0x02, 0x00};
  // Three header bytes, then revision, selector and the two zero bytes: that is seven, which puts
  // the IP at index 7.
  response.insert(response.end(), got.data.begin(), got.data.end());
  EXPECT_EQ(Bytes(response.begin() + 7, response.begin() + 11), (Bytes{10, 10, 10, 5}));
  EXPECT_EQ(Bytes(response.begin() + 11, response.end()), (Bytes{1, 2, 3, 4, 5, 6}));
  // Selector 2 was never set, so it answers with its own number and twelve zero bytes. The next
  // check shows that channel 1 has a table of its own too.
  EXPECT_EQ(b.lan(8, 0x13, 2).data, (Bytes{0x11, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(b.lan(1, 0x13, 1).data[4], 0);
  EXPECT_EQ(b.lan(8, 0x13, 5).cc, sim::kCcParameterOutOfRange);
  // Parameter 0x11 reports four destinations, which makes selector 5 above the first one out of
  // range.
  EXPECT_EQ(b.lan(8, 0x11).data, (Bytes{0x11, 0x04}));
}

TEST(SimBmcLan, RefusedRequests) {
  Bmc b;
  struct Case {
    const char* name;
    uint8_t command;
    Bytes data;
    uint8_t cc;
  } cases[] = {
      {"get on channel 2", 0x02, {0x02, 0x03, 0, 0}, sim::kCcInvalidDataField},
      {"set on channel 3", 0x01, {0x03, 0x04, 0x01}, sim::kCcInvalidDataField},
      {"unknown parameter", 0x02, {0x01, 0x42, 0, 0}, sim::kCcParameterNotSupported},
      {"read-only parameter", 0x01, {0x01, 0x01, 0x15}, sim::kCcReadOnlyParameter},
      {"short address", 0x01, {0x01, 0x03, 10, 10, 10}, sim::kCcRequestLengthInvalid},
      {"address source 5", 0x01, {0x01, 0x04, 0x05}, sim::kCcInvalidDataField},
      {"short get", 0x02, {0x01, 0x03, 0}, sim::kCcRequestLengthInvalid},
  };
  for (const Case& c : cases) EXPECT_EQ(b.call(kTransport, c.command, c.data).cc, c.cc) << c.name;
  // Bit 7 of the channel byte asks for the parameter revision without the value: 0x81 is channel 1
  // with that bit set.
  EXPECT_EQ(b.lan(0x81, 0x03).data, Bytes{0x11});  // revision only
  // The address still has its default value, so the short write refused above left no partial
  // change.
  EXPECT_EQ(b.lan(1, 0x03).data, (Bytes{0x11, 10, 10, 10, 20}));
}

TEST(SimBmcSol, OneBitRateForTheChannelsTheSystemUses) {
  Bmc b;
  EXPECT_EQ(b.call(kTransport, 0x22, {0x01, 0x05, 0, 0}).data, (Bytes{0x11, 0x09}));
  // Set on channel 0 but read on channel 1, and in a later run on channel 8: the channels share
  // one bit rate.
  EXPECT_EQ(b.call(kTransport, 0x21, {0x00, 0x05, 0x0A}).cc, 0);
  EXPECT_EQ(b.call(kTransport, 0x22, {0x01, 0x05, 0, 0}).data, (Bytes{0x11, 0x0A}));
  // 0x0B comes right after the accepted 0x0A, so it checks the upper edge of the valid codes.
  for (uint8_t code : {0x05, 0x0B, 0x0F})
    EXPECT_EQ(b.call(kTransport, 0x21, {0x00, 0x05, code}).cc, sim::kCcInvalidDataField) << int(code);
  EXPECT_EQ(b.call(kTransport, 0x21, {0x00, 0x07, 0x01}).cc, sim::kCcParameterNotSupported);
  EXPECT_EQ(b.call(kTransport, 0x22, {0x05, 0x05, 0, 0}).cc, sim::kCcInvalidDataField);
  EXPECT_EQ(b.next()->call(kTransport, 0x22, {0x08, 0x05, 0, 0}).data, (Bytes{0x11, 0x0A}));
}

// ---- users ----

Bytes Padded(const std::string& text, size_t size) {
  // The account commands carry names and passwords in fixed 16-byte fields filled up with zeros;
  // longer text would be cut.
  Bytes out(text.begin(), text.end());
  out.resize(size, 0);
  return out;
}

TEST(SimBmcUsers, AccessNameAndPasswordAsTheAccountCommandsSendThem) {
  Bmc b;
  // Bit 7 says that the access bits are to be changed, bits 6 to 4 are the bits themselves and the
  // low nibble is channel 1. Read back, bit 7 is gone and the privilege joins in: 0x70 | 0x02 =
  // 0x72.
  EXPECT_EQ(b.call(kApp, 0x43, {0xF1, 0x04, 0x02, 0x00}).cc, 0);
  EXPECT_EQ(b.call(kApp, 0x43, {0xF8, 0x04, 0x02, 0x00}).cc, 0);
  Bytes name{0x04};
  Bytes text = Padded("root", 16);
  name.insert(name.end(), text.begin(), text.end());
  EXPECT_EQ(b.call(kApp, 0x45, name).cc, 0);
  // User 4, then the operation: 0x02 sets a password, 0x03 tests one.
  Bytes password{0x04, 0x02};
  Bytes secret = Padded("s3cret", 16);
  password.insert(password.end(), secret.begin(), secret.end());
  EXPECT_EQ(b.call(kApp, 0x47, password).cc, 0);

  auto later = b.next();
  EXPECT_EQ(later->call(kApp, 0x46, {0x04}).data, Padded("root", 16));
  EXPECT_EQ(later->call(kApp, 0x44, {0x01, 0x04}).data[3], 0x72);  // callback, link, messaging, User
  EXPECT_EQ(later->call(kApp, 0x44, {0x08, 0x04}).data[3], 0x72);
  password[1] = 0x03;  // test password
  EXPECT_EQ(later->call(kApp, 0x47, password).cc, 0);
  // Changes the case of the first character, which sits behind the user and operation bytes. A
  // single differing letter must fail the test.
  password[2] = 'S';
  EXPECT_EQ(later->call(kApp, 0x47, password).cc, sim::kCcParameterNotSupported);
  // The state file keeps a digest, never the password.
  EXPECT_EQ(later->machine.state().dump().find("s3cret"), std::string::npos);
}

TEST(SimBmcUsers, PasswordsGivenInTheProfileAreKeptAsDigests) {
  json profile = sim::DefaultProfile();
  profile["bmc"]["users"]["accounts"]["3"] = {{"name", "ops"}, {"password", "letmein"}};
  profile["bmc"]["users"]["accounts"]["5"] = {{"password_hex", "0102FF"}};
  Bmc b(profile);
  json state = b.machine.state();
  // No request has been made yet, so the password must already be replaced when the machine is
  // built from the profile.
  EXPECT_EQ(state.dump().find("letmein"), std::string::npos);
  EXPECT_EQ(state.dump().find("0102FF"), std::string::npos);
  // Refers into the local copy of the state. The password set further down changes the machine,
  // not this copy, so the digests can still be compared at the end.
  const json& account = state["bmc"]["users"]["accounts"]["3"];
  EXPECT_FALSE(account.contains("password"));
  EXPECT_EQ(account["password_sha256"].get<std::string>().size(), 64u);

  Bytes test{0x03, 0x03};
  Bytes text = Padded("letmein", 16);
  test.insert(test.end(), text.begin(), text.end());
  EXPECT_EQ(b.call(kApp, 0x47, test).cc, 0);
  Bytes unprintable{0x05, 0x03, 0x01, 0x02, 0xFF};
  // Two leading bytes plus the 16-byte password field. The test runs on the next machine, so the
  // digest made from password_hex must survive the saved state.
  unprintable.resize(18, 0);
  EXPECT_EQ(b.next()->call(kApp, 0x47, unprintable).cc, 0);
  // Two accounts with one password do not share a digest.
  Bytes set{0x04, 0x02};
  set.insert(set.end(), text.begin(), text.end());
  EXPECT_EQ(b.call(kApp, 0x47, set).cc, 0);
  EXPECT_NE(b.machine.state()["bmc"]["users"]["accounts"]["4"]["password_sha256"], account["password_sha256"]);
  // An account without a password has the empty one.
  Bytes empty{0x06, 0x03};
  empty.resize(18, 0);
  EXPECT_EQ(b.call(kApp, 0x47, empty).cc, 0);
}

TEST(SimBmcUsers, DigestIsSha256) {
  // Well-known test messages with their published digests, so the function is checked against
  // something outside this program.
  struct Case {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
      {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      // Two blocks: the length no longer fits after the 56th byte.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
  };
  // ToHex writes capital letters, hence the capitals in the expected digests.
  for (const Case& c : cases)
    EXPECT_EQ(sim::bmcjson::ToHex(sim::Sha256(Bytes(c.text.begin(), c.text.end()))), c.digest) << c.text;
}

TEST(SimBmcUsers, RefusedRequestsAndUnprintableNames) {
  Bmc b;
  // One byte of user ID plus a 16-byte name. The ID is overwritten for the cases below and the
  // name stays as it is.
  Bytes name = Padded("x", 17);
  name[0] = 0;
  EXPECT_EQ(b.call(kApp, 0x45, name).cc, sim::kCcInvalidDataField);  // user 0
  name[0] = 1;
  EXPECT_EQ(b.call(kApp, 0x45, name).cc, sim::kCcInvalidDataField);  // the fixed user
  name[0] = 11;
  EXPECT_EQ(b.call(kApp, 0x45, name).cc, sim::kCcInvalidDataField);  // beyond the slots
  EXPECT_EQ(b.call(kApp, 0x45, Bytes(16, 3)).cc, sim::kCcRequestLengthInvalid);
  EXPECT_EQ(b.call(kApp, 0x43, {0xF2, 0x04, 0x02}).cc, sim::kCcInvalidDataField);  // channel 2
  EXPECT_EQ(b.call(kApp, 0x47, {0x04, 0x02, 'a'}).cc, sim::kCcRequestLengthInvalid);

  // Bytes above 0x7F are kept, and the state stays valid JSON text.
  name = Padded("caf\xE9", 17);
  // Puts the user ID in front, which makes 18 bytes; dropping the last zero brings the request
  // back to the 17 it must have.
  name.insert(name.begin(), 0x03);
  name.pop_back();
  EXPECT_EQ(b.call(kApp, 0x45, name).cc, 0);
  // dump() throws on text that isn't valid UTF-8, and a lone 0xE9 isn't, so the name can't go into
  // the state as a raw string.
  EXPECT_NO_THROW(b.machine.state().dump());
  EXPECT_EQ(b.next()->call(kApp, 0x46, {0x03}).data, Padded("caf\xE9", 16));
}

// ---- OEM requests and the mailbox ----

Bytes MacText(const char* text) {
  // Copies exactly 17 characters, six hex pairs with five separators, so the text must be at least
  // that long. With the closing zero the request is 18 bytes.
  Bytes out(text, text + 17);
  out.push_back(0);
  return out;
}

TEST(SimBmcOem, SetMacTextGoesToItsChannel) {
  Bmc b;
  // Command 0x21 sets the MAC of channel 1 and 0x23 that of channel 8.
  EXPECT_EQ(b.call(0x2E, 0x21, MacText("00:11:22:33:44:AA")).cc, 0);
  EXPECT_EQ(b.call(0x2E, 0x23, MacText("de:ad:be:ef:00:01")).cc, 0);
  EXPECT_EQ(b.lan(1, 0x05).data, (Bytes{0x11, 0x00, 0x11, 0x22, 0x33, 0x44, 0xAA}));
  EXPECT_EQ(b.lan(8, 0x05).data, (Bytes{0x11, 0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01}));
  EXPECT_EQ(b.call(0x2E, 0x21, MacText("00-11-22-33-44-AA")).cc, sim::kCcInvalidDataField);
  EXPECT_EQ(b.call(0x2E, 0x21, MacText("00:11:22:33:44:AG")).cc, sim::kCcInvalidDataField);
  Bytes unterminated = MacText("00:11:22:33:44:AA");
  // Still 18 bytes, so the length is right and the missing zero is a data error. Dropping the byte
  // afterwards turns it into a length error.
  unterminated.back() = 'x';
  EXPECT_EQ(b.call(0x2E, 0x21, unterminated).cc, sim::kCcInvalidDataField);
  unterminated.pop_back();
  EXPECT_EQ(b.call(0x2E, 0x21, unterminated).cc, sim::kCcRequestLengthInvalid);
  // Index 6 is the last MAC byte, after the revision. The refused texts were meant for the same
  // channel and must not have touched it.
  EXPECT_EQ(b.lan(1, 0x05).data[6], 0xAA);
}

TEST(SimBmcOem, MasterI2cReadsAndWritesDeviceRegisters) {
  Bmc b;
  // The bus number starts at bit 1 of the first byte, so 0x01 is bus 0 and 0x03 is bus 1. Device
  // address and register follow; a fourth byte turns the read into a write, as for register 0x80
  // below.
  EXPECT_EQ(b.call(0x30, 0x03, {0x01, 0xA0, 0x00}).data, Bytes{'V'});
  EXPECT_EQ(b.call(0x30, 0x03, {0x03, 0x5C, 0x3E}).data, Bytes{0x5C});
  EXPECT_EQ(b.call(0x30, 0x03, {0x03, 0x5C, 0x80, 0x42}).cc, 0);
  EXPECT_EQ(b.call(0x30, 0x03, {0x01, 0x5C, 0x80}).cc, sim::kCcI2cNak);  // not on bus 0
  EXPECT_EQ(b.call(0x30, 0x03, {0x01, 0xA0}).cc, sim::kCcRequestLengthInvalid);
  EXPECT_EQ(b.next()->call(0x30, 0x03, {0x03, 0x5C, 0x80}).data, Bytes{0x42});
}

TEST(SimBmcMailbox, AnsweredOnNetFnOneWithTheSameChannel) {
  Bmc b;
  // 0x02 is NetFn 0 with 2 in the low bits, and the answer's 0x06 is NetFn 1 with the same low
  // bits: 1 << 2 | 2.
  Bytes response = b.machine.bmc.handle({0x02, 0x0C, 'A', 'B', 0x07, 'C', 0x07, 0x03});
  EXPECT_EQ(response, (Bytes{0x06, 0x0C, 0x00, 'O', 'K', 0x03}));
  // The state keeps the message as hex, without the NetFn and command bytes.
  EXPECT_EQ(b.machine.state()["bmc"]["mailbox"]["last"]["bytes"], "414207430703");
}

// ---- the core ----

TEST(SimBmcCore, ColdResetKeepsTheSettings) {
  Bmc b;
  b.call(kTransport, 0x01, {0x01, 0x03, 172, 16, 0, 9});
  // Taken before the reset so that the clear below can show that a reset cancels reservations
  // while the LAN settings stay.
  uint16_t r = b.reserveSel();
  EXPECT_EQ(b.call(kApp, 0x02).data, Bytes{});
  EXPECT_EQ(b.lan(1, 0x03).data, (Bytes{0x11, 172, 16, 0, 9}));
  EXPECT_EQ(b.call(kStorage, 0x47, {Bmc::Lo(r), Bmc::Hi(r), 'C', 'L', 'R', 0xAA}).cc, sim::kCcInvalidReservation);
  EXPECT_EQ(b.machine.state()["bmc"]["cold_resets"], 1);
  EXPECT_EQ(b.call(kApp, 0x7E).cc, sim::kCcInvalidCommand);
}

TEST(SimBmcCore, InjectedFaults) {
  json profile = sim::DefaultProfile();
  // The NetFn may be written as text or as a number. The first fault answers two requests with
  // 0xC0 and then lets the command through.
  profile["bmc"]["faults"] = {{{"netfn", "0x0A"}, {"command", 0x40}, {"completion_code", 0xC0}, {"count", 2}},
                              {{"netfn", 0x06}, {"command", 0x01}, {"no_answer", true}}};
  Bmc b(profile);
  EXPECT_EQ(b.call(kStorage, 0x40).cc, sim::kCcNodeBusy);
  EXPECT_EQ(b.call(kStorage, 0x40).cc, sim::kCcNodeBusy);
  EXPECT_EQ(b.call(kStorage, 0x40).cc, 0);
  // Uses handle() directly, because call() would report the missing answer as a failure. 0x18 is
  // NetFn 0x06 shifted by two.
  EXPECT_TRUE(b.machine.bmc.handle({0x18, 0x01}).empty());
  EXPECT_EQ(b.next()->call(kStorage, 0x40).cc, 0);  // the count is used up for later runs too
}

// Every request the system sends, against a profile whose sections are
// of the wrong kinds: each gets an answer, and the state stays writable.
TEST(SimBmcCore, ABrokenProfileStillAnswersEveryRequest) {
  json profile = sim::DefaultProfile();
  profile["bmc"] = {{"device", json::array()},
                    {"time_offset", "soon"},
                    {"sel", 5},
                    {"sdr", {{"records", json::array({1, "x", {{"number", "0x33"}, {"name", 12345}, {"m", "big"}}})}}},
                    {"fru", {{"0", {{"image", "zz"}, {"size", -4}}}, {"1", 7}}},
                    {"i2c", {{"a", 1}}},
                    {"lan", {{"1", "x"}, {"8", {{"ip", 7}, {"destinations", "none"}}}}},
                    {"sol", json::array()},
                    {"users", {{"slots", "many"}, {"accounts", 3}}},
                    {"mailbox", 1},
                    {"faults", "x"}};
  // Building the machine is part of the test: the broken sections are read without any guard
  // around them here.
  Bmc b(profile);
  // These are raw requests with the NetFn already shifted, so 0x30 here is the transport NetFn
  // 0x0C, and the OEM NetFn 0x30 appears as 0xC0.
  const Bytes requests[] = {
      {0x18, 0x01},
      {0x18, 0x02},
      {0x28, 0x40},
      {0x28, 0x42},
      {0x28, 0x43, 0, 0, 0, 0, 0, 0xFF},
      {0x28, 0x47, 1, 0, 'C', 'L', 'R', 0xAA},
      {0x28, 0x48},
      {0x28, 0x49, 1, 2, 3, 4},
      {0x28, 0x20},
      {0x28, 0x22},
      {0x28, 0x23, 0, 0, 0, 0, 0, 0xFF},
      {0x28, 0x23, 0, 0, 2, 0, 0, 0xFF},
      {0x28, 0x11, 0, 0, 0, 1},
      {0x28, 0x12, 0, 0, 0, 1},
      {0x28, 0x11, 1, 0, 0, 1},
      {0x10, 0x2D, 0x33},
      {0xC0, 0x03, 0x01, 0xA0, 0x00},
      {0xC0, 0x03, 0x01, 0xA0, 0x00, 0x01},
      {0x02, 0x01, 'A', 0x07, 0x03},
      {0x30, 0x01, 0x01, 0x03, 1, 2, 3, 4},
      {0x30, 0x02, 0x01, 0x03, 0, 0},
      {0x30, 0x02, 0x08, 0x03, 0, 0},
      {0x30, 0x02, 0x08, 0x13, 1, 0},
      {0x30, 0x01, 0x08, 0x13, 1, 0, 0, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6},
      {0x30, 0x22, 0x01, 0x05, 0, 0},
      {0x30, 0x21, 0x00, 0x05, 0x0A},
      {0x18, 0x43, 0xF1, 0x04, 0x02, 0x00},
      {0x18, 0x45, 0x03, 'r', 'o', 'o', 't', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0x18, 0x47, 0x03, 0x02, 'p', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Bytes& request : requests) {
    Bytes response = b.machine.bmc.handle(request);
    // Any completion code will do, a refusal included; three bytes are the least that makes an
    // answer.
    EXPECT_GE(response.size(), 3u) << int(request[0]) << "/" << int(request[1]);
  }
  EXPECT_NO_THROW(b.machine.state().dump());
  // What is saved from a broken profile must itself be good enough to start the next run.
  EXPECT_NO_THROW(b.next());
}

// Every kind of number a profile may hold is read within +-0xFFFFFFFF.
TEST(SimBmcJson, IntegersAreBoundedToThirtyTwoBits) {
  // The limit is 0xFFFFFFFF on both sides. A value exactly at it is kept, and one beyond it is
  // moved to the limit, keeping its sign.
  constexpr int64_t kLimit = sim::bmcjson::kIntLimit;
  const struct {
    json value;
    int64_t read;
  } cases[] = {{json(UINT64_MAX), kLimit},
               {json(INT64_MIN), -kLimit},
               {json(1e30), kLimit},
               {json(-1e30), -kLimit},
               {json(NAN), 7},
               {json("0x1FFFFFFFF"), kLimit},
               {json("-99999999999999999999"), -kLimit},
               {json(0xFFFFFFFF), kLimit},
               {json("-5"), -5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    // The 7 is the fallback for values that hold no number, which is what NAN gets; numbers that
    // are merely too large are bounded instead.
    EXPECT_EQ(sim::bmcjson::IntValue(c.value, 7), c.read);
  }
}

// Numbers at the ends of the 64-bit range, where the profile holds a count,
// a time or a reading: the BMC answers with wrapped or bounded values
// instead of overflowing (the sanitizer build fails on an overflow).
TEST(SimBmcCore, ExtremeProfileNumbersAreBounded) {
  for (int64_t extreme : {INT64_MAX, INT64_MIN}) {
    SCOPED_TRACE(extreme);
    json profile = sim::DefaultProfile();
    profile["bmc"]["time_offset"] = extreme;
    profile["bmc"]["cold_resets"] = extreme;
    profile["bmc"]["sel"]["erase_started"] = extreme;
    profile["bmc"]["sel"]["erase_seconds"] = extreme;
    profile["bmc"]["sdr"]["records"][0]["reading"] = {{"raw", extreme}, {"swing", 10}, {"period", 60}};
    Bmc b(profile);
    uint16_t r = b.reserveSel();
    // Action 0x00 asks for progress, which makes the BMC work with the extreme start time and
    // duration.
    EXPECT_EQ(b.call(kStorage, 0x47, {Bmc::Lo(r), Bmc::Hi(r), 'C', 'L', 'R', 0x00}).cc, 0);
    // Checks the size and not the value, because the time may wrap at these offsets.
    EXPECT_EQ(b.call(kStorage, 0x48).data.size(), 4u);
    // A reading is one byte, so the extremes end at its limits, 0xFF and 0x00, even with the swing
    // of 10 added.
    EXPECT_EQ(b.call(kSensor, 0x2D, {0x31}).data[0], extreme > 0 ? 0xFF : 0x00);
    // The reset counts up cold_resets, which already stands at the end of its range.
    b.call(kApp, 0x02);
    EXPECT_NO_THROW(b.machine.state().dump());
  }
}

}  // namespace
}  // namespace morva
