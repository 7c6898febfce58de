// The POSIX side of Platform.h (Linux first: O_TMPFILE where it is there).
#include "platform/Platform.h"

#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// One named temporary the interrupt handler removes. Entries are never
// freed, only reused, so the handler can walk them at any moment.
struct TemporaryName
{
    enum State : int
    {
        Free,
        Claimed,
        Live
    };
    std::atomic<TemporaryName *> next{nullptr};
    std::atomic<int> state{Free};
    size_t capacity = 0;
    char *path = nullptr;
};

// More unnamed temporaries than this are not kept open until they are put
// in place: a run staging hundreds of files would run out of descriptors.
// The ones past it get their name (and the handler's care) when complete.
constexpr int MaxUnnamedOpen = 256;

constexpr int InterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

} // namespace

struct ProcessFiles
{
    ProcessFiles();

    std::atomic<TemporaryName *> names{nullptr};
    std::atomic<int> unnamedOpen{0};
    std::atomic<int> holders{0};
    // A signal that came to another thread while the files were put in place.
    std::atomic<int> deferredSignal{0};
    // Set while held once a file has been put in place.
    std::atomic<int> placing{0};
    bool namedOnly = false;
    int faultMoment = -1;
    int faultSignal = 0;
    std::atomic<bool> faultReached{false};
};

namespace {

std::atomic<ProcessFiles *> current{nullptr};

bool EnvironmentSays(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value && std::strcmp(value, "0") != 0;
}

int SignalOfName(const char *name)
{
    static constexpr struct
    {
        const char *name;
        int signal;
    } known[] = {{"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}, {"KILL", SIGKILL}};
    for (const auto &entry : known) {
        if (std::strcmp(entry.name, name) == 0)
            return entry.signal;
    }
    return 0;
}

} // namespace

ProcessFiles::ProcessFiles()
{
    namedOnly = EnvironmentSays("PLUVION_NAMED_TEMPORARIES");
    const char *fault = std::getenv("PLUVION_FAULT_INJECTION");
    if (!fault)
        return;
    static constexpr const char *moments[] = {"first-write", "staged", "renames"};
    const char *colon = std::strchr(fault, ':');
    if (!colon)
        return;
    for (int moment = 0; moment < int(std::size(moments)); ++moment) {
        if (std::strlen(moments[moment]) == size_t(colon - fault) &&
            std::strncmp(fault, moments[moment], size_t(colon - fault)) == 0) {
            faultMoment = moment;
            faultSignal = SignalOfName(colon + 1);
        }
    }
}

ProcessFiles &CurrentProcessFiles()
{
    ProcessFiles *files = current.load();
    if (files)
        return *files;
    static ProcessFiles own;
    current.compare_exchange_strong(files, &own);
    return *current.load();
}

void UseProcessFiles(ProcessFiles &files)
{
    current.store(&files);
}

namespace {

// Writes the line the handler prints, from async-signal-safe parts only.
void SayInterrupted(int signal, bool placed)
{
    const char *name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
    const char *what = placed ? "）：中断时文件正在替换，已等全部替换完成后结束。\n"
                              : "）：未写完的文件已删除，原有文件保持原样。\n";
    char line[256];
    size_t length = 0;
    for (const char *part : {"已中断（", name, what}) {
        const size_t size = std::min(std::strlen(part), sizeof line - length);
        std::memcpy(line + length, part, size);
        length += size;
    }
    const char *data = line;
    while (length > 0) {
        const ssize_t count = ::write(STDERR_FILENO, data, length);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        data += count;
        length -= size_t(count);
    }
}

extern "C" void OnInterrupt(int signal)
{
    ProcessFiles *files = current.load();
    if (files && files->holders.load() > 0) {
        // Another thread is putting files in place: it ends the program
        // when it is done.
        files->deferredSignal.store(signal);
        return;
    }
    if (files) {
        for (TemporaryName *name = files->names.load(); name; name = name->next.load()) {
            if (name->state.load() == TemporaryName::Live)
                ::unlink(name->path);
        }
    }
    SayInterrupted(signal, files && files->placing.load() != 0);
    ::_exit(128 + signal);
}

sigset_t InterruptSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : InterruptSignals)
        sigaddset(&set, signal);
    return set;
}

thread_local int holdDepth = 0;
thread_local sigset_t heldBefore;

} // namespace

