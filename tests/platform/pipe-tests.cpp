// Child processes: separate streams that cannot block each other, exit codes, no leaked
// descriptors, and files/paths helpers.
#include <tavlo/base.h>

#include <csignal>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "temp-folder.h"

namespace {

// Runs child processes, file helpers, the allocation counter and the log through their public
// calls and checks what comes back. The pipe tests share one path: startChild builds an argument
// list, opens the pipe for reading and frees the list, readAll drains one stream to its end, and
// tavlo_pipe_close gives the status to compare. The child program's first argument selects its
// behaviour. The log handler and log file are set without any handle, so the log tests reset them
// with null for the tests that follow.
tavlo_pipe_t* startChild(std::initializer_list<const char*> arguments) {
    tavlo_args_t* args = tavlo_args_create(PIPE_CHILD_PATH);
    for (const char* argument : arguments)
        tavlo_args_add(args, argument);
    tavlo_pipe_t* pipe = tavlo_pipe_open(args, "r");
    tavlo_args_destroy(args);
    return pipe;
}

// Reads until a call returns 0, appending by count and not up to a terminator, so zero bytes in
// the output would survive. A stream longer than the 4096-byte chunk takes several rounds.
std::string readAll(tavlo_pipe_t* pipe, bool errorStream) {
    std::string text;
    uint8_t chunk[4096];
    size_t got;
    while ((got = errorStream ? tavlo_pipe_read_err(pipe, chunk, sizeof chunk)
                              : tavlo_pipe_read(pipe, chunk, sizeof chunk)) > 0)
        text.append(reinterpret_cast<char*>(chunk), got);
    return text;
}

// The child writes all its noise before "done", yet standard output is read first. Were standard
// error left unread meanwhile, the child would block in write and this read would never finish.
TEST(Pipe, ChildFillingStandardErrorFirstDoesNotBlockStandardOutput) {
    const size_t noise = 1 << 20; // far more than a pipe holds
    // The temporary string lives until the end of this full expression, so its c_str pointer stays
    // valid for the whole startChild call.
    tavlo_pipe_t* pipe = startChild({"stderr-first", std::to_string(noise).c_str()});
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(readAll(pipe, false), "done\n");
    std::string errors = readAll(pipe, true);
    EXPECT_EQ(errors.size(), noise);
    // npos here means that no byte differs from 'e', so nothing of standard output got mixed in.
    EXPECT_EQ(errors.find_first_not_of('e'), std::string::npos);
    EXPECT_EQ(tavlo_pipe_close(pipe), 0);
}

TEST(Pipe, MissingProgramGivesNull) {
    tavlo_args_t* args = tavlo_args_create("/nonexistent/orvane-test-program");
    EXPECT_EQ(tavlo_pipe_open(args, "r"), nullptr);
    tavlo_args_destroy(args);
}

TEST(Pipe, OnlyReadModeIsOffered) {
    tavlo_args_t* args = tavlo_args_create(PIPE_CHILD_PATH);
    EXPECT_EQ(tavlo_pipe_open(args, "w"), nullptr);
    tavlo_args_destroy(args);
}

// A normal exit gives the code itself, and a death by signal gives 128 plus the signal number:
// signal 9 reads as 137, signal 15 as 143.
TEST(Pipe, CloseReportsExitStatusOrSignal) {
    struct Case {
        std::initializer_list<const char*> arguments;
        int status;
    };
    for (const Case& c :
         {Case{{"exit", "0"}, 0}, Case{{"exit", "3"}, 3}, Case{{"exit", "255"}, 255},
          Case{{"signal", "9"}, 128 + 9}, Case{{"signal", "15"}, 128 + 15}}) {
        tavlo_pipe_t* pipe = startChild(c.arguments);
        ASSERT_NE(pipe, nullptr);
        EXPECT_EQ(tavlo_pipe_close(pipe), c.status) << *c.arguments.begin();
    }
}

TEST(Pipe, KillEndsAChildThatWouldNotEnd) {
    tavlo_args_t* args = tavlo_args_create("/bin/sh");
    tavlo_args_add(args, "-c");
    tavlo_args_add(args, "sleep 30");
    tavlo_pipe_t* pipe = tavlo_pipe_open(args, "r");
    tavlo_args_destroy(args);
    ASSERT_NE(pipe, nullptr);
    EXPECT_GT(tavlo_pipe_pid(pipe), 0);
    tavlo_pipe_kill(pipe);
    // A sleep that ran out by itself would give 0, so 137 shows that the kill ended the child.
    EXPECT_EQ(tavlo_pipe_close(pipe), 128 + SIGKILL);
}

// Descriptors this process would pass to any child: the ones without close-on-exec.
std::set<int> inheritableFds() {
    std::set<int> fds;
    for (int fd = 3; fd < 1024; ++fd) {
        // fcntl returns -1 for a number that is not open, hence the test for flags >= 0 before the
        // flag bit is looked at.
        int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            fds.insert(fd);
    }
    return fds;
}

TEST(Pipe, ChildInheritsNoPipeOfAnotherChild) {
    tavlo_pipe_t* other = startChild({"stderr-first", "10"}); // stays open meanwhile
    ASSERT_NE(other, nullptr);
    // The test process may itself have been started with extra inheritable descriptors, so the
    // child's list is compared with this set and not with an empty one.
    std::set<int> expected = inheritableFds();

    tavlo_pipe_t* pipe = startChild({"list-fds"});
    ASSERT_NE(pipe, nullptr);
    std::istringstream listed(readAll(pipe, false));
    std::set<int> seen;
    for (int fd; listed >> fd;)
        seen.insert(fd);
    EXPECT_EQ(tavlo_pipe_close(pipe), 0);
    EXPECT_EQ(seen, expected);
    tavlo_pipe_close(other);
}

TEST(Files, MakeDirsCreatesParentsAndAcceptsExisting) {
    TempFolder folder;
    std::string deep = folder.file("a/b/c/");
    EXPECT_EQ(tavlo_make_dirs(deep.c_str()), 0);
    EXPECT_EQ(tavlo_make_dirs(deep.c_str()), 0);
    writeFile(folder.file("file"), "x");
    // "file" is a regular file, so it can be neither a parent directory nor accepted as an
    // existing one.
    EXPECT_EQ(tavlo_make_dirs(folder.file("file/sub").c_str()), -1);
    EXPECT_EQ(tavlo_make_dirs(folder.file("file").c_str()), -1);
}

TEST(Files, ReadTextFileDropsByteOrderMark) {
    TempFolder folder;
    // The three escapes are the UTF-8 byte order mark. The last one ends at 'k' because that is no
    // hex digit; a letter from a to f there would be taken into the escape.
    writeFile(folder.file("bom.txt"), "\xEF\xBB\xBFkey=\"v\"");
    char* text = tavlo_read_text_file(folder.file("bom.txt").c_str());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "key=\"v\"");
    tavlo_free(text);
    EXPECT_EQ(tavlo_read_text_file(folder.file("missing").c_str()), nullptr);
}

