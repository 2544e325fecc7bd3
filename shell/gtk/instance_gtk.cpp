#include "shell/gtk/instance_gtk.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shell/core/fatal.h"
#include "shell/gtk/gtk_compat.h"
#include "shell/gtk/profile_folder_gtk.h"

namespace shell::gtk {
namespace {

constexpr char kLockName[] = "veltarin.lock";
constexpr char kSocketName[] = "veltarin.sock";
constexpr std::size_t kMaxHandover = 1024;    // a few short lines: a startup id, a token
constexpr std::size_t kMaxPendingClients = 8;  // more at once is no launch of ours
constexpr int kAnswerTimeoutMs = 5000;
// A running instance that is just ending still holds the lock and no longer answers; a launch
// waits this long for it to let go before it gives up.
constexpr auto kHandoverPatience = std::chrono::seconds(10);
constexpr auto kRetryPause = std::chrono::milliseconds(100);
constexpr char kNoBus[] = "disabled:";
constexpr char kAppInterface[] = "org.freedesktop.Application";
constexpr std::size_t kMaxLine = 512;
constexpr std::string_view kTokenField = "activation-token=";

// Requests of org.freedesktop.DBus.RequestName and its answers.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1, kAlreadyOwner = 4;

const char kIntrospection[] =
    "<node><interface name='org.freedesktop.Application'>"
    "<method name='Activate'><arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "</interface></node>";

// A line of a handover: printable ASCII within the limit, else nothing.
std::string CheckedLine(std::string_view line) {
  if (line.size() + 1 > kMaxLine) return {};
  for (unsigned char c : line)
    if (c < 0x20 || c > 0x7e) return {};
  return std::string(line);
}

std::string TakeVariable(const char* name) {
  const char* value = std::getenv(name);
  std::string line = value ? CheckedLine(value) : std::string();
  unsetenv(name);
  return line;
}

std::string ErrorText(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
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

// Asks the instance listening beside the lock to present its window; true once it said it will.
bool AskOverSocket(int dir_fd, const Activation& activation) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const sockaddr_un addr = SocketAddress(dir_fd);
  bool ok = false;
  const std::string message = HandoverMessage(activation);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
      send(fd, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size()) &&
      shutdown(fd, SHUT_WR) == 0) {
    pollfd p{fd, POLLIN, 0};
    char answer[8] = {};
    if (poll(&p, 1, kAnswerTimeoutMs) == 1 && recv(fd, answer, sizeof answer - 1, 0) > 0)
      ok = std::strncmp(answer, "ok\n", 3) == 0;
  }
  close(fd);
  return ok;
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

std::string StartupIdOfHandover(std::string_view message) {
  const std::size_t end = message.find('\n');
  if (end == std::string_view::npos) return {};
  return CheckedLine(message.substr(0, end));
}

std::string ActivationTokenOfHandover(std::string_view message) {
  std::size_t start = message.find('\n');
  while (start != std::string_view::npos) {
    const std::size_t end = message.find('\n', start + 1);
    if (end == std::string_view::npos) break;  // cut short
    const std::string_view line = message.substr(start + 1, end - start - 1);
    if (line.starts_with(kTokenField)) return CheckedLine(line.substr(kTokenField.size()));
    start = end;
  }
  return {};
}

std::string HandoverMessage(const Activation& activation) {
  std::string message = activation.startup_id + "\n";
  if (!activation.activation_token.empty())
    message += std::string(kTokenField) + activation.activation_token + "\n";
  return message;
}

Activation TakeLaunchActivation() {
  Activation launch;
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
  bool owner = false;

  ~Bus() {
    if (!connection) return;
    if (registration) g_dbus_connection_unregister_object(connection, registration);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }

  // Asks for the name; true when this process owns it now.
  bool RequestName(std::string_view app_id) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", std::string(app_id).c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, kAnswerTimeoutMs, nullptr, &error);
    if (!reply) {
      g_clear_error(&error);
      return false;
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    owner = answer == kPrimaryOwner || answer == kAlreadyOwner;
    return owner;
  }

  // Asks the name's owner to present its window; true once it answered that it did.
  bool Activate(std::string_view app_id, const Activation& activation) {
    GVariantBuilder platform;
    g_variant_builder_init(&platform, G_VARIANT_TYPE("a{sv}"));
    if (!activation.startup_id.empty())
      g_variant_builder_add(&platform, "{sv}", "desktop-startup-id",
                            g_variant_new_string(activation.startup_id.c_str()));
    // The key the Desktop Entry Specification gives the token in org.freedesktop.Application.
    if (!activation.activation_token.empty())
      g_variant_builder_add(&platform, "{sv}", "activation-token",
                            g_variant_new_string(activation.activation_token.c_str()));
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

void OnActivate(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                GDBusMethodInvocation* invocation, gpointer self) {
  GVariant* platform = nullptr;
  g_variant_get(parameters, "(@a{sv})", &platform);
  Activation activation;
  const gchar* id = nullptr;
  if (g_variant_lookup(platform, "desktop-startup-id", "&s", &id)) activation.startup_id = CheckedLine(id);
  if (g_variant_lookup(platform, "activation-token", "&s", &id)) activation.activation_token = CheckedLine(id);
  g_variant_unref(platform);
  if (static_cast<SingleInstance*>(self)->Present(activation))
    g_dbus_method_invocation_return_value(invocation, nullptr);
  else
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "the shell is ending");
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
      close(fd);
    }
    Profile* owner;
    int fd;
    guint source = 0;
    std::string received;
  };

