// Build-time tool: writes the front end's command names and types from the
// real command table, every module registered as the application does.
//
//   command_contract OUT_DIR           writes names.ts, types.ts and commands.ts into OUT_DIR
//   command_contract --check OUT_DIR   exits 1, naming each file, when OUT_DIR's differ
//
// The files are committed (web/src/commands/generated), so the front end
// builds and tests without the core; `make test` runs the check, so they
// never fall behind the table.
#include "app/command_modules.hpp"
#include "typescript.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int usage() {
  std::cerr << "usage: command_contract [--check] OUT_DIR\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) return usage();
  const fs::path dir = argv[argc - 1];
  try {
    dispatch::CommandTable table;
    app::register_commands(table);
    json_codec::TypeCatalog catalog;
    const auto signatures = table.signatures(catalog);
    const auto files = command_contract::typescript_files(signatures, catalog);

    if (check) {
      int stale = 0;
      for (const auto& f : files) {
        const fs::path p = dir / f.name;
        if (!fs::exists(p) || read_file(p) != f.text) {
          std::cerr << p.string() << " is not what the command table gives\n";
          ++stale;
        }
      }
      if (stale) std::cerr << "run `make contract` and commit the result\n";
      return stale ? 1 : 0;
    }

    fs::create_directories(dir);
    for (const auto& f : files) {
      const fs::path p = dir / f.name;
      if (fs::exists(p) && read_file(p) == f.text) continue;
      std::ofstream out(p, std::ios::binary | std::ios::trunc);
      out << f.text;
      if (!out) throw std::runtime_error("cannot write " + p.string());
    }
    std::cout << signatures.size() << " commands, " << catalog.named().size() << " named types\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "command_contract: " << e.what() << "\n";
    return 1;
  }
}
