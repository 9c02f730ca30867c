// Costs of the preference store: a read in a store of the game's size (the player reads "CanDig"
// every frame of a dig stroke), a write, and one durable flush.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/prefs/pref_store.h"

namespace {

// The index at the end keeps the names distinct, while the prefixes alternate: PlayerDig0,
// PlayerShowel1, PlayerDig2.
std::vector<std::string> keyNames(int n) {
  std::vector<std::string> keys;
  for (int i = 0; i < n; ++i) keys.push_back((i % 2 ? "PlayerShowel" : "PlayerDig") + std::to_string(i));
  return keys;
}

// Stores each name twice, once as an int and once as a float, so 100 names make 200 writes.
void fill(tarn::PrefStore& store, const std::vector<std::string>& keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    store.setInt(keys[i], static_cast<int32_t>(i));
    store.setFloat(keys[i], static_cast<float>(i));
  }
}

void BM_ReadInt100Keys(benchmark::State& state) {
  const auto keys = keyNames(100);
  tarn::PrefStore store;
  fill(store, keys);
  // Added after the fill, since keyNames never makes this name; without it the loop would time a
  // miss.
  store.setInt("CanDig", 1);
  for (auto _ : state) benchmark::DoNotOptimize(store.getInt("CanDig"));
}
BENCHMARK(BM_ReadInt100Keys);

void BM_ReadFloatVaryingKey100Keys(benchmark::State& state) {
  const auto keys = keyNames(100);
  // The views point into the strings of keys, so keys must outlive them and stay unchanged.
  std::vector<std::string_view> order(keys.begin(), keys.end());
  // Shuffled so that reads don't follow insertion order, with a fixed seed so that each run uses
  // the same order.
  std::shuffle(order.begin(), order.end(), std::mt19937(1));
  tarn::PrefStore store;
  fill(store, keys);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.getFloat(order[i]));
    i = (i + 1) % order.size();
  }
}
BENCHMARK(BM_ReadFloatVaryingKey100Keys);

void BM_ReadMissingKey100Keys(benchmark::State& state) {
  tarn::PrefStore store;
  fill(store, keyNames(100));
  // No filled name matches this one, so each read takes the not-found path.
  for (auto _ : state) benchmark::DoNotOptimize(store.getInt("CanPlaySounds"));
}
BENCHMARK(BM_ReadMissingKey100Keys);

void BM_WriteFloat100Keys(benchmark::State& state) {
  tarn::PrefStore store;
  fill(store, keyNames(100));
  float v = 0.0f;
  for (auto _ : state) {
    // The first pass adds the key; later ones overwrite it.
    store.setFloat("DigEnergy", v);
    v += 1.0f;
  }
}
BENCHMARK(BM_WriteFloat100Keys);

void BM_Flush100Keys(benchmark::State& state) {
  // The process id keeps benchmark processes running at the same time out of each other's
  // directory.
  const auto dir = std::filesystem::temp_directory_path() / ("tarn-prefs-bench-" + std::to_string(::getpid()));
  {
    // The inner scope destroys the store before its directory is removed below.
    tarn::PrefStore store(dir / "prefs.bin");
    fill(store, keyNames(50));  // 50 names in each name space: 100 keys
    int32_t n = 0;
    for (auto _ : state) {
      // The count changes on each pass, so each flush follows a real change.
      store.setInt("DigCoins", ++n);
      if (!store.flush()) state.SkipWithError("flush failed");
    }
  }
  std::error_code ec;
  // The error_code overload reports a failed removal through ec instead of throwing, and the
  // result is ignored.
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_Flush100Keys)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
