// corvane serve: the live panel in a browser.
#pragma once

#include <optional>
#include <string>

#include "host/fonts.hpp"
#include "server/server.hpp"

namespace corvane_cli {

struct ServeRequest {
    std::string panel;          // default: the tree's panels/default.cfg
    std::string scenario;       // the embedded model flies this (default "cruise")
    std::string scenarios_dir;  // default: the tree's scenarios/
    // FlightGear instead of the model: its endpoint "HOST:OUT_PORT[:HTTP_PORT]"
    // ("" for 127.0.0.1:5500:5501) and the aircraft profile.
    bool flightgear = false;
    std::string flightgear_endpoint;
    std::string aircraft = "c172p";
    bool list_mapping = false;  // print where each token comes from, and stop
    std::string replay;         // a recorded flight to play instead of the model
    std::string replay_format;  // g1000 or simulator; default: from the content
    bool skip_bad_rows = false;
    std::string record;      // record the flight from the start into this file
    std::string recordings;  // where the page's Record button writes; default: record's folder, else "."
    // The cockpit's sounds: NAME.wav for each. A folder given (--sounds) must
    // hold them all; from the default (the build's), any missing is warned of
    // and the page goes without it.
    std::string sounds_dir;
    bool sounds_given = false;
    double fps = 20;
    std::optional<double> still_at;  // stand still after the source flew this long
    std::string light = "day";
    double displays = 1.0;         // brightness settings at the start, 0 to 1 (the page changes them)
    double panel_lighting = 0.25;  // host::default_panel_lighting
    corvane::server::ServerOptions server;
};

// Serves until SIGINT or SIGTERM; 0 after a clean stop, 2 for a usage or input
// error (a layout or module refused, an address that cannot be bound).
int serve(const std::string& modules_dir, const host::FontMap& fonts, const ServeRequest& request);

}  // namespace corvane_cli
