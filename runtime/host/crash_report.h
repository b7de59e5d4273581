// The crash report: a symbolised stack on standard error when the process
// faults.
#pragma once

void install_crash_handler();
