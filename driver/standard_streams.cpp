#include "driver/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "text/console_lines.h"

void openStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is fd itself, since those below it are open by now.
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    // Every line reaches a pipe or a terminal as soon as it is complete.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}

int checkStandardOutput(int status) {
    int reason = 0;
    if (!standardOutputFailed(&reason)) return status;
    std::string message = "quellvar: error writing standard output";
    if (reason != 0) message += std::string(": ") + std::strerror(reason);
    message += "\n";
    std::fputs(message.c_str(), stderr);
    return status == 0 ? 1 : status;
}
