// SPDX-License-Identifier: Apache-2.0
#include "cli/Terminal.h"

#include <QByteArray>

#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace quorvel::cli {

namespace {

// Reads up to the line break; false at end of input before any byte.
bool readLine(int fd, QByteArray &line) {
    bool any = false;
    char c = 0;
    while (::read(fd, &c, 1) == 1) {
        any = true;
        if (c == '\n')
            break;
        line.append(c);
    }
    if (line.endsWith('\r'))
        line.chop(1);
    return any;
}

// Overwrites the bytes of a secret before they are freed.
void wipe(QByteArray &bytes) {
    bytes.fill('\0');
    bytes.clear();
}

} // namespace

bool stderrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

std::optional<QString> askOnTerminal(const QString &prompt, bool hidden) {
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0)
        return std::nullopt;
    // Echo goes off before the prompt shows, so nothing typed after it is ever echoed.
    termios saved{};
    const bool restore = hidden && ::tcgetattr(tty, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    const QByteArray promptBytes = prompt.toUtf8();
    (void)!::write(tty, promptBytes.constData(), size_t(promptBytes.size()));

    QByteArray line;
    const bool read = readLine(tty, line);
    if (restore)
        ::tcsetattr(tty, TCSANOW, &saved);
    ::close(tty);
    if (!read) {
        wipe(line);
        return std::nullopt;
    }
    QString text = QString::fromUtf8(line);
    wipe(line);
    return text;
}

std::optional<QString> readStandardInputLine() {
    QByteArray line;
    if (!readLine(STDIN_FILENO, line))
        return std::nullopt;
    QString text = QString::fromUtf8(line);
    wipe(line);
    return text;
}

} // namespace quorvel::cli
