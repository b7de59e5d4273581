// The crash report: a symbolised stack on standard error when the process
// faults.
#pragma once

void install_crash_handler();
// The time a report may take before it is cut short and the process ends by
// the fault's signal (10 seconds unless set). The tests shorten it.
void set_crash_report_time_limit(unsigned seconds);
