// Decoding of the warm path's two documents: a 10,000-entry client file list
// (as the delivery service sends it) and a 10,000-entry snapshot (as the
// launcher writes it). Prints the median and fastest CPU time of each part in
// ms.
//   bench_json_decode [REPS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/client/snapshot.h"
#include "json/json.h"
#include "model/cdn.h"

namespace {

using namespace tarnholt;

constexpr int kEntries = 10'000;

// Same shape and sizes as bench/gen_client.py's document (json.dump, indent=1).
std::string FileListDocument() {
    std::string out =
        "{\n \"jre\": \"jre-17\",\n \"version\": \"1.20\",\n \"client\": \"demo\",\n \"files\": [";
    unsigned long long seed = 20240601;
    auto next = [&] { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL; };
    for (int i = 0; i < kEntries; ++i) {
        std::string path = fmt::format("demo/assets/objects/{:02x}/{:016x}", i % 256, next());
        out += fmt::format(
            "{}\n  {{\n   \"path\": \"{}\",\n   \"size\": {},\n   \"md5\": \"{:016x}{:016x}\",\n"
            "   \"url\": \"http://127.0.0.1:40123/files/{}\"\n  }}",
            i ? "," : "", path, next() % 100'000, next(), next(), path);
    }
    return out + "\n ]\n}";
}

std::string SnapshotDocument() {
    std::vector<client::SnapshotFile> entries(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        auto& e = entries[i];
        e.path = fmt::format("demo/resources/lang/{:02d}/strings{:05d}.lang", i % 40, i);
        e.last_modified = Time::FromUnix(1'765'000'000 + i, 123'456'789LL * (i % 7), 3600);
        e.md5 = fmt::format("{:032x}", static_cast<unsigned long long>(i) * 2654435761ULL);
        e.size = 4000 + i;
    }
    return *json::MarshalIndent(entries);
}

struct Timing {
    double median;
    double best;
};

// CPU time of this thread in ms: on a machine shared with other work, wall
// time mostly measures the others.
double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Times `run` on a fresh T each repetition; the value is destroyed after the
// clock stops, so its memory is reused, as the launcher's would be.
template <class T, class Run>
Timing Measure(int reps, Run run) {
    std::vector<double> ms;
    for (int i = 0; i < reps; ++i) {
        T value;
        double start = CpuMs();
        run(value);
        ms.push_back(CpuMs() - start);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front()};
}

void Row(const char* document, const char* part, Timing t) {
    fmt::print("| {} | {} | {:.2f} | {:.2f} |\n", document, part, t.median, t.best);
}

void Die(const std::string& what) {
    fmt::print(stderr, "bench_json_decode: {}\n", what);
    std::exit(1);
}

template <class T>
void Bench(const char* name, const std::string& text, int reps, std::size_t (*count)(const T&)) {
    struct None {};
    Row(name, "syntax scan", Measure<None>(reps, [&](None&) {
            if (!json::CheckedText::Check(text)) Die("syntax check failed");
        }));
    auto checked = json::CheckedText::Check(text);
    Row(name, "decoding after the scan", Measure<T>(reps, [&](T& out) {
            json::ReadContext ctx;
            if (!json::Codec<T>::Read(checked->Root(), out, ctx)) Die("decoding failed");
        }));
    Row(name, "Unmarshal", Measure<T>(reps, [&](T& out) {
            if (auto st = json::Unmarshal(text, out); !st) Die(st.error().Message());
            if (count(out) != kEntries)
                Die(fmt::format("{}: {} entries decoded", name, count(out)));
        }));
}

}  // namespace

int main(int argc, char** argv) {
    int reps = argc > 1 ? std::atoi(argv[1]) : 15;
    if (reps < 1) Die("REPS must be a positive number");
    std::string list = FileListDocument();
    std::string snapshot = SnapshotDocument();
    fmt::print("file list {} bytes, snapshot {} bytes, {} repetitions\n\n", list.size(),
               snapshot.size(), reps);
    fmt::print("| document | part | median ms | fastest ms |\n|---|---|---:|---:|\n");
    Bench<model::ClientCdnResponse>(
        "file list", list, reps, [](const model::ClientCdnResponse& r) { return r.files.size(); });
    Bench<std::vector<client::SnapshotFile>>(
        "snapshot", snapshot, reps,
        [](const std::vector<client::SnapshotFile>& v) { return v.size(); });
}
