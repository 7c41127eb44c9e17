#include "transport/bt.h"

namespace morva {
namespace bt {
namespace {

constexpr int kStateDone = 10;

uint8_t Control(Transport& t) {
  return t.ports.inb(BT_CNTL_REGISTER);
}
void WriteControl(Transport& t, uint8_t bits) {
  t.ports.outb(BT_CNTL_REGISTER, bits);
}

}  // namespace

uint8_t ReadBtData(Transport& t) {
  return t.ports.inb(BT_BUF_REGISTER);
}
void WriteBtData(Transport& t, uint8_t b) {
  t.ports.outb(BT_BUF_REGISTER, b);
}

int WaitOnBBusyClear(Transport& t, void* context) {
  return WaitFor(t, kBtWaitLimit, context, [&] { return (Control(t) & BT_B_BUSY) == 0; });
}

int WaitOnH2bAtnClear(Transport& t, void* context) {
  return WaitFor(t, kBtWaitLimit, context, [&] { return (Control(t) & BT_H2B_ATN) == 0; });
}

int WaitOnB2hAtnSet(Transport& t, void* context) {
  return WaitFor(t, kBtWaitLimit, context, [&] { return (Control(t) & BT_B2H_ATN) != 0; });
}

int SmsBufferAvail(Transport& t) {
  return (Control(t) & BT_B2H_ATN) ? 1 : 0;
}

int BtProbe(Transport& t) {
  return Control(t) == 0xFF ? 0 : 1;
}

// One exchange: up to three attempts of write request, signal, await and
// read the response. The waits' results are not tested here: a time-out
// sets imb_time_out_flag, and the check before the next step ends the call.
uint32_t SendBmcRequest(Transport& t, const BmcRequest* request, uint32_t requestLength, BmcResponse* response,
                        uint32_t& responseLength, void* context, uint32_t /*reserved*/) {
  BeginExchange(t, response, responseLength);
  uint32_t status = 0;
  uint8_t attempts = 0;
  int state = 1;
  uint32_t index = 0;
  uint32_t length = 0;  // the response's length byte

  // The length byte counts NetFn, sequence, command and data; a request
  // without a NetFn byte, or one that does not fit the byte, cannot be sent.
  if (requestLength == 0 || requestLength > 0xFE) return kStatusRetriesExhausted;

  for (;;) {
    uint32_t result = 0;
    if (ExchangeEnds(t, state, kStateDone, status, attempts, result)) return result;

    switch (state) {
      case 1:  // prepare: release a host-busy flag left set, wait for the BMC
        index = 0;
        if (Control(t) & BT_H_BUSY) WriteControl(t, BT_H_BUSY);
        WaitOnBBusyClear(t, context);
        state = 2;
        break;
      case 2:  // start the request: length byte first
        WaitOnH2bAtnClear(t, context);
        WriteControl(t, BT_CLR_WR_PTR);
        WriteBtData(t, static_cast<uint8_t>(requestLength + 1));
        state = 3;
        break;
      case 3:  // NetFn/LUN, sequence number 0, then command and data
        WriteBtData(t, index == 0 ? request[0] : index == 1 ? 0 : request[index - 1]);
        ++index;
        if (index == requestLength + 1) state = 4;
        break;
      case 4:
        WriteControl(t, BT_H2B_ATN);
        [[fallthrough]];
      case 5:
        WaitOnB2hAtnSet(t, context);
        state = 6;
        break;
      case 6:  // hold the buffer, acknowledge, rewind the read pointer
        WriteControl(t, BT_H_BUSY);
        WriteControl(t, BT_B2H_ATN);
        WriteControl(t, BT_CLR_RD_PTR);
        length = ReadBtData(t);
        state = 7;
        break;
      case 7:
        if (length == 0 || length - 1 > responseLength) {  // would not fit
          status = kStatusOverflow;
          state = 0;
          break;
        }
        // The sequence byte lands in byte 1 and is overwritten by the
        // command, so the response is stored without it.
        for (uint32_t i = 0; i < length; ++i) {
          uint8_t b = ReadBtData(t);
          uint32_t position = i < 2 ? i : i - 1;
          if (position < responseLength) response[position] = b;
        }
        index = length - 1;
        state = 8;
        break;
      case 8:
        WriteControl(t, BT_H_BUSY);
        state = 9;
        break;
      case 9:
        if (AcceptResponse(t, request, requestLength, response, index, responseLength, attempts, context)) {
          status = 0;
          state = kStateDone;
        } else {
          state = 1;
        }
        break;
      default:  // 0: error, restart after a pause
        PauseBeforeRestart(t, context, attempts);
        index = 0;
        state = 1;
        break;
    }
  }
}

}  // namespace bt

const ImbInterface BtImbIf = {bt::SendBmcRequest, bt::SmsBufferAvail, bt::BtProbe};

}  // namespace morva
