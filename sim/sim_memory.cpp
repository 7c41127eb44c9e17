/*
 * Backs physical memory with one flat low megabyte and a map of higher regions keyed by start
 * address. An injected failure affects mapAndRead only; readBelow1M still works.
 */
#include "sim/sim_memory.h"

#include <algorithm>
#include <cstring>

namespace morva::sim {

SimMemory::SimMemory() : low_(kLowSize, 0) {}

bool SimMemory::readBelow1M(uint32_t address, uint8_t* destination, uint32_t length) {
  // Summed in 64 bits, since a 32-bit sum could wrap and pass the check.
  if (static_cast<uint64_t>(address) + length > kLowSize) return false;
  if (length > 0) std::memcpy(destination, low_.data() + address, length);
  return true;
}

MapStatus SimMemory::mapAndRead(uint32_t address, uint32_t length, uint8_t* destination) {
  if (mapFailure_ != MapStatus::Ok) return mapFailure_;
  uint64_t end = static_cast<uint64_t>(address) + length;
  const uint8_t* source = nullptr;
  if (end <= kLowSize) {
    source = low_.data() + address;
  } else {
    // The region that starts at or below the address.
    auto it = high_.upper_bound(address);
    if (it == high_.begin()) return MapStatus::MappingFailed;
    --it;
    // Only the nearest region starting at or below the address counts, so a read across two
    // adjoining regions fails. With 0x100 bytes at 0x200000, reading 0x10 bytes at 0x2000F0 just
    // fits; at 0x2000F1 it fails.
    if (end > it->first + static_cast<uint64_t>(it->second.size())) return MapStatus::MappingFailed;
    source = it->second.data() + (address - it->first);
  }
  if (length > 0) std::memcpy(destination, source, length);
  ++mappings_;
  return MapStatus::Ok;
}

void SimMemory::writeLow(uint32_t address, const std::vector<uint8_t>& bytes) {
  // Must come before the subtraction below, which would wrap for a larger address.
  if (address >= kLowSize) return;
  size_t count = std::min<size_t>(bytes.size(), kLowSize - address);
  std::copy_n(bytes.begin(), count, low_.begin() + address);
}

void SimMemory::addHighRegion(uint32_t address, std::vector<uint8_t> bytes) {
  // Keep the region inside the 32-bit physical address space.
  uint64_t room = 0x100000000ULL - address;
  if (bytes.size() > room) bytes.resize(room);
  high_[address] = std::move(bytes);
}

}  // namespace morva::sim
