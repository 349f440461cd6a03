// Canvases of the headless backend: the software canvas (platform/software/software_canvas.h),
// whose drawing calls the operation log records with the virtual time (headless_log.h). The
// controls through which tests make canvases and look at their pixels are the software canvas's
// own, named here as well for the code that sets the headless system up.
#pragma once

#include "platform/software/software_canvas.h"

namespace showsaver::headless {

using software::canvasSize;
using software::createCanvas;
using software::defaultPalette;
using software::defaultPen;
using software::destroyCanvas;
using software::failNextPalette;
using software::forgetWindow;
using software::formatForDepth;
using software::LiveObjects;
using software::liveObjects;
using software::pixel;
using software::PixelFormat;
using software::Rgb;
using software::ScopedCanvas;
using software::screen;
using software::selectedPen;
using software::setPixel;
using software::setScreen;
using software::setStartScreen;
using software::setWindowClientSize;
using software::snapshot;
using software::storedValue;
using software::systemPalette;

// Puts the software canvas back to its start state with the operation log attached.
void resetCanvases();

} // namespace showsaver::headless
