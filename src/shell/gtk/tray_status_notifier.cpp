/*
 * Puts an icon with a menu on the desktop's tray over D-Bus. The picture is decoded and scaled
 * first; then start() exports the item, builds the menu, claims a bus name and watches for a
 * StatusNotifierWatcher, in that order. When one appears, the item polls its own menu path until
 * the menu is there, then registers its bus name. From then on the main loop serves property reads
 * from settings_ and pixmaps_, and passes clicks and menu choices to the callbacks in settings_.
 */
#include "shell/gtk/tray_status_notifier.h"
#include "shell/gtk/glib_holders.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace qelm::shell::gtk {
namespace {

constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* menu_path = "/StatusNotifierItem/Menu";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";

// GDBus turns away calls and property reads not declared here, so the two handlers below see only
// these names. A new property needs an entry here and an answer of the same type in
// on_get_property.
constexpr const char* item_interface_xml = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

void warn(const std::string& text) { std::fprintf(stderr, "qelm80z-launcher: %s\n", text.c_str()); }

// The picture in the sizes a tray host picks from, as ARGB32 rows in network
// byte order.
Result<VariantHolder> icon_pixmaps(std::span<const std::uint8_t> png) {
    GObjectHolder<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    ErrorHolder error;
    if (!loader) return fail("no PNG decoder");
    // The close tells the loader that the data is complete, and a truncated picture may be noticed
    // only then. A failed write skips it, so error is set at most once.
    bool decoded = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), error.out()) &&
                   gdk_pixbuf_loader_close(loader.get(), error.out());
    if (!decoded) return fail(error ? error.get()->message : "the tray icon picture cannot be decoded");
    GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader.get());  // the loader's own
    if (!picture) return fail("the tray icon picture cannot be decoded");
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    // A size that cannot be scaled or converted is left out; the others are still offered.
    for (int size : {16, 22, 24, 32, 48, 64, 128}) {
        GObjectHolder<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(picture, size, size, GDK_INTERP_BILINEAR));
        if (!scaled) continue;
        // FALSE means no colour is made transparent: existing alpha is kept, and a picture without
        // alpha becomes opaque. Either way a pixel now takes the four bytes that x * 4 below
        // relies on.
        GObjectHolder<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(scaled.get(), FALSE, 0, 0, 0));
        if (!rgba) continue;
        const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
        int stride = gdk_pixbuf_get_rowstride(rgba.get());
        std::vector<std::uint8_t> argb(static_cast<std::size_t>(size) * size * 4);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                // Source rows may be padded, hence stride; the target is packed. At size 16, the
                // pixel x = 1, y = 2 goes to byte (2 * 16 + 1) * 4 = 132 of 1024. The order
                // changes from R, G, B, A to A, R, G, B: 10, 20, 30, 255 becomes 255, 10, 20, 30.
                const guchar* p = pixels + y * stride + x * 4;
                std::uint8_t* q = argb.data() + (static_cast<std::size_t>(y) * size + x) * 4;
                q[0] = p[3];
                q[1] = p[0];
                q[2] = p[1];
                q[3] = p[2];
            }
        }
        // The new array copies the bytes, so argb may go at the end of the pass; "@" below hands
        // the floating value to the builder.
        GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
        g_variant_builder_add(&pixmaps, "(ii@ay)", size, size, data);
    }
    return VariantHolder(g_variant_ref_sink(g_variant_builder_end(&pixmaps)));
}

// GLib callbacks hold this object's address, so it must not move once start() has run. An id of 0
// means that its step was not reached or failed, which lets the destructor also clear up after a
// partial start().
class StatusNotifierItem : public TrayIcon {
public:
    explicit StatusNotifierItem(StatusNotifierSettings settings) : settings_(std::move(settings)) {}

    ~StatusNotifierItem() override {
        if (watch_id_) g_bus_unwatch_name(watch_id_);
        if (name_id_) g_bus_unown_name(name_id_);
        if (object_id_) g_dbus_connection_unregister_object(bus_.get(), object_id_);
    }

