/*
 * Checks the owners of file descriptors, GObject references, variants, signal handlers and main
 * loop sources. Each test moves a resource between owners, also into the same owner, and asks the
 * kernel or GLib whether it still lives. Two mistakes are looked for: a release that comes too
 * early or twice, and one that never comes.
 */
#include "base/GObjectRef.h"
#include "base/OwnedFd.h"
#include "base/SignalConnection.h"
#include "base/SourceId.h"
#include "base/VariantRef.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace velmo {
namespace {

// EBADF alone means closed; any other error still counts as open. The answer is about the number,
// not the file: a later open may get the same number again, so ask before opening anything more.
bool is_open(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// A failed open is recorded but does not end the test; the caller goes on with the negative
// number.
int open_null()
{
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        ADD_FAILURE() << "/dev/null cannot be opened";
    return fd;
}

TEST(OwnedFd, ClosesExactlyWhatItOwns)
{
    const int first = open_null();
    const int second = open_null();
    {
        OwnedFd a(first);
        OwnedFd b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(b.get(), first);

        OwnedFd c(second);
        c = std::move(b); // lets go of `second`, takes `first`
        EXPECT_FALSE(is_open(second));
        EXPECT_TRUE(is_open(first));

        // Compilers warn about a plain `c = std::move(c)`; through the alias the same self-move
        // goes unremarked.
        auto& same = c;
        c = std::move(same);
        EXPECT_TRUE(is_open(first)) << "moving into itself closed the descriptor";
        EXPECT_EQ(c.get(), first);
    }
    EXPECT_FALSE(is_open(first));

    const int third = open_null();
    const int fourth = open_null();
    OwnedFd d(third);
    d.reset(fourth);
    EXPECT_FALSE(is_open(third));
    EXPECT_EQ(d.get(), fourth);
    d.reset();
    EXPECT_FALSE(is_open(fourth));
    EXPECT_FALSE(d);
}

// A plain GObject and a pointer that GLib clears when it is finalised.
struct Watched {
    // The reference from g_object_new is not dropped by this struct: the test hands it to an owner
    // or unrefs it itself.
    GObject* object = static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr));
    gpointer alive = object;
    Watched() { g_object_add_weak_pointer(object, &alive); }
    // GLib keeps the address of `alive`, so it must be withdrawn while the object lives, or GLib
    // would later write into a dead struct. Once the object is gone `alive` is null and nothing is
    // left to withdraw.
    ~Watched()
    {
        if (alive)
            g_object_remove_weak_pointer(object, &alive);
    }
};

TEST(GObjectRef, HoldsOneReferenceAcrossMoves)
{
    Watched watched;
    {
        // Adopting takes over the reference from g_object_new and retaining adds one, hence 1 + 1
        // = 2.
        auto a = GObjectRef<GObject>::adopt(watched.object);
        auto b = GObjectRef<GObject>::retain(watched.object);
        EXPECT_EQ(watched.object->ref_count, 2u);

        GObjectRef<GObject> c(std::move(a));
        EXPECT_FALSE(a);
        auto& same = c;
        c = std::move(same);
        EXPECT_EQ(watched.object->ref_count, 2u) << "moving into itself dropped a reference";

        b = std::move(c); // b's own reference goes, c's comes
        EXPECT_EQ(watched.object->ref_count, 1u);
        // Drops the last reference, which clears `alive`; the second reset finds an empty owner
        // and must not unref again.
        b.reset();
        EXPECT_EQ(watched.alive, nullptr);
        b.reset();
    }
}

// A new (floating) value whose bytes tell when the value is freed.
struct WatchedVariant {
    bool freed = false;
    // GLib holds the address of `freed` until the value goes, so the struct must outlive the value
    // and stay in place.
    GVariant* variant = g_variant_new_from_data(G_VARIANT_TYPE_BYTE, "x", 1, TRUE, on_freed, &freed);
    static void on_freed(gpointer freed) { *static_cast<bool*>(freed) = true; }
};

