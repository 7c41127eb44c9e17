// The command-line handlers that send bytes the user types: raw requests
// with a named or numeric network function, the firmware version query, the
// text mailbox request, one-byte OEM I2C reads and writes, and the speaker
// alarm. IpmiCommand1 is the silent form of IpmiCommand on which the
// configuration commands are built: they pass it a textual command vector
// and read the answer from respBuffer.
#pragma once

#include <cstdint>

#include "app/system.h"

namespace morva {

// The most data words a raw request can carry: reqBuffer holds 128 bytes,
// two of them NetFn/LUN and command.
constexpr int kMaxDataWords = 126;

// Words: 1 interface, 2 network function, 3 command, 4.. data. Prints the
// request and the response; 0 when the completion code is 0, 1 otherwise,
// 100 for too few or too many words.
int IpmiCommand(System& sys, int argc, char** argv);

// The same request without any output; the response stays in respBuffer
// (capacity 66). 0 when the completion code is 0, 1 otherwise (also for an
// unknown interface word, before anything is sent), 100 for too few or too
// many words.
int IpmiCommand1(System& sys, int argc, const char* const* argv);
int IpmiCommand1(System& sys, int argc, char** argv);

// Get Device ID over the interface of word 1, with the request and response
// shown. 1 on a non-zero completion code; otherwise 0 when the firmware
// revision bytes give (64 * major + minor) mod 256 >= 0x80, else 2.
int FirmwareVersion(System& sys, int argc, char** argv);

// Words: 2 the channel (hexadecimal), 3 the command text, sent to NetFn 0
// LUN 2 with "_" as 0x07, "@" as 0x00, "#" as a blank, then 0x07 0x03.
int IpmiMailBoxCommand(System& sys, int argc, char** argv);

// Words 2..4: bus, device address, third byte (hexadecimal); exactly five
// words or 100. The response is shown as it came, failed or not; the result
// is 1 when the exchange failed or the completion code is not 0, else 0.
int ReadOEMI2C(System& sys, int argc, char** argv);
// Words 2..5: bus, device address, third byte, value; exactly six words;
// results as for ReadOEMI2C.
int WriteOEMI2C(System& sys, int argc, char** argv);

// Word 2 "off" or "OFF" silences the speaker; anything else (or nothing)
// plays the alarm and leaves the tone sounding. Returns 0.
int BeepControl(System& sys, int argc, char** argv);

// Prints `length` response bytes: NetFn, command and completion code on the
// first line, then up to 16 data bytes per line, indented under the first
// byte and split by "-" after the eighth.
void DumpResponse(const uint8_t* response, uint32_t length);

}  // namespace morva
