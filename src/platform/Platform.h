#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// What differs between operating systems when the program writes its files
// and when it is told to stop: temporary files, putting them in place,
// holding and handling the interrupting signals, and what names a file.
// Paths here are in the file system's encoding (QFile::encodeName).

// The signals that stop a run from outside: Ctrl-C (SIGINT), SIGTERM and a
// closed terminal (SIGHUP). On any of them the program removes every
// temporary file it has made, says so on standard error in one line, and
// ends with 128 + the signal's number; the files in place stay as they were.
// Also makes the signals a write can raise into failures the write reports:
// a file over the size limit (SIGXFSZ) fails with "File too large" and keeps
// the old file, and a pipe closed by its reader (SIGPIPE) fails instead of
// ending the program before its files are written. Called once at start-up,
// before anything is written.
void InstallInterruptHandler();

// While one lives, the interrupting signals wait: a signal that arrives is
// delivered when the last holder goes, so that files put in place together
// are all old or all new. Nests.
class HeldInterrupts
{
public:
    HeldInterrupts();
    ~HeldInterrupts();
    HeldInterrupts(const HeldInterrupts &) = delete;
    HeldInterrupts &operator=(const HeldInterrupts &) = delete;
};

// The moments a test can stop a run at, with the signal given in the
// environment variable PLUVION_FAULT_INJECTION=<moment>:<signal> (moment
// first-write, staged or renames; signal INT, TERM, HUP or KILL): the
// process raises the signal on itself there, once. Without the variable
// nothing happens.
enum class FaultMoment
{
    FirstWrite, // the first temporary file has bytes in it
    Staged,     // every file is complete, none is in place yet
    Renames,    // the first file is in place, the others are not
};
void ReachFaultMoment(FaultMoment moment);

// A file being written beside its target, not yet in the target's place.
// Where the file system can (Linux, O_TMPFILE) it has no name until it is put
// in place, so nothing of it outlives the process, however it ends;
// elsewhere, or with PLUVION_NAMED_TEMPORARIES=1 in the environment, it is
// "<target>.<random>.tmp", which an interrupt removes. Removed when destroyed
// unless it was put in place.
class TemporaryFile
{
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(TemporaryFile &&other) noexcept;
    TemporaryFile &operator=(TemporaryFile &&other) noexcept;
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    // Creates the temporary file beside the target `final`, with the
    // permissions of the file it is to replace (those new files get when
    // there is none). False with errno set when it cannot.
    bool open(const QByteArray &final);
    // Appends every byte of `bytes`. False with errno set when it cannot.
    bool write(QByteArrayView bytes);
    // Puts what was written on the disk, before any name is taken: a file
    // system that is full or failing says so here. False with errno set.
    bool finish();
    // Puts the finished file in its target's place, giving it a name first
    // when it has none. Meant to be called with interrupts held. False with
    // errno set when it cannot.
    bool place();
    // Removes the file (nothing when it is in place or was never made).
    void remove();

    bool isOpen() const { return m_descriptor >= 0 || !m_name.isEmpty(); }
    // The file's name; empty while it has none.
    const QByteArray &name() const { return m_name; }

private:
    bool giveName();
    void closeDescriptor();

    int m_descriptor = -1;
    QByteArray m_final;
    QByteArray m_name;
    void *m_entry = nullptr; // where the interrupt handler finds the name
};

// A file opened for reading without blocking, so that a FIFO or a device
// never stalls the program; closed when destroyed.
class ReadableFile
{
public:
    ReadableFile() = default;
    ~ReadableFile();
    ReadableFile(const ReadableFile &) = delete;
    ReadableFile &operator=(const ReadableFile &) = delete;

    // Opens the file at `path`. False with errno set when it cannot.
    bool open(const QByteArray &path);
    // Whether it is a regular file, and its size, when it was opened.
    bool isRegular() const { return m_regular; }
    qint64 size() const { return m_size; }
    // Reads what the file holds next, at most `size` bytes, trying again
    // when a signal interrupts: the count read, 0 at the file's end, -1
    // with errno set when it cannot.
    qsizetype read(char *data, qsizetype size);
    // Reads up to `size` bytes at `offset`, fewer only at the file's end;
    // -1 with errno set when it cannot. Threads may read at once.
    qsizetype readAt(qint64 offset, char *data, qsizetype size) const;

private:
    int m_descriptor = -1;
    bool m_regular = false;
    qint64 m_size = 0;
};

// What names an existing file for telling whether two paths name the same
// one: its device and inode ("inode:<device>:<inode>"), following symbolic
// links. Empty when there is no file at `path`.
QString ExistingFileKey(const QByteArray &path);

// The state the interrupt handler reads: one per process. A loaded module
// that carries its own copy of this code (pluvion-cli's documents module)
// is handed the program's with UseProcessFiles, so that its temporaries are
// the ones an interrupt removes.
struct ProcessFiles;
ProcessFiles &CurrentProcessFiles();
void UseProcessFiles(ProcessFiles &files);
