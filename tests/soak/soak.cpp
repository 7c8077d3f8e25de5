// Sections: values, one step, the run.
#include "soak.hpp"

#include <cairo.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "host/fonts.hpp"
#include "host/json_output.hpp"
#include "host/panel_host.hpp"
#include "host/render.hpp"

namespace soak {

// Lists the stems of the regular files ending in .gau, sorted so the order does not depend on the
// directory. Iteration errors go into the error code, so a missing or unreadable folder gives an
// empty list instead of throwing.
std::vector<std::string> discover_modules(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".gau" && entry.is_regular_file(error))
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- Values --------------------------------------------------------------------

namespace {
using Random = std::mt19937_64;

double token_value(Random& random) {
    static const double special[] = {
        0,       1,        -1,   0.5,  -0.5,     2,         10,           100,           1000,
        16384,   -16384,   1e6,  -1e6, 1e9,      1e300,     -1e300,       DBL_MAX,       -DBL_MAX,
        DBL_MIN, 4.9e-324, -0.0, NAN,  INFINITY, -INFINITY, 2147483647.0, -2147483648.0, 4294967296.0,
        9.3e18,  -9.3e18};
    switch (random() % 4) {
    case 0:
        return special[random() % std::size(special)];
    case 1:
        return std::uniform_real_distribution<double>(-1000, 1000)(random);
    case 2:
        return std::uniform_real_distribution<double>(0, 1)(random);
    default:
        return static_cast<double>(static_cast<int64_t>(random() % 40001) - 20000);
    }
}

// Half the time one of six edge values, otherwise the low 32 bits of a raw draw.
int32_t variable_value(Random& random) {
    static const int32_t special[] = {
        0, 1, -1, 2, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
    return random() % 2 ? special[random() % std::size(special)] : static_cast<int32_t>(random());
}

// One time in 50 this returns an int32 extreme. Otherwise it returns low plus an offset below
// size. A size of zero or less counts as 1, so the modulo never divides by zero and the result is
// just low.
int32_t coordinate(Random& random, int32_t low, int32_t size) {
    if (random() % 50 == 0)
        return random() % 2 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    return low + static_cast<int32_t>(random() % static_cast<uint64_t>(std::max(size, 1)));
}

// ---- The run ---------------------------------------------------------------------

class Soak {
public:
    Soak(const std::string& folder, const std::string& module, uint64_t seed)
        : folder_(folder), name_(module), seed_(seed), random_(seed) {}

    // Stops at once if the first load fails. Otherwise it steps until the frame target is reached
    // or 100 faults pile up.
    Report run(uint64_t frames) {
        if (!reload()) return report_;
        while (report_.frames < frames && report_.fault_count < 100) step();
        return report_;
    }

private:
    // Every fault counts, but only the first five keep a message. The seed and frame number let
    // the run be repeated.
    void fault(const std::string& what) {
        ++report_.fault_count;
        if (report_.faults.size() < 5)
            report_.faults.push_back(name_ + " (seed " + std::to_string(seed_) + ", frame " +
                                     std::to_string(report_.frames) + "): " + what);
    }

    // Builds a fresh host on every call. The token ids are sorted and made unique so each id has
    // the same chance of being picked in a step.
    bool reload() {
        loaded_ = nullptr;
        host_ = std::make_unique<host::PanelHost>(folder_);
        try {
            loaded_ = host_->load({name_}).front();
            tokens_ = host_->tokens_read_by_frame(*loaded_);
            std::sort(tokens_.begin(), tokens_.end());
            tokens_.erase(std::unique(tokens_.begin(), tokens_.end()), tokens_.end());
            return true;
        } catch (const std::exception& error) {
            fault(std::string("cannot load: ") + error.what());
            return false;
        }
    }

    // Action 0..44 sets one to three tokens; with no tokens it falls through to a click. 45..59
    // clicks, 60..67 drags, 68..72 writes a named variable, 73 kills and reloads, 74 sends a
    // service id in 0..19, and 75..99 only runs the frame.
    void step() {
        const host::Module& module = *loaded_->module;
        int action = static_cast<int>(random_() % 100);
        if (action < 45 && !tokens_.empty()) {
            for (uint64_t n = 1 + random_() % 3; n > 0; --n)
                host_->set_token(tokens_[random_() % tokens_.size()], token_value(random_));
        } else if (action < 60) {
            mouse(module, false);
        } else if (action < 68) {
            mouse(module, true);
        } else if (action < 73) {
            auto names = host_->named_variables();
            if (!names.empty()) {
                // Walks to a uniformly chosen entry, since the map cannot be indexed.
                auto it = std::next(names.begin(), static_cast<long>(random_() % names.size()));
                host_->write_named_variable(it->first, variable_value(random_));
            }
        } else if (action < 74) {
            // The module gets the kill service before its host is replaced.
            host_->service(*loaded_, PANEL_SERVICE_PRE_KILL);
            if (!reload()) return;
        } else if (action < 75) {
            // Any other service id, as a panel system might send.
            host_->service(*loaded_, static_cast<int32_t>(random_() % 20));
        }
        host_->frame();
        ++report_.frames;
        check_states();
        // Rendering every 64 frames and dumping every 256 keeps the costly checks sparse but
        // regular.
        if (report_.frames % 64 == 0) render();
        if (report_.frames % 256 == 0) {
            host::Json dumped = host::dump(*host_, *loaded_);
            if (host::json_line(dumped).empty()) fault("an empty dump");
        }
    }

    // When child hot spots exist, seven times in ten it aims inside a random one. Otherwise it
    // picks a point in a band reaching 50 pixels beyond each edge: for a width of 200, x falls in
    // -50..249. A click gets a value of 0 three times in four, else 0..29.
    void mouse(const host::Module& module, bool drag) {
        std::vector<const MOUSERECT*> spots;
        for (const MOUSERECT* entry : module.mouse())
            if (entry->rect_type == MOUSE_RECT_CHILD) spots.push_back(entry);
        int32_t x, y;
        if (!spots.empty() && random_() % 10 < 7) {
            const PIXBOX& box = spots[random_() % spots.size()]->box;
            x = coordinate(random_, box.x, box.width);
            y = coordinate(random_, box.y, box.height);
        } else {
            x = coordinate(random_, -50, module.width() + 100);
            y = coordinate(random_, -50, module.height() + 100);
        }
        if (drag)
            host_->drag(*loaded_, x, y);
        else
            host_->click(*loaded_, x, y, static_cast<int>(random_() % 4 == 0 ? random_() % 30 : 0));
    }

    // What the host keeps of each element must be something it can show.
    void check_states() {
        const host::Module& module = *loaded_->module;
        for (size_t i = 0; i < module.elements().size(); ++i) {
            const host::ElementState& state = loaded_->states[i];
            switch (module.elements()[i]->element_type) {
            case ELEMENT_TYPE_NEEDLE:
                // The negated test also catches a NaN angle, which fails both comparisons.
                if (!(state.angle >= 0 && state.angle < 360))
                    fault("element " + std::to_string(i) + ": needle angle " + std::to_string(state.angle));
                break;
            case ELEMENT_TYPE_ICON:
                // An empty bitmap means no picture and passes.
                if (state.bitmap && !module.resources().has(*state.bitmap))
                    fault("element " + std::to_string(i) + ": icon shows a bitmap the module lacks");
                break;
            case ELEMENT_TYPE_STRING:
                if (loaded_->texts[i].back() != '\0') fault("element " + std::to_string(i) + ": unterminated text");
                break;
            default:
                break;
            }
        }
    }

    void render() {
        // The font map is built once and shared by all renders.
        static const host::FontMap fonts;
        host::Renderer renderer(fonts);
        host::RenderOptions options;
        options.lighting = random_() % 2 ? host::Lighting::Day : host::Lighting::Night;
        // Scales are mostly 0.05..0.4; one render in eight uses 0.5..1.5.
        options.scale = random_() % 8 == 0 ? std::uniform_real_distribution<double>(0.5, 1.5)(random_)
                                           : std::uniform_real_distribution<double>(0.05, 0.4)(random_);
        try {
            host::Surface surface = renderer.render_gauge(*loaded_, options);
            if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) fault("the rendered surface is in error");
        } catch (const std::exception& error) {
            fault(std::string("render: ") + error.what());
        }
    }

    std::string folder_, name_;
    uint64_t seed_;
    // Seeded from seed_, so the same seed, module and frame count draw the same sequence of
    // choices.
    Random random_;
    std::unique_ptr<host::PanelHost> host_;
    host::LoadedModule* loaded_ = nullptr;
    std::vector<int32_t> tokens_;
    Report report_;
};
}  // namespace

// An exception escaping the run becomes a report with one fault and a frame count of zero, instead
// of reaching the caller.
Report run(const std::string& folder, const std::string& module, uint64_t seed, uint64_t frames) {
    try {
        return Soak(folder, module, seed).run(frames);
    } catch (const std::exception& error) {
        Report report;
        report.fault_count = 1;
        report.faults.push_back(module + " (seed " + std::to_string(seed) + "): " + error.what());
        return report;
    }
}

}  // namespace soak
