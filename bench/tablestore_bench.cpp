// Table store speed: storing a large listing in one batch, and reading a
// large table in key order the way the file list views do.
#include "platform/tablestore/tablestore.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char *const kNames[] = {"Site", "Dir", "Type", "Name", "Size", "Date"};
const char *const kTypes[] = {"A64", "A128", "A1", "A32", "N", "D"};
// Field numbers count from 1 in the order of kNames, so these four are Site, Dir, Type and Name,
// and 6 below is Date. The enum must keep the same order.
const int16_t kKeyFields[] = {1, 2, 3, 4};
const int16_t kDateField[] = {6};
enum : int16_t { kSite = 1, kDir, kType, kName, kSize, kDate };

struct TempDir {
  TempDir() {
    // A writable array, since mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/tablestore_bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
      abort();
    path = pattern;
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

struct OpenedTable {
  int16_t table = 0;
  int16_t record = 0;
};

OpenedTable CreateTable(const std::string &path) {
  OpenedTable t;
  // Each caller ends with TableEngineStop, while its TempDir still exists.
  TableEngineStart("Tavrolin", 0);
  if (TableCreate(path.c_str(), 6, kNames, kTypes) != TBL_OK ||
      TableAddIndex(path.c_str(), 4, kKeyFields, TBL_INDEX_PRIMARY) != TBL_OK ||
      TableAddIndex(path.c_str(), 1, kDateField, TBL_INDEX_SECONDARY) != TBL_OK ||
      TableOpen(path.c_str(), &t.table, 0, 0) != TBL_OK ||
      RecordBufferOpen(t.table, &t.record) != TBL_OK)
    abort();
  return t;
}

// Stores count entries of one site, spread over directories of 1,000
// entries each, in the order of their names or shuffled (the worst case for
// the key's B-tree).
void StoreListing(const OpenedTable &t, int count, const char *site, bool shuffled) {
  std::vector<int> order(count);
  for (int i = 0; i < count; ++i)
    order[i] = i;
  // The fixed seed gives every run the same insertion order, so timings stay comparable.
  if (shuffled)
    std::shuffle(order.begin(), order.end(), std::mt19937(42));
  char dir[64], name[40];
  if (BatchBegin(t.table) != TBL_OK)
    abort();
  for (int i : order) {
    // Entry 12345 becomes file-0012345.tar.gz in dir0012. The zero padding makes text order equal
    // number order. Type comes before Name in the key, though, so the D entries of a directory
    // sort apart from its F entries and even the unshuffled order is not strictly ascending.
    snprintf(dir, sizeof dir, "/pub/mirror/dir%04d", i / 1000);
    snprintf(name, sizeof name, "file-%07d.tar.gz", i);
    RecordClear(t.record);
    RecordPutText(t.record, kSite, site);
    RecordPutText(t.record, kDir, dir);
    RecordPutText(t.record, kType, i % 10 == 0 ? "D" : "F");
    RecordPutText(t.record, kName, name);
    RecordPutInteger(t.record, kSize, i * 37);
    // Dates repeat after 5,000 entries, so with 100,000 entries the secondary index holds 20 for
    // each date.
    RecordPutDate(t.record, kDate, 700000 + i % 5000);
    if (RecordInsert(t.table, t.record) != TBL_OK)
      abort();
  }
  // Ending the batch is part of the measured time.
  if (BatchEnd(t.table, true) != TBL_OK)
    abort();
}

void BM_Insert100000InOneBatch(benchmark::State &state) {
  for (auto _ : state) {
    // Creating the empty table and stopping the engine are kept out of the measurement.
    state.PauseTiming();
    TempDir dir;
    OpenedTable t = CreateTable((dir.path / "tvldb").string());
    state.ResumeTiming();
    StoreListing(t, 100000, "ftp.example.org", state.range(0) != 0);
    state.PauseTiming();
    TableEngineStop();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Insert100000InOneBatch)
    ->ArgName("shuffled")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_KeyOrderScanOf1000000(benchmark::State &state) {
  TempDir dir;
  OpenedTable t = CreateTable((dir.path / "tvldb").string());
  StoreListing(t, 500000, "ftp.b.example.org", true);
  // This site sorts before the one already stored, so the whole second batch goes in ahead of the
  // existing keys. The directories and names repeat, and only Site keeps the keys distinct.
  StoreListing(t, 500000, "ftp.a.example.org", true);
  char site[64], dirText[128], type[2], name[32];
  int32_t size = 0, date = 0;
  int64_t records = 0;
  for (auto _ : state) {
    // Restarted each pass, so the check after the loop judges the last pass alone.
    records = 0;
    // Any status other than TBL_OK ends the scan, an error as much as the table's end; the record
    // count tells them apart.
    for (TableStatus s = RecordFirst(t.table); s == TBL_OK; s = RecordNext(t.table)) {
      RecordRead(t.table, t.record);
      RecordGetText(t.record, kSite, sizeof site, site);
      RecordGetText(t.record, kDir, sizeof dirText, dirText);
      RecordGetText(t.record, kType, sizeof type, type);
      RecordGetText(t.record, kName, sizeof name, name);
      RecordGetInteger(t.record, kSize, &size);
      RecordGetDate(t.record, kDate, &date);
      ++records;
    }
    benchmark::DoNotOptimize(name);
  }
  if (records != 1000000)
    state.SkipWithError("the scan did not see every record");
  TableEngineStop();
}
BENCHMARK(BM_KeyOrderScanOf1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
