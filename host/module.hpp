// A gauge module loaded with the system loader: its exported records, its
// element chain and mouse list in order, and its bitmaps. Loading checks
// everything the host relies on and refuses a bad module with an error that
// names the module and the fault.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "frame/gauge_host.h"
#include "host/resources.hpp"

namespace host {

struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const char* kind_name(int32_t element_type);

class Module {
public:
    // Proves a module file loadable before it enters this process; throws
    // LoadError("module NAME: fault") to refuse it.
    using Probe = std::function<void(const std::string& name, const std::string& path)>;

    // Loads `path` as module `name`: reads and checks the file, runs `probe`
    // (when given) after the file's checks and before the system loader,
    // then loads it here. Throws LoadError("module NAME: fault"). Without
    // `decode_bitmaps` the bitmaps are checked but not decoded (a module
    // loaded so is not drawn).
    static std::unique_ptr<Module> load(const std::string& name, const std::string& path, const Probe& probe = {},
                                        bool decode_bitmaps = true);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }
    GAUGEHDR& header() const { return *header_; }
    const MODULE_LINKAGE& linkage() const { return *linkage_; }
    IMPORT_TABLE& import_table() const { return *import_table_; }
    // The chain in draw order; index 0 is the background.
    const std::vector<ELEMENT_HEADER*>& elements() const { return elements_; }
    // The mouse list up to and including its end entry.
    const std::vector<MOUSERECT*>& mouse() const { return mouse_; }
    const Resources& resources() const { return resources_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Where the gauge may draw, in gauge pixels (right and bottom exclusive):
    // the bounding box of its background and of every element whose extent
    // does not depend on its values: static images, every state's bitmap of
    // an icon, the windows of moving images and sprites, and sliders' bitmaps
    // at their declared positions. Every element is drawn clipped to it (a
    // string further to its box), so what a needle or slider would draw
    // beyond it is cut there. A gauge thus draws beyond its background only
    // where its own art reaches (the attitude indicator's sideslip ring and
    // reference marks, 23 rows below), and one rectangle per gauge tells
    // every renderer where to clip.
    struct Area {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const Area&) const = default;
    };
    const Area& drawing_area() const { return drawing_area_; }
    const char* tooltip() const;

private:
    Module() = default;
    void check_chain();
    void check_mouse_list();
    void check_bitmaps();
    void find_drawing_area();
    static int32_t bitmap_ids(const ELEMENT_HEADER& element);
    using BitmapIterator = std::map<int32_t, Bitmap>::const_iterator;
    std::pair<BitmapIterator, BitmapIterator> carried(const ELEMENT_HEADER& element) const;
    [[noreturn]] void fail(const std::string& fault) const;

    std::string name_, path_;
    void* handle_ = nullptr;
    MODULE_LINKAGE* linkage_ = nullptr;
    IMPORT_TABLE* import_table_ = nullptr;
    GAUGEHDR* header_ = nullptr;
    std::vector<ELEMENT_HEADER*> elements_;
    std::vector<MOUSERECT*> mouse_;
    Resources resources_;
    int width_ = 0, height_ = 0;
    Area drawing_area_;
};

}  // namespace host
