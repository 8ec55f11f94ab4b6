// A Python baseline kept running beside a benchmark: the script is started
// once with its arguments and "--serve", and then does one unit of work
// (a search, a pass over a page) for each line written to it, answering
// each with a line "rows N seconds S" that it timed itself. So a benchmark
// can take turns with it, run by run, and neither the interpreter's
// start-up nor the exchange counts.
#ifndef VELK_BENCH_SERVED_SCRIPT_H_
#define VELK_BENCH_SERVED_SCRIPT_H_

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace velk::bench {

class ServedScript {
 public:
  // One answer: the rows the script found and its time in seconds.
  struct Answer {
    int rows = -1;
    double seconds = 0;
  };

  // Starts "python3 <script> <arguments...> --serve".
  ServedScript(const std::string& script,
               const std::vector<std::string>& arguments) {
    int toScript[2];
    int fromScript[2];
    if (pipe(toScript) != 0) return;
    if (pipe(fromScript) != 0) {
      close(toScript[0]);
      close(toScript[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toScript[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromScript[1], STDOUT_FILENO);
    for (int fd : {toScript[0], toScript[1], fromScript[0], fromScript[1]}) {
      posix_spawn_file_actions_addclose(&actions, fd);
    }
    std::vector<std::string> words = {"python3", script};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.push_back("--serve");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(),
                     environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(toScript[0]);
    close(fromScript[1]);
    if (pid_ < 0) {
      close(toScript[1]);
      close(fromScript[0]);
      return;
    }
    in_ = fdopen(toScript[1], "w");
    out_ = fdopen(fromScript[0], "r");
  }
  ServedScript(const ServedScript&) = delete;
  ServedScript& operator=(const ServedScript&) = delete;
  ~ServedScript() {
    // Its input ends, so it ends.
    if (in_ != nullptr) fclose(in_);
    if (out_ != nullptr) fclose(out_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  // Asks for one unit of work and waits for its answer; nothing when the
  // script failed or has ended. (The benchmark ignores SIGPIPE, so that a
  // script that ended fails here instead of ending the benchmark.)
  std::optional<Answer> Ask() {
    if (in_ == nullptr || out_ == nullptr) return std::nullopt;
    if (std::fputs("run\n", in_) == EOF || std::fflush(in_) != 0) {
      return std::nullopt;
    }
    Answer answer;
    if (std::fscanf(out_, " rows %d seconds %lf", &answer.rows,
                    &answer.seconds) != 2 ||
        answer.seconds <= 0) {
      return std::nullopt;
    }
    return answer;
  }

 private:
  pid_t pid_ = -1;
  FILE* in_ = nullptr;   // its standard input
  FILE* out_ = nullptr;  // its standard output
};

}  // namespace velk::bench

#endif  // VELK_BENCH_SERVED_SCRIPT_H_
