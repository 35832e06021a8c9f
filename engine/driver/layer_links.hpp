#pragma once
// The session start's registration of the higher subsystems' routines with the lower ones that must
// call them (FrameLink, ModelLink): a lower layer never includes a higher layer's header.
namespace tirmex {

void ConnectEngineLayers();

}  // namespace tirmex
