// Desktop notices on Linux: org.freedesktop.Notifications on the session
// bus.  Without a session bus (DBUS_SESSION_BUS_ADDRESS unset, nothing
// listening) or without a notification server there are none, and nothing
// is started to provide them.  A notice opens its report when the server
// offers actions and the user picks it.
//
// libdbus and the libraries it brings (about 0.8 MB of the program's memory)
// are loaded only once there is a bus to talk to, so a session without one,
// and every run without the window, never holds them.
#include <dbus/dbus.h>
#include <dlfcn.h>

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

// The part of libdbus used here, looked up when the library is loaded.
#define PELKO_DBUS_CALLS(X) \
    X(bus_add_match) \
    X(bus_register) \
    X(connection_close) \
    X(connection_open_private) \
    X(connection_pop_message) \
    X(connection_read_write) \
    X(connection_send_with_reply_and_block) \
    X(connection_set_exit_on_disconnect) \
    X(connection_unref) \
    X(error_free) \
    X(error_init) \
    X(message_get_args) \
    X(message_is_signal) \
    X(message_iter_append_basic) \
    X(message_iter_close_container) \
    X(message_iter_get_arg_type) \
    X(message_iter_get_basic) \
    X(message_iter_init) \
    X(message_iter_init_append) \
    X(message_iter_next) \
    X(message_iter_open_container) \
    X(message_iter_recurse) \
    X(message_new_method_call) \
    X(message_unref)

struct DbusApi {
#define PELKO_DBUS_MEMBER(name) decltype(&::dbus_##name) name = nullptr;
    PELKO_DBUS_CALLS(PELKO_DBUS_MEMBER)
#undef PELKO_DBUS_MEMBER
};

// The library by its run-time name, loaded once and kept; nullptr when it is
// missing or lacks a call.
const DbusApi* LoadDbus() {
    static const DbusApi* const api = []() -> const DbusApi* {
        void* library = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        static DbusApi loaded;
        bool complete = true;
#define PELKO_DBUS_LOOKUP(name)                                                              \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(dlsym(library, "dbus_" #name)); \
    complete = complete && loaded.name;
        PELKO_DBUS_CALLS(PELKO_DBUS_LOOKUP)
#undef PELKO_DBUS_LOOKUP
        if (!complete) {
            dlclose(library);
            return nullptr;
        }
        return &loaded;
    }();
    return api;
}

class DbusNotices : public DesktopNotices {
public:
    explicit DbusNotices(std::function<bool(const Text&)> open) : open_(std::move(open)) { Connect(); }
    ~DbusNotices() override {
        if (bus_) {
            api_->connection_close(bus_);
            api_->connection_unref(bus_);
        }
    }

