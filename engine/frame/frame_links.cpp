#include "engine/frame/frame_links.hpp"

namespace tirmex {

FrameLinks FrameLink;

}  // namespace tirmex
