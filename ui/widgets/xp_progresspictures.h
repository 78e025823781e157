#pragma once

#include <QImage>
#include <array>

// The stored pictures of the progress bar, drawn at run time: eight block sets, the blank
// block and the frame.
namespace ProgressPictures {
constexpr int BLOCK_WIDTH = 8;   // pixels
constexpr int BLOCK_HEIGHT = 10; // pixels
constexpr int FRAME_WIDTH = 59;  // pixels
constexpr int FRAME_HEIGHT = 13; // pixels
constexpr int LOOK_COUNT = 8;

// Pictures 0, 1 and 2 of a set: 2 is the full-colour block, 1 and 0 lighter copies.
using Set = std::array<QImage, 3>;

Set master();
Set blue();
Set bluemet();
Set goldmet();
Set grmet();
Set greymet();
Set orangemet();
Set redmet();
// The set of a look 0 to 7, in the order above.
Set ForLook(int look);

// White block used to clear.
QImage blank();
// Grey frame with softened corners, white inside.
QImage img();
} // namespace ProgressPictures
