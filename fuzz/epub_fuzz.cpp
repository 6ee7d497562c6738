// The EPUB reader: the parts are META-INF/container.xml, the package
// document it names (content.opf, say) and the chapters the spine lists
// (c2.xhtml, c3.xhtml, ...).
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/work.h"
#include "fuzz/ooxml_fuzz_input.h"
#include "text/odf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZipReader z;
    auto name_of = [](size_t k) {
        return k == 0 ? std::string("META-INF/container.xml")
                      : k == 1 ? std::string("content.opf") : "c" + std::to_string(k) + ".xhtml";
    };
    Work work;
    if (open_fuzz_archive(data, size, name_of, z)) from_epub(z, work);
    return 0;
}
