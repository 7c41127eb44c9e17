#include "transport/smic.h"

#include <cstdio>

namespace morva {
namespace smic {

uint32_t SendBmcRequest(Transport& t, const BmcRequest*, uint32_t, BmcResponse* response, uint32_t&, void*, uint32_t) {
  t.imb_time_out_flag = 0;
  response[2] = 0xFF;
  return kStatusRetriesExhausted;
}

int SmsBufferAvail(Transport& t) {
  return (t.ports.inb(t.SMIC_FLAG_REGISTER) & (SMIC_SMS_ATN | SMIC_BUSY)) == SMIC_SMS_ATN ? 1 : 0;
}

int SmicProbe(Transport& t) {
  return t.ports.inb(t.SMIC_CNTL_REGISTER) == 0xFF ? 0 : 1;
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
  if (location == 0) {
    std::printf("Can't find PCI SMIC base address\n");
    return 0;
  }
  uint32_t bar = t.pci.Get_device_base(location >> 8, location & 0xFF, smic::kPciSmicFunction);
  uint16_t base = static_cast<uint16_t>(bar & 0xFFFE);
  std::printf("Detcet SMIC base address: %x\n", base);
  t.SMIC_DATA_REGISTER = base;
  t.SMIC_CNTL_REGISTER = static_cast<uint16_t>(base + 1);
  t.SMIC_FLAG_REGISTER = static_cast<uint16_t>(base + 2);
  return bar;
}

}  // namespace morva
