// Reading a JSON document that a user wrote by hand (a show's manifest, a registry file), for
// tools that link nlohmann-json themselves.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace showsaver::toolkit {

// The document in `text`; nullopt with `error` set to where and why it is not JSON, as
// "parse error at line 2, column 3: ...", without the library's exception id before it.
template <typename Json>
std::optional<Json> parsedJson(const std::string& text, std::string& error,
                               typename Json::parser_callback_t callback = nullptr) {
    try {
        return Json::parse(text, callback);
    } catch (const typename Json::exception& e) {
        // "[json.exception.parse_error.101] parse error at line 2, column 3: ...", or an
        // out_of_range for a number past what a double holds ("number overflow parsing ...").
        std::string what = e.what();
        if (const std::size_t at = what.find("] "); at != std::string::npos)
            what = what.substr(at + 2);
        error = what;
        return std::nullopt;
    }
}

} // namespace showsaver::toolkit