    void Show(const DesktopNotice& notice) override {
        if (!bus_) return;
        DBusMessage* call = api_->message_new_method_call(kService, kPath, kInterface, "Notify");
        if (!call) return;
        const char* app = "pelko-monitor";
        dbus_uint32_t replaces = 0;
        const char* icon = "pelko-monitor";
        const std::string summary = AnsiToUtf8(notice.title), body = BodyText(notice.body);
        const char* s = summary.c_str();
        const char* b = body.c_str();
        dbus_int32_t timeout = -1;
        DBusMessageIter args, array, dict;
        api_->message_iter_init_append(call, &args);
        api_->message_iter_append_basic(&args, DBUS_TYPE_STRING, &app);
        api_->message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces);
        api_->message_iter_append_basic(&args, DBUS_TYPE_STRING, &icon);
        api_->message_iter_append_basic(&args, DBUS_TYPE_STRING, &s);
        api_->message_iter_append_basic(&args, DBUS_TYPE_STRING, &b);
        api_->message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &array);
        const std::string openCaption = AnsiToUtf8("打开");
        if (actions_ && !notice.link.empty()) {
            const char* key = "default";
            const char* caption = openCaption.c_str();
            api_->message_iter_append_basic(&array, DBUS_TYPE_STRING, &key);
            api_->message_iter_append_basic(&array, DBUS_TYPE_STRING, &caption);
        }
        api_->message_iter_close_container(&args, &array);
        api_->message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
        api_->message_iter_close_container(&args, &dict);
        api_->message_iter_append_basic(&args, DBUS_TYPE_INT32, &timeout);

        DBusError error;
        api_->error_init(&error);
        DBusMessage* reply = api_->connection_send_with_reply_and_block(bus_, call, kCallTimeoutMs, &error);
        api_->message_unref(call);
        if (!reply) {
            api_->error_free(&error);
            return;
        }
        dbus_uint32_t id = 0;
        if (api_->message_get_args(reply, &error, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID) && !notice.link.empty())
            links_[id] = notice.link;
        api_->error_free(&error);
        api_->message_unref(reply);
    }

    void Poll() override {
        if (!bus_) return;
        api_->connection_read_write(bus_, 0);
        while (DBusMessage* m = api_->connection_pop_message(bus_)) {
            dbus_uint32_t id = 0;
            const char* key = nullptr;
            if (api_->message_is_signal(m, kInterface, "ActionInvoked") &&
                api_->message_get_args(m, nullptr, DBUS_TYPE_UINT32, &id, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID)) {
                auto it = links_.find(id);
                if (it != links_.end() && open_) open_(it->second);
            } else if (api_->message_is_signal(m, kInterface, "NotificationClosed") &&
                       api_->message_get_args(m, nullptr, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID)) {
                links_.erase(id);
            }
            api_->message_unref(m);
        }
    }

private:
    // The session bus named in the environment, and only that: libdbus would
    // otherwise start a bus of its own through X11.
    void Connect() {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!address || !*address) return;
        api_ = LoadDbus();
        if (!api_) return;
        DBusError error;
        api_->error_init(&error);
        bus_ = api_->connection_open_private(address, &error);
        if (bus_ && !api_->bus_register(bus_, &error)) {
            api_->connection_close(bus_);
            api_->connection_unref(bus_);
            bus_ = nullptr;
        }
        api_->error_free(&error);
        if (!bus_) return;
        api_->connection_set_exit_on_disconnect(bus_, FALSE);
        if (!ReadCapabilities()) {
            // No notification server: nothing to show notices with.
            api_->connection_close(bus_);
            api_->connection_unref(bus_);
            bus_ = nullptr;
            return;
        }
        api_->bus_add_match(bus_, "type='signal',interface='org.freedesktop.Notifications'", nullptr);
    }

    bool ReadCapabilities() {
        DBusMessage* call = api_->message_new_method_call(kService, kPath, kInterface, "GetCapabilities");
        if (!call) return false;
        DBusError error;
        api_->error_init(&error);
        DBusMessage* reply = api_->connection_send_with_reply_and_block(bus_, call, kCallTimeoutMs, &error);
        api_->message_unref(call);
        api_->error_free(&error);
        if (!reply) return false;
        DBusMessageIter args, array;
        if (api_->message_iter_init(reply, &args) && api_->message_iter_get_arg_type(&args) == DBUS_TYPE_ARRAY) {
            api_->message_iter_recurse(&args, &array);
            while (api_->message_iter_get_arg_type(&array) == DBUS_TYPE_STRING) {
                const char* cap = nullptr;
                api_->message_iter_get_basic(&array, &cap);
                if (cap && std::string(cap) == "actions") actions_ = true;
                api_->message_iter_next(&array);
            }
        }
        api_->message_unref(reply);
        return true;
    }

    std::function<bool(const Text&)> open_;
    const DbusApi* api_ = nullptr;  // set before bus_
    DBusConnection* bus_ = nullptr;
    bool actions_ = false;
    std::map<dbus_uint32_t, Text> links_;  // notices shown, by the server's id
};

}  // namespace

std::unique_ptr<DesktopNotices> CreateDesktopNotices(std::function<bool(const Text&)> open) {
    return std::make_unique<DbusNotices>(std::move(open));
}

}  // namespace pelko
