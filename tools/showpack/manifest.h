// A show described in one JSON file: texts, flags, settings by name, the player and the pictures
// with their sounds, with the field names of `showpack list --json`. Files are named relative to
// the manifest's folder.
#pragma once

#include "archive/show_archive.h"
#include "settings/show_settings.h"
#include "showpack/setting_words.h"

#include <optional>
#include <string>
#include <vector>

namespace showsaver::pack {

struct ManifestPicture {
    std::string file;
    std::optional<std::string> sound;
};

struct Manifest {
    ShowTrailer trailer; // texts and flags (Latin-1 texts)
    // A new show's settings until the manifest names others, so that a manifest's own text
    // always holds values a manifest may give.
    ShowSettings settings = newShowSettings();
    bool hasSettings = false;
    // nullopt: not given (the default player); "": no program image.
    std::optional<std::string> player;
    std::vector<ManifestPicture> pictures;
};

// Parses the manifest's text; fields not given keep what `manifest` holds. On failure returns
// false with `error` naming what is wrong.
bool parseManifest(const std::string& text, Manifest& manifest, std::string& error);

// The manifest as text, fields in the order `list --json` gives them, one field a line.
std::string formatManifest(const Manifest& manifest);

} // namespace showsaver::pack
