// Desktop notices on Linux against a private session bus (dbus-daemon) with
// a stand-in notification server on it: what a notice sends, a click on its
// action opening the report, and no bus or no server costing nothing.
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include "config/chrono.h"
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/desktop_notices.h"
#include "textutil/codepage.h"

namespace pelko {
namespace {


// A bus of our own, gone with the test.
class PrivateBus {
public:
    // Starts dbus-daemon in a child process whose stdout is a pipe, then reads the address the
    // daemon prints. If the pipe cannot be made or the daemon prints nothing, address_ stays
    // empty, which each test checks first.
    PrivateBus() {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // The child's stdout becomes the pipe's write end, so --print-address=1 writes the
            // address into the pipe.
            dup2(out[1], 1);
            close(out[0]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
            // Reached only when execlp fails; _exit leaves the child without running the parent's
            // exit handlers.
            _exit(127);
        }
        // With the parent's copy of the write end closed, read returns 0 once the child closes its
        // end instead of blocking forever.
        close(out[1]);
        char buf[512];
        std::string line;
        // Joins chunks until a newline has arrived or read returns 0 or -1.
        for (ssize_t n; line.find('\n') == std::string::npos && (n = read(out[0], buf, sizeof buf)) > 0;)
            line.append(buf, static_cast<size_t>(n));
        close(out[0]);
        // Keeps the first line only; with no newline, find gives npos and the whole text is kept.
        address_ = line.substr(0, line.find('\n'));
    }
    // SIGTERM ends the daemon and waitpid reaps it, so the bus is gone when the test ends.
    ~PrivateBus() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

// Sets an environment variable for the test's length.
class ScopedEnv {
public:
    // Remembers any earlier value so the destructor can restore it; a null value unsets the
    // variable, which the last test uses for a missing session bus.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// One Notify call as the server received it, with the actions as a flat list of key and label
// strings.
struct Notified {
    std::string summary, body;
    std::vector<std::string> actions;
};

// The notification server's side: owns the name, answers GetCapabilities
// and Notify, records each notice and can say an action was invoked.
class StandInServer {
public:
    // Connects privately to the given bus, registers and asks for the notifications name without
    // queueing. The serving thread starts only if connecting and registering worked; otherwise
    // notices() stays empty.
    StandInServer(const std::string& address, bool actions) : actions_(actions) {
        DBusError e;
        dbus_error_init(&e);
        bus_ = dbus_connection_open_private(address.c_str(), &e);
        if (!bus_ || !dbus_bus_register(bus_, &e)) return;
        dbus_bus_request_name(bus_, "org.freedesktop.Notifications", DBUS_NAME_FLAG_DO_NOT_QUEUE, &e);
        dbus_error_free(&e);
        thread_ = std::thread([this] { Serve(); });
    }
    // stop_ is set before the join so Serve, which waits at most 20 ms per turn, leaves its loop;
    // the connection is closed only after that thread is done with it.
    ~StandInServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (bus_) {
            dbus_connection_close(bus_);
            dbus_connection_unref(bus_);
        }
    }

    // Returns a copy under the mutex, because Serve appends from its own thread.
    std::vector<Notified> notices() {
        std::lock_guard<std::mutex> lock(mutex_);
        return notices_;
    }
    // Hands the id to the serving thread, which sends ActionInvoked for it on its next turn; 0
    // means nothing is pending.
    void Invoke(dbus_uint32_t id) { invoke_ = id; }

private:
    // Each turn waits up to 20 ms for bus I/O, sends any pending ActionInvoked signal with key
    // "default", then answers every queued message.
    void Serve() {
        while (!stop_) {
            dbus_connection_read_write(bus_, 20);
            // exchange(0) reads the id and clears it in one step, so one Invoke gives at most one
            // signal.
            if (dbus_uint32_t id = invoke_.exchange(0)) {
                DBusMessage* s = dbus_message_new_signal("/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", "ActionInvoked");
                const char* key = "default";
                dbus_message_append_args(s, DBUS_TYPE_UINT32, &id, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID);
                dbus_connection_send(bus_, s, nullptr);
                dbus_message_unref(s);
            }
            while (DBusMessage* m = dbus_connection_pop_message(bus_)) {
                Answer(m);
                dbus_message_unref(m);
            }
        }
    }

