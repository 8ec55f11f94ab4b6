// The last step of a search against a real torrent client: the window
// (offscreen) searches the demo site, a row is double-clicked, and the
// desktop's opener (xdg-open, as installed) hands its magnet link to a
// private torrent client daemon, whose list must then hold that torrent.
// A hostile page's local-file link and bare path must reach it as nothing.
//
// The client runs on loopback only and talks to nobody: torrents are added
// paused, DHT, local peer discovery, peer exchange, uTP and port mapping
// are off, its control and peer sockets are bound to 127.0.0.1, and the
// test checks with ss that it holds no socket outside 127.0.0.0/8. The
// desktop's handler for magnet links is a desktop entry in a private
// XDG_DATA_HOME, made the default with xdg-mime in a private
// XDG_CONFIG_HOME.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/demo_site.h"
#include "app/main_window.h"
#include "app/search_pipeline.h"
#include "platform/inet/testing/http_server.h"
#include "platform/shell/shell.h"
#include "platform/toolkit/qt/qt_driver.h"
#include "platform/toolkit/qt/qt_toolkit.h"

namespace velk {
namespace {

namespace fs = std::filesystem;
using platform::QtDriver;
using platform::QtToolkit;

constexpr char kDaemon[] = "transmission-daemon";
constexpr char kRemote[] = "transmission-remote";
constexpr char kHandlerEntry[] = "velk-test-client.desktop";

bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) ==
         0;
}

// Standard output of a shell command.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
      out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// A loopback port nobody listens on at the moment of asking.
int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

