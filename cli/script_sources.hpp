// The sources the line script attaches (host::ScriptSources): the embedded
// aircraft model for `sim SCENARIO` and a recorded flight for `replay LOG`,
// which `seek T` moves; and the recorder of `record FILE`. Every program that runs scripts hands these to its
// ScriptRunner: the command line, the tests and the script fuzzer.
#pragma once

#include "host/script.hpp"

namespace corvane_cli {

host::ScriptSources flight_sources();

}  // namespace corvane_cli
