// Loading a parameter file: parse and map the ADM fixture from memory, and read it from disk and
// parse it. A tracker loads its file once per initialisation; this shows the cost is negligible.

#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>

#include "params/mapping.h"
#include "params/parameter_file.h"
#include "params/settings.h"

namespace {

using namespace kav::params;

// Wherever the benchmark runs from.
std::string FixturePath() { return std::string(KAV_FIXTURES) + "/adm_tracker.prm"; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void BM_ParseAndMapInMemory(benchmark::State& state) {
  const std::string text = ReadFile(FixturePath());
  std::array<float, kRecordSize> record{};
  std::array<float, kCalParamSize> model{};
  AdmSettings adm;
  MotionSettings motion;
  for (auto _ : state) {
    const ParseResult result = ParseParameterFile(text);
    if (!result.ok()) state.SkipWithError("fixture did not parse");
    MapFile(result.file, record.data(), model.data());
    ApplyAdmSettings(result.file, &adm);
    ApplyMotionSettings(result.file, &motion);
    benchmark::DoNotOptimize(record.data());
    benchmark::DoNotOptimize(model.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseAndMapInMemory)->Unit(benchmark::kMicrosecond);

void BM_ReadFromDiskAndParse(benchmark::State& state) {
  const std::string path = FixturePath();
  for (auto _ : state) {
    const std::string text = ReadFile(path);
    const ParseResult result = ParseParameterFile(text);
    if (!result.ok()) state.SkipWithError("fixture did not parse");
    benchmark::DoNotOptimize(result.file.staging.data());
  }
}
BENCHMARK(BM_ReadFromDiskAndParse)->Unit(benchmark::kMicrosecond);

}  // namespace
