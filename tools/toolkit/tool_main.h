// The guard every tool's main runs its work under: memory that cannot be had, anywhere in the
// work, ends the tool with one line naming what it worked on and the problem, and a status,
// instead of an abort through an uncaught exception.
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace showsaver {

// Runs `work` and answers its status. When it fails for want of memory (std::bad_alloc, or a
// container asked to grow past what it can hold), prints "TOOL: SUBJECT: out of memory" (without
// "SUBJECT: " when it is empty) to `err` and answers `status`.
int runWithinMemory(const std::string& tool, const std::string& subject, int status,
                    std::ostream& err, const std::function<int()>& work);

} // namespace showsaver
