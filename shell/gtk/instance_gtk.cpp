#include "shell/gtk/instance_gtk.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "shell/core/fatal.h"
#include "shell/gtk/gtk_compat.h"
#include "shell/gtk/profile_folder_gtk.h"

namespace shell::gtk {
namespace {

constexpr char kLockName[] = "veltarin.lock";
constexpr char kSocketName[] = "veltarin.sock";
// Launches asking at once; one more drops the longest waiting, which has had its time.
constexpr std::size_t kMaxPendingClients = 8;
// A launch writes its whole hand-over as soon as it is connected; one that has not by then is no
// launch, and holding it would hold a place a launch needs.
constexpr guint kClientSilenceMs = 2000;
constexpr int kAnswerTimeoutMs = 5000;
// A running instance that holds the lock and does not answer at all is hung; a launch waits this
// long before it gives up.
constexpr auto kHandoverPatience = std::chrono::seconds(10);
// After it said it is ending, it stops answering once its loop ends, and its engine may take a
// while to end on a loaded machine.
constexpr auto kEndingPatience = std::chrono::seconds(30);
constexpr auto kRetryPause = std::chrono::milliseconds(100);
constexpr char kNoBus[] = "disabled:";
constexpr char kAppInterface[] = "org.freedesktop.Application";

// What the instance answers on the socket.
constexpr std::string_view kAnswerPresented = "ok\n";
constexpr std::string_view kAnswerEnding = "ending\n";
constexpr std::string_view kAnswerRefused = "refused\n";

// Requests of org.freedesktop.DBus.RequestName and its answers.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1, kAlreadyOwner = 4;

const char kIntrospection[] =
    "<node><interface name='org.freedesktop.Application'>"
    "<method name='Activate'><arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "</interface></node>";

// A launch variable as a window may be given it, removed so that no program the shell starts
// spends it again.
std::string TakeVariable(const char* name) {
  const char* value = std::getenv(name);
  std::string clean = value ? CleanStartupId(value) : std::string();
  unsetenv(name);
  return clean;
}

std::string ErrorText(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

bool SameFolder(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The socket's address through the profile folder's descriptor: a profile's full path may be
// longer than a socket address holds.
sockaddr_un SocketAddress(int dir_fd) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = "/proc/self/fd/" + std::to_string(dir_fd) + "/" + kSocketName;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

int MillisecondsLeft(std::chrono::steady_clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

enum class Answer {
  presented,  // the instance shows its window
  ending,     // it is going away: the profile will be free soon
  none,       // nobody listens, it said nothing in time, or it refused
};

// Asks the instance listening beside the lock to take `message`.
Answer AskOverSocket(int dir_fd, const std::string& message) {
  // Not blocking: connecting to a listener whose queue is full would wait for as long as it stays full.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Answer::none;
  const sockaddr_un addr = SocketAddress(dir_fd);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
  std::string reply;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    std::size_t sent = 0;
    while (sent < message.size()) {
      const ssize_t n = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      pollfd p{fd, POLLOUT, 0};
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || poll(&p, 1, MillisecondsLeft(until)) <= 0) break;
    }
    while (sent == message.size() && reply.find('\n') == std::string::npos && reply.size() < 16) {
      char buffer[16];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        reply.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      pollfd p{fd, POLLIN, 0};
      if (n == 0 || (errno != EAGAIN && errno != EINTR) || poll(&p, 1, MillisecondsLeft(until)) <= 0) break;
    }
  }
  close(fd);
  if (reply == kAnswerPresented) return Answer::presented;
  if (reply == kAnswerEnding) return Answer::ending;
  return Answer::none;
}

std::string_view AnswerOf(HandoverVerdict verdict) {
  switch (verdict) {
    case HandoverVerdict::present:
      return kAnswerPresented;
    case HandoverVerdict::ending:
      return kAnswerEnding;
    case HandoverVerdict::other_profile:
      break;
  }
  return kAnswerRefused;
}

// The lock is a regular file of our own. A link in its place is not followed, which would create
// or lock whatever it names, and a pipe is not waited on; either is removed, with one line, and a
// fresh file made.
int OpenLockFile(const std::string& path) {
  constexpr int kFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = open(path.c_str(), kFlags, 0600);
  struct stat st{};
  std::string kind;
  if (fd < 0 && errno == ELOOP) kind = "a symbolic link";
  else if (fd >= 0 && fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) kind = "not a regular file";
  if (kind.empty()) return fd;
  if (fd >= 0) close(fd);
  if (unlink(path.c_str()) != 0) return -1;
  WriteStderrLine("profile lock `" + path + "` was " + kind + "; replaced with a new one");
  return open(path.c_str(), kFlags | O_EXCL, 0600);
}

}  // namespace

std::optional<std::string> SessionBusAddress(std::optional<std::string_view> env_address,
                                             std::optional<std::string_view> runtime_dir,
                                             const std::function<bool(const std::string&)>& is_socket) {
  if (env_address && !env_address->empty()) return std::string(*env_address);
  if (!runtime_dir || !runtime_dir->starts_with('/')) return std::nullopt;
  const std::string socket = std::string(*runtime_dir) + "/bus";
  if (!is_socket(socket)) return std::nullopt;
  // A D-Bus address escapes every byte outside its small set of plain ones.
  std::string address = "unix:path=";
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned char c : socket) {
    if (g_ascii_isalnum(c) || std::strchr("-_/.\\*", c)) {
      address += static_cast<char>(c);
    } else {
      address += '%';
      address += kHex[c >> 4];
      address += kHex[c & 15];
    }
  }
  return address;
}

std::string ApplicationObjectPath(std::string_view app_id) {
  std::string path = "/";
  for (char c : app_id) path += c == '.' ? '/' : c == '-' ? '_' : c;
  return path;
}

Handover TakeLaunchActivation() {
  Handover launch;
  launch.startup_id = TakeVariable("DESKTOP_STARTUP_ID");
  launch.activation_token = TakeVariable("XDG_ACTIVATION_TOKEN");
  return launch;
}

std::optional<std::string> SettleSessionBus() {
  const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  auto address = SessionBusAddress(env ? std::optional<std::string_view>(env) : std::nullopt,
                                   runtime ? std::optional<std::string_view>(runtime) : std::nullopt,
                                   [](const std::string& path) {
                                     struct stat st {};
                                     return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
                                   });
  // Unset, the libraries would each look for a bus and, on X11, launch one for the session.
  // Every library and process of ours gets the one answer instead.
  setenv("DBUS_SESSION_BUS_ADDRESS", address ? address->c_str() : kNoBus, 1);
  return address;
}

// ---- the session bus ----

struct SingleInstance::Bus {
  GDBusConnection* connection = nullptr;
  guint registration = 0;

