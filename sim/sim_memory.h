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
  SimMemory();
  bool readBelow1M(uint32_t address, uint8_t* destination, uint32_t length) override;
  MapStatus mapAndRead(uint32_t address, uint32_t length, uint8_t* destination) override;

  // Writes bytes into conventional memory (clipped at 1 MB).
  void writeLow(uint32_t address, const std::vector<uint8_t>& bytes);
  // Places bytes above 1 MB; a mapping must lie inside one region.
  void addHighRegion(uint32_t address, std::vector<uint8_t> bytes);
  void setMapFailure(MapStatus failure) { mapFailure_ = failure; }
  int mappings() const { return mappings_; }

 private:
  std::vector<uint8_t> low_;
  std::map<uint32_t, std::vector<uint8_t>> high_;
  MapStatus mapFailure_ = MapStatus::Ok;
  int mappings_ = 0;
};

}  // namespace morva::sim