void InstallInterruptHandler()
{
    CurrentProcessFiles();
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    action.sa_mask = InterruptSet();
    action.sa_flags = SA_RESTART;
    for (const int signal : InterruptSignals) {
        // A signal ignored when the program was started (nohup, a
        // background job) stays ignored.
        struct sigaction before = {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

HeldInterrupts::HeldInterrupts()
{
    if (holdDepth++ > 0)
        return;
    const sigset_t set = InterruptSet();
    pthread_sigmask(SIG_BLOCK, &set, &heldBefore);
    CurrentProcessFiles().holders.fetch_add(1);
}

HeldInterrupts::~HeldInterrupts()
{
    if (--holdDepth > 0)
        return;
    ProcessFiles &files = CurrentProcessFiles();
    files.holders.fetch_sub(1);
    // A signal held back for this thread is delivered here.
    pthread_sigmask(SIG_SETMASK, &heldBefore, nullptr);
    if (const int deferred = files.deferredSignal.exchange(0))
        ::raise(deferred);
    files.placing.store(0);
}

void ReachFaultMoment(FaultMoment moment)
{
    ProcessFiles &files = CurrentProcessFiles();
    if (files.faultSignal == 0 || files.faultMoment != int(moment) || files.faultReached.exchange(true))
        return;
    ::raise(files.faultSignal);
}

namespace {

TemporaryName *RegisterName(const QByteArray &path)
{
    ProcessFiles &files = CurrentProcessFiles();
    const size_t needed = size_t(path.size()) + 1;
    for (TemporaryName *name = files.names.load(); name; name = name->next.load()) {
        int expected = TemporaryName::Free;
        if (name->capacity >= needed &&
            name->state.compare_exchange_strong(expected, TemporaryName::Claimed)) {
            std::memcpy(name->path, path.constData(), needed);
            name->state.store(TemporaryName::Live);
            return name;
        }
    }
    auto *name = new TemporaryName;
    name->capacity = std::max<size_t>(needed, 256);
    name->path = new char[name->capacity];
    std::memcpy(name->path, path.constData(), needed);
    name->state.store(TemporaryName::Live);
    TemporaryName *head = files.names.load();
    do {
        name->next.store(head);
    } while (!files.names.compare_exchange_weak(head, name));
    return name;
}

void ReleaseName(void *entry)
{
    if (entry)
        static_cast<TemporaryName *>(entry)->state.store(TemporaryName::Free);
}

// "<final>.<random>.tmp": a name no file has yet, by its randomness.
QByteArray TemporaryNameFor(const QByteArray &final)
{
    return final + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 36) + ".tmp";
}

QByteArray FolderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

} // namespace

TemporaryFile::~TemporaryFile()
{
    remove();
}

TemporaryFile::TemporaryFile(TemporaryFile &&other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)), m_final(std::move(other.m_final)),
      m_name(std::move(other.m_name)), m_entry(std::exchange(other.m_entry, nullptr))
{
    other.m_name.clear();
}

TemporaryFile &TemporaryFile::operator=(TemporaryFile &&other) noexcept
{
    if (this != &other) {
        remove();
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_final = std::move(other.m_final);
        m_name = std::exchange(other.m_name, {});
        m_entry = std::exchange(other.m_entry, nullptr);
    }
    return *this;
}

bool TemporaryFile::open(const QByteArray &final)
{
    remove();
    m_final = final;
    ProcessFiles &files = CurrentProcessFiles();
    struct stat status = {};
    const bool replaces = ::stat(final.constData(), &status) == 0 && S_ISREG(status.st_mode);
#ifdef O_TMPFILE
    if (!files.namedOnly) {
        const int descriptor = ::open(FolderOf(final).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            m_descriptor = descriptor;
            files.unnamedOpen.fetch_add(1);
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return false;
        }
    }
#endif
    if (m_descriptor < 0) {
        // Made and known to the handler in one step.
        const HeldInterrupts hold;
        for (int attempt = 0; attempt < 100 && m_descriptor < 0; ++attempt) {
            const QByteArray name = TemporaryNameFor(final);
            m_descriptor =
                ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (m_descriptor >= 0) {
                m_name = name;
                m_entry = RegisterName(name);
            } else if (errno != EEXIST) {
                return false;
            }
        }
        if (m_descriptor < 0) {
            errno = EEXIST;
            return false;
        }
    }
    // A replaced file keeps its permissions.
    if (replaces)
        ::fchmod(m_descriptor, status.st_mode & 07777);
    return true;
}

bool TemporaryFile::write(QByteArrayView bytes)
{
    if (m_descriptor < 0) {
        errno = EBADF;
        return false;
    }
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t count = ::write(m_descriptor, data, size_t(left));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (count == 0) {
            errno = EIO;
            return false;
        }
        data += count;
        left -= count;
    }
    return true;
}

