// Runs a fuzz target without libFuzzer: every file named on the command
// line, then --runs=N pseudo-random inputs from a fixed seed (so a failure
// repeats), of lengths up to --max_len=M.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  long runs = 1000;
  size_t maxLength = 4096;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0) {
      runs = std::atol(argv[i] + 7);
    } else if (std::strncmp(argv[i], "--max_len=", 10) == 0) {
      maxLength = static_cast<size_t>(std::atol(argv[i] + 10));
    } else {
      std::ifstream in(argv[i], std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
  }
  std::mt19937_64 random(20261222);
  std::vector<uint8_t> input;
  for (long run = 0; run < runs; ++run) {
    // Mostly short inputs, now and then a long one.
    size_t length = random() % 8 == 0 ? random() % (maxLength + 1) : random() % 64;
    input.resize(length);
    for (uint8_t& b : input) b = static_cast<uint8_t>(random());
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  // On the error output: a target may have silenced standard output.
  std::fprintf(stderr, "%ld inputs passed\n", runs);
  return 0;
}
