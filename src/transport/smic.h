// The SMIC transport: three consecutive ports (data, control/status, flags);
// every byte travels with a control code and the BMC answers each code with
// a status code. The same code serves the ISA SMIC at 0xCA9..0xCAB and a
// SMIC behind the PCI device 0x15BC:0x2530; GetSMICBaseAddr (declared in
// transport.h) points the port registers at one or the other.
#pragma once

#include <cstdint>

#include "transport/transport.h"

namespace morva::smic {

// ISA ports.
constexpr uint16_t kIsaDataPort = 0xCA9;
constexpr uint16_t kIsaCntlPort = 0xCAA;
constexpr uint16_t kIsaFlagPort = 0xCAB;

// The PCI SMIC: function 2 of this device, I/O base in BAR0.
constexpr uint16_t kPciSmicVendor = 0x15BC;
constexpr uint16_t kPciSmicDevice = 0x2530;
constexpr int kPciSmicFunction = 2;

// Flag bits.
constexpr uint8_t SMIC_BUSY = 0x01;
constexpr uint8_t SMIC_SMS_ATN = 0x04;
constexpr uint8_t SMIC_TX_DATA_READY = 0x40;
constexpr uint8_t SMIC_RX_DATA_READY = 0x80;

// Control codes.
constexpr uint8_t SMIC_CC_GET_STATUS = 0x40;
constexpr uint8_t SMIC_CC_WR_START = 0x41;
constexpr uint8_t SMIC_CC_WR_NEXT = 0x42;
constexpr uint8_t SMIC_CC_WR_END = 0x43;
constexpr uint8_t SMIC_CC_RD_START = 0x44;
constexpr uint8_t SMIC_CC_RD_NEXT = 0x45;
constexpr uint8_t SMIC_CC_RD_END = 0x46;

// Status codes.
constexpr uint8_t SMIC_SC_READY = 0xC0;
constexpr uint8_t SMIC_SC_WR_START = 0xC1;
constexpr uint8_t SMIC_SC_WR_NEXT = 0xC2;
constexpr uint8_t SMIC_SC_WR_END = 0xC3;
constexpr uint8_t SMIC_SC_RD_START = 0xC4;
constexpr uint8_t SMIC_SC_RD_NEXT = 0xC5;
constexpr uint8_t SMIC_SC_RD_END = 0xC6;

constexpr uint32_t kSmicWaitLimit = 5000;
// Polls (10 ms apart) for the first response byte before the exchange
// gives up, about 5 s like the other waits.
constexpr uint32_t kSmicResponsePolls = 500;

uint32_t SendBmcRequest(Transport& t, const BmcRequest* request, uint32_t requestLength, BmcResponse* response,
                        uint32_t& responseLength, void* context, uint32_t reserved);
// 1 when SMS_ATN is set and BUSY clear, else 0.
int SmsBufferAvail(Transport& t);
// 0 when the control/status port reads 0xFF (nothing there), else 1.
int SmicProbe(Transport& t);

// Flag tests.
int smicCtlReady(Transport& t);   // TX_DATA_READY and not BUSY
int smicBusy(Transport& t);       // BUSY
int smicDataReady(Transport& t);  // RX_DATA_READY and not BUSY

// Handshakes; each wait has 5000 polls; 1 on success, 0 on time-out.
int writeSmicCommand(Transport& t, uint8_t code, void* context);
int writeSmicCommandAndData(Transport& t, uint8_t code, uint8_t data, void* context);
// Reads the status code into `code` and the data byte into `data`.
int getBmcData(Transport& t, uint8_t& code, uint8_t& data, void* context);
// Waits for BUSY to clear and checks the status code against the one
// expected in `state`; an unexpected one sets `state` to 4 (error).
// 0 only when the BUSY wait timed out.
int checkSmicStatusInBmcMode(Transport& t, uint8_t& state, void* context);

}  // namespace morva::smic
