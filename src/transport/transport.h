// The host-interface layer: the request and response records every part
// exchanges with the BMC, the operations record each transport implements,
// the fixed list in which the interfaces are probed, and the state the
// transports share (selection, port registers, time-out bookkeeping).
#pragma once

#include <cstdint>

#include "platform/pci.h"
#include "platform/platform.h"

namespace morva {

// An IPMI message as bytes. Request: byte 0 NetFn * 4 + LUN, byte 1 command,
// data from byte 2. Response: byte 2 completion code, data from byte 3.
// Lengths count every byte from byte 0.
using BmcRequest = uint8_t;
using BmcResponse = uint8_t;

// Transport status values.
constexpr uint32_t kStatusWriteTimeout = 0xE0070006;      // a wait ran out while writing
constexpr uint32_t kStatusReadTimeout = 0xE0040007;       // a wait ran out while reading
constexpr uint32_t kStatusRetriesExhausted = 0xE004000A;  // three attempts failed
constexpr uint32_t kStatusOverflow = 0xE004000C;          // response longer than the buffer

// Interface numbers (imbif_mode), also the indices of ImbInterfaces.
constexpr uint8_t kModeKcs = 0;
constexpr uint8_t kModeSmic = 1;
constexpr uint8_t kModeBt = 2;
constexpr uint8_t kModePciSmic = 3;
constexpr uint8_t kModeKcs2 = 4;
constexpr int kInterfaceCount = 5;

class Transport;

// One transport's operations.
struct ImbInterface {
  uint32_t (*SendBmcRequest)(Transport& t, const BmcRequest* request, uint32_t requestLength, BmcResponse* response,
                             uint32_t& responseLength, void* context, uint32_t reserved);
  int (*SmsBufferAvail)(Transport& t);
  int (*Probe)(Transport& t);
};

extern const ImbInterface KcsImbIf;
extern const ImbInterface SmicImbIf;
extern const ImbInterface BtImbIf;

// The probe order: KCS, SMIC, BT, PCI SMIC, KCS2, then the end marker
// (an entry whose operations are all null).
extern const ImbInterface* const ImbInterfaces[kInterfaceCount + 1];

class Transport {
 public:
  Transport(PortIo& ports, Clock& clock, Pci& pci) : ports(ports), clock(clock), pci(pci) {}

  PortIo& ports;
  Clock& clock;
  Pci& pci;

  // The entry of ImbInterfaces in use, and its number.
  const ImbInterface* ImbIf = nullptr;
  uint8_t imbif_mode = kModeKcs;

  uint8_t imb_time_out_flag = 0;
  uint32_t ipmi_time_out_cnt = 0;

  // KCS port registers (0xCA8/0xCAC once KCS2 is probed or selected).
  uint16_t KCS_BASE = 0xCA2;
  uint16_t KCS_COMMAND_REGISTER = 0xCA3;
  uint16_t KCS_STATUS_REGISTER = 0xCA3;
  uint16_t KCS_DATAIN_REGISTER = 0xCA2;
  uint16_t KCS_DATAOUT_REGISTER = 0xCA2;

  // SMIC port registers (base, base + 1, base + 2 of a PCI SMIC).
  uint16_t SMIC_DATA_REGISTER = 0xCA9;
  uint16_t SMIC_CNTL_REGISTER = 0xCAA;
  uint16_t SMIC_FLAG_REGISTER = 0xCAB;

  // Sends through the interface in use. With none selected (before
  // init_ipmi, or after it found nothing) the call fails like a request
  // that could not be written.
  uint32_t SendBmcRequest(const BmcRequest* request, uint32_t requestLength, BmcResponse* response,
                          uint32_t& responseLength, void* context, uint32_t reserved);
};

// Probes the interfaces in their fixed order and selects the first that
// answers; prints which. 0 when one was found, 1 when none answered.
int init_ipmi(Transport& t);
// Selects interface n (0..4) without probing it. The interface in use
// again changes nothing; PCI SMIC without its device keeps the selection.
// KCS keeps the KCS registers where KCS2 may have moved them.
void SetInterface(Transport& t, int n);
// One pause of a transport's wait loop (see the time-out rules).
void DelayRetryFunc(Transport& t, uint32_t count, uint32_t limit, void* context);
uint8_t ImbReqTimedOut(Transport& t, void* context);
// Points the SMIC registers at the PCI SMIC (mode 3) or the ISA ports.
uint32_t GetSMICBaseAddr(Transport& t, int mode);

// Pieces every transport's exchange shares.

// DelayRetryFunc with this count is a plain pause of limit / 1000 ms.
constexpr uint32_t kPauseOnly = 0xFFFFFFFF;
// In every transport's numbering the states from this one on wait for or
// read the response, so a time-out there is a read time-out.
constexpr int kFirstReadState = 5;
// The read phase zeroes the response buffer, never more than this much.
constexpr uint32_t kResponseClearLimit = 128;

// Starts an exchange: clears the time-out flag and presets the completion
// code to 0xFF (when the buffer holds byte 2), so a caller that reads only
// the completion code sees a failure until a response arrives.
void BeginExchange(Transport& t, BmcResponse* response, uint32_t responseLength);
// The checks before each step, in their order: a wait that ran out ends the
// call with the status so far or, without one, the time-out of the phase
// `state` is in; `doneState` ends it with the status; a fourth attempt is
// not made. True when the call ends, with its result in `result`.
bool ExchangeEnds(const Transport& t, int state, int doneState, uint32_t status, uint8_t attempts, uint32_t& result);
// Zeroes the response buffer as the read phase begins.
void ClearResponse(BmcResponse* response, uint32_t responseLength);
// The 1 ms pause before an exchange starts over; counts the failed attempt.
void PauseBeforeRestart(Transport& t, void* context, uint8_t& attempts);
// The check that ends every read: true when the `stored` bytes belong to the
// request (at least three, NetFn + 1, the same command; a request without a
// command byte matches none), and then `responseLength` becomes `stored`.
// Otherwise the pause before a restart, and false.
bool AcceptResponse(Transport& t, const BmcRequest* request, uint32_t requestLength, const BmcResponse* response,
                    uint32_t stored, uint32_t& responseLength, uint8_t& attempts, void* context);

// The wait loop every transport uses: polls `condition` until it holds or
// DelayRetryFunc reports a time-out. 1 when met, 0 on time-out.
template <typename Condition>
int WaitFor(Transport& t, uint32_t limit, void* context, Condition condition) {
  for (uint32_t k = 0; !condition(); ++k) {
    DelayRetryFunc(t, k, limit, context);
    if (ImbReqTimedOut(t, context)) return 0;
  }
  return 1;
}

}  // namespace morva