  SingleInstance* instance;
  int lock_fd = -1;
  int dir_fd = -1;  // the profile folder, for the socket's address
  int listen_fd = -1;
  guint listen_source = 0;
  std::vector<std::unique_ptr<Client>> clients;

  ~Profile() {
    clients.clear();
    if (listen_source) g_source_remove(listen_source);
    if (listen_fd >= 0) {
      close(listen_fd);
      unlinkat(dir_fd, kSocketName, 0);
    }
    if (dir_fd >= 0) close(dir_fd);
    if (lock_fd >= 0) close(lock_fd);  // lets go of the lock
  }

  Result<void> Listen() {
    listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd < 0) return Failed("socket");
    // One left by an instance that ended without removing it; the lock says it is ours now.
    unlinkat(dir_fd, kSocketName, 0);
    const sockaddr_un addr = SocketAddress(dir_fd);
    if (bind(listen_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return Failed("bind");
    if (listen(listen_fd, static_cast<int>(kMaxPendingClients)) != 0) return Failed("listen");
    listen_source = g_unix_fd_add(listen_fd, G_IO_IN, &Profile::OnConnection, this);
    return Ok();
  }

  static Error Failed(const char* what) {
    return Error{std::string("cannot listen for other launches (") + what + "): " + std::strerror(errno)};
  }

  static gboolean OnConnection(gint fd, GIOCondition, gpointer data) {
    auto* self = static_cast<Profile*>(data);
    const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) return G_SOURCE_CONTINUE;
    if (self->clients.size() >= kMaxPendingClients) {
      close(client);
      return G_SOURCE_CONTINUE;
    }
    auto c = std::make_unique<Client>(self, client);
    c->source = g_unix_fd_add(client, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &Profile::OnClientData,
                              c.get());
    self->clients.push_back(std::move(c));
    return G_SOURCE_CONTINUE;
  }

  static gboolean OnClientData(gint fd, GIOCondition, gpointer data) {
    auto* c = static_cast<Client*>(data);
    char buffer[kMaxHandover];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
    if (n > 0) c->received.append(buffer, static_cast<std::size_t>(n));
    // The launch shuts its side once it has said all: until then, more lines may come.
    if (n > 0 && c->received.size() < kMaxHandover) return G_SOURCE_CONTINUE;
    const bool complete = c->received.find('\n') != std::string::npos;
    // A whole line or more: a request to present, whatever it carries.
    if (complete && c->owner->instance->Present({StartupIdOfHandover(c->received),
                                                 ActivationTokenOfHandover(c->received)}))
      (void)send(fd, "ok\n", 3, MSG_NOSIGNAL);
    c->owner->Drop(c);
    return G_SOURCE_REMOVE;
  }

  void Drop(Client* c) {
    c->source = 0;  // removed by returning G_SOURCE_REMOVE
    std::erase_if(clients, [c](const auto& p) { return p.get() == c; });
  }
};

SingleInstance::SingleInstance(Hooks hooks) : hooks_(std::move(hooks)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Present(const Activation& activation) {
  if (!hooks_.running()) return false;
  hooks_.present(activation);
  return true;
}

Result<bool> SingleInstance::Claim(std::string_view app_id, const std::optional<std::string>& profile,
                                   const std::optional<std::string>& bus_address) {
  launch_ = TakeLaunchActivation();

  if (bus_address) {
    auto bus = std::make_unique<Bus>();
    GError* error = nullptr;
    bus->connection = g_dbus_connection_new_for_address_sync(
        bus_address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    // A bus that cannot be reached is as good as none: the profile's lock decides.
    if (!bus->connection) {
      g_clear_error(&error);
    } else {
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
      static const GDBusInterfaceVTable vtable{&OnActivate, nullptr, nullptr, {}};
      // Served before the name is ours, so that a launch right after finds it.
      bus->registration = g_dbus_connection_register_object(bus->connection, ApplicationObjectPath(app_id).c_str(),
                                                            info->interfaces[0], &vtable, this, nullptr, &error);
      g_dbus_node_info_unref(info);
      if (!bus->registration) return MakeError("cannot serve other launches on the session bus: " + ErrorText(error));
      if (!bus->RequestName(app_id) && bus->Activate(app_id, launch_)) return false;
      bus_ = std::move(bus);
    }
  }
  if (!profile) return true;

  // A folder that cannot be used holds no other instance either: creating the view reports why,
  // as start-up does for every profile folder.
  if (!PrepareFolder(*profile, "browser profile folder", "profile folder")) return true;
  auto state = std::make_unique<Profile>();
  state->instance = this;
  const std::string lock_path = *profile + "/" + kLockName;
  state->lock_fd = OpenLockFile(lock_path);
  state->dir_fd = open(profile->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (state->lock_fd < 0 || state->dir_fd < 0)
    return MakeError("cannot lock the browser profile folder `" + *profile + "`: " + std::strerror(errno));

  const auto give_up = std::chrono::steady_clock::now() + kHandoverPatience;
  while (flock(state->lock_fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR)
      return MakeError("cannot lock the browser profile folder `" + *profile + "`: " + std::strerror(errno));
    if (AskOverSocket(state->dir_fd, launch_)) return false;
    if (std::chrono::steady_clock::now() > give_up)
      return MakeError("the browser profile folder `" + *profile + "` is in use by another instance that does not answer",
                       Fault::instance_not_answering);
    g_usleep(std::chrono::duration_cast<std::chrono::microseconds>(kRetryPause).count());
  }
  if (auto r = state->Listen(); !r) return r.error();
  // The bus name's earlier owner ran this profile and has ended; the name is free again.
  if (bus_ && !bus_->owner) bus_->RequestName(app_id);
  profile_ = std::move(state);
  return true;
}

}  // namespace shell::gtk
