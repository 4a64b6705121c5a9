// The holder that disconnects its handlers before it drops its reference.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "shell/gtk/glib_holders.h"

namespace qelm::shell::gtk {
namespace {

// Adds one to the int given as the handler's user data, so that each connection keeps its own
// count.
void count(GSimpleAction*, GVariant*, gpointer calls) { ++*static_cast<int*>(calls); }

TEST(ConnectedHolder, DisconnectsItsOwnHandlersBeforeReleasing) {
    GSimpleAction* action = g_simple_action_new("act", nullptr);
    g_object_ref(action);  // the test's own reference outlives the holder's
    int held_calls = 0;
    int other_calls = 0;
    {
        ConnectedHolder<GSimpleAction> holder(action);
        holder.connect("activate", G_CALLBACK(count), &held_calls);
        g_signal_connect(action, "activate", G_CALLBACK(count), &other_calls);
        g_action_activate(G_ACTION(action), nullptr);
    }
    // Inside the block both counters reached 1. The holder is gone now, so only other_calls goes
    // on, to 2.
    g_action_activate(G_ACTION(action), nullptr);
    EXPECT_EQ(held_calls, 1);
    EXPECT_EQ(other_calls, 2);  // handlers connected elsewhere stay
    g_object_unref(action);
}

TEST(ConnectedHolder, ReleasesItsReferenceAndToleratesHandlersGoneBefore) {
    GSimpleAction* action = g_simple_action_new("act", nullptr);
    bool finalized = false;
    // A weak reference does not keep the action alive. Its callback runs when the action is
    // disposed of, which shows that the holder had the last reference.
    g_object_weak_ref(G_OBJECT(action), [](gpointer gone, GObject*) { *static_cast<bool*>(gone) = true; }, &finalized);
    ConnectedHolder<GSimpleAction> holder(action);
    int calls = 0;
    holder.connect("activate", G_CALLBACK(count), &calls);
    // Removes the handler without the holder's knowledge, found by its data pointer. The reset
    // below then meets a handler that is no longer connected, for which a plain
    // g_signal_handler_disconnect would log a warning.
    g_signal_handlers_disconnect_by_data(action, &calls);
    holder.reset();
    EXPECT_TRUE(finalized);
    EXPECT_FALSE(holder);
}

}  // namespace
}  // namespace qelm::shell::gtk
