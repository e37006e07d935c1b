#pragma once
// The process-wide claim of the installation: a named mutex that tells the launcher
// the game is running. On Windows the first successful claim creates it and the
// handle is kept until the library's teardown; on other systems there is no launcher
// to tell, and a claim succeeds without holding anything.

namespace drov {

// True when this process holds the claim (now or from an earlier call); false when
// another process holds it or the mutex cannot be created.
bool claim_windows_instance();

// Closes the held handle, if any; called at the library's scene-level teardown.
void release_windows_instance() noexcept;

}  // namespace drov
