// Reading an agenda: 512 "Step%d" keys from a 1 MB settings file of 200
// sections, as loading a full agenda does. Target: under 50 ms for all 512.
// Writing a run's position: one number in the settings file of an agenda
// of 200 downloads, as every step of a run does.
#include "platform/profile/profile.h"
#include "platform/text/bounded_text.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string MakeSettingsFile() {
  std::string dir = (std::filesystem::temp_directory_path() / "tvlbenchXXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr)
    return std::string();
  std::string file = dir + "/tavrolin.ini";
  std::ofstream out(file);
  size_t written = 0;
  for (int section = 0; written < 1024 * 1024; ++section) {
    std::string text = "[Agenda " + std::to_string(section % 200) + (section < 200 ? "" : "b") + "]\n";
    for (int step = 0; step < 512 && written + text.size() < 1024 * 1024; step += 1 + section % 7) {
      text += "Step" + std::to_string(step) +
              "=ftp.example.org,Download,/pub/linux/kernel/v6.x,linux-6." +
              std::to_string(step) + ".tar.xz\n";
    }
    written += text.size();
    out << text;
  }
  out << "[Agenda 199]\n";
  for (int step = 0; step < 512; ++step)
    out << "Step" << step << "=ftp.example.org,Get,/pub,file" << step << ".zip\n";
  return file;
}

void ReadAgendaSteps(benchmark::State &state) {
  std::string file = MakeSettingsFile();
  char value[256];
  char key[16];
  for (auto _ : state) {
    for (int step = 0; step < 512; ++step) {
      FormatText(key, "Step%d", step);
      ReadProfileString(file.c_str(), "Agenda 199", key, "", value, sizeof value);
      benchmark::DoNotOptimize(value);
    }
  }
  std::filesystem::remove_all(std::filesystem::path(file).parent_path());
}

void WriteRunPosition(benchmark::State &state) {
  std::string dir = (std::filesystem::temp_directory_path() / "tvlbenchXXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  std::string file = dir + "/tavrolin.ini";
  {
    std::ofstream out(file);
    out << "[Agendas]\nAgenda0=Small\n[Small]\n";
    for (int step = 0; step < 200; ++step)
      out << "Step" << step << "=127.0.0.1,Download,/small,f" << step << ".bin\n";
  }
  char number[8];
  int step = 0;
  for (auto _ : state) {
    FormatText(number, "%d", ++step % 200);
    WriteProfileString(file.c_str(), "Session", "ProcessStepIndex", number);
  }
  std::filesystem::remove_all(dir);
}

// The first pass reads and parses the file; later passes are served from memory.
BENCHMARK(ReadAgendaSteps)->Unit(benchmark::kMillisecond)->Iterations(1)->Name("512_step_reads_cold");
BENCHMARK(ReadAgendaSteps)->Unit(benchmark::kMillisecond)->Name("512_step_reads_warm");
// The temporary directory is where a test run keeps the program's files.
BENCHMARK(WriteRunPosition)->Unit(benchmark::kMicrosecond)->Name("run_position_write");

} // namespace
