// The applet's GIF images, compiled in (made by make_images.py, embedded by the build).
#pragma once

#include <cstdint>
#include <vector>

namespace zorvex::resources::applet {

extern const std::vector<uint8_t> kHeader96Gif;   // image 10000, 240 x 40
extern const std::vector<uint8_t> kHeader192Gif;  // image 11000, 480 x 80
extern const std::vector<uint8_t> kIconGif;       // icon 120, 32 x 32
extern const std::vector<uint8_t> kAbout96Gif;    // image 135, 80 x 80
extern const std::vector<uint8_t> kAbout192Gif;   // image 1135, 160 x 160

}  // namespace zorvex::resources::applet
