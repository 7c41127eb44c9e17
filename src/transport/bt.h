// The BT (block transfer) transport: a whole request is written into the
// BMC's buffer behind port 0xE5, the BMC is signalled through the control
// register at 0xE4, and the whole response is read back once the BMC
// signals in turn.
#pragma once

#include <cstdint>

#include "transport/transport.h"

namespace morva::bt {

constexpr uint16_t BT_CNTL_REGISTER = 0xE4;  // control/status
constexpr uint16_t BT_BUF_REGISTER = 0xE5;   // message buffer

// Control/status bits.
constexpr uint8_t BT_CLR_WR_PTR = 0x01;
constexpr uint8_t BT_CLR_RD_PTR = 0x02;
constexpr uint8_t BT_H2B_ATN = 0x04;
constexpr uint8_t BT_B2H_ATN = 0x08;
constexpr uint8_t BT_H_BUSY = 0x40;
constexpr uint8_t BT_B_BUSY = 0x80;

constexpr uint32_t kBtWaitLimit = 5000;

uint32_t SendBmcRequest(Transport& t, const BmcRequest* request, uint32_t requestLength, BmcResponse* response,
                        uint32_t& responseLength, void* context, uint32_t reserved);
// Bit 3 of the control register (B2H_ATN), as 1 or 0.
int SmsBufferAvail(Transport& t);
// 0 when the control register reads 0xFF (nothing there), else 1.
int BtProbe(Transport& t);

uint8_t ReadBtData(Transport& t);
void WriteBtData(Transport& t, uint8_t b);

// Waits of up to 5000 polls; 1 when the condition holds, 0 on time-out.
// They leave imb_time_out_flag as it is when they begin.
int WaitOnBBusyClear(Transport& t, void* context);
int WaitOnH2bAtnClear(Transport& t, void* context);
int WaitOnB2hAtnSet(Transport& t, void* context);

}  // namespace morva::bt
