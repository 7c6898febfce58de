// An interrupted run: real signals at each moment of writing, and the
// temporaries that make it safe. The CLI cases run pluvion-cli itself and
// stop it with PLUVION_FAULT_INJECTION; every file it writes is there
// beforehand with old content.
#include "TempFolder.h"
#include "io/FileBytes.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

bool NamedTemporaries()
{
    const char *value = std::getenv("PLUVION_NAMED_TEMPORARIES");
    return value && *value && QByteArray(value) != "0";
}

// The outputs of one storm run, each with the option that writes it: the
// storm file, the two text exports, both Word documents and a picture, so
// that the writers of the core and of the documents module take part.
const std::pair<const char *, const char *> Outputs[] = {
    {"--save-storm", "storm.ini"}, {"--csv", "rain.csv"},       {"--swmm", "rain.inp"},
    {"--data-docx", "data.docx"},  {"--report", "report.docx"}, {"--picture", "chart.png"},
};

class InterruptedRun : public TempFolderTest
{
protected:
    struct Outcome
    {
        QProcess::ExitStatus exitStatus = QProcess::CrashExit;
        int exitCode = -1;
        QString err;
    };

    void SetUp() override
    {
        for (const auto &[option, name] : Outputs)
            writeBytes(QString::fromLatin1(name), oldBytes(name));
    }

    static QByteArray oldBytes(const char *name) { return QByteArray("old ") + name; }

    Outcome run(const QString &fault, bool named) const
    {
        QStringList arguments;
        for (const auto &[option, name] : Outputs)
            arguments << QString::fromLatin1(option) << path(QString::fromLatin1(name));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PLUVION_FAULT_INJECTION"), fault);
        environment.insert(QStringLiteral("PLUVION_NAMED_TEMPORARIES"),
                           named ? QStringLiteral("1") : QStringLiteral("0"));
        process.setProcessEnvironment(environment);
        // A test runner started under nohup passes an ignored SIGHUP on.
        process.setChildProcessModifier([] {
            std::signal(SIGHUP, SIG_DFL);
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
        });
        process.start(QStringLiteral(PLUVION_CLI_PATH), arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitStatus(), process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
    }

    // The targets' contents: "old" when every one is as it was, "new" when
    // every one was replaced, "mixed" otherwise.
    QString targets() const
    {
        int old = 0;
        for (const auto &[option, name] : Outputs)
            old += readBytes(QString::fromLatin1(name)) == oldBytes(name) ? 1 : 0;
        return old == int(std::size(Outputs)) ? QStringLiteral("old")
               : old == 0                     ? QStringLiteral("new")
                                              : QStringLiteral("mixed");
    }

    // Files in the folder that are none of the targets.
    QStringList leftovers() const
    {
        QStringList files = filesInDir();
        for (const auto &[option, name] : Outputs)
            files.removeAll(QString::fromLatin1(name));
        return files;
    }
};

TEST_F(InterruptedRun, EveryMomentAndSignalLeavesNoTemporaryAndTargetsAllOldOrAllNew)
{
    struct Case
    {
        const char *moment;
        const char *signalName;
        int signal;
        const char *targets;
        const char *said;
    };
    static const char *const Removed = "：未写完的文件已删除，原有文件保持原样。";
    static const char *const Finished = "：中断时文件正在替换，已等全部替换完成后结束。";
    const Case cases[] = {
        {"first-write", "INT", SIGINT, "old", Removed},
        {"first-write", "TERM", SIGTERM, "old", Removed},
        {"first-write", "HUP", SIGHUP, "old", Removed},
        {"staged", "INT", SIGINT, "old", Removed},
        {"staged", "TERM", SIGTERM, "old", Removed},
        {"staged", "HUP", SIGHUP, "old", Removed},
        // Held while the files are renamed, and delivered once all are new.
        {"renames", "INT", SIGINT, "new", Finished},
        {"renames", "TERM", SIGTERM, "new", Finished},
        {"renames", "HUP", SIGHUP, "new", Finished},
    };
    for (const bool named : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.moment) + ":" + c.signalName + (named ? " named" : " unnamed"));
            SetUp();
            const Outcome outcome =
                run(QStringLiteral("%1:%2").arg(QLatin1String(c.moment), QLatin1String(c.signalName)), named);
            EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
            EXPECT_EQ(outcome.exitCode, 128 + c.signal);
            // The last line: a note on the SWMM file may come before it.
            EXPECT_EQ(outcome.err.trimmed().split(u'\n').last().toStdString(),
                      QStringLiteral("已中断（SIG%1）%2")
                          .arg(QLatin1String(c.signalName), QString::fromUtf8(c.said))
                          .toStdString());
            EXPECT_EQ(targets(), QLatin1String(c.targets));
            EXPECT_EQ(leftovers(), QStringList());
        }
    }
}