bool TemporaryFile::finish()
{
    if (m_descriptor < 0) {
        errno = EBADF;
        return false;
    }
    if (::fdatasync(m_descriptor) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
        return false;
    if (m_name.isEmpty()) {
        // An unnamed file stays open until it is put in place.
        if (CurrentProcessFiles().unnamedOpen.load() <= MaxUnnamedOpen)
            return true;
        const HeldInterrupts hold;
        return giveName();
    }
    const int descriptor = std::exchange(m_descriptor, -1);
    return ::close(descriptor) == 0 || errno == EINTR;
}

bool TemporaryFile::giveName()
{
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(m_descriptor);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = TemporaryNameFor(m_final);
        if (::linkat(AT_FDCWD, link.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
            m_name = name;
            m_entry = RegisterName(name);
            CurrentProcessFiles().unnamedOpen.fetch_sub(1);
            const int descriptor = std::exchange(m_descriptor, -1);
            return ::close(descriptor) == 0 || errno == EINTR;
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

bool TemporaryFile::place()
{
    if (m_name.isEmpty() && (m_descriptor < 0 || !giveName()))
        return false;
    if (m_descriptor >= 0) {
        errno = EBADF; // a named file is closed when it is finished
        return false;
    }
    if (::rename(m_name.constData(), m_final.constData()) != 0)
        return false;
    ReleaseName(std::exchange(m_entry, nullptr));
    m_name.clear();
    CurrentProcessFiles().placing.store(1);
    return true;
}

void TemporaryFile::closeDescriptor()
{
    if (m_descriptor < 0)
        return;
    if (m_name.isEmpty())
        CurrentProcessFiles().unnamedOpen.fetch_sub(1);
    ::close(std::exchange(m_descriptor, -1));
}

void TemporaryFile::remove()
{
    closeDescriptor();
    if (!m_name.isEmpty()) {
        ::unlink(m_name.constData());
        ReleaseName(std::exchange(m_entry, nullptr));
        m_name.clear();
    }
}

ReadableFile::~ReadableFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool ReadableFile::open(const QByteArray &path)
{
    const int descriptor = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0) {
        const int error = errno;
        ::close(descriptor);
        errno = error;
        return false;
    }
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = descriptor;
    m_regular = S_ISREG(status.st_mode);
    m_size = status.st_size;
    return true;
}

qsizetype ReadableFile::read(char *data, qsizetype size)
{
    for (;;) {
        const ssize_t count = ::read(m_descriptor, data, size_t(size));
        if (count >= 0 || errno != EINTR)
            return qsizetype(count);
    }
}

qsizetype ReadableFile::readAt(qint64 offset, char *data, qsizetype size) const
{
    qsizetype got = 0;
    while (got < size) {
        const ssize_t count = ::pread(m_descriptor, data + got, size_t(size - got), off_t(offset + got));
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        got += qsizetype(count);
    }
    return got;
}

QString ExistingFileKey(const QByteArray &path)
{
    struct stat status = {};
    if (::stat(path.constData(), &status) != 0)
        return {};
    return QStringLiteral("inode:%1:%2").arg(quint64(status.st_dev)).arg(quint64(status.st_ino));
}
