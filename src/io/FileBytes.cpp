#include "io/FileBytes.h"

#include "model/PluvionError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <algorithm>
#include <cerrno>
#include <utility>

QString CannotOpenFileMessage(const QString &path, const QString &reason)
{
    return QStringLiteral("无法读取文件“%1”：%2").arg(QDir::toNativeSeparators(path), reason);
}

QString CannotCreateFileMessage(const QString &path, const QString &reason)
{
    return QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(path), reason);
}

QString SystemErrorReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限。");
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在。");
    case ENOTDIR:
        return QStringLiteral("路径中有一部分不是文件夹。");
    case EISDIR:
        return QStringLiteral("它是一个文件夹。");
    case ENOSPC:
        return QStringLiteral("磁盘已满。");
    case EDQUOT:
        return QStringLiteral("超出了磁盘配额。");
    case EROFS:
        return QStringLiteral("文件系统是只读的。");
    case EFBIG:
        return QStringLiteral("文件超过了允许的大小。");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长。");
    case ELOOP:
        return QStringLiteral("符号链接的层数太多。");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("同时打开的文件太多。");
    case EIO:
        return QStringLiteral("读写设备出错。");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("文件正被占用。");
    case EPIPE:
        return QStringLiteral("管道的读取端已关闭。");
    case EBADF:
        return QStringLiteral("文件已关闭。");
    default:
        return QStringLiteral("系统错误 %1（%2）。").arg(error).arg(qt_error_string(error));
    }
}

namespace {

[[noreturn]] void ThrowCannotOpen(const QString &path, const QString &reason,
                                  PluvionErrorKind kind = PluvionErrorKind::Failure)
{
    throw PluvionError(CannotOpenFileMessage(path, reason), kind);
}

QString TooLargeReason(qint64 maxBytes)
{
    return QStringLiteral("文件大于 %1 KB，不是本程序的文件。").arg(maxBytes / 1024);
}

// Refuses a target that must not be replaced: see FileWriter.
void RefuseUnusableTarget(const QString &path)
{
    const QFileInfo target(path); // follows symbolic links
    if (target.isSymLink() && !target.exists())
        throw PluvionError(
            QStringLiteral("“%1”是一个指向不存在位置的符号链接，不能写入。请换一个文件名保存。")
                .arg(QDir::toNativeSeparators(path)),
            PluvionErrorKind::UnusableFile);
    if (target.exists() && !target.isFile() && !target.isDir())
        throw PluvionError(
            QStringLiteral("“%1”不是普通文件（而是设备、管道或套接字），不能写入。请换一个文件名保存。")
                .arg(QDir::toNativeSeparators(path)),
            PluvionErrorKind::UnusableFile);
}

} // namespace

void CheckTarget(const QString &path)
{
    RefuseUnusableTarget(path);
    const QFileInfo target(path);
    if (target.isDir())
        throw PluvionError(CannotCreateFileMessage(path, QStringLiteral("它是一个文件夹。")));
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir())
        throw PluvionError(CannotCreateFileMessage(
            path, QStringLiteral("文件夹“%1”不存在。").arg(QDir::toNativeSeparators(folder.filePath()))));
}

QString NotARegularFileReason()
{
    return QStringLiteral("它不是普通文件（而是文件夹、设备或管道），不能读取。");
}

namespace {

// Opens `path` for reading into `file` once it is known to be a regular file
// of at most `maxBytes` bytes.
void OpenRegularFile(ReadableFile &file, const QString &path, qint64 maxBytes)
{
    if (!file.open(QFile::encodeName(path)))
        ThrowCannotOpen(path, SystemErrorReason(errno));
    if (!file.isRegular())
        ThrowCannotOpen(path, NotARegularFileReason(), PluvionErrorKind::UnusableFile);
    if (file.size() > maxBytes)
        ThrowCannotOpen(path, TooLargeReason(maxBytes), PluvionErrorKind::UnusableFile);
}

// Reads what the file holds next into `data`, at most `size` bytes; 0 at its end.
qsizetype ReadNext(ReadableFile &file, char *data, qsizetype size, const QString &path)
{
    const qsizetype count = file.read(data, size);
    if (count < 0)
        ThrowCannotOpen(path, SystemErrorReason(errno));
    return count;
}

} // namespace

void ReadFileInChunks(const QString &path, qint64 maxBytes, qsizetype chunkBytes,
                      const std::function<void(QByteArrayView)> &consume)
{
    ReadableFile file;
    OpenRegularFile(file, path, maxBytes);
    QByteArray chunk(std::max<qsizetype>(chunkBytes, 1), Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qsizetype count = ReadNext(file, chunk.data(), chunk.size(), path);
        if (count == 0)
            break;
        // The file may grow while it is read.
        total += count;
        if (total > maxBytes)
            ThrowCannotOpen(path, TooLargeReason(maxBytes), PluvionErrorKind::UnusableFile);
        consume(QByteArrayView(chunk.constData(), qsizetype(count)));
    }
}

