// The one socket module every program uses: a socket is reached however deep its directory
// lies, is owner-only whatever the umask, replaces a stale one, and fails with a reason that
// names the path.
#include "platform/ipc/line_socket.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace zorvex::platform::ipc {
namespace {

namespace fs = std::filesystem;

// Sets the process umask for the life of the object.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

// A socket address holds 108 bytes: the deep directories lie beyond it.
fs::path Deep(const fs::path& base, size_t length) {
  fs::path dir = base;
  while (dir.string().size() < length) dir /= std::string(60, 'd');
  fs::create_directories(dir);
  return dir;
}

TEST(LineSocketTest, ServesALineOwnerOnlyAtAnyDepth) {
  test::TempDir top;
  ASSERT_FALSE(top.path().empty());
  struct Case {
    const char* name;
    size_t dirLength;
  };
  for (const Case& c : {Case{"short", 0}, Case{"deep", 150}, Case{"deeper", 400}}) {
    SCOPED_TRACE(c.name);
    fs::path socket = Deep(top.path() / c.name, c.dirLength) / "phone.sock";
    std::string error;
    int listenFd;
    {
      Umask permissive(0);  // the socket's mode must not come from the umask
      listenFd = Listen(socket, &error);
    }
    ASSERT_GE(listenFd, 0) << error;
    struct stat st {};
    ASSERT_EQ(::stat(socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::thread server([listenFd] {
      int client = ::accept(listenFd, nullptr, nullptr);
      if (client < 0) return;
      if (PeerIsSameUser(client)) {
        auto line = ReadLine(client);
        WriteLine(client, line ? "got\t" + *line : "none");
      }
      ::close(client);
    });
    int fd = Connect(socket, &error);
    ASSERT_GE(fd, 0) << error;
    EXPECT_TRUE(PeerIsSameUser(fd));
    EXPECT_TRUE(WriteLine(fd, "status"));
    EXPECT_EQ(ReadLine(fd), "got\tstatus");
    EXPECT_EQ(ReadLine(fd), std::nullopt) << "the server closed: end of file";
    ::close(fd);
    server.join();
    ::close(listenFd);
  }
}

TEST(LineSocketTest, ReplacesAStaleSocket) {
  test::TempDir top;
  for (size_t depth : {size_t{0}, size_t{150}}) {
    SCOPED_TRACE(depth);
    fs::path socket = Deep(top.path() / std::to_string(depth), depth) / "run.sock";
    std::string error;
    int first = Listen(socket, &error);
    ASSERT_GE(first, 0) << error;
    ::close(first);  // its file stays behind, as after a crash
    ASSERT_TRUE(fs::exists(socket));
    int second = Listen(socket, &error);
    ASSERT_GE(second, 0) << error;
    int fd = Connect(socket, &error);
    EXPECT_GE(fd, 0) << error;
    if (fd >= 0) ::close(fd);
    ::close(second);
  }
}

TEST(LineSocketTest, FailuresNameThePath) {
  test::TempDir top;
  fs::path deep = Deep(top.path(), 150);
  struct Case {
    const char* name;
    fs::path path;
    bool listen;
    const char* said;
  };
  const Case cases[] = {
      {"nothing listens", top.path() / "absent.sock", false, "cannot reach "},
      {"nothing listens, deep", deep / "absent.sock", false, "cannot reach "},
      {"no such directory", top.path() / "gone" / "x.sock", true, "cannot listen on "},
      {"no such directory, deep", deep / "gone" / "x.sock", true, "cannot listen on "},
      // Even through the directory's descriptor the name itself does not fit an address.
      {"name too long", deep / (std::string(100, 'n') + ".sock"), true, "cannot listen on "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    int fd = c.listen ? Listen(c.path, &error) : Connect(c.path, &error);
    EXPECT_EQ(fd, -1);
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(error.rfind(std::string(c.said) + c.path.string() + ": ", 0), 0u) << error;
  }
}

TEST(LineSocketTest, ReadLineEndsAtTheLimitAndAtEndOfFile) {
  struct Case {
    std::string sent;
    size_t maxLine;
    std::optional<std::string> read;
  };
  const Case cases[] = {
      {"abc\n", 3, "abc"},   {"abcd\n", 3, std::nullopt},  // one byte over the limit
      {"\n", 3, ""},         {"abc", 3, std::nullopt},     // no line end before the peer closed
      {"", 3, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_TRUE(WriteAll(pair[0], c.sent));
    ::close(pair[0]);
    EXPECT_EQ(ReadLine(pair[1], c.maxLine), c.read);
    ::close(pair[1]);
  }
}

}  // namespace
}  // namespace zorvex::platform::ipc
