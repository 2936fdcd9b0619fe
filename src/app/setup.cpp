#include "app/setup.hpp"

#include "util/log.hpp"

namespace app {

void setup_app(shell::Shell& shell) {
  logging::set_level(logging::Level::info);
  shell::WindowOptions main;
  main.label = "main";
  main.page = "index.html";
  main.title = "Tarnowick";
  main.width = 1200;
  main.height = 800;
  main.min_size = {{640, 480}};
  main.decorated = false;
  shell.create_window(main);
}

}  // namespace app
