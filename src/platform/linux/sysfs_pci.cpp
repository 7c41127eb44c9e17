/*
 * Answers PCI BIOS queries from files below root_. present() scans the device directory for the
 * highest bus; readConfigWord() turns bus and devfn into a path and reads two bytes at the
 * register's offset. The open descriptor and its key carry over between calls, so only a change of
 * function costs a new open.
 */
#include "platform/linux/sysfs_pci.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace morva::linux_backend {

SysfsPciBios::SysfsPciBios(std::string root) : root_(std::move(root)) {}

SysfsPciBios::~SysfsPciBios() {
  if (fd_ >= 0) close(fd_);
}

bool SysfsPciBios::present(uint8_t& lastBus) {
  struct stat st {};
  std::string bus = root_ + "/bus/pci";
  if (stat(bus.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  int highest = 0;
  std::string devices = bus + "/devices";
  if (DIR* dir = opendir(devices.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      unsigned domain, busNumber, device, function;
      char tail;
      // Names look like 0000:00:1f.3.
      if (std::sscanf(entry->d_name, "%4x:%2x:%2x.%1x%c", &domain, &busNumber, &device, &function, &tail) != 4) {
        continue;
      }
      if (domain == 0 && static_cast<int>(busNumber) > highest) highest = static_cast<int>(busNumber);
    }
    closedir(dir);
  }
  lastBus = static_cast<uint8_t>(highest);
  return true;
}

bool SysfsPciBios::readConfigWord(uint8_t bus, uint8_t devfn, uint16_t reg, uint16_t& word) {
  if (reg > 0xFF || (reg & 1) != 0) return false;
  int key = bus << 8 | devfn;
  if (key != openFunction_) {
    if (fd_ >= 0) close(fd_);
    char name[64];
    std::snprintf(name, sizeof name, "/bus/pci/devices/0000:%02x:%02x.%x/config", bus, devfn >> 3, devfn & 7);
    std::string path = root_ + name;
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Real keys run from 0 to 0xFFFF, so -1 matches none and a failed open is tried again next
    // time.
    openFunction_ = fd_ >= 0 ? key : -1;
    if (fd_ < 0) return false;
  }
  unsigned char bytes[2];
  if (pread(fd_, bytes, sizeof bytes, reg) != static_cast<ssize_t>(sizeof bytes)) return false;
  // Configuration space is little-endian: bytes 86 80 give 0x8086.
  word = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  return true;
}

}  // namespace morva::linux_backend
