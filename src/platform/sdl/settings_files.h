// The registry of the Linux player: each show's settings key is one small text file under
// $XDG_CONFIG_HOME/showsaver/ (~/.config/showsaver/ when the variable is unset, empty or not an
// absolute path), named after the show.
//
// Implements every operation of platform/registry.h. What the file keeps is what the registry
// keeps: each value's name, type and bytes, so a setting stored with the wrong type still reads as
// that type and the settings store ignores it. Key paths and value names compare without regard to
// ASCII case, as in the registry, so the file is named after the folded show name.
//
// Only the keys of shows, Software\Screen Savers\<name>, live anywhere: there are no system saver
// options on Linux, so opening any other key answers NotFound (the options then take their
// defaults) and creating one answers AccessDenied.
//
// A file is never written in place. A change reads the file, changes the one value and writes the
// whole file to a temporary file in the same folder that is then renamed over it, so a crash leaves
// the old file or the new one, never half of one; the folder is locked meanwhile so that a setup
// dialog and a running show writing at once cannot lose each other's values. A file that cannot be
// parsed counts as holding no values; the first look at it prints one line on stderr. A file is
// read and parsed once (in time linear in its size) and then only looked at (its inode, size and
// time) until it changes, so a show's eighteen reads cost one read of the file.
//
// The settings folder is made for the user alone (0700) when it is missing; one that exists keeps
// the permissions its owner gave it. A failure to write there is kept for the setup dialog to say.
//
// The format, one value per line, '#' starting a comment line:
//     delay = dword:10                 a REG_DWORD of 4 bytes, as a signed decimal number
//     title = hex(1):48690000          any other type (by its number) or length, as hex bytes
// Bytes of a name that are not printable ASCII, and '%', '=', '#' and the blank, are written as
// %XX. File names are escaped the same way, except that inner blanks stay, and '/', '\' and a
// leading '.' are escaped too; the empty show name is the file ".conf".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace showsaver::sdl {

// $XDG_CONFIG_HOME/showsaver, or $HOME/.config/showsaver; empty when neither can be found.
[[nodiscard]] std::filesystem::path settingsFolder();

// The file that holds the key at `keyPath` (a registry path below HKEY_CURRENT_USER); empty when
// the key is not a show's key or no settings folder can be found.
[[nodiscard]] std::filesystem::path settingsFileOf(std::string_view keyPath);

// For the rest of the run, every show key answers a query for `valueName` with this REG_DWORD,
// whatever its file holds: the settings a hack is given on its command line. Writes still go to
// the file.
void overrideSetting(std::string_view valueName, std::int32_t value);
void clearSettingOverrides();

// A file is read once and then only looked at until it changes; this forgets what was read, as
// a new program would start, for measurements.
void forgetReadSettingsFiles();

// One line for the user when a settings file or its folder could not be written since the last
// time this was asked (a read-only folder), or empty; asking clears it. Such a failure is silent
// to the settings store, which keeps the values for the run; the setup dialog says it.
[[nodiscard]] std::string takeSettingsWriteProblem();

} // namespace showsaver::sdl
