/*
 * Hands out show names under a fixed prefix and resets the headless backend at both ends of the
 * object's life, so names need not differ between tests.
 */
#include "support/settings_key.h"

#include "platform/headless/headless.h"

namespace showsaver::test {

ScratchSettingsKeys::ScratchSettingsKeys() : base_("showsaver-test-") {
    headless::reset();
}

ScratchSettingsKeys::~ScratchSettingsKeys() {
    headless::reset();
}

std::string ScratchSettingsKeys::showName(const std::string& tag) {
    names_.push_back(base_ + tag);
    return names_.back();
}

} // namespace showsaver::test
