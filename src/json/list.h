// List<T>: a list that keeps Go's nil-versus-empty distinction, for members
// that Go writes as null until something was put in them. It is nil until it
// gets an element or is read from a JSON list (even []); once it has held an
// element it stays non-nil when emptied again (written as []). Reading null
// makes it nil again.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "json/codec.h"

namespace tarnholt::json {

template <class T>
class List {
public:
    using value_type = T;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    List() = default;  // nil
    List(std::initializer_list<T> items) : items_(items), nil_(false) {}
    explicit List(std::vector<T> items) : items_(std::move(items)), nil_(false) {}
    // Empty but not nil: Go's []T{}.
    static List MakeEmpty() {
        List list;
        list.nil_ = false;
        return list;
    }

    bool IsNil() const { return nil_ && items_.empty(); }
    // Back to nil (Go's `list = nil`).
    void Reset() {
        items_.clear();
        nil_ = true;
    }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    T& operator[](std::size_t i) { return items_[i]; }
    const T& operator[](std::size_t i) const { return items_[i]; }
    T& front() { return items_.front(); }
    const T& front() const { return items_.front(); }
    T& back() { return items_.back(); }
    const T& back() const { return items_.back(); }
    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

    void push_back(const T& item) {
        items_.push_back(item);
        nil_ = false;
    }
    void push_back(T&& item) {
        items_.push_back(std::move(item));
        nil_ = false;
    }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        nil_ = false;
        return items_.emplace_back(std::forward<Args>(args)...);
    }
    void reserve(std::size_t n) { items_.reserve(n); }
    iterator erase(const_iterator pos) {
        Held();
        return items_.erase(pos);
    }
    iterator erase(const_iterator first, const_iterator last) {
        Held();
        return items_.erase(first, last);
    }
    // Removes the elements; a list that was not nil stays non-nil.
    void clear() {
        Held();
        items_.clear();
    }
    template <class Pred>
    friend std::size_t EraseIf(List& list, Pred pred) {
        list.Held();
        return std::erase_if(list.items_, std::move(pred));
    }

    // The elements themselves, e.g. for sorting. An element added here counts
    // as held once a List operation has seen it (or while it is present).
    std::vector<T>& Items() { return items_; }
    const std::vector<T>& Items() const { return items_; }

    friend bool operator==(const List& a, const List& b) {
        return a.IsNil() == b.IsNil() && a.items_ == b.items_;
    }

private:
    void Held() {
        if (!items_.empty()) nil_ = false;
    }

    std::vector<T> items_;
    bool nil_ = true;
};

template <class T>
struct Codec<List<T>> {
    static Status Write(Writer& w, const List<T>& v) {
        if (v.IsNil()) {
            w.Null();
            return {};
        }
        return detail::WriteElements(w, v.Items());
    }
    static Status Read(const Value& j, List<T>& out, ReadContext& ctx) {
        if (j.IsNull()) {
            out.Reset();
        } else if (!j.IsArray()) {
            ctx.TypeMismatch(j, TypeName());
        } else {
            if (out.IsNil()) out = List<T>::MakeEmpty();
            return detail::ReadElements(j, out.Items(), ctx);
        }
        return {};
    }
    static bool IsEmpty(const List<T>& v) { return v.empty(); }
    static std::string TypeName() { return "[]" + TypeNameOf<T>(); }
};

}  // namespace tarnholt::json
