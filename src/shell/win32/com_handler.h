// A WebView2 event or completion handler made from a callable: a COM object
// answering IUnknown and the one handler interface, counting its references.
// And a minimal owning pointer for the interfaces the runtime hands us.
#pragma once

#include <atomic>
#include <utility>

#include "shell/win32/webview2.h"

namespace tarnholt::shell::win32 {

template <class Interface, class Fn, class Invoke = decltype(&Interface::Invoke)>
class ComHandler;

template <class Interface, class Fn, class A, class B>
class ComHandler<Interface, Fn, HRESULT (Interface::*)(A, B)> final : public Interface {
public:
    explicit ComHandler(Fn fn) : fn_(std::move(fn)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, Interface::kIid)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(A a, B b) override { return fn_(a, b); }

private:
    Fn fn_;
    std::atomic<ULONG> refs_{1};
};

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference the caller owns.
    explicit ComPtr(T* owned) : p_(owned) {}
    ComPtr(const ComPtr& other) : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr& operator=(ComPtr other) {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ComPtr() { Reset(); }
    void Reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T** Put() {
        Reset();
        return &p_;
    }
    // Another interface of the same object, or empty.
    template <class U>
    ComPtr<U> As() const {
        ComPtr<U> other;
        if (p_) p_->QueryInterface(U::kIid, reinterpret_cast<void**>(other.Put()));
        return other;
    }

private:
    T* p_ = nullptr;
};

// A new handler holding one reference, released once the runtime has its own.
template <class Interface, class Fn>
ComPtr<Interface> MakeHandler(Fn fn) {
    return ComPtr<Interface>(new ComHandler<Interface, Fn>(std::move(fn)));
}

}  // namespace tarnholt::shell::win32
