// Desktop notices on Linux: org.freedesktop.Notifications on the session
// bus.  Without a session bus (DBUS_SESSION_BUS_ADDRESS unset, nothing
// listening) or without a notification server there are none, and nothing
// is started to provide them.  A notice opens its report when the server
// offers actions and the user picks it.
#include <dbus/dbus.h>

#include <cstdlib>
#include <map>

#include "app/desktop_notices.h"
#include "textutil/codepage.h"

namespace pelko {

namespace {

const char kService[] = "org.freedesktop.Notifications";
const char kPath[] = "/org/freedesktop/Notifications";
const char kInterface[] = "org.freedesktop.Notifications";
constexpr int kCallTimeoutMs = 1000;

// Servers may read the body as markup.
std::string BodyText(const Text& text) {
    std::string out;
    for (char c : AnsiToUtf8(text)) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

class DbusNotices : public DesktopNotices {
public:
    explicit DbusNotices(std::function<bool(const Text&)> open) : open_(std::move(open)) { Connect(); }
    ~DbusNotices() override {
        if (bus_) {
            dbus_connection_close(bus_);
            dbus_connection_unref(bus_);
        }
    }

    void Show(const DesktopNotice& notice) override {
        if (!bus_) return;
        DBusMessage* call = dbus_message_new_method_call(kService, kPath, kInterface, "Notify");
        if (!call) return;
        const char* app = "pelko-monitor";
        dbus_uint32_t replaces = 0;
        const char* icon = "pelko-monitor";
        const std::string summary = AnsiToUtf8(notice.title), body = BodyText(notice.body);
        const char* s = summary.c_str();
        const char* b = body.c_str();
        dbus_int32_t timeout = -1;
        DBusMessageIter args, array, dict;
        dbus_message_iter_init_append(call, &args);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &app);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &icon);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &s);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &b);
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &array);
        const std::string openCaption = AnsiToUtf8("打开");
        if (actions_ && !notice.link.empty()) {
            const char* key = "default";
            const char* caption = openCaption.c_str();
            dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &key);
            dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &caption);
        }
        dbus_message_iter_close_container(&args, &array);
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
        dbus_message_iter_close_container(&args, &dict);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &timeout);

        DBusError error;
        dbus_error_init(&error);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus_, call, kCallTimeoutMs, &error);
        dbus_message_unref(call);
        if (!reply) {
            dbus_error_free(&error);
            return;
        }
        dbus_uint32_t id = 0;
        if (dbus_message_get_args(reply, &error, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID) && !notice.link.empty())
            links_[id] = notice.link;
        dbus_error_free(&error);
        dbus_message_unref(reply);
    }

    void Poll() override {
        if (!bus_) return;
        dbus_connection_read_write(bus_, 0);
        while (DBusMessage* m = dbus_connection_pop_message(bus_)) {
            dbus_uint32_t id = 0;
            const char* key = nullptr;
            if (dbus_message_is_signal(m, kInterface, "ActionInvoked") &&
                dbus_message_get_args(m, nullptr, DBUS_TYPE_UINT32, &id, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID)) {
                auto it = links_.find(id);
                if (it != links_.end() && open_) open_(it->second);
            } else if (dbus_message_is_signal(m, kInterface, "NotificationClosed") &&
                       dbus_message_get_args(m, nullptr, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID)) {
                links_.erase(id);
            }
            dbus_message_unref(m);
        }
    }

private:
    // The session bus named in the environment, and only that: libdbus would
    // otherwise start a bus of its own through X11.
    void Connect() {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!address || !*address) return;
        DBusError error;
        dbus_error_init(&error);
        bus_ = dbus_connection_open_private(address, &error);
        if (bus_ && !dbus_bus_register(bus_, &error)) {
            dbus_connection_close(bus_);
            dbus_connection_unref(bus_);
            bus_ = nullptr;
        }
        dbus_error_free(&error);
        if (!bus_) return;
        dbus_connection_set_exit_on_disconnect(bus_, FALSE);
        if (!ReadCapabilities()) {
            // No notification server: nothing to show notices with.
            dbus_connection_close(bus_);
            dbus_connection_unref(bus_);
            bus_ = nullptr;
            return;
        }
        dbus_bus_add_match(bus_, "type='signal',interface='org.freedesktop.Notifications'", nullptr);
    }

    bool ReadCapabilities() {
        DBusMessage* call = dbus_message_new_method_call(kService, kPath, kInterface, "GetCapabilities");
        if (!call) return false;
        DBusError error;
        dbus_error_init(&error);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus_, call, kCallTimeoutMs, &error);
        dbus_message_unref(call);
        dbus_error_free(&error);
        if (!reply) return false;
        DBusMessageIter args, array;
        if (dbus_message_iter_init(reply, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_ARRAY) {
            dbus_message_iter_recurse(&args, &array);
            while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRING) {
                const char* cap = nullptr;
                dbus_message_iter_get_basic(&array, &cap);
                if (cap && std::string(cap) == "actions") actions_ = true;
                dbus_message_iter_next(&array);
            }
        }
        dbus_message_unref(reply);
        return true;
    }

    std::function<bool(const Text&)> open_;
    DBusConnection* bus_ = nullptr;
    bool actions_ = false;
    std::map<dbus_uint32_t, Text> links_;  // notices shown, by the server's id
};

}  // namespace

std::unique_ptr<DesktopNotices> CreateDesktopNotices(std::function<bool(const Text&)> open) {
    return std::make_unique<DbusNotices>(std::move(open));
}

}  // namespace pelko
