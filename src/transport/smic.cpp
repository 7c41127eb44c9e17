#include "transport/smic.h"

#include <cstdio>

namespace morva {
namespace smic {
namespace {

constexpr uint32_t kTenMsLimit = 10000;  // DelayRetryFunc limit of a 10 ms pause

constexpr uint8_t kStateError = 4;
constexpr uint8_t kStateDone = 0x80;

uint8_t Flags(Transport& t) {
  return t.ports.inb(t.SMIC_FLAG_REGISTER);
}

// Hands the control code (and data byte) to the BMC by setting BUSY, then
// waits for the BMC to take it.
int HandOver(Transport& t, uint8_t code, const uint8_t* data, void* context) {
  if (!WaitFor(t, kSmicWaitLimit, context, [&] { return smicCtlReady(t) != 0; })) return 0;
  t.ports.outb(t.SMIC_CNTL_REGISTER, code);
  if (data) t.ports.outb(t.SMIC_DATA_REGISTER, *data);
  t.ports.outb(t.SMIC_FLAG_REGISTER, static_cast<uint8_t>(Flags(t) | SMIC_BUSY));
  return WaitFor(t, kSmicWaitLimit, context, [&] { return smicBusy(t) == 0; });
}

}  // namespace

int smicCtlReady(Transport& t) {
  return (Flags(t) & (SMIC_TX_DATA_READY | SMIC_BUSY)) == SMIC_TX_DATA_READY;
}
int smicBusy(Transport& t) {
  return Flags(t) & SMIC_BUSY;
}
int smicDataReady(Transport& t) {
  return (Flags(t) & (SMIC_RX_DATA_READY | SMIC_BUSY)) == SMIC_RX_DATA_READY;
}

int writeSmicCommand(Transport& t, uint8_t code, void* context) {
  return HandOver(t, code, nullptr, context);
}

int writeSmicCommandAndData(Transport& t, uint8_t code, uint8_t data, void* context) {
  return HandOver(t, code, &data, context);
}

int getBmcData(Transport& t, uint8_t& code, uint8_t& data, void* context) {
  if (!WaitFor(t, kSmicWaitLimit, context, [&] { return smicDataReady(t) != 0; })) return 0;
  code = t.ports.inb(t.SMIC_CNTL_REGISTER);
  data = t.ports.inb(t.SMIC_DATA_REGISTER);
  return 1;
}

int checkSmicStatusInBmcMode(Transport& t, uint8_t& state, void* context) {
  if (!WaitFor(t, kSmicWaitLimit, context, [&] { return smicBusy(t) == 0; })) return 0;
  uint8_t code = t.ports.inb(t.SMIC_CNTL_REGISTER);
  t.ports.inb(t.SMIC_DATA_REGISTER);
  bool expected = true;
  switch (state) {
    case 1:
      expected = code == SMIC_SC_READY;
      break;
    case 2:
    case 3:
      expected = code == SMIC_SC_WR_START || code == SMIC_SC_WR_NEXT;
      break;
    case 5:
      expected = code == SMIC_SC_WR_END;
      break;
    default:
      break;
  }
  if (!expected) state = kStateError;
  return 1;
}

int SmsBufferAvail(Transport& t) {
  return (Flags(t) & (SMIC_SMS_ATN | SMIC_BUSY)) == SMIC_SMS_ATN ? 1 : 0;
}

int SmicProbe(Transport& t) {
  return t.ports.inb(t.SMIC_CNTL_REGISTER) == 0xFF ? 0 : 1;
}

// One exchange: up to three attempts of GET_STATUS, the write codes and the
// read codes. Each step sets the next state before its handshake, so a
// handshake time-out is reported by the state it was heading for.
uint32_t SendBmcRequest(Transport& t, const BmcRequest* request, uint32_t requestLength, BmcResponse* response,
                        uint32_t& responseLength, void* context, uint32_t /*reserved*/) {
  BeginExchange(t, response, responseLength);
  uint32_t status = 0;
  uint8_t attempts = 0;
  uint8_t state = 0;
  uint32_t index = 0;
  uint32_t polls = 0;  // waits for the first response byte

  // WR_START carries byte 0 and WR_END the last; a shorter request has no
  // command byte and is not sent.
  if (requestLength < 2) return kStatusRetriesExhausted;

  for (;;) {
    uint32_t result = 0;
    if (ExchangeEnds(t, state, kStateDone, status, attempts, result)) return result;
    if (state <= 5) checkSmicStatusInBmcMode(t, state, context);

    switch (state) {
      case 0:
        index = 0;
        state = 1;
        writeSmicCommand(t, SMIC_CC_GET_STATUS, context);
        break;
      case 1:
        state = 2;
        writeSmicCommandAndData(t, SMIC_CC_WR_START, request[index], context);
        ++index;
        break;
      case 2:
        if (index == requestLength - 1) {
          state = 3;
        } else {
          writeSmicCommandAndData(t, SMIC_CC_WR_NEXT, request[index], context);
          ++index;
        }
        break;
      case 3:
        state = 5;
        writeSmicCommandAndData(t, SMIC_CC_WR_END, request[index], context);
        break;
      case 5:
        index = 0;
        ClearResponse(response, responseLength);
        polls = 0;
        state = 6;
        break;
      case 6:  // the BMC works on the request; poll every 10 ms, bounded
        DelayRetryFunc(t, kPauseOnly, kTenMsLimit, context);
        if (smicDataReady(t)) {
          if (writeSmicCommand(t, SMIC_CC_RD_START, context)) state = 7;
        } else if (++polls >= kSmicResponsePolls) {
          DelayRetryFunc(t, polls, kSmicResponsePolls, context);  // records the time-out
        }
        break;
      case 7: {
        if (index >= responseLength) {
          status = kStatusOverflow;
          state = kStateError;
          break;
        }
        uint8_t code = 0;
        if (!getBmcData(t, code, response[index], context)) break;  // the flag ends the call
        ++index;
        if (code == SMIC_SC_RD_END)
          state = 8;
        else if (code == SMIC_SC_RD_START || code == SMIC_SC_RD_NEXT)
          writeSmicCommandAndData(t, SMIC_CC_RD_NEXT, 0, context);
        else
          state = kStateError;
        break;
      }
      case 8:
        if (AcceptResponse(t, request, requestLength, response, index, responseLength, attempts, context)) {
          status = 0;
          state = kStateDone;
          if (request[1] != 0x50) writeSmicCommand(t, SMIC_CC_RD_END, context);
        } else {
          state = 0;
        }
        break;
      default:  // 4: error, restart after a pause
        PauseBeforeRestart(t, context, attempts);
        index = 0;
        state = 0;
        break;
    }
  }
}

}  // namespace smic

const ImbInterface SmicImbIf = {smic::SendBmcRequest, smic::SmsBufferAvail, smic::SmicProbe};

uint32_t GetSMICBaseAddr(Transport& t, int mode) {
  if (mode != kModePciSmic) {
    t.SMIC_DATA_REGISTER = smic::kIsaDataPort;
    t.SMIC_CNTL_REGISTER = smic::kIsaCntlPort;
    t.SMIC_FLAG_REGISTER = smic::kIsaFlagPort;
    return 1;
  }
  int location = t.pci.Search_PCI_device(smic::kPciSmicVendor, smic::kPciSmicDevice);
  uint32_t bar = location ? t.pci.Get_device_base(location >> 8, location & 0xFF, smic::kPciSmicFunction) : 0;
  uint16_t base = static_cast<uint16_t>(bar & 0xFFFE);
  // A BAR0 that cannot be read (0), belongs to no function (all ones) or
  // leaves no room for the three ports below 0x10000 holds no ports: the
  // device counts as absent and the registers stay.
  if (base == 0 || base + 2 > 0xFFFF) {
    std::printf("Can't find PCI SMIC base address\n");
    return 0;
  }
  std::printf("Detcet SMIC base address: %x\n", base);
  t.SMIC_DATA_REGISTER = base;
  t.SMIC_CNTL_REGISTER = static_cast<uint16_t>(base + 1);
  t.SMIC_FLAG_REGISTER = static_cast<uint16_t>(base + 2);
  return bar;
}

}  // namespace morva
