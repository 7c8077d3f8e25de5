/*
 * Builds the ScriptSources a script runner uses: factories making the embedded model from a named
 * scenario or a replay from a log, a seek hook, the model's control names and the log recorder.
 */
#include "cli/script_sources.hpp"

#include "replay/recorder.hpp"
#include "replay/source.hpp"
#include "sim/model.hpp"
#include "sim/scenario.hpp"

namespace corvane_cli {

host::ScriptSources flight_sources() {
    host::ScriptSources sources;
    sources.scenario = [](const std::string& name, const std::string& scenarios_dir) -> std::unique_ptr<host::Source> {
        return std::make_unique<sim::Model>(sim::load_scenario(sim::scenario_path(name, scenarios_dir)));
    };
    sources.recording = [](const std::string& log) -> std::unique_ptr<host::Source> {
        return std::make_unique<corvane::replay::ReplaySource>(corvane::replay::read_recording_file(log));
    };
    sources.seek = [](host::Source& source, const std::string& time) {
        auto* replay = dynamic_cast<corvane::replay::ReplaySource*>(&source);
        // Seeking applies only to a replay; any other source gives false and is left as it was.
        if (!replay) return false;
        replay->seek(replay->recording().time_from_text(time));
        return true;
    };
    for (std::string_view name : sim::Model::control_names()) sources.control_names.emplace_back(name);
    sources.recorder = corvane::replay::make_log_recorder;
    return sources;
}

}  // namespace corvane_cli