    Status start(VariantHolder pixmaps) {
        pixmaps_ = std::move(pixmaps);
        ErrorHolder error;
        bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
        if (!bus_) {
            // The launcher does not run without its tray icon.
            return fail(std::string("no session bus for the tray icon: ") +
                        (error ? error.get()->message : "the bus cannot be reached"));
        }
        Holder<GDBusNodeInfo, g_dbus_node_info_unref> node(g_dbus_node_info_new_for_xml(item_interface_xml, nullptr));
        static const GDBusInterfaceVTable vtable = {on_method_call, on_get_property, nullptr, {}};
        // The registration keeps its own reference to the interface description, so node may be
        // freed when start() returns. The table has no setter because the declared properties are
        // read-only.
        object_id_ = g_dbus_connection_register_object(bus_.get(), item_path, node.get()->interfaces[0], &vtable,
                                                       this, nullptr, error.out());
        if (!object_id_) return fail(error ? error.get()->message : "the tray icon cannot be exported");
        // The server must exist before set_menu is called, which otherwise only stores the list
        // and shows nothing.
        menu_server_.reset(dbusmenu_server_new(menu_path));
        Status menu = set_menu(settings_.menu);
        if (!menu) return menu;

        // The process id keeps running instances apart: process 4242 claims
        // org.kde.StatusNotifierItem-4242-1.
        bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
        name_id_ = g_bus_own_name_on_connection(bus_.get(), bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                                nullptr, nullptr, nullptr, nullptr);
        // Watching comes last because the callbacks for a watcher that is already running need the
        // bus name and the menu server.
        watch_id_ = g_bus_watch_name_on_connection(bus_.get(), watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                   on_watcher_appeared, on_watcher_vanished, this, nullptr);
        return {};
    }

    // Registered with the desktop's StatusNotifierWatcher, which has not gone since.
    bool hosted() const override { return hosted_; }

    // Replaces the whole menu: a new tree is built and then swapped in as the root. Parent and
    // server take their own references, so the local holders may drop theirs.
    Status set_menu(const std::vector<TrayItem>& items) override {
        if (!menu_server_) {
            settings_.menu = items;
            return {};
        }
        GObjectHolder<DbusmenuMenuitem> root(dbusmenu_menuitem_new());
        for (const TrayItem& item : items) {
            GObjectHolder<DbusmenuMenuitem> holder(dbusmenu_menuitem_new());
            DbusmenuMenuitem* entry = holder.get();
            if (item.separator) {
                dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_TYPE,
                                               DBUSMENU_CLIENT_TYPES_SEPARATOR);
            } else {
                dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_LABEL,
                                               menu_label_text(item.text).c_str());
                dbusmenu_menuitem_property_set_bool(entry, DBUSMENU_MENUITEM_PROP_ENABLED, item.enabled);
                // The entry owns a copy of the id and frees it along with itself, so the caller's
                // list need not outlive the menu. Separators get neither id nor handler.
                g_object_set_data_full(G_OBJECT(entry), "qelm-item-id", g_strdup(item.id.c_str()), g_free);
                g_signal_connect(entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item_activated),
                                 this);
            }
            dbusmenu_menuitem_child_append(root.get(), entry);
        }
        dbusmenu_server_set_root(menu_server_.get(), root.get());
        settings_.menu = items;
        return {};
    }

