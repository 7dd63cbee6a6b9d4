#pragma once

#include <glib.h>

#include <utility>

namespace velmo {

// Owns one reference to a GVariant. Move-only.
class VariantRef {
public:
    VariantRef() = default;
    // Takes over a reference the caller owns (a "transfer full" return value).
    static VariantRef adopt(GVariant* variant) { return VariantRef(variant); }
    // Takes over a new, floating value; a value that is not floating gains a
    // reference of its own. Either way the owner holds what it may drop.
    static VariantRef sink(GVariant* variant) { return VariantRef(variant ? g_variant_ref_sink(variant) : nullptr); }
    // Adds a reference of its own.
    static VariantRef retain(GVariant* variant) { return VariantRef(variant ? g_variant_ref(variant) : nullptr); }

    VariantRef(VariantRef&& other) noexcept : m_variant(std::exchange(other.m_variant, nullptr)) {}
    VariantRef& operator=(VariantRef&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_variant = std::exchange(other.m_variant, nullptr);
        }
        return *this;
    }
    VariantRef(const VariantRef&) = delete;
    VariantRef& operator=(const VariantRef&) = delete;
    ~VariantRef() { reset(); }

    GVariant* get() const { return m_variant; }
    explicit operator bool() const { return m_variant != nullptr; }
    void reset()
    {
        if (auto* variant = std::exchange(m_variant, nullptr))
            g_variant_unref(variant);
    }

private:
    explicit VariantRef(GVariant* variant) : m_variant(variant) {}
    GVariant* m_variant = nullptr;
};

} // namespace velmo
