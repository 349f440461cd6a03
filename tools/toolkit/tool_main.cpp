/*
 * Turns a failure to get memory during the work into one error line and the caller's chosen
 * status; other exceptions pass through to the caller.
 */
#include "toolkit/tool_main.h"

#include <new>
#include <stdexcept>

namespace showsaver {

int runWithinMemory(const std::string& tool, const std::string& subject, int status,
                    std::ostream& err, const std::function<int()>& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    err << tool << ": " << (subject.empty() ? "" : subject + ": ") << "out of memory" << std::endl;
    return status;
}

} // namespace showsaver
