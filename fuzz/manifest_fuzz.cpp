// showpack's manifests: any text parses to a manifest or to an error that says what is wrong, and
// a manifest that parses comes back the same through its own text (format, parse, format).
#include "fuzz_support.h"
#include "showpack/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace showsaver;
    const std::string text(reinterpret_cast<const char*>(data), size);
    pack::Manifest manifest;
    std::string error;
    if (!pack::parseManifest(text, manifest, error)) {
        fuzz::check(!error.empty(), "a manifest refused without a reason");
        return 0;
    }
    const std::string formatted = pack::formatManifest(manifest);
    pack::Manifest again;
    std::string againError;
    fuzz::check(pack::parseManifest(formatted, again, againError),
                "a manifest's own text does not parse");
    fuzz::check(pack::formatManifest(again) == formatted, "a manifest changes on its way back");
    return 0;
}
