#include "transport/bt.h"

namespace morva {
namespace bt {

uint32_t SendBmcRequest(Transport& t, const BmcRequest*, uint32_t, BmcResponse* response, uint32_t&, void*, uint32_t) {
  t.imb_time_out_flag = 0;
  response[2] = 0xFF;
  return kStatusRetriesExhausted;
}

int SmsBufferAvail(Transport& t) {
  return (t.ports.inb(BT_CNTL_REGISTER) & BT_B2H_ATN) ? 1 : 0;
}

int BtProbe(Transport& t) {
  return t.ports.inb(BT_CNTL_REGISTER) == 0xFF ? 0 : 1;
}

}  // namespace bt

const ImbInterface BtImbIf = {bt::SendBmcRequest, bt::SmsBufferAvail, bt::BtProbe};

}  // namespace morva
