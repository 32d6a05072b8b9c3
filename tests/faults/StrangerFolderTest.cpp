// Project folders that come from a stranger, or change under the program:
// links, pipes, two compiles at once, a folder renamed while open, leftovers
// of killed runs, names that are not UTF-8. Each is met by the real commands;
// nothing is written or read outside the project folder, nothing blocks, and
// nothing the user had is lost.
#include "FaultSupport.h"
#include "TestSupport.h"
#include "app/MainWindow.h"
#include "images/LocateDialog.h"
#include "images/SlotEditor.h"
#include "project/Project.h"
#include "project/ProjectDialog.h"
#include "toolkit/FileControls.h"
#include "toolkit/Files.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

namespace {

QByteArray Native(const QString& path) { return NativePath(path); }

// A pipe named like a file. Should anything open it for reading and wait for
// a writer, the guard writes nothing and closes after a few seconds, so that
// the test ends and says what blocked.
class PipeGuard {
public:
    explicit PipeGuard(const QString& path) : path_(Native(path))
    {
        ready_ = ::mkfifo(path_.constData(), 0644) == 0;
        watch_ = std::thread([this] {
            for (int i = 0; i < 60 && !done_; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (done_)
                return;
            // Someone still waits on the pipe: let them go.
            const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                blocked_ = true;
                ::close(fd);
            }
        });
    }
    ~PipeGuard()
    {
        done_ = true;
        watch_.join();
    }
    bool Ready() const { return ready_; }
    bool SomethingBlocked() const { return blocked_; }

private:
    QByteArray path_;
    bool ready_ = false;
    std::atomic<bool> done_{false}, blocked_{false};
    std::thread watch_;
};

void SetAge(const QString& path, int seconds)
{
    const time_t when = ::time(nullptr) - seconds;
    const timeval times[2] = {{when, 0}, {when, 0}};
    ::lutimes(Native(path).constData(), times);
}

// The bytes a compile must write: GLIMMER.BIN, then the record with the
// pictures located, then the pictures.
QByteArray ExpectedScreensaver(const QByteArray& stub, const QStringList& names, const QVector<QByteArray>& pictures)
{
    SaverSettings s = SaverSettings::Decode(reinterpret_cast<const std::uint8_t*>(ProjectRecord(names).constData()));
    std::int32_t offset = SaverSettingsSize;
    for (int k = 0; k < names.size(); ++k) {
        s.Slot(k + 1).Offset = offset;
        s.Slot(k + 1).Size = std::int32_t(pictures[k].size());
        offset += std::int32_t(pictures[k].size());
    }
    const SettingsBytes b = s.Encode();
    QByteArray out = stub + QByteArray(reinterpret_cast<const char*>(b.data()), SaverSettingsSize);
    for (const QByteArray& p : pictures)
        out += p;
    return out;
}

// What `glimmer --compile` prints for SUNSET in `folder`: NAME.SCR, and the
// Windows screensaver when the Windows player was built beside the program.
QByteArray CompileOutput(const QString& folder)
{
    QByteArray out = NativePath(folder + "SUNSET.SCR") + '\n';
    if (QFile::exists(QStringLiteral(GLIMMER_BIN_DIR "/GLIMMER.EXE")))
        out += NativePath(folder + "WINDOWS/SUNSET.SCR") + '\n';
    return out;
}

class StrangerFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        Project() = ProjectState{};
        CreateDir(t.File("PROG"));
        CreateDir(t.File("PRJ"));
        CreateDir(t.File("HOME"));
        CreateDir(t.File("PHOTOS"));
        WriteAll(t.File("PROG/GLIMMER.BIN"), PictureBytes(3000, 9));
        WriteAll(t.File("HOME/.bashrc"), "alias ls='ls --color'\n");
        WriteAll(t.File("HOME/id_rsa"), "-----BEGIN PRIVATE KEY-----\nsecret\n");
        WriteAll(Prj() + "A.BMP", BitmapFile(40, 30));
        WriteAll(Prj() + "SUNSET.SSJ", ProjectRecord({"A.BMP"}));
    }
    void TearDown() override
    {
        SetCurrentDir(t.Path());
        Project() = ProjectState{};
    }
    QString Prj() const { return t.File("PRJ/"); }
    void Open(TSSMenuForm& m)
    {
        OpenProjectThroughDialog(m, Prj(), "SUNSET");
        Project().ProgramFolder = t.File("PROG/");
        ASSERT_EQ(Project().ProjectFile, QString("SUNSET.SSJ"));
    }
    void Link(const QString& target, const QString& name)
    {
        ASSERT_EQ(::symlink(Native(target).constData(), Native(Prj() + name).constData()), 0);
    }
    TempFolder t;
};

