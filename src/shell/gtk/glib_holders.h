// Owners of GLib and GObject resources for the length of a scope or the
// life of an object: each holder releases what it holds once, with the
// function that belongs to it.
//   GObjectHolder<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(...));
//   ErrorHolder error;  call(..., error.out());
#pragma once

#include <glib-object.h>

#include <utility>
#include <vector>

namespace qelm::shell::gtk {

template <class T, auto Release>
class Holder {
public:
    Holder() = default;
    // Takes over one reference (or the whole allocation); nullptr holds nothing.
    explicit Holder(T* held) : held_(held) {}
    ~Holder() { reset(); }
    Holder(Holder&& other) noexcept : held_(other.take()) {}
    Holder& operator=(Holder&& other) noexcept {
        if (this != &other) reset(other.take());
        return *this;
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    T* get() const { return held_; }
    explicit operator bool() const { return held_ != nullptr; }
    // Gives up the resource without releasing it.
    [[nodiscard]] T* take() { return std::exchange(held_, nullptr); }
    void reset(T* held = nullptr) {
        if (T* old = std::exchange(held_, held)) Release(old);
    }
    // For functions that hand out a resource through a pointer argument;
    // whatever was held is released first.
    T** out() {
        reset();
        return &held_;
    }

private:
    T* held_ = nullptr;
};

template <class T>
using GObjectHolder = Holder<T, g_object_unref>;
using BytesHolder = Holder<GBytes, g_bytes_unref>;
using ErrorHolder = Holder<GError, g_error_free>;
using CharsHolder = Holder<char, g_free>;
using StrvHolder = Holder<char*, g_strfreev>;
using VariantHolder = Holder<GVariant, g_variant_unref>;

// One reference to a GObject together with the signal handlers connected
// through the holder: those are disconnected first, then the reference is
// dropped, so no handler of the owner runs while the owner goes away.
//   ConnectedHolder<GtkWindow> window(...);  window.connect("destroy", G_CALLBACK(on_destroy), this);
template <class T>
class ConnectedHolder {
public:
    ConnectedHolder() = default;
    // Takes over one reference; nullptr holds nothing.
    explicit ConnectedHolder(T* held) : held_(held) {}
    ~ConnectedHolder() { reset(); }
    ConnectedHolder(const ConnectedHolder&) = delete;
    ConnectedHolder& operator=(const ConnectedHolder&) = delete;

    T* get() const { return held_.get(); }
    explicit operator bool() const { return bool(held_); }
    void connect(const char* signal, GCallback callback, gpointer data) {
        handlers_.push_back(g_signal_connect(held_.get(), signal, callback, data));
    }
    void reset(T* held = nullptr) {
        for (gulong handler : handlers_)
            if (g_signal_handler_is_connected(held_.get(), handler)) g_signal_handler_disconnect(held_.get(), handler);
        handlers_.clear();
        held_.reset(held);
    }

private:
    GObjectHolder<T> held_;
    std::vector<gulong> handlers_;
};

}  // namespace qelm::shell::gtk
