#include "picture/jpeg_error.h"

namespace showsaver {

extern "C" {
// Never returns to the library: the object's error manager is the first member of a
// JpegErrorManager, whose recovery point the user of the library has set.
[[noreturn]] static void jumpToRecoveryPoint(j_common_ptr object) {
    JpegErrorManager* manager = reinterpret_cast<JpegErrorManager*>(object->err);
    std::longjmp(manager->recovery, 1);
}

// The library's warnings (corrupt data it reads past) would go to the standard error stream;
// nothing is shown to the user, and a failure is the picture's flag.
static void keepQuiet(j_common_ptr) {}
}

jpeg_error_mgr* attachJpegErrorManager(JpegErrorManager& manager) {
    jpeg_error_mgr* library = jpeg_std_error(&manager.library);
    library->error_exit = jumpToRecoveryPoint;
    library->output_message = keepQuiet;
    return library;
}

} // namespace showsaver
