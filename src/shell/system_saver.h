// What the system decides about a running saver: the current user's saver options (how long the
// saver closes without a password, how far the mouse may move) and the system's password check
// and password change.
#pragma once

#include "platform/platform.h"
#include "shell/saver_session.h"

#include <string_view>

namespace showsaver {

inline constexpr std::string_view SaverOptionsKeyPath =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Screen Savers";

// Puts the defaults (15 seconds, 50 pixels) into the record, clears inPasswordDialog, then takes
// "Password Delay" and "Mouse Threshold" from the options key where they can be read. The key is
// only ever opened, never created.
void readSystemSaverOptions(SaverSession& session);

// Asks the system whether the saver may close: true when the password was given, when none is
// needed (Windows NT checks it itself) or when the password component is missing.
[[nodiscard]] bool checkSaverPassword(platform::WindowHandle window);

// Opens the system's password change for screen savers over `window` (possibly none); nothing
// happens where the component is missing.
void changeSaverPassword(platform::WindowHandle window);

} // namespace showsaver