FilePieces::FilePieces(const QString &path, qint64 maxBytes) : m_path(path)
{
    OpenRegularFile(m_file, path, maxBytes);
    m_size = m_file.size();
}

qsizetype FilePieces::read(qint64 offset, char *data, qsizetype size) const
{
    const qsizetype got = m_file.readAt(offset, data, size);
    if (got < 0)
        ThrowCannotOpen(m_path, qt_error_string(errno));
    return got;
}

QByteArray ReadFileBytes(const QString &path, qint64 maxBytes)
{
    ReadableFile file;
    OpenRegularFile(file, path, maxBytes);

    // The file may grow while it is read: one byte past the limit tells.
    QByteArray bytes(qsizetype(file.size()) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > maxBytes)
                ThrowCannotOpen(path, TooLargeReason(maxBytes), PluvionErrorKind::UnusableFile);
            bytes.resize(std::min<qint64>(maxBytes + 1, qint64(bytes.size()) * 2));
        }
        const qsizetype count = ReadNext(file, bytes.data() + got, bytes.size() - got, path);
        if (count == 0)
            break;
        got += count;
    }
    if (got > maxBytes)
        ThrowCannotOpen(path, TooLargeReason(maxBytes), PluvionErrorKind::UnusableFile);
    bytes.truncate(got);
    return bytes;
}

bool WriteAllBytes(QIODevice &device, QByteArrayView bytes)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 count = device.write(bytes.data() + written, bytes.size() - written);
        if (count <= 0)
            return false;
        written += count;
    }
    return true;
}

FileWriter::FileWriter(const FileTarget &target) : m_path(target.path), m_stage(target.stage)
{
    RefuseUnusableTarget(m_path);
    const QFileInfo info(m_path);
    if (info.isDir())
        throw PluvionError(CannotCreateFileMessage(m_path, SystemErrorReason(EISDIR)));
    // A link is followed: the file it points to is the one replaced.
    m_final = QFile::encodeName(info.isSymLink() ? info.canonicalFilePath() : m_path);
    // A missing folder or a file where the folder should be: the target's
    // own reason, not the temporary file's.
    if (!m_file.open(m_final))
        throw PluvionError(CannotCreateFileMessage(m_path, SystemErrorReason(errno)));
}

FileWriter::~FileWriter() = default;

void FileWriter::write(QByteArrayView chunk)
{
    if (!m_file.write(chunk))
        fail(errno);
    ReachFaultMoment(FaultMoment::FirstWrite);
}

void FileWriter::commit()
{
    if (!m_file.isOpen())
        fail(EBADF);
    // On the disk before the name is taken: a file system that is full or
    // failing says so here, not after the old file is gone.
    if (!m_file.finish())
        fail(errno);
    if (m_stage) {
        m_stage->adopt({m_path, m_final, std::move(m_file)});
        return;
    }
    // Once more right before the rename, which is what would replace the target.
    try {
        RefuseUnusableTarget(m_path);
    } catch (const PluvionError &) {
        m_file.remove();
        throw;
    }
    ReachFaultMoment(FaultMoment::Staged);
    const HeldInterrupts hold;
    if (!m_file.place())
        fail(errno);
}

void FileWriter::fail(int error)
{
    m_file.remove();
    throw PluvionError(CannotCreateFileMessage(m_path, SystemErrorReason(error)));
}

FileStage::~FileStage()
{
    discard();
}

void FileStage::discard()
{
    m_files.clear();
}

void FileStage::adopt(Staged file)
{
    for (const Staged &other : m_files) {
        if (other.final == file.final) {
            file.temporary.remove();
            throw PluvionError(
                QStringLiteral("“%1”与“%2”是同一个文件，不能在一次运行中写两次。")
                    .arg(QDir::toNativeSeparators(other.path), QDir::toNativeSeparators(file.path)));
        }
    }
    m_files.push_back(std::move(file));
}

void FileStage::commit()
{
    for (const Staged &file : m_files)
        RefuseUnusableTarget(file.path);
    ReachFaultMoment(FaultMoment::Staged);
    const HeldInterrupts hold;
    bool first = true;
    for (Staged &file : m_files) {
        if (!file.temporary.place())
            throw PluvionError(CannotCreateFileMessage(file.path, SystemErrorReason(errno)));
        if (std::exchange(first, false))
            ReachFaultMoment(FaultMoment::Renames);
    }
}

QString FileIdentity(const QString &path)
{
    const QString existing = ExistingFileKey(QFile::encodeName(path));
    if (!existing.isEmpty())
        return existing;
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return {};
    return QStringLiteral("path:") + folder + u'/' + info.fileName();
}

void WriteFileBytes(const FileTarget &target, QByteArrayView bytes)
{
    FileWriter writer(target);
    writer.write(bytes);
    writer.commit();
}