  ~Bus() {
    if (!connection) return;
    if (registration) g_dbus_connection_unregister_object(connection, registration);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }

  // Asks for the name; true when this process owns it now. Queued, it gets the name by itself once
  // the owner lets go.
  bool RequestName(std::string_view app_id, bool queue) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", std::string(app_id).c_str(), queue ? 0u : kDoNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, kAnswerTimeoutMs, nullptr, &error);
    if (!reply) {
      g_clear_error(&error);
      return false;
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    return answer == kPrimaryOwner || answer == kAlreadyOwner;
  }

  // Asks the name's owner to take `handover`; true once it answered that it shows its window.
  bool Activate(std::string_view app_id, const Handover& handover) {
    GVariantBuilder platform;
    g_variant_builder_init(&platform, G_VARIANT_TYPE("a{sv}"));
    if (!handover.startup_id.empty())
      g_variant_builder_add(&platform, "{sv}", std::string(kHandoverStartupIdKey).c_str(),
                            g_variant_new_string(handover.startup_id.c_str()));
    if (!handover.activation_token.empty())
      g_variant_builder_add(&platform, "{sv}", std::string(kHandoverActivationTokenKey).c_str(),
                            g_variant_new_string(handover.activation_token.c_str()));
    if (handover.profile)
      g_variant_builder_add(&platform, "{sv}", std::string(kHandoverProfileKey).c_str(),
                            g_variant_new_string(handover.profile->c_str()));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, std::string(app_id).c_str(), ApplicationObjectPath(app_id).c_str(), kAppInterface, "Activate",
        g_variant_new("(a{sv})", &platform), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kAnswerTimeoutMs, nullptr,
        &error);
    if (!reply) {
      g_clear_error(&error);
      return false;
    }
    g_variant_unref(reply);
    return true;
  }
};

namespace {

// The hand-over in Activate's platform data; the keys the socket's message uses, as strings.
Result<Handover> HandoverOfPlatformData(GVariant* platform) {
  std::vector<std::pair<std::string, std::string>> strings;
  GVariantIter iter;
  g_variant_iter_init(&iter, platform);
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  std::optional<Error> wrong;
  // The loop drops its own references to each entry; only an early exit would leak one.
  while (g_variant_iter_loop(&iter, "{&sv}", &key, &value)) {
    if (key != kHandoverStartupIdKey && key != kHandoverActivationTokenKey && key != kHandoverProfileKey) continue;
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
      wrong = MakeError(std::string("the hand-over's `") + key + "` is not a string");
    else
      strings.emplace_back(key, g_variant_get_string(value, nullptr));
  }
  if (wrong) return *wrong;
  std::vector<HandoverField> fields;
  for (const auto& [k, v] : strings) fields.push_back({k, v});
  return HandoverFromFields(fields);
}

void OnActivate(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                GDBusMethodInvocation* invocation, gpointer self) {
  GVariant* platform = nullptr;
  g_variant_get(parameters, "(@a{sv})", &platform);
  auto handover = HandoverOfPlatformData(platform);
  g_variant_unref(platform);
  if (!handover) {
    WriteStderrLine("another launch: its hand-over was refused (" + handover.error().message + ")");
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                               handover.error().message.c_str());
    return;
  }
  switch (static_cast<SingleInstance*>(self)->Present(*handover)) {
    case HandoverVerdict::present:
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    case HandoverVerdict::ending:
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "the shell is ending");
      return;
    case HandoverVerdict::other_profile:
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "the shell runs another profile");
      return;
  }
}

}  // namespace

