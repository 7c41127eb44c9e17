/*
 * Encodes typed calls as IPMI messages and checks that each answer belongs to its request. Simple
 * serves the commands without data and ReadRecord the two record commands, while the other
 * operations fill reqBuffer themselves; all of them go through Exchange, which relies on Send for
 * the transport call. Response capacities include three leading bytes: NetFn/LUN, command and
 * completion code. A refusal by the BMC still gives status 0, so callers have to look at
 * respBuffer[2] as well.
 */
#include "ipmi/ipmi.h"

#include <algorithm>
#include <cstring>

namespace morva {
namespace {

// The first request byte holds the NetFn in its upper six bits and the LUN in the lower two: 0x06
// << 2 gives 0x18.
constexpr uint8_t kApp = 0x18;      // NetFn 0x06, LUN 0
constexpr uint8_t kStorage = 0x28;  // NetFn 0x0A
constexpr uint8_t kSensor = 0x10;   // NetFn 0x04
constexpr uint8_t kOem = 0xC0;      // NetFn 0x30

constexpr uint32_t kFruPauseMs = 50;

// Record readers: NetFn, command, completion code, next record ID (2), then
// the record bytes.
constexpr uint32_t kRecordHeader = 5;

}  // namespace

IpmiResult Ipmi::Send(uint32_t requestLength, uint32_t capacity) {
  // Both lengths are held to the 128 bytes of the member buffers, whatever the caller asks for.
  requestLength = std::min(requestLength, kIpmiBufferSize);
  capacity = std::min(capacity, kIpmiBufferSize);
  // Goes in as the room offered and comes back as the number of bytes received.
  uint32_t length = capacity;
  uint32_t status = transport_.SendBmcRequest(reqBuffer, requestLength, respBuffer, length, nullptr, 0);
  return {status, length};
}

IpmiResult Ipmi::Exchange(uint32_t requestLength, uint32_t capacity) {
  IpmiResult result = Send(requestLength, capacity);
  // A failed exchange keeps the transport's status; only a delivered
  // response is judged.
  if (result.status == 0 && (respBuffer[0] != (reqBuffer[0] | 0x04) || respBuffer[1] != reqBuffer[1]))
    result.status = kStatusMismatch;
  return result;
}

// The request is just the two header bytes, so nothing left in reqBuffer from an earlier call is
// sent.
IpmiResult Ipmi::Simple(uint8_t netFnLun, uint8_t command, uint32_t capacity) {
  reqBuffer[0] = netFnLun;
  reqBuffer[1] = command;
  return Exchange(2, capacity);
}

IpmiResult Ipmi::GetDeviceID() {
  return Simple(kApp, 0x01, 64);
}
IpmiResult Ipmi::ColdReset() {
  return Simple(kApp, 0x02, 3);
}
IpmiResult Ipmi::GetSelInfo() {
  // 3 leading bytes and 14 of data.
  return Simple(kStorage, 0x40, 17);
}
IpmiResult Ipmi::ReserveSel() {
  // 3 leading bytes and the 2-byte reservation ID, which callers pass on to GetSelEntry or
  // ClearSel.
  return Simple(kStorage, 0x42, 5);
}
IpmiResult Ipmi::GetSelTime() {
  return Simple(kStorage, 0x48, 7);
}
IpmiResult Ipmi::GetSdrRepositoryInfo() {
  return Simple(kStorage, 0x20, 17);
}
IpmiResult Ipmi::ReserveSdrRepository() {
  return Simple(kStorage, 0x22, 5);
}

IpmiResult Ipmi::ReadRecord(uint8_t netFnLun, uint8_t command, unsigned reservation, unsigned record, uint8_t offset,
                            uint8_t count, uint8_t* buffer, size_t capacity) {
  reqBuffer[0] = netFnLun;
  reqBuffer[1] = command;
  // Multi-byte fields travel low byte first: record 0x1234 is sent as 0x34, 0x12.
  reqBuffer[2] = static_cast<uint8_t>(reservation);
  reqBuffer[3] = static_cast<uint8_t>(reservation >> 8);
  reqBuffer[4] = static_cast<uint8_t>(record);
  reqBuffer[5] = static_cast<uint8_t>(record >> 8);
  reqBuffer[6] = offset;
  reqBuffer[7] = count;
  // 69 is the 5-byte record header plus up to 64 record bytes.
  IpmiResult result = Exchange(8, 69);
  // The length must exceed the header before the subtraction below, which is unsigned: a 3-byte
  // error answer would otherwise wrap to a huge count. In that case the buffer keeps its contents.
  if (result.status == 0 && result.length > kRecordHeader && buffer != nullptr) {
    // Whatever length the BMC claims, copy no more than the response buffer
    // holds and the destination can take.
    size_t available = std::min(result.length, kIpmiBufferSize) - kRecordHeader;
    std::memcpy(buffer, respBuffer + kRecordHeader, std::min(available, capacity));
  }
  return result;
}

IpmiResult Ipmi::GetSelEntry(unsigned reservation, unsigned record, uint8_t offset, uint8_t count, uint8_t* buffer,
                             size_t capacity) {
  return ReadRecord(kStorage, 0x43, reservation, record, offset, count, buffer, capacity);
}

IpmiResult Ipmi::GetSdr(unsigned reservation, unsigned record, uint8_t offset, uint8_t count, uint8_t* buffer,
                        size_t capacity) {
  return ReadRecord(kStorage, 0x23, reservation, record, offset, count, buffer, capacity);
}

IpmiResult Ipmi::ClearSel(unsigned reservation) {
  reqBuffer[0] = kStorage;
  reqBuffer[1] = 0x47;
  reqBuffer[2] = static_cast<uint8_t>(reservation);
  reqBuffer[3] = static_cast<uint8_t>(reservation >> 8);
  // The letters are a fixed signature that the command requires as a guard against accidental
  // erasure.
  reqBuffer[4] = 'C';
  reqBuffer[5] = 'L';
  reqBuffer[6] = 'R';
  reqBuffer[7] = 0xAA;  // initiate erase
  // The fourth response byte reports the erase progress; this call does not wait for the erase to
  // finish.
  return Exchange(8, 4);
}

IpmiResult Ipmi::SetSelTime(uint32_t time) {
  reqBuffer[0] = kStorage;
  reqBuffer[1] = 0x49;
  // Least significant byte first: 0x12345678 becomes 78 56 34 12.
  for (int i = 0; i < 4; ++i) reqBuffer[2 + i] = static_cast<uint8_t>(time >> (8 * i));
  return Exchange(6, 3);
}

IpmiResult Ipmi::ReadFruInventoryData(int device, int offset, int count, uint8_t* buffer) {
  // Returned as it stands when count is zero or negative, with nothing sent.
  IpmiResult result{0, 0};
  for (int i = 0; i < count; ++i) {
    int at = offset + i;
    reqBuffer[0] = kStorage;
    reqBuffer[1] = 0x11;
    reqBuffer[2] = static_cast<uint8_t>(device);
    reqBuffer[3] = static_cast<uint8_t>(at);
    reqBuffer[4] = static_cast<uint8_t>(at >> 8);
    reqBuffer[5] = 1;  // one byte
    result = Exchange(6, 66);
    if (result.status == kStatusMismatch) return result;
    // Byte 3 is the count returned, byte 4 the data byte.
    if (respBuffer[2] == 0 && buffer != nullptr) buffer[i] = respBuffer[4];
    // The pause follows every byte, the last one included, so 256 bytes spend 12.8 s waiting.
    clock_.waitMs(kFruPauseMs);
  }
  return result;
}

IpmiResult Ipmi::WriteFruInventoryData(int device, int offset, int count, const uint8_t* buffer) {
  IpmiResult result{0, 0};
  // A null buffer sends nothing and returns status 0 with length 0.
  if (buffer == nullptr) return result;
  for (int i = 0; i < count; ++i) {
    int at = offset + i;
    reqBuffer[0] = kStorage;
    reqBuffer[1] = 0x12;
    reqBuffer[2] = static_cast<uint8_t>(device);
    reqBuffer[3] = static_cast<uint8_t>(at);
    reqBuffer[4] = static_cast<uint8_t>(at >> 8);
    reqBuffer[5] = buffer[i];
    result = Exchange(6, 50);
    // Bytes sent before the mismatch are not rolled back, so the device may hold a partly updated
    // area.
    if (result.status == kStatusMismatch) return result;
    clock_.waitMs(kFruPauseMs);
  }
  return result;
}

IpmiResult Ipmi::GetSensorReading(uint8_t sensor) {
  reqBuffer[0] = kSensor;
  reqBuffer[1] = 0x2D;
  reqBuffer[2] = sensor;
  return Exchange(3, 7);
}

IpmiResult Ipmi::ReadMasterI2cByte(uint8_t bus, uint8_t address, uint8_t third) {
  reqBuffer[0] = kOem;
  reqBuffer[1] = 0x03;
  // The bus number moves up one bit and bit 0 is set: bus 2 is sent as 5.
  reqBuffer[2] = static_cast<uint8_t>(bus * 2 + 1);
  reqBuffer[3] = address;
  reqBuffer[4] = third;
  // One byte more than the three leading ones, leaving the data byte in respBuffer[3].
  return Exchange(5, 4);
}

IpmiResult Ipmi::WriteMasterI2cByte(uint8_t bus, uint8_t address, uint8_t third, unsigned value) {
  reqBuffer[0] = kOem;
  reqBuffer[1] = 0x03;
  reqBuffer[2] = static_cast<uint8_t>(bus * 2 + 1);
  reqBuffer[3] = address;
  reqBuffer[4] = third;
  // Reads and writes share command 0x03; this sixth byte is what makes the request a write. Only
  // the low eight bits of value are sent.
  reqBuffer[5] = static_cast<uint8_t>(value);
  return Exchange(6, 3);
}

}  // namespace morva
