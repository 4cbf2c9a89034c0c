// How long the builder takes to make study databases of benchmark size: the whole run of
// `sqlite2-build --generate-pstudy N` (rows generated, file laid out and written), and the layout
// alone on rows already added. The target is a 20,000-question file in under 2 s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "sqlite2/builder/builder.h"
#include "tools/common/StudyGenerator.h"

namespace {

std::string benchFile() {
    return (std::filesystem::temp_directory_path() / "quorvane-build-bench.db").u8string();
}

void BM_GenerateAndWrite(benchmark::State& state) {
    studygen::PStudyShape shape;
    shape.questions = int(state.range(0));
    const std::string path = benchFile();
    for (auto _ : state) {
        sqlite2::DatabaseBuilder builder;
        std::string err;
        if (!studygen::addPStudyContent(&builder, shape, &err) || !builder.write(path, &err)) {
            state.SkipWithError(err.c_str());
            break;
        }
    }
    std::error_code ec;
    state.counters["bytes"] = double(std::filesystem::file_size(std::filesystem::u8path(path), ec));
    std::filesystem::remove(std::filesystem::u8path(path), ec);
}
BENCHMARK(BM_GenerateAndWrite)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_LayoutOnly(benchmark::State& state) {
    studygen::PStudyShape shape;
    shape.questions = int(state.range(0));
    sqlite2::DatabaseBuilder builder;
    std::string err;
    if (!studygen::addPStudyContent(&builder, shape, &err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    std::string image;
    for (auto _ : state) {
        if (!builder.image(&image, &err)) {
            state.SkipWithError(err.c_str());
            break;
        }
        benchmark::DoNotOptimize(image.data());
    }
}
BENCHMARK(BM_LayoutOnly)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