// ---- the profile's lock and socket ----

struct SingleInstance::Profile {
  struct Client {
    Client(Profile* o, int f) : owner(o), fd(f) {}
    Client(const Client&) = delete;  // owns the connection: a copy would close it twice
    Client& operator=(const Client&) = delete;
    ~Client() {
      if (source) g_source_remove(source);
      if (timer) g_source_remove(timer);
      close(fd);
    }
    Profile* owner;
    int fd;
    guint source = 0;
    guint timer = 0;
    std::string received;
  };

  SingleInstance* instance;
  int lock_fd = -1;
  int dir_fd = -1;  // the profile folder, for the socket's address
  int listen_fd = -1;
  guint listen_source = 0;
  std::vector<std::unique_ptr<Client>> clients;  // the longest waiting first

  ~Profile() {
    StopListening();
    if (dir_fd >= 0) close(dir_fd);
    if (lock_fd >= 0) close(lock_fd);  // lets go of the lock
  }

  // Takes the lock, or hands `handover` to the instance holding it: true once the lock is ours,
  // false once the instance took the hand-over.
  Result<bool> TakeOrHandOver(const std::string& profile, const Handover& handover) const {
    const std::string message = FormatHandover(handover);
    auto give_up = std::chrono::steady_clock::now() + kHandoverPatience;
    while (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR)
        return MakeError("cannot lock the browser profile folder `" + profile + "`: " + std::strerror(errno));
      switch (AskOverSocket(dir_fd, message)) {
        case Answer::presented:
          return false;
        case Answer::ending:
          // It answers while it closes, however long its window's question stays up.
          give_up = std::max(give_up, std::chrono::steady_clock::now() + kEndingPatience);
          break;
        case Answer::none:
          break;
      }
      if (std::chrono::steady_clock::now() > give_up)
        return MakeError("the browser profile folder `" + profile + "` is in use by another instance that does not answer",
                         Fault::instance_not_answering);
      g_usleep(std::chrono::duration_cast<std::chrono::microseconds>(kRetryPause).count());
    }
    return true;
  }

  Result<void> Listen() {
    listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd < 0) return Failed("socket");
    // Linux makes the socket's file with the mode of the socket itself (less the umask): set before
    // binding, no other user may connect at any moment.
    if (fchmod(listen_fd, 0600) != 0) return Failed("fchmod");
    // One left by an instance that ended without removing it; the lock says it is ours now.
    unlinkat(dir_fd, kSocketName, 0);
    const sockaddr_un addr = SocketAddress(dir_fd);
    if (bind(listen_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return Failed("bind");
    if (listen(listen_fd, static_cast<int>(kMaxPendingClients)) != 0) return Failed("listen");
    listen_source = g_unix_fd_add(listen_fd, G_IO_IN, &Profile::OnConnection, this);
    return Ok();
  }

  void StopListening() {
    clients.clear();
    if (listen_source) g_source_remove(listen_source);
    listen_source = 0;
    if (listen_fd >= 0) {
      close(listen_fd);
      unlinkat(dir_fd, kSocketName, 0);
    }
    listen_fd = -1;
  }

  static Error Failed(const char* what) {
    return Error{std::string("cannot listen for other launches (") + what + "): " + std::strerror(errno)};
  }

  static gboolean OnConnection(gint fd, GIOCondition, gpointer data) {
    auto* self = static_cast<Profile*>(data);
    const int accepted = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (accepted < 0) return G_SOURCE_CONTINUE;
    auto c = std::make_unique<Client>(self, accepted);
    // A launch writes before it waits for the answer: served at once, it needs no place.
    if (self->Serve(c.get())) return G_SOURCE_CONTINUE;
    // Silent clients cannot keep a launch out: the one waiting longest makes room.
    if (self->clients.size() >= kMaxPendingClients) self->clients.erase(self->clients.begin());
    c->source = g_unix_fd_add(accepted, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &Profile::OnClientData,
                              c.get());
    c->timer = g_timeout_add(kClientSilenceMs, &Profile::OnClientSilent, c.get());
    self->clients.push_back(std::move(c));
    return G_SOURCE_CONTINUE;
  }

  static gboolean OnClientData(gint, GIOCondition, gpointer data) {
    auto* c = static_cast<Client*>(data);
    if (!c->owner->Serve(c)) return G_SOURCE_CONTINUE;
    c->source = 0;  // removed by returning G_SOURCE_REMOVE
    c->owner->Drop(c);
    return G_SOURCE_REMOVE;
  }

  static gboolean OnClientSilent(gpointer data) {
    auto* c = static_cast<Client*>(data);
    c->timer = 0;  // removed by returning G_SOURCE_REMOVE
    c->owner->Drop(c);
    return G_SOURCE_REMOVE;
  }

  // Reads what the client has sent; once the hand-over is whole, answers it. True when the client
  // is done with: answered, refused, or gone.
  bool Serve(Client* c) {
    char buffer[1024];
    for (;;) {
      const ssize_t n = recv(c->fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return false;
      if (n <= 0) return true;  // gone before it said it all
      c->received.append(buffer, static_cast<std::size_t>(n));
      if (HandoverComplete(c->received) || c->received.size() > kMaxHandoverMessage) break;
    }
    auto handover = ParseHandover(c->received);
    std::string_view answer = kAnswerRefused;
    if (handover)
      answer = AnswerOf(instance->Present(*handover));
    else
      WriteStderrLine("another launch: its hand-over was refused (" + handover.error().message + ")");
    (void)send(c->fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    return true;
  }

  void Drop(Client* c) {
    std::erase_if(clients, [c](const auto& p) { return p.get() == c; });
  }
};

SingleInstance::SingleInstance(Hooks hooks) : hooks_(std::move(hooks)) {}

SingleInstance::~SingleInstance() = default;

HandoverVerdict SingleInstance::Present(const Handover& handover) {
  const HandoverVerdict verdict = JudgeHandover(handover, InstanceFacts{hooks_.ending(), profile_path_, &SameFolder});
  if (verdict == HandoverVerdict::present) hooks_.present(handover);
  return verdict;
}

void SingleInstance::StopListening() {
  if (profile_) profile_->StopListening();
}

Result<bool> SingleInstance::Claim(std::string_view app_id, const std::optional<std::string>& profile,
                                   const std::optional<std::string>& bus_address) {
  profile_path_ = profile;
  launch_ = TakeLaunchActivation();
  Handover handover = launch_;
  handover.profile = profile.value_or(std::string());

  // A folder that cannot be used holds no other instance either: creating the view reports why,
  // as start-up does for every profile folder.
  if (profile && PrepareFolder(*profile, "browser profile folder", "profile folder")) {
    auto state = std::make_unique<Profile>();
    state->instance = this;
    const std::string lock_path = *profile + "/" + kLockName;
    state->lock_fd = OpenLockFile(lock_path);
    state->dir_fd = open(profile->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (state->lock_fd < 0 || state->dir_fd < 0)
      return MakeError("cannot lock the browser profile folder `" + *profile + "`: " + std::strerror(errno));
    auto mine = state->TakeOrHandOver(*profile, handover);
    if (!mine) return mine.error();
    if (!*mine) return false;
    if (auto r = state->Listen(); !r) return r.error();
    profile_ = std::move(state);
  }
  if (!bus_address) return true;

  auto bus = std::make_unique<Bus>();
  GError* error = nullptr;
  bus->connection = g_dbus_connection_new_for_address_sync(
      bus_address->c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  // A bus that cannot be reached is as good as none.
  if (!bus->connection) {
    g_clear_error(&error);
    return true;
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable{&OnActivate, nullptr, nullptr, {}};
  // Served before the name is ours, so that a launch right after finds it.
  bus->registration = g_dbus_connection_register_object(bus->connection, ApplicationObjectPath(app_id).c_str(),
                                                        info->interfaces[0], &vtable, this, nullptr, &error);
  g_dbus_node_info_unref(info);
  if (!bus->registration) return MakeError("cannot serve other launches on the session bus: " + ErrorText(error));

  if (profile_) {
    // The lock is ours, so whoever holds the name runs no instance of this profile (another
    // profile's, or not ours at all): this one runs all the same, and takes the name once it is free.
    bus->RequestName(app_id, /*queue=*/true);
  } else if (!profile && !bus->RequestName(app_id, /*queue=*/false)) {
    // The engine's default profile has no lock: only the name's owner can tell whether it runs it.
    if (bus->Activate(app_id, handover)) return false;
    WriteStderrLine("another launch: the owner of `" + std::string(app_id) +
                    "` on the session bus did not take this one, which runs by itself");
    bus->RequestName(app_id, /*queue=*/true);
  }
  bus_ = std::move(bus);
  return true;
}

}  // namespace shell::gtk
