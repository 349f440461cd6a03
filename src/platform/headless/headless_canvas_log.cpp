#include "platform/headless/headless_canvas.h"

#include "platform/headless/headless.h"
#include "platform/headless/headless_log.h"

namespace showsaver {
namespace {

headless::OperationKind kindOf(software::OperationKind kind) {
    using Kind = software::OperationKind;
    switch (kind) {
    case Kind::Copy:
        return headless::OperationKind::Copy;
    case Kind::Fill:
        return headless::OperationKind::Fill;
    case Kind::Rows:
        return headless::OperationKind::Rows;
    case Kind::Line:
        return headless::OperationKind::Line;
    case Kind::SelectPalette:
        return headless::OperationKind::SelectPalette;
    case Kind::RealizePalette:
        return headless::OperationKind::RealizePalette;
    case Kind::GetWindowCanvas:
        return headless::OperationKind::GetWindowCanvas;
    case Kind::ReleaseWindowCanvas:
        return headless::OperationKind::ReleaseWindowCanvas;
    case Kind::Text:
        return headless::OperationKind::Text;
    case Kind::Present:
        break;
    }
    return headless::OperationKind::Present;
}

// Logs each drawing call with the virtual time at which it was made; drawing never moves the
// clock, so the time after the call is the time of the call.
class LoggingObserver final : public software::CanvasObserver {
  public:
    void canvasOperation(const software::CanvasOperation& drawn) override {
        // A run that keeps no log (a fuzz target's, a benchmark's) pays nothing for the record.
        if (!headless::operationsLogged())
            return;
        headless::Operation op;
        op.kind = kindOf(drawn.kind);
        op.time = headless::now();
        op.canvas = drawn.canvas;
        op.source = drawn.source;
        op.rect = drawn.rect;
        op.from = drawn.from;
        op.drawn = drawn.drawn;
        op.colour = drawn.colour;
        op.bitsPerPixel = drawn.bitsPerPixel;
        op.to = drawn.to;
        op.palette = drawn.palette;
        op.paletteRole = drawn.paletteRole;
        op.text = drawn.text;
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
