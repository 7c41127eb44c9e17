// The typed IPMI operations: one member per command the system sends. Each
// builds its request in reqBuffer, sends it through the transport in use,
// checks that the answer belongs to the request and returns an IpmiResult;
// the response stays in respBuffer, where callers read its fields. The two
// buffers are shared by every exchange of the run, so a caller reads what it
// needs from respBuffer before the next operation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "transport/transport.h"

namespace morva {

constexpr uint32_t kIpmiBufferSize = 128;
// The status of a response whose NetFn or command does not match the request.
constexpr uint32_t kStatusMismatch = 0xFE;

// The result of every typed operation. `status` 0: the exchange succeeded and
// the response matches the request (the completion code is not judged).
// `length`: response bytes received, or the capacity offered after a failure.
struct IpmiResult {
  uint32_t status;
  uint32_t length;
};

class Ipmi {
 public:
  Ipmi(Transport& transport, Clock& clock) : transport_(transport), clock_(clock) {}

  uint8_t reqBuffer[kIpmiBufferSize] = {};
  uint8_t respBuffer[kIpmiBufferSize] = {};

  IpmiResult GetDeviceID();
  IpmiResult ColdReset();

  IpmiResult GetSelInfo();
  IpmiResult ReserveSel();
  // Copies the entry bytes of the response (after the next record ID) into
  // `buffer`, at most `capacity` of them. The next record ID stays in
  // respBuffer bytes 3..4.
  IpmiResult GetSelEntry(unsigned reservation, unsigned record, uint8_t offset, uint8_t count, uint8_t* buffer,
                         size_t capacity);
  IpmiResult ClearSel(unsigned reservation);
  IpmiResult GetSelTime();
  IpmiResult SetSelTime(uint32_t time);

  IpmiResult GetSdrRepositoryInfo();
  IpmiResult ReserveSdrRepository();
  // As GetSelEntry, for a piece of a sensor data record.
  IpmiResult GetSdr(unsigned reservation, unsigned record, uint8_t offset, uint8_t count, uint8_t* buffer,
                    size_t capacity);

  // One Read FRU Data request per byte, 50 ms apart. A byte answered with a
  // non-zero completion code keeps its old value in `buffer`; a response that
  // does not match ends the call at once. The result is the last request's.
  IpmiResult ReadFruInventoryData(int device, int offset, int count, uint8_t* buffer);
  // One Write FRU Data request per byte, 50 ms apart.
  IpmiResult WriteFruInventoryData(int device, int offset, int count, const uint8_t* buffer);

  IpmiResult GetSensorReading(uint8_t sensor);

  // The OEM master I2C request (NetFn 0x30, command 0x03); the third byte is
  // sent unchanged.
  IpmiResult ReadMasterI2cByte(uint8_t bus, uint8_t address, uint8_t third);
  IpmiResult WriteMasterI2cByte(uint8_t bus, uint8_t address, uint8_t third, unsigned value);

  // Sends the first `requestLength` bytes of reqBuffer and receives into
  // respBuffer with `capacity` offered, without judging the answer. Used by
  // the raw-command handlers, which build their own requests.
  IpmiResult Send(uint32_t requestLength, uint32_t capacity);

 private:
  // Send, then status 0xFE when the response's NetFn/LUN or command does not
  // answer the request.
  IpmiResult Exchange(uint32_t requestLength, uint32_t capacity);
  IpmiResult Simple(uint8_t netFnLun, uint8_t command, uint32_t capacity);
  // Get SEL Entry and Get SDR share their layout and their copy-out.
  IpmiResult ReadRecord(uint8_t netFnLun, uint8_t command, unsigned reservation, unsigned record, uint8_t offset,
                        uint8_t count, uint8_t* buffer, size_t capacity);

  Transport& transport_;
  Clock& clock_;
};

}  // namespace morva
