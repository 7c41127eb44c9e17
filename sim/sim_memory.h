// Simulated physical memory: the conventional megabyte (where the firmware
// area 0xF0000-0xFFFFF lives) and regions above 1 MB that can be mapped.
// Each of the three mapping failures can be injected.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/platform.h"

namespace morva::sim {

class SimMemory : public PhysicalMemory {
 public:
  static constexpr uint32_t kLowSize = 0x100000;

  SimMemory();
  bool readBelow1M(uint32_t address, uint8_t* destination, uint32_t length) override;
  // A mapping must lie inside conventional memory or inside one region
  // placed above it; anything else fails as MappingFailed.
  MapStatus mapAndRead(uint32_t address, uint32_t length, uint8_t* destination) override;

  // Writes bytes into conventional memory (clipped at 1 MB).
  void writeLow(uint32_t address, const std::vector<uint8_t>& bytes);
  // Places bytes at a physical address; a region replaces one that starts at
  // the same address.
  void addHighRegion(uint32_t address, std::vector<uint8_t> bytes);
  void setMapFailure(MapStatus failure) { mapFailure_ = failure; }
  // Successful mappings so far.
  int mappings() const { return mappings_; }

 private:
  std::vector<uint8_t> low_;
  std::map<uint32_t, std::vector<uint8_t>> high_;
  MapStatus mapFailure_ = MapStatus::Ok;
  int mappings_ = 0;
};

}  // namespace morva::sim
