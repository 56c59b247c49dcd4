#pragma once

#include "Tivor/Kpi/Scopes.h"
#include "kext/communication.h"

#include <cstdint>
#include <functional>

inline constexpr const char* KextVersion = "1.0.0d1";

int tivor_start();
int tivor_stop();
int VnodeScopeListener(Tivor::Kpi::Context& context, uint32_t action, Tivor::Kpi::Vnode& vnode);
int FileScopeListener(Tivor::Kpi::Context& context, uint32_t action, Tivor::Kpi::Vnode* vnode, const char* first,
                      const char* second, uint32_t flags);
// knownOnly: a cached allow or ResultAskLater, never a request (Tivor::Kpi::VnodeKnownOnly).
int ServiceRequest(uint32_t profile, Tivor::Kpi::Context& context, Tivor::Kpi::Vnode& vnode, bool knownOnly = false);
// kept: set when the answer is an allow the service gave and let be cached.
int doRequest(avpm_request* request, bool* kept = nullptr);

// The next request id: 1, 2, ... 0xFFFFFF, 0, 1, ...; fits 24 bits so bit 24 stays free.
uint32_t generate_id();
// Tests set where the generator stands.
void kext_set_last_id(uint32_t id);
// A counter by type (0-4): 0 all, 1 dropped, 2 timed out.
uint32_t kext_counter(int array, uint32_t type);
