// showpack's read commands on any file: list, list --json and decode (with and without a fit).
// The first byte chooses the command and the entry; the rest is the file. Every run must end in
// status 0, 2 or 3, a failure in one error line, and the JSON listing must parse.
#include "fuzz_support.h"
#include "picture/picture.h"
#include "sandbox.h"
#include "showpack/showpack.h"

#include <nlohmann/json.hpp>

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace showsaver;
    static fuzz::MemoryFile file("show");
    static fuzz::Sandbox sandbox;
    static const bool limited = (limitDecodedPixels(fuzz::DecodedPixelLimit), true);
    (void)limited;
    if (size == 0)
        return 0;
    const std::uint8_t choice = data[0];
    const std::string& path = file.write(data + 1, size - 1);
    const std::string out = sandbox.file("out.png");

    std::vector<std::string> args;
    switch (choice % 4) {
    case 0:
        args = {"list", path};
        break;
    case 1:
        args = {"list", path, "--json"};
        break;
    case 2:
        args = {"decode", path, std::to_string(choice / 4 % 8), "-o", out};
        break;
    default:
        args = {"decode", path, std::to_string(choice / 4 % 8), "-o", out, "--fit", "64x48"};
        break;
    }
    std::ostringstream stdoutText, stderrText;
    const int status = runShowpack(args, "/nonexistent/showpack", stdoutText, stderrText);
    fuzz::checkToolOutcome(status, stderrText.str());
    if (choice % 4 == 1 && status == 0) {
        const auto parsed = nlohmann::json::parse(stdoutText.str(), nullptr, false);
        fuzz::check(!parsed.is_discarded(), "list --json printed what does not parse");
        fuzz::check(parsed.is_object(), "list --json printed no object");
    }
    if (choice % 4 >= 2) {
        // A decode leaves its picture or nothing at all.
        const std::size_t left = sandbox.entries();
        fuzz::check(left == (status == 0 ? 1u : 0u), "decode left a part file or no picture");
    }
    sandbox.empty();
    return 0;
}
