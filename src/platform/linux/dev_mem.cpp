/*
 * Reads physical memory for the table search through one read-only descriptor, opened at the first
 * request and kept until destruction. Low ranges are read and higher ones mapped, copied and
 * unmapped, so callers keep only their own copy.
 */
#include "platform/linux/dev_mem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace morva::linux_backend {

namespace {
constexpr uint64_t kOneMegabyte = 0x100000;
}

DevMem::DevMem(std::string path) : path_(std::move(path)) {}

DevMem::~DevMem() {
  if (fd_ >= 0) close(fd_);
}

bool DevMem::openDevice() {
  if (fd_ >= 0) return true;
  // A failed open is remembered, so a scan over many addresses does not retry it each time.
  if (openFailed_) return false;
  fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  openFailed_ = fd_ < 0;
  return fd_ >= 0;
}

bool DevMem::readBelow1M(uint32_t address, uint8_t* destination, uint32_t length) {
  // Added in 64 bits to avoid wrapping; 0xFFFF0 plus 16 is exactly 1 MB and still allowed.
  if (static_cast<uint64_t>(address) + length > kOneMegabyte) return false;
  if (!openDevice()) return false;
  uint32_t done = 0;
  while (done < length) {
    ssize_t n = pread(fd_, destination + done, length - done, static_cast<off_t>(address) + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<uint32_t>(n);
  }
  return true;
}

MapStatus DevMem::mapAndRead(uint32_t address, uint32_t length, uint8_t* destination) {
  if (!openDevice()) return MapStatus::MappingFailed;
  if (length == 0) return MapStatus::Ok;
  uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  // mmap needs a page-aligned offset: with 4096-byte pages, address 0x12345 and length 0x10 give
  // start 0x12000 and size 0x355.
  uint64_t start = address - address % page;
  uint64_t size = address + static_cast<uint64_t>(length) - start;
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, static_cast<off_t>(start));
  if (mapped == MAP_FAILED) return MapStatus::MappingFailed;
  // Byte by byte: device memory may not take wider or repeated accesses.
  const volatile uint8_t* source = static_cast<const volatile uint8_t*>(mapped) + (address - start);
  for (uint32_t i = 0; i < length; ++i) destination[i] = source[i];
  munmap(mapped, size);
  return MapStatus::Ok;
}

}  // namespace morva::linux_backend
