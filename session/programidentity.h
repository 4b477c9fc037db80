// The names the program runs under: the settings store both the window and korvent-serve
// open, and the version --version and the About dialog show.
#pragma once

namespace ProgramIdentity {

// Names the running application; call it once the application object exists.
void apply();

} // namespace ProgramIdentity