TEST_F(StrangerFolder, AStoreNameThatIsALinkIsNeverWrittenThrough)
{
    TSSMenuForm m;
    MessageRecorder rec;
    Open(m);
    Link(t.File("HOME/.bashrc"), "SUNSET.SSC");
    const Snapshot home = TakeSnapshot(t.File("HOME"));
    OpenWatch watch(t.File("HOME"));
    CompileToTheEnd(m);
    ASSERT_EQ(rec.Messages.size(), 1);
    EXPECT_EQ(rec.Messages[0].Kind, TMsgKind::Information);
    EXPECT_EQ(watch.Touched(), QStringList());
    EXPECT_EQ(Differences(home, TakeSnapshot(t.File("HOME"))), QStringList());
    EXPECT_EQ(ReadAll(Prj() + "SUNSET.SCR"),
              ExpectedScreensaver(ReadAll(t.File("PROG/GLIMMER.BIN")), {"A.BMP"}, {ReadAll(Prj() + "A.BMP")}));
    struct stat st;
    EXPECT_NE(::lstat(Native(Prj() + "SUNSET.SSC").constData(), &st), 0) << "the store is gone after the compile";
}

TEST_F(StrangerFolder, APictureThatIsALinkOutOfTheFolderIsMissingEverywhere)
{
    WriteAll(t.File("HOME/key.bmp"), BitmapFile(20, 20) + ReadAll(t.File("HOME/id_rsa")));
    Link(t.File("HOME/key.bmp"), "KEY.BMP");
    WriteAll(Prj() + "SUNSET.SSJ", ProjectRecord({"A.BMP", "KEY.BMP"}));
    TSSMenuForm m;
    MessageRecorder rec;
    Open(m);
    OpenWatch watch(t.File("HOME"));
    const QString notFound = "The graphic KEY.BMP was not found.";

    CompileToTheEnd(m);
    EXPECT_EQ(rec.Texts(), QStringList{notFound}) << "compile";
    EXPECT_FALSE(QFile::exists(Prj() + "SUNSET.SCR"));
    rec.Clear();
    ModalWatch show = OnNextModal([](QWidget* w) { w->close(); });
    m.ViewBtnClick();
    show.Cancel();
    EXPECT_EQ(rec.Texts(), QStringList{notFound}) << "show";
    rec.Clear();
    ConfirmSlotEditor(m);
    ASSERT_EQ(rec.Messages.size(), 1) << "OK says what it leaves out";
    EXPECT_TRUE(rec.Messages[0].Text.contains("KEY.BMP"));
    EXPECT_EQ(Project().Settings.ImageCount, 1);
    EXPECT_EQ(watch.Touched(), QStringList());
}

TEST_F(StrangerFolder, LocateNeverCopiesThroughALinkNamedLikeThePicture)
{
    TSSMenuForm m;
    MessageRecorder rec;
    Open(m);
    WriteAll(t.File("PHOTOS/beach.bmp"), BitmapFile(30, 20));
    // A link that leads nowhere, named as the copy would be.
    Link(t.File("HOME/planted.bmp"), "BEACH.BMP");
    SetCurrentDir(t.File("PHOTOS"));
    EXPECT_THROW(copyPictureFile("beach.bmp", "BEACH.BMP", Prj() + "BEACH.BMP"), EGlimmerError);
    EXPECT_FALSE(QFile::exists(t.File("HOME/planted.bmp")));
    EXPECT_EQ(QDir(t.File("HOME")).entryList(QDir::Files | QDir::Hidden), (QStringList{".bashrc", "id_rsa"}));
}

