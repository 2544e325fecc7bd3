// Lookup of the placeholder page (Brotli decompression into a new buffer)
// against a plain memcpy of the same bytes, measured in one run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "embedded_assets.h"
#include "shell/core/assets.h"

namespace {

const shell::EmbeddedAssets& Assets() {
  static const shell::EmbeddedAssets assets(veltarin::EmbeddedAssets());
  return assets;
}

void BM_LookupIndex(benchmark::State& state) {
  for (auto _ : state) {
    auto page = Assets().Get("/index.html");
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_LookupIndex);

void BM_MemcpyPage(benchmark::State& state) {
  const std::vector<std::uint8_t> page = *Assets().Get("/index.html");
  std::vector<std::uint8_t> copy(page.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), page.data(), page.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyPage);

// Keeps each benchmark's time per iteration so the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        nanos[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> nanos;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto lookup = reporter.nanos.find("BM_LookupIndex");
  const auto copy = reporter.nanos.find("BM_MemcpyPage");
  if (lookup != reporter.nanos.end() && copy != reporter.nanos.end() && copy->second > 0) {
    std::cout << "page " << Assets().Get("/index.html")->size() << " bytes, stored "
              << veltarin::EmbeddedAssets().files[0].stored.size()
              << " bytes; lookup / memcpy = " << lookup->second / copy->second << "\n";
  }
  benchmark::Shutdown();
  return 0;
}
