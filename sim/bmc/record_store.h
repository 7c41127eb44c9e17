// What the SEL and the SDR repository have in common: records kept as a
// list in the state and addressed by record ID (0x0000 the first, 0xFFFF
// the last), read whole or in pieces under a reservation, and described by
// an information answer of one layout.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "sim/bmc/bmc_core.h"

namespace morva::sim {

// Little-endian fields of an answer.
void Put16(std::vector<uint8_t>& out, unsigned value);
void Put32(std::vector<uint8_t>& out, uint32_t value);

// Get SEL Info / Get SDR Repository Info: version 0x51, record count, free
// bytes (0xFFFF would mean "unspecified", so at most 0xFFFE), the
// section's "last_add" and "last_erase" time stamps, operation support.
BmcReply RepositoryInfo(const nlohmann::json& section, size_t count, int64_t freeBytes, uint8_t support);

// The bytes of one record as the BMC hands it out.
using RecordEncoder = std::vector<uint8_t> (*)(const nlohmann::json& record);

// Get SEL Entry / Get SDR: reservation (LS byte first), record ID, offset,
// count (0xFF: the rest of the record). A partial read (offset above 0)
// needs the reservation held; 0 serves only reads from offset 0. The
// answer is the Next Record ID (0xFFFF after the last record) and the
// piece, at most 64 bytes.
BmcReply ReadRecordPiece(const nlohmann::json& records, uint16_t heldReservation, const uint8_t* d, size_t n,
                         RecordEncoder encode);

}  // namespace morva::sim
