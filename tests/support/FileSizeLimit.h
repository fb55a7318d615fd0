#pragma once

#include <csignal>
#include <sys/resource.h>

namespace testing_support
{
/** Makes every file write of this process beyond `bytes` fail with EFBIG,
    exactly as a full disk looks to a writer, while it lives. The signal that
    would otherwise kill the process is ignored meanwhile. */
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        ::getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        works = ::setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }
    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

    bool isActive() const { return works; }

private:
    rlimit previous {};
    void (*previousHandler) (int) = SIG_DFL;
    bool works = false;
};
} // namespace testing_support
