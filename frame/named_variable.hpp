// Named 32-bit integers shared between modules: the owner's published
// storage, and a reader's binding to a name that another module publishes.
#pragma once

#include <cstdint>

#include "frame/module.hpp"

namespace frame {

// A variable this module owns and publishes: its storage lives as long as
// the module is loaded; `publish` at pre-install, `withdraw` at pre-kill.
struct PublishedVariable {
    const char* name;
    int32_t value = 0;

    void publish() { register_var_by_name(&value, name); }
    void withdraw() const { unregister_var_by_name(name); }
};

// A reader's binding. While the name is not published (its owner is not
// loaded, not yet installed, or has withdrawn it) the binding is empty: it
// reads 0 and a write goes nowhere, never through a null or stale pointer.
// The owner may withdraw its names at its pre-kill while a reader keeps
// running, so a reader binds again at every pre-update, on purpose, before it
// reads; while the name stays published this finds the same storage.
class NamedBinding {
public:
    constexpr explicit NamedBinding(const char* name) : name_(name) {}

    void bind() {
        record_.var_ptr = nullptr;
        initialize_var_by_name(&record_, name_);
    }
    bool bound() const { return record_.var_ptr != nullptr; }
    int32_t read() const { return bound() ? *static_cast<const int32_t*>(record_.var_ptr) : 0; }
    void write(int32_t value) {
        if (bound()) *static_cast<int32_t*>(record_.var_ptr) = value;
    }

private:
    const char* name_;
    MODULE_VAR record_{0, nullptr, 0, 0.0, 0.0};
};

}  // namespace frame