TEST(VariantRef, DropsTheLastReferenceOnceWhereverItIsMoved)
{
    WatchedVariant watched;
    {
        auto a = VariantRef::sink(watched.variant); // takes the floating reference itself
        EXPECT_FALSE(g_variant_is_floating(a.get()));
        auto b = VariantRef::retain(a.get());

        VariantRef c(std::move(a));
        EXPECT_FALSE(a);
        auto& same = c;
        c = std::move(same);
        EXPECT_EQ(c.get(), watched.variant) << "moving into itself let go of the value";

        b = std::move(c);                   // b's own reference goes, c's comes
        // `b` holds one reference and this adds another, so resetting `b` leaves the value alive
        // and resetting `d` frees it.
        auto d = VariantRef::sink(b.get()); // no longer floating: a reference of its own
        b.reset();
        EXPECT_FALSE(watched.freed);
        d.reset();
        EXPECT_TRUE(watched.freed);
        d.reset();
    }

    WatchedVariant adopted;
    {
        // g_variant_ref_sink has already made the floating reference a full one. Had adopting
        // added another, the value would survive the scope.
        auto owned = VariantRef::adopt(g_variant_ref_sink(adopted.variant));
        EXPECT_FALSE(adopted.freed);
    }
    EXPECT_TRUE(adopted.freed);

    EXPECT_FALSE(VariantRef::sink(nullptr));
    EXPECT_FALSE(VariantRef::retain(nullptr));
}

void ignore_notify(GObject*, GParamSpec*, gpointer) {}

gulong connect_notify(GObject* object)
{
    return g_signal_connect(object, "notify", G_CALLBACK(ignore_notify), nullptr);
}

TEST(SignalConnection, DisconnectsOnceWhereverItIsMoved)
{
    // A handler disconnected twice, or on a finalised object, would log a
    // critical; here that ends the test.
    g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
    Watched watched;
    const gulong first = connect_notify(watched.object);
    const gulong second = connect_notify(watched.object);
    {
        SignalConnection a(watched.object, first);
        SignalConnection b(watched.object, second);
        {
            // `a` is still in scope when `moved` disconnects, so its own destructor must not
            // disconnect the same handler again.
            SignalConnection moved(std::move(a));
        }
        EXPECT_FALSE(g_signal_handler_is_connected(watched.object, first));

        SignalConnection c;
        c = std::move(b);
        auto& same = c;
        c = std::move(same);
        EXPECT_TRUE(g_signal_handler_is_connected(watched.object, second));
    }
    EXPECT_FALSE(g_signal_handler_is_connected(watched.object, second));

    // The object goes first: the connection, moved since, must know.
    SignalConnection outlives(watched.object, connect_notify(watched.object));
    SignalConnection holder(std::move(outlives));
    // Drops the last reference, and the handler vanishes with the object. The disconnect below
    // must then leave GLib alone, or the critical it logs ends the test.
    g_object_unref(watched.object);
    EXPECT_EQ(watched.alive, nullptr);
    holder.disconnect();
}

bool source_exists(guint id)
{
    // A null context is the default one, which is where g_idle_add puts its sources.
    return g_main_context_find_source_by_id(nullptr, id) != nullptr;
}

guint add_idle()
{
    return g_idle_add([](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
}

TEST(SourceId, RemovesWhatItOwnsAndNotWhatEndedItself)
{
    const guint first = add_idle();
    const guint second = add_idle();
    {
        SourceId a(first);
        SourceId b(std::move(a));
        EXPECT_FALSE(a);
        b.reset(second); // lets go of `first`
        EXPECT_FALSE(source_exists(first));
        EXPECT_TRUE(source_exists(second));
    }
    EXPECT_FALSE(source_exists(second));

    // A source that ended itself is not removed again.
    const guint third = add_idle();
    SourceId c(third);
    // Ends the source without telling its owner, as a callback returning G_SOURCE_REMOVE would.
    // `release` then forgets the id; removing it a second time would make GLib log a critical.
    g_source_remove(third);
    c.release();
    EXPECT_FALSE(c);
}

} // namespace
} // namespace velmo
