#pragma once

// The window's entry point, in the module beside the executable that main
// loads only when it opens a window. `argc` and `argv` are main's own:
// QApplication keeps them for the whole run.
extern "C" int quessabrinRunWindow(int* argc, char** argv);

using WindowEntry = int(int* argc, char** argv);
inline constexpr const char* kWindowEntry = "quessabrinRunWindow";
