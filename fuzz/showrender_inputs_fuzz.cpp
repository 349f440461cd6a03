// showrender's own inputs: the registry file (JSON) and the input script. The first byte chooses
// the parser; either must answer a result or an error that says what is wrong, never both.
#include "fuzz_support.h"
#include "showrender/render_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace showsaver;
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string error;
    if (data[0] % 2 == 0) {
        const auto values = render::parseRegistryJson(text, error);
        fuzz::check(values.has_value() == error.empty(), "a result and an error, or neither");
    } else {
        const auto inputs = render::parseInputScript(text, error);
        fuzz::check(inputs.has_value() == error.empty(), "a result and an error, or neither");
        if (inputs)
            for (std::size_t i = 1; i < inputs->size(); ++i)
                (void)(*inputs)[i];
    }
    return 0;
}
