// Cost of the hot paths on the simulated machine: one IPMI exchange over
// each host interface, and the SMBIOS identification at start-up.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "../tests/unit/sim_fixture.h"

namespace morva {
namespace {

void GetDeviceIdOver(benchmark::State& state, const char* interfaceName) {
  testing::SimFixture f(testing::ProfileWithInterfaces({interfaceName}));
  std::FILE* saved = stdout;
  stdout = std::fopen("/dev/null", "w");  // detection prints its line
  init_ipmi(f.sys.transport);
  std::fclose(stdout);
  stdout = saved;
  for (auto _ : state) {
    IpmiResult r = f.sys.ipmi.GetDeviceID();
    benchmark::DoNotOptimize(r);
    if (r.status != 0) state.SkipWithError("exchange failed");
  }
}

void BM_GetDeviceIdKcs(benchmark::State& state) {
  GetDeviceIdOver(state, "kcs");
}
void BM_GetDeviceIdBt(benchmark::State& state) {
  GetDeviceIdOver(state, "bt");
}
void BM_GetDeviceIdSmic(benchmark::State& state) {
  GetDeviceIdOver(state, "smic");
}
BENCHMARK(BM_GetDeviceIdKcs);
BENCHMARK(BM_GetDeviceIdBt);
BENCHMARK(BM_GetDeviceIdSmic);

void BM_DetectMotherBoard(benchmark::State& state) {
  testing::SimFixture f;
  std::FILE* saved = stdout;
  stdout = std::fopen("/dev/null", "w");
  for (auto _ : state) benchmark::DoNotOptimize(f.sys.dmi.DetectMotherBoard());
  std::fclose(stdout);
  stdout = saved;
}
BENCHMARK(BM_DetectMotherBoard);

}  // namespace
}  // namespace morva
