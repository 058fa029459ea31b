// How the fake's COM objects are laid out: each is a vtable pointer followed by
// a little bookkeeping, and each vtable is an array of function pointers built
// from a slot table in slots.h. Every slot the fake does not implement is a stub
// that records "unexpected slot N (method) of interface X" and fails with
// E_NOTIMPL, so a client whose declarations are off by a slot lands somewhere
// that says so instead of in a neighbouring method.
#pragma once

#include <windows.h>

#include <array>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

// The stubs take only the object pointer whatever the method's parameters:
// sound with the x64 convention, where the caller owns the argument area.
static_assert(sizeof(void*) == 8, "the fake runtime is x64 only");

namespace fake_webview2 {

using Fn = void (*)();

template <class F>
Fn AsSlot(F f) {
    return reinterpret_cast<Fn>(f);
}

struct Session;

struct ObjType {
    std::string_view name;
    const Fn* vtbl;
    const GUID* iids;  // what QueryInterface answers besides IUnknown
    size_t iid_count;
};

// Every fake object. The vtable pointer comes first, where the client reads it.
struct ComObj {
    const Fn* vtbl;
    const ObjType* type;
    LONG refs;
    Session* session;
    void* data;  // the object's own state; lives as long as the process
};

void NoteUnexpected(ComObj* self, std::string text);

template <class Slots, int Slot>
HRESULT STDMETHODCALLTYPE UnexpectedSlot(ComObj* self) {
    NoteUnexpected(self, std::string(Slots::kName) + " slot " + std::to_string(Slot) + " (" +
                             std::string(Slots::kMethods[Slot]) + ") called");
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE QueryInterfaceSlot(ComObj* self, REFIID riid, void** out);
ULONG STDMETHODCALLTYPE AddRefSlot(ComObj* self);
ULONG STDMETHODCALLTYPE ReleaseSlot(ComObj* self);

struct SlotFn {
    int slot;
    Fn fn;
};

template <class Slots, size_t... I>
std::array<Fn, sizeof...(I)> StubRow(std::index_sequence<I...>) {
    return {AsSlot(&UnexpectedSlot<Slots, static_cast<int>(I)>)...};
}

// The vtable for one slot table: IUnknown's three, the given implementations,
// stubs everywhere else. A slot given twice or outside the table is a fault in
// the fake itself, so it stops at once.
template <class Slots>
std::array<Fn, Slots::kMethods.size()> MakeVtable(std::span<const SlotFn> implemented) {
    constexpr size_t kCount = Slots::kMethods.size();
    const auto stubs = StubRow<Slots>(std::make_index_sequence<kCount>{});
    auto table = stubs;
    table[0] = AsSlot(&QueryInterfaceSlot);
    table[1] = AsSlot(&AddRefSlot);
    table[2] = AsSlot(&ReleaseSlot);
    for (const auto& [slot, fn] : implemented) {
        if (slot < 3 || slot >= static_cast<int>(kCount) || table[slot] != stubs[slot])
            std::abort();
        table[slot] = fn;
    }
    return table;
}

template <class Slots>
std::array<Fn, Slots::kMethods.size()> MakeVtable(std::initializer_list<SlotFn> implemented) {
    return MakeVtable<Slots>(std::span<const SlotFn>(implemented.begin(), implemented.size()));
}

ComObj* NewObject(const ObjType& type, Session& session, void* data);

// Calls slot `slot` of one of the client's objects (its handlers), whose
// methods all return HRESULT.
template <class... A>
HRESULT CallClient(IUnknown* obj, int slot, A... args) {
    using F = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, A...);
    const Fn* vtbl = *reinterpret_cast<const Fn* const*>(obj);
    return reinterpret_cast<F>(vtbl[slot])(obj, args...);
}

}  // namespace fake_webview2