TEST(Files, ExecutablePathIsBesideTheRunningProgram) {
    char* path = tavlo_executable_path("orvane-scanner");
    ASSERT_NE(path, nullptr);
    // readlink adds no terminator. The zeroed buffer and the size less one guarantee that one is
    // left.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string expected(self);
    // Keeps everything up to and including the last slash: "/x/tests" becomes "/x/" and then
    // "/x/orvane-scanner".
    expected = expected.substr(0, expected.rfind('/') + 1) + "orvane-scanner";
    EXPECT_EQ(path, expected);
    tavlo_free(path);
}

TEST(Memory, CountsLiveAllocations) {
    long before = tavlo_allocation_count();
    void* a = tavlo_malloc(10);
    char* b = tavlo_strdup("text");
    a = tavlo_realloc(a, 1000);
    // The two live blocks are a and b; the realloc replaces a block and must not count as a third.
    EXPECT_EQ(tavlo_allocation_count(), before + 2);
    tavlo_free(a);
    tavlo_free(b);
    // Freeing null must leave the count alone, or it would end one below the start.
    tavlo_free(nullptr);
    EXPECT_EQ(tavlo_allocation_count(), before);
}

struct CapturedLines {
    std::vector<std::pair<int, std::string>> lines;
};

void captureLine(int level, const char* message, void* param) {
    static_cast<CapturedLines*>(param)->lines.emplace_back(level, message);
}