TEST_F(StrangerFolder, PipesNamedLikeFilesNeverBlock)
{
    TSSMenuForm m;
    MessageRecorder rec;
    Open(m);
    {
        // The store: a pipe of that name is a leftover, replaced.
        PipeGuard store(Prj() + "SUNSET.SSC");
        ASSERT_TRUE(store.Ready());
        CompileToTheEnd(m);
        EXPECT_FALSE(store.SomethingBlocked());
        ASSERT_EQ(rec.Messages.size(), 1);
        EXPECT_EQ(rec.Messages[0].Kind, TMsgKind::Information);
    }
    {
        // A picture: missing, in the compile, the show and at OK.
        rec.Clear();
        PipeGuard picture(Prj() + "P.BMP");
        ASSERT_TRUE(picture.Ready());
        setSlotName(Project().Settings.Slot(2), "P.BMP");
        Project().Settings.ImageCount = 2;
        CompileToTheEnd(m);
        EXPECT_EQ(rec.Texts(), QStringList{"The graphic P.BMP was not found."});
        rec.Clear();
        ModalWatch show = OnNextModal([](QWidget* w) { w->close(); });
        m.ViewBtnClick();
        show.Cancel();
        EXPECT_EQ(rec.Texts(), QStringList{"The graphic P.BMP was not found."});
        rec.Clear();
        ConfirmSlotEditor(m);
        EXPECT_EQ(Project().Settings.ImageCount, 1);
        EXPECT_FALSE(picture.SomethingBlocked());
    }
    {
        // Locate: a pipe as the picture to copy, and as the project file.
        PipeGuard source(t.File("PHOTOS/pipe.bmp"));
        ASSERT_TRUE(source.Ready());
        SetCurrentDir(t.File("PHOTOS"));
        EXPECT_THROW(copyPictureFile("pipe.bmp", "PIPE.BMP", Prj() + "PIPE.BMP"), EGlimmerError);
        EXPECT_FALSE(QFile::exists(Prj() + "PIPE.BMP"));
        SetCurrentDir(Prj());
        EXPECT_FALSE(source.SomethingBlocked());
        PipeGuard project(Prj() + "WINTER.SSJ");
        rec.Clear();
        OpenProjectThroughDialog(m, Prj(), "WINTER");
        EXPECT_EQ(rec.Texts(), QStringList{"File access denied."});
        EXPECT_EQ(Project().ProjectFile, QString("SUNSET.SSJ"));
        EXPECT_FALSE(project.SomethingBlocked());
    }
}

TEST_F(StrangerFolder, ARenamedProjectFolderIsReportedAndNothingIsSaved)
{
    WriteAll(Prj() + "B.BMP", BitmapFile(10, 10));
    WriteAll(Prj() + "SUNSET.SSJ", ProjectRecord({"A.BMP", "B.BMP"}));
    const QByteArray before = ReadAll(Prj() + "SUNSET.SSJ");
    TSSMenuForm m;
    MessageRecorder rec;
    Open(m);
    // Renamed in a file manager while the slot editor is open; then OK.
    OnNextModal([&](QWidget* w) {
        ASSERT_EQ(::rename(Native(t.File("PRJ")).constData(), Native(t.File("PRJ-2023")).constData()), 0);
        w->findChild<QPushButton*>("BitBtn1")->click();
    });
    m.ImageBtnClick();
    const QString gone = "The project folder " + t.File("PRJ") + " is no longer there.";
    EXPECT_EQ(rec.Texts(), QStringList{gone});
    EXPECT_EQ(ReadAll(t.File("PRJ-2023/SUNSET.SSJ")), before);
    EXPECT_EQ(Project().Settings.ImageCount, 2);
    EXPECT_EQ(slotName(Project().Settings.Slot(2)), QString("B.BMP"));
    // The other commands say the same and write nothing.
    rec.Clear();
    CompileToTheEnd(m);
    SaveSettingsDialog(m);
    EXPECT_EQ(rec.Texts(), (QStringList{gone, gone}));
    EXPECT_EQ(QDir(t.File("PRJ-2023")).entryList(QDir::Files | QDir::Hidden), (QStringList{"A.BMP", "B.BMP", "SUNSET.SSJ"}));
    EXPECT_FALSE(QFile::exists(t.File("PRJ")));
}

