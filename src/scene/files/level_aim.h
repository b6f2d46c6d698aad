// Where the main camera looks when a level is opened for editing: from above
// the south edge of its terrain (35 % of its depth beyond it, as high as half
// its larger side), at its middle on the ground. A level without terrain
// leaves the camera as it was. Main thread only.
#pragma once

namespace Scene {

void AimAtLevel();

}  // namespace Scene
