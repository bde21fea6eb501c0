// Test processes open the simulated driver many times, often in parallel
// with other suites: they run without its control channel, so no two of them
// contend for the one default socket or pipe name.
#pragma once

namespace kivotest {
void noDriverControlChannel();
}