TEST_F(StrangerFolder, LeftoversOfKilledRunsGoAndNothingElse)
{
    const QStringList stale = {".SUNSET.SCR-a1B2c3", ".SUNSET.SCR-w1ndow", ".SUNSET.SCR-empty0", ".SUNSET.SSJ-Zz9y8X",
                               ".glimmer-q1w2e3", "SUNSET.SSC"};
    const QStringList kept = {".SUNSET.SCR-n3w123",   // being written: its maker holds it
                              ".OTHER.SCR-a1B2c3",    // another screensaver's
                              ".glimmer-b1g123",      // not a project file's size
                              ".SUNSET.SSJ-backup",   // the user's own, of another size
                              ".SUNSET.SCR-old001",   // the user's own, not a program
                              ".SUNSET.SCR-a1B2c3d",  // not a temporary file's name
                              "SUNSET.SCR-a1B2c3"};
    const QByteArray program = QByteArray("\x7F" "ELF") + QByteArray(231, 'x');
    const auto bytesOf = [&](const QString& n) {
        if (n == ".SUNSET.SCR-empty0")
            return QByteArray();
        if (n == ".SUNSET.SCR-w1ndow")   // the Windows screensaver's
            return QByteArray("MZ") + QByteArray(300, 'x');
        if (n == ".glimmer-b1g123")
            return QByteArray(200, 'x');
        if (n == ".SUNSET.SSJ-backup")
            return QByteArray(300, 'x');
        return n.contains("SCR") && n != ".SUNSET.SCR-old001" ? program : QByteArray(235, 'x');
    };
    for (const QString& n : stale + kept)
        WriteAll(Prj() + n, bytesOf(n));
    for (const QString& n : stale + kept)
        SetAge(Prj() + n, 3600);
    const int writing = ::open(Native(Prj() + ".SUNSET.SCR-n3w123").constData(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(writing, LOCK_EX), 0);
    TSSMenuForm m;
    MessageRecorder rec;
    Open(m);
    CompileToTheEnd(m);
    SaveSettingsDialog(m);
    ASSERT_EQ(rec.Messages.size(), 1);
    QStringList left = QDir(Prj()).entryList(QDir::Files | QDir::Hidden);
    QStringList want = kept + QStringList{"A.BMP", "SUNSET.SCR", "SUNSET.SSJ"};
    ::close(writing);
    left.sort();
    want.sort();
    EXPECT_EQ(left, want);
}

TEST_F(StrangerFolder, CompilesKilledHalfWayLeaveNothingTheNextOneKeeps)
{
    const QString program = QStringLiteral(GLIMMER_BIN_DIR "/glimmer");
    QStringList names;
    QVector<QByteArray> pictures;
    for (int k = 0; k < 3; ++k) {
        names << QString("P%1.BMP").arg(k);
        pictures << PictureBytes(8 * 1024 * 1024, k + 3);
        WriteAll(Prj() + names.back(), pictures.back());
    }
    WriteAll(Prj() + "SUNSET.SSJ", ProjectRecord(names));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    int killed = 0;
    for (int i = 0; i < 12; ++i) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, {"--compile", Prj() + "SUNSET.SSJ"});
        ASSERT_TRUE(p.waitForStarted());
        QThread::msleep(static_cast<unsigned long>(20 + 15 * i));
        if (p.state() == QProcess::Running) {
            p.kill();
            ++killed;
        }
        p.waitForFinished();
    }
    ASSERT_GT(killed, 0);
    QProcess last;
    last.setProcessEnvironment(env);
    last.start(program, {"--compile", Prj() + "SUNSET.SSJ"});
    ASSERT_TRUE(last.waitForFinished(60000));
    EXPECT_EQ(last.exitCode(), 0) << last.readAllStandardError().constData();
    QStringList left = QDir(Prj()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, (QStringList{"A.BMP", "P0.BMP", "P1.BMP", "P2.BMP", "SUNSET.SCR", "SUNSET.SSJ"}));
    EXPECT_TRUE(ReadAll(Prj() + "SUNSET.SCR") == ExpectedScreensaver(ReadAll(QStringLiteral(GLIMMER_BIN_DIR "/GLIMMER.BIN")), names, pictures));
}

