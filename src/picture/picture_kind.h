// The kinds of picture a show holds; a new kind is a new value here and a new branch in
// Picture::load.
#pragma once

namespace showsaver {

enum class PictureKind { Jpeg, Png };

} // namespace showsaver