TEST(Log, OneLinePerCallWithoutDoubledNewline) {
    CapturedLines captured;
    tavlo_log_set_handler(captureLine, &captured, true);
    tavlo_log(TAVLO_LOG_WARNING, "with newline %d\n", 1);
    // An empty message still counts as a line, which makes the expected total 2.
    tavlo_log(TAVLO_LOG_INFO, "%s", "");
    tavlo_log_set_handler(nullptr, nullptr, false);
    tavlo_log(TAVLO_LOG_INFO, "not captured");
    ASSERT_EQ(captured.lines.size(), 2u);
    EXPECT_EQ(captured.lines[0],
              std::make_pair(int(TAVLO_LOG_WARNING), std::string("with newline 1")));
    EXPECT_EQ(captured.lines[1].second, "");
}

TEST(Log, AppendsToTheLogFile) {
    TempFolder folder;
    std::string path = folder.file("tavlo.log");
    ASSERT_TRUE(tavlo_log_set_file(path.c_str()));
    tavlo_log(TAVLO_LOG_ERROR, "line for the file");
    tavlo_log_set_file(nullptr);
    EXPECT_NE(readFile(path).find("line for the file\n"), std::string::npos);
}

// The log file cannot grow without bound: a huge line is cut, and the file is rotated at its
// cap into at most three older files.
TEST(Log, FileIsRotatedAndLinesAreCapped) {
    TempFolder folder;
    std::string path = folder.file("tavlo.log");
    ASSERT_TRUE(tavlo_log_set_file(path.c_str()));
    CapturedLines captured;
    tavlo_log_set_handler(captureLine, &captured, true); // keeps standard error quiet
    const std::string huge(10 * 1024 * 1024, 'n');
    tavlo_log(TAVLO_LOG_INFO, "name %s", huge.c_str());
    // Read while the log file is still set, so the line must have reached the file by the time
    // tavlo_log returns.
    const std::string text = readFile(path);
    EXPECT_LT(text.size(), 17u * 1024);
    EXPECT_NE(text.find("more bytes not logged]\n"), std::string::npos);
    // About 24 MiB of ordinary lines: the current file and three older ones, each near 4 MiB.
    const std::string line(1000, 'x');
    // 24 * 1024 lines of 1000 characters exceed the 16 MiB that four files of 4 MiB can hold, so
    // the oldest lines have to be dropped.
    for (int i = 0; i < 24 * 1024; ++i)
        tavlo_log(TAVLO_LOG_INFO, "%s", line.c_str());
    tavlo_log_set_handler(nullptr, nullptr, false);
    tavlo_log_set_file(nullptr);
    for (const char* suffix : {"", ".1", ".2", ".3"}) {
        const std::string part = readFile(path + suffix);
        EXPECT_GT(part.size(), 0u) << suffix;
        EXPECT_LE(part.size(), 4u * 1024 * 1024) << suffix;
    }
    EXPECT_TRUE(readFile(path + ".4").empty()) << "no more than three older files";
    // The "name " prefix adds five characters, so an uncut message is longer than huge alone.
    EXPECT_TRUE(captured.lines[0].second.size() > huge.size()) << "the handler gets it whole";
}

} // namespace