TEST_F(StrangerFolder, TwoCompilesAtOnceLeaveAWholeScreensaverOrRefuse)
{
    const QString program = QStringLiteral(GLIMMER_BIN_DIR "/glimmer");
    QVector<QByteArray> pictures;
    QStringList names;
    for (int k = 0; k < 3; ++k) {
        names << QString("P%1.BMP").arg(k);
        pictures << PictureBytes(6 * 1024 * 1024 + k, k + 1);
        WriteAll(Prj() + names.back(), pictures.back());
    }
    WriteAll(Prj() + "SUNSET.SSJ", ProjectRecord(names));
    const QByteArray expected = ExpectedScreensaver(ReadAll(QStringLiteral(GLIMMER_BIN_DIR "/GLIMMER.BIN")), names, pictures);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        QProcess a, b;
        for (QProcess* p : {&a, &b}) {
            p->setProcessEnvironment(env);
            p->start(program, {"--compile", Prj() + "SUNSET.SSJ"});
        }
        for (QProcess* p : {&a, &b}) {
            ASSERT_TRUE(p->waitForFinished(60000));
            const QByteArray err = p->readAllStandardError();
            if (p->exitCode() != 0)
                EXPECT_EQ(err, "The screensaver SUNSET is being compiled by another program.\n");
            else
                EXPECT_EQ(p->readAllStandardOutput(), CompileOutput(Prj()));
        }
        EXPECT_TRUE(a.exitCode() == 0 || b.exitCode() == 0);
        EXPECT_TRUE(ReadAll(Prj() + "SUNSET.SCR") == expected) << "the screensaver is whole and right";
        EXPECT_FALSE(QFile::exists(Prj() + "SUNSET.SSC"));
    }
    // A compile that never ends (held here) makes the next one give up
    // without touching anything.
    WriteAll(Prj() + "SUNSET.SCR", "last week's");
    const int held = ::open(Native(Prj()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    QProcess c;
    c.setProcessEnvironment(env);
    c.start(program, {"--compile", Prj() + "SUNSET.SSJ"});
    ASSERT_TRUE(c.waitForFinished(30000));
    ::close(held);
    EXPECT_EQ(c.exitCode(), 1);
    EXPECT_EQ(c.readAllStandardError(), "The screensaver SUNSET is being compiled by another program.\n");
    EXPECT_EQ(ReadAll(Prj() + "SUNSET.SCR"), "last week's");
}

TEST_F(StrangerFolder, TheCommandLineCompilesWithoutADisplayAndSaysWhatWentWrong)
{
    const QString program = QStringLiteral(GLIMMER_BIN_DIR "/glimmer");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    auto run = [&](const QStringList& args, int& status, QByteArray& out, QByteArray& err) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(t.Path());
        p.start(program, args);
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
        status = p.exitCode();
        out = p.readAllStandardOutput();
        err = p.readAllStandardError();
    };
    int status;
    QByteArray out, err;
    run({"--compile", "PRJ/SUNSET.SSJ"}, status, out, err);
    EXPECT_EQ(status, 0) << err.constData();
    EXPECT_EQ(out, CompileOutput(Prj()));
    EXPECT_EQ(ReadAll(Prj() + "SUNSET.SCR"),
              ExpectedScreensaver(ReadAll(QStringLiteral(GLIMMER_BIN_DIR "/GLIMMER.BIN")), {"A.BMP"}, {ReadAll(Prj() + "A.BMP")}));
    if (QFile::exists(QStringLiteral(GLIMMER_BIN_DIR "/GLIMMER.EXE"))) {
        EXPECT_EQ(ReadAll(Prj() + "WINDOWS/SUNSET.SCR"),
                  ExpectedScreensaver(ReadAll(QStringLiteral(GLIMMER_BIN_DIR "/GLIMMER.EXE")), {"A.BMP"}, {ReadAll(Prj() + "A.BMP")}));
    }
    QFile::remove(Prj() + "A.BMP");
    run({"--compile", "PRJ/SUNSET.SSJ"}, status, out, err);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "The graphic A.BMP was not found.\n");
    EXPECT_TRUE(out.isEmpty());
    run({"--compile", "PRJ/WINTER.SSJ"}, status, out, err);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(QFile::exists(Prj() + "WINTER.SSJ")) << "no new project is made";
    run({"--compile"}, status, out, err);
    EXPECT_EQ(status, 2);
}

