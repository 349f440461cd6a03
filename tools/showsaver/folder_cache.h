// Folders played as shows: the packed show of a folder is kept in the user's cache folder, one per
// folder and screen size, with a note of what the folder held when it was packed. The player
// reads the note to tell whether the show still stands for the folder; the packing program,
// which needs the picture libraries the player goes without, writes both.
#pragma once

#include <optional>
#include <string>

namespace showsaver::folder {

// $XDG_CACHE_HOME/showsaver, else $HOME/.cache/showsaver; empty when neither is set.
std::string cacheFolder();

struct CachedShow {
    std::string show; // the packed show
    std::string note; // what the folder held: its fingerprint and whether the show holds it all
};

// The cache's files for `folder` (made absolute) packed for a screen of width x height.
CachedShow cachedShowFor(const std::string& cache, const std::string& folder, int width,
                         int height);

// A cheap fingerprint of the folder as a scan finds it: the names, sizes and modification times
// of the files below it, hidden ones left out. Nothing is read but the folders.
std::string folderFingerprint(const std::string& folder);

struct Note {
    std::string fingerprint;
    // The show holds every picture of the folder; otherwise it holds a first part or a
    // selection, and the next run's show is packed while this one plays.
    bool complete = false;
};

std::optional<Note> readNote(const std::string& path);
std::string noteText(const Note& note);

// The user's Pictures folder: XDG_PICTURES_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (else
// ~/.config/user-dirs.dirs), else ~/Pictures. Empty without a home.
std::string picturesFolder();

} // namespace showsaver::folder
