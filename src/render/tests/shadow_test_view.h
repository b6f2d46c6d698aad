// The views the shadow tests hand through the renderer's view services:
// the renderer only passes them on, so any object will do.
#pragma once

class eView {};