// With no display: help, the version and --compile=PATH work, a name that
// is no project file here says why, and so does a low open-file limit.
TEST_F(StrangerFolder, TheCommandLineSaysPlainlyWhatItCannotDo)
{
    const QString program = QStringLiteral(GLIMMER_BIN_DIR "/glimmer");
    CreateDir(t.File("OTHER"));
    WriteAll(t.File("OTHER/SUN.SSJ"), ProjectRecord({"A.BMP"}));
    ASSERT_EQ(::symlink("../OTHER/SUN.SSJ", Native(Prj() + "LINK.SSJ").constData()), 0);
    WriteAll(Prj() + "SUN.SSJ.bak", ProjectRecord({"A.BMP"}));
    const QByteArray usage = "usage: " + Native(program) + " [--compile PATH/NAME.SSJ | --help | --version]\n";
    struct Case { QStringList args; int status; QByteArray out, err; rlim_t files = RLIM_INFINITY; };
    std::vector<Case> cases = {
        {{"--help"}, 0, usage, ""},
        {{"--version"}, 0, "Glimmer " GLIMMER_VERSION "\n", ""},
        {{"--compile=" + Prj() + "SUNSET.SSJ"}, 0, CompileOutput(Prj()), ""},
        {{"--compile=" + Prj() + "SUNSET.SSJ", "SUNSET.SSJ"}, 2, "", usage},
        {{"--compile", Prj() + "LINK.SSJ"}, 1, "", "The project file " + Native(Prj()) + "LINK.SSJ is a link to " +
             Native(t.File("OTHER/SUN.SSJ")) + " in another folder. A project is compiled in its own folder: compile " +
             Native(t.File("OTHER/SUN.SSJ")) + ".\n"},
        {{"--compile", Prj() + "SUN.SSJ.bak"}, 1, "", "The file " + Native(Prj()) + "SUN.SSJ.bak cannot be compiled: the name "
             "of a project file ends in .SSJ.\n"},
        {{}, 1, "", "Glimmer needs a display for its window, and none is set (DISPLAY and WAYLAND_DISPLAY are empty). Start it "
             "in a desktop session, or compile a project without a window: glimmer --compile PATH/NAME.SSJ\n"},
    };
    // Each open the compile makes fails in turn as the limit is lowered. Not
    // under the sanitizers: their runtime needs descriptors of its own to
    // check memory, and reports the objects it then cannot read as damaged.
#ifndef GLIMMER_SANITIZE_BUILD
    for (rlim_t files = 24; files > 3; --files)
        cases.push_back({{"--compile", Prj() + "SUNSET.SSJ"}, 1, "", "Too many open files.", files});
#endif
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY"), env.remove("WAYLAND_DISPLAY"), env.remove("QT_QPA_PLATFORM");
    int limited = 0;
    for (const Case& c : cases) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setChildProcessModifier([&] {
            const rlimit low{c.files, c.files};
            ::setrlimit(RLIMIT_NOFILE, &low);
        });
        p.start(program, c.args);
        ASSERT_TRUE(p.waitForFinished(30000));
        const int status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        const QByteArray out = p.readAllStandardOutput(), err = p.readAllStandardError();
        if (c.files == RLIM_INFINITY) {
            EXPECT_EQ(status, c.status) << c.args.join(' ').toStdString();
            EXPECT_EQ(c.args == QStringList{"--help"} ? out.left(usage.size()) : out, c.out);
            EXPECT_EQ(err, c.err);
        } else if (status != 0 && !err.contains("error while loading shared libraries")) {
            // At the lowest limits the loader itself may find no descriptor for a
            // library (how many it has left depends on what the parent passed on):
            // the program never ran, so it has nothing to say.
            ++limited;
            EXPECT_TRUE((status == 1 || status == 3) && err.contains(c.err)) << c.files << ": " << err.constData();
        }
    }
#ifndef GLIMMER_SANITIZE_BUILD
    EXPECT_GT(limited, 3);
#endif
}

