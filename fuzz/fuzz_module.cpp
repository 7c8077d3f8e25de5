// Module files as the reader sees them before the system loader: any bytes
// end in their sections, exports and bitmaps, or a refusal; never a read
// outside the bytes or an allocation the limits do not allow.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "host/elf_file.hpp"
#include "host/resource_format.hpp"
#include "host/resources.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        host::ElfFile file = host::ElfFile::from_bytes(std::vector<unsigned char>(data, data + size));
        file.exported_symbols();
        file.needed_libraries();
        if (auto section = file.section(resource_format::section_name)) host::Resources resources(*section);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