private:
    static void on_item_activated(DbusmenuMenuitem* entry, guint, gpointer self) {
        auto* item = static_cast<StatusNotifierItem*>(self);
        // An activation that still arrives for a disabled entry is dropped.
        if (!dbusmenu_menuitem_property_get_bool(entry, DBUSMENU_MENUITEM_PROP_ENABLED)) return;
        const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(entry), "qelm-item-id"));
        if (id && item->settings_.on_menu_choice) item->settings_.on_menu_choice(id);
    }

    static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                               GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
        auto* item = static_cast<StatusNotifierItem*>(self);
        TrayIconEvent event;
        bool report = true;
        if (g_strcmp0(method, "Activate") == 0) {
            event.button = MouseButton::left;
        } else if (g_strcmp0(method, "SecondaryActivate") == 0) {
            event.button = MouseButton::middle;
        } else if (g_strcmp0(method, "ContextMenu") == 0) {
            // The host shows the menu from the Menu property.
            event.button = MouseButton::right;
        } else {
            report = false;  // Scroll
        }
        // The reply goes out before the callback runs, so the host does not wait for what a click
        // sets off. Scroll needs a reply too; null stands for the empty result these methods
        // declare.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (report && item->settings_.on_icon_event) item->settings_.on_icon_event(event);
    }

    static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* name, GError**, gpointer self) {
        auto* item = static_cast<StatusNotifierItem*>(self);
        std::string_view property(name);
        // GDBus consumes the value a getter returns, so each use needs a fresh array. With no
        // children to infer it from, the element type must be given.
        auto no_pixmaps = [] { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); };
        if (property == "Category") return g_variant_new_string("ApplicationStatus");
        if (property == "Id") return g_variant_new_string(item->settings_.id.c_str());
        if (property == "Title") return g_variant_new_string(item->settings_.tooltip.c_str());
        if (property == "Status") return g_variant_new_string("Active");
        if (property == "WindowId") return g_variant_new_int32(0);
        // The reply uses up one reference, so one is added here to keep pixmaps_ valid for later
        // reads.
        if (property == "IconPixmap") return g_variant_ref(item->pixmaps_.get());
        if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") return no_pixmaps();
        if (property == "ToolTip")
            return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), item->settings_.tooltip.c_str(), "");
        if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
        if (property == "Menu") return g_variant_new_object_path(menu_path);
        return g_variant_new_string("");  // the icon names: the picture is given as pixmaps
    }

    static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
        auto* item = static_cast<StatusNotifierItem*>(self);
        item->watcher_seen_ = true;
        // Each appearance of a watcher gets the full number of checks again.
        item->menu_checks_ = 0;
        item->register_when_menu_exported();
    }

    // libdbusmenu exports the menu once its own bus lookup completes; a host
    // that reads the menu right after the registration must find it there.
    void register_when_menu_exported() {
        // Asks this process's own menu path over the bus. The call must be asynchronous: the
        // answer comes from the same main loop, which a blocking call would hold up.
        g_dbus_connection_call(bus_.get(), g_dbus_connection_get_unique_name(bus_.get()), menu_path,
                               "org.freedesktop.DBus.Introspectable", "Introspect", nullptr,
                               G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_menu_checked, this);
    }

    static void on_menu_checked(GObject* bus, GAsyncResult* result, gpointer self) {
        auto* item = static_cast<StatusNotifierItem*>(self);
        VariantHolder answer(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr));
        bool exported = false;
        if (answer) {
            const gchar* xml = nullptr;
            g_variant_get(answer.get(), "(&s)", &xml);
            // An answer alone proves nothing, since a path can be introspected before the menu is
            // there; the interface name must be in it.
            exported = xml && std::strstr(xml, "com.canonical.dbusmenu");
        }
        // Failed checks 1 to 99 are each followed by a 20 ms wait, about 99 * 20 = 1980 ms in all
        // besides the calls. The 100th failure falls through and registers the item even though no
        // menu was found.
        if (!exported && ++item->menu_checks_ < 100) {
            g_timeout_add(20, [](gpointer self) -> gboolean {
                static_cast<StatusNotifierItem*>(self)->register_when_menu_exported();
                return G_SOURCE_REMOVE;
            }, item);
            return;
        }
        g_dbus_connection_call(item->bus_.get(), watcher_name, "/StatusNotifierWatcher", watcher_name,
                               "RegisterStatusNotifierItem", g_variant_new("(s)", item->bus_name_.c_str()),
                               nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_registered, item);
    }

    static void on_registered(GObject* bus, GAsyncResult* result, gpointer self) {
        ErrorHolder error;
        VariantHolder answer(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
        // A refusal leaves hosted_ as it was and is not retried until a watcher next appears.
        if (error) warn(std::string("the tray host refused the tray icon: ") + error.get()->message);
        else static_cast<StatusNotifierItem*>(self)->hosted_ = true;
    }

    // Also called when the watch begins and nobody owns the name. Only then is the warning due,
    // and once: a watcher that was seen before and went away is no news, as its return registers
    // the item again.
    static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) {
        auto* item = static_cast<StatusNotifierItem*>(self);
        item->hosted_ = false;
        if (!item->watcher_seen_ && !item->warned_) {
            warn("no tray host on this desktop (no StatusNotifierWatcher); the tray icon appears when one starts");
            item->warned_ = true;
        }
    }

    StatusNotifierSettings settings_;
    // Released after the destructor has given the names and the object back.
    GObjectHolder<GDBusConnection> bus_;
    VariantHolder pixmaps_;
    GObjectHolder<DbusmenuServer> menu_server_;
    std::string bus_name_;
    guint object_id_ = 0, name_id_ = 0, watch_id_ = 0;
    bool watcher_seen_ = false, warned_ = false, hosted_ = false;
    int menu_checks_ = 0;
};

}  // namespace

// Doubles each underscore so that it is shown as a character: "save_as" becomes "save__as". An
// empty text stays empty.
std::string menu_label_text(std::string_view text) {
    std::string label;
    for (char c : text) {
        if (c == '_') label += '_';
        label += c;
    }
    return label;
}

// Decoding comes first, so a bad picture fails before the bus is touched, and icon_png is not read
// afterwards. If start() fails, destroying the item gives back whatever it had already taken.
Result<std::unique_ptr<TrayIcon>> create_status_notifier_item(StatusNotifierSettings settings) {
    auto pixmaps = icon_pixmaps(settings.icon_png);
    if (!pixmaps) return pass_on(pixmaps);
    auto item = std::make_unique<StatusNotifierItem>(std::move(settings));
    Status started = item->start(std::move(*pixmaps));
    if (!started) return pass_on(started);
    return std::unique_ptr<TrayIcon>(std::move(item));
}

}  // namespace qelm::shell::gtk
