#include "transport/kcs.h"

namespace morva {
namespace kcs {
namespace {

constexpr int kStateDone = 10;

uint8_t Status(Transport& t) {
  return t.ports.inb(t.KCS_STATUS_REGISTER);
}

}  // namespace

uint8_t GetKcsState(Transport& t) {
  return Status(t) & KCS_STATE_MASK;
}
uint8_t OBFset(Transport& t) {
  return Status(t) & KCS_OBF;
}
uint8_t ReadKcsData(Transport& t) {
  return t.ports.inb(t.KCS_DATAOUT_REGISTER);
}
void WriteKcsData(Transport& t, uint8_t b) {
  t.ports.outb(t.KCS_DATAIN_REGISTER, b);
}
void WriteKcsCmd(Transport& t, uint8_t b) {
  t.ports.outb(t.KCS_COMMAND_REGISTER, b);
}

int ClearOBF(Transport& t, void* /*context*/) {
  ReadKcsData(t);
  return 1;
}

int WaitOnIBF(Transport& t, void* context) {
  t.imb_time_out_flag = 0;
  return WaitFor(t, kKcsWaitLimit, context, [&] { return (Status(t) & KCS_IBF) == 0; });
}

int WaitOnOBF(Transport& t, void* context) {
  t.imb_time_out_flag = 0;
  return WaitFor(t, kKcsWaitLimit, context, [&] { return (Status(t) & KCS_OBF) != 0; });
}

int SmsBufferAvail(Transport& t) {
  return (Status(t) & KCS_SMS_ATN) ? 1 : 0;
}

int KcsProbe(Transport& t) {
  return Status(t) == 0xFF ? 0 : 1;
}

uint32_t SendBmcRequest(Transport& t, const BmcRequest* request, uint32_t requestLength, BmcResponse* response,
                        uint32_t& responseLength, void* context, uint32_t /*reserved*/) {
  // There is one exchange, whatever `reserved` says.
  t.imb_time_out_flag = 0;
  return SendBmcRequestNew(t, request, requestLength, response, responseLength, context);
}

// States 1..4 write the request, 5..8 read the response, 9 checks it, 0
// restarts after an error; 10 is done. Before every step the time-out flag,
// the done state and the attempt count are checked, except where a step
// continues at once with the next (the fall-throughs below). The waits'
// results are not tested: a time-out sets imb_time_out_flag, and since each
// wait clears the flag first, the last wait before a check decides.
uint32_t SendBmcRequestNew(Transport& t, const BmcRequest* request, uint32_t requestLength, BmcResponse* response,
                           uint32_t& responseLength, void* context) {
  BeginExchange(t, response, responseLength);
  int state = 1;
  uint32_t index = 0;
  uint8_t attempts = 0;
  uint32_t polls = 0;
  uint32_t status = 0;

  // Without a NetFn byte there is nothing to send.
  if (requestLength == 0) return kStatusWriteTimeout;

  for (;;) {
    uint32_t result = 0;
    if (ExchangeEnds(t, state, kStateDone, status, attempts, result)) return result;

    switch (state) {
      case 1:  // start: wait until the BMC is ready, drop a stale byte
        index = 0;
        WaitOnIBF(t, context);
        ClearOBF(t, context);
        [[fallthrough]];
      case 2:  // WRITE_START
        WriteKcsCmd(t, KCS_WRITE_START);
        WaitOnIBF(t, context);
        if (GetKcsState(t) != KCS_WRITE_STATE) {
          state = 0;
          break;
        }
        ClearOBF(t, context);
        state = 3;
        [[fallthrough]];
      case 3:  // every byte but the last
        if (index == requestLength - 1) {
          state = 4;
          break;
        }
        WriteKcsData(t, request[index]);
        ++index;
        WaitOnIBF(t, context);
        if (GetKcsState(t) != KCS_WRITE_STATE) {
          state = 0;
          break;
        }
        ClearOBF(t, context);
        break;
      case 4:  // WRITE_END, then the last byte
        WriteKcsCmd(t, KCS_WRITE_END);
        WaitOnIBF(t, context);
        if (GetKcsState(t) != KCS_WRITE_STATE) {
          state = 0;
          break;
        }
        ClearOBF(t, context);
        WriteKcsData(t, request[index]);
        ++index;
        WaitOnIBF(t, context);
        polls = 0;
        state = 5;
        [[fallthrough]];
      case 5:  // wait for the BMC to enter its read phase
        switch (GetKcsState(t)) {
          case KCS_READ_STATE:
            index = 0;
            ClearResponse(response, responseLength);
            polls = 0;
            state = 6;
            break;
          case KCS_ERROR_STATE:
            state = 0;
            break;
          default:  // IDLE or WRITE: the BMC is still working
            DelayRetryFunc(t, polls++, kKcsWaitLimit, context);
            break;
        }
        break;
      case 6:  // wait for the first response byte
        switch (GetKcsState(t)) {
          case KCS_READ_STATE:
            if (OBFset(t))
              state = 7;
            else
              DelayRetryFunc(t, polls++, kKcsFirstByteLimit, context);
            break;
          case KCS_IDLE_STATE:
            state = 9;
            break;
          default:
            state = 0;
            break;
        }
        break;
      case 7:  // take one byte, ask for the next
        if (index >= responseLength) {
          status = kStatusOverflow;
          state = 0;
          break;
        }
        response[index] = ReadKcsData(t);
        ++index;
        WriteKcsData(t, KCS_READ);
        WaitOnIBF(t, context);
        state = 8;
        break;
      case 8:  // another byte follows, or the BMC has gone idle
        switch (GetKcsState(t)) {
          case KCS_READ_STATE:
            state = WaitOnOBF(t, context) ? 7 : 0;
            break;
          case KCS_IDLE_STATE:
            if (WaitOnOBF(t, context)) {
              ReadKcsData(t);  // the closing dummy byte
              state = 9;
            } else {
              state = 0;
            }
            break;
          default:
            state = 0;
            break;
        }
        break;
      case 9:  // check that the response belongs to the request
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

}  // namespace kcs

const ImbInterface KcsImbIf = {kcs::SendBmcRequest, kcs::SmsBufferAvail, kcs::KcsProbe};

}  // namespace morva
