// The entry point of a fuzz target built without libFuzzer: the empty input, as a fuzzing run
// starts with, then every file named on the command line and every file in a folder named there (in
// name order), each handed to the target once. A target
// that fails on a seed stops the run the way it stops a fuzzing run (an abort or a crash); a seed
// that cannot be read is reported and fails the run. The target's temporary files go into a
// folder of the run's own under TMPDIR, removed when the seeds passed: a target keeps its folders
// for the whole run and is not torn down at its end (see main).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// Defined by the targets that set themselves up once before their first input.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

namespace {

bool readFile(const std::filesystem::path &path, std::vector<uint8_t> &bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::vector<std::filesystem::path> seedFiles(const std::filesystem::path &argument)
{
    if (!std::filesystem::is_directory(argument))
        return {argument};
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(argument)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Makes a fresh folder under TMPDIR (else /tmp) and names it TMPDIR for the target -> its path,
// empty when none could be made.
std::string ownTemporaryFolder()
{
    const char *parent = std::getenv("TMPDIR");
    std::string folder = std::string(parent && *parent ? parent : "/tmp") + "/fuzz_seeds-XXXXXX";
    if (!mkdtemp(folder.data()) || setenv("TMPDIR", folder.c_str(), 1) != 0)
        return {};
    return folder;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string temporary = ownTemporaryFolder();
    if (temporary.empty()) {
        std::perror("no temporary folder");
        return 1;
    }
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    LLVMFuzzerTestOneInput(nullptr, 0);
    int ran = 0;
    for (int i = 1; i < argc; ++i) {
        for (const std::filesystem::path &file : seedFiles(argv[i])) {
            std::vector<uint8_t> bytes;
            if (!readFile(file, bytes)) {
                std::fprintf(stderr, "cannot read the seed %s\n", file.c_str());
                return 1;
            }
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++ran;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(temporary, ignored);
    std::printf("%d seeds run\n", ran);
    std::fflush(stdout);
    // Some targets keep Qt objects of their own for the whole run (a network manager with its
    // threads); their teardown at exit races with those threads, which is no finding of the seeds.
    std::_Exit(0);
}
