/*
 * Loads a gauge module file and checks it before the host relies on it. Module::load first reads
 * the file as ELF to check its two exports and its resource section, and parses or decodes the
 * bitmaps. It then runs the optional probe, opens the file with dlopen and checks the exported
 * records. The checks run in a fixed order: check_chain fills elements_, check_mouse_list fills
 * mouse_, check_bitmaps needs both elements_ and resources_ and sets width_ and height_ from the
 * background, and find_drawing_area builds on those sizes. Every refusal goes through fail, which
 * throws LoadError with the module's name in front.
 */
#include "host/module.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>

#include "host/elf_file.hpp"
#include "host/geometry.hpp"
#include "host/resource_format.hpp"

namespace host {

namespace {
// Caps on the chain and mouse-list walks, so a chain too long or a mouse list with no end entry
// stops the load with an error instead of running on through memory.
constexpr size_t max_elements = 4096;
constexpr size_t max_mouse_entries = 4096;

// Lower-case hex with a 0x prefix, e.g. 19 gives "0x13"; 16 bytes hold the longest result,
// "0xffffffff", plus its terminator.
std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}
}  // namespace

// Kinds 0 to 6 index the table; any other value, such as -1 or 7, gives "unknown" instead of
// reading past the table.
const char* kind_name(int32_t element_type) {
    static const char* const names[] = {"static", "needle", "string", "slider", "icon", "moving", "sprite"};
    return element_type >= 0 && element_type <= 6 ? names[element_type] : "unknown";
}

// Declared noreturn, and every check relies on it throwing, so no code after a failed check runs
// on bad data.
void Module::fail(const std::string& fault) const { throw LoadError("module " + name_ + ": " + fault); }

// The constructor is private, so this is the only way to get a Module; a throw at any step
// destroys the partly built module, and its destructor closes the handle only if dlopen had
// already succeeded.
std::unique_ptr<Module> Module::load(const std::string& name, const std::string& path, const Probe& probe,
                                     bool decode_bitmaps) {
    std::unique_ptr<Module> module(new Module());
    module->name_ = name;
    module->path_ = path;
    std::error_code error_code;
    auto status = std::filesystem::status(path, error_code);
    // Checked before error_code, so a missing file gets its own plain message and any other
    // failure to reach the path reports the system's message.
    if (status.type() == std::filesystem::file_type::not_found) module->fail("no module file at " + path);
    if (error_code) module->fail("cannot reach " + path + ": " + error_code.message());

    // The ELF checks read the file without the system loader, so a file lacking the exports or the
    // resource section is refused before any of its code runs.
    std::optional<std::vector<unsigned char>> section;
    try {
        ElfFile file(path);
        std::vector<std::string> exports = file.exported_symbols();
        auto exported = [&](const char* symbol) {
            return std::find(exports.begin(), exports.end(), symbol) != exports.end();
        };
        if (!exported(CORVANE_LINKAGE_SYMBOL)) throw LoadError("it does not export Linkage");
        if (!exported(CORVANE_IMPORT_TABLE_SYMBOL)) throw LoadError("it does not export ImportTable");
        section = file.section(resource_format::section_name);
    } catch (const std::exception& error) {
        // Errors from the ELF reader are rethrown through fail so they name the module like every
        // other refusal.
        module->fail(error.what());
    }
    // An empty optional means the file has no resource section at all.
    if (!section) module->fail("it carries no bitmaps (no " + std::string(resource_format::section_name) + " section)");
    try {
        // With decode_bitmaps false the section is still parsed and its ids checked, so every
        // later check below still applies.
        module->resources_ = Resources(*section, decode_bitmaps);
    } catch (const std::exception& error) {
        module->fail(error.what());
    }
    // The probe runs after the file checks and before dlopen; a LoadError it throws is not caught
    // here and refuses the module before it enters this process.
    if (probe) probe(name, path);

    // RTLD_NOW resolves every symbol at once, so a missing import fails here rather than at a
    // later call; RTLD_LOCAL keeps the module's symbols out of the lookups of modules loaded after
    // it.
    module->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module->handle_) {
        const char* reason = dlerror();
        module->fail(std::string("the loader refused it: ") + (reason ? reason : "unknown reason"));
    }
    // Looked up again in the loaded image: the ELF check only proved the names are in the file,
    // while these are the addresses the host uses.
    module->linkage_ = static_cast<MODULE_LINKAGE*>(dlsym(module->handle_, CORVANE_LINKAGE_SYMBOL));
    module->import_table_ = static_cast<IMPORT_TABLE*>(dlsym(module->handle_, CORVANE_IMPORT_TABLE_SYMBOL));
    if (!module->linkage_) module->fail("it does not export Linkage");
    if (!module->import_table_) module->fail("it does not export ImportTable");

    const MODULE_LINKAGE& linkage = *module->linkage_;
    if (linkage.module_id != MODULE_ID)
        module->fail("wrong module id " + hex(static_cast<uint32_t>(linkage.module_id)) + " (expected 0x13)");
    if (linkage.module_version != MODULE_VERSION)
        module->fail("wrong module version " + hex(linkage.module_version) + " (expected 0x800)");
    if (module->import_table_->panels.id != IMPORT_TABLE_PANELS_ID)
        module->fail("its ImportTable does not begin with the PANELS entry (id 0x0f)");
    // Only the first gauge in the Linkage's list is used.
    module->header_ = linkage.gauge_list[0];
    if (!module->header_) module->fail("its Linkage lists no gauge");
    const GAUGEHDR& header = *module->header_;
    if (header.gauge_header_version != GAUGE_HEADER_VERSION)
        module->fail("wrong gauge header version " + std::to_string(header.gauge_header_version) + " (expected 800)");
    if (!header.gauge_name) module->fail("its gauge has no name");
    if (!header.gauge_callback) module->fail("its gauge has no service callback");
    module->check_chain();
    module->check_mouse_list();
    module->check_bitmaps();
    // Runs after check_bitmaps, which sets width_ and height_ and proves carried every bitmap this
    // step dereferences.
    module->find_drawing_area();
    // Angle tables are filled only after check_chain proved each needle's nonlinearity table
    // present and ascending.
    for (ELEMENT_HEADER* element : module->elements_)
        if (element->element_type == ELEMENT_TYPE_NEEDLE)
            fill_needle_angles(*reinterpret_cast<ELEMENT_NEEDLE*>(element));
    return module;
}

