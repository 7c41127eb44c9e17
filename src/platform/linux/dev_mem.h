// Physical memory through /dev/mem: conventional memory is read with pread,
// a range above 1 MB is mapped page-aligned and copied out. Mapping in one
// step, only the first of the three mapping failures can arise.
#pragma once

#include <string>

#include "platform/platform.h"

namespace morva::linux_backend {

class DevMem : public PhysicalMemory {
 public:
  // `path` stands for /dev/mem (tests use an ordinary file).
  explicit DevMem(std::string path = "/dev/mem");
  ~DevMem() override;
  DevMem(const DevMem&) = delete;
  DevMem& operator=(const DevMem&) = delete;

  bool readBelow1M(uint32_t address, uint8_t* destination, uint32_t length) override;
  MapStatus mapAndRead(uint32_t address, uint32_t length, uint8_t* destination) override;

 private:
  bool openDevice();

  std::string path_;
  int fd_ = -1;
  bool openFailed_ = false;
};

}  // namespace morva::linux_backend