TEST_F(StrangerFolder, TheCommandLineTakesLinuxNamesAndSaysWhatItWroteOrCouldNotPrint)
{
    const QString program = QStringLiteral(GLIMMER_BIN_DIR "/glimmer");
    const bool windows = QFile::exists(QStringLiteral(GLIMMER_BIN_DIR "/GLIMMER.EXE"));
    for (const char* n : {"MY:SAVER.SSJ", "OLD\\NEW.SSJ", "CON.SSJ", "SUN.SSJ", "E\x1b[8mX.SSJ"})
        WriteAll(Prj() + n, ProjectRecord({"A.BMP"}));
    WriteAll(Prj() + "NEW.SSJ", ProjectRecord({"GONE.BMP"}));
    WriteAll(Prj() + "Sun.scr", "last week's");
    ASSERT_TRUE(QDir(Prj()).mkpath("WINDOWS"));
    WriteAll(Prj() + "WINDOWS/Sun.scr", "last week's");
    // Sets the terminal's title, then hides all text after it.
    WriteAll(Prj() + "EVIL.SSJ", ProjectRecord({"\x1b]0;x\x07\x1b[8m"}));
    int gone[2];   // a pipe whose reader went away
    ASSERT_EQ(::pipe2(gone, O_CLOEXEC), 0);
    ::close(gone[0]);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC), kept = STDOUT_FILENO, closed = -1;
    const auto paths = [&](const QString& saver, const QString& name) {
        return NativePath(Prj() + saver + '\n' + (windows ? Prj() + "WINDOWS/" + name + '\n' : QString()));
    };
    struct Case { QString project; int out, status; QByteArray printed, error; };
    // A name Windows cannot give a file: the Linux screensaver alone, and status 3.
    const auto noWindows = [&](const QString& saver, const QByteArray& shown) {
        return Case{saver.left(saver.size() - 4) + ".SSJ", kept, windows ? 3 : 0, NativePath(Prj() + saver + '\n'),
                    windows ? "The Windows screensaver WINDOWS/" + shown + " could not be written: " + shown +
                                  " cannot be the name of a file on Windows. " + shown + " is complete.\n" : QByteArray()};
    };
    const QByteArray unprinted = "The screensaver was written, but its path could not be printed: ";
    const std::vector<Case> cases = {
        noWindows("MY:SAVER.SCR", "MY:SAVER.SCR"),
        noWindows("OLD\\NEW.SCR", "OLD\\NEW.SCR"),
        noWindows("CON.SCR", "CON.SCR"),
        // Both replace last week's screensaver, whatever its letter case.
        {"SUN.SSJ", kept, 0, paths("Sun.scr", "Sun.scr"), ""},
        // A script is given the very path, escape and all.
        noWindows("E\x1b[8mX.SCR", "E?[8mX.SCR"),
        {"EVIL.SSJ", kept, 1, "", "The graphic ?]0;x??[8m was not found.\n"},
        {"SUNSET.SSJ", gone[1], 1, "", unprinted + "Broken pipe.\n"},
        {"SUNSET.SSJ", full, 1, "", unprinted + "No space left on device.\n"},
        // The Windows file fails too (WINDOWS is made a file): its status and message stay.
        {"SUNSET.SSJ", closed, windows ? 3 : 1, "", unprinted + "standard output is closed.\n" +
             (windows ? "The Windows screensaver WINDOWS/SUNSET.SCR could not be written: WINDOWS in the project folder "
                        "is not a folder. SUNSET.SCR is complete.\n" : "")},
    };
    for (const Case& c : cases) {
        if (c.out == closed && QDir(Prj() + "WINDOWS").removeRecursively())
            WriteAll(Prj() + "WINDOWS", "a file");
        QProcess p;
        p.setChildProcessModifier([&] {
            ::signal(SIGPIPE, SIG_DFL);   // as a shell starts it
            c.out == closed ? ::close(STDOUT_FILENO) : ::dup2(c.out, STDOUT_FILENO);
        });
        p.start(program, {"--compile", Prj() + c.project});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, c.status) << c.project.toStdString() << c.out;
        EXPECT_EQ(p.readAllStandardOutput(), c.printed) << c.project.toStdString();
        EXPECT_EQ(p.readAllStandardError(), c.error) << c.project.toStdString() << c.out;
    }
    ::close(gone[1]);
    ::close(full);
    EXPECT_FALSE(QFile::exists(Prj() + "NEW.SCR") || QFile::exists(Prj() + "SUN.SCR"));

    // The folder renamed while the compile waits for it: no path that leads nowhere is printed.
    const int held = ::open(Native(Prj()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    QProcess c;
    c.start(program, {"--compile", Prj() + "SUNSET.SSJ"});
    const std::filesystem::path folder = t.File("PRJ").toStdString();
    // It waits once it holds the folder twice: as the project's, and for the lock.
    for (int i = 0, holds = 0; c.waitForStarted() && i < 500 && holds < 2; ++i, QThread::msleep(10)) {
        std::error_code ec;
        holds = 0;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(c.processId()) + "/fd", ec))
            holds += std::filesystem::read_symlink(fd.path(), ec) == folder;
    }
    ASSERT_EQ(::rename(folder.c_str(), Native(t.File("MOVED")).constData()), 0);
    ::close(held);
    ASSERT_TRUE(c.waitForFinished(30000));
    EXPECT_EQ(c.exitCode(), 1);
    EXPECT_EQ(c.readAllStandardOutput() + c.readAllStandardError(), "The project folder " + QByteArray(folder.c_str()) + " is no longer there.\n");
}