// Sets environment variables for the object's lifetime (the opener the
// window starts inherits them).
class ScopedEnv {
 public:
  void Set(const char* name, const std::string& value) {
    Remember(name);
    setenv(name, value.c_str(), 1);
  }
  void Unset(const char* name) {
    Remember(name);
    unsetenv(name);
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  void Remember(const char* name) {
    if (saved_.count(name)) return;
    const char* old = std::getenv(name);
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

struct Torrent {
  std::string name;
  std::string hash;
  std::string state;
};

// The private client: its configuration, its process and the desktop's
// handler entry that feeds it.
class TorrentClient {
 public:
  explicit TorrentClient(const fs::path& root)
      : root_(root),
        rpcPort_(FreeLoopbackPort()),
        peerPort_(FreeLoopbackPort()) {}

  ~TorrentClient() { Stop(); }

  std::string Rpc() const { return "127.0.0.1:" + std::to_string(rpcPort_); }

  // Writes the settings and the handler entry, makes the entry the
  // desktop's default for magnet links and torrent files, starts the
  // daemon and waits (at most 10 s) until it answers.
  bool Start(ScopedEnv& env) {
    fs::create_directories(root_ / "client");
    fs::create_directories(root_ / "downloads");
    fs::create_directories(root_ / "data/applications");
    fs::create_directories(root_ / "config");
    std::ofstream(root_ / "client/settings.json")
        << "{\n"
           "  \"dht-enabled\": false,\n"
           "  \"lpd-enabled\": false,\n"
           "  \"pex-enabled\": false,\n"
           "  \"utp-enabled\": false,\n"
           "  \"port-forwarding-enabled\": false,\n"
           "  \"blocklist-enabled\": false,\n"
           "  \"start-added-torrents\": false,\n"
           "  \"rpc-whitelist\": \"127.0.0.1\",\n"
           "  \"rpc-whitelist-enabled\": true,\n"
           "  \"download-dir\": \""
        << (root_ / "downloads").string()
        << "\",\n"
           "  \"incomplete-dir-enabled\": false,\n"
           "  \"watch-dir-enabled\": false\n"
           "}\n";
    // The handler for magnet links and for torrent files, so that a file
    // link that reached the opener would reach the client too.
    std::ofstream(root_ / "data/applications" / kHandlerEntry)
        << "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Test torrent client\n"
           "Exec="
        << kRemote << " " << Rpc()
        << " --add %u\n"
           "MimeType=x-scheme-handler/magnet;application/x-bittorrent;\n"
           "NoDisplay=true\n";

    env.Set("XDG_DATA_HOME", (root_ / "data").string());
    env.Set("XDG_CONFIG_HOME", (root_ / "config").string());
    // No system-wide entry may answer instead.
    env.Set("XDG_DATA_DIRS", (root_ / "none").string());
    // The opener's generic desktop, which asks xdg-mime; it does so only
    // when it believes a display exists (the window itself is offscreen).
    env.Set("XDG_CURRENT_DESKTOP", "X-Generic");
    env.Set("DISPLAY", ":velk-no-display");
    env.Unset("WAYLAND_DISPLAY");
    // Should the handler fail, the opener would try web browsers next.
    env.Set("BROWSER", "false");
    if (std::system((std::string("xdg-mime default ") + kHandlerEntry +
                     " x-scheme-handler/magnet application/x-bittorrent")
                        .c_str()) != 0) {
      return false;
    }

    std::string config = (root_ / "client").string();
    std::string rpcPort = std::to_string(rpcPort_);
    std::string peerPort = std::to_string(peerPort_);
    std::string log = (root_ / "client.log").string();
    // The IPv6 peer socket is asked for on the IPv4-mapped loopback
    // address, which an IPv6-only socket cannot bind: so there is none
    // (IPv6 has no address inside 127.0.0.0/8).
    std::vector<std::string> args = {kDaemon,
                                     "--foreground",
                                     "--config-dir",
                                     config,
                                     "--paused",
                                     "--no-dht",
                                     "--no-lpd",
                                     "--no-portmap",
                                     "--no-utp",
                                     "--bind-address-ipv4",
                                     "127.0.0.1",
                                     "--bind-address-ipv6",
                                     "::ffff:127.0.0.1",
                                     "--rpc-bind-address",
                                     "127.0.0.1",
                                     "--port",
                                     rpcPort,
                                     "--peerport",
                                     peerPort,
                                     "--no-auth",
                                     "--logfile",
                                     log};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      execvp(kDaemon, argv.data());
      _exit(127);
    }
    if (pid_ < 0) return false;
    for (int i = 0; i < 100; ++i) {
      if (std::system(
              (std::string(kRemote) + " " + Rpc() + " --list >/dev/null 2>&1")
                  .c_str()) == 0) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Ends the daemon (at most 10 s, then it is killed); true when it ended
  // by the request.
  bool Stop() {
    if (pid_ <= 0) return true;
    kill(pid_, SIGTERM);
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
      ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    return ended;
  }

  // Every torrent in the client's list.
  std::vector<Torrent> Torrents() const {
    std::istringstream in(Output(std::string(kRemote) + " " + Rpc() +
                                 " --torrent all --info 2>/dev/null"));
    std::vector<Torrent> torrents;
    std::string line;
    auto value = [&line](const char* key) -> std::optional<std::string> {
      std::string prefix = std::string("  ") + key + ": ";
      if (line.rfind(prefix, 0) != 0) return std::nullopt;
      return line.substr(prefix.size());
    };
    while (std::getline(in, line)) {
      if (auto name = value("Name")) torrents.push_back({*name, "", ""});
      if (torrents.empty()) continue;
      if (auto hash = value("Hash")) torrents.back().hash = *hash;
      if (auto state = value("State")) torrents.back().state = *state;
    }
    return torrents;
  }

  // The daemon's sockets as ss lists them ("netid state recv send local
  // peer ..."), each line of them that has an address outside 127.0.0.0/8
  // (a wildcard peer of a listening socket aside), and how many there
  // were.
  std::vector<std::string> SocketsOutsideLoopback(int& count) const {
    std::istringstream in(Output("ss -H -t -u -a -n -p"));
    std::string tag = "pid=" + std::to_string(pid_) + ",";
    std::vector<std::string> outside;
    count = 0;
    std::string line;
    while (std::getline(in, line)) {
      if (line.find(tag) == std::string::npos) continue;
      ++count;
      std::istringstream fields(line);
      std::string netid, state, recv, send, local, peer;
      fields >> netid >> state >> recv >> send >> local >> peer;
      auto host = [](const std::string& address) {
        return address.substr(0, address.rfind(':'));
      };
      bool localOk = host(local).rfind("127.", 0) == 0;
      std::string peerHost = host(peer);
      bool peerOk = peerHost.rfind("127.", 0) == 0 ||
                    ((state == "LISTEN" || state == "UNCONN") &&
                     (peerHost == "0.0.0.0" || peerHost == "*") &&
                     peer.substr(peer.rfind(':') + 1) == "*");
      if (!localOk || !peerOk) outside.push_back(line);
    }
    return outside;
  }

 private:
  fs::path root_;
  int rpcPort_;
  int peerPort_;
  pid_t pid_ = -1;
};

// A result row as the search site writes it.
std::string Row(const std::string& name, const std::string& link) {
  return "<tr><td class=\"name\">" + name +
         "</td><td class=\"size\">1 GB</td><td><a href=\"/detail/1\">Detail"
         "</a><a href=\"" +
         link + "\" title=\"get\">get</a></td></tr>\n";
}

// A one-byte torrent named `name` with no tracker: a torrent file that the
// client accepts as it is.
void WriteTorrentFile(const fs::path& path, const std::string& name) {
  std::ofstream out(path, std::ios::binary);
  out << "d4:infod6:lengthi1e4:name" << name.size() << ":" << name
      << "12:piece lengthi16384e6:pieces20:" << std::string(20, '\0') << "ee";
}

// Waits (at most 10 s, handling the window's events) until `done` holds.
template <typename Done>
bool WaitUntil(QtDriver& driver, Done done) {
  for (int i = 0; i < 100; ++i) {
    if (done()) return true;
    driver.RunFor(100);
  }
  return done();
}

TEST(TorrentClientTest, DoubleClickedMagnetReachesTheClientAndFileLinksDoNot) {
  for (const char* program : {kDaemon, kRemote, "xdg-open", "xdg-mime", "ss"}) {
    if (!OnPath(program)) {
      GTEST_SKIP() << program
                   << " is not installed (tools/install-deps.sh installs it)";
    }
  }
  char rootTemplate[] = "/tmp/velk-client-XXXXXX";
  ASSERT_NE(mkdtemp(rootTemplate), nullptr);
  fs::path root = rootTemplate;
  ScopedEnv env;
  std::optional<TorrentClient> client;
  client.emplace(root);
  ASSERT_TRUE(client->Start(env)) << "the client did not start";
  EXPECT_TRUE(client->Torrents().empty());

  loopback::DemoSite demo;
  ASSERT_TRUE(demo.ok());
  loopback::TestHttpServer hostile;
  ASSERT_TRUE(hostile.ok());
  fs::path torrentFile = root / "local.torrent";
  WriteTorrentFile(torrentFile, "LOCAL-FILE");
  const std::string sentinelHash = "5e171ae15e171ae15e171ae15e171ae15e171ae1";
  std::string hostilePage =
      "<html><head><meta http-equiv=\"Content-Type\" "
      "content=\"text/html; charset=utf-8\"></head><body><table>\n" +
      Row("HOSTILE-1 file link", "file://" + torrentFile.string()) +
      Row("HOSTILE-2 path", torrentFile.string()) +
      Row("HOSTILE-3 magnet",
          "magnet:?xt=urn:btih:" + sentinelHash + "&dn=HOSTILE-3") +
      "</table></body></html>\n";
  hostile.SetHandler([hostilePage](const std::string&) {
    return loopback::Respond("HTTP/1.1 200 OK\r\nContent-Type: text/html",
                             hostilePage);
  });

  auto opener = [](const Text& text) { platform::OpenWithShell(text.view()); };
  std::string hash;
  {
    // A demo search, and a double-click on its second row.
    QtToolkit toolkit;
    SearchPipeline search(Text(demo.HostPort()));
    MainWindow window(toolkit, search, opener);
    ASSERT_TRUE(toolkit.CreateMainWindow(window.Table()));
    QtDriver driver(toolkit);
    driver.Type(keywordEdit, "ABC-123");
    driver.Click(searchButton);
    ASSERT_EQ(toolkit.RowCount(resultList), 3);
    std::string link = toolkit.CellText(resultList, 1, 2);
    size_t at = link.find("btih:");
    ASSERT_NE(at, std::string::npos);
    hash = link.substr(at + 5, 40);
    driver.DoubleClickRow(resultList, 1);
    ASSERT_TRUE(WaitUntil(driver, [&] {
      return client->Torrents().size() == 1;
    })) << "the link never reached the client";
  }
  std::vector<Torrent> torrents = client->Torrents();
  ASSERT_EQ(torrents.size(), 1u);
  EXPECT_EQ(torrents[0].hash, hash);
  EXPECT_EQ(torrents[0].name, "ABC-123");  // the link's dn
  EXPECT_EQ(torrents[0].state, "Stopped");
  int sockets = 0;
  EXPECT_EQ(client->SocketsOutsideLoopback(sockets),
            std::vector<std::string>{});
  EXPECT_GE(sockets, 2);  // its control and peer listeners at least

  {
    // The hostile page: its file link and path open nothing; its magnet
    // link, double-clicked last, shows that the hand-off still works.
    QtToolkit toolkit;
    SearchPipeline search(Text(hostile.HostPort()));
    MainWindow window(toolkit, search, opener);
    ASSERT_TRUE(toolkit.CreateMainWindow(window.Table()));
    QtDriver driver(toolkit);
    driver.Type(keywordEdit, "HOSTILE");
    driver.Click(searchButton);
    ASSERT_EQ(toolkit.RowCount(resultList), 3);
    for (int row = 0; row < 3; ++row) driver.DoubleClickRow(resultList, row);
    ASSERT_TRUE(WaitUntil(driver, [&] {
      for (const Torrent& t : client->Torrents()) {
        if (t.hash == sentinelHash) return true;
      }
      return false;
    })) << "the hostile page's magnet link never reached the client";
    // The openers run detached: give a late one time to arrive.
    driver.RunFor(1000);
  }
  torrents = client->Torrents();
  EXPECT_EQ(torrents.size(), 2u);
  for (const Torrent& t : torrents) {
    EXPECT_NE(t.name, "LOCAL-FILE") << "a file link reached the client";
    EXPECT_TRUE(t.hash == hash || t.hash == sentinelHash) << t.hash;
  }
  EXPECT_EQ(client->SocketsOutsideLoopback(sockets),
            std::vector<std::string>{});

  EXPECT_TRUE(client->Stop()) << "the client did not end when asked";
  client.reset();
  fs::remove_all(root);
}

}  // namespace
}  // namespace velk