Module::~Module() {
    // The handle is null when the module was refused before dlopen succeeded.
    if (handle_) dlclose(handle_);
}

const char* Module::tooltip() const {
    // The first tooltip entry in list order gives the text; with none, null.
    for (const MOUSERECT* entry : mouse_)
        if (entry->rect_type == MOUSE_RECT_TOOLTIP) return entry->action.tooltip;
    return nullptr;
}

// Walks the chain from the root: every element of a known kind, each listing
// exactly one child or none, no element twice, the root a background image.
void Module::check_chain() {
    // elements_list[0] is the root; each later element is the single child its next_element list
    // names.
    if (!header_->elements_list || !header_->elements_list[0])
        fail("broken element chain: the gauge has no root element");
    // Holds each visited address, so a chain pointing back to an earlier element is refused
    // instead of walked forever.
    std::set<const ELEMENT_HEADER*> seen;
    for (ELEMENT_HEADER* element = header_->elements_list[0]; element;) {
        // Names the index the element would take, e.g. the third element reports "element 2".
        const std::string where = "broken element chain at element " + std::to_string(elements_.size()) + ": ";
        if (!seen.insert(element).second) fail(where + "it loops back to an earlier element");
        if (elements_.size() >= max_elements) fail(where + "more than 4096 elements");
        if (element->element_type < 0 || element->element_type > 6)
            fail(where + "unknown kind " + std::to_string(element->element_type));
        elements_.push_back(element);
        ELEMENT_HEADER* const* children = element->next_element;
        // A null next_element list ends the chain, as does a null first entry, which makes element
        // null.
        if (!children) break;
        // A second non-null entry would branch the chain, which the draw order cannot express.
        if (children[0] && children[1]) fail(where + "it lists more than one child");
        element = children[0];
    }
    // elements_ is not empty here: the root was proved non-null and is always pushed first.
    const ELEMENT_HEADER& root = *elements_[0];
    if (root.element_type != ELEMENT_TYPE_STATIC_IMAGE || root.position.x != 0 || root.position.y != 0)
        fail("broken element chain: the root element is not a static image at (0,0)");

    for (size_t i = 0; i < elements_.size(); ++i) {
        const std::string where = "element " + std::to_string(i) + " (" + kind_name(elements_[i]->element_type) + ") ";
        // Stays true for static images, which have no callback to check.
        bool callbacks = true;
        switch (elements_[i]->element_type) {
        case ELEMENT_TYPE_NEEDLE: {
            auto* needle = reinterpret_cast<ELEMENT_NEEDLE*>(elements_[i]);
            callbacks = needle->callback;
            if (!needle->nonlinearity || needle->nonlinearity_count < 2)
                fail(where + "has no nonlinearity table of two or more entries");
            // Strictly ascending: values 0, 50, 100 pass, while 0, 50, 50 fail at entry 2.
            for (int32_t e = 1; e < needle->nonlinearity_count; ++e)
                if (!(needle->nonlinearity[e].value > needle->nonlinearity[e - 1].value))
                    fail(where + "has a nonlinearity table that is not in ascending order of value");
            break;
        }
        case ELEMENT_TYPE_STRING: {
            auto* string = reinterpret_cast<ELEMENT_STRING*>(elements_[i]);
            callbacks = string->callback;
            if (string->box.width <= 0 || string->box.height <= 0) fail(where + "has an empty box");
            break;
        }
        case ELEMENT_TYPE_SLIDER: {
            auto* slider = reinterpret_cast<ELEMENT_SLIDER*>(elements_[i]);
            // A slider needs both its x and its y callback.
            callbacks = slider->callback_x && slider->callback_y;
            break;
        }
        case ELEMENT_TYPE_ICON: {
            auto* icon = reinterpret_cast<ELEMENT_ICON*>(elements_[i]);
            callbacks = icon->callback;
            // The upper end of picture_count is checked by check_bitmaps against the 32-bit id
            // range.
            if (icon->picture_count < 1) fail(where + "declares no states");
            break;
        }
        case ELEMENT_TYPE_MOVING_IMAGE: {
            auto* moving = reinterpret_cast<ELEMENT_MOVING_IMAGE*>(elements_[i]);
            callbacks = moving->callback_x && moving->callback_y;
            break;
        }
        case ELEMENT_TYPE_SPRITE: {
            auto* sprite = reinterpret_cast<ELEMENT_SPRITE*>(elements_[i]);
            callbacks = sprite->callback_x && sprite->callback_y && sprite->callback_rotation;
            break;
        }
        default:
            break;
        }
        if (!callbacks) fail(where + "lacks a callback");
    }
}

