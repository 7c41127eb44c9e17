/*
 * Chooses the interface that reaches the BMC and supplies the steps the transports' exchanges
 * share. init_ipmi or SetInterface stores a table entry in ImbIf, and Transport::SendBmcRequest
 * forwards each request to it. The KCS and SMIC exchanges call back into the helpers at the end
 * for their start, end checks, pauses and response check. Time-outs pass between them through
 * imb_time_out_flag, which DelayRetryFunc sets and ExchangeEnds turns into a status.
 */
#include "transport/transport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace morva {
namespace {

// Ends ImbInterfaces: no operations.
constexpr ImbInterface kImbEnd = {nullptr, nullptr, nullptr};

constexpr uint16_t kKcs2DataPort = 0xCA8;
constexpr uint16_t kKcs2CommandPort = 0xCAC;

constexpr const char* kDetectMessages[kInterfaceCount] = {"Detect KCS Interface\n", "Detect SMIC Interface\n",
                                                          "Detect BT Interface\n", "Detect PCI SMIC Interface\n",
                                                          "Detect KCS2 Interface\n"};

void UseKcs2Ports(Transport& t) {
  t.KCS_BASE = kKcs2DataPort;
  t.KCS_DATAIN_REGISTER = kKcs2DataPort;
  t.KCS_DATAOUT_REGISTER = kKcs2DataPort;
  t.KCS_COMMAND_REGISTER = kKcs2CommandPort;
  t.KCS_STATUS_REGISTER = kKcs2CommandPort;
}

}  // namespace

uint32_t Transport::SendBmcRequest(const BmcRequest* request, uint32_t requestLength, BmcResponse* response,
                                   uint32_t& responseLength, void* context, uint32_t reserved) {
  // After a probe that found nothing, ImbIf points at kImbEnd, so it is not null but its operation
  // is; hence both tests.
  if (ImbIf == nullptr || ImbIf->SendBmcRequest == nullptr) {
    BeginExchange(*this, response, responseLength);
    return kStatusWriteTimeout;
  }
  return ImbIf->SendBmcRequest(*this, request, requestLength, response, responseLength, context, reserved);
}

// SMIC and KCS appear twice because only their port registers differ, so the registers must be set
// before an entry is used.
const ImbInterface* const ImbInterfaces[kInterfaceCount + 1] = {&KcsImbIf,  &SmicImbIf, &BtImbIf,
                                                                &SmicImbIf, &KcsImbIf,  &kImbEnd};

int init_ipmi(Transport& t) {
  int i = 0;
  t.ImbIf = ImbInterfaces[0];
  while (t.ImbIf->Probe != nullptr) {
    if (t.ImbIf->Probe(t) == 1) {
      t.imbif_mode = static_cast<uint8_t>(i);
      std::printf("%s", kDetectMessages[i]);
      return 0;
    }
    ++i;
    // Before the PCI SMIC position the SMIC registers move to the PCI
    // device (when there is one); before KCS2 the KCS registers move to
    // 0xCA8/0xCAC, where they then stay.
    if (i == kModePciSmic) GetSMICBaseAddr(t, kModePciSmic);
    if (i == kModeKcs2) UseKcs2Ports(t);
    t.ImbIf = ImbInterfaces[i];
  }
  std::printf("Can't find SMIC/KCS/BT inteface for IPMI\n");
  return 1;
}

void SetInterface(Transport& t, int n) {
  if (n == t.imbif_mode) return;
  switch (n) {
    case kModeKcs:  // the KCS registers stay where KCS2 may have put them
      break;
    case kModeSmic:
      GetSMICBaseAddr(t, kModeSmic);
      break;
    case kModeBt:
      break;
    case kModePciSmic:
      // Returning here leaves the selection and the SMIC registers untouched.
      if (GetSMICBaseAddr(t, kModePciSmic) == 0) return;
      break;
    case kModeKcs2:
      UseKcs2Ports(t);
      break;
    default:  // not an interface number: nothing changes
      return;
  }
  t.ImbIf = ImbInterfaces[n];
  t.imbif_mode = static_cast<uint8_t>(n);
}

void DelayRetryFunc(Transport& t, uint32_t count, uint32_t limit, void* /*context*/) {
  // Must be tested first, since this count would otherwise exceed the limit and record a time-out.
  // A limit of 10000 pauses 10 ms.
  if (count == 0xFFFFFFFF) {
    t.clock.waitMs(limit / 1000);
  } else if (count < limit) {
    t.clock.waitMs(1);
  } else {
    t.clock.waitMs(10);
    t.imb_time_out_flag = 1;
    ++t.ipmi_time_out_cnt;
  }
}

uint8_t ImbReqTimedOut(Transport& t, void* /*context*/) {
  return t.imb_time_out_flag;
}

void BeginExchange(Transport& t, BmcResponse* response, uint32_t responseLength) {
  t.imb_time_out_flag = 0;
  if (responseLength > 2) response[2] = 0xFF;
}

bool ExchangeEnds(const Transport& t, int state, int doneState, uint32_t status, uint8_t attempts, uint32_t& result) {
  if (t.imb_time_out_flag) {
    result = status != 0 ? status : state >= kFirstReadState ? kStatusReadTimeout : kStatusWriteTimeout;
    return true;
  }
  if (state == doneState) {
    result = status;
    return true;
  }
  // Attempts count from 0, so exchanges run with 0, 1 and 2 failures behind them.
  if (attempts > 2) {
    result = kStatusRetriesExhausted;
    return true;
  }
  return false;
}

void ClearResponse(BmcResponse* response, uint32_t responseLength) {
  std::memset(response, 0, std::min(responseLength, kResponseClearLimit));
}

void PauseBeforeRestart(Transport& t, void* context, uint8_t& attempts) {
  DelayRetryFunc(t, kPauseOnly, 1000, context);
  ++attempts;
}

bool AcceptResponse(Transport& t, const BmcRequest* request, uint32_t requestLength, const BmcResponse* response,
                    uint32_t stored, uint32_t& responseLength, uint8_t& attempts, void* context) {
  // The length tests come first to guard the bytes read after them. The shift drops the LUN:
  // request byte 0x18 is NetFn 6 and matches response byte 0x1C, NetFn 7. On a mismatch
  // responseLength keeps the buffer's capacity for the next attempt.
  bool matches =
      stored > 2 && requestLength > 1 && (response[0] >> 2) == ((request[0] >> 2) | 1) && response[1] == request[1];
  if (matches)
    responseLength = stored;
  else
    PauseBeforeRestart(t, context, attempts);
  return matches;
}

}  // namespace morva
