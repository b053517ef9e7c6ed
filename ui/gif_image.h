// Reads a GIF file (87a or 89a) into a bitmap: the first image of the file, drawn on a canvas
// of the file's screen size; transparent pixels (graphic control extension) get alpha 0.
// Every length and code is checked: a damaged file gives nullopt, never a read past the data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "ui/window_manager.h"

namespace zorvex::platform::ui {

std::optional<Bitmap> DecodeGif(std::span<const uint8_t> file);

}  // namespace zorvex::platform::ui