    void Answer(DBusMessage* m) {
        const char* iface = "org.freedesktop.Notifications";
        if (dbus_message_is_method_call(m, iface, "GetCapabilities")) {
            DBusMessage* r = dbus_message_new_method_return(m);
            DBusMessageIter it, arr;
            dbus_message_iter_init_append(r, &it);
            dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &arr);
            const char* caps[] = {"body", "actions"};
            // With actions_ false only "body" is advertised, so a client that honours the
            // capabilities should send no actions.
            for (size_t i = 0; i < (actions_ ? 2u : 1u); ++i) dbus_message_iter_append_basic(&arr, DBUS_TYPE_STRING, &caps[i]);
            dbus_message_iter_close_container(&it, &arr);
            dbus_connection_send(bus_, r, nullptr);
            dbus_message_unref(r);
        } else if (dbus_message_is_method_call(m, iface, "Notify")) {
            Notified n;
            DBusMessageIter it, arr;
            // Notify's arguments are app name, replaces id, icon, summary, body and actions; the
            // first three are stepped over.
            dbus_message_iter_init(m, &it);
            const char* s = nullptr;
            dbus_message_iter_next(&it);  // app name
            dbus_message_iter_next(&it);  // replaces id
            dbus_message_iter_next(&it);  // icon
            dbus_message_iter_get_basic(&it, &s);
            n.summary = s;
            dbus_message_iter_next(&it);
            dbus_message_iter_get_basic(&it, &s);
            n.body = s;
            dbus_message_iter_next(&it);
            dbus_message_iter_recurse(&it, &arr);
            // The action array holds key and label pairs side by side; at the array's end the
            // argument type is no longer a string and the loop stops.
            while (dbus_message_iter_get_arg_type(&arr) == DBUS_TYPE_STRING) {
                dbus_message_iter_get_basic(&arr, &s);
                n.actions.push_back(s);
                dbus_message_iter_next(&arr);
            }
            dbus_uint32_t id;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                notices_.push_back(n);
                // Ids start at 41: the first notice makes the size 1, and 1 + 40 = 41.
                id = static_cast<dbus_uint32_t>(notices_.size()) + 40;
            }
            DBusMessage* r = dbus_message_new_method_return(m);
            dbus_message_append_args(r, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
            dbus_connection_send(bus_, r, nullptr);
            dbus_message_unref(r);
        }
    }

    bool actions_;
    DBusConnection* bus_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<dbus_uint32_t> invoke_{0};
    std::mutex mutex_;
    std::vector<Notified> notices_;
};

// The body has angle brackets and an ampersand to test escaping; the link gives the notice an
// action.
const DesktopNotice kNotice{"新爆料 [京东] 99元", "罗技 <G304> & 鼠标", "https://deal.example/p/1"};

TEST(DbusNotices, ANoticeReachesTheServerAndItsActionOpensTheReport) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
    StandInServer server(bus.address(), true);
    std::vector<Text> opened;
    auto notices = CreateDesktopNotices([&](const Text& link) {
        opened.push_back(link);
        return true;
    });
    // Notices are read right after Show, so Show is expected to finish its Notify call before it
    // returns.
    notices->Show(kNotice);
    const auto got = server.notices();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].summary, AnsiToUtf8("新爆料 [京东] 99元"));
    // The characters < and > become &lt; and &gt;, and & becomes &amp;.
    EXPECT_EQ(got[0].body, AnsiToUtf8("罗技 &lt;G304&gt; &amp; 鼠标")) << "the body is markup to the server";
    EXPECT_EQ(got[0].actions, (std::vector<std::string>{"default", AnsiToUtf8("打开")}));

    // 41 is the id the server returned for the first notice.
    server.Invoke(41);
    // Calls Poll for up to 100 turns of 20 ms, about 2 s, until the open callback has recorded a
    // link.
    for (int i = 0; i < 100 && opened.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        notices->Poll();
    }
    EXPECT_EQ(opened, (std::vector<Text>{"https://deal.example/p/1"}));

    // A burst's notice has no link: nothing to open, no action offered.
    notices->Show({"新爆料 5 条", "…", ""});
    // A notice with an empty link still reaches the server.
    ASSERT_EQ(server.notices().size(), 2u);
    EXPECT_TRUE(server.notices()[1].actions.empty());
}

TEST(DbusNotices, AServerWithoutActionsGetsTheNoticeAlone) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
    StandInServer server(bus.address(), false);
    auto notices = CreateDesktopNotices([](const Text&) { return true; });
    notices->Show(kNotice);
    ASSERT_EQ(server.notices().size(), 1u);
    // The server did not advertise actions, so the notice must arrive with an empty action list.
    EXPECT_TRUE(server.notices()[0].actions.empty());
}

// No session bus, a bus address nobody answers at, a bus without a
// notification server: no notice, no wait, no crash.
TEST(DbusNotices, WithoutABusOrAServerNothingHappens) {
    // No StandInServer is started, so this bus has no owner of the notifications name.
    PrivateBus bus;
    const std::string dead = "unix:path=/nonexistent/pelko-bus";
    // Three cases: the variable unset (null), an address where nothing listens, and a live bus
    // without a notification server.
    for (const char* address : {static_cast<const char*>(nullptr), dead.c_str(), bus.address().c_str()}) {
        ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", address);
        const auto start = std::chrono::steady_clock::now();
        auto notices = CreateDesktopNotices([](const Text&) { return true; });
        notices->Show(kNotice);
        notices->Poll();
        // Each case must finish within 3 s, so neither creating the notices, showing one nor
        // polling may block.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << (address ? address : "(unset)");
    }
}

}  // namespace
}  // namespace pelko
