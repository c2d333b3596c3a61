#pragma once

// The window lives in a module of its own (jotterly-window.so), loaded only
// when a window is wanted: linked into the program, Qt's widget, GUI and
// network libraries took 6 ms to load at every start, twice what a
// subcommand such as `jotterly list` needs in all.
//
// The module lies beside the program in the build folder, and in
// <libdir>/jotterly where the program is installed; it is looked for only
// there, relative to the program's own file, never through the environment.

// Loads the module and runs the window's start with the program's
// arguments; gives the exit status.
int startWindow(int argc, char* argv[]);