void Module::check_mouse_list() {
    MOUSERECT* entry = header_->mouse_rect;
    if (!entry) fail("its gauge has no mouse rectangle list");
    // Walks the list as an array up to its MOUSE_RECT_EOL entry, which is kept in mouse_ as well.
    for (size_t i = 0;; ++i, ++entry) {
        // Checked before the entry is read, so at most 4096 entries are ever read.
        if (i >= max_mouse_entries) fail("broken mouse list: no end entry within 4096 entries");
        if (entry->rect_type < MOUSE_RECT_EOL || entry->rect_type > MOUSE_RECT_TOOLTIP)
            fail("broken mouse list: entry " + std::to_string(i) + " has unknown kind " +
                 std::to_string(entry->rect_type));
        // Only child hot spots have a callback invoked on them, so only they must carry one.
        if (entry->rect_type == MOUSE_RECT_CHILD && !entry->action.callback)
            fail("broken mouse list: hot spot " + std::to_string(i) + " has no callback");
        mouse_.push_back(entry);
        if (entry->rect_type == MOUSE_RECT_EOL) break;
    }
}

// Every bitmap an element draws must be carried: a needle's, slider's and
// static image's; the image and window of moving images and sprites; for an
// icon at least one of its states (a state may have none and draw nothing).
// The ids an element names (an icon's states, a window's id after its
// image's) must lie within the 32-bit range, so the host can count them up.
void Module::check_bitmaps() {
    // Refuses the module when the id has no carried bitmap, naming the element's index and kind.
    auto require = [&](size_t index, int32_t id) {
        if (!resources_.has(id))
            fail("element " + std::to_string(index) + " (" + kind_name(elements_[index]->element_type) +
                 ") uses bitmap " + hex(static_cast<uint32_t>(id)) + ", which the module does not carry");
    };
    for (size_t i = 0; i < elements_.size(); ++i) {
        const ELEMENT_HEADER& element = *elements_[i];
        // Computed in 64 bits: an icon at id 0x7ffffff0 with 32 states ends at 0x8000000f, beyond
        // INT32_MAX, and is refused, so adding a state or 1 to an accepted resource id cannot
        // overflow.
        const int64_t last_id = element.resource_id + static_cast<int64_t>(bitmap_ids(element)) - 1;
        if (element.element_type != ELEMENT_TYPE_STRING && last_id > INT32_MAX)
            fail("element " + std::to_string(i) + " (" + kind_name(element.element_type) + ") uses bitmap ids beyond " +
                 hex(static_cast<uint32_t>(INT32_MAX)));
        switch (element.element_type) {
        case ELEMENT_TYPE_STRING:
            break;
        case ELEMENT_TYPE_ICON: {
            // An icon passes if any one of its states' bitmaps is carried; only when none is
            // carried is its first id reported missing.
            auto states = carried(element);
            if (states.first == states.second) require(i, element.resource_id);
            break;
        }
        case ELEMENT_TYPE_MOVING_IMAGE:
        case ELEMENT_TYPE_SPRITE:
            // Both the image at the element's id and the window at the next id must be carried.
            require(i, element.resource_id);
            require(i, element.resource_id + 1);
            break;
        default:
            require(i, element.resource_id);
        }
    }
    // The root is a static image at (0,0), whose bitmap the loop above required, so the background
    // is carried.
    const Bitmap* background = resources_.find(elements_[0]->resource_id);
    width_ = background->width;
    height_ = background->height;
}

