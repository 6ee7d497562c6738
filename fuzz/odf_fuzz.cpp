// The OpenDocument reader: the first part is content.xml.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/work.h"
#include "fuzz/ooxml_fuzz_input.h"
#include "text/odf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZipReader z;
    // Part 0 is named content.xml and each later part k part<k>.xml, so part 3 becomes part3.xml.
    auto name_of = [](size_t k) { return k == 0 ? std::string("content.xml") : "part" + std::to_string(k) + ".xml"; };
    Work work;
    // from_odf runs only when the archive opened; its output goes into work, which ends with the
    // call.
    if (open_fuzz_archive(data, size, name_of, z)) from_odf(z, work);
    return 0;
}