TEST_F(StrangerFolder, AFolderNameThatIsNotUtf8IsKeptByteForByte)
{
    const QByteArray bytes = Native(t.Path()) + "F\xF6TO-\xFF\xFE";
    ASSERT_EQ(::mkdir(bytes.constData(), 0755), 0);
    const QString folder = PathFromNative(bytes);
    EXPECT_EQ(NativePath(folder), bytes);
    ASSERT_TRUE(SetCurrentDir(folder));
    EXPECT_EQ(NativePath(GetCurrentDir()), bytes + '/');

    // The project dialog opens in it and its folder box holds it; OK there
    // makes the project in it.
    TSSMenuForm m;
    MessageRecorder rec;
    QString shown;
    OnNextModal([&](QWidget* w) {
        auto* form = qobject_cast<TMakeDirForm*>(w);
        ASSERT_NE(form, nullptr);
        shown = form->Edit1->text();
        form->Edit2->setText("SUNSET");
        form->BitBtn1->click();
    });
    m.SelectBtnClick();
    EXPECT_EQ(NativePath(shown), bytes);
    EXPECT_TRUE(rec.Messages.isEmpty());
    struct stat st;
    EXPECT_EQ(::stat((bytes + "/SUNSET.SSJ").constData(), &st), 0);
    EXPECT_EQ(NativePath(Project().ProjectFolder), bytes + '/');

    // Browsing elsewhere and back, and compiling there.
    {
        // Qt's own file classes cannot name such a folder: written by its bytes.
        const QByteArray bmp = BitmapFile(8, 8);
        const int fd = ::open((bytes + "/A.BMP").constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bmp.constData(), std::size_t(bmp.size())), bmp.size());
        ::close(fd);
    }
    Project().Settings = SaverSettings::Decode(reinterpret_cast<const std::uint8_t*>(ProjectRecord({"A.BMP"}).constData()));
    Project().ProgramFolder = t.File("PROG/");
    SetCurrentDir(t.Path());
    EXPECT_TRUE(enterProjectFolder(Project()));
    EXPECT_EQ(NativePath(GetCurrentDir()), bytes + '/');
    CompileToTheEnd(m);
    ASSERT_EQ(rec.Messages.size(), 1);
    EXPECT_EQ(rec.Messages[0].Kind, TMsgKind::Information) << rec.Messages[0].Text.toStdString();
    EXPECT_EQ(::stat((bytes + "/SUNSET.SCR").constData(), &st), 0);
    SetCurrentDir(t.Path());
    for (const char* f : {"/A.BMP", "/SUNSET.SCR", "/SUNSET.SSJ"})
        ::unlink((bytes + f).constData());
    ::rmdir(bytes.constData());
}

TEST_F(StrangerFolder, AnEmptyFolderBoxIsTheListsFolderNeverTheRoot)
{
    SetCurrentDir(Prj());
    QString folder, name;
    OnNextModal([&](QWidget* w) {
        auto* form = qobject_cast<TMakeDirForm*>(w);
        ASSERT_NE(form, nullptr);
        form->Edit1->clear();
        form->Edit2->setText("NB");
        form->BitBtn1->click();
    });
    ASSERT_TRUE(ChooseProject("*.SSJ", 70, "Enter ScreenSaver Name", folder, name));
    EXPECT_EQ(folder, Prj());
}

} // namespace
