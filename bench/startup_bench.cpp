// Times a whole batch session of a small description, from the process's start to its exit:
// "tirmex -B rc_lowpass.trx" (examples/) run in a fresh directory, as a user runs it. What is
// measured is the processor time of the child process (user and system, page faults included),
// which a busy machine does not stretch. Usage: startup_bench [runs] (50 by default). Prints the
// fastest, the median and the slowest run and the page faults of the median run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Sample {
  double milliseconds = 0;  // user + system
  long pageFaults = 0;
};

double Milliseconds(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

// One session in dir; false when the program could not be run or did not end cleanly.
bool RunSession(const std::filesystem::path& dir, Sample& sample) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execl(TIRMEX_BINARY, "tirmex", "-B", "rc_lowpass.trx", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return false;
  sample.milliseconds = Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime);
  sample.pageFaults = usage.ru_minflt + usage.ru_majflt;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  char pattern[] = "/tmp/tirmex_bench_XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return 1;
  const std::filesystem::path dir = made;
  std::error_code ec;
  std::filesystem::copy_file(std::filesystem::path(TIRMEX_EXAMPLES) / "rc_lowpass.trx", dir / "rc_lowpass.trx", ec);
  if (ec) {
    std::printf("cannot copy the example: %s\n", ec.message().c_str());
    return 1;
  }

  std::vector<Sample> samples;
  for (int i = 0; i < runs; ++i) {
    Sample s;
    if (!RunSession(dir, s)) {
      std::printf("run %d of %s did not end cleanly\n", i + 1, TIRMEX_BINARY);
      std::filesystem::remove_all(dir, ec);
      return 1;
    }
    samples.push_back(s);
  }
  std::sort(samples.begin(), samples.end(),
            [](const Sample& a, const Sample& b) { return a.milliseconds < b.milliseconds; });
  const Sample& median = samples[samples.size() / 2];
  std::printf("tirmex -B rc_lowpass.trx, start to exit, %d runs: processor time %.2f ms fastest, %.2f ms median, "
              "%.2f ms slowest; %ld page faults in the median run\n",
              runs, samples.front().milliseconds, median.milliseconds, samples.back().milliseconds, median.pageFaults);
  std::filesystem::remove_all(dir, ec);
  return 0;
}
