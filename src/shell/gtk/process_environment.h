// What the launcher's process and the processes it starts read from the
// environment. Set once at start, before any other thread runs; a value the
// user has set already is kept.
#pragma once

namespace qelm::shell::gtk {

// The page's script engine and the toolkit read their settings from here:
// - the page's process (which inherits the environment) does only whole
//   collections of the page's scripts;
// - this process loads no GL driver: the toolkit uses no GL, and WebKit
//   finds no EGL driver while it creates the web context. The page is
//   painted without compositing by its own process, which needs EGL and
//   loads the driver itself. The software driver (Mesa with LLVM) costs
//   about 20 MiB in every process that loads it.
void prepare_process_environment();

// Called once the web context exists, before any page process or engine is
// started: takes back the variables that were meant for this process alone.
void restore_process_environment();

}  // namespace qelm::shell::gtk
