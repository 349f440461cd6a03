// The headless backend's log of operations: every drawing call, palette selection and
// realization, window canvas taken or given back, present, queue peek and sleep that the core makes, in
// order, with the virtual time at which it was made. Tests read it to count and check what the
// show asked of the system; benchmarks turn it off.
//
// Each entry keeps what the call asked for (the requested rectangle) as well as what the device
// did with it (the part drawn after clipping), so a test can tell a copy that was made but drew
// nothing from one that was never made.
#pragma once

#include "platform/canvas.h"
#include "platform/geometry.h"
#include "platform/platform.h"
#include "platform/software/software_canvas.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace showsaver::headless {

// The drawing calls as the software canvas reports them, and the backend's own mouse tests and
// sleeps among them.
using OperationKind = software::OperationKind;

struct Operation : software::CanvasOperation {
    std::uint32_t time = 0; // virtual clock when the call was made

    // MouseTest: the window asked about and whether a movement was found.
    platform::WindowHandle window = 0;
    bool found = false;

    // Sleep: its length in milliseconds.
    std::uint32_t milliseconds = 0;
};

enum class Logging { On, Off };

const std::vector<Operation>& operationLog();
void clearOperationLog();
// On after reset() unless setStartLogging says otherwise. Off keeps nothing, for benchmarks that
// must measure the drawing alone.
void setLogging(Logging logging);
// What reset() turns logging to: On unless set here. Kept across reset(), for a program that runs
// show after show and reads no log (a fuzz target).
void setStartLogging(Logging logging);
std::size_t countOperations(OperationKind kind);

// For the backend's own operations.
void logOperation(const Operation& operation);
void resetOperationLog();

} // namespace showsaver::headless
