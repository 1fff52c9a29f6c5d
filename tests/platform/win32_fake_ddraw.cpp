// A stand-in ddraw.dll for testing the win32 screen under wine: its
// DirectDraw object records the calls made to it and refuses what the test
// asks it to refuse. Built as a DLL that exports DirectDrawCreate.
#include <windows.h>

#include <cstring>

#include "platform/win32_ddraw_api.h"
#include "tests/platform/win32_fake_ddraw.h"

namespace {

FakeDdrawState state;
uint32_t back_store[FAKE_SURFACE_WORDS];

HRESULT __stdcall object_create_surface(DdObject*, DdSurfaceDesc* desc, DdSurface** out, IUnknown*);
ULONG __stdcall object_release(DdObject*) { ++state.object_releases; return 0; }
HRESULT __stdcall object_restore_display_mode(DdObject*) { ++state.mode_restores; return 0; }
HRESULT __stdcall object_set_cooperative_level(DdObject*, HWND, DWORD flags) {
    state.last_cooperative_level = flags;
    return 0;
}
HRESULT __stdcall object_set_display_mode(DdObject*, DWORD w, DWORD h, DWORD bits) {
    state.mode_width = w;
    state.mode_height = h;
    state.mode_bits = bits;
    return state.refuse_mode ? E_FAIL : 0;
}

ULONG __stdcall surface_release(DdSurface*) { ++state.surface_releases; return 0; }
HRESULT __stdcall surface_flip(DdSurface*, DdSurface*, DWORD flags) {
    ++state.flips;
    state.last_flip_flags = flags;
    return 0;
}
DdSurface back_surface{};
HRESULT __stdcall surface_get_attached(DdSurface*, DdCaps* caps, DdSurface** out) {
    if (state.back_buffers == 0 || caps->caps != DDSCAPS_BACKBUFFER) return E_FAIL;
    *out = &back_surface;
    return 0;
}
HRESULT __stdcall surface_lock(DdSurface*, RECT* rect, DdSurfaceDesc* desc, DWORD flags, HANDLE) {
    ++state.locks;
    state.last_lock_flags = flags;
    state.lock_rect_null = rect == nullptr;
    state.lock_desc_size = desc->size;
    if (state.refuse_lock) return E_FAIL;
    desc->pitch = LONG(state.pitch_bytes);
    desc->surface = back_store;
    return 0;
}
HRESULT __stdcall surface_restore(DdSurface*) { ++state.restores; return 0; }
HRESULT __stdcall surface_unlock(DdSurface*, void* at) {
    ++state.unlocks;
    state.unlock_pointer_matches = at == back_store;
    return 0;
}

DdSurfaceVtbl surface_vtbl{};
DdSurface primary_surface{};
DdObjectVtbl object_vtbl{};
DdObject object{};

HRESULT __stdcall object_create_surface(DdObject*, DdSurfaceDesc* desc, DdSurface** out, IUnknown*) {
    FakeSurfaceRequest& r = state.requests[state.request_count < 4 ? state.request_count : 3];
    ++state.request_count;
    r.size = desc->size;
    r.flags = desc->flags;
    r.back_buffer_count = desc->back_buffer_count;
    r.caps = desc->caps.caps;
    const bool chain = (desc->flags & DDSD_BACKBUFFERCOUNT) != 0;
    if (chain && int(desc->back_buffer_count) > state.max_back_buffers) return E_FAIL;
    state.back_buffers = chain ? int(desc->back_buffer_count) : 0;
    *out = &primary_surface;
    return 0;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT __stdcall DirectDrawCreate(GUID* guid, DdObject** out,
                                                                    IUnknown* outer) {
    ++state.creates;
    state.create_guid_null = guid == nullptr;
    state.create_outer_null = outer == nullptr;
    object_vtbl.release = object_release;
    object_vtbl.create_surface = object_create_surface;
    object_vtbl.restore_display_mode = object_restore_display_mode;
    object_vtbl.set_cooperative_level = object_set_cooperative_level;
    object_vtbl.set_display_mode = object_set_display_mode;
    surface_vtbl.release = surface_release;
    surface_vtbl.flip = surface_flip;
    surface_vtbl.get_attached_surface = surface_get_attached;
    surface_vtbl.lock = surface_lock;
    surface_vtbl.restore = surface_restore;
    surface_vtbl.unlock = surface_unlock;
    object.vtbl = &object_vtbl;
    primary_surface.vtbl = &surface_vtbl;
    back_surface.vtbl = &surface_vtbl;
    *out = &object;
    return 0;
}

extern "C" __declspec(dllexport) FakeDdrawState* fake_ddraw_state() {
    return &state;
}

extern "C" __declspec(dllexport) uint32_t* fake_ddraw_back_store() {
    return back_store;
}
