// Show names whose settings keys are made for one test and removed after it, so that the
// settings tests can run against the headless registry and against a real one alike.
#pragma once

#include <string>
#include <vector>

namespace showsaver::test {

class ScratchSettingsKeys {
  public:
    // Headless: a fresh, empty registry. Real registry: nothing is touched yet.
    ScratchSettingsKeys();
    // Removes the key of every name handed out (and all it holds).
    ~ScratchSettingsKeys();
    ScratchSettingsKeys(const ScratchSettingsKeys&) = delete;
    ScratchSettingsKeys& operator=(const ScratchSettingsKeys&) = delete;

    // A show name no other test or run uses; `tag` makes it readable in a registry editor.
    std::string showName(const std::string& tag);

  private:
    std::string base_;
    std::vector<std::string> names_;
};

} // namespace showsaver::test
