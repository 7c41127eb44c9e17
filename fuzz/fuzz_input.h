// Reads a fuzz input as a sequence of decisions: small integers, flags,
// choices from a list, byte runs and words. Every read past the end yields
// zeros (or empty runs), so any input, however short, describes one
// complete situation and the same bytes always describe the same one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define MORVA_FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVA_FUZZ_ASAN 1
#endif
#endif
#ifdef MORVA_FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace morva::fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return position_ >= size_; }
  size_t remaining() const { return empty() ? 0 : size_ - position_; }

  uint8_t byte() { return empty() ? 0 : data_[position_++]; }
  uint16_t u16() { return static_cast<uint16_t>(byte() | byte() << 8); }
  uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
  bool flag() { return (byte() & 1) != 0; }

  // A number in [low, high], taking as few bytes as the range needs.
  uint32_t range(uint32_t low, uint32_t high) {
    if (high <= low) return low;
    uint64_t span = static_cast<uint64_t>(high) - low + 1;
    uint64_t value = 0;
    for (uint64_t reach = 1; reach < span; reach <<= 8) value = value << 8 | byte();
    return static_cast<uint32_t>(low + value % span);
  }
  int rangeInt(int low, int high) {
    return static_cast<int>(static_cast<int64_t>(low) +
                            range(0, static_cast<uint32_t>(static_cast<int64_t>(high) - low)));
  }

  // One of the `n` entries of a table.
  template <typename T, size_t N>
  const T& pick(const T (&table)[N]) {
    return table[range(0, N - 1)];
  }

  // Up to `maximum` bytes (fewer when the input runs out).
  std::vector<uint8_t> bytes(size_t maximum) {
    size_t n = std::min(maximum, remaining());
    std::vector<uint8_t> out(data_ + position_, data_ + position_ + n);
    position_ += n;
    return out;
  }
  // A length from the input, then that many bytes.
  std::vector<uint8_t> run(size_t maximum) { return bytes(range(0, static_cast<uint32_t>(maximum))); }
  std::vector<uint8_t> rest() { return bytes(remaining()); }

  // A C string of up to `maximum` characters: any byte but NUL.
  std::string word(size_t maximum) {
    std::vector<uint8_t> raw = run(maximum);
    std::string out;
    for (uint8_t b : raw) out.push_back(static_cast<char>(b == 0 ? 1 : b));
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// Sends standard output to /dev/null from the first call on: the code under
// test prints its messages, and a run of thousands of inputs need not show
// them.
inline void SilenceStdout() {
  static bool silenced = false;
  if (silenced) return;
  std::fflush(stdout);
  silenced = std::freopen("/dev/null", "w", stdout) != nullptr;
}

// Under AddressSanitizer, marks bytes that belong to a buffer but not to the
// data it holds, so that reading them is reported like a read past the end.
inline void Poison(const void* start, size_t size) {
#ifdef MORVA_FUZZ_ASAN
  ASAN_POISON_MEMORY_REGION(start, size);
#else
  (void)start;
  (void)size;
#endif
}
inline void Unpoison(const void* start, size_t size) {
#ifdef MORVA_FUZZ_ASAN
  ASAN_UNPOISON_MEMORY_REGION(start, size);
#else
  (void)start;
  (void)size;
#endif
}

// Stops the run the way a sanitizer report would, so libFuzzer keeps the
// input that broke a rule the target checks itself.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}
inline void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// A destination of `capacity` bytes between two guard areas filled with a
// pattern: a write past either end shows as a changed guard byte.
class GuardedBuffer {
 public:
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kPattern = 0xA7;

  explicit GuardedBuffer(size_t capacity, uint8_t fill = 0)
      : capacity_(capacity), bytes_(capacity + 2 * kGuard, kPattern) {
    std::fill_n(bytes_.begin() + kGuard, capacity, fill);
  }
  uint8_t* data() { return bytes_.data() + kGuard; }
  size_t capacity() const { return capacity_; }
  bool guardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (bytes_[i] != kPattern || bytes_[kGuard + capacity_ + i] != kPattern) return false;
    }
    return true;
  }

 private:
  size_t capacity_;
  std::vector<uint8_t> bytes_;
};

}  // namespace morva::fuzz