TEST_F(InterruptedRun, KilledOutrightLeavesNothingWhenTemporariesHaveNoName)
{
    if (NamedTemporaries())
        GTEST_SKIP() << "only unnamed temporaries vanish with the process";
    for (const char *moment : {"first-write", "staged"}) {
        SCOPED_TRACE(moment);
        const Outcome outcome = run(QStringLiteral("%1:KILL").arg(QLatin1String(moment)), false);
        EXPECT_EQ(outcome.exitStatus, QProcess::CrashExit);
        EXPECT_EQ(targets(), QStringLiteral("old"));
        EXPECT_EQ(leftovers(), QStringList());
    }
}

TEST_F(InterruptedRun, WithoutAFaultTheRunWritesEveryTarget)
{
    const Outcome outcome = run(QString(), NamedTemporaries());
    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_EQ(targets(), QStringLiteral("new"));
    EXPECT_EQ(leftovers(), QStringList());
}

// In process, on whichever kind of temporary this run uses (the test is run
// once more with PLUVION_NAMED_TEMPORARIES=1).
class Temporaries : public TempFolderTest
{
};

TEST_F(Temporaries, NamedOnlyWhenAskedAndGoneOnceInPlaceOrDropped)
{
    writeBytes(QStringLiteral("kept.csv"), "old");
    {
        FileStage stage;
        FileWriter kept(FileTarget(path(QStringLiteral("kept.csv")), &stage));
        kept.write("new");
        FileWriter dropped(path(QStringLiteral("dropped.csv")));
        dropped.write("never in place");
        // An unfinished file shows in the folder only when it has a name.
        EXPECT_EQ(filesInDir().size(), NamedTemporaries() ? 3 : 1) << filesInDir().join(u' ').toStdString();
        kept.commit();
        EXPECT_EQ(filesInDir().size(), NamedTemporaries() ? 3 : 1) << filesInDir().join(u' ').toStdString();
        stage.commit();
    }
    EXPECT_EQ(filesInDir(), QStringList{QStringLiteral("kept.csv")});
    EXPECT_EQ(readBytes(QStringLiteral("kept.csv")), "new");
}

TEST_F(Temporaries, AStageOfHundredsOfFilesKeepsFewDescriptorsOpen)
{
    const auto openDescriptors = [] {
        return QDir(QStringLiteral("/proc/self/fd"))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
            .size();
    };
    const qsizetype before = openDescriptors();
    FileStage stage;
    constexpr int count = 300;
    for (int i = 0; i < count; ++i)
        WriteFileBytes(FileTarget(path(QStringLiteral("f%1.csv").arg(i)), &stage), QByteArray::number(i));
    // Unnamed files stay open until they are put in place, but only so many.
    EXPECT_LE(openDescriptors() - before, 256);
    stage.commit();
    EXPECT_EQ(openDescriptors(), before);
    const QStringList files = filesInDir();
    EXPECT_EQ(files.size(), count);
    EXPECT_EQ(readBytes(QStringLiteral("f299.csv")), "299");
}

TEST_F(Temporaries, AStageDroppedHalfPlacedRemovesWhatIsLeft)
{
    // The second target's folder vanishes before the renames: the first is
    // in place, the second fails and the third is removed with the stage.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("sub")));
    const QString gone = path(QStringLiteral("sub/b.csv"));
    {
        FileStage stage;
        WriteFileBytes(FileTarget(path(QStringLiteral("a.csv")), &stage), "a");
        WriteFileBytes(FileTarget(gone, &stage), "b");
        WriteFileBytes(FileTarget(path(QStringLiteral("c.csv")), &stage), "c");
        ASSERT_TRUE(QDir(path(QStringLiteral("sub"))).removeRecursively());
        EXPECT_TRUE(ErrorOf([&] { stage.commit(); }).contains(QStringLiteral("sub")));
    }
    EXPECT_EQ(readBytes(QStringLiteral("a.csv")), "a");
    EXPECT_EQ(filesInDir(), QStringList{QStringLiteral("a.csv")});
}

} // namespace
