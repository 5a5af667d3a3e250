// What one host command costs as the store grows, as a command-line run does
// it (the settings file read, the command, the file written), without the
// program's start; and one reload of the host table by a running copy.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands/HostCommands.h"
#include "bench/Median.h"
#include "desktop/QtProfile.h"
#include "model/HostListRules.h"
#include "model/HostStore.h"
#include "model/SettingsKeys.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

namespace fs = std::filesystem;
using Clock = BenchClock;

// The store, counting the values read: a figure the machine's load leaves alone.
class CountingProfile final : public Profile {
 public:
  explicit CountingProfile(const fs::path& file) : store_(QString::fromStdString(file.string())) {}
  int GetInt(std::string_view section, std::string_view key, int def) override {
    ++reads;
    return store_.GetInt(section, key, def);
  }
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view def) override {
    ++reads;
    return store_.GetString(section, key, def);
  }
  bool WriteInt(std::string_view section, std::string_view key, int value) override {
    return store_.WriteInt(section, key, value);
  }
  bool WriteString(std::string_view section, std::string_view key,
                   std::string_view value) override {
    return store_.WriteString(section, key, value);
  }
  bool RemoveSection(std::string_view section) override { return store_.RemoveSection(section); }
  bool Sync() override { return store_.Sync(); }

  long reads = 0;

 private:
  QtProfile store_;
};

// One command on the store file, as a run of the program does it; the values it read.
long RunCommand(const fs::path& file, std::vector<std::string> args) {
  CountingProfile store(file);
  std::string error;
  const auto command = TakeHostCommand(args, error);
  std::ostringstream out, err;
  RunHostCommand(*command, store, out, err);
  store.Sync();
  return store.reads;
}

double MedianMs(const fs::path& full, const fs::path& scratch, std::vector<std::string> args) {
  std::vector<double> runs;
  for (int run = 0; run < 7; ++run) {
    fs::copy_file(full, scratch, fs::copy_options::overwrite_existing);
    const auto start = Clock::now();
    RunCommand(scratch, args);
    runs.push_back(MsSince(start));
  }
  return Median(runs);
}

// A store of hosts h1..hN written at once.
void WriteStore(const fs::path& file, int hosts) {
  fs::remove(file);
  QtProfile store(QString::fromStdString(file.string()));
  const HostDefaults defaults = LoadDefaults(store);
  for (int n = 1; n <= hosts; ++n) {
    HostRecord host = NewHostValues(defaults);
    host.name = "h" + std::to_string(n);
    WriteHostKeys(store, n, host);
  }
  store.WriteInt(kOptionsSection, kHostNumberKey, hosts);
  store.Sync();
}

void Run() {
  test::TempDir dir;
  const fs::path full = dir.File("full.conf");
  const fs::path scratch = dir.File("scratch.conf");
  const auto start = Clock::now();
  for (int n = 1; n <= 100; ++n) RunCommand(scratch, {"--add", "h" + std::to_string(n)});
  std::printf("100 adds into an empty store: %.1f s\n", MsSince(start) / 1000);
  for (int hosts : {1, 100, 250, 499}) {
    WriteStore(full, hosts);
    fs::copy_file(full, scratch, fs::copy_options::overwrite_existing);
    const long reads = RunCommand(scratch, {"--add", "new"});
    std::printf("with %3d hosts: --add %6.1f ms (%ld values read), --list %6.1f ms, "
                "--remove %6.1f ms\n",
                hosts, MedianMs(full, scratch, {"--add", "new"}), reads,
                MedianMs(full, scratch, {"--list"}), MedianMs(full, scratch, {"--remove", "h1"}));
  }
  // An --import of 500 lines, each second host behind the one before it.
  const fs::path list = dir.File("hosts.txt");
  {
    std::ofstream out(list);
    for (int n = 1; n <= 500; ++n)
      out << "i" << n << (n % 2 == 0 ? " depends-on=i" + std::to_string(n - 1) : "") << "\n";
  }
  WriteStore(full, 0);
  std::printf("--import of 500 hosts (250 with a parent) into an empty store: %.1f ms\n",
              MedianMs(full, scratch, {"--import", list.string()}));
  // A running copy reads the table again after an --add to 500 hosts.
  QtProfile store(QString::fromStdString(full.string()));
  HostTable table;
  LoadHostTable(store, table);
  RunCommand(full, {"--add", "new"});
  std::vector<double> reloads;
  for (int run = 0; run < 7; ++run) {
    const auto reloadStart = Clock::now();
    store.Sync();
    ReloadHostTable(store, table);
    reloads.push_back(MsSince(reloadStart));
  }
  std::printf("reload of %d hosts: %.1f ms\n", table.Count(), Median(reloads));
}

}  // namespace
}  // namespace kestrelon

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  kestrelon::Run();
  return 0;
}
