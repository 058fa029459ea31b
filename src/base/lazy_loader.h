// A value computed on first use and shared by every caller, like a Go struct
// holding a sync.Once plus the value and error it produced; Reset swaps in a
// fresh sync.Once so the next use loads again.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/error.h"

namespace tarnholt::util {

// The loader may run again after Reset while an earlier load is still in
// flight, so it must be safe to call concurrently.
template <class T>
class LazyLoader {
public:
    explicit LazyLoader(std::function<Result<T>()> loader)
        : loader_(std::move(loader)), slot_(std::make_shared<Slot>()) {}

    LazyLoader(const LazyLoader&) = delete;
    LazyLoader& operator=(const LazyLoader&) = delete;

    // The first caller since construction or the last Reset runs the loader;
    // callers arriving meanwhile wait for it; later callers get the stored result.
    Result<T> Value() {
        std::shared_ptr<Slot> slot;
        {
            std::lock_guard lock(mu_);
            slot = slot_;
        }
        // A load in flight across a Reset fills its own slot, which its
        // waiters keep alive; the new slot starts empty.
        std::call_once(slot->once, [&] { slot->result.emplace(Load()); });
        return *slot->result;
    }

    // Forgets the stored result; the next Value runs the loader again.
    void Reset() {
        auto fresh = std::make_shared<Slot>();
        std::lock_guard lock(mu_);
        slot_.swap(fresh);
    }

private:
    struct Slot {
        std::once_flag once;
        std::optional<Result<T>> result;
    };

    Result<T> Load() const {
        try {
            return loader_();
        } catch (const std::exception& e) {
            return Fail(Errorf("load failed: {}", e.what()));
        } catch (...) {
            return Fail("load failed: unknown exception");
        }
    }

    const std::function<Result<T>()> loader_;
    std::mutex mu_;
    std::shared_ptr<Slot> slot_;
};

}  // namespace tarnholt::util
