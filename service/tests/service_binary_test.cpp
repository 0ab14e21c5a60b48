// Runs the real murvane-service executable.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "test_support.hpp"

// Starts the service executable as a child process and checks its behaviour from outside: its exit
// codes, the address line it prints on stdout, and what it writes to stderr. Child spawns the
// binary with pipes on stdout and stderr and passes on this process's environment. Tests read the
// first stdout line, then send a signal or wait for exit, and only then drain stderr, since that
// read blocks until end-of-file. The destructor kills and reaps any child still running, so a
// failed assertion leaves no process behind.
extern char** environ;

namespace murvane::service {
namespace {

using testing::TempDir;

// A child process with its stdout and stderr on pipes.
class Child {
 public:
  // Prepends the binary path so args becomes the full argv; the pipes are close-on-exec, and the
  // dup2 actions place their write ends on descriptors 1 and 2 in the child, where dup2 clears
  // that flag.
  explicit Child(std::vector<std::string> args) {
    args.insert(args.begin(), MURVANE_SERVICE_BINARY);
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start " + args[0]);
    }
    // The parent then drops its copies of the write ends; while it holds them, reads here would
    // never see end-of-file after the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }

  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    ::close(out_);
    ::close(err_);
  }

  // Reads stdout until a full line arrives or the time is up.
  std::string read_stdout_line(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Bytes past the first newline stay in stdout_, and the result is the first line, or all text
    // so far if the deadline, a poll error or end-of-file comes before a newline.
    while (stdout_.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd pfd{out_, POLLIN, 0};
      // Each poll waits only for the time still left, so the whole call never waits past the
      // limit; a result of 0 means the time ran out.
      if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
      char chunk[256];
      const auto n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) break;
      stdout_.append(chunk, static_cast<std::size_t>(n));
    }
    const auto newline = stdout_.find('\n');
    return newline == std::string::npos ? stdout_ : stdout_.substr(0, newline);
  }

  // Waits for the exit and returns the exit code (-1 after a signal).
  int wait_exit() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Marks the child as reaped so the destructor neither kills nor waits on it again.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Reads until end-of-file, which comes once the child's end of the pipe is closed, so it is
  // called only after wait_exit.
  std::string read_all_stderr() {
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(err_, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
    return text;
  }

  void signal(int number) { ::kill(pid_, number); }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string stdout_;
};

// A regular file in the data-dir path means the directory cannot be created, so start must fail
// with a non-zero code and name that path on stderr.
TEST(ServiceBinary, UnusableDataDirectoryStopsStartWithAMessage) {
  TempDir temp;
  const auto file = temp.path() / "not-a-dir";
  testing::write_file(file, "x");
  const auto data_dir = (file / "data").string();
  Child child(
      {"--listen", "127.0.0.1:0", "--data-dir", data_dir, "--web-root", temp.path().string()});
  const int code = child.wait_exit();
  const std::string err = child.read_all_stderr();
  EXPECT_NE(code, 0);
  EXPECT_NE(err.find(data_dir), std::string::npos) << err;
}

TEST(ServiceBinary, StartsPrintsItsAddressAndStopsCleanly) {
  TempDir temp;
  const auto data_dir = temp.path() / "data";
  for (const int stop_signal : {SIGTERM, SIGINT}) {
    // Port 0 lets the system pick a free port, which is read back from the printed line; --bogus
    // must be reported on stderr without stopping the start.
    Child child({"--listen", "127.0.0.1:0", "--data-dir", data_dir.string(), "--web-root",
                 (temp.path() / "no-web").string(), "--seed-demo", "--bogus"});
    const std::string line = child.read_stdout_line(std::chrono::seconds(20));
    std::smatch match;
    ASSERT_TRUE(std::regex_match(
        line, match, std::regex(R"(murvane-service listening on http://127\.0\.0\.1:(\d+))")))
        << "line: '" << line << "'";
    const auto port = static_cast<std::uint16_t>(std::stoi(match[1].str()));
    EXPECT_NE(port, 0);

    // The query carries a token value that must not reach the request log, while the method, path
    // and status must.
    const auto health = testing::request(port, "GET", "/api/health?access_token=hidden-value");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200u);

    child.signal(stop_signal);
    EXPECT_EQ(child.wait_exit(), 0);
    const std::string err = child.read_all_stderr();
    EXPECT_NE(err.find("--bogus"), std::string::npos) << err;
    EXPECT_NE(err.find("GET /api/health 200"), std::string::npos) << err;
    EXPECT_EQ(err.find("hidden-value"), std::string::npos) << err;
  }
  // Both runs share one data directory, which must hold the database file afterwards.
  EXPECT_TRUE(std::filesystem::exists(data_dir / "murvane.db"));
}

// Help goes to stdout with exit code 0; an unparsable --listen value exits non-zero and names the
// option on stderr.
TEST(ServiceBinary, HelpAndBadValues) {
  Child help({"--help"});
  EXPECT_NE(help.read_stdout_line(std::chrono::seconds(10)).find("Usage"), std::string::npos);
  EXPECT_EQ(help.wait_exit(), 0);

  Child bad({"--listen", "nonsense"});
  EXPECT_NE(bad.wait_exit(), 0);
  EXPECT_NE(bad.read_all_stderr().find("--listen"), std::string::npos);
}

}  // namespace
}  // namespace murvane::service
