// The error arrangement for every use of libjpeg: the library's standard error manager with its
// error exit replaced by a jump back to a recovery point that the using function sets.
//
// Use, inside one function that holds no objects with destructors across the jump:
//     JpegErrorManager errors;
//     cinfo.err = attachJpegErrorManager(errors);
//     if (setjmp(errors.recovery)) { ...release, destroy the library object, fail... }
// The library's warnings and messages keep its default handlers.
#pragma once

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

namespace showsaver {

struct JpegErrorManager {
    // First, so that the library's pointer to its error manager also points at the whole record.
    jpeg_error_mgr library;
    std::jmp_buf recovery;
};

// Fills `manager` with the library's defaults and installs the jumping error exit; returns the
// pointer to hand to the library object's `err` field.
jpeg_error_mgr* attachJpegErrorManager(JpegErrorManager& manager);

} // namespace showsaver
