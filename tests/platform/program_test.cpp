// The handlers of the signals that end a program, each tried in a child
// process of its own: a listed file is removed, and the program then ends
// as the signal, or the handler that was there before gets it; a signal
// ignored at the start stays ignored.  And the standard descriptors that
// are closed at the start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/program.h"

namespace fern {
namespace {

namespace fs = std::filesystem;

// A directory with two files, "a" and "b", open as `fd`.
struct scratch {
	std::string dir;
	int fd = -1;
	scratch()
	{
		char tmpl[] = "/tmp/fern-program-XXXXXX";
		dir = mkdtemp(tmpl);
		for (const char *name : {"a", "b"})
			close(open((dir + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644));
		fd = open(dir.c_str(), O_PATH | O_DIRECTORY);
	}
	~scratch()
	{
		close(fd);
		fs::remove_all(dir);
	}
	bool has(const char *name) const { return fs::exists(dir + "/" + name); }
};

// Runs `body` in a child process; its wait status.
int in_child(const std::function<void()> &body)
{
	std::fflush(nullptr);
	const pid_t pid = fork();
	if (pid == 0) {
		const rlimit no_core{0, 0};
		setrlimit(RLIMIT_CORE, &no_core);
		body();
		_exit(0);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	return status;
}

// A fault of the program's own code: a write to a page that may not be
// written, which no sanitizer checks before the processor does.
void fault()
{
	void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	*static_cast<volatile char *>(page) = 1;
}

const char *checked = nullptr;  // where the handler before ours looks

void handler_before(int)
{
	// Ours ran first and removed the file.
	_exit(access(checked, F_OK) != 0 ? 42 : 43);
}

TEST(Program, AFaultGoesToTheHandlerThatWasThereBeforeAfterTheCleanUp)
{
	scratch s;
	const std::string a = s.dir + "/a";
	const int st = in_child([&] {
		checked = a.c_str();
		struct sigaction sa {};
		sa.sa_handler = handler_before;
		sigaction(SIGSEGV, &sa, nullptr);
		handle_ending_signals();
		list_unfinished(s.fd, "a");
		fault();
	});
	ASSERT_TRUE(WIFEXITED(st)) << st;
	EXPECT_EQ(WEXITSTATUS(st), 42);
}

TEST(Program, WithNoHandlerBeforeAFaultEndsTheProgramAsThatFault)
{
	scratch s;
	const int st = in_child([&] {
		// A sanitizer's handler would report instead.
		signal(SIGSEGV, SIG_DFL);
		handle_ending_signals();
		list_unfinished(s.fd, "a");
		fault();
	});
	ASSERT_TRUE(WIFSIGNALED(st)) << st;
	EXPECT_EQ(WTERMSIG(st), SIGSEGV);
	EXPECT_FALSE(s.has("a"));
}

TEST(Program, AnEndingSignalRemovesTheFilesListedThenAndNoOthers)
{
	scratch s;
	const int st = in_child([&] {
		handle_ending_signals();
		list_unfinished(s.fd, "a");
		unlist_unfinished(list_unfinished(s.fd, "b"));
		kill(getpid(), SIGTERM);
		pause();
	});
	ASSERT_TRUE(WIFSIGNALED(st)) << st;
	EXPECT_EQ(WTERMSIG(st), SIGTERM);
	EXPECT_FALSE(s.has("a"));
	EXPECT_TRUE(s.has("b"));
}

TEST(Program, ASignalIgnoredAtTheStartStaysIgnored)
{
	scratch s;
	const int st = in_child([&] {
		signal(SIGUSR1, SIG_IGN);
		handle_ending_signals();
		list_unfinished(s.fd, "a");
		raise(SIGUSR1);
	});
	ASSERT_TRUE(WIFEXITED(st)) << st;
	EXPECT_EQ(WEXITSTATUS(st), 0);
	EXPECT_TRUE(s.has("a"));
}

TEST(Program, ASignalHeldBackComesWhenLetGo)
{
	scratch s;
	const std::string a = s.dir + "/a";
	const int st = in_child([&] {
		handle_ending_signals();
		list_unfinished(s.fd, "a");
		{
			const signals_held held;
			raise(SIGINT);
			if (access(a.c_str(), F_OK) != 0)
				_exit(3);
		}
		_exit(4);
	});
	ASSERT_TRUE(WIFSIGNALED(st)) << st;
	EXPECT_EQ(WTERMSIG(st), SIGINT);
	EXPECT_FALSE(s.has("a"));
}

// A closed descriptor gets a number, but stays of no use in its direction:
// a write to standard output fails as it did, and a file opened next is
// not standard output.
TEST(Program, ClosedStandardDescriptorsAreTakenTheWrongWayRound)
{
	const int st = in_child([] {
		close(0);
		close(1);
		close(2);
		open_standard_descriptors();
		for (int fd = 0; fd <= 2; fd++)
			if (fcntl(fd, F_GETFD) == -1)
				_exit(10 + fd);
		char c;
		if (read(0, &c, 1) != -1 || errno != EBADF)
			_exit(20);
		if (write(1, "x", 1) != -1 || errno != EBADF)
			_exit(21);
		if (write(2, "x", 1) != -1 || errno != EBADF)
			_exit(22);
		if (open("/dev/null", O_WRONLY) < 3)
			_exit(23);
	});
	ASSERT_TRUE(WIFEXITED(st)) << st;
	EXPECT_EQ(WEXITSTATUS(st), 0);
}

}  // namespace
}  // namespace fern
