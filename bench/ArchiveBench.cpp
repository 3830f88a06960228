// The patch archive: importing a musician's collection (100 bank files and 1,000 patch files,
// 21,200 patches) into an empty archive and again, and the queries on an archive of 100,000
// generated patches: text search, --where over all of them, similar. Also the bytes the database
// takes per patch.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <unistd.h>

#include "archive/Archive.h"
#include "archive/ArchiveRecorder.h"
#include "midi/SysExMessages.h"
#include "model/FileIO.h"
#include "model/Report.h"
#include "tests/support/BenchSupport.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBankFiles = 100;
constexpr int kPatchFiles = 1000;
constexpr int kLargeArchive = 100000;

// The time this thread has run: on a machine shared with other work, the figure that does not
// count the time others ran.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A folder of the run's own, removed when the run ends.
fs::path Scratch(const char* name) {
    static const fs::path root = [] {
        const fs::path dir =
            fs::temp_directory_path() / ("quellin-archive-bench-" + std::to_string(getpid()));
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::temp_directory_path() / ("quellin-archive-bench-" + std::to_string(getpid())),
                           ignored);
        });
        return dir;
    }();
    const fs::path dir = root / name;
    fs::create_directories(dir);
    return dir;
}

// The collection: every patch a different one (generated from its own seed).
const fs::path& Collection() {
    static const fs::path dir = [] {
        const fs::path root = Scratch("collection");
        fs::create_directories(root / "patches");
        uint32_t seed = 1;
        for (int b = 0; b < kBankFiles; ++b) {
            std::vector<uint8_t> bytes;
            for (int slot = 0; slot < kPatchCount; ++slot) {
                const PatchImage image =
                    PatchImageMessages(GeneratedPatchData(seed++), PatchAddress(slot), 0);
                bytes.insert(bytes.end(), image.begin(), image.end());
            }
            const ClosingMessageBytes end = EndOfBulkMessage(0);
            bytes.insert(bytes.end(), end.begin(), end.end());
            WriteFileSafely((root / ("bank" + std::to_string(b) + ".syx")).string(), bytes);
        }
        for (int p = 0; p < kPatchFiles; ++p) {
            const auto file = PatchFileMessages(GeneratedPatchData(seed++), 0);
            WriteFileSafely((root / "patches" / ("patch" + std::to_string(p) + ".syx")).string(),
                            std::vector<uint8_t>(file.begin(), file.end()));
        }
        return root;
    }();
    return dir;
}

void BM_Archive_ImportCollection(benchmark::State& state) {
    const fs::path collection = Collection();
    const fs::path dir = Scratch("import");
    const bool again = state.range(0) == 1;
    int patches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dir);
        fs::create_directories(dir);
        auto archive = std::move(Archive::Open((dir / "archive.db").string()).archive);
        if (again) archive->Import({collection.string()});
        state.ResumeTiming();
        patches = archive->Import({collection.string()}).patches;
    }
    state.counters["patches"] = patches;
    fs::remove_all(dir);
}
BENCHMARK(BM_Archive_ImportCollection)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"again"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The large archive, made once: 100,000 generated patches, 1,000 a transaction, each seen in a
// file of its own folder. QUELLIN_BENCH_ARCHIVE names a file to keep it in from one run to the next.
Archive& Large() {
    static const std::unique_ptr<Archive> archive = [] {
        const char* kept = std::getenv("QUELLIN_BENCH_ARCHIVE");
        const std::string path = kept ? kept : (Scratch("large") / "archive.db").string();
        auto a = std::move(Archive::Open(path).archive);
        if (a->Stats().patches == kLargeArchive) return a;
        std::vector<Sighted> batch;
        for (int i = 0; i < kLargeArchive; ++i) {
            Sighted s;
            s.data = GeneratedPatchData(static_cast<uint32_t>(i) * 7919u + 17u);
            s.kind = SightingKind::Found;
            s.place = {Place::Type::File,
                       "/collection/folder" + std::to_string(i % 100) + "/bank" + std::to_string(i / 202) +
                           ".syx",
                       i % kPatchCount};
            batch.push_back(std::move(s));
            if (batch.size() == 1000) {
                a->Record(batch);
                batch.clear();
            }
        }
        return a;
    }();
    return *archive;
}

