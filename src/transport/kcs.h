// The KCS transport: one IPMI request and its response through a data port
// and a command/status port, as a polled state machine with bounded waits
// and at most three attempts. The same code serves KCS (0xCA2/0xCA3) and
// KCS2 (0xCA8/0xCAC); the Transport's KCS port registers say which.
#pragma once

#include <cstdint>

#include "transport/transport.h"

namespace morva::kcs {

// Status register bits.
constexpr uint8_t KCS_OBF = 0x01;      // a byte from the BMC waits in the data port
constexpr uint8_t KCS_IBF = 0x02;      // the BMC has not yet taken the last byte or code
constexpr uint8_t KCS_SMS_ATN = 0x04;  // a message for system software is waiting
constexpr uint8_t KCS_STATE_MASK = 0xC0;

// Interface states (status & KCS_STATE_MASK).
constexpr uint8_t KCS_IDLE_STATE = 0x00;
constexpr uint8_t KCS_READ_STATE = 0x40;
constexpr uint8_t KCS_WRITE_STATE = 0x80;
constexpr uint8_t KCS_ERROR_STATE = 0xC0;

// Control codes: WRITE_START and WRITE_END go to the command port, READ to
// the data port.
constexpr uint8_t KCS_WRITE_START = 0x61;
constexpr uint8_t KCS_WRITE_END = 0x62;
constexpr uint8_t KCS_READ = 0x68;

// Poll limits: the IBF/OBF waits and the wait for the read phase; the wait
// for the first response byte.
constexpr uint32_t kKcsWaitLimit = 5000;
constexpr uint32_t kKcsFirstByteLimit = 3000;

uint32_t SendBmcRequest(Transport& t, const BmcRequest* request, uint32_t requestLength, BmcResponse* response,
                        uint32_t& responseLength, void* context, uint32_t reserved);
uint32_t SendBmcRequestNew(Transport& t, const BmcRequest* request, uint32_t requestLength, BmcResponse* response,
                           uint32_t& responseLength, void* context);
// 1 when SMS_ATN is set, else 0.
int SmsBufferAvail(Transport& t);
// Reads the status port once: 0 when it reads 0xFF (nothing there), else 1.
int KcsProbe(Transport& t);

// Port operations, one port access each.
uint8_t GetKcsState(Transport& t);  // status & 0xC0
uint8_t OBFset(Transport& t);       // status & 0x01
uint8_t ReadKcsData(Transport& t);
void WriteKcsData(Transport& t, uint8_t b);
void WriteKcsCmd(Transport& t, uint8_t b);
// Reads the data port once and drops the byte. Always 1.
int ClearOBF(Transport& t, void* context);

// Waits of 5000 polls, each clearing imb_time_out_flag first: until IBF is
// clear, until OBF is set. 1 when the condition is met, 0 on time-out.
int WaitOnIBF(Transport& t, void* context);
int WaitOnOBF(Transport& t, void* context);

}  // namespace morva::kcs