// How many consecutive bitmap ids an element names from its resource id.
int32_t Module::bitmap_ids(const ELEMENT_HEADER& element) {
    // An icon with 3 states at id r names r, r+1 and r+2; strings name none.
    switch (element.element_type) {
    case ELEMENT_TYPE_STRING:
        return 0;
    case ELEMENT_TYPE_ICON:
        return reinterpret_cast<const ELEMENT_ICON&>(element).picture_count;
    case ELEMENT_TYPE_MOVING_IMAGE:
    case ELEMENT_TYPE_SPRITE:
        return 2;
    default:
        return 1;
    }
}

// The carried bitmaps among an element's ids, in a range of the map: found
// by their ids, not by counting through them (an icon may declare 2^31
// states).
std::pair<Module::BitmapIterator, Module::BitmapIterator> Module::carried(const ELEMENT_HEADER& element) const {
    // Returns [lower_bound(first id), lower_bound(end)) of the ordered map, e.g. ids 10 to 12 with
    // bitmaps carried at 10 and 12 give those two; an end past INT32_MAX cannot be an int32 key,
    // so the range runs to the map's end.
    const auto& all = resources_.all();
    const int64_t end = element.resource_id + static_cast<int64_t>(bitmap_ids(element));
    return {all.lower_bound(element.resource_id),
            end > INT32_MAX ? all.end() : all.lower_bound(static_cast<int32_t>(end))};
}

void Module::find_drawing_area() {
    // Starts as the background's own box, so the area always holds it and only grows.
    drawing_area_ = {0, 0, width_, height_};
    // Kept within +-2^30, so sums of two stay in range.
    auto limited = [](int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, -(1 << 30), 1 << 30)); };
    // Widens the area to hold a bitmap at `at`: a 40x20 bitmap at (-5, 10) on a 100x100 background
    // moves left to -5 and leaves right at 100, since -5 + 40 = 35.
    auto add = [&](PIXPOINT at, const Bitmap& bitmap) {
        drawing_area_.left = std::min(drawing_area_.left, limited(at.x));
        drawing_area_.top = std::min(drawing_area_.top, limited(at.y));
        // The sum is formed in 64 bits before clamping, so a position near INT32_MAX plus a width
        // does not overflow.
        drawing_area_.right = std::max(drawing_area_.right, limited(int64_t{at.x} + bitmap.width));
        drawing_area_.bottom = std::max(drawing_area_.bottom, limited(int64_t{at.y} + bitmap.height));
    };
    for (const ELEMENT_HEADER* element : elements_) {
        switch (element->element_type) {
        case ELEMENT_TYPE_STATIC_IMAGE:
        case ELEMENT_TYPE_SLIDER:
            // Sliders count at their declared position, not at any offset a value later moves them
            // to.
            add(element->position, *resources_.find(element->resource_id));
            break;
        case ELEMENT_TYPE_ICON: {
            auto [first, last] = carried(*element);
            // Every carried state's bitmap counts, not only the one shown, so the area does not
            // depend on the icon's value.
            for (auto it = first; it != last; ++it) add(element->position, it->second);
            break;
        }
        case ELEMENT_TYPE_MOVING_IMAGE:
        case ELEMENT_TYPE_SPRITE:
            // Only the window at resource_id + 1 bounds these elements; the image scrolls within
            // it.
            add(element->position, *resources_.find(element->resource_id + 1));
            break;
        default:  // needles turn, strings are cut at their boxes
            break;
        }
    }
}

}  // namespace host
