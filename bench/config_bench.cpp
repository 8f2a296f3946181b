// Loading a 512-step agenda from a settings file that holds 200 agendas of
// 100 steps each. Target: under 50 ms, the file read included.
#include "config/agenda_steps.h"
#include "config/settings_files.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string MakeProgramDirectory() {
  std::string dir = (std::filesystem::temp_directory_path() / "tvlbenchXXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr)
    return std::string();
  std::ofstream out(dir + "/tavrolin.ini");
  for (int agenda = 0; agenda < 200; ++agenda) {
    out << "[Agenda " << agenda << "]\n";
    for (int step = 0; step < 100; ++step)
      out << "Step" << step << "=ftp.example.org,Download,/pub/mirrors/project" << agenda
          << ",release-" << step << ".tar.gz\n";
  }
  out << "[Big]\n";
  for (int step = 0; step < 512; ++step)
    out << "Step" << step << "=ftp.example.org,Download,/pub,file" << step << ".zip\n";
  return dir;
}

void LoadBigAgenda(benchmark::State &state) {
  std::string dir = MakeProgramDirectory();
  DeriveSettingsNames((dir + "/tavrolin").c_str());
  for (auto _ : state) {
    // Touching the file makes every pass read and parse it again.
    state.PauseTiming();
    std::filesystem::last_write_time(szIniFile, std::filesystem::file_time_type::clock::now());
    state.ResumeTiming();
    LoadAgendaSteps("Big");
    benchmark::DoNotOptimize(AgendaSteps[511].get());
  }
  FreeAgendaSteps();
  std::filesystem::remove_all(dir);
}

BENCHMARK(LoadBigAgenda)->Unit(benchmark::kMillisecond)->Name("load_512_step_agenda_cold");

} // namespace
