#pragma once
// What the core and the window facility ask of a window. Main thread only.
#include "shell/shell.hpp"

namespace shell {

void show_window(Window& w);
void hide_window(Window& w);
// Brings the window to the front with the keyboard focus.
void focus_window(Window& w);
void minimize_window(Window& w);
void unminimize_window(Window& w);
void toggle_maximize_window(Window& w);
// A close request, as the system's close button makes: the window-event
// handler may keep the window open.
void request_close(Window& w);
// Starts a system move of the window by the pointer, until the primary
// button is released.
void start_dragging(Window& w);

bool is_visible(const Window& w);
bool is_minimized(const Window& w);
bool is_maximized(const Window& w);
bool is_focused(const Window& w);

// Sizes and positions in physical pixels, as {width, height} / {x, y}.
Json inner_size(const Window& w);
Json outer_size(const Window& w);
Json inner_position(const Window& w);
double scale_factor(const Window& w);

}  // namespace shell
