#include "platform/headless/headless_canvas.h"

#include "platform/headless/headless.h"
#include "platform/headless/headless_log.h"

namespace showsaver {
namespace {

// Logs each drawing call with the virtual time at which it was made; drawing never moves the
// clock, so the time after the call is the time of the call.
class LoggingObserver final : public software::CanvasObserver {
  public:
    void canvasOperation(const software::CanvasOperation& drawn) override {
        headless::Operation op;
        static_cast<software::CanvasOperation&>(op) = drawn;
        op.time = headless::now();
        headless::logOperation(op);
    }
};

LoggingObserver& loggingObserver() {
    static LoggingObserver observer;
    return observer;
}

// Attached from the start, so that drawing before the first reset is logged as well.
const bool attached = (software::setCanvasObserver(&loggingObserver()), true);

} // namespace

void headless::resetCanvases() {
    (void)attached;
    software::setCanvasObserver(&loggingObserver());
    software::resetCanvases();
}

} // namespace showsaver
