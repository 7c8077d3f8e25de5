// Engine and fuel tokens a log lacks, from the embedded aircraft model driven
// by the log's engines: the plan (which tokens, driven by what) and the
// filling of a recording's channels at the rows of its engine columns.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "replay/replay.hpp"
#include "sim/model.hpp"
#include "sim/scenario.hpp"

namespace corvane::replay {
namespace {

struct EngineInputs {
    int power, rpm;
};
constexpr EngineInputs engine_inputs[2]{{input::engine1_power, input::engine1_rpm},
                                        {input::engine2_power, input::engine2_rpm}};

// The model's tanks, as its tokens carry them.
constexpr int left_tank = 304, centre_tank = 305, right_tank = 303, total_fuel = 791;
constexpr int fuel_flow_tokens[2]{638, 657};

// An engine speed at or below this share of the log's highest reads idle.
constexpr double idle_share_of_top_rpm = 1.0 / 3.0;

// What a log provides: with a recording, channels with samples; without
// one, every column the format maps.
struct Provided {
    Format format;
    const Recording* recording;

    bool has(int token) const {
        if (recording != nullptr) {
            const Recording::Channel* channel = recording->channel(token);
            return channel != nullptr && !channel->times.empty();
        }
        return std::ranges::any_of(mapping_table(format), [&](const ColumnMapping& row) { return row.token == token; });
    }
    std::string columns(int token) const {
        std::string names;
        for (const ColumnMapping& row : mapping_table(format))
            if (row.token == token) names += (names.empty() ? "" : ", ") + std::string(row.column);
        return names;
    }
};

// What drives engine i in the model, as the mapping report says it; empty
// when the log has nothing of that engine.
std::string engine_driver(const Provided& log, int i) {
    const EngineInputs& in = engine_inputs[i];
    if (log.has(in.power))
        return "engine model at the recorded power (" + log.columns(in.power) + ")" +
               (log.has(in.rpm) ? ", running while " + log.columns(in.rpm) + " is above 0" : "");
    if (log.has(in.rpm))
        return "engine model at the recorded engine speed (" + log.columns(in.rpm) +
               " as a share of its highest; a third or less is idle)";
    return {};
}

bool engine_recorded(const Provided& log, int i) {
    return log.has(engine_inputs[i].power) || log.has(engine_inputs[i].rpm);
}

// The other engine's token of the same reading (the settled tokens come in
// pairs, engine 1's before engine 2's); nullopt for the battery's.
std::optional<int> counterpart(int token) {
    std::span<const sim::Model::SettledToken> settled = sim::Model::settled_engine_tokens();
    for (std::size_t k = 0; k + 1 < settled.size(); ++k) {
        if (settled[k].engine != 0 || settled[k + 1].engine != 1) continue;
        if (settled[k].id == token) return settled[k + 1].id;
        if (settled[k + 1].id == token) return settled[k].id;
    }
    return std::nullopt;
}

// An engine the log does not record shows what the recorded one shows: its
// logged readings where the log has them, else the model's.
std::optional<int> copied_from(const Provided& log, const sim::Model::SettledToken& token) {
    if (token.engine < 0 || engine_recorded(log, token.engine) || !engine_recorded(log, 1 - token.engine))
        return std::nullopt;
    std::optional<int> other = counterpart(token.id);
    if (other && log.has(*other)) return other;
    return std::nullopt;
}

// Whether an engine the log lacks shows the other's logged fuel flow.
bool copies_fuel_flow(const Provided& log) {
    for (const sim::Model::SettledToken& token : sim::Model::settled_engine_tokens())
        if ((token.id == fuel_flow_tokens[0] || token.id == fuel_flow_tokens[1]) && !log.has(token.id) &&
            copied_from(log, token))
            return true;
    return false;
}

}  // namespace

std::vector<Recording::ModelToken> planned_model_tokens(Format format, const Recording* recording) {
    const Provided log{format, recording};
    std::string driver[2] = {engine_driver(log, 0), engine_driver(log, 1)};
    if (driver[0].empty() && driver[1].empty()) return {};
    if (driver[1].empty()) driver[1] = "engine 2 as engine 1 (the log records one engine): " + driver[0];
    if (driver[0].empty()) driver[0] = "engine 1 as engine 2 (the log records one engine): " + driver[1];
    std::vector<Recording::ModelToken> plan;
    for (const sim::Model::SettledToken& token : sim::Model::settled_engine_tokens()) {
        if (log.has(token.id)) continue;
        if (std::optional<int> other = copied_from(log, token)) {
            const int own = token.engine + 1, recorded = 2 - token.engine;
            plan.push_back({token.id, "engine " + std::to_string(own) + " as engine " + std::to_string(recorded) +
                                          " (the log records one engine): its logged " + log.columns(*other)});
            continue;
        }
        plan.push_back({token.id, token.engine >= 0 ? driver[token.engine]
                                                    : "battery model: charged by the modelled generators, at rest "
                                                      "while neither runs"});
    }
    if (!log.has(left_tank) && !log.has(centre_tank) && !log.has(right_tank) && !log.has(total_fuel)) {
        const std::array<double, 3> start = sim::Initial{}.fuel_gal;
        char detail[160];
        std::snprintf(detail, sizeof detail,
                      "fuel model: the model's tanks (left %g, centre %g, right %g gal) less what the engines burn at "
                      "the fuel flows shown",
                      start[0], start[1], start[2]);
        for (int token : {left_tank, centre_tank, right_tank, total_fuel}) plan.push_back({token, detail});
    } else if (log.has(total_fuel) && copies_fuel_flow(log)) {
        plan.push_back({total_fuel, "the logged total fuel (" + log.columns(left_tank) + ", " +
                                        log.columns(right_tank) +
                                        ": gal x 6 = lb) counted twice: both engines show the recorded engine's "
                                        "fuel flow, so that endurance and range stay the recorded aircraft's"});
    }
    std::ranges::sort(plan, {}, &Recording::ModelToken::token);
    return plan;
}

void fill_from_model(Recording& recording) {
    std::vector<Recording::ModelToken> plan = planned_model_tokens(recording.format, &recording);
    if (plan.empty()) return;
    const Provided log{recording.format, &recording};

    // The model is set at the rows of the first engine column the log has.
    const Recording::Channel* rows = nullptr;
    for (const EngineInputs& in : engine_inputs)
        for (int input : {in.power, in.rpm})
            if (rows == nullptr && log.has(input)) rows = recording.channel(input);
    double top_rpm[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
        if (const Recording::Channel* rpm = recording.channel(engine_inputs[i].rpm))
            for (double value : rpm->values) top_rpm[i] = std::max(top_rpm[i], value);

    // Power of engine i at t; NaN while it is not running.
    auto power_at = [&](int i, double t) -> double {
        const EngineInputs& in = engine_inputs[i];
        const std::optional<double> rpm = recording.value_at(in.rpm, t);
        const bool running = log.has(in.rpm) ? rpm && *rpm > 0 : true;
        if (!running) return NAN;
        if (log.has(in.power)) return std::clamp(recording.value_at(in.power, t).value_or(0), 0.0, 1.0);
        const double share = top_rpm[i] > 0 ? *rpm / top_rpm[i] : 0;
        return std::clamp((share - idle_share_of_top_rpm) / (1 - idle_share_of_top_rpm), 0.0, 1.0);
    };
    const bool recorded[2] = {log.has(engine_inputs[0].power) || log.has(engine_inputs[0].rpm),
                              log.has(engine_inputs[1].power) || log.has(engine_inputs[1].rpm)};

    std::set<int> planned;
    for (const Recording::ModelToken& entry : plan) planned.insert(entry.token);
    std::map<int, int> copies;  // token of the engine the log lacks -> the recorded engine's logged token
    for (const sim::Model::SettledToken& token : sim::Model::settled_engine_tokens())
        if (std::optional<int> other = copied_from(log, token); other && planned.contains(token.id))
            copies[token.id] = *other;
    std::map<int, Recording::Channel> filled;
    auto add = [&](int token, double t, double value) {
        if (!planned.contains(token)) return;
        Recording::Channel& channel = filled[token];
        channel.token = token;
        channel.times.push_back(t);
        channel.values.push_back(value);
    };
    const bool fuel_model = planned.contains(left_tank);  // the log has no tanks: the model burns its own
    std::array<double, 3> tanks = sim::Initial{}.fuel_gal;
    double last_t = 0, last_flow[2] = {0, 0};
    for (double t : rows->times) {
        double power[2] = {power_at(0, t), power_at(1, t)};
        if (!recorded[1]) power[1] = power[0];
        if (!recorded[0]) power[0] = power[1];
        const std::vector<host::TokenValue> engines = sim::Model::settled_engines(
            {power[0], power[1]}, recording.value_at(74, t).value_or(0), recording.value_at(800, t).value_or(NAN));
        for (const host::TokenValue& value : engines) {
            if (auto copy = copies.find(value.id); copy != copies.end()) {
                if (std::optional<double> logged = recording.value_at(copy->second, t)) add(value.id, t, *logged);
            } else {
                add(value.id, t, value.value);
            }
        }
        if (fuel_model) {
            // Each stretch between rows burns at the flows of its first row.
            for (int i = 0; i < 2; ++i) {
                const double gallons = last_flow[i] * (t - last_t) / 3600 / sim::Model::fuel_pounds_per_gallon;
                if (gallons > 0) sim::Model::burn_fuel(tanks, i, gallons);
            }
            for (int i = 0; i < 2; ++i) {
                last_flow[i] = 0;
                if (std::optional<double> flow = recording.value_at(fuel_flow_tokens[i], t)) last_flow[i] = *flow;
                auto modelled = filled.find(fuel_flow_tokens[i]);
                if (modelled != filled.end() && modelled->second.times.back() == t)
                    last_flow[i] = modelled->second.values.back();
            }
            last_t = t;
            add(left_tank, t, tanks[0]);
            add(centre_tank, t, tanks[1]);
            add(right_tank, t, tanks[2]);
            add(total_fuel, t, (tanks[0] + tanks[1] + tanks[2]) * sim::Model::fuel_pounds_per_gallon);
        }
    }
    if (planned.contains(total_fuel) && !fuel_model)
        if (const Recording::Channel* logged = recording.channel(total_fuel)) {
            Recording::Channel twice = *logged;
            for (double& pounds : twice.values) pounds *= 2;
            filled[total_fuel] = std::move(twice);
        }
    // A mapped column the log left empty is replaced.
    for (auto& [token, channel] : filled) recording.put_channel(std::move(channel));
    recording.model_tokens = std::move(plan);
}

}  // namespace corvane::replay
