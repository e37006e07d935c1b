/*
 * Keeps the mutex handle in one file-level variable, so repeated claims in a process succeed
 * without creating anything and release can be called at any time.
 */
#include "instance_claim.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace drov {

#if defined(_WIN32)

namespace {
// The one process-wide resource of the library.
HANDLE installation_mutex = nullptr;
}  // namespace

bool claim_windows_instance() {
    if (installation_mutex != nullptr) return true;
    HANDLE handle = CreateMutexW(nullptr, FALSE, L"Local\\Tarnwick.Drov.Installation");
    if (handle == nullptr) return false;
    // CreateMutexW also returns a valid handle when the name already exists, so the last error
    // must be read before another API call changes it. The surplus handle is closed, or it would
    // keep the name alive.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(handle);
        return false;
    }
    installation_mutex = handle;
    return true;
}

void release_windows_instance() noexcept {
    if (installation_mutex == nullptr) return;
    CloseHandle(installation_mutex);
    installation_mutex = nullptr;
}

#else

bool claim_windows_instance() { return true; }

void release_windows_instance() noexcept {}

#endif

}  // namespace drov
