// The JSON that `corvane describe` and the script's `dump` print.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "host/panel_host.hpp"
#include "host/text.hpp"

namespace host {

using Json = nlohmann::ordered_json;

// A number, or "nan", "inf", "-inf".
Json number(double value);
// "0x1234"
std::string hex_id(int64_t id);

// The module's declaration: header, token table, elements, mouse list (each
// hot spot with its name from the host's table, or null). The token table is
// observed by running one pre-update against a recording host.
Json describe(const Module& module, const std::vector<int32_t>& refreshed_tokens);

// One line of JSON; never throws on text that is not valid UTF-8.
std::string json_line(const Json& value);

// The module's state now: elements, events since the last dump (at most
// LoadedModule::max_events_kept, and how many more were dropped), named
// variables, sound. Takes the events.
Json dump(PanelHost& host, LoadedModule& module);

// Sound events as a player takes them: [{"name": "ten", "start": 312.5}, ...],
// the name also the sound file's ("ten.wav"), the start on the host's clock.
Json sound_events(const std::vector<SoundEvent>& events);

}  // namespace host