void BM_Archive_TextSearch(benchmark::State& state) {
    Archive& archive = Large();
    // What a user types, key by key, and whole words.
    const std::vector<std::string> texts = {
        "s",        "sl",           "sla",    "slap",        "slap e",      "slap ec",  "echo",
        "hall 12",  "tape",         "reverb", "graphic eq",  "crunch lead", "warm pad", "dark",
        "multitap", "space verb 9", "chorus", "bright room", "zzz"};
    std::vector<double> samples, cpu;
    size_t found = 0;
    for (auto _ : state) {
        for (const std::string& text : texts) {
            ArchiveQuery q;
            q.text = text;
            const auto start = bench::Clock::now();
            const double startCpu = ThreadCpuMs();
            const std::vector<int64_t> ids = archive.FindIds(q);
            cpu.push_back(ThreadCpuMs() - startCpu);
            samples.push_back(bench::Micros(bench::Clock::now() - start) / 1000);
            found += ids.size();
        }
    }
    benchmark::DoNotOptimize(found);
    bench::ReportPercentiles(state, samples, "ms");
    bench::ReportPercentiles(state, cpu, "cpu_ms");
}
BENCHMARK(BM_Archive_TextSearch)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Archive_WhereOverAll(benchmark::State& state) {
    Archive& archive = Large();
    std::string error;
    ArchiveQuery q;
    q.where = {*ParseWhere(state.range(0) == 0 ? "Master:Master Lvl>=50" : "Delay:FB Dly=200 ms", error)};
    size_t found = 0;
    for (auto _ : state) found = archive.FindIds(q).size();
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_Archive_WhereOverAll)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"text"})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Archive_Similar(benchmark::State& state) {
    Archive& archive = Large();
    std::mt19937 draw(7);
    std::vector<double> samples, cpu;
    size_t found = 0;
    for (auto _ : state) {
        const int64_t id = 1 + static_cast<int64_t>(draw() % kLargeArchive);
        const auto start = bench::Clock::now();
        const double startCpu = ThreadCpuMs();
        found += archive.Similar(id, 50)->size();
        cpu.push_back(ThreadCpuMs() - startCpu);
        samples.push_back(bench::Micros(bench::Clock::now() - start) / 1000);
    }
    benchmark::DoNotOptimize(found);
    bench::ReportPercentiles(state, samples, "ms");
    bench::ReportPercentiles(state, cpu, "cpu_ms");
}
BENCHMARK(BM_Archive_Similar)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the window's thread spends on one event: a bank received (202 images) or a patch saved,
// handed to the recorder's writer.
void BM_Archive_RecorderEvent(benchmark::State& state) {
    const fs::path dir = Scratch("recorder");
    ArchiveRecorder::Started started = ArchiveRecorder::Start((dir / "archive.db").string());
    const std::vector<uint8_t>& bank = MakeBankFile();
    const PatchData patch = GeneratedPatchData(3);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = bench::Clock::now();
        if (state.range(0) == 1)
            started.recorder->RecordBank(std::span(bank).first(kBankImagesSize), SightingKind::Received,
                                         {Place::Type::Device, "VF-1 In", {}});
        else
            started.recorder->RecordPatch(patch, SightingKind::Saved,
                                          {Place::Type::File, "/music/slap.syx", {}});
        samples.push_back(bench::Micros(bench::Clock::now() - start));
        // One event at a time, as a user makes them.
        state.PauseTiming();
        started.recorder->Flush();
        state.ResumeTiming();
    }
    bench::ReportPercentiles(state, samples, "us");
}
BENCHMARK(BM_Archive_RecorderEvent)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"bank"})
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

void BM_Archive_BytesPerPatch(benchmark::State& state) {
    Archive& archive = Large();
    ArchiveStats stats;
    for (auto _ : state) stats = archive.Stats();
    state.counters["patches"] = static_cast<double>(stats.patches);
    state.counters["bytes_per_patch"] = static_cast<double>(stats.bytes) / static_cast<double>(stats.patches);
}
BENCHMARK(BM_Archive_BytesPerPatch)->Iterations(1);

} // namespace
