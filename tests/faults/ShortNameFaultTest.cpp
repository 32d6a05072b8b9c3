// A picture whose name is too long for a slot, met with real faults: a
// project folder that cannot be written (the twin cannot be made: said so,
// the slot stays) and a file that may not be hard-linked (a copy instead).
#include "FaultSupport.h"
#include "TestSupport.h"
#include "images/PicturePicker.h"
#include "images/SlotEditor.h"
#include "images/LocateDialog.h"
#include "images/ShortNamedCopy.h"
#include "project/Project.h"
#include "toolkit/FileControls.h"
#include "toolkit/Files.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const QString LongName = QStringLiteral("IMG_20230514_123456.jpg");

class ShortNameFault : public ::testing::Test {
protected:
    void SetUp() override
    {
        prj = t.File("PRJ/");
        ASSERT_TRUE(CreateDir(prj));
        WriteAll(prj + LongName, PictureBytes(3000, 4));
        Project() = ProjectState{};
        Project().ProjectFolder = prj;
        Project().ProjectFile = "SUNSET.SSJ";
        Project().Settings = newProjectSettings();
        setSlotName(Project().Settings.Slot(1), "OLD.BMP");
        ASSERT_TRUE(SetCurrentDir(prj));
    }
    void TearDown() override
    {
        noOverride.reset();
        folder.reset();
        SetCurrentDir(t.Path());
        Project() = ProjectState{};
    }
    // Select in the slot editor, the picker answered with `name`.
    void Select(TSSAddForm& form, const QString& name)
    {
        OnNextModal([name](QWidget* w) {
            auto* picker = qobject_cast<TGetGraphicForm*>(w);
            ASSERT_NE(picker, nullptr);
            picker->Edit1->setText(name);
            picker->BitBtn2->click();
        });
        form.BitBtn2Click();
    }
    bool MakeReadOnly(ReadOnlyFolder::Kind kind)
    {
        folder = std::make_unique<ReadOnlyFolder>(prj, kind);
        if (kind == ReadOnlyFolder::Kind::Permissions && ::geteuid() == 0) {
            noOverride = std::make_unique<WithoutFileOverride>();
            if (!noOverride->Active())
                return false;
        }
        return folder->Ready();
    }
    TempFolder t;
    QString prj;
    MessageRecorder rec;
    std::unique_ptr<ReadOnlyFolder> folder;
    std::unique_ptr<WithoutFileOverride> noOverride;   // given back before the folder
};

ino_t InodeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

} // namespace

TEST_F(ShortNameFault, AReadOnlyProjectFolderLeavesTheSlotAsItWasAndSaysWhy)
{
    int tried = 0;
    for (const auto kind : {ReadOnlyFolder::Kind::BindMount, ReadOnlyFolder::Kind::Permissions}) {
        SCOPED_TRACE(kind == ReadOnlyFolder::Kind::BindMount ? "bind mount" : "permissions");
        rec.Clear();
        // Back from the last round's mount, now detached, into the folder.
        ASSERT_TRUE(SetCurrentDir(prj));
        const Snapshot before = TakeSnapshot(prj);
        if (!MakeReadOnly(kind))
            continue;
        ++tried;
        TSSAddForm form(Project());
        Select(form, LongName);
        EXPECT_EQ(rec.Texts(), QStringList{"Cannot create file " + prj + "IMG_20~1.JPG."});
        EXPECT_EQ(rec.Messages.value(0).Kind, TMsgKind::Error);
        EXPECT_EQ(slotName(Project().Settings.Slot(1)), QString("OLD.BMP"));
        EXPECT_EQ(form.Edits[0]->text(), QString("OLD.BMP"));

        // Locate says where the copy would have gone, then why it did not.
        rec.Clear();
        TSMFindForm find(Project());
        find.FileListBox1->SelectName(LongName);
        find.BitBtn3Click();
        EXPECT_EQ(rec.Texts(), QStringList({"Copy the file IMG_20230514_123456.JPG to the Project directory as IMG_20~1.JPG?",
                                            "Cannot create file " + prj + "IMG_20~1.JPG."}));
        noOverride.reset();
        folder.reset();
        EXPECT_EQ(Differences(before, TakeSnapshot(prj)), QStringList());
    }
    if (tried == 0)
        GTEST_SKIP() << "the folder cannot be made read-only here";
}

TEST_F(ShortNameFault, WhereNoHardLinkIsAllowedTheTwinIsACopyOfWhatWasOpened)
{
    // With protected hard links, a file of another owner that this process
    // may read but not write cannot be linked (root without CAP_FOWNER too).
    QFile setting(QStringLiteral("/proc/sys/fs/protected_hardlinks"));
    if (!setting.open(QIODevice::ReadOnly) || setting.readAll().trimmed() != "1")
        GTEST_SKIP() << "hard links are not protected here";
    const QByteArray path = QFile::encodeName(prj + LongName);
    if (::chown(path.constData(), 4242, 4242) != 0 || ::chmod(path.constData(), 0444) != 0)
        GTEST_SKIP() << "the picture cannot be given to another owner here";
    noOverride = std::make_unique<WithoutFileOverride>();
    if (::geteuid() == 0 && !noOverride->Active())
        GTEST_SKIP() << "root's file capabilities cannot be dropped here";
    if (::link(path.constData(), QFile::encodeName(prj + "PROBE").constData()) == 0)
        GTEST_SKIP() << "the file system links it all the same";

    TSSAddForm form(Project());
    Select(form, LongName);
    EXPECT_EQ(slotName(Project().Settings.Slot(1)), QString("IMG_20~1.JPG"));
    EXPECT_EQ(ReadAll(prj + "IMG_20~1.JPG"), PictureBytes(3000, 4));
    EXPECT_NE(InodeOf(prj + "IMG_20~1.JPG"), InodeOf(prj + LongName));
    ASSERT_EQ(rec.Messages.size(), 1);
    EXPECT_EQ(rec.Messages[0].Kind, TMsgKind::Information);

    // Picked again, the copy is found by its bytes: no second one.
    form.Radios[1]->click();
    Select(form, LongName);
    EXPECT_EQ(slotName(Project().Settings.Slot(2)), QString("IMG_20~1.JPG"));
    EXPECT_FALSE(QFile::exists(prj + "IMG_20~2.JPG"));

    // A shared folder's other user swaps the picture for a link to a private
    // file of the user's, again and again: no twin ever holds that file.
    WriteAll(t.File("id_rsa"), "-----BEGIN PRIVATE KEY-----");
    const QByteArray swap = QFile::encodeName(prj + ".swap");
    ASSERT_EQ(::symlink(QFile::encodeName(t.File("id_rsa")).constData(), swap.constData()), 0);
    ASSERT_EQ(::lchown(swap.constData(), 4242, 4242), 0);
    std::atomic<bool> done{false};
    std::thread other([&] {
        while (!done)
            ::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, swap.constData(), RENAME_EXCHANGE);
    });
    int made = 0, leaked = 0;
    for (int i = 0; i < 300; ++i, QFile::remove(prj + "IMG_20~1.JPG")) {
        try {
            leaked += ReadAll(prj + makeShortNamedTwin(prj, LongName)) != PictureBytes(3000, 4);
            ++made;
        } catch (const EGlimmerError&) {   // the link was met: nothing made
        }
    }
    done = true;
    other.join();
    EXPECT_TRUE(leaked == 0 && made > 0) << leaked << " of " << made;
}
